// The room connection's answers to the room server's messages: one handler
// per id, each checking the message, updating the players, desks, the own
// player and the room attributes, telling the running game what concerns it
// and posting the local notices. TRUE hands the message on to the notifiers
// of its id.
//
// Every field is read through the bounded reader. A handler that shows a
// message box or hands the message to other parts of the lobby (the main
// server's processors, notifiers, the windows) may find the room connection
// gone when they return (the player left the room meanwhile): it then
// answers FALSE and touches nothing more.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/lobby/BaseGameDeskServer.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinConst.h"

using tavolex::MsgReader;

namespace {

// Returns a reference, so SetRoomWindows can write through it and GetRoomWindows can read it. It
// is null until set, which is why the handlers test it before each use.
IRoomWindows*& RoomWindows() {
  static IRoomWindows* windows = nullptr;
  return windows;
}

// Part flags of the lists sent in parts.
constexpr uint32_t kFirstPart = 1;
constexpr uint32_t kLastPart = 2;
// The list's bytes begin after the flags word at offset 4.
constexpr int kPartBody = 8;

// The wire player record's seat fields.
constexpr int kWireReady = 96;
constexpr int kWireChair = 98;
constexpr int kWireSeated = 100;

// A score entry: user number, four bytes not read, tokens.
constexpr size_t kScoreEntrySize = 16;

// The desk list entries without and with private desks.
constexpr int kDeskEntrySize = 2;
// Playing and password bytes, the private flag, 41 bytes of name, two for the least rounds and
// four for the chip value: 1 + 1 + 1 + 41 + 2 + 4 = 50.
constexpr int kPrivateDeskEntrySize = 50;
constexpr int kPrivateNameSize = 41;

// The login reply's fields.
constexpr int kAckGame = 4;
constexpr int kAckRoom = 5;
constexpr int kAckUnit = 6;
constexpr int kAckResult = 7;
constexpr int kAckWire = 8;
constexpr int kAckSettings = 113;

// A game result row: user number, silver before, silver after, chips.
constexpr int kResultRowSize = 24;
constexpr int kResultFirstRow = 5;
constexpr int32_t kChipsBase = 50;

// Carries a plain number in a pointer argument of a notice. The receiver must cast it back and
// never dereference it.
void* AsP(intptr_t value) { return reinterpret_cast<void*>(value); }

// What makes a desk private. A desk that empties drops it; a player who is
// only moved (seated anew by the server) must not take it away.
struct PrivateDesk {
  DWORD flag;
  std::string name;
  DWORD minRounds;
  DWORD chipValue;
};
// Has to run before Unseat, with RestorePrivate after it. The name is copied by value, so clearing
// the desk's name leaves the kept one alone.
PrivateDesk KeepPrivate(const CHallDeskInfo* desk) {
  return {desk->m_private, desk->m_privateName, desk->m_minRounds, desk->m_chipValue};
}
void RestorePrivate(CHallDeskInfo* desk, const PrivateDesk& kept) {
  desk->m_private = kept.flag;
  desk->m_privateName = kept.name;
  desk->m_minRounds = kept.minRounds;
  desk->m_chipValue = kept.chipValue;
}

}  // namespace

// Only the pointer is stored, so the owner must set it back to null before the object goes away.
void SetRoomWindows(IRoomWindows* windows) { RoomWindows() = windows; }
IRoomWindows* GetRoomWindows() { return RoomWindows(); }

// ---- the table ----

