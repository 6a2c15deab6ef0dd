// The main window's share of the game messages: the main server's messages
// and lobby notices its processor takes, and the room notices of its
// notifier.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "game/lobby/ChangeGroupName.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallPopups.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/ItemShop.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LudoraApp.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/ShowDeskPasswordDlg.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/Tick.h"
#include "platform/ui/MessageBox.h"

using tavolex::MsgReader;

namespace {

// Timer ids belong to the window as a whole. Calling SetTimer with an id that is already running
// restarts that timer instead of adding another, so each use in this window needs its own id.
constexpr UINT_PTR kWatchdogTimer = 2;
constexpr UINT kWatchdogMs = 1000;
constexpr UINT_PTR kDoubleScoreTimer = 4;
constexpr UINT kDoubleScoreMs = 100;
// The login reply's result of an account signed in elsewhere.
constexpr BYTE kLoggedInElsewhere = 6;
// Four header bytes, the answer at offset 4 and the requester's number at offset 8.
constexpr int kFriendAddAnswerSize = 12;
// Four header bytes, the player's number at offset 4 and the group name at offset 8: 4 + 4 + 20 =
// 28.
constexpr int kFriendSettingSize = 28;
// Width in bytes, not characters, of a group name field in the friend messages read and sent here.
constexpr int kGroupNameWidth = 20;
// The shop's item that resets a negative score.
constexpr int kScoreResetItem = 2;
// The left view's buy button of the small speaker.
constexpr UINT kSmallSpeakerButton = 5;

constexpr char kLoggedInElsewhereText[] =
    "警告：有人使用您的帐号密码登录，请妥善保管好您的密码！\r\n连接已经被服务器断开，是否需要重新启动大厅？";
constexpr char kNoScoreResetText[] = "您的物品箱内没有积分清零道具！是否立刻需要前往商城购买？";
constexpr char kItemExpiredText[] = "你使用的道具已经过期，请重新购买";
constexpr char kScoreNotNegativeText[] = "当前你的积分不小于0，不能使用负分清零道具";
constexpr char kScoreResetFailedText[] = "处理积分清零发生不可知的异常，如果您重试还提示相同的消息的话，请联系客服";
constexpr char kNoItemText[] = "对不起，您当前没有此种道具，请您购买之后再使用";
constexpr char kItemUsedUpText[] = "您的道具使用期限已经到了，已不能再使用";
constexpr char kNoBigSpeakerText[] = "您的物品箱内没有大喇叭！是否立刻需要前往商城购买？";
constexpr char kMutedText[] = "您当前正处于禁言状态，您的聊天信息没有被发送！";
constexpr char kBigSpeakerBusyText[] = "您暂时还不能使用大喇叭，请稍后再试。";
constexpr char kForbiddenWordsText[] =
    "由于您发送的聊天信息中包含被禁用的文字或字符，聊天信息没有被发送！请重新组织后再次发送。";
constexpr char kChatFailedText[] = "聊天系统发生了不可预知的错误，您的消息没有被发送！\n";
constexpr char kChatFailedCodeText[] = "请重新尝试，若问题依旧，请联系客服。错误代码：%d。";
constexpr char kNoSmallSpeakerText[] = "游戏房间内聊天需要小喇叭，您的物品箱内没有小喇叭！是否需要立刻购买？";
constexpr char kDoubleCardOverText[] = "你使用的双倍积分卡道具的时间已经到期！如想继续使用请继续购买";
constexpr char kDoubleCardLeftText[] = "你当前的双倍积分卡道具剩余时间为%d";
constexpr char kDoubleCardWealthText[] = "财富区房间不能使用双倍积分卡道具。";
constexpr char kDoubleCardMatchText[] = "比赛房间不能开双倍积分卡。";
constexpr char kFriendMessageText[] = "%s说:\r\n\t%s";

// Looked up afresh on each call, so callers test the result for null instead of holding on to it.
// Null means there is no main connection or it has no own player.
CRoomPlayer* MainOwnPlayer() { return g_pCharServerConnection ? g_pCharServerConnection->GetOwnPlayer() : nullptr; }

// Null when there is no main connection or when no room is attached to it.
CHallRoomInfo* Room() { return g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr; }

void ReloadItems(int kind) {
  if (g_pHallGlobal) g_pHallGlobal->ReloadMyItemView(kind);
}

// "(date,time)  name\r\ntext" as a friend's message waits for its window.
std::string PendingLine(const std::string& name, const std::string& text) {
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets below: tm_year 124, tm_mon 2 and
  // tm_mday 5 at 09:07:02 give "(2024年3月5日,09:07:02)". Month and day are not padded; the clock
  // fields are.
  const std::time_t now = plat::Now();
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "(%d年%d月%d日,%02d:%02d:%02d)", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return std::string(stamp) + "  " + name + "\r\n" + text;
}

}  // namespace

