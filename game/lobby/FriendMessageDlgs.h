// Short messages between the lobby's players outside chat windows and tables:
// the speaker dialog (one message to all players), the friend message dialog
// (shows what a friend sent and lets the player answer) and the pop-up that
// slides in when a friend's message arrives and opens the friend dialog when
// its link is clicked.
//
// The two dialogs are one window, CShortMessageDlg, on one template with one
// layout, one history list and one collapse; they differ in their buttons,
// their text limit, their skin folder, their message box's faces and how
// they send. Both are modeless, have the desktop as parent and delete
// themselves once their window is gone. The pop-up frees itself once it has
// slid back. The lobby's main window keeps the queue of unread texts per
// sender, the message file and the sending of texts to friends.
//
// UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/lobby/FaceRichEditCtrl.h"
#include "game/lobby/TransStatic.h"
#include "game/skinui/BaseHallDialog.h"
#include "game/skinui/BmpButton.h"
#include "include/tavolex/HyperLinkStatic.h"
#include "include/tavolex/MultiLineListBox.h"
#include "include/tavolex/PopupWnd.h"
#include "include/tavolex/SelectEmoteDlg.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

constexpr UINT IDD_SHORT_MESSAGE = 30533;
constexpr UINT IDD_FRIEND_MESSAGE_POPUP = 30546;

// The shared template's controls.
constexpr UINT IDC_MSG_TO_LABEL = 1039;
constexpr UINT IDC_MSG_RECIPIENT = 30090;
constexpr UINT IDC_MSG_NICKNAME = 30094;
constexpr UINT IDC_MSG_HINT = 30274;
constexpr UINT IDC_MSG_DIVIDER = 30117;
constexpr UINT IDC_MSG_TEXT = 30535;
constexpr UINT IDC_MSG_HISTORY = 30537;
// The buttons, made at start from the skin folder's pictures.
constexpr UINT IDC_MSG_REPLY = 30534;
constexpr UINT IDC_MSG_RECORD = 30536;
constexpr UINT IDC_MSG_FACE = 40000;
constexpr UINT IDC_SPEAKER_SEND = 1;
constexpr UINT IDC_SPEAKER_CANCEL = 2;
constexpr UINT IDC_FRIEND_SEND = 2013;
constexpr UINT IDC_FRIEND_CANCEL = 2014;
// The pop-up's link.
constexpr UINT IDC_POPUP_LINK = 30274;

// The y of every button; the base rectangle of the whole dialog.
constexpr int kMessageButtonsY = 235;
constexpr int kMessageDlgWidth = 392;
constexpr int kMessageDlgHeight = 470;
// Puts the focus back into the message box after a face went in.
constexpr UINT_PTR kFaceFocusTimer = 3;
constexpr UINT kFaceFocusMs = 20;

// Text limits in characters.
constexpr int kSpeakerTextLimit = 100;
constexpr int kSpeakerToOneTextLimit = 300;
constexpr int kFriendTextLimit = 200;

inline constexpr char kAllPlayersName[] = "所有玩家";
inline constexpr char kEmptyMessageText[] = "不能发送空消息";
inline constexpr char kEmptyMessageCaption[] = "提示";
constexpr UINT IDS_FRIEND_EMPTY_MESSAGE = 30545;
inline constexpr char kFriendEmptyMessageText[] = "不能发送空消息.";
constexpr UINT IDS_NO_CHAT_IN_GAME = 30582;
inline constexpr char kNoChatInGameText[] = "禁止游戏中聊天";
constexpr UINT IDS_FRIEND_SAID = 30547;
inline constexpr char kFriendSaidFormat[] = "%s说:\r\n\t%s";
inline constexpr char kMessageHintText[] = "请输入要发送的消息：";

// Where the twins differ in their buttons: ids and x positions (-1: the
// dialog has no such button) and whether Record shows.
struct ShortMessageButtons {
  UINT sendId;
  UINT cancelId;
  int replyX;
  int recordX;
  int sendX;
  int faceX;
  int cancelX;
  bool recordShown;
};

class CShortMessageDlg : public CBaseHallDialog {
 public:
  CShortMessageDlg(BOOL compose, const ShortMessageButtons& buttons);
  ~CShortMessageDlg() override;

  // The window from the shared template with the desktop as parent.
  BOOL CreateWindowed();

  uint32_t GetRecipientId() const { return m_recipientId; }
  const std::string& GetRecipientName() const { return m_recipientName; }
  BOOL IsComposing() const { return m_compose; }
  BOOL IsExpanded() const { return m_expanded; }
  int GetTextLimit() const { return m_textLimit; }
  CFaceRichEditCtrl& MessageEdit() { return m_text; }
  CMultiLineListBox& HistoryList() { return m_history; }
  CBmpButton* Button(UINT id);

