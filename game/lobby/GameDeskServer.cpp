#include "game/lobby/GameDeskServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/DeskView.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/PlayerRecords.h"
#include "game/lobby/RoomWindows.h"
#include "include/tavolex/DeskState.h"
#include "include/tavolex/GameHostHandOver.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/FileMapping.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"
#include "platform/sys/Process.h"
#include "platform/ui/Archive.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinConst.h"

using tavolex::MsgReader;
using tavolex::MsgWriter;

namespace {

constexpr char kListenAddress[] = "127.0.0.1";
constexpr int kStillActive = 259;

BOOL& DebugLaunch() {
  static BOOL debug = FALSE;
  return debug;
}

// The file of a program the system names "X.exe".
std::string ProgramFile(const std::string& name) {
  std::string file = name;
  if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".exe") == 0) file.resize(file.size() - 4);
  return file;
}

tavolex::DeskPlayerEntry EntryOf(const CRoomPlayer* player) {
  tavolex::DeskPlayerEntry e;
  std::memcpy(e.record, &player->m_info, tavolex::kPlayerRecordSize);
  e.tokens = player->m_tokens;
  return e;
}

// "0100007F:1F90" as /proc/net/tcp prints an IPv4 address and port.
bool ParseEndpoint(const std::string& text, uint32_t* ip, uint16_t* port) {
  unsigned long a = 0, p = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%8lx:%4lx%c", &a, &p, &tail) != 2) return false;
  in_addr addr{};
  addr.s_addr = static_cast<uint32_t>(a);  // the kernel prints the address as it lies in memory
  *ip = ntohl(addr.s_addr);
  *port = static_cast<uint16_t>(p);
  return true;
}

}  // namespace

// ---- life ----

void CGameDeskServer::Install(BOOL debugLaunch) {
  DebugLaunch() = debugLaunch;
  CBaseGameDeskServer::SetFactory([](CHallDeskInfo* desk) { return new CGameDeskServer(desk); });
}

CGameDeskServer::CGameDeskServer(CHallDeskInfo* desk) : m_pDesk(desk), m_pRoom(desk ? desk->m_pRoom : nullptr) {}

CGameDeskServer::~CGameDeskServer() {
  LobbyServices& services = GetLobbyServices();
  if (m_pBankDlg && services.deleteBankDlg) services.deleteBankDlg(m_pBankDlg);
  m_pBankDlg = nullptr;
  m_listener.Close();
  Close();
  // The game host duplicated what it needed long ago; the section goes with us.
  if (m_mapping) plat::CloseFileMapping(m_mapping);
}

void CGameDeskServer::CAsyncSocketListen::OnAccept(int error) {
  CBufferSocket::OnAccept(error);
  m_pServer->OnListenAccept(error);
}

// ---- start ----

void CGameDeskServer::Start(int) {
  // 1: the listener, on the loopback address only.
  m_listener.Close();
  m_listenPort = 0;
  if (m_listener.Create(0, SOCK_STREAM, FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE,
                        kListenAddress) &&
      m_listener.Listen(5)) {
    std::string address;
    UINT port = 0;
    if (m_listener.GetSockName(address, port)) m_listenPort = port;
  }
  // 2: the state.
  if (m_pRoom) {
    if (RoomRecord* record = m_pRoom->GetRoom()) {
      m_gameId = record->gameId;
      m_roomId = record->roomId;
      m_matchRoom = record->matchId != 0 ? 1 : 0;
      std::memset(m_roomName, 0, sizeof m_roomName);
      std::memcpy(m_roomName, record->name.data(), std::min(record->name.size(), sizeof m_roomName));
    }
    m_scoringUnit = m_pRoom->m_scoringUnit;
  }
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  Serialize(ar);
  ar.Flush();
  // 3 and 4: the section and the game host.
  HANDLE mapping = nullptr;
  void* view = CreateMapping(ar, &mapping);
  if (m_mapping && m_mapping != mapping) plat::CloseFileMapping(m_mapping);
  m_mapping = mapping;
  if (!view) return;
  SpawnGame(mapping, static_cast<DWORD>(file.GetLength()));
  ::UnmapViewOfFile(view);
}