// Null covers both "not in a room" and "this room does not know the number"; a caller that must
// tell them apart has to check Room() itself.
CRoomPlayer* CLudoraDlg::PlayerInRoom(uint32_t uin) {
  CHallRoomInfo* room = Room();
  return room ? room->FindPlayer(uin) : nullptr;
}

// ---- the main server ----

BOOL CLudoraDlg::OnMessage(msg_header* msg, int size, int, int b) {
  if (!msg || size < tavolex::kMsgHeaderSize) return FALSE;
  const MsgReader r(msg, size);
  CCharServerConnection* main = g_pCharServerConnection;
  switch (r.Id()) {
    case MSG_CS_LOGIN_ACK:
      if (size < 8) return TRUE;
      OnLoginAckMessage(msg, size);
      // The login dialog hears the reply as well.
      return FALSE;
    case MSG_CS_SAVE_SETTINGS_ACK:
      // The size must match exactly: four header bytes, a result byte, then the whole settings
      // record. A zero result leaves the settings in memory as they were.
      if (size == 4 + 1 + SettingsRecord::kSize && r.U8(4) != 0 && MainOwnPlayer())
        r.Bytes(5, MainOwnPlayer()->m_settings.bytes.data(), SettingsRecord::kSize);
      return TRUE;
    case MSG_CS_TEXT_MESSAGE_ACK:
      if (size <= 8) return TRUE;
      // A zero sender marks the server's verdict on a text sent from here, with the result code at
      // offset 8. Any other sender is an incoming text, which needs more than that one byte: size
      // 9 with sender 0 is a result, while size 9 with a real sender is ignored.
      if (r.U32(4) == 0)
        OnOwnTextResult(r.U8(8));
      else if (size > 9)
        OnIncomingText(msg, size);
      return TRUE;
    case MSG_CS_NOTICE_1018:
    case MSG_CS_NOTICE_1033:
      return TRUE;
    case MSG_CS_FRIEND_CHAT_ACK:
      return OnFriendChatMessage(msg, size);
    case MSG_CS_AV_SIGNAL_ACK: {
      AvSignalMessage signal;
      if (!ReadAvSignal(msg, size, signal)) return TRUE;
      const LobbyServices& services = GetLobbyServices();
      CChatDlg* chat = OpenChatDlg(signal.sender, FALSE);
      if (chat && services.chatAvSignal) services.chatAvSignal(chat, signal.sender, signal.data, signal.length);
      return TRUE;
    }
    case MSG_CS_AV_STATE_ACK: {
      // The sender must be on the friend list before a chat window is opened for it. The state
      // sits in the last four bytes, at offset 12.
      if (size != 16 || !main || !main->FindFriend(r.U32(4))) return TRUE;
      const LobbyServices& services = GetLobbyServices();
      CChatDlg* chat = OpenChatDlg(r.U32(4), FALSE);
      if (chat && services.chatPeerAvState) services.chatPeerAvState(chat, r.U32(12));
      return TRUE;
    }
    case MSG_CS_VIDEO_INVITE_ACK: {
      if (size != 8 || !main || !main->FindFriend(r.U32(4))) return TRUE;
      const LobbyServices& services = GetLobbyServices();
      CChatDlg* chat = OpenChatDlg(r.U32(4), TRUE);
      if (chat && services.chatVideoInvite) services.chatVideoInvite(chat);
      return TRUE;
    }
    case MSG_CS_ITEM_USE_ACK:
      if (size == 5) OnItemUseResult(r.U8(4));
      return TRUE;
    case MSG_CS_FRIEND_ADD_ASK:
      OnFriendAddAsk(msg, size);
      return TRUE;
    case MSG_CS_FRIEND_ADD_ACK:
      OnFriendAddAck(msg, size);
      return TRUE;
    case MSG_CS_FRIEND_LIST_PARTS:
      if (size >= 8) OnFriendListPart(msg, size);
      return TRUE;
    case MSG_CS_FRIEND_GROUP_MOVE:
      // 48 bytes: header, user number at 4, then two 20-byte names at 8 and 28. Both names go to
      // MoveGroupMembers, and the second becomes the friend's group.
      if (size != 48 || !main) return TRUE;
      main->MoveGroupMembers(r.U32(4), r.Text(8, kGroupNameWidth), r.Text(28, kGroupNameWidth));
      main->SetFriendGroup(r.U32(4), r.Text(28, kGroupNameWidth));
      return TRUE;
    case MSG_CS_FRIEND_GROUP_SET:
      // Same layout as the group move, but the name at offset 8 is not used.
      if (size == 48 && main) main->SetFriendGroup(r.U32(4), r.Text(28, kGroupNameWidth));
      return TRUE;
    case MSG_CS_FRIEND_LOGIN: {
      if (!r.Fits(4, 4)) return TRUE;
      const uint32_t uin = r.U32(4);
      // The name field is 12 bytes wide, but a shorter message is accepted and whatever follows
      // offset 8 is taken. A 20-byte message gives the full field; a 14-byte one gives the last 6
      // bytes.
      const std::string name = r.Fits(8, 12) ? r.Text(8, 12) : r.Rest(8);
      (new CFriendLoginPopupDlg)->Pop(this, name, uin);
      if (g_pCharServerConnection) g_pCharServerConnection->SetFriendFlag(uin);
      return TRUE;
    }
    case MSG_CS_ITEM_EXPIRED:
      if (size != 6 || !main) return TRUE;
      // Two independent flags: the byte at 4 asks for an item reload, the byte at 5 clears the own
      // player's item state. Either may be set without the other.
      if (r.U8(4) != 0) ReloadItems(7);
      if (r.U8(5) != 0 && MainOwnPlayer()) MainOwnPlayer()->m_itemState = 0;
      return TRUE;
    case MSG_CS_FRIEND_SETTING_ACK:
      OnFriendSettingAck(msg, size);
      return TRUE;
    case MSG_CS_ITEM_STATE: {
      if (size != 6) return TRUE;
      // One word holds two values: the low byte is the code and the high byte the kind to reload,
      // which matters for code 3 alone. 0x0703 gives code 3 and ReloadItems(7).
      const WORD value = r.U16(4);
      const BYTE code = LOBYTE(value);
      if (code == 1)
        AfxMessageBox(kNoItemText);
      else if (code == 2)
        AfxMessageBox(kItemUsedUpText);
      else if (code == 3)
        ReloadItems(HIBYTE(value));
      return TRUE;
    }
    case MSG_CS_DOUBLE_SCORE_STATE:
      OnDoubleScoreState(msg, size);
      return TRUE;
    case MSG_LOCAL_LOGIN_OK:
      // The friend settings are loaded once an own player exists. FALSE lets other listeners have
      // the local notice too.
      if (main && main->GetOwnPlayer()) main->LoadFriendSettings();
      return FALSE;
    case MSG_LOCAL_LOGOUT:
      if (main) {
        // The user number comes from the notice itself, so saving does not depend on the own
        // player still being present.
        main->SaveEnemies(static_cast<uint32_t>(b));
        main->SaveFriendSettings(static_cast<uint32_t>(b));
      }
      Invalidate();
      return FALSE;
    default:
      return FALSE;
  }
}