void CHallRoomInfo::RegisterHandlers() {
  RegisterHandler(MSG_RS_LOGIN_ACK, &CHallRoomInfo::OnLoginAck);
  RegisterHandler(MSG_RS_PLAYER_LIST, &CHallRoomInfo::OnPlayerList);
  RegisterHandler(MSG_RS_PLAYER_SCORES, &CHallRoomInfo::OnPlayerScores);
  RegisterHandler(MSG_RS_DESK_LIST, &CHallRoomInfo::OnDeskList);
  RegisterHandler(MSG_RS_PLAYER_SIT, &CHallRoomInfo::OnPlayerSit);
  RegisterHandler(MSG_RS_PLAYER_STAND, &CHallRoomInfo::OnPlayerStand);
  RegisterHandler(MSG_RS_DESK_GAME_STATE, &CHallRoomInfo::OnDeskGameState);
  RegisterHandler(MSG_RS_PLAYER_LEAVE, &CHallRoomInfo::OnPlayerLeave);
  // These messages change nothing in the connection; their shared handler just lets them through
  // to the notifiers.
  for (WORD id : {MSG_RS_KICKED_FROM_DESK, MSG_RS_CHAT, MSG_RS_BIG_SPEAKER, MSG_RS_PRESENT_ROSE_NOTICE,
                  MSG_CS_FRIEND_ADD_ASK, MSG_CS_FRIEND_ADD_ACK, MSG_RS_MATCH_ENTER_ACK, MSG_RS_MATCH_REVIVE_ACK,
                  MSG_RS_ITEM_INFO, MSG_RS_MATCH_NOTICE, MSG_RS_ROOM_NOTICE_3216, MSG_RS_ROOM_NOTICE_3214,
                  MSG_RS_MATCH_ENTER_EX_ACK})
    RegisterHandler(id, &CHallRoomInfo::OnPassThrough);
  RegisterHandler(MSG_RS_PLAYER_READY, &CHallRoomInfo::OnPlayerReady);
  RegisterHandler(MSG_RS_START_GAME, &CHallRoomInfo::OnStartGame);
  // Both ids carry just a user number, so one handler finds the player and notifies under the id
  // the message came with.
  RegisterHandler(MSG_RS_PLAYER_MONEY, &CHallRoomInfo::OnPlayerQuery);
  RegisterHandler(MSG_RS_DESK_PASSWORD_ASK, &CHallRoomInfo::OnPlayerQuery);
  RegisterHandler(MSG_RS_PLAYER_UPDATE, &CHallRoomInfo::OnPlayerUpdate);
  RegisterHandler(MSG_RS_DESK_INVITE, &CHallRoomInfo::OnDeskInvite);
  RegisterHandler(MSG_RS_SELF_SHOW, &CHallRoomInfo::OnSelfShow);
  RegisterHandler(MSG_RS_DESK_PASSWORD_NOTICE, &CHallRoomInfo::OnDeskPasswordNotice);
  RegisterHandler(MSG_RS_BANK_QUERY_ACK, &CHallRoomInfo::OnBankQueryAck);
  for (WORD id : {MSG_RS_BANK_INFO_EX_ACK, MSG_RS_BANK_GIVE_ACK, MSG_RS_MATCH_SIGN_ACK, MSG_RS_MATCH_QUEUE_EXIT_ACK,
                  MSG_RS_ITEM_BUY_ACK, MSG_RS_ITEM_PRESENT_ACK, MSG_RS_PRESENT_ROSE_ACK, MSG_RS_BANK_EXCHANGE_ACK,
                  MSG_RS_BANK_SHELLS_ACK})
    RegisterHandler(id, &CHallRoomInfo::OnMainReply);
  RegisterHandler(MSG_RS_MATCH_QUEUE_STATE, &CHallRoomInfo::OnMatchQueueState);
  RegisterHandler(MSG_RS_BANK_TRANSFER_ACK, &CHallRoomInfo::OnBankTransferAck);
  RegisterHandler(MSG_RS_PLAYER_SILVER, &CHallRoomInfo::OnPlayerSilver);
  RegisterHandler(MSG_RS_PLAYER_NOTICE, &CHallRoomInfo::OnPlayerNotice);
  RegisterHandler(MSG_RS_PLAYER_ITEM, &CHallRoomInfo::OnPlayerItem);
  RegisterHandler(MSG_RS_PLAYER_STATS, &CHallRoomInfo::OnPlayerStats);
  RegisterHandler(MSG_RS_KICKED, &CHallRoomInfo::OnKicked);
  RegisterHandler(MSG_RS_KICKED_NO_SILVER, &CHallRoomInfo::OnKickedNoSilver);
  RegisterHandler(MSG_RS_PLAYER_MUTE, &CHallRoomInfo::OnPlayerMute);
  RegisterHandler(MSG_RS_NOTICE, &CHallRoomInfo::OnNotice);
  RegisterHandler(MSG_RS_CHAT_RESULT, &CHallRoomInfo::OnChatResult);
  for (WORD id : {MSG_RS_ECHO_1, MSG_RS_ECHO_2, MSG_RS_ECHO_3, MSG_RS_ECHO_4})
    RegisterHandler(id, &CHallRoomInfo::OnEcho);
  RegisterHandler(MSG_RS_SYSTEM_MESSAGE, &CHallRoomInfo::OnSystemMessage);
  RegisterHandler(MSG_RS_SYSTEM_MESSAGE_EX, &CHallRoomInfo::OnSystemMessage);
  RegisterHandler(MSG_RS_ROOM_CONFIG, &CHallRoomInfo::OnRoomConfig);
  RegisterHandler(MSG_RS_CREATE_DESK_ACK, &CHallRoomInfo::OnCreateDeskAck);
  RegisterHandler(MSG_RS_GAME_RESULT, &CHallRoomInfo::OnGameResult);
  RegisterHandler(MSG_RS_GAME_RESULT_EX, &CHallRoomInfo::OnGameResult);
  RegisterHandler(MSG_RS_ONLINE_REWARD, &CHallRoomInfo::OnOnlineReward);
  RegisterHandler(MSG_RS_ROOM_NOTICE_3213, &CHallRoomInfo::OnMatchQueueClosed);
  // One handler serves both broadcasts and tells them apart by the id inside the message.
  RegisterHandler(MSG_RS_SYSTEM_BROADCAST, &CHallRoomInfo::OnBroadcast);
  RegisterHandler(MSG_RS_GM_BROADCAST, &CHallRoomInfo::OnBroadcast);
  RegisterHandler(MSG_RS_ROOM_NOTICE_3217, &CHallRoomInfo::OnPrivateDeskDissolved);
  RegisterHandler(MSG_RS_ANTICHEAT_STATE, &CHallRoomInfo::OnAntiCheatState);
  RegisterHandler(MSG_RS_KICKED_EX, &CHallRoomInfo::OnKickedEx);
}

// ---- helpers ----

int CHallRoomInfo::RoomKey() const { return m_pRoom ? m_pRoom->gameId * 256 + m_pRoom->roomId : 0; }

// The result says whether this connection still exists, not whether the main server's side handled
// the message. After FALSE the caller must return without touching a member.
BOOL CHallRoomInfo::DispatchToMain(msg_header* msg, int size) {
  if (!g_pCharServerConnection) return TRUE;
  // The local shared pointer keeps the flag itself in existence, so it can be read even when the
  // object it speaks for has been deleted during the call.
  std::shared_ptr<bool> alive = AliveFlag();
  g_pCharServerConnection->Dispatch(msg, size, 0, 0);
  return *alive ? TRUE : FALSE;
}

// FALSE means that the connection went away while the box was open, and the caller must then leave
// at once. The owner window is used only together with a caption.
BOOL CHallRoomInfo::ShowBox(HWND owner, const std::string& text, const char* caption, UINT type) {
  std::shared_ptr<bool> alive = AliveFlag();
  // The box runs a loop of its own, in which further room messages arrive.
  if (caption)
    ::MessageBox(owner, text.c_str(), caption, type);
  else
    AfxMessageBox(text.c_str(), type);
  return *alive ? TRUE : FALSE;
}

// Takes ownership and keeps one object per user number, so a second record for the same player
// replaces the first. The own player is held in m_pOwnPlayer and is not put in this map.
void CHallRoomInfo::PutPlayer(std::unique_ptr<CRoomPlayer> player) {
  // Read before the move, after which `player` is empty.
  const uint32_t uin = player->m_info.uin;
  auto it = m_players.find(uin);
  if (it != m_players.end()) {
    // The desks must not keep the object that is deleted here.
    CRoomPlayer* old = it->second.get();
    if (old->m_pDesk) old->m_pDesk->Unseat(old);
    it->second = std::move(player);
    return;
  }
  m_players.emplace(uin, std::move(player));
}

// Chair numbers run through the whole room: with 4 chairs per desk, number 14 is chair 2 at desk 3
// (14 / 4 and 14 % 4). A player without a chair, or a room whose desks are not known yet, seats
// nobody.
void CHallRoomInfo::SeatFromRecord(CRoomPlayer* player, WORD chair, BYTE seated, BYTE ready) {
  const DWORD chairs = GetChairsPerDesk();
  if (chair == kListNoChair || chairs == 0) return;
  CHallDeskInfo* desk = GetDesk(static_cast<int>(chair / chairs));
  if (!desk) return;
  desk->Seat(player, static_cast<int>(chair % chairs), seated, ready);
}

