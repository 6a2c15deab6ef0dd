/*
 * Runs one room of the lobby over its own socket connection: it takes incoming messages, keeps the
 * players and desks, and builds the sit, chat and item requests. A message with a registered
 * handler changes the room first and reaches the notifiers only if the handler answers TRUE; one
 * without a handler goes to the running desk server. Handlers, notifiers and message boxes can
 * delete the room while its method still runs, so code that goes on afterwards takes AliveFlag()
 * beforehand and tests it before touching a member.
 */
#include "game/lobby/HallRoomInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/lobby/BaseGameDeskServer.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/GameCaclDlg.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/String.h"
#include "platform/ui/WinConst.h"

using tavolex::MsgWriter;

namespace {

// The static is built on first use, so a factory can be set even while other globals are still
// being constructed.
CBaseGameDeskServer::Factory& DeskServerFactory() {
  static CBaseGameDeskServer::Factory factory;
  return factory;
}

// Level table values: "threshold,unused,title".
constexpr DWORD kLevelValueSize = 1024;

// The offsets of the sit request and the item senders.
constexpr int kSitChair = 4;
constexpr int kSitSeated = 6;
constexpr int kSitPassword = 7;
constexpr int kItemId = 4;
constexpr int kItemCount = 8;
// Leaves 32 bytes up to the receiver at 44, whose four bytes end at 48, where the extra block
// begins.
constexpr int kItemDigest = 12;
constexpr int kItemReceiver = 44;
constexpr int kRoseExtra = 48;

}  // namespace

// ---- the desk server's maker ----

void CBaseGameDeskServer::SetFactory(Factory factory) { DeskServerFactory() = std::move(factory); }

CBaseGameDeskServer* CBaseGameDeskServer::Create(CHallDeskInfo* desk) {
  // A copy, so a factory that calls SetFactory while it runs does not destroy itself. Null when
  // none was set, and the caller owns what is made.
  const Factory make = DeskServerFactory();
  return make ? make(desk) : nullptr;
}

// ---- life ----

CHallRoomInfo::CHallRoomInfo(uint32_t uin, RoomRecord* room)
    : m_pRoom(room), m_pOwnPlayer(std::make_unique<CRoomPlayer>(uin, this)) {
  // Without a room both counts are 0 and no desks are made. Each desk gets its index in m_desks as
  // its number, which the chair arithmetic relies on.
  const DWORD chairs = GetChairsPerDesk();
  const int desks = room ? room->deskCount : 0;
  for (int i = 0; i < desks; ++i)
    m_desks.push_back(std::make_unique<CHallDeskInfo>(static_cast<DWORD>(i), chairs, this));
  RegisterHandlers();
  m_autoSeatDesk = -1;
  LoadLevelTables();
  UpdateShowNumbers();
}

CHallRoomInfo::~CHallRoomInfo() {
  // A desk view's worker still holding the table learns that the room went.
  m_shows->Close();
  // The result dialog belongs to this room.
  delete m_pGameCaclDlg;
  m_pGameCaclDlg = nullptr;
  if (m_pDeskServer) {
    CBaseGameDeskServer* server = m_pDeskServer;
    // Cleared before Kill, so that a call coming back into the room meanwhile finds no server.
    m_pDeskServer = nullptr;
    server->Kill(0);
    delete server;
  }
  // Players and desks point at each other only: both go together.
  m_players.clear();
  m_desks.clear();
  m_pOwnPlayer.reset();
  m_moneyLevels.clear();
  m_bonusLevels.clear();
  // Deleted other than through the main-server connection: it must not keep
  // a pointer to a room connection that is gone.
  if (g_pCharServerConnection) g_pCharServerConnection->ForgetRoomConnection(this);
}

// A record with 8 chairs gives 6. The result is 0 without a room, so test it before dividing by
// it.
DWORD CHallRoomInfo::GetChairsPerDesk() const {
  const DWORD chairs = m_pRoom ? m_pRoom->chairsPerDesk : 0;
  // A desk has at most six chairs; its chair tables hold no more.
  return std::min<DWORD>(chairs, CHallDeskInfo::kMaxChairs);
}

