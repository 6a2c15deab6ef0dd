// CWaitConnectRoomDlg: the wait window through which the main window enters
// a room, signs up for a match or revives in one. It connects the room
// connection's socket to the better of the room's two addresses, sends the
// room login or the match request as soon as the socket can send, and reads
// the room server's answers: IDOK when the room is entered (the desk list
// came) or the match request was accepted, IDCANCEL on every failure, with
// the failure reason and the kept match reply left for the caller to read
// after DoModal.
//
// Lives on the UI thread, on the caller's stack; the room connection is not
// owned (in mode 0 it is the main-server connection's current one, in the
// match modes one the caller deletes afterwards). The caller clears the room
// connection's wait-dialog member after DoModal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/MessageHandleDlg.h"
#include "game/lobby/MessageReceivers.h"

// The five uses of the window.
enum ConnectRoomMode : uint32_t {
  kConnectRoomLogin = 0,
  kConnectMatchEnter = 1,
  kConnectMatchRevive = 2,
  kConnectAntiCheatMatchEnter = 3,
  kConnectAntiCheatMatchRevive = 4,
};

// Request sizes.
constexpr int kRoomLoginRequestSize = 23;
constexpr int kMatchEnterRequestSize = 53;
constexpr int kMatchReviveRequestSize = 40;
constexpr int kEnemyAddRequestSize = 8;
constexpr int kMatchRoomNameSize = 40;
constexpr int kRevivePasswordSize = 32;
// The buffers the reply texts are cut to.
constexpr size_t kReplyNameBuffer = 40;
constexpr size_t kReplyAddressBuffer = 30;
// The failure reason after the silver question was answered No.
constexpr uint32_t kReasonNoRecharge = 7;
// The page behind the lobby's web site where silver is bought.
inline constexpr char kPayListPage[] = "/pay/list.htm";

// The window's texts.
constexpr UINT IDS_CONNECT_TIMED_OUT = 30595;
inline constexpr char kConnectTimedOutText[] = "连接服务器超时.";
constexpr UINT IDS_ROOM_FULL = 30104;
inline constexpr char kRoomFullText[] = "这个房间已经人满为患了.";
constexpr UINT IDS_NO_SILVER = 30112;
inline constexpr char kNoSilverText[] = "对不起,你的银子不够进入这个房间\r\n\r\n是否立刻充值";
constexpr UINT IDS_LOW_LEVEL = 30108;
inline constexpr char kLowLevelText[] = "对不起，您的积分级别不够进入这个房间。 ";
constexpr UINT IDS_ENTERED_ELSEWHERE = 30476;
inline constexpr char kEnteredElsewhereText[] = "警告!\r\n该帐号已经在别处加入了这个房间.";
constexpr UINT IDS_IN_OTHER_ROOM = 30116;
inline constexpr char kInOtherRoomText[] = "你已经在%s(%s)里面了,请尽快加入,继续游戏";
constexpr UINT IDS_SAME_IP_RANGE = 263;
inline constexpr char kSameIpRangeText[] = "该房间已经有一个与你相同ip段进入本房间,活动房间你不能再加入";
constexpr UINT IDS_ENTER_FAILED = 30100;
inline constexpr char kEnterFailedText[] = "加入房间失败,可能是服务器忙,请稍后再试.";
inline constexpr char kSignUpFirstQuestion[] = "您尚未报名，请报名后再参加本次比赛。是否现在立刻报名？";
inline constexpr char kReviveQuestion[] = "您的比赛银两/积分不足，需要重新报名（复活）方可参加本次比赛。是否现在立刻复活？";
inline constexpr char kAntiCheatReviveQuestion[] =
    "您的比赛银两/星豆/积分不足，需要重新报名（复活）方可参加本次比赛。是否现在立刻复活？";
inline constexpr char kNotOpenYetText[] =
    "当前比赛服务器尚未开启，本服务器开启时间%02d:%02d ~ %02d:%02d，开启前五分钟即可加入排队。";
inline constexpr char kClosedSinceText[] =
    "当前比赛服务器已经关闭，本服务器开启时间%02d:%02d ~ %02d:%02d，请注意下次比赛的时间。";