// Collects one part and returns TRUE when the last one has arrived; the caller then takes the
// buffer and resets the list. The flags word holds the two part bits below the total in bytes: a
// list of 1000 bytes sent in one part has 1000 * 4 + 1 + 2 = 4003.
BOOL CHallRoomInfo::AddListPart(PartAssembly& list, msg_header* msg, int size) {
  const MsgReader r(msg, size);
  if (!r.Fits(4, 4)) return FALSE;
  const uint32_t flags = r.U32(4);
  if (flags & kFirstPart) {
    // Every first part starts a new list. The buffer grows with the bytes
    // that come, not with the total a message announces.
    list = PartAssembly();
    list.total = flags >> 2;
    list.active = true;
  }
  if (!list.active) return FALSE;  // a later part of a list whose start never came
  // Fits has shown that at least eight bytes are there, so the difference cannot be negative.
  const size_t n = static_cast<size_t>(size - kPartBody);
  // Written as a subtraction from the total because the buffer is never let past it, so the right
  // side cannot wrap.
  if (n > list.total - list.buffer.size()) {
    // More than announced: the whole list is dropped and the old one stays.
    list = PartAssembly();
    return FALSE;
  }
  const uint8_t* body = reinterpret_cast<const uint8_t*>(msg) + kPartBody;
  list.buffer.insert(list.buffer.end(), body, body + n);
  // The announced total is an upper limit only: a last part ends the list even when fewer bytes
  // came.
  return (flags & kLastPart) ? TRUE : FALSE;
}

// ---- 1: room login reply ----

BOOL CHallRoomInfo::OnLoginAck(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  if (!r.Fits(kAckResult, 1)) return FALSE;
  if (r.U8(kAckResult) != 0) return TRUE;  // the connect wait dialog shows the failure
  // The full length is demanded only after the result byte, so a short refusal still gets through
  // to the dialog that shows it.
  if (size < kLoginAckSize) return FALSE;
  // A reply that names another game or room does not belong to this connection, which is closed
  // before anything is stored.
  if (!m_pRoom || r.U8(kAckGame) != m_pRoom->gameId || r.U8(kAckRoom) != m_pRoom->roomId) {
    Close();
    return FALSE;
  }
  BYTE wire[kUserInfoWireSize];
  BYTE settings[SettingsRecord::kSize];
  r.Bytes(kAckWire, wire, kUserInfoWireSize);
  r.Bytes(kAckSettings, settings, SettingsRecord::kSize);
  const uint32_t uin = MsgReader(wire, kUserInfoWireSize).U32(0);
  // Taken before the first call that can delete the connection; each such call below is followed
  // by a test of this flag.
  std::shared_ptr<bool> alive = AliveFlag();

  CRoomPlayer* player = nullptr;
  // The same message reports the own entry and that of another player, and the user number tells
  // them apart. Only the own entry sets the room's attributes.
  const bool own = uin == m_pOwnPlayer->m_info.uin;
  if (own) {
    player = m_pOwnPlayer.get();
    player->CopyRecord(wire, settings);
    m_scoringUnit = r.U8(kAckUnit);
    if (g_pCharServerConnection) {
      g_pCharServerConnection->SetOwnPlayer(wire, settings, 0);
      // The key joins both numbers as gameId * 256 + roomId: game 3, room 7 gives 775.
      g_pCharServerConnection->PostLocalNotice(MSG_LOCAL_ROOM_ENTERED, RoomKey(), 0);
      if (!*alive) return FALSE;
    }
    // The records are kept for the whole lobby, so a room asks for them only while they are not
    // there yet.
    if (!g_pHallGlobal || !g_pHallGlobal->HasItemRecords()) {
      msg_header request{};
      SendMessageA(&request, MSG_RS_ITEM_INFO_REQ, tavolex::kMsgHeaderSize);
    }
    m_quickStart = r.U32(144);
    m_bigDesk = r.U32(148);
    // Must be known before the desk list arrives, because OnDeskList picks the size of its entries
    // by this value.
    m_privateDesk = r.U32(152);
    m_specialDesk = r.U32(156);
    m_roomKind = r.U8(160);
    m_roomValue = r.U32(161);
    m_trainingRoom = r.U32(165);
    m_testRoom = r.U32(169);
  } else {
    auto created = std::make_unique<CRoomPlayer>(wire, settings, this);
    // The raw pointer stays good after the move below, as the map then owns the same object.
    player = created.get();
    PutPlayer(std::move(created));
    player->m_tokens = r.I64(173);
  }
  player->m_rankList = r.U32(181);
  player->m_rank = r.U32(185);
  // The welcomes that follow are for other players who enter.
  if (own) return TRUE;

  IRoomWindows* windows = GetRoomWindows();
  const BYTE kind = player->m_info.userKind;
  const std::string nickname = GetPlayerName(player);
  // These kinds are tested before the rank, so such a player who also has a rank gets one welcome
  // and not two.
  if (kind == 12 || kind == 22 || kind == 32) {
    if (windows) {
      windows->WelcomeVipMember(GetPlayerVipType(player), nickname, uin, false);
      if (!*alive) return FALSE;
    }
    if (m_pDeskServer) m_pDeskServer->SendWelcomeVip(kind, uin, nickname);
  } else if (player->m_rankList != 0) {
    const BYTE gameId = m_pRoom->gameId;
    const Rank_Info info = MakeRankInfo(player->m_info, gameId, GetRoomName(), player->m_rankList, player->m_rank);
    if (windows) {
      // `info` is a local object, so the windows must copy whatever they want to keep after the
      // call.
      windows->WelcomeRichCharmPlayer(&info, false, true);
      if (!*alive) return FALSE;
    }
    if (m_pDeskServer) {
      const RichWelcomeRecord rich =
          MakeRichWelcome(player->m_info, gameId, GetRoomName(), GetGameName(), player->m_rankList, player->m_rank);
      m_pDeskServer->SendRichWelcome(rich);
    }
  }
  return TRUE;
}

// ---- 2, 3: the player list and the scores ----

