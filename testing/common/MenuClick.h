// A person's click on a line of a pop-up menu that shows for real (no prompt
// answerer installed), through the window system's input as the platform
// plug-in hands it on: the menu's own hit-testing, its disabled lines and its
// owner-drawn lines all apply. Called while the menu runs (from a timer of
// the menu's loop). UI thread.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <string>
#include <qpa/qwindowsysteminterface.h>

namespace testing_support {

// Clicks the line `line` of `menu`, counted from 0 without its separators:
// "" once the click is delivered, else why a person could not give it.
inline std::string ClickMenuLine(QMenu* menu, int line) {
  if (menu == nullptr || !menu->isVisible()) return "hidden";
  QWindow* window = menu->windowHandle();
  if (window == nullptr) return "hidden";
  QAction* target = nullptr;
  int n = 0;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    if (n++ == line) {
      target = a;
      break;
    }
  }
  if (target == nullptr) return "outside";
  if (!target->isEnabled()) return "disabled";
  const QRect rect = menu->actionGeometry(target);
  if (!menu->rect().contains(rect.center())) return "outside";
  const QPointF local(rect.center());
  const QPointF global = window->mapToGlobal(local);
  using Input = QWindowSystemInterface;
  Input::handleMouseEvent<Input::AsynchronousDelivery>(window, local, global, Qt::NoButton, Qt::NoButton,
                                                       QEvent::MouseMove);
  Input::handleMouseEvent<Input::AsynchronousDelivery>(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                                       QEvent::MouseButtonPress);
  Input::handleMouseEvent<Input::AsynchronousDelivery>(window, local, global, Qt::NoButton, Qt::LeftButton,
                                                       QEvent::MouseButtonRelease);
  Input::flushWindowSystemEvents();
  return "";
}

// Runs `open`, which shows a real pop-up menu and runs it (no answerer may
// take the menu meanwhile), and clicks line `line` of that menu once it
// shows; `onShown`, when given, sees the menu first. "" once the line was
// clicked, "no menu" if none showed, else why a person could not click it
// (the menu is then closed). A menu still open after `limitMs` is closed,
// so nothing can hang the run.
inline std::string ClickLineOfMenuOpenedBy(const std::function<void()>& open, int line,
                                           const std::function<void(QMenu*)>& onShown = {}, int limitMs = 20000) {
  std::string clicked = "no menu";
  bool seen = false;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (popup == nullptr || seen) return;
    seen = true;
    if (onShown) onShown(popup);
    clicked = ClickMenuLine(popup, line);
    if (!clicked.empty()) popup->close();
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  watch.start();
  limit.start(limitMs);
  open();
  watch.stop();
  limit.stop();
  return clicked;
}

}  // namespace testing_support
