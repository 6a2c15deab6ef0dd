/*
 * Turns incoming messages into rounds of dice. A ready notice can start a round, which clears the
 * values; each move notice then fills one chair's value, until no seated chair is left at 0 and
 * the window gets the winner. The in-game flag gates this path: moves and throws count only while
 * it is set, a start only while it is clear.
 */
#include "testing/gamemodule/DiceDesk.h"

#include "include/tavolex/GameMessage.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/Random.h"
#include "testing/gamemodule/DiceDlg.h"

using namespace gamedice;

namespace {

constexpr int kReadyNoticeSize = 8;

}  // namespace

CDiceDesk::CDiceDesk(void* data, int size) : CBaseGameDesk(data, size) {}

int CDiceDesk::ProcessSingleMessage(msg_header* msg) {
  if (!msg) return 0;
  // This overload gets no length, so a reader over the header alone fetches the message's size for
  // the real reader.
  const tavolex::MsgReader r(msg, tavolex::MsgReader(msg, tavolex::kMsgHeaderSize).Size());
  if (r.Id() == MSG_DICE_MOVE_NOTICE) {
    OnMove(r);
    return 0;
  }
  if (r.Id() == MSG_RS_GAME_READY_NOTICE) {
    OnReady(msg, r.Length());
    return 0;
  }
  return CBaseGameDesk::ProcessSingleMessage(msg, r.Length());
}

void CDiceDesk::OnReady(msg_header* msg, int size) {
  // Tablekit goes first, so that the ready flags tested below already include this notice.
  CBaseGameDesk::ProcessSingleMessage(msg, size);
  if (size != kReadyNoticeSize || IsInGameStart()) return;
  // A desk where nobody sits plays nothing.
  bool anyone = false;
  for (int c = 0; c < GetPlayerPerDesk() && c < kChairs; ++c) anyone |= GetPlayerInfoByChair(c) != nullptr;
  if (!anyone || !EverySeated([](const CDiceDesk& d, int c) { return d.GetPlayerInfoByChair(c)->IsReady() != 0; }))
    return;
  for (int& v : m_values) v = 0;
  m_bThrown = false;
  SetInGameStart(TRUE);
  UpdateDeskDraw(nullptr);
}

void CDiceDesk::OnMove(const tavolex::MsgReader& r) {
  if (r.Length() != kDiceMoveNoticeSize || !IsInGameStart()) return;
  const uint32_t chair = r.U32(4);
  const uint32_t value = r.U32(8);
  if (chair >= static_cast<uint32_t>(kChairs) || !GetPlayerInfoByChair(chair) || value < 1 || value > 6) return;
  m_values[chair] = static_cast<int>(value);
  UpdateDeskDraw(nullptr);
  if (!EverySeated([](const CDiceDesk& d, int c) { return d.m_values[c] != 0; })) return;
  SetInGameStart(FALSE);
  if (CDiceDlg* dlg = Window()) dlg->ShowResult(Winner(m_values));
}

// Empty chairs are skipped, so a desk with nobody seated passes.
bool CDiceDesk::EverySeated(bool (*test)(const CDiceDesk&, int chair)) const {
  for (int c = 0; c < GetPlayerPerDesk() && c < kChairs; ++c)
    if (GetPlayerInfoByChair(c) && !test(*this, c)) return false;
  return true;
}

bool CDiceDesk::Throw() {
  const CGamePlayerInfo* self = GetSelfInfo();
  if (!IsInGameStart() || m_bThrown || !self || !self->IsSeated()) return false;
  uint8_t out[kDiceMoveSize] = {};
  tavolex::MsgWriter w(out, sizeof out);
  w.U32(4, static_cast<uint32_t>(plat::Rand() % 6 + 1));
  // Only the flag is set here: the own value reaches m_values through the move notice, in OnMove.
  m_bThrown = true;
  return SendMsg(reinterpret_cast<msg_header*>(out), MSG_DICE_MOVE, sizeof out) != FALSE;
}

CDiceDlg* CDiceDesk::Window() const { return dynamic_cast<CDiceDlg*>(GetGameDlg()); }

namespace gamedice {

// On a tie the lowest chair wins, as only a higher value replaces the best: 3, 5, 0, 5 gives chair
// 1. With no throw at all it returns -1.
int Winner(const int values[kChairs]) {
  int best = -1;
  for (int c = 0; c < kChairs; ++c)
    if (values[c] > 0 && (best < 0 || values[c] > values[best])) best = c;
  return best;
}

}  // namespace gamedice