void CGameDeskServer::Serialize(CArchive& ar) {
  if (!ar.IsStoring()) return;
  tavolex::DeskState s;
  s.lobbyProcessId = static_cast<uint32_t>(::getpid());
  s.reserved = m_reserved;
  s.gameId = m_gameId;
  s.roomId = m_roomId;
  s.scoringUnit = m_scoringUnit;
  s.matchRoom = m_matchRoom;
  // A name of 40 bytes or more fills the field without a terminator.
  s.roomName.assign(m_roomName, ::strnlen(m_roomName, sizeof m_roomName));
  if (m_pRoom) {
    s.quickStart = m_pRoom->m_quickStart;
    s.bigDesk = m_pRoom->m_bigDesk;
    s.specialDesk = m_pRoom->m_specialDesk;
    s.roomKind = m_pRoom->m_roomKind;
    s.loginExtra = m_pRoom->m_roomValue;
    if (CRoomPlayer* own = m_pRoom->GetOwnPlayer()) std::memcpy(s.self, &own->m_info, tavolex::kPlayerRecordSize);
  }
  // A game the table lacks has no configuration (its entry 255 is no game).
  const GameRecord* game = g_pHallGlobal ? g_pHallGlobal->FindGame(m_gameId) : nullptr;
  if (game && game->id != kNoGameId && g_pCharServerConnection)
    s.configPath = g_pCharServerConnection->GetGameIniPath(m_gameId);
  s.listenPort = m_listenPort;
  if (m_pDesk) {
    s.deskIndex = m_pDesk->m_index;
    s.privateDesk = m_pDesk->m_private;
    s.minRounds = m_pDesk->m_minRounds;
    const DWORD chairs = std::min<DWORD>(m_pDesk->m_chairs, CHallDeskInfo::kMaxChairs);
    const bool bigDesk = s.bigDesk != 0;
    s.chairs.resize(chairs);
    for (DWORD c = 0; c < chairs && !bigDesk; ++c) {
      tavolex::DeskChairBlock& block = s.chairs[c];
      if (const CRoomPlayer* seated = m_pDesk->m_seated[c]) {
        block.seated = true;
        block.player = EntryOf(seated);
      }
      for (const CRoomPlayer* w : m_pDesk->m_watchers[c])
        if (w) block.watchers.push_back(EntryOf(w));
    }
    s.commonCount = static_cast<uint32_t>(m_pDesk->m_persons.size());
    if (bigDesk)
      for (const CRoomPlayer* p : m_pDesk->m_persons)
        if (p) s.common.push_back(EntryOf(p));
  }
  const std::vector<uint8_t> bytes = tavolex::WriteDeskState(s);
  ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

void* CGameDeskServer::CreateMapping(CArchive& ar, HANDLE* mapping) {
  CFile* file = ar.GetFile();
  const ULONGLONG length = file ? file->GetLength() : 0;
  // An unnamed section of its own; no name any other program could open.
  HANDLE h = ::CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(length),
                                 nullptr);
  if (mapping) *mapping = h;
  if (!h) return nullptr;
  void* view = ::MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, static_cast<size_t>(length));
  if (!view) return nullptr;
  file->Seek(0, CFile::begin);
  file->Read(view, static_cast<UINT>(length));
  return view;
}

