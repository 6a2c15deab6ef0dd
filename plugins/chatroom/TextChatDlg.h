// The text chat pane at the bottom of a room window: the room's HTML logs
// (the public log and, in large rooms, the second log for the own
// conversation, split by the pane splitter), the input, the chat target list
// with the recent targets, the whisper and block-public boxes, the send
// button and the two service buttons. The room window hands it every line to
// show (ShowRoomText, system, published, broadcast, VIP, prize and gift
// lines); the pane turns each into a ChatLogItem and posts it to the log it
// belongs in. The target menu and its commands reach the host, the room
// window and the room's connection.
// A modeless child dialog of its room window; lives on the UI thread. The
// room window holds it as a member and destroys it with itself.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "client/chatui/controls/ButtonST.h"
#include "client/chatui/controls/TransparentStatic.h"
#include "libs/uicontrols/BitmapButton.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/RichEdit.h"
#include "plugins/chatroom/ChatLogItem.h"
#include "plugins/chatroom/CurrentUser.h"
#include "plugins/chatroom/HTMLCtrl.h"
#include "client/chatui/controls/ScreenGrab.h"
#include "plugins/chatroom/ChatTextFormat.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/MsgEdit.h"
#include "plugins/chatroom/RoomFormatBar.h"
#include "plugins/chatroom/SSplitter.h"

class CGfxPopupMenu;

namespace IMPTPChat {

constexpr UINT IDD_TEXTCHAT = 8236;
constexpr UINT IDC_TEXTCHAT_PUBLIC_LOG = 340;
constexpr UINT IDC_TEXTCHAT_SECOND_LOG = 488;
constexpr UINT IDC_TEXTCHAT_INPUT = 172;
constexpr UINT IDC_TEXTCHAT_SEND = 204;
constexpr UINT IDC_TEXTCHAT_TARGETS = 206;
constexpr UINT IDC_TEXTCHAT_TARGETS_LABEL = 209;
constexpr UINT IDC_TEXTCHAT_PRIVATE = 176;
constexpr UINT IDC_TEXTCHAT_PRIVATE_LABEL = 179;
constexpr UINT IDC_TEXTCHAT_BLOCK_PUBLIC = 484;
constexpr UINT IDC_TEXTCHAT_BLOCK_PUBLIC_LABEL = 486;
constexpr UINT IDC_TEXTCHAT_SPLIT = 485;
constexpr UINT IDC_TEXTCHAT_SPLIT_LABEL = 487;
constexpr UINT IDC_TEXTCHAT_BLOCK_FLOWER = 2034;
constexpr UINT IDC_TEXTCHAT_BLOCK_FLOWER_LABEL = 2035;
constexpr UINT IDC_TEXTCHAT_PAY = 2036;
constexpr UINT IDC_TEXTCHAT_NETWORK = 2037;

// The check icons of the boxes and the target menu's icon strip.
constexpr UINT IDI_TEXTCHAT_CHECKED = 8196;
constexpr UINT IDI_TEXTCHAT_UNCHECKED = 8223;
constexpr UINT IDB_TEXTCHAT_TARGET_MENU = 8190;

// Target menu commands.
constexpr UINT ID_TARGET_SENDMSG = 32789;
constexpr UINT ID_TARGET_ADDFRIEND = 32788;
constexpr UINT ID_TARGET_INFO = 32786;
constexpr UINT ID_TARGET_KICKOUT = 32810;
constexpr UINT ID_TARGET_BLACKLIST = 32828;
constexpr UINT ID_TARGET_FORBIDCHAT = 32777;
constexpr UINT ID_TARGET_MIC = 32773;
constexpr UINT ID_TARGET_SENDMONEY = 32817;
constexpr UINT ID_TARGET_PUBLICSCREEN = 32830;

// Pane -> gift choosers: the chat target (WPARAM 1, LPARAM the user number).
constexpr UINT WM_GIFT_SETRECEIVER = 2525;
constexpr UINT WM_TENGIFT_SETRECEIVER = 2526;
// Screen capture -> pane: the capture is finished (the chat controls' message).
using ::WM_IM_SCREENSHOT_DONE;
static_assert(WM_IM_SCREENSHOT_DONE == 1045);
// The gift announcement timer.
constexpr UINT_PTR TIMER_GIFT_LINES = 7001;

// The texts of the pane.
extern const char* const kTargetEveryone;  // "所有人"

// A gift as the room window hands it over for a ten-person room.
struct GiftNotice {
  DWORD sender = 0;
  DWORD receiver = 0;
  DWORD giftId = 0;
};

// Where a gift id belongs: its index in the host's gift list (0-29) and its
// picture number (index + 1); -1 and 0 for an id outside the three families.
struct GiftPlace {
  int index = -1;
  int number = 0;
};
GiftPlace PlaceOfGift(DWORD giftId);
// Pictures per row of a gift's announcement, 0 for no rows.
int GiftPicturesPerRow(int giftNumber);
// `t` (seconds since 1970) in local time as "%H:%M:%S".
CString FormatLogTime(int64_t t);
// Only web and stream addresses are handed to the desktop's opener.
bool IsOpenableLink(const CString& url);

// A notice line (kind 8) into any log view; nothing when the view is gone.
void PostNoticeLine(const CString& text, CWnd* view, int64_t time);

// The pane's dialog template.
const DlgTemplate& TextChatTemplate();

class CTextChatDlg : public CDialog, public CCurrentUserObserver {
 public:
  CTextChatDlg();
  ~CTextChatDlg() override;

