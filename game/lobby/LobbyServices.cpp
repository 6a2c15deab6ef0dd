#include "game/lobby/LobbyServices.h"

LobbyServices& GetLobbyServices() {
  static LobbyServices services;
  return services;
}
