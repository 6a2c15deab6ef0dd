// Runs the lobby's main window modally for a test and hands it over once it
// shows signed in.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "game/lobby/HallGlobal.h"
#include "game/lobby/LudoraDlg.h"

namespace lobbytest {

// `body` runs once the window shows signed in; with `close` set the window
// is then closed without its question. A window that never signs in within a
// minute fails the test and ends.
inline INT_PTR RunSignedIn(CLudoraDlg& dlg, CHallGlobal& global, const std::function<void(CLudoraDlg&)>& body,
                           bool close) {
  bool done = false;
  QElapsedTimer bound;
  bound.start();
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done) return;
    if (bound.elapsed() > 60000) {
      done = true;
      ADD_FAILURE() << "the window never showed signed in";
      dlg.EndDialog(IDABORT);
      return;
    }
    if (!dlg.GetSafeHwnd() || !dlg.IsWindowVisible() || global.m_nHallState != kHallStateInHall) return;
    done = true;
    poll.stop();
    body(dlg);
    if (close) {
      global.m_nHallState = kHallStateClosing;
      dlg.PostMessage(WM_CLOSE, 0, 0);
    }
  });
  poll.start();
  return dlg.DoModal();
}

}  // namespace lobbytest
