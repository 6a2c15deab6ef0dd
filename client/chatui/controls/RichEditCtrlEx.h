// The rich-text view and input of the conversation windows: a rich edit that
// holds pictures as embedded objects, each with a user value saying what it is
// (0-89 a standard emoticon, 2000 + N custom emoticon N, 3000 and above a
// screenshot by its capture time). It turns emoticon codes in inserted text
// into pictures, shows messages in their fonts, gives its content back as the
// tagged message text, offers a cut/copy/paste menu and opens the web and mail
// addresses it detects. UI thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/RichEdit.h"

class NuqMsg;

// What a picture object stands for. Kept beside the user value, because
// custom emoticon numbers of 1000 and above give user values in the
// screenshot range.
enum class ChatPictureKind { Emotion, CustomEmotion, Screenshot };

// One custom emoticon of the user as the input needs it.
struct CustomEmotionInfo {
  DWORD number = 0;
  std::string extension;  // "jpg", "gif" or "bmp"
  std::string file{};     // the stored copy of the picture (GBK path)
};

// Where the chat controls find the application's emoticon image list
// (22 x 22, 90 images) and the user's custom emoticons. The host installs one
// at start-up; without one there are no emoticon pictures and every custom
// emoticon's extension is "gif".
class IChatEmotionSource {
 public:
  virtual ~IChatEmotionSource() = default;
  virtual CImageList* GetEmotionImageList() = 0;
  virtual std::vector<CustomEmotionInfo> GetCustomEmotionList() = 0;
  // The host's "ROOTDIR" (the folder the suite's files are under, ending
  // with a separator); false when there is no host to ask.
  virtual bool GetRootFolder(std::string* /*folder*/) { return false; }
};
void SetChatEmotionSource(IChatEmotionSource* source);
IChatEmotionSource* GetChatEmotionSource();

// The data object through which a bitmap becomes an embedded still picture.
// It does not own the bitmap it is given.
class CQVImageDataObject {
 public:
  ULONG AddRef() { return ++m_refs; }
  ULONG Release();
  // Keeps the bitmap (S_OK).
  HRESULT SetData(HBITMAP bitmap);
  // A copy of the held bitmap that the caller deletes; E_HANDLE without one.
  HRESULT GetData(HBITMAP* copy) const;
  // Embeds the bitmap at the editor's selection (replacing selected text)
  // with the user value; false when the editor or the bitmap is missing.
  // `objectId` receives the picture's object id.
  static bool InsertBitmap(IRichEditOle* ole, HBITMAP bitmap, DWORD user, quint64* objectId = nullptr);

 private:
  ULONG m_refs = 0;
  HBITMAP m_bitmap = nullptr;
};

class CRichEditCtrlEx : public CRichEditCtrl {
 public:
  static constexpr UINT IDR_EDIT_MENU = 219;

  CRichEditCtrlEx();
  ~CRichEditCtrlEx() override;

  bool Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // Detects addresses; switching on also asks for EN_LINK.
  bool SetAutoUrlDetect(bool on);

  // Standard emoticon `index` from the application's image list.
  void InsertEmotion(int index);
  // Embeds the bitmap with the user value and deletes the bitmap.
  void InsertBitmap(HBITMAP bitmap, DWORD user, ChatPictureKind kind = ChatPictureKind::Screenshot);
  // GBK text at the selection, emoticon codes turned into their pictures.
  void InsertTextWithEmotions(const char* text);
  // A message into a view (read-only ones too) in the message's font.
  void AppendMessage(const NuqMsg& message);
  // The content as message text: codes for emoticons, "<USE SRC=http://...>
  // </IMG>" for pictures, "\r\n" line breaks.
  CString GetMessageText();

  // The kind of an embedded picture (read with REO_GETOBJ_POLEOBJ).
  ChatPictureKind PictureKind(const REOBJECT& object) const;
  // Number of pictures to be sent (custom emoticons and screenshots).
  int CountSendablePictures();

  // A bitmap of image `index` of the list on the editor's background; the
  // caller deletes it. Null for a bad index.
  HBITMAP ImageToBitmap(CImageList* images, int index);
  // A bitmap of the picture on the editor's background.
  HBITMAP PictureToBitmap(const QImage& picture);

 protected:
  // A pasted or dropped picture is a picture, never an emoticon: an input
  // that can send pictures takes it over (the message input keeps it as a
  // screenshot); anywhere else it is not taken, since a picture without a
  // kind would read back as emoticon 0.
  BOOL OnPastePicture(HBITMAP bitmap) override;

  BOOL OnMsgFilter(NMHDR* hdr, LRESULT* result);
  BOOL OnLinkClick(NMHDR* hdr, LRESULT* result);

 private:
  // Pictures inserted with a kind, by their object id.
  std::map<quint64, ChatPictureKind> m_kinds;
};

// Whether an address from the text may be opened, and as what: web, ftp and
// mail addresses, "www." as a web address; anything else gives "".
std::string SafeLinkTarget(const std::string& linkText);