// ---- dispatch ----

void CHallRoomInfo::OnMessage(msg_header* msg, int size) {
  // Stamped before the lookup, so messages that are only relayed to the game count as received
  // too.
  m_lastReceive = ::GetTickCount();
  const WORD id = tavolex::MsgReader(msg, size).Id();
  auto it = m_handlers.find(id);
  if (it != m_handlers.end()) {
    // Copied out of the table, since the iterator dies with the room if the handler deletes it.
    const Handler handler = it->second;
    std::shared_ptr<bool> alive = AliveFlag();
    const BOOL deliver = (this->*handler)(msg, size);
    // A handler that left the room answers FALSE; should one answer TRUE all
    // the same, the object it deleted is not touched.
    if (!*alive) return;
    // Players came, went or changed while the handler ran.
    UpdateShowNumbers();
    // Comes last because a notifier may delete the room; it also sees the show numbers already
    // brought up to date.
    if (deliver) Notify(msg, nullptr, nullptr);
    return;
  }
  if (m_pDeskServer) m_pDeskServer->RelayToGame(msg, size);
}

// The size passed on is read from the header itself, so only the header's length is needed to read
// it.
void CHallRoomInfo::Notify(msg_header* msg, void* p1, void* p2) {
  if (!msg) return;
  m_notifiers.NotifyAll(msg, tavolex::MsgReader(msg, tavolex::kMsgHeaderSize).Size(), p1, p2);
}

// The header lives on the stack, so it is valid only until the call returns. p1 is passed through
// untouched and may be an integer cast to a pointer.
void CHallRoomInfo::PostNotice(WORD id, void* p1) {
  msg_header msg{tavolex::kMsgHeaderSize, id};
  Notify(&msg, p1, nullptr);
}

// ---- socket notices ----

void CHallRoomInfo::OnConnect(int error) {
  CAsyncSocketWrapper::OnConnect(error);
  if (error != 0 && m_pWaitDlg) FailConnectWait();
}

// Outside a login wait a proxy failure is ignored here; during one it ends the same way as a
// failed connect.
void CHallRoomInfo::OnProxyFailed(int /*error*/) {
  if (m_pWaitDlg) FailConnectWait();
}

void CHallRoomInfo::OnOkToSend() {
  CAsyncSocketWrapper::OnOkToSend();
  if (m_pWaitDlg) m_pWaitDlg->SendStep();
}

void CHallRoomInfo::OnClose(int /*error*/) {
  // The room stays as it is: whoever wants it gone calls ExitRoom.
  if (!m_pWaitDlg)
    AfxMessageBox(kRoomServerClosedText, MB_OK);
  else if (!m_pWaitDlg->LoginFailed())
    AfxMessageBox(kRoomConnectionLostText, MB_OK);
}

void CHallRoomInfo::FailConnectWait() {
  std::shared_ptr<bool> alive = AliveFlag();
  CString text;
  // The built-in text stands in when the string resource cannot be loaded.
  if (!text.LoadString(IDS_ROOM_CONNECT_FAILED)) text = kRoomConnectFailedText;
  AfxMessageBox(text, MB_OK);
  // The box ran a loop of its own: the dialog or this object may be gone.
  if (!*alive || !m_pWaitDlg) return;
  CDialog* window = m_pWaitDlg->WaitWindow();
  if (!window) return;
  // The timer goes first, so that it cannot fire again on a dialog that is already ending.
  window->KillTimer(kConnectWaitTimer);
  window->EndDialog(IDCANCEL);
}

// ---- leaving ----

