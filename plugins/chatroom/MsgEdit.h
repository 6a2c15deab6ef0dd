// The input box of a room's text chat pane: the chat controls' rich edit with
// the room's rules. It gives its content back as the room's message text
// (emoticons as "#<NNN>#", pictures as "<USE SRC=http://...></IMG>"), keeps
// the room's font and colour in the room's settings record, turns typed
// shortcuts into emoticons, allows one picture per message and serves the
// buttons of the pane's format bar (font, emoticons, media, screen copy,
// member actions, broadcast). It reaches its pane, its parent, for the
// pending picture, the chat target and the system lines.
// Lives on the UI thread; the pane holds it as a member.
#pragma once

#include <functional>
#include <string>

#include "client/chatui/controls/RichEditCtrlEx.h"
#include "platform/ui/ListViews.h"

namespace IMPTPChat {

class CFormatBar;
class CTextChatDlg;

// The format bar's commands (each also the string id of the button's text).
constexpr UINT ID_ROOMBAR_FONT = 3290;
constexpr UINT ID_ROOMBAR_EMOTION = 3291;
constexpr UINT ID_ROOMBAR_MEDIA = 3292;
constexpr UINT ID_ROOMBAR_SCREENCOPY = 3293;
constexpr UINT ID_ROOMBAR_CONTACTINFO = 3294;
constexpr UINT ID_ROOMBAR_ADDFRIEND = 3295;
constexpr UINT ID_ROOMBAR_KICKOUT = 3296;
constexpr UINT ID_ROOMBAR_LOCKUSER = 3297;
constexpr UINT ID_ROOMBAR_TRUMPET = 3298;

// The room's emoticon picker -> the editor.
constexpr UINT WM_ROOM_INSERTCUSTOMFACE = 3024;  // WPARAM the custom emoticon id, LPARAM its file (const char*)
constexpr UINT WM_ROOM_OPENFACEMANAGER = 3025;
constexpr UINT WM_ROOM_PICKERRESERVED1 = 3026;
constexpr UINT WM_ROOM_PICKERRESERVED2 = 3027;
// The room picker's own buttons and preview.
constexpr UINT ID_ROOMPICKER_PAGEUP = 20001;
constexpr UINT ID_ROOMPICKER_PAGEDOWN = 20002;
constexpr UINT ID_ROOMPICKER_MANAGER = 20003;
constexpr UINT IDC_ROOMPICKER_PREVIEW = 20011;
constexpr int ROOMPICKER_COLUMNS = 15;

// The format bar's character-format notifications.
constexpr UINT ROOMBAR_SETFORMAT = 4096;
constexpr UINT ROOMBAR_GETFORMAT = 4097;

// A picture larger than this is not sent.
constexpr long long ROOM_MAX_PICTURE_BYTES = 524288;

// Texts of the editor (GBK).
extern const char* const kTooManyPictures;  // "传送的图片数量太多"
extern const char* const kOneScreenshot;    // "一次只能传送一张截图!"

// The media dialog of the room: runs modally over `pane` and, on OK, gives
// the chosen kind and address. The room's media dialog installs itself here;
// without one the media button does nothing.
using RoomMediaDialogRunner = std::function<bool(CWnd* pane, int* kind, CString* address)>;
void SetRoomMediaDialogRunner(RoomMediaDialogRunner runner);

// The snippet a media address is sent as (blanks already removed); kinds 0-2
// are sound, flash and stream players, anything else a picture.
CString BuildMediaSnippet(int kind, const CString& address);

class CMsgEdit : public ::CRichEditCtrlEx {
 public:
  CMsgEdit();
  ~CMsgEdit() override;

  // The editor's own emoticon pictures (20 x 20): the list is made and stays
  // empty, the host's list is what the editor draws with.
  void InitEmotionImages();
  // Adds every "Emotion*.bmp" of `folder` (a native folder) to the own list,
  // in name order; the process's current folder stays where it is.
  int LoadEmotionBitmaps(const std::string& folder);
  CImageList& OwnEmotionImages() { return m_ownImages; }

  // The content as the room sends it.
  CString GetContentText();
  void ClearSelection() { SendMessage(WM_CLEAR, 0, 0); }

  // Emoticon `index` of the host's list at the selection.
  void InsertRoomEmotion(int index);

  // ---- Handlers (public so the pane and tests can drive them) ----
  void OnEmotionButton();
  void OnFont();
  void OnColor(UINT id);
  void OnSendMedia();
  void OnScreenCopy();
  void OnSendTrumpet();
  void OnContactInfo();
  void OnLockUser();
  void OnAddFriend();
  void OnKickOut();
  void OnChange();
  LRESULT OnInsertCustomPicture(WPARAM id, LPARAM path);
  LRESULT OnOpenEmotionManager(WPARAM, LPARAM);
  BOOL OnGetFormat(NMHDR* hdr, LRESULT* result);
  BOOL OnSetFormat(NMHDR* hdr, LRESULT* result);

  CFormatBar* m_pFormatBar = nullptr;
  DWORD m_dwRoomId = 0;
  // The picker and the manager opened last (each deletes itself; neither
  // pointer is followed here).
  CWnd* m_pPicker = nullptr;
  CWnd* m_pManager = nullptr;

 private:
  CTextChatDlg* Pane() const;
  // The editor's room id, or its pane's while the editor was given none.
  DWORD RoomId() const;
  // The room type of the pane's room window, -1 without one.
  int RoomType() const;
  // The room's stored character format, and saving a changed one.
  CHARFORMAT RoomFormat() const;
  void SaveRoomFormat(const CHARFORMAT& cf);

  CImageList m_ownImages;
  bool m_bInChange = false;
};

}  // namespace IMPTPChat
