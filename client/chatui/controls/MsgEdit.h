// The message input of the one-to-one message window: a CRichEditCtrlEx that
// takes the format bar's commands (font dialog, colours, emoticons, quick
// replies, screenshot), turns emoticon codes into pictures as they are typed
// and accepts one custom emoticon or one screenshot per message. It reaches
// its message window, its parent, through IMsgEditOwner. UI thread.
#pragma once

#include <string>

#include "client/chatui/controls/RichEditCtrlEx.h"

class CCutImage;
class CFormatBar;
class NuqOption;

// What the input needs of the window it sits in.
class IMsgEditOwner {
 public:
  virtual ~IMsgEditOwner() = default;
  virtual bool IsContactOnline() = 0;
  // Pictures (custom emoticons, screenshots) the window holds for sending.
  virtual int GetPictureCount() = 0;
  virtual void DiscardPictures() = 0;
  // Keeps a picture for sending under its key; the kind says how the key
  // reads (custom emoticon 2000 + N, screenshot its capture time).
  virtual void AddPicture(DWORD key, ChatPictureKind kind, const CCutImage& picture) = 0;
  virtual void StartScreenshot() = 0;
  // A notice in the transcript (mode 1: the line alone).
  virtual void ShowMessage(const char* text, COLORREF color, int mode) = 0;
  // The user's options (the current quick reply); saved by the input.
  virtual NuqOption* GetOptions() = 0;
};

// The format bar's character-format notifications carry this.
struct NMCHARFORMAT {
  NMHDR hdr;
  CHARFORMAT cf;
};

constexpr UINT ID_MSGEDIT_QUICKREPLY = 32795;
constexpr UINT FBN_SETFORMAT = 0x1000;
constexpr UINT FBN_GETFORMAT = 0x1001;
constexpr UINT WM_IM_INSERTCUSTOMFACE = 2024;
constexpr UINT WM_IM_OPENFACEMANAGER = 2025;
constexpr UINT WM_IM_PICKERRESERVED1 = 2026;
constexpr UINT WM_IM_PICKERRESERVED2 = 2027;
constexpr UINT IDS_QUICKREPLY_SETTINGS = 353;
// Notices of refused pictures (GBK).
extern const char* const kMsgOfflineCustomFace;
extern const char* const kMsgOfflineScreenshot;
extern const char* const kMsgTooManyPictures;
extern const char* const kMsgOneScreenshot;

class CMsgEdit : public CRichEditCtrlEx {
 public:
  CMsgEdit();
  ~CMsgEdit() override;

  // Sets the default format; effects absent from `cf` stay as they are.
  void ApplyCharFormat(CHARFORMAT& cf);

  void OnFontDialog();
  // Opens the emoticon picker under the format bar's emoticon button.
  void OnEmotionPicker();
  void OnScreenshot();
  void OnQuickReply();
  void OnTextColor(UINT id);
  void OnTextChange();
  LRESULT OnInsertCustomEmotion(WPARAM number, LPARAM path);
  // Opens a new custom emoticon manager, remembered as lastManager (which
  // deletes itself when closed; the pointer is never followed here).
  LRESULT OnOpenEmotionManager(WPARAM, LPARAM);

  // The quick reply as the menu shows it: at most 20 bytes, never half a
  // double-byte character, "..." when cut.
  static std::string QuickReplyLabel(const std::string& reply);

  CFormatBar* formatBar = nullptr;
  CWnd* lastManager = nullptr;

 protected:
  // A pasted picture goes as a screenshot does: kept by the window under its
  // time and sent as a picture, with the screenshot's rules (contact online,
  // one picture a message).
  BOOL OnPastePicture(HBITMAP bitmap) override;

 private:
  IMsgEditOwner* Owner() const;
  void Notice(const char* text);
  bool m_inTextChange = false;
};