BOOL CHallRoomInfo::OnPlayerList(msg_header* msg, int size) {
  if (!AddListPart(m_playerList, msg, size)) return FALSE;
  // Moved out and reset before it is used, so a stray later part is refused until a new first part
  // comes.
  PartAssembly list = std::move(m_playerList);
  m_playerList = PartAssembly();

  // Nobody stays seated as an object about to be deleted, nor twice.
  std::vector<PrivateDesk> kept;
  // Unseating everybody empties the desks, which would drop their private settings, and the player
  // list does not carry them. They are saved for all desks here and put back once the old players
  // are gone.
  for (const auto& desk : m_desks) kept.push_back(KeepPrivate(desk.get()));
  if (m_pOwnPlayer->m_pDesk) m_pOwnPlayer->m_pDesk->Unseat(m_pOwnPlayer.get());
  // The desks hold plain pointers to the players, so every seat must be given up before clear
  // deletes the objects.
  for (auto& [uin, player] : m_players)
    if (player->m_pDesk) player->m_pDesk->Unseat(player.get());
  m_players.clear();
  for (size_t d = 0; d < m_desks.size(); ++d) RestorePrivate(m_desks[d].get(), kept[d]);

  // Only whole records received are read.
  const size_t n = list.buffer.size() / kUserInfoWireSize;
  // Starts with one extra for the own player and loses it again if the list names him: 30 records
  // give 30 with him among them and 31 without.
  size_t count = n + 1;
  for (size_t i = 0; i < n; ++i) {
    const BYTE* record = list.buffer.data() + i * kUserInfoWireSize;
    const MsgReader rec(record, kUserInfoWireSize);
    CRoomPlayer* player = nullptr;
    if (rec.U32(0) == m_pOwnPlayer->m_info.uin) {
      --count;
      // The own player keeps his object, and his record is used only for the seat; replacing him
      // would leave m_pOwnPlayer out of step with the desks.
      player = m_pOwnPlayer.get();
    } else {
      // List records bring no settings, hence the null.
      auto created = std::make_unique<CRoomPlayer>(record, nullptr, this);
      player = created.get();
      PutPlayer(std::move(created));
    }
    // If the desks are still unknown this seats nobody, and OnDeskList makes up for it from the
    // chair stored in each player.
    SeatFromRecord(player, rec.U16(kWireChair), rec.U8(kWireSeated), rec.U8(kWireReady));
  }

  if (m_pRoom) m_pRoom->players = static_cast<WORD>(count);
  std::shared_ptr<bool> alive = AliveFlag();
  if (g_pCharServerConnection) {
    g_pCharServerConnection->PostLocalNotice(MSG_LOCAL_ROOM_PLAYERS_LOADED, RoomKey(), 0);
    // The first notice may already have closed the room, so the second must not be posted without
    // this test.
    if (!*alive) return FALSE;
  }
  PostNotice(MSG_LOCAL_ROOM_PLAYERS_LOADED, m_pRoom);
  return *alive ? TRUE : FALSE;
}

BOOL CHallRoomInfo::OnPlayerScores(msg_header* msg, int size) {
  if (!AddListPart(m_scores, msg, size)) return FALSE;
  PartAssembly list = std::move(m_scores);
  m_scores = PartAssembly();
  const MsgReader r(list.buffer.data(), static_cast<int>(list.buffer.size()));
  // The condition keeps a cut entry at the end from being read: 40 bytes hold two entries, and the
  // last 8 are ignored.
  for (size_t at = 0; at + kScoreEntrySize <= list.buffer.size(); at += kScoreEntrySize) {
    const int o = static_cast<int>(at);
    // Scores of users who are not in the room are passed over.
    if (CRoomPlayer* player = FindPlayer(r.U32(o))) player->m_tokens = r.I64(o + 8);
  }
  return TRUE;
}

// ---- 4: the desk list ----

BOOL CHallRoomInfo::OnDeskList(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  const int entry = m_privateDesk ? kPrivateDeskEntrySize : kDeskEntrySize;
  // A room record that came without its desks (the room list names none)
  // takes them from this list, one entry per desk, with the chairs per desk
  // the game's configuration names ([Desk] ChairsPerDesk).
  if (m_desks.empty() && m_pRoom && g_pCharServerConnection) {
    const std::string ini = g_pCharServerConnection->GetGameIniPath(m_pRoom->gameId);
    char text[16] = {};
    ::GetPrivateProfileString("Desk", "ChairsPerDesk", "0", text, sizeof text, ini.c_str());
    // A missing or unreadable setting becomes 0, which fails the check below and leaves the room
    // without desks.
    const UINT chairs = static_cast<UINT>(std::strtoul(text, nullptr, 10));
    // The division drops a partial entry at the end: 81 bytes after the header make 40 desks of 2
    // bytes each.
    const int desks = (r.Length() - tavolex::kMsgHeaderSize) / entry;
    // The desk count is stored in a WORD, so a number above 65535 would be cut by the cast below.
    if (chairs > 0 && chairs <= CHallDeskInfo::kMaxChairs && desks > 0 && desks <= 0xFFFF) {
      // The room record is filled before the players are seated, because SeatFromRecord divides by
      // the chairs per desk.
      m_pRoom->chairsPerDesk = static_cast<BYTE>(chairs);
      m_pRoom->deskCount = static_cast<WORD>(desks);
      for (int i = 0; i < desks; ++i)
        m_desks.push_back(std::make_unique<CHallDeskInfo>(static_cast<DWORD>(i), chairs, this));
      // The player list came first: its players take their seats now (the
      // own player enters at no desk; his record is not copied from it).
      for (auto& [uin, player] : m_players)
        SeatFromRecord(player.get(), player->m_info.chair, player->m_info.seated, player->m_info.ready);
    }
  }
  for (int i = 0; i < GetDeskCount(); ++i) {
    const int o = tavolex::kMsgHeaderSize + i * entry;
    // A list shorter than the room updates the desks it covers and leaves the others as they were.
    if (!r.Fits(o, entry)) break;
    CHallDeskInfo* desk = m_desks[static_cast<size_t>(i)].get();
    desk->m_playing = r.U8(o);
    desk->m_password = r.U8(o + 1);
    if (m_privateDesk) {
      desk->m_private = r.U8(o + 2);
      desk->m_privateName = r.Text(o + 3, kPrivateNameSize);
      desk->m_minRounds = r.U16(o + 44);
      desk->m_chipValue = r.U32(o + 46);
    }
  }
  return TRUE;
}

// ---- 5, 6, 7, 8: seats, desks and leaving ----