void CLudoraDlg::OnLoginAckMessage(const msg_header* msg, int size) {
  if (MsgReader(msg, size).U8(8) != kLoggedInElsewhere) return;
  // The room is reached through the main connection, so it is left before that connection logs
  // out. The global is tested again after ExitRoom, and the restart question comes last, when both
  // steps are done.
  if (CHallRoomInfo* room = Room()) room->ExitRoom();
  if (g_pCharServerConnection) g_pCharServerConnection->Logout();
  CLudoraApp::AskRestartHall(kLoggedInElsewhereText, 0, 1);
}

BOOL CLudoraDlg::OnFriendChatMessage(msg_header* msg, int size) {
  FriendChatMessage chat;
  if (!ReadFriendChat(msg, size, chat)) return TRUE;
  CCharServerConnection* main = g_pCharServerConnection;
  // A chat from someone on the enemy list counts as handled, so it is dropped and no other
  // listener gets to show it.
  if (!main || main->IsEnemy(chat.sender)) return TRUE;
  CChatDlg* window = nullptr;
  // The friend list is asked first, so a friend who is also in the room gets the friend's window.
  // A player known only from the room needs the name passed along, since the friend list cannot
  // supply it.
  if (main->FindFriend(chat.sender)) {
    window = OpenChatDlg(chat.sender, TRUE);
  } else if (CRoomPlayer* player = PlayerInRoom(chat.sender)) {
    window = OpenChatDlgForMessage(chat.sender, CString(GetPlayerName(player).c_str()), TRUE);
  } else {
    // Someone else may know the sender.
    return FALSE;
  }
  if (!window) return TRUE;
  const LobbyServices& services = GetLobbyServices();
  // The line goes in before the window is shown and flashed. Each service is optional and is
  // skipped when not set.
  if (services.insertChatLine) services.insertChatLine(window, chat.sender, chat.text);
  if (services.showChatDlg) services.showChatDlg(window, SW_SHOW);
  if (services.flashChatDlg) services.flashChatDlg(window);
  return TRUE;
}