void CHallRoomInfo::ExitRoom() {
  // The socket closes and the game stops before anyone is told, so the processors of the notice
  // meet a room that is already shut down.
  Close();
  StopGameDesk(TRUE);
  CCharServerConnection* main = g_pCharServerConnection;
  if (!main) return;
  // Packs both ids into one number: game 3, room 5 gives 773. Without a room it is 0.
  const int a = m_pRoom ? m_pRoom->gameId * 256 + m_pRoom->roomId : 0;
  std::shared_ptr<bool> alive = AliveFlag();
  main->PostLocalNotice(MSG_LOCAL_ROOM_EXITED, a, 0);
  // A processor that disposed of this object has left nothing to delete; one
  // may also have ended the lobby's connection meanwhile.
  if (!*alive) return;
  // Must stay the last step, as this object is disposed of here.
  if (g_pCharServerConnection) g_pCharServerConnection->DeleteRoomConnection();
}

// ---- players and desks ----

std::vector<tavolex::PlayerShowNumbers> RoomShowNumbers::Get() const {
  // The caller gets a copy, so it can read on without the lock while the room publishes new
  // numbers.
  std::lock_guard<std::mutex> hold(m_lock);
  return m_numbers;
}

void RoomShowNumbers::Set(std::vector<tavolex::PlayerShowNumbers> numbers) {
  std::lock_guard<std::mutex> hold(m_lock);
  // After the swap the old list sits in the parameter, which is freed only once the lock is
  // released.
  m_numbers.swap(numbers);
}

void RoomShowNumbers::Close() {
  std::lock_guard<std::mutex> hold(m_lock);
  // The last numbers stay readable; only IsOpen() tells a holder that no more will come.
  m_open = false;
}

bool RoomShowNumbers::IsOpen() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_open;
}

// The list is built in full before Set takes the lock, so readers see either the old list or the
// new one. The own player, if there is one, comes first.
void CHallRoomInfo::UpdateShowNumbers() {
  std::vector<tavolex::PlayerShowNumbers> numbers;
  numbers.reserve(m_players.size() + 1);
  if (m_pOwnPlayer) numbers.push_back(tavolex::PlayerShowNumbersOf(&m_pOwnPlayer->m_info));
  for (const auto& [uin, player] : m_players) numbers.push_back(tavolex::PlayerShowNumbersOf(&player->m_info));
  m_shows->Set(std::move(numbers));
}

// The own player is held apart from m_players and is looked at first, so it wins over an entry
// with the same uin.
CRoomPlayer* CHallRoomInfo::FindPlayer(uint32_t uin) {
  if (m_pOwnPlayer && m_pOwnPlayer->m_info.uin == uin) return m_pOwnPlayer.get();
  auto it = m_players.find(uin);
  return it == m_players.end() ? nullptr : it->second.get();
}

// Walks all players and returns the first with that name, or null.
CRoomPlayer* CHallRoomInfo::FindPlayerByName(const std::string& nickname) {
  if (m_pOwnPlayer && GetPlayerName(m_pOwnPlayer.get()) == nickname) return m_pOwnPlayer.get();
  for (auto& [uin, player] : m_players)
    if (GetPlayerName(player.get()) == nickname) return player.get();
  return nullptr;
}

// While the own player stands at no desk the answer is FALSE for everyone. Seated, the own uin
// gives TRUE.
BOOL CHallRoomInfo::IsAtOwnDesk(uint32_t uin) {
  const CHallDeskInfo* own = m_pOwnPlayer ? m_pOwnPlayer->m_pDesk : nullptr;
  if (!own) return FALSE;
  const CRoomPlayer* player = FindPlayer(uin);
  return player && player->m_pDesk == own ? TRUE : FALSE;
}

BOOL CHallRoomInfo::IsSelfGm() {
  if (!m_pOwnPlayer) return FALSE;
  const uint32_t uin = m_pOwnPlayer->m_info.uin;
  const uint8_t kind = m_pOwnPlayer->m_info.userKind;
  // A uin of 0 never counts, whatever the kind.
  return uin != 0 && kind == 3 ? TRUE : FALSE;
}

CHallDeskInfo* CHallRoomInfo::GetDesk(int index) {
  // Also catches the -1 that m_autoSeatDesk holds when no desk was found.
  if (index < 0 || index >= GetDeskCount()) return nullptr;
  return m_desks[static_cast<size_t>(index)].get();
}

