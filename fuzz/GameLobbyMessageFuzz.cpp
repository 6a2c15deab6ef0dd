// Arbitrary bytes as the data of a lobby's WM_COPYDATA. The reader must never
// read past the data, and a text it accepts reads the same a second time.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/mainwnd/GameLobbyMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  GameLobbyMessage first;
  if (!ReadGameLobbyMessage(text, size, &first)) return 0;
  GameLobbyMessage second;
  if (!ReadGameLobbyMessage(text, size, &second)) std::abort();
  if (first.command != second.command || first.destUin != second.destUin || first.param1 != second.param1 ||
      first.param2 != second.param2)
    std::abort();
  (void)LobbyHandleValue(first.param1);
  return 0;
}
