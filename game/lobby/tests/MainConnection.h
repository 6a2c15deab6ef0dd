// Brings the lobby's main-server connection up against a double for a test.
#pragma once

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/MessageReceivers.h"
#include "testing/common/WaitFor.h"

namespace lobbytest {

// Connects `connection` to the main server at `ip` on line 0 and waits until
// it reports itself ready; false when it never does.
inline bool ConnectMain(CCharServerConnection& connection, const char* ip) {
  class Ready : public CMessageProcessor {
   public:
    BOOL OnConnectResult(BOOL ready) override {
      this->ready = ready;
      return FALSE;
    }
    BOOL ready = FALSE;
  } ready;
  ready.RegisterConnectEvent();
  connection.SetServerLine(0, ip);
  connection.Connect();
  const bool up = testing_support::WaitFor([&] { return ready.ready == TRUE; });
  ready.UnregisterAll();
  return up;
}

}  // namespace lobbytest
