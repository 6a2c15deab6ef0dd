// CSendMsgDlg: the conversation window between the signed-in user and one
// contact. The transcript (CChatMsgWnd) above, the format bar and the rich
// input (CMsgEdit) below it, the send buttons and, on demand, the stored
// history (CHistoryListBox). It sends through the link and waits for the
// server's acknowledgement as a registered NuqWindow (type 0, the contact's
// number); a message with a picture is uploaded through the host services
// first and sent when the picture's address comes back.
//
// Modeless; at most one per contact. The window owns itself: closing it
// destroys the window and deletes the object; the link may delete it too at
// sign-off (through NuqWindow's destructor), which destroys the window.
// The contact record and the owner are not owned. UI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "client/chatui/ChatMsgWnd.h"
#include "client/chatui/HistoryListBox.h"
#include "client/chatui/controls/ButtonST.h"
#include "client/chatui/controls/FormatBar.h"
#include "client/chatui/controls/MsgEdit.h"
#include "client/chatui/controls/ScreenGrab.h"
#include "client/chatui/controls/TransparentStatic.h"
#include "client/core/NuqContact.h"
#include "client/core/NuqMsg.h"
#include "client/core/NuqWindow.h"
#include "client/dialogs/MyDlg.h"
#include "client/mainwnd/MainRoomIds.h"
#include "client/mainwnd/ReceivedMessageSink.h"
#include "libs/uicontrols/BitmapButton.h"
#include "platform/image/CutImage.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/RichEditConst.h"

struct MainRoomOpeners;

// Control ids of the window's template.
constexpr UINT IDD_SENDMSG = 174;
constexpr UINT IDC_SEND_FACE = 715;
constexpr UINT IDC_SEND_NICK_LABEL = 919;
constexpr UINT IDC_SEND_NICK = 799;
constexpr UINT IDC_SEND_PLACE_LABEL = 917;
constexpr UINT IDC_SEND_PLACE = 991;
constexpr UINT IDC_SEND_VIDEO = 1095;
constexpr UINT IDC_SEND_FILE = 1115;
constexpr UINT IDC_SEND_TRANSCRIPT = 962;
constexpr UINT IDC_SEND_FORMATBAR = 989;
constexpr UINT IDC_SEND_INPUT = 783;
constexpr UINT IDC_SEND_HISTORY_BUTTON = 743;
constexpr UINT IDC_SEND_SEND = 935;
constexpr UINT IDC_SEND_KEYMENU = 712;
constexpr UINT IDC_SEND_HISTORY = 784;
constexpr UINT IDR_SENDKEY_MENU = 213;
constexpr UINT ID_SENDKEY_ENTER = 32782;
constexpr UINT ID_SENDKEY_CTRLENTER = 32781;
constexpr UINT IDI_SENDMSG = 192;
constexpr UINT IDS_EMPTY_MESSAGE = 307;
constexpr UINT IDS_ERROR_CAPTION = 267;
constexpr UINT IDS_RESEND_QUESTION = 393;
constexpr UINT IDS_SENDMSG_TITLE = 394;
constexpr UINT IDS_SORRY_CAPTION = 401;
constexpr UINT TIMER_MSG_FLASH = 2010;
// Contact flag bits the window reads and writes.
constexpr DWORD CF_SHOW_RECENT = 1u << 5;
constexpr DWORD CF_ENTER_SENDS = 1u << 6;
// The host's option bit for "Enter sends" (IMBase::GetOptionFlag).
constexpr BYTE OPTION_ENTER_SENDS = 6;
// Largest picture a message may carry.
constexpr long long SENDMSG_MAX_PICTURE_BYTES = 524288;

// Texts of the window (GBK).
extern const char* const kSendStillUploading;
extern const char* const kSendPictureTooLarge;
extern const char* const kSendPictureFailed;
extern const char* const kSendBlockedMessage;

class CSendMsgDlg : public talvo::CMyDlg, public NuqWindow, public IMsgEditOwner, public IReceivedMessageSink {
 public:
  // The user it shows goes (sign-off, a removed contact): the window closes.
  void onUserGone() override;
  // Registers with the link, fills the texts and creates the window (not
  // yet shown: the creator calls setTop).
  CSendMsgDlg(NuqContact* contact, int mode, CWnd* owner);
  ~CSendMsgDlg() override;

  // The template, menu 213, strings and icon; done by each construction.
  static void RegisterResources();
  // Puts this window's opener, and how an open one is shown and handed a
  // received message, into the main window's table (which must outlive
  // every message window); the face button uses the table's profile opener.
  static void InstallOpeners(MainRoomOpeners& openers);

  // The nickname as the caption shows it: at most 10 bytes, never half a
  // double-byte character, "..." when cut.
  static std::string CaptionName(const std::string& nickname);