  // Makes the pane's window as a child of its room window (template 8236).
  BOOL Create(CWnd* pRoomWindow);

  // ---- Showing (called by the room window) ----
  void ShowRoomText(DWORD sender, DWORD receiver, const CString& name, const CString& wire, int64_t time,
                    DWORD sourceRoom);
  void AddSystemLine(const CString& text, BOOL force);
  void AddPublishedLine(const CString& text, DWORD user, int64_t time);
  void AddTimedLine(const CString& text, int64_t time);
  void AddFlaggedLine(const CString& text, BYTE vipLevel, BYTE richLevel);
  void AddPrizeLine(const CString& text, BOOL toPublic, BOOL toSecond);
  void QueueGiftLine(const GiftNotice& gift, int count);
  void StepGiftLines();

  // ---- Targets ----
  void UpdateRecentTarget(DWORD uin, const CString& name, bool add);
  void SelectChatTarget(const CString& name, DWORD uin);
  void FillTargetList();
  // The user number of the selected target, 0 for everyone.
  DWORD GetSelectedTarget() const;
  void ShowTargetMenu();
  void ResetChat();

  // The plain text of the lines of a log (0 public, 1 second), "" without it.
  CString GetLogText(int which);

  // ---- Sending (the input, finished texts, pictures) ----
  // Sends what the input holds: refusals, escaping, pictures and upload.
  void SendInputText();
  // Sends a finished text (a media snippet) with the current format, target
  // and whisper box; the input is not touched.
  void SendReadyText(const CString& text);
  // The record of `text` with the input's format, the own number, the
  // target and the whisper box.
  void BuildChatTextFormat(ChatTextFormat& out, const CString& text);
  // The host's answer to a picture upload (0: success, with the address).
  void OnSendResult(int code, const CString& url);
  void SendUploadedPictures(const CString& url);
  // Drops the message waiting for its upload and empties the input.
  void ClearInput();

  // ---- Pictures of the input ----
  bool HasPendingPicture() const { return !m_PendingPictures.empty(); }
  void ClearPendingPictures();
  void AddPendingPicture(DWORD id, const QImage& picture, ChatPictureKind kind);
  // Runs the room's screen capture (at most 654 pixels wide in ten-person
  // rooms, 440 in others); the cut goes into the input on 1045.
  void StartScreenCapture();
  // The room window the pane belongs to, null without one.
  IRoomWindow* RoomWindow() const { return Room(); }