void CLudoraDlg::OnFriendAddAsk(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  if (!r.Fits(4, 4)) return;
  const uint32_t requester = r.U32(4);
  CRoomPlayer* player = PlayerInRoom(requester);
  // Someone outside the room has no player record, so the question is built from the name in the
  // message, and the requester's number travels with it to come back in AddFriendAnswer.
  if (!player) {
    const std::string name = r.Fits(8, 12) ? r.Text(8, 12) : r.Rest(8);
    (new CHallAddFriendAskPopupDlg)->PopAskByName(this, name, &CLudoraDlg::AddFriendAnswer, this, requester);
    return;
  }
  if (g_pCharServerConnection && g_pCharServerConnection->IsEnemy(requester)) return;
  (new CHallAddFriendAskPopupDlg)->PopAsk(player, this, this);
}

void CLudoraDlg::AddFriendAnswer(uint32_t requester, int answer, HWND window) {
  // The question may outlive the window it was asked for.
  if (!window || !::IsWindow(window) || !g_pCharServerConnection) return;
  // Aligned because the bytes are sent as a msg_header. The answer goes out as the popup gave it,
  // whatever its value.
  alignas(8) BYTE buffer[kFriendAddAnswerSize] = {};
  tavolex::MsgWriter(buffer, sizeof buffer)
      .Header(kFriendAddAnswerSize, MSG_CS_FRIEND_ADD_ANSWER)
      .U32(4, static_cast<uint32_t>(answer))
      .U32(8, requester);
  g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(buffer), MSG_CS_FRIEND_ADD_ANSWER,
                                        kFriendAddAnswerSize);
}

void CLudoraDlg::DeskInvitationAnswer(DWORD deskIndex, HWND window) {
  // The answer carries a window handle, not an object pointer, because the window may be gone by
  // the time the user answers. IsWindow rejects a dead handle, and the dynamic_cast rejects one
  // that belongs to some other kind of window.
  if (auto* main = window && ::IsWindow(window) ? dynamic_cast<CLudoraDlg*>(CWnd::FromHandle(window)) : nullptr)
    main->OnDeskInvitationAccepted(static_cast<int>(deskIndex), window);
}

void CLudoraDlg::DeskPasswordAnswer(DWORD asker, HWND window) {
  if (auto* main = window && ::IsWindow(window) ? dynamic_cast<CLudoraDlg*>(CWnd::FromHandle(window)) : nullptr)
    main->OnDeskPasswordAnswered(asker, window);
}

