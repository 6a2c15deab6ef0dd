/*
 * Runs a modal wait that connects a room's socket, sends one request and lets the room server's
 * answer end it. OnInitDialog registers for replies and starts the connect, SendStep sends what
 * m_mode selects, and OnRecievedMessage passes each reply to its handler, which closes through
 * CloseSuccess or CloseFailure. Message boxes and the revive dialog run loops of their own inside
 * these handlers, so the dialog or the room connection may be gone when they return. The shared
 * liveness flags show this and must be tested before members are used again.
 */
#include "game/lobby/WaitConnectRoomDlg.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/ImLoginDlg.h"
#include "game/lobby/LobbyServices.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/LobbyConfig.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/Tick.h"
#include "platform/net/Net.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinConst.h"

using tavolex::MsgReader;
using tavolex::MsgWriter;

namespace {

// The room login reply's fields.
constexpr int kAckScoringUnit = 6;
constexpr int kAckResult = 7;
// What starts here depends on the result: a 32-bit uin for 0, a game id for 5, four time bytes for
// 10 and 15, text for 12, 17 and 18.
constexpr int kAckData = 8;
constexpr int kAckRoomName = 9;
// The rating of an address that needs no other.
constexpr int kBestRating = 3;

std::string Dotted(const sockaddr_in& address) {
  // Zeroed, so a failed conversion gives an empty string.
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

std::string Format(const std::string& format, const std::string& a, const std::string& b) {
  // Large enough as long as the format uses each argument at most once. "%s(%s)" with texts of 3
  // and 4 bytes reserves 6+3+4+1 = 14 and needs 10. A format with a single %s simply ignores b.
  std::vector<char> out(format.size() + a.size() + b.size() + 1);
  std::snprintf(out.data(), out.size(), format.c_str(), a.c_str(), b.c_str());
  return out.data();
}

// The main page opens only web addresses: the reply is the server's text.
bool IsWebAddress(const std::string& text) {
  if (!CHelperMisc::IsURL(text.c_str())) return false;
  std::string head = text.substr(0, 8);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

}  // namespace

CWaitConnectRoomDlg::CWaitConnectRoomDlg(CHallRoomInfo* room, CWnd* parent, uint32_t mode)
    : CCommonWaitDlg(parent), m_room(room), m_mode(mode) {
  // A null room is accepted here; OnInitDialog then closes with failure.
  if (m_room) {
    m_room->SetWaitDialog(this);
    m_roomAlive = m_room->Liveness();
  }
  // The countdown starts with the window; neither the connect nor the send
  // restarts it.
  std::weak_ptr<bool> alive = m_alive;
  SetTimeOut(static_cast<int>(kRequestTimeOut), [this, alive] {
    // Both tests are needed: a Box frame further up the stack can keep the flag allocated after
    // the dialog is destroyed, and then lock() succeeds but the value is false.
    const std::shared_ptr<bool> live = alive.lock();
    if (live && *live) OnTimeOut(0);
  });
}

// The flag is set to false, not just released, because callers waiting in a nested loop hold
// copies of it. The room's wait-dialog pointer is cleared only if it still names this dialog, so a
// successor's entry stays.
CWaitConnectRoomDlg::~CWaitConnectRoomDlg() {
  *m_alive = false;
  // The registry pointer may be used only while its room connection lives, so registrations of a
  // vanished connection are skipped.
  for (const Registration& r : m_registrations)
    if (const std::shared_ptr<bool> live = r.roomAlive.lock(); live && *live) r.registry->UnregisterNotifier(r.id, this);
  m_registrations.clear();
  // A room connection that outlives the dialog must not keep pointing at it.
  if (const std::shared_ptr<bool> live = m_roomAlive.lock(); live && *live && m_room->GetWaitDialog() == this)
    m_room->SetWaitDialog(nullptr);
}

// ---------------------------------------------------------------- connecting

void CWaitConnectRoomDlg::RegisterReplies() {
  // Login replies are taken from the main connection's current room connection, match replies from
  // this dialog's own one. The two can differ, so each registration carries its own liveness.
  CCharServerConnection* main = g_pCharServerConnection;
  if (!main) return;
  CHallRoomInfo* current = main->PeekRoomConnection();
  auto add = [this](CHallRoomInfo* room, WORD id) {
    if (!room) return;
    // Only a successful registration is recorded, so the destructor does not withdraw one that was
    // refused.
    if (room->RegisterNotifier(id, this)) m_registrations.push_back({room->Liveness(), room->GetNotifierRegistry(), id});
  };
  add(current, MSG_RS_LOGIN_ACK);
  add(current, MSG_RS_DESK_LIST);
  CHallRoomInfo* own = m_room ? m_room : current;
  for (WORD id : {MSG_RS_MATCH_ENTER_ACK, MSG_RS_MATCH_REVIVE_ACK, MSG_RS_MATCH_NOTICE, MSG_RS_MATCH_ENTER_EX_ACK})
    add(own, id);
}

// Needs a room with a record, which OnInitDialog checks first. The second address is tried only if
// it is set and the first rates below the best, and it must rate strictly higher: ratings 1 and 2
// choose address2, 1 and 1 keep address1.
const sockaddr_in& CWaitConnectRoomDlg::ChooseAddress() {
  RoomRecord* record = m_room->GetRoom();
  const uint16_t port = ntohs(record->address1.sin_port);
  const int first = CImLoginDlg::PingAddress(Dotted(record->address1), port);
  if (first != kBestRating && record->address2.sin_addr.s_addr != 0) {
    const int second = CImLoginDlg::PingAddress(Dotted(record->address2), port);
    if (second > first) return record->address2;
  }
  return record->address1;
}

BOOL CWaitConnectRoomDlg::OnInitDialog() {
  CCommonWaitDlg::OnInitDialog();
  SetText(CString(LobbyString(IDS_WAIT_SENDING, kWaitSendingText).c_str()));
  // Done before the connect, so the handlers are in place when the first reply arrives.
  RegisterReplies();
  if (!m_room || !m_room->GetRoom()) {
    CloseFailure();
    return TRUE;
  }
  // Any earlier connection of this object is closed first, and the proxy settings are in place
  // before Connect.
  m_room->Close();
  if (CCharServerConnection* main = g_pCharServerConnection)
    m_room->SetProxy(main->m_proxyType, main->m_proxyHost.c_str(), static_cast<UINT>(main->m_proxyPort),
                     main->m_proxyUser.c_str(), main->m_proxyPassword.c_str());
  // Copied, because ChooseAddress returns a reference into the room record.
  const sockaddr_in to = ChooseAddress();
  // A proxy that cannot be used is told by the room connection's own notice.
  plat::net::WSASetLastError(0);
  if (!m_room->Connect(Dotted(to).c_str(), ntohs(to.sin_port))) {
    const int error = plat::net::WSAGetLastError();
    // WSAEWOULDBLOCK only means that the connect is still under way. Zero, reliable because the
    // error was reset before the call, means there is no socket error to report; the window then
    // stays open until the countdown ends it.
    if (error != 0 && error != plat::net::WSAEWOULDBLOCK) {
      if (Box(LobbyString(IDS_ROOM_CONNECT_FAILED, kRoomConnectFailedText), MB_OK)) CloseFailure();
    }
  }
  return TRUE;
}

// ---------------------------------------------------------------- sending

BOOL CWaitConnectRoomDlg::Send(std::vector<uint32_t>& buffer, WORD id, int size) {
  // The buffers are vectors of 32-bit words to keep the header aligned, with the size rounded up:
  // 23 bytes take (23+3)/4 = 6 words, yet only 23 bytes are sent. Fields start at offset 4, after
  // the space left for the header.
  return m_room->SendMessageA(reinterpret_cast<msg_header*>(buffer.data()), id, size);
}

void CWaitConnectRoomDlg::SendStep() {
  if (!m_room) return;
  RoomRecord* record = m_room->GetRoom();
  // Without an own player the request goes out with uin 0.
  const uint32_t uin = m_room->GetOwnPlayer() ? m_room->GetOwnPlayer()->m_info.uin : 0;
  switch (m_mode) {
    case kConnectRoomLogin: {
      IRoomWindows* windows = GetRoomWindows();
      std::vector<uint32_t> buffer((kRoomLoginRequestSize + 3) / 4, 0);
      // The fields are packed without padding: the key fills bytes 19 to 22 and ends exactly at
      // the request size of 23.
      MsgWriter(buffer.data(), kRoomLoginRequestSize)
          .U32(4, uin)
          .U32(8, windows && windows->VideoFlag() != 0 ? 1 : 0)
          .U32(12, windows && windows->AudioFlag() != 0 ? 1 : 0)
          .U8(16, windows ? windows->MemberLevel() : 0)
          .U8(17, record ? record->gameId : 0)
          .U8(18, record ? record->roomId : 0)
          .U32(19, g_pCharServerConnection ? g_pCharServerConnection->m_loginKey : 0);
      Send(buffer, MSG_RS_LOGIN, kRoomLoginRequestSize);
      break;
    }
    case kConnectMatchEnter:
    case kConnectAntiCheatMatchEnter: {
      std::vector<uint32_t> buffer((kMatchEnterRequestSize + 3) / 4, 0);
      // The name field starts at 13 and takes 40 bytes, which gives the 53 of the request size.
      MsgWriter(buffer.data(), kMatchEnterRequestSize)
          .U32(4, uin)
          .U32(8, record ? record->matchId : 0)
          .U8(12, record ? record->roomId : 0)
          .Text(13, kMatchRoomNameSize, m_room->GetRoomName());
      // Both entry modes send the same layout; only the message id tells them apart.
      Send(buffer, m_mode == kConnectMatchEnter ? MSG_RS_MATCH_ENTER : MSG_RS_MATCH_ENTER_EX, kMatchEnterRequestSize);
      break;
    }
    case kConnectMatchRevive:
      SendRevive(false);
      break;
    case kConnectAntiCheatMatchRevive:
      SendRevive(true);
      break;
    default:
      break;
  }
}

void CWaitConnectRoomDlg::SendRevive(bool antiCheat) {
  const LobbyServices& services = GetLobbyServices();
  const auto& run = antiCheat ? services.runAntiMatchReSignDlg : services.runMatchReSignDlg;
  std::string password;
  // Copied to the stack before the dialog runs, since members cannot be read if this object is
  // destroyed meanwhile.
  const std::shared_ptr<bool> alive = m_alive;
  const std::weak_ptr<bool> roomAlive = m_roomAlive;
  // Without a registered revive dialog the step counts as cancelled and the wait closes with
  // failure.
  const INT_PTR result = run ? run(m_room, this, password) : IDCANCEL;
  // The revive dialog ran a loop of its own.
  if (!*alive) return;
  const std::shared_ptr<bool> room = roomAlive.lock();
  // IDOK alone is not enough: m_room is used below, so its connection must have survived the
  // dialog's loop too.
  if (result != IDOK || !room || !*room) {
    CloseFailure();
    return;
  }
  // The zero fill pads a shorter password: 6 bytes land at offsets 8 to 13, and 14 to 39 stay
  // zero.
  std::vector<uint32_t> buffer((kMatchReviveRequestSize + 3) / 4, 0);
  MsgWriter writer(buffer.data(), kMatchReviveRequestSize);
  writer.U32(4, m_room->GetOwnPlayer() ? m_room->GetOwnPlayer()->m_info.uin : 0);
  // The server compares bytes: the first 32 go, without a terminator when
  // the text fills them.
  const int n = static_cast<int>(std::min<size_t>(password.size(), kRevivePasswordSize));
  writer.Bytes(8, password.data(), n);
  Send(buffer, antiCheat ? MSG_RS_MATCH_REVIVE_EX : MSG_RS_MATCH_REVIVE, kMatchReviveRequestSize);
}

// ---------------------------------------------------------------- answers

std::string CWaitConnectRoomDlg::ReplyText(const BYTE* bytes, size_t avail, size_t cap) {
  if (!bytes) return std::string();
  // The whole text first: whether the byte at the cut is a lead byte shows
  // only with the byte after it.
  size_t end = 0;
  while (end < avail && bytes[end] != 0) ++end;
  return CutGbk(std::string(reinterpret_cast<const char*>(bytes), end), cap);
}

std::string CWaitConnectRoomDlg::OpeningTimeText(int now, int openHour, int openMinute, int closeHour,
                                                 int closeMinute) {
  const int start = openHour * 60 + openMinute;
  const int end = closeHour * 60 + closeMinute;
  // Both limits count as inside the hours. With 09:30 to 22:00, start is 570 and end 1320: minute
  // 560 gives the not-yet-open text, 1330 the closed-since text, and 570 or 600 the plain closed
  // text without times.
  const char* format = now < start ? kNotOpenYetText : now > end ? kClosedSinceText : nullptr;
  if (!format) return kClosedText;
  char text[256];
  std::snprintf(text, sizeof text, format, openHour, openMinute, closeHour, closeMinute);
  return text;
}

bool CWaitConnectRoomDlg::Box(const std::string& text, UINT type, int* answer) {
  // A local copy keeps the flag readable after the dialog is destroyed. When the result is false,
  // callers must return without touching a member.
  const std::shared_ptr<bool> alive = m_alive;
  const int a = AfxMessageBox(text.c_str(), type);
  if (answer) *answer = a;
  return *alive;
}

void CWaitConnectRoomDlg::CloseFailure() {
  // Without a window there is nothing to end. The timer is stopped first so that the countdown
  // cannot fire while the dialog is closing.
  if (!m_hWnd) return;
  KillTimer(kConnectWaitTimer);
  CDialog::OnCancel();
}

void CWaitConnectRoomDlg::CloseSuccess() {
  if (!m_hWnd) return;
  KillTimer(kConnectWaitTimer);
  CDialog::OnOK();
}

// Sets neither m_failed nor m_reason: after a timeout the caller sees IDCANCEL with reason 0,
// unless a refusing login reply came before.
void CWaitConnectRoomDlg::OnTimeOut(uint32_t) {
  if (Box(LobbyString(IDS_CONNECT_TIMED_OUT, kConnectTimedOutText), MB_OK)) CloseFailure();
}

void CWaitConnectRoomDlg::OnRecievedMessage(msg_header* msg, int size, void*, void*) {
  if (!msg) return;
  // Both match-entry replies share one handler, and one revive reply serves both revive modes.
  // Other ids are ignored and leave the wait running.
  switch (MsgReader(msg, size).Id()) {
    case MSG_RS_LOGIN_ACK:
      OnLoginAck(msg, size);
      break;
    case MSG_RS_DESK_LIST:
      OnDeskList();
      break;
    case MSG_RS_MATCH_ENTER_ACK:
    case MSG_RS_MATCH_ENTER_EX_ACK:
      OnMatchEnterAck(msg, size);
      break;
    case MSG_RS_MATCH_REVIVE_ACK:
      OnReviveAck(msg, size);
      break;
    case MSG_RS_MATCH_NOTICE:
      OnMatchNotice(msg, size);
      break;
    default:
      break;
  }
}

void CWaitConnectRoomDlg::OnLoginAck(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  const auto* bytes = reinterpret_cast<const BYTE*>(msg);
  const size_t length = static_cast<size_t>(r.Length());
  const BYTE result = r.U8(kAckResult);
  if (m_room) m_room->m_scoringUnit = r.U8(kAckScoringUnit);
  // Recorded before any box opens, so LoginFailed already answers TRUE while the box's loop runs.
  if (result != 0) {
    m_failed = 1;
    m_reason = result;
  }
  IRoomWindows* windows = GetRoomWindows();
  // The room of the reply, kept before a box's loop can take the connection.
  const RoomRecord* record = m_room ? m_room->GetRoom() : nullptr;
  const BYTE gameId = record ? record->gameId : 0;
  const BYTE roomId = record ? record->roomId : 0;
  auto textAt = [&](int offset, size_t cap) {
    // A reply that ends at or before the offset gives an empty text, which also keeps the
    // subtraction from wrapping.
    return length > static_cast<size_t>(offset) ? ReplyText(bytes + offset, length - offset, cap) : std::string();
  };
  // Results that offer entering the match: Yes leaves this wait for that one.
  auto offerMatch = [&](const char* question, bool antiCheat, int mode) {
    int answer = IDNO;
    if (!Box(question, MB_YESNO, &answer)) return;
    if (answer == IDYES) {
      // Stops the countdown, which could otherwise bring up the timeout box during the match
      // entry.
      KillTimer(kConnectWaitTimer);
      // Looked up again by its ids, because the record read before the box may be gone by now.
      RoomRecord* room = g_pCharServerConnection ? g_pCharServerConnection->FindRoom(gameId, roomId) : nullptr;
      const std::shared_ptr<bool> alive = m_alive;
      if (windows) {
        if (antiCheat)
          windows->EnterAntiCheatMatchRoom(room, mode);
        else
          windows->EnterMatchRoom(room, mode);
      }
      // Entering the match can run long enough for this dialog to be destroyed.
      if (!*alive) return;
    }
    CloseFailure();
  };
  auto failWith = [&](const std::string& text) {
    if (Box(text, MB_OK)) CloseFailure();
  };

  switch (result) {
    // Success does not close the window: the wait goes on until the desk list arrives, and
    // OnDeskList ends it. The match queue starts only if the reply names the own uin and the
    // current room belongs to a match and is not of the anti-cheat kind.
    case 0: {
      const uint32_t uin = m_room && m_room->GetOwnPlayer() ? m_room->GetOwnPlayer()->m_info.uin : 0;
      CHallRoomInfo* current = g_pCharServerConnection ? g_pCharServerConnection->PeekRoomConnection() : nullptr;
      if (r.U32(kAckData) == uin && current && current->GetRoom() && current->GetRoom()->matchId != 0 &&
          current->m_roomKind != kAntiCheatRoomKind && windows)
        windows->StartMatchQueue(true);
      break;
    }
    case 1:
      failWith(LobbyString(IDS_ROOM_FULL, kRoomFullText));
      break;
    case 2: {
      int answer = IDNO;
      if (!Box(LobbyString(IDS_NO_SILVER, kNoSilverText), MB_YESNO | MB_ICONQUESTION, &answer)) return;
      if (answer == IDYES) {
        // Without a configured site there is no page to open.
        const std::string site = tavolex::GetLobbyWebSite();
        if (!site.empty()) CHelperMisc::OpenIE((site + kPayListPage).c_str());
      } else {
        // Replaces the 2 stored above, so the caller can tell a declined recharge from an accepted
        // one.
        m_reason = kReasonNoRecharge;
      }
      CloseFailure();
      break;
    }
    case 3:
      failWith(LobbyString(IDS_LOW_LEVEL, kLowLevelText));
      break;
    case 4:
      failWith(LobbyString(IDS_ENTERED_ELSEWHERE, kEnteredElsewhereText));
      break;
    case 5: {
      const std::string game = g_pCharServerConnection ? g_pCharServerConnection->GetGameName(r.U8(kAckData)) : "";
      failWith(Format(LobbyString(IDS_IN_OTHER_ROOM, kInOtherRoomText), game, textAt(kAckRoomName, kReplyNameBuffer)));
      break;
    }
    case 6:
      failWith(LobbyString(IDS_SAME_IP_RANGE, kSameIpRangeText));
      break;
    case 7:
      failWith(LobbyString(IDS_ENTER_FAILED, kEnterFailedText));
      break;
    // The last argument goes with the question: 0 for signing up, 1 for reviving.
    case 8:
      offerMatch(kSignUpFirstQuestion, false, 0);
      break;
    case 9:
      offerMatch(kReviveQuestion, false, 1);
      break;
    case 10:
    // Four bytes from offset 8 hold the opening hour and minute, then the closing ones: 9, 30, 22,
    // 0 reads as 09:30 to 22:00. They are compared with this machine's local time.
    case 15: {
      std::tm local{};
      const std::time_t now = plat::Now();
      ::localtime_r(&now, &local);
      failWith(OpeningTimeText(local.tm_hour * 60 + local.tm_min, r.U8(kAckData), r.U8(kAckData + 1),
                               r.U8(kAckData + 2), r.U8(kAckData + 3)));
      break;
    }
    case 11:
      failWith(kSignUpOverText);
      break;
    case 12:
    case 17:
      failWith(Format(kWrongAreaText, textAt(kAckData, kReplyNameBuffer), ""));
      break;
    case 13:
      offerMatch(kSignUpFirstQuestion, true, 0);
      break;
    case 14:
      offerMatch(kAntiCheatReviveQuestion, true, 1);
      break;
    case 16:
      failWith(kExclusiveAreaText);
      break;
    case 18: {
      // Copied out of the message before the box opens, so the text does not depend on the message
      // after the box's loop.
      const std::string address = textAt(kAckData, kReplyAddressBuffer);
      if (!Box(kSignUpPageText, MB_OK)) return;
      // The address is the server's: the main page, which carries the
      // lobby's signed header, opens web addresses only.
      if (IsWebAddress(address) && windows) windows->NavigateWebInMain(address);
      CloseFailure();
      break;
    }
    // An unknown result closes without a text; the caller still finds its number in m_reason.
    default:
      CloseFailure();
      break;
  }
}

// Final step of a room login: sends one message for each enemy, detaches from the room connection,
// then rebuilds the player list.
void CWaitConnectRoomDlg::OnDeskList() {
  if (!m_room) return;
  if (CCharServerConnection* main = g_pCharServerConnection) {
    for (uint32_t enemy : main->Enemies()) {
      std::vector<uint32_t> buffer((kEnemyAddRequestSize + 3) / 4, 0);
      MsgWriter(buffer.data(), kEnemyAddRequestSize).U32(4, enemy);
      Send(buffer, MSG_RS_ENEMY_ADD, kEnemyAddRequestSize);
    }
  }
  m_room->SetWaitDialog(nullptr);
  if (IRoomWindows* windows = GetRoomWindows()) {
    // Cleared first, so that the list ends up with exactly the players the room holds now.
    windows->DeleteAllPlayerItems();
    for (auto& [uin, player] : m_room->m_players) windows->UpdatePlayerItem(player.get());
  }
  CloseSuccess();
}

void CWaitConnectRoomDlg::OnMatchEnterAck(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  const uint32_t result = r.U32(4);
  const char* text = nullptr;
  switch (result) {
    case 0: {
      // The sign-up dialogs read the whole reply, as long as its header says.
      const size_t n = std::min<size_t>(r.Size(), static_cast<size_t>(r.Length()));
      // A copy, since the message belongs to the caller and the reply is read after DoModal. The
      // smaller of the two lengths keeps the copy inside both.
      m_keptReply = std::make_unique<BYTE[]>(n);
      std::memcpy(m_keptReply.get(), msg, n);
      m_keptSize = n;
      CloseSuccess();
      return;
    }
    case 1:
    case 2:
      text = kSignedUpAlreadyText;
      break;
    case 3:
      text = kLeaveRoomFirstText;
      break;
    case 4:
      text = kSignUpClosedText;
      break;
    default:
      text = kSignUpBrokenText;
      break;
  }
  // A refusal here leaves m_failed and m_reason alone; the caller learns of it only through
  // IDCANCEL.
  if (Box(text, MB_OK)) CloseFailure();
}

void CWaitConnectRoomDlg::OnReviveAck(msg_header* msg, int size) {
  const BYTE result = MsgReader(msg, size).U8(4);
  // The default for results without a case of their own. Note that success is 11, while 0 means
  // not signed up.
  const char* text = kReviveBrokenText;
  switch (result) {
    case 0:
      text = kNotSignedUpText;
      break;
    case 1:
      text = kNoReviveNeededText;
      break;
    case 3:
      text = kLeaveGameRoomText;
      break;
    case 10:
      // A wrong password also closes the window; another try needs a new wait.
      text = kWrongRevivePasswordText;
      break;
    case 11:
      if (Box(kRevivedText, MB_OK)) CloseSuccess();
      return;
    default:
      break;
  }
  if (Box(text, MB_OK)) CloseFailure();
}

void CWaitConnectRoomDlg::OnMatchNotice(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  const uint32_t code = r.U32(8);
  std::string text;
  if (code == 17) {
    text = kNoticeSignUpOverText;
  } else if (code == 18) {
    const size_t length = static_cast<size_t>(r.Length());
    const auto* bytes = reinterpret_cast<const BYTE*>(msg);
    // The text runs from offset 12 to the end of the message, with the same number as limit and
    // cap, so only a zero byte shortens it: length 20 leaves 8 bytes. A length of 12 or less gives
    // an empty area.
    const std::string area = length > 12 ? ReplyText(bytes + 12, length - 12, length - 12) : std::string();
    text = Format(kNoticeAreaText, area, "");
  } else {
    text = kMatchBrokenText;
  }
  if (Box(text, MB_OK)) CloseFailure();
}

void CWaitConnectRoomDlg::KeepReply(const BYTE* reply, size_t size) {
  // An empty reply still gets one byte, so GetKeptReply is non-null and differs from having no
  // reply. The copy is skipped then, so reply may be null.
  m_keptReply = std::make_unique<BYTE[]>(size ? size : 1);
  if (size) std::memcpy(m_keptReply.get(), reply, size);
  m_keptSize = size;
}