  void setTop() override;
  // Enter in the input sends by the host's option (with or without Ctrl).
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void UpdateFaceIcon();
  // A message of the contact (the caller keeps it).
  void OnRecvMessage(NuqMsg* msg) override;
  // One message into the transcript: mode 0 with its header line, mode 1
  // alone. May replace the record's text (blocked patterns).
  void ShowMessage(NuqMsg* msg, COLORREF headerColour, int mode);
  void OnPictureUploaded(int code, const std::string& address);

  // IMsgEditOwner.
  bool IsContactOnline() override;
  int GetPictureCount() override { return static_cast<int>(m_pictures.size()); }
  void DiscardPictures() override { m_pictures.clear(); }
  void AddPicture(DWORD key, ChatPictureKind kind, const CCutImage& picture) override;
  void StartScreenshot() override;
  void ShowMessage(const char* text, COLORREF color, int mode) override;
  NuqOption* GetOptions() override;

  // NuqWindow.
  void onAck(DWORD seq) override;
  void onSendError(DWORD seq) override;

  // What the tests and the main window look at.
  NuqContact* Contact() const { return m_pContact; }
  const NuqMsg& LastMessage() const { return m_msg; }
  bool HasKeptMessage() const { return !m_kept.empty(); }
  bool IsFlashing() const { return m_bFlashing; }
  bool IsHistoryShown() const { return m_bShowHistory; }
  bool IsMaximizedState() const { return m_bMaximized; }
  const CRect& CurrentRect() const { return m_rcWindow; }
  CChatMsgWnd& Transcript() { return m_transcript; }
  CMsgEdit& Input() { return m_input; }
  CHistoryListBox& History() { return m_history; }
  CFormatBar& FormatBar() { return m_formatBar; }
  CScreenGrab& ScreenGrab() { return m_grab; }
  const CHARFORMAT& DefaultFormat() const { return m_cfDefault; }

  // Commands (also reached through the controls).
  void OnSend();
  void OnToggleHistory();
  void OnHistoryDblClk();
  void OnViewContact();
  void OnSendKeyMenu();
  void OnEnterSends();
  void OnCtrlEnterSends();
  void OnVideoCall();
  void OnFileTransfer();

  // The profile opener of the face button.
  static std::function<void(DWORD uin, CWnd* parent)> s_viewPerson;

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  void PostNcDestroy() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnGetMinMaxInfo(MINMAXINFO* lpMMI) override;
  void OnSysCommand(UINT nID, LPARAM lParam) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

 private:
  struct Picture {
    ChatPictureKind kind;
    CCutImage image;
  };

  void FillMessage(const CString& text);
  void SendCurrentMessage();
  // The send's picture part; false ends the send without clearing the input.
  bool SendWithPictures();
  void EndSend();
  void ShowRecentMessages();
  void SendPendingPicture(const std::string& address);
  LRESULT OnScreenshotDone(WPARAM, LPARAM);
  // Where each control goes for the client area; the window is not moved.
  void RecalcLayout();
  // The window's rectangle without the history list.
  CRect RectWithoutHistory() const;
  void ReadWorkArea(CRect* area) const;
  std::string ProgramFolder() const;
  std::string CustomEmotionExtension(DWORD number) const;

  NuqContact* m_pContact;
  CWnd* m_pOwner;
  int m_nMode;
  CString m_strNick;
  CString m_strPlace;
  NuqMsg m_msg;
  std::map<DWORD, Picture> m_pictures;
  std::map<DWORD, NuqMsg> m_kept;
  CScreenGrab m_grab;
  HBITMAP m_hLastShot = nullptr;
  CHARFORMAT m_cfDefault;
  bool m_bShowHistory = false;
  int m_nInitWidth = 0;
  int m_nInitHeight = 0;
  int m_nChatHeight = 0;
  int m_nHistoryHeight = 0;  // the list's height + 2
  int m_nInputHeight = 0;
  int m_nChatTop = 0;
  bool m_bMaximized = false;
  bool m_bRestorePending = false;
  bool m_bMinimizedWhileMax = false;
  CRect m_rcWindow;  // W
  CRect m_rcSaved;   // S
  bool m_bFlashing = false;
  bool m_bInDestructor = false;
  bool m_bLayoutReady = false;
  HICON m_hFaceIcon = nullptr;  // borrowed: its source keeps it

  CQVButtonST m_btFace;
  CTransparentStatic m_nickLabel;
  CTransparentStatic m_nick;
  CTransparentStatic m_placeLabel;
  CTransparentStatic m_place;
  CNormalBitmapButtonEx m_btVideo;
  CNormalBitmapButtonEx m_btFile;
  CNormalBitmapButtonEx m_btHistory;
  CNormalBitmapButtonEx m_btCancel;
  CNormalBitmapButtonEx m_btSend;
  CNormalBitmapButtonEx m_btKeyMenu;
  CChatMsgWnd m_transcript;
  CFormatBar m_formatBar;
  CStatic m_formatPlace;
  CMsgEdit m_input;
  CHistoryListBox m_history;
  CToolTipCtrl m_tooltip;
};