BOOL CHallRoomInfo::OnPlayerSit(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  if (!r.Fits(4, 1)) return FALSE;
  if (r.U8(4) != 0) return TRUE;  // a refusal: the desk view shows it
  // Offset 21 is the last byte read, so this one test covers every field below.
  if (!r.Fits(21, 1)) return FALSE;
  const BYTE password = r.U8(5);
  const BYTE seated = r.U8(6);
  const WORD chairNumber = r.U16(7);
  const uint32_t uin = r.U32(9);
  const BYTE privateFlag = r.U8(21);
  const DWORD chairs = GetChairsPerDesk();
  CRoomPlayer* player = FindPlayer(uin);
  // Without chairs the desk stays null and the handler leaves two lines down, before the remainder
  // by `chairs` is taken.
  CHallDeskInfo* desk = chairs ? GetDesk(static_cast<int>(chairNumber / chairs)) : nullptr;
  if (!player || !desk) return FALSE;
  // A player still listed at a desk would stay in its tables.
  if (CHallDeskInfo* old = player->m_pDesk) {
    const PrivateDesk kept = KeepPrivate(old);
    old->Unseat(player);
    // Only a change of chair at the same desk keeps the private settings. If the player goes
    // elsewhere and the old desk empties, it loses them.
    if (old == desk) RestorePrivate(old, kept);
  }
  const WORD chair = static_cast<WORD>(chairNumber % chairs);
  // The last argument clears the ready mark, so whoever sits down has to report ready anew.
  desk->Seat(player, chair, seated, 0);
  desk->m_password = password;
  const int index = static_cast<int>(desk->m_index);

  if (player == m_pOwnPlayer.get()) {
    std::shared_ptr<bool> alive = AliveFlag();
    // With `seated` at 0 the game starts at once. A seated own player starts it here only in a
    // quick-start room; elsewhere OnDeskGameState or OnStartGame does it.
    if (!seated) {
      StartGameDesk(index);
    } else {
      // Counted after Seat, so the own player is included. The flag is 1 when exactly one VIP
      // member is at the desk, whoever that is.
      m_firstVipSeated = desk->CountVipMembers() == 1 ? 1 : 0;
      if (m_quickStart) {
        if (privateFlag == 1) desk->m_private = 1;
        StartGameDesk(index);
      }
    }
    if (!*alive) return FALSE;
    // The desk goes out as index + 1, so desk 0 arrives as 1 and the receiver has to subtract one.
    Notify(msg, AsP(index + 1), AsP(seated));
    // The notifiers were called just above with their arguments; TRUE would hand them the message
    // a second time. The other handlers that call Notify themselves return FALSE for the same
    // reason.
    return FALSE;
  }
  // The running game hears only about its own desk.
  if (m_pDeskServer && m_pDeskServer->GetDesk() == desk) m_pDeskServer->SendPlayerSit(player, chair);
  return TRUE;
}

BOOL CHallRoomInfo::OnPlayerStand(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  if (!r.Fits(8, 1)) return FALSE;
  const uint32_t uin = r.U32(4);
  CRoomPlayer* player = FindPlayer(uin);
  if (!player || !player->m_pDesk) return FALSE;
  CHallDeskInfo* desk = player->m_pDesk;
  const DWORD chairs = GetChairsPerDesk();
  // Chair and seated state are read before Unseat, because the game must be told the place the
  // player had, not the one he has afterwards.
  const WORD chair = static_cast<WORD>(chairs ? player->m_info.chair % chairs : 0);
  const bool wasSeated = player->m_info.seated != 0;
  desk->Unseat(player);
  desk->m_password = r.U8(8);
  if (m_pDeskServer && m_pDeskServer->GetDesk() == desk)
    m_pDeskServer->SendPlayerStand(player, chair, m_quickStart == 0 ? 1 : 0);
  std::shared_ptr<bool> alive = AliveFlag();
  PostNotice(MSG_LOCAL_DESK_PLAYER_CHANGED, AsP(desk->m_index));
  if (!*alive) return FALSE;
  // In a match room a player who stands up does not end the game desk here.
  if (m_pRoom && m_pRoom->matchId == 0) {
    if (m_quickStart == 0 && wasSeated && m_pDeskServer && m_pDeskServer->GetDesk() == desk) {
      m_firstVipSeated = 0;
      StopGameDesk(0);
    }
    // m_pDeskServer is tested anew because the stop above may have ended it. The user number is
    // compared instead of `player`, an object the notice may have removed.
    if (m_pDeskServer && uin == m_pOwnPlayer->m_info.uin) {
      m_firstVipSeated = 0;
      StopGameDesk(0);
    }
  }
  return TRUE;
}

BOOL CHallRoomInfo::OnDeskGameState(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  if (!r.Fits(6, 1)) return FALSE;
  const int index = r.U8(4);
  const BYTE state = r.U8(5);
  // In a match room state 1 is relayed to the game, and only when the message names the desk that
  // game runs at.
  if (state == 1 && m_pRoom && m_pRoom->matchId != 0 && m_pDeskServer && m_pDeskServer->GetDesk() &&
      static_cast<int>(m_pDeskServer->GetDesk()->m_index) == index)
    m_pDeskServer->RelayToGame(msg, size);
  CHallDeskInfo* desk = GetDesk(index);
  if (!desk) return FALSE;
  // States 0 and 2 mark the desk as playing; every other value clears the mark.
  desk->m_playing = state == 0 || state == 2 ? 1 : 0;
  desk->m_password = r.U8(6);
  std::shared_ptr<bool> alive = AliveFlag();
  // State 0 also starts the game for the own player, provided he is at this very desk.
  if (state == 0 && m_pOwnPlayer->m_pDesk == desk) {
    StartGameDesk(index);
    if (!*alive) return FALSE;
  }
  // State 3 takes back the marks that OnPlayerReady set, so the players must report ready again.
  if (state == 3)
    for (CRoomPlayer* seated : desk->m_seated)
      if (seated) seated->m_info.ready = 0;
  Notify(msg, desk, nullptr);
  if (!*alive) return FALSE;
  PostNotice(MSG_LOCAL_DESK_PLAYER_CHANGED, AsP(index));
  return FALSE;
}

BOOL CHallRoomInfo::OnPlayerLeave(msg_header* msg, int size) {
  if (size != 8) return FALSE;
  const uint32_t uin = MsgReader(msg, size).U32(4);
  // The own player is not kept in this map, so his number can never delete him here.
  auto it = m_players.find(uin);
  if (it == m_players.end()) return TRUE;
  CRoomPlayer* player = it->second.get();
  int index = -1;
  if (player->m_pDesk) {
    // The index is saved and the seat given up before erase deletes the player; the desk would
    // otherwise keep a pointer to a dead object. An index left at -1 means he was at no desk, and
    // no desk notice is posted.
    index = static_cast<int>(player->m_pDesk->m_index);
    player->m_pDesk->Unseat(player);
  }
  m_players.erase(it);
  if (index >= 0) {
    std::shared_ptr<bool> alive = AliveFlag();
    PostNotice(MSG_LOCAL_DESK_PLAYER_CHANGED, AsP(index));
    if (!*alive) return FALSE;
  }
  return TRUE;
}

