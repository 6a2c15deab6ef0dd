#include "game/lobby/LobbyServices.h"

LobbyServices& GetLobbyServices() {
  static LobbyServices services;
  return services;
}

CShowUpdater* NewShowUpdater(BOOL finish) {
  const LobbyServices& services = GetLobbyServices();
  return services.newShowUpdater ? services.newShowUpdater(finish) : nullptr;
}

void DeleteShowUpdater(CShowUpdater* updater) {
  const LobbyServices& services = GetLobbyServices();
  if (updater && services.deleteShowUpdater) services.deleteShowUpdater(updater);
}