  // ---- Handlers (public so the room window and tests can drive them) ----
  LRESULT OnChatAction(WPARAM wParam, LPARAM lParam);
  LRESULT OnOpenStoredLink(WPARAM wParam, LPARAM lParam);
  LRESULT OnScreenshotReady(WPARAM wParam, LPARAM lParam);
  void OnTargetChanged();
  void OnPrivateClicked();
  void OnPayPage();
  void OnNetworkSelect();
  void OnTargetCommand(UINT id);
  LRESULT OnMeasureItem(WPARAM wParam, LPARAM lParam);
  LRESULT OnDrawItem(WPARAM wParam, LPARAM lParam);
  void OnCurrentUserChanged(CWnd* sender, DWORD uin) override;

  BOOL PreTranslateMessage(MSG* pMsg) override;

  // ---- Controls and state ----
  CHTMLCtrl m_PublicLog;
  CHTMLCtrl m_SecondLog;
  CMsgEdit m_Input;                   // the template's control 172
  CRichEditCtrl* m_pInput = nullptr;  // the same, once bound
  CFormatBar m_FormatBar;
  CToolTipCtrl m_ToolTip;
  CNormalBitmapButtonEx m_btnSend;
  CComboBox* m_pTargets = nullptr;    // the template's control
  CButtonST m_btnPrivate;
  CButtonST m_btnBlockPublic;
  CButtonST m_btnSplit;
  CButtonST m_btnBlockFlower;
  CTransparentStatic m_lblTargets, m_lblPrivate, m_lblBlockPublic, m_lblSplit, m_lblBlockFlower;
  CNormalBitmapButtonEx m_btnPay;
  CNormalBitmapButtonEx m_btnNetwork;
  CSSplitter m_Splitter;

  DWORD m_dwRoomId = 0;
  HWND m_hRoomWnd = nullptr;
  DWORD m_dwMyUin = 0;
  CString m_strLastSent;
  std::list<DWORD> m_RecentTargets;  // at most 10, oldest first
  // A captured screen waiting to go into the input (set by the capture).
  HBITMAP m_hCapturedBitmap = nullptr;
  // Pictures inserted into the input and not sent yet, by id, and what each
  // is (custom emoticon ids of 1000 and above read like screenshot ids).
  std::map<DWORD, QImage> m_PendingPictures;
  std::map<DWORD, ChatPictureKind> m_PendingKinds;
  // The message waiting for its picture's upload, under the number of
  // pictures it had.
  std::map<DWORD, ChatTextFormat> m_WaitingUpload;
  // The id of the last screenshot: a new one is never below it + 1.
  DWORD m_dwLastShotId = 0;
  // The desktop photograph and the selection of the last capture.
  CScreenGrab m_Grab;

  struct GiftLine {
    DWORD sender = 0;
    DWORD receiver = 0;
    DWORD giftId = 0;
    int remaining = 0;
    int total = 0;
    int shown = 0;
  };
  std::list<GiftLine> m_GiftQueue;
  int m_nGiftQueueCount = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT nType, int cx, int cy) override;
  int OnCreate() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnOK() override;
  void OnCancel() override {}
  // Every finished line goes out here: WM_CHATLOG_ADDLINE to the view, which
  // frees the record. A view that is gone frees nothing itself: the record is
  // deleted here.
  virtual void PostLine(CWnd* view, ChatLogItem* item);

 private:
  IRoomWindow* Room() const;
  void ObserveRoom();
  WORD RoomType() const;
  CString MemberName(DWORD uin) const;
  void RedrawLog(CWnd* view);
  void UpdateTargetEntry(DWORD uin, const CString& name, bool add);
  int FindTargetEntry(DWORD uin) const;
  void LayoutTenRoom(int cx, int cy);
  void LayoutLargeRoom(int cx, int cy);
  int MainRoomStripHeight() const;
  void CreateFormatBar(WORD type);
  // Pictures of a message: saved, checked, uploaded and echoed locally.
  void SendPictureMessage(const ChatTextFormat& record);
  void SendToRoom(UINT message, DWORD receiver, const CString& wire);

  CGfxPopupMenu* m_pMenu = nullptr;  // the target menu while it shows
  bool m_bBound = false;
  bool m_bObserving = false;
  const void* m_pRoomKey = nullptr;
};

}  // namespace IMPTPChat