// ---- 9: handed on as they are ----

BOOL CHallRoomInfo::OnPassThrough(msg_header*, int) { return TRUE; }

// ---- 10 to 16: players and desks ----

BOOL CHallRoomInfo::OnPlayerReady(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  if (!r.Fits(4, 4)) return FALSE;
  CRoomPlayer* player = FindPlayer(r.U32(4));
  // A ready mark makes sense only at a desk, so one for a player without a desk is ignored.
  if (!player || !player->m_pDesk) return FALSE;
  player->m_info.ready = 1;
  std::shared_ptr<bool> alive = AliveFlag();
  PostNotice(MSG_LOCAL_DESK_PLAYER_CHANGED, AsP(player->m_pDesk->m_index));
  return *alive ? TRUE : FALSE;
}

BOOL CHallRoomInfo::OnStartGame(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  if (!r.Fits(6, 2)) return FALSE;
  const DWORD chairs = GetChairsPerDesk();
  // Without the chairs per desk no desk can be worked out, but the notifiers still get the
  // message.
  if (chairs == 0) return TRUE;
  std::shared_ptr<bool> alive = AliveFlag();
  // A chair beyond the desks starts nothing.
  StartGameDesk(static_cast<int>(r.U16(6) / chairs));
  return *alive ? TRUE : FALSE;
}

BOOL CHallRoomInfo::OnPlayerQuery(msg_header* msg, int size) {
  if (size != 8) return FALSE;
  if (CRoomPlayer* player = FindPlayer(MsgReader(msg, size).U32(4))) Notify(msg, player, nullptr);
  return FALSE;
}

BOOL CHallRoomInfo::OnPlayerUpdate(msg_header* msg, int size) {
  // Something must follow the user number, which ends at byte 8; the notifiers get the whole
  // message for it.
  if (size <= 8) return FALSE;
  if (CRoomPlayer* player = FindPlayer(MsgReader(msg, size).U32(4))) Notify(msg, player, nullptr);
  return FALSE;
}

BOOL CHallRoomInfo::OnDeskInvite(msg_header* msg, int size) {
  if (size != 8) return FALSE;
  CRoomPlayer* player = FindPlayer(MsgReader(msg, size).U32(4));
  // The invitation goes on only while it can be taken up: the inviter is at a desk, that desk is
  // not playing and no game runs here.
  if (player && player->m_pDesk && !player->m_pDesk->m_playing && !m_pDeskServer) Notify(msg, player, nullptr);
  return FALSE;
}

BOOL CHallRoomInfo::OnSelfShow(msg_header* msg, int size) {
  if (size != 4 + SettingsRecord::kSize) return FALSE;
  const MsgReader r(msg, size);
  r.Bytes(4, m_pOwnPlayer->m_settings.bytes.data(), SettingsRecord::kSize);
  // The main-server connection has an own player object of its own, so the settings are copied
  // there too or the two would differ.
  if (g_pCharServerConnection && g_pCharServerConnection->GetOwnPlayer())
    g_pCharServerConnection->GetOwnPlayer()->m_settings = m_pOwnPlayer->m_settings;
  return TRUE;
}

BOOL CHallRoomInfo::OnDeskPasswordNotice(msg_header* msg, int size) {
  if (size != 5 + kDeskPasswordSize) return FALSE;
  // The notifiers get a pointer into the message itself, which they must copy if they need the
  // text after the call.
  Notify(msg, reinterpret_cast<uint8_t*>(msg) + 5, nullptr);
  return FALSE;
}

// ---- 17, 18, 19: replies for the main server's dialogs ----

BOOL CHallRoomInfo::OnBankQueryAck(msg_header* msg, int size) {
  // The result can be ignored because nothing of the connection is touched afterwards.
  if (size >= tavolex::kMsgHeaderSize) DispatchToMain(msg, size);
  return FALSE;
}

// Unlike OnBankQueryAck, this lets the message continue to the room's own notifiers as long as the
// room survives.
BOOL CHallRoomInfo::OnMainReply(msg_header* msg, int size) { return DispatchToMain(msg, size); }

BOOL CHallRoomInfo::OnMatchQueueState(msg_header* msg, int size) {
  DispatchToMain(msg, size);
  return FALSE;
}

BOOL CHallRoomInfo::OnBankTransferAck(msg_header* msg, int size) {
  if (size < tavolex::kMsgHeaderSize) return FALSE;
  if (!DispatchToMain(msg, size)) return FALSE;
  const MsgReader r(msg, size);
  // Without its new silver a success changes nothing.
  if (r.U8(4) != 0 || !r.Fits(5, 8)) return FALSE;
  // The new balance is packed into a silver message and sent through OnMessage, so OnPlayerSilver
  // does the updating and notifying. Four 32-bit words give the alignment a header needs and
  // exactly the 16 bytes that handler insists on.
  uint32_t aligned[4] = {};
  tavolex::MsgWriter(aligned, sizeof aligned)
      .Header(sizeof aligned, MSG_RS_PLAYER_SILVER)
      .U32(4, m_pOwnPlayer->m_info.uin)
      .U64(8, static_cast<uint64_t>(r.I64(5)));
  OnMessage(reinterpret_cast<msg_header*>(aligned), sizeof aligned);
  return FALSE;
}

// ---- 20 to 23: the players' values ----

BOOL CHallRoomInfo::OnPlayerSilver(msg_header* msg, int size) {
  if (size != 16) return FALSE;
  const MsgReader r(msg, size);
  const uint32_t uin = r.U32(4);
  const int64_t silver = r.I64(8);
  CRoomPlayer* player = FindPlayer(uin);
  if (!player) return FALSE;
  player->m_info.silver = silver;
  CRoomPlayer* mainOwn = g_pCharServerConnection ? g_pCharServerConnection->GetOwnPlayer() : nullptr;
  // The lobby's own player is a separate object and would keep the old silver without this.
  if (mainOwn && mainOwn->m_info.uin == uin) mainOwn->m_info.silver = silver;
  std::shared_ptr<bool> alive = AliveFlag();
  if (player->m_pDesk) {
    PostNotice(MSG_LOCAL_DESK_ITEM_CHANGED, AsP(player->m_pDesk->m_index));
    if (!*alive) return FALSE;
    // The last argument tells the game which value changed: 1 here for silver, 2 in OnPlayerItem
    // for tokens.
    if (m_pDeskServer) m_pDeskServer->SendPlayerValueNotice(uin, silver, 1);
  }
  Notify(msg, AsP(uin), nullptr);
  return FALSE;
}