void CLudoraDlg::OnFriendAddAck(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  CCharServerConnection* main = g_pCharServerConnection;
  // A zero at offset 4 means the friend was not added, and nothing changes.
  if (!main || !r.Fits(4, 8) || r.U32(4) == 0) return;
  const uint32_t uin = r.U32(8);
  FriendRecordMessage record;
  // The friend record after the first 12 bytes is optional. Without it the friend list stays as it
  // is, but the room notices below are still sent.
  if (size >= 12 + kFriendRecordSize &&
      ReadFriendRecord(reinterpret_cast<const uint8_t*>(msg) + 12, static_cast<size_t>(size - 12), record))
    main->AddFriendToGroup(record.values.uin, record.values, record.group, record.kind);
  CHallRoomInfo* room = Room();
  if (!room || !room->FindPlayer(uin)) return;
  // Handling the first notice may destroy the room or replace the main connection. The weak
  // pointer and the comparison with main detect that before the second notice is posted.
  std::weak_ptr<bool> alive = room->Liveness();
  room->PostNotice(MSG_LOCAL_PLAYER_LIST_CHANGED, nullptr);
  // A pointer does not fit the notice's value: the player goes by number.
  if (!alive.expired() && g_pCharServerConnection == main) main->PostLocalNotice(MSG_LOCAL_FRIEND_ADDED, static_cast<int>(uin), 0);
}

void CLudoraDlg::OnFriendListPart(msg_header* msg, int size) {
  std::vector<FriendRecordMessage> records;
  // Friends are added when AddPart returns true and has filled the records; until then a part only
  // feeds m_friendList, which keeps its state between messages.
  if (!m_friendList.AddPart(msg, size, records) || !g_pCharServerConnection) return;
  for (const FriendRecordMessage& record : records)
    g_pCharServerConnection->AddFriendToGroup(record.values.uin, record.values, record.group, record.kind);
}

void CLudoraDlg::OnFriendSettingAck(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  if (!r.Fits(4, 8)) return;
  const uint32_t result = r.U32(4);
  const uint32_t player = r.U32(8);
  if (Room()) {
    // The result popup needs a player record, so it appears only for someone in the current room.
    // The group question further down does not depend on that.
    if (CRoomPlayer* record = PlayerInRoom(player)) (new CHallAddFriendFinishPopupDlg)->Pop(this, record, result != 0);
  }
  if (result == 0) return;
  // DoModal runs its own message loop, so other messages can be handled while the dialog is open.
  // That is why the connection is read after it closes and not before.
  CChangeGroupName group(this);
  group.DoModal();
  const std::string name(group.m_strGroupName);
  // The group's field has no room for more.
  if (name.size() > static_cast<size_t>(kGroupNameWidth) || !g_pCharServerConnection) return;
  // The zeroed buffer pads a short name. A name of exactly 20 bytes fills the field and leaves no
  // terminator.
  alignas(8) BYTE buffer[kFriendSettingSize] = {};
  tavolex::MsgWriter(buffer, sizeof buffer)
      .Header(kFriendSettingSize, MSG_CS_FRIEND_SETTING)
      .U32(4, player)
      .Bytes(8, name.data(), static_cast<int>(name.size()));
  g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(buffer), MSG_CS_FRIEND_SETTING,
                                        kFriendSettingSize);
}

void CLudoraDlg::OnOwnTextResult(BYTE result) {
  switch (result) {
    case 1:
      if (AfxMessageBox(kNoBigSpeakerText, MB_OKCANCEL) == IDOK) ShopForItem(kScoreResetItem);
      return;
    case 3:
      ReloadItems(2);
      return;
    case 4:
      AfxMessageBox(kMutedText);
      return;
    case 5:
      AfxMessageBox(kBigSpeakerBusyText);
      return;
    case 6:
      AfxMessageBox(kForbiddenWordsText);
      return;
    // Codes without a case of their own land here with their number in the text, so a result of 9
    // ends in "错误代码：9。".
    default: {
      CString code;
      code.Format(kChatFailedCodeText, static_cast<int>(result));
      AfxMessageBox(CString(kChatFailedText) + code);
      return;
    }
  }
}