inline constexpr char kClosedText[] = "当前比赛服务器已经关闭。";
inline constexpr char kSignUpOverText[] = "您尚未报名，该比赛的报名截止日期已过,更多的比赛活动请留意官方网站。";
inline constexpr char kWrongAreaText[] = "友情提示：您选择的比赛区域不对，应该选择（%s）";
inline constexpr char kExclusiveAreaText[] = "当前比赛服务器为专属比赛区，您不能报名";
inline constexpr char kSignUpPageText[] = "友情提示：请点击确定之后开始报名";
inline constexpr char kSignedUpAlreadyText[] = "您已经报过名了，请选择比赛房间开始游戏吧！";
inline constexpr char kLeaveRoomFirstText[] = "请先退出当前房间再进行报名！";
inline constexpr char kSignUpClosedText[] = "该比赛的报名截止日期已过，更多的比赛活动请留意官方网站。";
inline constexpr char kSignUpBrokenText[] = "当前比赛服务器存在问题，无法报名，请联系客服人员。";
inline constexpr char kNotSignedUpText[] = "你尚未报名，请先报名！";
inline constexpr char kNoReviveNeededText[] = "您当前不需要复活，请选择比赛房间开始游戏吧！";
inline constexpr char kLeaveGameRoomText[] = "请退出当前所在的游戏房间再进行复活！";
inline constexpr char kWrongRevivePasswordText[] = "您输入的密码错误，请核对后再次输入！";
inline constexpr char kRevivedText[] = "复活成功！";
inline constexpr char kReviveBrokenText[] = "当前比赛服务器存在问题，无法复活，请联系客服人员。";
inline constexpr char kNoticeSignUpOverText[] = "该比赛的报名截止日期已过,更多的比赛活动请留意官方网站。";
inline constexpr char kNoticeAreaText[] = "你应该选择的区域是：%s";
inline constexpr char kMatchBrokenText[] = "当前比赛服务器存在问题，无法比赛，请联系客服人员。";

class CWaitConnectRoomDlg : public CCommonWaitDlg,
                            public CTypedMessageNotifier<CWaitConnectRoomDlg>,
                            public IRoomConnectWait {
 public:
  CWaitConnectRoomDlg(CHallRoomInfo* room, CWnd* parent, uint32_t mode);
  ~CWaitConnectRoomDlg() override;

  // IRoomConnectWait
  void SendStep() override;
  BOOL LoginFailed() override { return m_failed != 0 ? TRUE : FALSE; }
  CDialog* WaitWindow() override { return this; }

  void OnRecievedMessage(msg_header* msg, int size, void* a, void* b) override;
  virtual void OnTimeOut(uint32_t argument);

  // Read by the caller after DoModal.
  uint32_t GetFailureReason() const { return m_reason; }
  uint32_t GetFailed() const { return m_failed; }
  uint32_t GetMode() const { return m_mode; }
  // The whole accepted match-entry reply, null without one.
  const BYTE* GetKeptReply() const { return m_keptReply.get(); }
  size_t GetKeptReplySize() const { return m_keptSize; }
  // Keeps a copy of `size` bytes as the accepted match-entry reply (tests
  // and tools that hand a reply to the sign-up dialogs).
  void KeepReply(const BYTE* reply, size_t size);

  // The text `bytes` (at most `avail` of them) shows from a buffer of `cap`
  // bytes: up to the first zero, never more than `cap` bytes, never half a
  // double-byte character.
  static std::string ReplyText(const BYTE* bytes, size_t avail, size_t cap);
  // The opening-time text for local minute of day `now`.
  static std::string OpeningTimeText(int now, int openHour, int openMinute, int closeHour, int closeMinute);

 protected:
  BOOL OnInitDialog() override;

 private:
  void RegisterReplies();
  // Which of the room's two addresses to connect to.
  const sockaddr_in& ChooseAddress();
  void OnLoginAck(msg_header* msg, int size);
  void OnDeskList();
  void OnMatchEnterAck(msg_header* msg, int size);
  void OnReviveAck(msg_header* msg, int size);
  void OnMatchNotice(msg_header* msg, int size);
  // A revive mode's send step: the dialog, then the request.
  void SendRevive(bool antiCheat);
  BOOL Send(std::vector<uint32_t>& buffer, WORD id, int size);
  // A box; `answer` gets its button. False when this window went while it
  // was open.
  bool Box(const std::string& text, UINT type, int* answer = nullptr);
  void CloseFailure();
  void CloseSuccess();

  CHallRoomInfo* m_room;
  uint32_t m_failed = 0;
  uint32_t m_reason = 0;
  uint32_t m_mode;
  std::unique_ptr<BYTE[]> m_keptReply;
  size_t m_keptSize = 0;
  // The room connection's liveness: it may go before this dialog.
  std::weak_ptr<bool> m_roomAlive;
  // Every registration, with its room connection's liveness.
  struct Registration {
    std::weak_ptr<bool> roomAlive;
    CNotifierRegistry* registry;
    WORD id;
  };
  std::vector<Registration> m_registrations;
  // Cleared by the destructor: a countdown or box that ends afterwards finds it.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