BOOL CHallRoomInfo::OnPlayerNotice(msg_header* msg, int size) {
  if (size != 16) return FALSE;
  const MsgReader r(msg, size);
  const uint32_t uin = r.U32(4);
  CRoomPlayer* player = FindPlayer(uin);
  if (!player) return FALSE;
  player->m_info.charm = r.U32(8);
  player->m_info.charm2 = r.U32(12);
  CRoomPlayer* mainOwn = g_pCharServerConnection ? g_pCharServerConnection->GetOwnPlayer() : nullptr;
  if (mainOwn && player == m_pOwnPlayer.get()) {
    mainOwn->m_info.charm = r.U32(8);
    mainOwn->m_info.charm2 = r.U32(12);
  }
  Notify(msg, AsP(uin), nullptr);
  return FALSE;
}

BOOL CHallRoomInfo::OnPlayerItem(msg_header* msg, int size) {
  if (size != 16) return FALSE;
  const MsgReader r(msg, size);
  const uint32_t uin = r.U32(4);
  const int64_t tokens = r.I64(8);
  CRoomPlayer* player = FindPlayer(uin);
  if (!player) return FALSE;
  player->m_tokens = tokens;
  std::shared_ptr<bool> alive = AliveFlag();
  if (player->m_pDesk) {
    PostNotice(MSG_LOCAL_DESK_ITEM_CHANGED, AsP(player->m_pDesk->m_index));
    if (!*alive) return FALSE;
    if (m_pDeskServer) m_pDeskServer->SendPlayerValueNotice(uin, tokens, 2);
  }
  Notify(msg, AsP(uin), nullptr);
  return FALSE;
}

BOOL CHallRoomInfo::OnPlayerStats(msg_header* msg, int size) {
  if (size != 48) return FALSE;
  const MsgReader r(msg, size);
  const uint32_t uin = r.U32(4);
  CRoomPlayer* player = FindPlayer(uin);
  if (!player) return FALSE;
  // The arguments do not follow the message's order: offset 32 is passed before 28. Sorting them
  // would swap two of the player's values.
  SetPlayerStats(player, r.I64(8), r.U32(16), r.I32(20), r.U32(24), r.U32(32), r.U32(28), r.U32(36), r.I64(40));
  CRoomPlayer* mainOwn = g_pCharServerConnection ? g_pCharServerConnection->GetOwnPlayer() : nullptr;
  // Of these values only the experience is copied to the lobby's own player.
  if (mainOwn && player == m_pOwnPlayer.get()) mainOwn->m_info.experience = r.U32(16);
  Notify(msg, AsP(uin), nullptr);
  return FALSE;
}

// ---- 24, 25, 39: put out of the room ----

BOOL CHallRoomInfo::OnKicked(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  // Without a reason the box stays empty.
  const int reason = r.Fits(4, 1) ? r.U8(4) : -1;
  std::shared_ptr<bool> alive = AliveFlag();
  if (IRoomWindows* windows = GetRoomWindows()) {
    windows->QuitCurrentRoom();
    if (!*alive) return FALSE;
  }
  // In a room of this kind the hall state and the match queue dialog are left alone.
  if (m_roomKind != kAntiCheatRoomKind) {
    if (g_pHallGlobal) g_pHallGlobal->m_nHallState = kHallStateInHall;
    // The windows are asked for again, as the call above may have changed them.
    if (IRoomWindows* windows = GetRoomWindows()) {
      windows->CloseMatchQueueDialog();
      if (!*alive) return FALSE;
    }
  }
  // Any reason other than 0 or 1 also gives an empty box.
  const char* text = reason == 0 ? kKickedByAdminText : reason == 1 ? kMatchOverText : "";
  if (!ShowBox(nullptr, text, nullptr, MB_OK)) return FALSE;
  // Leaving comes last, once the player has closed the box, and nothing of the connection is used
  // after it.
  ExitRoom();
  return FALSE;
}

BOOL CHallRoomInfo::OnKickedNoSilver(msg_header*, int) {
  std::shared_ptr<bool> alive = AliveFlag();
  if (IRoomWindows* windows = GetRoomWindows()) {
    windows->QuitCurrentRoom();
    if (!*alive) return FALSE;
  }
  if (!ShowBox(nullptr, kKickedNoSilverText, nullptr, MB_OK)) return FALSE;
  ExitRoom();
  return FALSE;
}

BOOL CHallRoomInfo::OnKickedEx(msg_header* msg, int size) {
  // The text is copied out first, because the box runs a message loop and the received bytes need
  // not last that long.
  const std::string text = MsgReader(msg, size).Rest(4);
  std::shared_ptr<bool> alive = AliveFlag();
  if (IRoomWindows* windows = GetRoomWindows()) {
    windows->QuitCurrentRoom();
    if (!*alive) return FALSE;
  }
  if (!ShowBox(nullptr, text, nullptr, MB_OK)) return FALSE;
  ExitRoom();
  return FALSE;
}

// ---- 26 to 31 ----

BOOL CHallRoomInfo::OnPlayerMute(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  if (!r.Fits(8, 1)) return FALSE;
  if (CRoomPlayer* player = FindPlayer(r.U32(4))) {
    player->m_muted = r.U8(8);
    Notify(msg, player, nullptr);
  }
  return FALSE;
}

// Checks nothing but the length; the notifiers read the contents.
BOOL CHallRoomInfo::OnNotice(msg_header*, int size) { return size > 8 ? TRUE : FALSE; }

BOOL CHallRoomInfo::OnChatResult(msg_header* msg, int size) {
  if (size != 12) return FALSE;
  const MsgReader r(msg, size);
  const uint32_t uin = r.U32(4);
  const uint32_t value = r.U32(8);
  if (CRoomPlayer* player = FindPlayer(uin)) {
    player->m_info.chatState = value;
    Notify(msg, AsP(uin), AsP(value));
  }
  return FALSE;
}

BOOL CHallRoomInfo::OnEcho(msg_header* msg, int size) {
  msg_header reply{};
  // The reply is a bare header whose id is the received one less 0x1000, so 0x1C05 would be
  // answered with 0x0C05.
  SendMessageA(&reply, static_cast<WORD>(MsgReader(msg, size).Id() - 0x1000), tavolex::kMsgHeaderSize);
  return FALSE;
}