bool CGameDeskServer::ModuleInstalled(const std::string& module) {
  std::string native;
  struct stat st{};
  return plat::NativePath(plat::ModuleFileName(module), native) && ::stat(native.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

void CGameDeskServer::ReportUnloadableGame(const std::string& gameName) {
  char named[512];
  std::snprintf(named, sizeof named, kNamedFailed, gameName.c_str());
  const std::string text = std::string(kLoadGameFailed) + named;
  if (!QCoreApplication::instance()) {
    AfxMessageBox(text.c_str(), 0);
    return;
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [text] { AfxMessageBox(text.c_str(), 0); }, Qt::QueuedConnection);
}

BOOL CGameDeskServer::SpawnGame(HANDLE mapping, DWORD size) {
  tavolex::GameHostHandOver h;
  h.mapping = plat::FileMappingDescriptor(mapping);
  h.size = static_cast<int>(size);
  h.lobbyPid = static_cast<int>(::getpid());
  h.debug = DebugLaunch() != FALSE;
  const GameRecord* game = g_pHallGlobal ? g_pHallGlobal->FindGame(m_gameId) : nullptr;
  if (game && game->id != kNoGameId && g_pCharServerConnection)
    h.module = g_pCharServerConnection->GetGameModulePath(m_gameId);
  if (h.mapping < 0) return FALSE;
  if (!h.module.empty() && !ModuleInstalled(h.module)) {
    // A host without its module would show nothing at all: the person is
    // told which game failed instead. The box waits until the room's
    // handler that started the desk has returned, as the room may drop this
    // server while a box is open.
    ReportUnloadableGame(g_pCharServerConnection ? g_pCharServerConnection->GetGameName(m_gameId) : std::string());
    return FALSE;
  }
  // Only the lobby's own folder: never a program found along the search path.
  const std::string program = plat::ProgramFolder() + "/" + ProgramFile(kJugaroProgram);
  int pid = 0;
  if (!tavolex::StartGameHost(program, h, &pid)) return FALSE;
  m_gameProcess = pid;
  return TRUE;
}

// ---- stop ----

void CGameDeskServer::Kill(BOOL terminate) {
  m_pDesk = nullptr;
  if (terminate && m_gameProcess > 0) {
    // Asked first, so the game can end cleanly; killed when it does not.
    plat::EndProcess(m_gameProcess, kGameHostGraceMs);
    m_gameProcess = 0;
  }
}

BOOL CGameDeskServer::IsGameRunning() {
  if (m_gameProcess <= 0) return FALSE;
  int code = 0;
  return plat::GetProcessExitCode(m_gameProcess, &code) && code == kStillActive ? TRUE : FALSE;
}

// ---- the game's connection ----

void CGameDeskServer::OnListenAccept(int error) {
  if (error != 0) return;
  // A second connection replaces the first.
  Close();
  if (!m_listener.Accept(*this)) return;
  if (!PeerIsOurs()) {
    Close();
    return;
  }
  SendBufferedMessage(nullptr);
}

void CGameDeskServer::OnClose(int error) { CBufferSocket::OnClose(error); }

bool CGameDeskServer::FindTcpOwner(const std::string& table, uint32_t ip, uint16_t port, uint32_t peerIp,
                                   uint16_t peerPort, uint32_t* uid) {
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    unsigned long owner = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> owner)) continue;
    uint32_t lip = 0, rip = 0;
    uint16_t lport = 0, rport = 0;
    if (!ParseEndpoint(local, &lip, &lport) || !ParseEndpoint(remote, &rip, &rport)) continue;
    if (lip != ip || lport != port || rip != peerIp || rport != peerPort) continue;
    if (uid) *uid = static_cast<uint32_t>(owner);
    return true;
  }
  return false;
}

bool CGameDeskServer::PeerIsOurs() {
  sockaddr_in peer{}, self{};
  int peerLen = sizeof peer, selfLen = sizeof self;
  if (plat::net::getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
      plat::net::getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&self), &selfLen) != 0 ||
      peer.sin_family != AF_INET)
    return false;
  std::ifstream in("/proc/net/tcp");
  std::ostringstream table;
  table << in.rdbuf();
  uint32_t owner = 0;
  // The peer's own socket: its local end is the peer's address, its remote end ours.
  if (!FindTcpOwner(table.str(), ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port), ntohl(self.sin_addr.s_addr),
                    ntohs(self.sin_port), &owner))
    return false;
  return owner == static_cast<uint32_t>(::geteuid());
}

BOOL CGameDeskServer::RelayToGame(msg_header* msg, int size) {
  if (!msg || size < tavolex::kMsgHeaderSize) return FALSE;
  return Send(msg, size, 0) == size ? TRUE : FALSE;
}

BOOL CGameDeskServer::SendNotice(const void* bytes, int size) {
  return Send(bytes, size, 0) == size ? TRUE : FALSE;
}

bool CGameDeskServer::HasRoom() { return m_pRoom && m_pRoom->GetDeskServer() == this; }

BOOL CGameDeskServer::SendToRoom(const void* bytes, int size) {
  if (!m_pRoom || size < tavolex::kMsgHeaderSize || size > tavolex::kMsgMaxSize) return FALSE;
  // The room socket writes the header in place: an aligned copy.
  std::vector<uint32_t> aligned((static_cast<size_t>(size) + 3) / 4);
  std::memcpy(aligned.data(), bytes, static_cast<size_t>(size));
  const WORD id = MsgReader(bytes, size).Id();
  return m_pRoom->SendMessageA(reinterpret_cast<msg_header*>(aligned.data()), id, size);
}