  // Fills the history list with the lines of the message file of the own
  // player and the recipient, newest first.
  void LoadHistory();
  // The frame with the window's title in its caption band.
  void OnPaint() override;
  // The frame, and the shaped corners cut again for a new height.
  BOOL OnEraseBkgnd(CDC* pDC) override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnCancel() override;
  void PostNcDestroy() override;

  // What the twins fill in.
  virtual std::string SkinFolder() const = 0;
  virtual void Send() = 0;
  virtual int InitialTextLimit() const = 0;
  virtual void InitMessageEdit() {}

  // Compose mode: the box editable, Send enabled, Reply hidden, the hint
  // shown, the box emptied; read mode the other way round.
  void ApplyCompose(BOOL compose);
  // Replaces the box's text by what the lobby queued for `sender` (read
  // mode) or by nothing (compose mode); no change without the main window.
  void FillFromQueue(uint32_t sender, bool scroll);
  void ShowRecipient();
  std::string MessageText();

  uint32_t m_recipientId = 0;
  std::string m_recipientName;
  BOOL m_compose;
  BOOL m_expanded = FALSE;
  CSize m_fullSize{kMessageDlgWidth, kMessageDlgHeight};
  int m_textLimit = 0;
  ShortMessageButtons m_buttons;

  CTransStatic m_toLabel;
  CEdit m_recipient;
  CEdit m_nickname;
  CStatic m_hint;
  CStatic m_divider;
  CFaceRichEditCtrl m_text;
  CMultiLineListBox m_history;
  CBmpButton m_btnReply, m_btnRecord, m_btnSend, m_btnFace, m_btnCancel;
  CSkinScrollBar m_scrollBar;

 private:
  void OnReply();
  void OnRecord();
  void OnHistoryDoubleClick();
  void Collapse();
  void Expand();
  void KeepOnScreen();
  void CreateButtons();
  void ResizeTo(int height);

  bool m_recut = false;
};

// The speaker dialog: one message to every player of the lobby, with faces.
class CChatMessageDlg : public CShortMessageDlg {
 public:
  explicit CChatMessageDlg(BOOL compose);
  ~CChatMessageDlg() override;

  // Recipient `name`, id 0 (all players).
  void SetRecipient(const std::string& name);
  CSelectEmoteDlg& FacePicker() { return m_faces; }

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  std::string SkinFolder() const override;
  void Send() override;
  int InitialTextLimit() const override;
  void InitMessageEdit() override;
  void OnOK() override { Send(); }
  void OnTimer(UINT_PTR nIDEvent) override;

 private:
  void OnFace();
  static void OnFacePicked(void* context, const char* code);

  CSelectEmoteDlg m_faces;
  CHARRANGE m_savedSel{0, 0};
  CFont m_font;
};

// The friend message dialog: the texts a friend sent, and the answer.
class CSendFriendMessageDlg : public CShortMessageDlg {
 public:
  CSendFriendMessageDlg();
  ~CSendFriendMessageDlg() override;

  // Recipient the friend `uin`, named as in the friend list; read mode
  // shows his queued texts.
  void SetFriend(uint32_t uin);

 protected:
  std::string SkinFolder() const override;
  void Send() override;
  int InitialTextLimit() const override { return kFriendTextLimit; }
  void OnOK() override {}
};

// The pop-up of a friend's message: the text as a link that opens the
// friend dialog of the sender.
class CFriendMessagePopupDlg : public CPopupWnd {
 public:
  CFriendMessagePopupDlg();
  ~CFriendMessagePopupDlg() override;

  void SetMessage(const std::string& text, uint32_t sender) {
    m_text = text;
    m_sender = sender;
  }
  uint32_t GetSender() const { return m_sender; }
  const std::string& GetText() const { return m_text; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDestroy() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

 private:
  LRESULT OnLinkClick(WPARAM wParam, LPARAM lParam);

  CHyperLinkStatic m_link;
  std::string m_text;
  uint32_t m_sender = 0;
};

// The speaker dialog for `name` in compose mode or not, created and shown;
// null when its window cannot be made.
CChatMessageDlg* OpenChatMessageDlg(const std::string& name, BOOL compose);
// The friend dialog of `uin` in read mode, created and shown.
CSendFriendMessageDlg* OpenFriendMessageDlg(uint32_t uin);
// The pop-up of `sender`'s message `text` (already formatted), popped with
// `parent` (null, or a window not made yet: none).
CFriendMessagePopupDlg* PopFriendMessage(CWnd* parent, uint32_t sender, const std::string& text);

// Puts the dialogs and the pop-up into the lobby's service table.
void InstallMessageDlgServices();
