// CChatDlg: the lobby's one-to-one chat window, one modeless, skinned,
// frameless window per partner (a friend, or a player of the current room).
// It shows a heading, a read-only history pane and an input pane with faces,
// sends typed lines to the partner through the main server, shows received
// lines with the sender's name and the time, and keeps a plain-text history
// file for friends with a viewer for it. Friends invite each other to video
// through the main server; once accepted the two frames on the right show
// the own camera and the partner's video through the session engine, with
// voice and camera switches.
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
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "game/lobby/ChatRecordDlg.h"
#include "game/lobby/ChatText.h"
#include "game/lobby/FaceRichEditCtrl.h"
#include "game/lobby/MessageReceivers.h"
#include "game/lobby/Picture.h"
#include "game/lobby/PlayerRecords.h"
#include "game/skinui/BaseHallDialog.h"
#include "game/skinui/BmpButton.h"
#include "include/tavolex/MessageIds.h"
#include "include/tavolex/PlayerShow.h"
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
// The voice and video controls.
constexpr UINT ID_CHAT_PHOTO_FOLDER = 32822;
constexpr UINT ID_CHAT_VIDEO_INVITE = 32824;
constexpr UINT ID_CHAT_PEER_PHOTO = 32825;
constexpr UINT ID_CHAT_PEER_PANEL = 32831;
constexpr UINT ID_CHAT_OWN_PANEL = 32832;
constexpr UINT ID_CHAT_PEER_CAMERA = 32833;  // shows the partner's camera state; no command of its own
constexpr UINT ID_CHAT_CAMERA = 32834;
constexpr UINT ID_CHAT_VOICE = 32837;
constexpr UINT ID_CHAT_PEER_VOICE = 32838;
constexpr UINT ID_CHAT_VIDEO_CANCEL = 32839;
constexpr UINT ID_CHAT_VIDEO_ACCEPT = 32840;
constexpr UINT ID_CHAT_VIDEO_REFUSE = 32841;

// Sent to the application's main window when a chat window closes; wParam
// is the partner's user id.
constexpr UINT WM_CHATDLG_CLOSED = 0x80CB;
// Posted by a chat window to itself: its keeper let it go.
constexpr UINT WM_CHATDLG_DELETE = 0x80CC;
// Posted to a chat window by the engine's signalling thread: signals for the
// partner wait in the window's queue.
constexpr UINT WM_CHATDLG_AVSIGNAL = 0x80CD;


inline constexpr char kChatStrangerHeading[] = "与陌生人聊天中";
inline constexpr char kChatPrivacyNote[] = "在交谈中请勿轻易告知对方账号，密码等私密信息";
inline constexpr char kChatTooFast[] = "提示:请不要频繁发送消息。";
inline constexpr char kChatNotDelivered[] = "提示:对方已不在房间内，消息未能发送。";
inline constexpr char kChatPhrase1[] = "你好。在做什么呢？";
inline constexpr char kChatPhrase2[] = "好久不见，最近可好？";
inline constexpr char kChatSendTip[] = "Ctrl+回车";
inline constexpr char kChatSoundFile[] = "Share/sound/msg.wav";
inline constexpr char kChatCloseWhileVideo[] = "您正在进行视频聊天，确认要关闭聊天框吗？";
inline constexpr char kChatCloseWhileInviting[] = "视频邀请中，确认要关闭聊天框吗？";
inline constexpr char kChatCloseCaption[] = "Xolvane";

// Video states of a chat window.
enum ChatVideoState { VideoIdle = 6, VideoInviting = 7, VideoInvited = 8, VideoConnected = 9 };
// Reply codes of a video invitation.
enum ChatInviteReply : uint32_t { kInviteAccepted = 10, kInviteRefused = 11, kInviteCancelled = 12, kVideoClosed = 2 };

constexpr COLORREF kChatNameColour = RGB(51, 107, 181);
constexpr COLORREF kChatNoticeColour = RGB(128, 128, 128);
constexpr COLORREF kChatRoomColour = RGB(225, 0, 0);

class CAVShow;
class MevoLibApiImpl;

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

  // The partner invites to video (the main window checked the message).
  void OnVideoInvite();
  // An engine signal of `sender`: to his session, or opening it.
  void OnAvSignal(uint32_t sender, const void* data, int length);
  // The partner's camera or microphone changed (codes 0-5; others nothing).
  void OnPeerAvState(uint32_t code);
  // The partner's answer to an invitation, or his close of the video.
  void OnVideoInviteReply(uint32_t code);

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
  // Lets the next video invitation go out at once.
  static void ResetInviteThrottle();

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

  // Voice and video.
  int GetVideoState() const { return m_videoState; }
  MevoLibApiImpl* m_pSessionManager = nullptr;  // the engine's, not owned; null: no audio and video
  std::unique_ptr<CAVShow> m_pOwnShow;          // frame 0
  std::unique_ptr<CAVShow> m_pPeerShow;         // frame 1
  // Own frame at rest, partner frame at rest, own frame while invited,
  // partner frame while inviting; window client coordinates.
  CRect m_rcVideo[4];
  CBmpButton m_btnInvite, m_btnCancelInvite, m_btnAccept, m_btnRefuse, m_btnPhoto, m_btnPhotoFolder;
  CBmpCheckBox m_chkPeerPanel, m_chkPeerCamera, m_chkPeerVoice, m_chkOwnPanel, m_chkCamera, m_chkVoice;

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

  // ---- voice and video ----
  void InstallAVCommands();
  // The questions and replies of a close while video runs or waits; false:
  // the user keeps the window.
  bool CloseVideo();
  // Frames gone, engine left (the window is being destroyed).
  void DestroyAV();
  void InitVideoWindows();
  void InitAV();
  void CreateAVControls();
  void RegisterAV();
  void UnregisterAV();
  void SendToMain(WORD id, std::vector<uint8_t> message);
  void SendInviteReply(uint32_t code);
  void SendAvState(uint32_t code);
  // Starts the camera; the state code for the partner (0 on, 1 failed).
  uint32_t StartCamera();
  // Camera, microphone and the partner's channel off.
  void StopAV();
  void MoveFrame(CAVShow* frame, int rect);
  // Repaints the area either place of a frame covers.
  void RepaintArea(bool own);
  void OnInviteVideo();
  void OnCancelVideoInvite();
  void OnAcceptVideo();
  void OnRefuseVideo();
  void OnToggleVideo();
  void OnToggleVoice();
  void OnTogglePeerVoice();
  void OnToggleOwnPanel();
  void OnTogglePeerPanel();
  void OnTakePeerPhoto();
  void OnOpenPhotoFolder();
  LRESULT OnAvSignalPosted();
  std::string PartnerNickname() const;
  // The engine's callbacks; they reach a window through the registry of
  // partners, never another window's records.
  static void DrawPlayerInVideo(uint32_t uin, HDC dc, CRect& rect);
  static void SendAVSignal(uint32_t uin, const char* data, int length);
  // The window whose state waits for `code`; null when none does.
  static CChatDlg* AwaitingReply(uint32_t code);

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

  int m_videoState = VideoIdle;
  bool m_hasRect[4] = {false, false, false, false};
  // The own record as it was when the window opened: frames and the engine's
  // painting threads read it, never the connection's.
  user_full_info m_ownRecord{};
  CPlayerShow m_playerShow;
  // Held around every use of the player show and the records it draws.
  std::recursive_mutex m_showLock;
  std::mutex m_signalLock;
  std::vector<std::pair<uint32_t, std::string>> m_pendingSignals;
};

// Puts the friend chat window into the lobby's services.
void InstallChatServices();