int CGameDeskServer::ProcessSingleMessage(msg_header* msg) {
  if (!msg) return 0;
  const MsgReader r(msg, tavolex::kMsgHeaderSize);
  const int size = r.Size();
  const WORD id = r.Id();
  if (!HasRoom()) return 0;  // the game's messages go nowhere without a room
  std::shared_ptr<bool> alive = AliveFlag();
  switch (id) {
    case MSG_DESK_FROM_GAME_6515: {
      CHallRoomInfo* room = m_pRoom;
      if (m_matchRoom != 0 && room->m_roomKind != kAntiCheatRoomKind) {
        uint8_t queue[kMatchQueueSize] = {};
        MsgWriter(queue, kMatchQueueSize).Header(kMatchQueueSize, MSG_RS_MATCH_QUEUE).U32(4, kMatchQueueKind).U8(8, 0);
        SendToRoom(queue, kMatchQueueSize);
        if (IRoomWindows* windows = GetRoomWindows()) windows->StartMatchQueue(true);
        if (!*alive) return 1;
      }
      room->StopGameDesk(TRUE);
      return 1;
    }
    case MSG_DESK_GAME_QUIT:
      m_pRoom->ExitRoom();
      return 1;
    case MSG_DESK_OPEN_BANK:
      OnOpenBank(msg, size);
      return *alive ? 0 : 1;
    default:
      SendToRoom(msg, size);
      return *alive ? 0 : 1;
  }
}

void CGameDeskServer::OnOpenBank(msg_header* msg, int size) {
  // Without its two option bytes the request means nothing.
  if (size < kOpenBankSize) return;
  const MsgReader r(msg, size);
  LobbyServices& services = GetLobbyServices();
  if (m_pBankDlg && services.isBankDlgVisible && services.isBankDlgVisible(m_pBankDlg)) return;
  if (m_pRoom->m_trainingRoom) {
    AfxMessageBox(kBankTrainingRoomText, MB_OK);
    return;
  }
  if (m_pRoom->m_testRoom) {
    AfxMessageBox(kBankTestRoomText, MB_OK);
    return;
  }
  if (m_pBankDlg && services.deleteBankDlg) services.deleteBankDlg(m_pBankDlg);
  m_pBankDlg = nullptr;
  if (!services.newBankDlg) return;
  m_pBankDlg = services.newBankDlg(r.U8(8), r.U8(9));
  if (m_pBankDlg && services.openBankDlg) services.openBankDlg(m_pBankDlg, kBankDlgTemplate, nullptr);
}

// ---- notices for the game ----

void CGameDeskServer::SendPlayerSit(CRoomPlayer* player, WORD chair) {
  if (!player) return;
  uint8_t m[kPlayerSitNoticeSize] = {};
  MsgWriter(m, sizeof m)
      .Header(kPlayerSitNoticeSize, MSG_RS_PLAYER_SIT)
      .U8(4, 0)
      .U8(5, 0)
      .U8(6, player->m_info.seated)
      .U16(7, chair)
      .U32(9, player->m_info.uin)
      .I64(13, player->m_tokens)
      .Bytes(21, &player->m_info, tavolex::kPlayerRecordSize);
  SendNotice(m, sizeof m);
}

void CGameDeskServer::SendPlayerStand(CRoomPlayer* player, WORD, int) {
  if (!player) return;
  uint8_t m[kPlayerStandNoticeSize] = {};
  MsgWriter(m, sizeof m).Header(kPlayerStandNoticeSize, MSG_RS_PLAYER_STAND).U32(4, player->m_info.uin).U8(8, 0);
  SendNotice(m, sizeof m);
}

void CGameDeskServer::SendRichWelcome(const RichWelcomeRecord& record) {
  uint8_t m[kRichWelcomeNoticeSize] = {};
  MsgWriter(m, sizeof m)
      .Header(kRichWelcomeNoticeSize, MSG_RS_RICH_WELCOME)
      .Bytes(4, &record, static_cast<int>(sizeof record));
  SendNotice(m, sizeof m);
}

void CGameDeskServer::SendPlayerValueNotice(uint32_t uin, int64_t value, int kind) {
  uint8_t m[kValueNoticeSize] = {};
  MsgWriter(m, sizeof m)
      .Header(kValueNoticeSize, MSG_RS_GAME_NOTICE_3234)
      .U32(4, uin)
      .I64(8, value)
      .U8(16, static_cast<uint8_t>(kind));
  SendNotice(m, sizeof m);
}

void CGameDeskServer::SendWelcomeVip(BYTE kind, uint32_t uin, const std::string& nickname) {
  uint8_t m[kVipWelcomeSize] = {};
  MsgWriter(m, sizeof m)
      .Header(kVipWelcomeSize, MSG_DESK_VIP_WELCOME)
      .U8(4, kind)
      .U32(5, uin)
      .Text(9, kVipNicknameSize, nickname);
  SendNotice(m, sizeof m);
}