void CLudoraDlg::OnIncomingText(msg_header* msg, int size) {
  IncomingTextMessage text;
  // A flag of zero drops the text before it is queued, saved or shown.
  if (!ReadIncomingText(msg, size, text) || text.flag == 0) return;
  const std::string name = g_pCharServerConnection ? g_pCharServerConnection->GetFriendName(text.sender) : std::string();
  // Queued and saved before the popup check, so a text that arrives while the sender's popup is
  // open is still kept even though no second popup appears.
  AddPendingMessage(text.sender, PendingLine(name, text.text));
  SaveMessageToFile(CString(text.text.c_str()), text.sender, FALSE);
  if (FindMessagePopup(text.sender)) return;
  const LobbyServices& services = GetLobbyServices();
  if (!services.popFriendMessage) return;
  // For name "A" and text "hi" this gives "A说:", a line break, a tab and "hi".
  CString shown;
  shown.Format(kFriendMessageText, name.c_str(), text.text.c_str());
  // The popup is registered under the sender's number; FindMessagePopup above relies on this to
  // keep one popup per sender. A null popup is not registered.
  if (CFriendMessagePopupDlg* popup = services.popFriendMessage(this, text.sender, std::string(shown)))
    AddMessagePopup(text.sender, popup);
}

void CLudoraDlg::OnItemUseResult(BYTE result) {
  switch (result) {
    case 1:
      if (AfxMessageBox(kNoScoreResetText, MB_OKCANCEL) == IDOK) ShopForItem(kScoreResetItem);
      return;
    case 2:
      AfxMessageBox(kItemExpiredText);
      return;
    case 3:
      ReloadItems(6);
      return;
    case 4:
      AfxMessageBox(kScoreNotNegativeText);
      return;
    default:
      AfxMessageBox(kScoreResetFailedText);
      return;
  }
}

void CLudoraDlg::ShopForItem(int id) {
  ItemRecord* item = g_pHallGlobal ? g_pHallGlobal->FindItemRecord(id) : nullptr;
  // An id without an item record ends quietly, with no dialog and no message.
  if (!item) return;
  const LobbyServices& services = GetLobbyServices();
  // The shop says so itself while another buy dialog is open.
  if (services.openItemBuyDlg) services.openItemBuyDlg(*item, this);
}

void CLudoraDlg::OnDoubleScoreState(msg_header* msg, int size) {
  m_doubleScoreFlag = true;
  // Every new state restarts the same 100 ms timer, so states in quick succession leave one timer
  // running.
  SetTimer(kDoubleScoreTimer, kDoubleScoreMs);
  // Only the latest state is kept: nothing reads older ones.
  m_doubleScore = ReadDoubleScoreRecord(msg, size);
}

// ---- room notices ----