BOOL CHallRoomInfo::CheckDesk(int index, BOOL showMessages) {
  CHallDeskInfo* desk = GetDesk(index);
  return desk ? desk->CheckDeskPlayers(showMessages, m_pOwnPlayer.get()) : FALSE;
}

std::string CHallRoomInfo::GetGameName() {
  if (!m_pRoom || !g_pCharServerConnection) return std::string();
  return g_pCharServerConnection->GetGameName(m_pRoom->gameId);
}

std::string CHallRoomInfo::GetRoomName() { return m_pRoom ? m_pRoom->name : std::string(); }

std::string CHallRoomInfo::GetMoneyLevelString(int64_t silver) const {
  return LevelTitle(LevelTable(m_moneyLevels.begin(), m_moneyLevels.end()), silver);
}

std::string CHallRoomInfo::GetBonusLevelString(int32_t points) const {
  return LevelTitle(LevelTable(m_bonusLevels.begin(), m_bonusLevels.end()), points);
}

// ---- level tables ----

void CHallRoomInfo::LoadLevelTables() {
  // Cleared first because emplace keeps entries that are already there: a reload would otherwise
  // hold on to old titles.
  m_moneyLevels.clear();
  m_bonusLevels.clear();
  std::string ini;
  // Without a room or main connection the path stays empty, and both tables take the built-in
  // steps.
  if (m_pRoom && g_pCharServerConnection) ini = g_pCharServerConnection->GetGameIniPath(m_pRoom->gameId);
  LoadLevelTable("MoneyMap", ini, m_moneyLevels, true);
  LoadLevelTable("BonusMap", ini, m_bonusLevels, false);
}

void CHallRoomInfo::LoadLevelTable(const char* section, const std::string& ini, std::map<int32_t, std::string>& table,
                                   bool money) {
  if (!ini.empty()) {
    // Keys run "0", "1", "2" and so on; the first missing or empty one ends the table, so entries
    // after a gap are not read.
    for (int k = 0;; ++k) {
      char key[16];
      std::snprintf(key, sizeof key, "%d", k);
      char value[kLevelValueSize] = {};
      ::GetPrivateProfileString(section, key, "", value, kLevelValueSize, ini.c_str());
      if (value[0] == 0) break;
      int threshold = 0;
      int unused = 0;
      char title[kLevelValueSize] = {};
      // "1000,0,Rich" becomes 1000 -> "Rich". The width of 1023 leaves one byte of the buffer for
      // the terminator.
      std::sscanf(value, "%d,%d,%1023s", &threshold, &unused, title);
      // The first title of a threshold stays.
      table.emplace(threshold, title);
    }
  }
  // The defaults are never mixed in: a single entry from the file is enough to leave them out.
  if (!table.empty()) return;
  const LevelMapEntry* steps = money ? CHelperMisc::GetDefaultMoneyMap() : CHelperMisc::GetDefaultBonusMap();
  const int count = money ? CHelperMisc::GetDefaultMoneyMapSize() : CHelperMisc::GetDefaultBonusMapSize();
  UINT id = 0;
  for (int i = 0; i < count; ++i) {
    // A stringId of 0 means the one after the previous step's: 500, 0, 0 loads 500, 501 and 502.
    id = steps[i].stringId != 0 ? steps[i].stringId : id + 1;
    CString title;
    if (!title.LoadString(id)) title = CHelperMisc::GetDefaultLevelTitle(id);
    table.emplace(static_cast<int32_t>(steps[i].threshold), std::string(title));
  }
}

// ---- the running game ----

void CHallRoomInfo::StartGameDesk(int deskIndex) {
  CHallDeskInfo* desk = GetDesk(deskIndex);
  if (!desk) return;
  if (m_pDeskServer) {
    // The game of this desk keeps its connection while it runs.
    if (m_pDeskServer->GetDesk() == desk && m_pDeskServer->IsGameRunning()) return;
    // Reached for another desk or for a game that has ended. The old server goes first, so the
    // room never holds two.
    StopGameDesk(TRUE);
  }
  CBaseGameDeskServer* server = CBaseGameDeskServer::Create(desk);
  if (!server) return;
  // Stored before Start, so that messages handled while it starts can already be relayed to it.
  m_pDeskServer = server;
  server->Start(0);
}

