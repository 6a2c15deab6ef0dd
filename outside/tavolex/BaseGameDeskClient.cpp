/*
 * Rebuilds a game desk from the state block it is given, then talks to the desk server over a
 * loopback connection. The constructor parses the block and creates the player objects; Initialize
 * connects only if that worked. Listed players belong to this object until RemovePlayerInfoById
 * hands one out. A closed connection leads through OnClose and CloseSelf to EndGame, which runs
 * later from the event loop.
 */
#include "include/tavolex/BaseGameDeskClient.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "include/tavolex/GameMessage.h"
#include "platform/sys/PrivateProfile.h"

namespace {

// Only unlinks the pointer; the player object itself is not deleted.
bool Take(std::vector<CGamePlayerInfo*>& list, CGamePlayerInfo* p) {
  auto it = std::find(list.begin(), list.end(), p);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

CBaseGameDeskClient::CBaseGameDeskClient(void* data, int size) {
  if (!tavolex::ReadDeskState(data, size, &m_desk)) {
    // ReadDeskState fills its result as it goes, so a failure can leave it half filled; it is
    // reset to an empty desk.
    m_desk = tavolex::DeskState();
    return;
  }
  m_bStateValid = TRUE;
  // ReadDeskState has refused more than kMaxDeskChairs chairs, which keeps c inside the per-chair
  // arrays.
  for (size_t c = 0; c < m_desk.chairs.size(); ++c) {
    const tavolex::DeskChairBlock& chair = m_desk.chairs[c];
    if (chair.seated) {
      m_pChairPlayer[c] = new CGamePlayerInfo(chair.player.record, this);
      m_pChairPlayer[c]->m_i64SecondAmount = chair.player.tokens;
    }
    for (const tavolex::DeskPlayerEntry& w : chair.watchers) {
      auto* p = new CGamePlayerInfo(w.record, this);
      p->m_i64SecondAmount = w.tokens;
      m_SpectatorList[c].push_back(p);
    }
  }
  for (const tavolex::DeskPlayerEntry& e : m_desk.common) {
    auto* p = new CGamePlayerInfo(e.record, this);
    p->m_i64SecondAmount = e.tokens;
    m_CommonPlayerList.push_back(p);
  }
  // This temporary only serves to get the user id out of the raw record. If that id is already
  // listed, m_pSelf points to the listed object, so both views share one state; otherwise a
  // separate object is kept in m_ownSelf.
  const CGamePlayerInfo own(m_desk.self, this);
  m_pSelf = GetPlayerInfoById(own.GetUserId());
  if (!m_pSelf) {
    m_ownSelf = std::make_unique<CGamePlayerInfo>(m_desk.self, this);
    m_pSelf = m_ownSelf.get();
  }
}

// m_pSelf is not deleted here: it points either into these lists or to m_ownSelf, which frees
// itself. Players taken out earlier are no longer listed and so are not freed.
CBaseGameDeskClient::~CBaseGameDeskClient() {
  for (CGamePlayerInfo*& p : m_pChairPlayer) {
    delete p;
    p = nullptr;
  }
  for (auto& list : m_SpectatorList) {
    for (CGamePlayerInfo* p : list) delete p;
    list.clear();
  }
  for (CGamePlayerInfo* p : m_CommonPlayerList) delete p;
  m_CommonPlayerList.clear();
}

BOOL CBaseGameDeskClient::Initialize() {
  // The state carries the port as 32 bits, so values such as 65536 have to be refused before
  // connecting.
  if (!m_bStateValid || m_desk.listenPort == 0 || m_desk.listenPort > 0xFFFF) return FALSE;
  if (m_hSocket == plat::net::INVALID_SOCKET && !Create()) return FALSE;
  return Connect("127.0.0.1", m_desk.listenPort);
}

void CBaseGameDeskClient::Shutdown() { Close(); }

void CBaseGameDeskClient::CloseSelf() {
  // Several causes may ask for the end, for example a handler and then OnClose; only the first
  // request is queued.
  if (m_bCloseQueued) return;
  m_bCloseQueued = true;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // Queued: the caller may be a handler of this object, which must not be
  // destroyed under it.
  std::shared_ptr<bool> alive = AliveFlag();
  QMetaObject::invokeMethod(
      app,
      [this, alive] {
        // The flag is shared with the queued call and outlives this object, so it must be looked
        // at before any member is touched.
        if (!*alive) return;
        m_bGameEnded = true;
        EndGame();
      },
      Qt::QueuedConnection);
}

void CBaseGameDeskClient::EndGame() { QCoreApplication::exit(0); }

// Writes the header into the caller's buffer, so the buffer must have room for it at the front and
// size must count it. TRUE means the bytes were taken: before the connection is up, Send only
// holds them.
BOOL CBaseGameDeskClient::SendMsg(msg_header* msg, WORD id, int size) {
  if (!msg || size < tavolex::kMsgHeaderSize || size > tavolex::kMsgMaxSize) return FALSE;
  tavolex::MsgWriter(msg, size).Header(static_cast<uint16_t>(size), id);
  const std::string copy(reinterpret_cast<const char*>(msg), static_cast<size_t>(size));
  return SendToDeskServer(copy.data(), size) == size ? TRUE : FALSE;
}

int CBaseGameDeskClient::SendToDeskServer(const void* data, int size) { return Send(data, size); }

void CBaseGameDeskClient::OnClose(int error) {
  CBufferSocket::OnClose(error);
  // Without the desk server there is no game.
  CloseSelf();
}

// Goes chair by chair, the seated player before that chair's watchers, and the common list last;
// if an id occurs twice, the first in this order is returned.
CGamePlayerInfo* CBaseGameDeskClient::GetPlayerInfoById(DWORD userId) const {
  for (int c = 0; c < tavolex::kMaxDeskChairs; ++c) {
    if (m_pChairPlayer[c] && m_pChairPlayer[c]->GetUserId() == userId) return m_pChairPlayer[c];
    for (CGamePlayerInfo* p : m_SpectatorList[c])
      if (p->GetUserId() == userId) return p;
  }
  for (CGamePlayerInfo* p : m_CommonPlayerList)
    if (p->GetUserId() == userId) return p;
  return nullptr;
}

// Bounded by the desk's own chair count as well as by the array. A chair of -1 arrives as a huge
// unsigned number and is refused; an empty chair gives null.
CGamePlayerInfo* CBaseGameDeskClient::GetPlayerInfoByChair(DWORD chair) const {
  if (chair >= static_cast<DWORD>(GetPlayerPerDesk()) || chair >= static_cast<DWORD>(tavolex::kMaxDeskChairs))
    return nullptr;
  return m_pChairPlayer[chair];
}

// Ownership passes to the caller, who must delete the result. Removing the own player also clears
// m_pSelf, so code using it has to expect null afterwards.
CGamePlayerInfo* CBaseGameDeskClient::RemovePlayerInfoById(DWORD userId) {
  CGamePlayerInfo* p = GetPlayerInfoById(userId);
  if (!p) return nullptr;
  for (int c = 0; c < tavolex::kMaxDeskChairs; ++c) {
    if (m_pChairPlayer[c] == p) m_pChairPlayer[c] = nullptr;
    Take(m_SpectatorList[c], p);
  }
  Take(m_CommonPlayerList, p);
  if (m_pSelf == p) m_pSelf = nullptr;
  return p;
}

// The default covers a missing or empty value only. Text is read as far as it is a number: "12x"
// gives 12 and "abc" gives 0, not def.
int CBaseGameDeskClient::ReadConfigFileInt(const char* section, const char* key, int def) const {
  if (m_desk.configPath.empty()) return def;
  char buf[64] = {};
  if (GetPrivateProfileStringA(section, key, "", buf, sizeof buf, m_desk.configPath.c_str()) == 0) return def;
  return static_cast<int>(std::strtol(buf, nullptr, 10));
}

BOOL CBaseGameDeskClient::WriteConfigFileInt(const char* section, const char* key, int value) const {
  if (m_desk.configPath.empty()) return FALSE;
  return WritePrivateProfileStringA(section, key, std::to_string(value).c_str(), m_desk.configPath.c_str());
}

void CBaseGameDeskClient::OnSpecatorJoin(CGamePlayerInfo*, int) {}
void CBaseGameDeskClient::OnSpecatorLeave(CGamePlayerInfo*, int) {}