void CLudoraDlg::OnRecievedMessage(msg_header* msg, int size, void* p1, void*) {
  if (!msg || size < tavolex::kMsgHeaderSize) return;
  const MsgReader r(msg, size);
  CHallRoomInfo* room = Room();
  switch (r.Id()) {
    case MSG_RS_PLAYER_SIT:
    case MSG_RS_PLAYER_READY:
    case MSG_RS_PLAYER_STAND: {
      if (!room) return;
      // The sit message has the user number at offset 9, the other two at offset 4.
      const uint32_t uin = r.U32(r.Id() == MSG_RS_PLAYER_SIT ? 9 : 4);
      CRoomPlayer* player = room->FindPlayer(uin);
      if (!player) return;
      UpdatePlayerItem(player);
      // When the own player becomes ready, an open match queue dialog is closed. Other players'
      // ready messages only refresh their list entry.
      if (r.Id() == MSG_RS_PLAYER_READY && MainOwnPlayer() && MainOwnPlayer()->m_info.uin == uin && m_pMatchQueue)
        CloseMatchQueueDialog();
      return;
    }
    case MSG_RS_CHAT:
      OnRoomChat(msg, size);
      return;
    case MSG_RS_DESK_INVITE:
      OnDeskInvite(static_cast<CRoomPlayer*>(p1));
      return;
    case MSG_RS_NOTICE:
      OnGmNotice(msg, size);
      return;
    case MSG_RS_DESK_PASSWORD_ASK:
      OnDeskPasswordAsk(static_cast<CRoomPlayer*>(p1));
      return;
    case MSG_RS_DESK_PASSWORD_NOTICE:
      OnDeskPasswordNotice(msg, size, p1);
      return;
    case MSG_RS_PLAYER_SILVER:
    case MSG_RS_PLAYER_STATS:
    case MSG_RS_CHAT_RESULT: {
      if (!room) return;
      // p1 is a number stored in a pointer here, not an address, so it is converted back and
      // looked up in the room, never dereferenced.
      const auto uin = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p1));
      CRoomPlayer* player = room->FindPlayer(uin);
      if (!player) return;
      // The first chat result for the own player starts the watchdog; m_watchdog keeps later ones
      // from restarting it. The receive time is set before the timer, so the first tick does not
      // see an old value.
      if (r.Id() == MSG_RS_CHAT_RESULT && player == room->GetOwnPlayer() && !m_watchdog) {
        m_watchdog = 1;
        room->m_lastReceive = ::GetTickCount();
        SetTimer(kWatchdogTimer, kWatchdogMs);
      }
      UpdatePlayerItem(player);
      return;
    }
    case MSG_RS_ROOM_NOTICE_3214:
      if (size == 5) OnItemUseResult(r.U8(4));
      return;
    case MSG_RS_ROOM_NOTICE_3216:
      if (size == 8) OnDoubleScoreNotice(msg, size);
      return;
    case MSG_RS_PLAYER_ITEM: {
      // Header, user number at 4 and a 64-bit amount at 8 make up the 16 bytes.
      if (size != 16 || !room) return;
      CRoomPlayer* player = room->FindPlayer(r.U32(4));
      if (!player) return;
      player->m_tokens = r.I64(8);
      UpdatePlayerItem(player);
      return;
    }
    default:
      return;
  }
}

void CLudoraDlg::OnRoomChat(msg_header* msg, int size) {
  RoomLineMessage line;
  if (!ReadRoomLine(msg, size, line)) return;
  // With a sender present, code 3 is a signal to reload items, and its text is not shown. This has
  // to come before the zero-sender branch, where the same code is a refusal to be explained.
  if (line.code == 3 && line.sender != 0) {
    ReloadItems(1);
    return;
  }
  // A zero sender means the server is answering a line sent from here. Code 1 offers to buy a
  // small speaker; other codes become a system line in the room chat.
  if (line.sender == 0) {
    if (line.code == 1) {
      if (AfxMessageBox(kNoSmallSpeakerText, MB_OKCANCEL) == IDOK && m_pLeftView) m_pLeftView->OnBuyItem(kSmallSpeakerButton);
      return;
    }
    // A refused line must not look sent: the room chat says why.
    InsertSystemMessage(RoomChatResultText(line.code), 0);
    return;
  }
  CRoomPlayer* player = PlayerInRoom(line.sender);
  CHallRoomInfo* room = Room();
  // The own player's line coming back from the server is not inserted again through this path.
  if (!player || !room || player == room->GetOwnPlayer()) return;
  if (CTreeViewEx* right = RightView()) right->InsertOtherPlayerRoomChat(line.sender, GetPlayerName(player), line.text.c_str());
}

void CLudoraDlg::OnDeskInvite(CRoomPlayer* inviter) {
  CCharServerConnection* main = g_pCharServerConnection;
  if (!inviter || !main || main->IsEnemy(inviter->m_info.uin) || !Room()) return;
  // The low seven bits of the first settings byte choose who may invite: 2 blocks everyone, 1
  // admits friends whose record is not pending, and other values admit all who are not enemies.
  // The top bit is masked off, so 0x81 still means 1. Without an own player the mode is 0.
  const int mode = MainOwnPlayer() ? (MainOwnPlayer()->m_settings.bytes[0] & 0x7F) : 0;
  if (mode == 2) return;
  if (mode == 1) {
    const FriendRecord* record = main->FindFriend(inviter->m_info.uin);
    if (!record || record->pending != 0) return;
  }
  // An invitation makes sense only while the inviter sits at a desk where play has not begun.
  if (!inviter->m_pDesk || inviter->m_pDesk->m_playing) return;
  (new CHallInvitePopupDlg)->PopInvite(this, inviter, this);
}