BOOL CHallRoomInfo::OnSystemMessage(msg_header* msg, int size) {
  if (size <= tavolex::kMsgHeaderSize) return FALSE;
  if (m_pDeskServer) m_pDeskServer->RelayToGame(msg, size);
  // The first text stays: the chat pane shows it once on entering.
  if (m_systemText.empty()) m_systemText = MsgReader(msg, size).Rest(4);
  return TRUE;
}

// A message too short to hold the configuration is stopped here; a full one is left to the
// notifiers.
BOOL CHallRoomInfo::OnRoomConfig(msg_header*, int size) { return size >= 57 ? TRUE : FALSE; }

// ---- 32: a private desk made ----

BOOL CHallRoomInfo::OnCreateDeskAck(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  if (!r.Fits(4, 1)) return FALSE;
  const BYTE result = r.U8(4);
  if (result == 0) {
    // The chip value at offset 52 is the last field, so this covers the index, name and rounds
    // before it as well.
    if (!r.Fits(52, 4)) return FALSE;
    const uint32_t index = r.U32(5);
    // Compared as unsigned before the cast, so a huge number from the message cannot turn into a
    // negative index.
    CHallDeskInfo* desk = index < static_cast<uint32_t>(GetDeskCount()) ? GetDesk(static_cast<int>(index)) : nullptr;
    if (!desk) return TRUE;
    desk->m_private = 1;
    desk->m_privateName = r.Text(9, kPrivateNameSize);
    desk->m_minRounds = r.U16(50);
    desk->m_chipValue = r.U32(52);
    std::shared_ptr<bool> alive = AliveFlag();
    PostNotice(MSG_LOCAL_DESK_PLAYER_CHANGED, AsP(index));
    return *alive ? TRUE : FALSE;
  }
  IRoomWindows* windows = GetRoomWindows();
  const char* text = result == 1   ? kCreateDeskBadNameText
                     : result == 2 ? kCreateDeskNoDeskText
                     : result == 3 ? kCreateDeskElsewhereText
                                   : kCreateDeskUnknownText;
  if (!ShowBox(windows ? windows->MainWindow() : nullptr, text, kCreateDeskCaption, MB_ICONINFORMATION)) return FALSE;
  // After a refused name the create button's handler runs again, so the player can try another
  // one.
  if (result == 1) {
    std::shared_ptr<bool> alive = AliveFlag();
    if (IRoomWindows* w = GetRoomWindows()) w->OnBnClickedBtnCreateDesk();
    if (!*alive) return FALSE;
  }
  return TRUE;
}

// ---- 33 to 38 ----

BOOL CHallRoomInfo::OnGameResult(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  const int count = r.U8(4);
  // Cleared first, so rows of the previous game never mix with this one, even when the new message
  // holds none.
  m_gameResultRows.clear();
  // Rows that do not lie wholly inside the message are not read.
  for (int i = 0; i < count; ++i) {
    const int o = kResultFirstRow + i * kResultRowSize;
    if (!r.Fits(o, kResultRowSize)) break;
    GameResultRow row;
    // Chips are sent with 50 added: 62 means 12 won and 38 means 12 lost.
    row.chips = static_cast<int32_t>(r.U32(o + 20)) - kChipsBase;
    // The difference is taken in unsigned arithmetic, where wrapping is defined, and then read as
    // signed: 1000 before and 800 after give -200.
    row.silver = static_cast<int64_t>(r.U64(o + 12) - r.U64(o + 4));
    // If a user number occurs twice, the later row replaces the earlier one.
    m_gameResultRows[r.U32(o)] = row;
  }
  if (IRoomWindows* windows = GetRoomWindows()) {
    std::shared_ptr<bool> alive = AliveFlag();
    windows->ShowGameResult(this, m_gameResultRows);
    if (!*alive) return FALSE;
  }
  return TRUE;
}

BOOL CHallRoomInfo::OnOnlineReward(msg_header* msg, int size) {
  if (size <= tavolex::kMsgHeaderSize) return FALSE;
  if (m_pDeskServer) m_pDeskServer->RelayToGame(msg, size);
  return TRUE;
}

BOOL CHallRoomInfo::OnMatchQueueClosed(msg_header*, int) {
  if (IRoomWindows* windows = GetRoomWindows()) {
    std::shared_ptr<bool> alive = AliveFlag();
    windows->CloseMatchQueueDialog();
    if (!*alive) return FALSE;
  }
  return TRUE;
}

BOOL CHallRoomInfo::OnBroadcast(msg_header* msg, int size) {
  IRoomWindows* windows = GetRoomWindows();
  // With no main window there is nowhere to show the text, so the broadcast ends here.
  if (!windows || !windows->MainWindow()) return FALSE;
  const MsgReader r(msg, size);
  const std::string text = r.Rest(4);
  std::shared_ptr<bool> alive = AliveFlag();
  if (r.Id() == MSG_RS_SYSTEM_BROADCAST)
    windows->InsertSystemMessage(text, kSystemBroadcastColour);
  else
    windows->InsertGmMessage(text, kGmBroadcastColour);
  return *alive ? TRUE : FALSE;
}

BOOL CHallRoomInfo::OnPrivateDeskDissolved(msg_header* msg, int size) {
  const MsgReader r(msg, size);
  // A zero at offset 4 means there is nothing to dissolve. The index is tested for only after
  // that, since it is not needed before.
  if (!r.Fits(4, 1) || r.U8(4) == 0 || !r.Fits(5, 4)) return FALSE;
  const uint32_t index = r.U32(5);
  CHallDeskInfo* desk = index < static_cast<uint32_t>(GetDeskCount()) ? GetDesk(static_cast<int>(index)) : nullptr;
  if (!desk) return FALSE;
  // Resets the four values that OnCreateDeskAck sets; the desk itself stays in the room with its
  // players.
  desk->m_private = 0;
  desk->m_privateName.clear();
  desk->m_minRounds = 0;
  desk->m_chipValue = 0;
  return TRUE;
}

BOOL CHallRoomInfo::OnAntiCheatState(msg_header* msg, int size) {
  if (size != 8) return FALSE;
  const WORD state = MsgReader(msg, size).U16(4);
  const char* text = state == 0 ? kAntiCheatBusyText : state == 1 ? kAntiCheatSeatingText : "";
  // ShowBox's result is returned directly: the state goes on to the notifiers unless the room was
  // left while the box was open.
  return ShowBox(nullptr, text, nullptr, MB_OK);
}
