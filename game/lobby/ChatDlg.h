// CChatDlg: the lobby's one-to-one chat window, one modeless, skinned,
// frameless window per partner (a friend, or a player of the current room).
// It shows a heading, a read-only history pane and an input pane with faces,
// sends typed lines to the partner through the main server, shows received
// lines with the sender's name and the time, and keeps a plain-text history
// file for friends with a viewer for it.
//
// The main window (or the left pane, for a room player) constructs it, calls
// AddMessage or AddOfflineMessage, which create the window with the desktop
// as parent, and keeps it by partner. When the user closes it, it sends
// WM_CHATDLG_CLOSED (partner id in wParam) to the application's main window;
// the keepers then forget it and have it deleted with DeleteLater, which
// destroys and deletes it from its own queue once the close has returned.
//
// UI thread; its keeper owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/lobby/ChatRecordDlg.h"
#include "game/lobby/ChatText.h"
#include "game/lobby/FaceRichEditCtrl.h"
#include "game/lobby/MessageReceivers.h"
#include "game/lobby/Picture.h"
#include "game/lobby/PlayerRecords.h"
#include "game/skinui/BaseHallDialog.h"
#include "include/tavolex/SelectEmoteDlg.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"

constexpr UINT IDD_CHAT_DLG = 152;
constexpr int IDC_CHAT_HISTORY = 1078;
constexpr int IDC_CHAT_INPUT = 1083;
constexpr UINT IDR_CHAT_PHRASE_MENU = 154;

// Commands of the window.
constexpr UINT ID_CHAT_FACE = 32819;
constexpr UINT ID_CHAT_FONT = 32820;
constexpr UINT ID_CHAT_PHRASE_BUTTON = 32821;
constexpr UINT ID_CHAT_CALL = 32823;
constexpr UINT ID_CHAT_NEWS = 32826;
constexpr UINT ID_CHAT_HISTORY = 32829;
constexpr UINT ID_CHAT_SEND = 32830;
constexpr UINT ID_CHAT_PHRASE2 = 32835;
constexpr UINT ID_CHAT_PHRASE1 = 32836;
constexpr UINT ID_CHAT_CLEAR_HISTORY = 32843;
constexpr UINT ID_CHAT_CLOSE = 129;

// Sent to the application's main window when a chat window closes; wParam
// is the partner's user id.
constexpr UINT WM_CHATDLG_CLOSED = 0x80CB;
// Posted by a chat window to itself: its keeper let it go.
constexpr UINT WM_CHATDLG_DELETE = 0x80CC;

// Main-server message the window registers for (its video part answers it).
constexpr WORD MSG_CS_VIDEO_INVITE_REPLY_ACK = 0x1035;

inline constexpr char kChatStrangerHeading[] = "与陌生人聊天中";
inline constexpr char kChatPrivacyNote[] = "在交谈中请勿轻易告知对方账号，密码等私密信息";
inline constexpr char kChatTooFast[] = "提示:请不要频繁发送消息。";
inline constexpr char kChatNotDelivered[] = "提示:对方已不在房间内，消息未能发送。";
inline constexpr char kChatPhrase1[] = "你好。在做什么呢？";
inline constexpr char kChatPhrase2[] = "好久不见，最近可好？";
inline constexpr char kChatSendTip[] = "Ctrl+回车";
inline constexpr char kChatSoundFile[] = "Share/sound/msg.wav";

constexpr COLORREF kChatNameColour = RGB(51, 107, 181);
constexpr COLORREF kChatNoticeColour = RGB(128, 128, 128);
constexpr COLORREF kChatRoomColour = RGB(225, 0, 0);

class CChatDlg : public CBaseHallDialog, public CTypedMessageProcessor<CChatDlg>, private chattext::FaceTextSink {
 public:
  explicit CChatDlg(CWnd* pParent = nullptr);
  ~CChatDlg() override;

  // For a friend: the partner record from the friend entry, the history
  // file, the window. FALSE when the window cannot be made.
  BOOL AddMessage(uint32_t friendId, CWnd* parent);
  // For a room player who is not a friend, shown under `name`.
  BOOL AddOfflineMessage(uint32_t userId, const std::string& name, CWnd* parent);