void CLudoraDlg::OnDeskPasswordAsk(CRoomPlayer* asker) {
  CCharServerConnection* main = g_pCharServerConnection;
  CHallRoomInfo* room = Room();
  if (!asker || !main || main->IsEnemy(asker->m_info.uin) || !room) return;
  CRoomPlayer* own = room->GetOwnPlayer();
  // The password asked for is that of the own player's desk, so without a seat there is nothing to
  // answer.
  if (!own || !own->m_pDesk) return;
  (new CHallAskDeskPasswordAskPopupDlg)->PopAsk(asker, own->m_pDesk, this, this);
}

void CLudoraDlg::OnDeskPasswordNotice(msg_header* msg, int size, const void* password) {
  const MsgReader r(msg, size);
  // The flag byte at 4 is followed by a password field of fixed width. The local buffer has one
  // byte more and starts zeroed, so a password that fills the field is still terminated.
  if (!r.Fits(5, kDeskPasswordSize)) return;
  char text[kDeskPasswordSize + 1] = {};
  r.Bytes(5, text, kDeskPasswordSize);
  (void)password;  // the same 16 bytes, read here from the message itself
  // The dialog object is made once and reused, while its window is created when it has no handle.
  // If Create fails, the object stays and the next notice tries again.
  if (!m_pDeskPasswordDlg) m_pDeskPasswordDlg = new CShowDeskPasswordDlg(nullptr);
  m_pDeskPasswordDlg->SetPassword(text, r.U8(4));
  if (!m_pDeskPasswordDlg->GetSafeHwnd() && !m_pDeskPasswordDlg->Create(IDD_SHOW_DESK_PASSWORD, nullptr)) return;
  m_pDeskPasswordDlg->CenterWindow(this);
  m_pDeskPasswordDlg->ShowWindow(SW_SHOWNORMAL);
}

void CLudoraDlg::OnGmNotice(msg_header* msg, int size) {
  RoomLineMessage line;
  if (!Room() || !ReadRoomLine(msg, size, line)) return;
  // The sender must be in the current room, because the notice is shown with that player's name.
  CRoomPlayer* sender = PlayerInRoom(line.sender);
  if (!sender) return;
  const LobbyServices& services = GetLobbyServices();
  // Made at the first notice and kept in the member, so later notices reuse the same dialog.
  if (!m_pGmMessageDlg && services.newGmMessageDlg) m_pGmMessageDlg = services.newGmMessageDlg();
  if (m_pGmMessageDlg && services.showGmMessage) services.showGmMessage(m_pGmMessageDlg, line.text.c_str(), GetPlayerName(sender));
}

void CLudoraDlg::OnDoubleScoreNotice(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  // The caller has checked for exactly 8 bytes, so offsets 4 to 7 can be read in every case. Codes
  // 1 and 2 are handled as in OnItemUseResult.
  switch (r.U8(4)) {
    case 1:
      if (AfxMessageBox(kNoScoreResetText, MB_OKCANCEL) == IDOK) ShopForItem(kScoreResetItem);
      return;
    case 2:
      AfxMessageBox(kItemExpiredText);
      return;
    case 0x14:
      AfxMessageBox(kDoubleCardOverText);
      return;
    case 0x15: {
      CRoomPlayer* own = MainOwnPlayer();
      // Byte 5 is the remaining time, byte 6 clears the item state and reloads the items, and byte
      // 7 sets the state. With both flags set, byte 7 is applied last and the state ends as 1.
      // Bytes 0x15, 30, 0, 1 set the state to 1 and report 30.
      if (r.U8(6) != 0) {
        ReloadItems(7);
        if (own) own->m_itemState = 0;
      }
      if (r.U8(7) != 0 && own) own->m_itemState = 1;
      CString text;
      text.Format(kDoubleCardLeftText, static_cast<int>(r.U8(5)));
      // The remaining time goes into the room chat as a system line, so unlike the message boxes
      // it does not interrupt the user.
      InsertSystemMessage(std::string(text), 0);
      return;
    }
    case 0x16:
      AfxMessageBox(kDoubleCardWealthText);
      return;
    case 0x17:
      AfxMessageBox(kDoubleCardMatchText);
      return;
    default:
      return;
  }
}