void CHallRoomInfo::StopGameDesk(BOOL terminate) {
  if (!m_pDeskServer) return;
  CBaseGameDeskServer* server = m_pDeskServer;
  // Cleared before Kill, so a nested call to StopGameDesk returns at once and the server is
  // deleted only once.
  m_pDeskServer = nullptr;
  server->Kill(terminate);
  delete server;
}

// ---- seats ----

void CHallRoomInfo::SendSitRequest(WORD chair, BYTE seated, const BYTE* password) {
  const DWORD chairs = GetChairsPerDesk();
  if (chair != 0 && seated != 0 && chairs != 0 && g_pCharServerConnection) {
    // Names first: a question runs a loop of its own in which players may
    // leave the desk and be deleted.
    std::vector<std::string> enemies;
    // Chairs are numbered through the whole room: with 4 chairs to a desk, chair 9 is on desk 2.
    if (const CHallDeskInfo* desk = GetDesk(chair / static_cast<int>(chairs))) {
      for (DWORD c = 0; c < static_cast<DWORD>(CHallDeskInfo::kMaxChairs) && c < desk->m_chairs; ++c) {
        const CRoomPlayer* p = desk->m_seated[c];
        if (p && g_pCharServerConnection->IsEnemy(p->m_info.uin)) enemies.push_back(GetPlayerAccountName(p));
      }
    }
    std::shared_ptr<bool> alive = AliveFlag();
    for (const std::string& name : enemies) {
      CString question;
      question.Format(kEnemyAtDeskQuestion, name.c_str());
      // Each enemy at the desk gets a question of its own; the first answer other than yes drops
      // the request.
      const int answer = AfxMessageBox(question, MB_YESNO);
      if (!*alive || answer != IDYES) return;
    }
  }
  // The password makes the message longer instead of filling a fixed field. Bytes not written
  // below stay zero.
  std::vector<uint8_t> b(password ? kSitRequestWithPasswordSize : kSitRequestSize);
  MsgWriter w(b.data(), static_cast<int>(b.size()));
  w.U16(kSitChair, chair).U8(kSitSeated, seated);
  if (password) w.Bytes(kSitPassword, password, kDeskPasswordSize);
  SendBody(b, MSG_RS_SIT_CHECK);
}

// TRUE means that the own player already sits here or that a chair is free, not that a request was
// sent. A desk in play is refused before either test.
BOOL CHallRoomInfo::TrySeatAtDesk(int index, BOOL autoSeat) {
  CHallDeskInfo* desk = GetDesk(index);
  if (!desk || desk->m_playing) return FALSE;
  if (m_pOwnPlayer && m_pOwnPlayer->m_pDesk == desk) return TRUE;
  const DWORD chairs = GetChairsPerDesk();
  DWORD chair = 0;
  while (chair < chairs && desk->m_seated[chair]) ++chair;
  if (chair >= chairs) return FALSE;
  // With 4 chairs, desk 2 and free chair 1, the request carries chair 9. Its questions may delete
  // the room, so no member is touched afterwards.
  if (autoSeat && CheckDesk(index, FALSE))
    SendSitRequest(static_cast<WORD>(chairs * static_cast<DWORD>(index) + chair), 1, nullptr);
  return TRUE;
}