  // One chat line of `senderId` (the own id for the user's own line).
  void InsertChatLine(uint32_t senderId, const std::string& text);
  // A grey (or coloured) line of the window's own.
  void AddNotice(const std::string& text, COLORREF colour = kChatNoticeColour);
  void AppendText(const std::string& text, COLORREF colour, BOOL historyOnly = FALSE);
  void AppendLink(const std::string& text);
  void AppendHistory(const std::string& text);
  void CreateHistoryFile(uint32_t partnerId);

  // The voice and video part: not in this window yet.
  void OnVideoInvite() {}
  void OnAvSignal(uint32_t, const void*, int) {}
  void OnPeerAvState(uint32_t) {}

  // Destroys and deletes the window from its own queue: for keepers that
  // learn of its close inside the close itself.
  void DeleteLater();

  // The open chat window of a partner, whoever keeps it; null when none.
  // Closed windows are not found.
  static CChatDlg* FindOpen(uint32_t partnerId);
  // The most recently constructed chat window that still exists: the one
  // the voice and video engine's callbacks reach.
  static CChatDlg* Current();
  // Lets the next line go out at once (tests start each case afresh).
  static void ResetSendThrottle();

  BOOL OnMessage(msg_header* msg, int size, int a, int b) override;

  uint32_t GetPartnerId() const { return m_friend ? m_friend->uin : 0; }
  BOOL IsPartnerFriend() const { return m_bFriend; }
  // "<skin folder>ChatInfo/<partner>_<own>.dat".
  std::string HistoryFilePath() const;

  CFaceRichEditCtrl m_richHistory;
  CFaceRichEditCtrl m_richInput;
  CString m_strInput;
  std::string m_strSkinFolder;
  std::string m_gameName, m_roomName, m_playerName;
  COLORREF m_inputColour = RGB(0, 0, 0);
  CSelectEmoteDlg m_faceChooser;
  std::unique_ptr<CChatRecordDlg> m_pRecordDlg;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnSysCommand(UINT nID, LPARAM lParam) override;
  void OnDestroy() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  // FaceTextSink: received faces go into the history pane.
  void InsertFacePicture(int number) override;
  void AppendHistoryOnly(const std::string& text) override { AppendHistory(text); }
  void AppendText(const std::string& text, COLORREF colour) override { AppendText(text, colour, FALSE); }
  void Repaint() override { m_richHistory.Invalidate(); }

  void LoadSkinImages();
  void InitControls();
  void CreateButtons();
  void MakePartnerRecords();
  void Register(uint32_t partnerId);
  void Unregister();
  std::string OwnNickname() const;
  uint32_t OwnId() const;
  void ScrollHistoryToBottom();
  void MoveToHistoryEnd();

  void OnSend();
  void OnFaceButton();
  void OnFontButton();
  void OnShowHistory();
  void OnClearHistory();
  void OnQuickPhraseButton();
  void OnQuickPhrase(UINT id);
  void OnCloseChat();
  static void FaceSelectedCallback(void* context, const char* code);
  void OnFaceSelected(const char* code);

  std::unique_ptr<user_full_info> m_friend;  // partner as friend
  std::unique_ptr<user_full_info> m_player;  // partner as room player
  BOOL m_bFriend = FALSE;
  BOOL m_bCtrlHeld = FALSE;
  bool m_closed = false;
  CHARRANGE m_savedSel{0, 0};
  CHARFORMAT m_inputFormat{};
  CFont m_historyFont;
  CFont m_inputFont;
  CToolTipCtrl m_toolTip;
  CSkinScrollBar m_scrollBar;
  CBmpButton m_btnFace, m_btnFont, m_btnHistory, m_btnClearHistory, m_btnSend;
  CBmpButton m_btnPhrase;  // not created: the phrase menu pops up at its place
  CPicture m_background, m_systemMessage, m_titleMan;
  int m_width = 570;
  int m_height = 450;
};

// Puts the friend chat window into the lobby's services.
void InstallChatServices();
