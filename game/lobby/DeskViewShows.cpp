/*
 * Passes the steps of the picture updater on to the functions registered in the lobby's services,
 * and draws a player's figure with a renderer that is only borrowed. A missing service or updater
 * is reported as a failed step, so the worker needs no separate check. The text of a player's
 * value is made here as well.
 */
#include "game/lobby/DeskViewShows.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/PlayerRecords.h"
#include "include/tavolex/PlayerShow.h"
#include "platform/wintypes.h"

namespace {

// The figure style of the desk grid: proportions kept, cut to the chair.
constexpr int kDeskFigureClip = 1;

// Not owned. DrawPlayerShowFigure loads it once into a local, so its null test and its calls use
// the same pointer.
std::atomic<CPlayerShow*> g_renderer{nullptr};

BOOL Step(const std::function<BOOL(CShowUpdater*)>& step, CShowUpdater* updater) {
  return step && updater ? step(updater) : FALSE;
}

}  // namespace

bool ShowUpdaterRef::LoadServerList() { return Step(GetLobbyServices().loadShowServerList, m_updater) != FALSE; }
bool ShowUpdaterRef::FetchFileInfo() { return Step(GetLobbyServices().fetchShowFileInfo, m_updater) != FALSE; }
// Has an argument besides the updater, so it repeats the tests of Step instead of going through
// it.
bool ShowUpdaterRef::FetchShowPictures(const std::vector<tavolex::PlayerShowNumbers>& shows) {
  const auto& step = GetLobbyServices().fetchShowPictures;
  return step && m_updater && step(m_updater, shows) != FALSE;
}
bool ShowUpdaterRef::FetchUpdateList() { return Step(GetLobbyServices().fetchShowUpdateList, m_updater) != FALSE; }
bool ShowUpdaterRef::Run() {
  const auto& step = GetLobbyServices().runShowUpdater;
  return step && m_updater && step(m_updater, FALSE) != FALSE;
}

// The worker's updater finishes its pass: the server's index becomes the
// local one at its end.
ShowUpdaterRef NewDeskShowUpdater() { return ShowUpdaterRef(NewShowUpdater(TRUE)); }

// Only the reference passed in is emptied. A ShowUpdaterRef is a plain pointer, so any copy of it
// would still hold the freed updater.
void DeleteDeskShowUpdater(ShowUpdaterRef& updater) {
  DeleteShowUpdater(updater.get());
  updater = ShowUpdaterRef();
}

void SetDeskPlayerShow(CPlayerShow* renderer) { g_renderer = renderer; }

void DrawPlayerShowFigure(CRoomPlayer* player, CDC* dc, const RECT& figure) {
  CPlayerShow* renderer = g_renderer;
  if (!renderer || !player || !dc) return;
  renderer->LoadPlayerShow(&player->m_info);
  renderer->SetClipRect(kDeskFigureClip);
  renderer->DrawPlayerShow(dc, CRect(figure), &player->m_info);
}

std::string PlayerValueText(const CHallRoomInfo& room, const CRoomPlayer& player) {
  // Starts as an empty string, which is what an unlisted unit returns. Unit 1 with 1500 silver
  // gives "银:1500".
  char value[64] = {};
  switch (room.m_scoringUnit) {
    case 0: {
      const int32_t points = player.m_info.points;
      std::snprintf(value, sizeof value, "分:%d", points);
      break;
    }
    case 1: {
      const int64_t silver = player.m_info.silver;
      std::snprintf(value, sizeof value, "银:%lld", static_cast<long long>(silver));
      break;
    }
    case 2:
      std::snprintf(value, sizeof value, "枚:%lld", static_cast<long long>(player.m_tokens));
      break;
    default:
      break;
  }
  return value;
}