BOOL CHallRoomInfo::ChangeSeat() {
  std::shared_ptr<bool> alive = AliveFlag();
  // Tells the notifiers the desk of the last search, packed into the pointer argument; it is still
  // the old value here.
  PostNotice(MSG_LOCAL_DESK_PLAYER_CHANGED, reinterpret_cast<void*>(static_cast<intptr_t>(m_autoSeatDesk)));
  if (!*alive) return FALSE;
  const int count = GetDeskCount();
  // A room without desks has no seat to find (and nothing to count modulo).
  if (count > 0) {
    // The search starts after the last desk and wraps round: with 5 desks and 2 as the last, it
    // tries 3, 4, 0, 1, 2. From -1 it starts at desk 0.
    const int start = (m_autoSeatDesk + 1) % count;
    const BOOL autoSeat = m_pOwnPlayer && m_pOwnPlayer->m_settings.AutoSeat() ? TRUE : FALSE;
    for (int i = 0; i < count; ++i) {
      const int d = (start + i) % count;
      if (!TrySeatAtDesk(d, autoSeat)) continue;
      if (!*alive) return FALSE;
      PostNotice(MSG_LOCAL_DESK_CHANGED, reinterpret_cast<void*>(static_cast<intptr_t>(d)));
      // The desk was found before the room went, so the answer is still TRUE, but the index can no
      // longer be stored.
      if (!*alive) return TRUE;
      m_autoSeatDesk = d;
      return TRUE;
    }
  }
  // No desk would do, so the next search begins at desk 0 again.
  m_autoSeatDesk = -1;
  return FALSE;
}

// ---- senders ----

BOOL CHallRoomInfo::SendBody(std::vector<uint8_t>& buffer, WORD id) {
  // Refused before copying; nothing is sent.
  if (buffer.size() > static_cast<size_t>(tavolex::kMsgMaxSize)) return FALSE;
  // The socket writes the header in place: aligned storage for it.
  std::vector<uint32_t> aligned((buffer.size() + 3) / 4);
  // Storage is rounded up to whole words, but the true length is sent: 10 bytes take 3 words, and
  // 10 go out.
  std::memcpy(aligned.data(), buffer.data(), buffer.size());
  return SendMessageA(reinterpret_cast<msg_header*>(aligned.data()), id, static_cast<int>(buffer.size()));
}

BOOL CHallRoomInfo::SendChat(const std::string& text) {
  // The text follows the header with no terminator or length field, so its length shows only in
  // the message size. Empty text sends a bare header.
  std::vector<uint8_t> b(tavolex::kMsgHeaderSize + text.size());
  std::memcpy(b.data() + tavolex::kMsgHeaderSize, text.data(), text.size());
  return SendBody(b, MSG_RS_CHAT_SEND);
}

BOOL CHallRoomInfo::SendItemBuy(uint32_t item, uint32_t count, const BYTE* digest32) {
  std::vector<uint8_t> b(kItemBuySize);
  MsgWriter w(b.data(), kItemBuySize);
  w.U32(kItemId, item).U32(kItemCount, count);
  // Without a digest its bytes stay zero and the message keeps its size.
  if (digest32) w.Bytes(kItemDigest, digest32, kPasswordDigestSize);
  return SendBody(b, MSG_RS_ITEM_BUY);
}

BOOL CHallRoomInfo::SendItemPresent(uint32_t item, uint32_t count, const BYTE* digest32, uint32_t receiver) {
  std::vector<uint8_t> b(kItemPresentSize);
  MsgWriter w(b.data(), kItemPresentSize);
  // The item, count and digest lie where SendItemBuy puts them; the receiver comes after the
  // digest.
  w.U32(kItemId, item).U32(kItemCount, count).U32(kItemReceiver, receiver);
  if (digest32) w.Bytes(kItemDigest, digest32, kPasswordDigestSize);
  return SendBody(b, MSG_RS_ITEM_PRESENT);
}

BOOL CHallRoomInfo::SendPresentRose(uint32_t a, uint32_t b, const BYTE* digest32, uint32_t c, const BYTE* extra14) {
  std::vector<uint8_t> m(kPresentRoseSize);
  MsgWriter w(m.data(), kPresentRoseSize);
  w.U32(kItemId, a).U32(kItemCount, b).U32(kItemReceiver, c);
  if (digest32) w.Bytes(kItemDigest, digest32, kPasswordDigestSize);
  // Goes after the fields shared with SendItemPresent; when null, its bytes go out as zeros.
  if (extra14) w.Bytes(kRoseExtra, extra14, kRoseExtraSize);
  return SendBody(m, MSG_RS_PRESENT_ROSE);
}
