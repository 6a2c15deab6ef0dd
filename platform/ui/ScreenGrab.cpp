/*
 * Builds an image of the desktop from the primary screen or from an image function kept in one
 * shared slot. When the function supplies the pixels, or the screen has none to give, the kit's
 * own windows are painted on top. ScopedDesktopSource swaps the slot and later puts the old
 * function back, so nested scopes must end in reverse order.
 */
#include "platform/ui/ScreenGrab.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <vector>

#include "platform/ui/KitInternal.h"

namespace plat::ui {

namespace {

DesktopSource& Source() {
  static DesktopSource source;
  return source;
}

QScreen* Primary() { return qGuiApp ? QGuiApplication::primaryScreen() : nullptr; }

// Draws the kit's visible top-level windows over `desk` in their places.
void DrawWindows(QImage& desk) {
  std::vector<QWidget*> normal, topmost;
  for (const auto& [h, wnd] : detail::LocalWindows()) {
    QWidget* w = wnd ? wnd->GetWidget() : nullptr;
    if (!w || !w->isWindow() || !w->isVisible() || w->isMinimized()) continue;
    (wnd->IsTopmost() ? topmost : normal).push_back(w);
  }
  QPainter p(&desk);
  for (const auto* list : {&normal, &topmost}) {
    // grab() renders the widget itself, so a window covered on the screen is still drawn whole.
    for (QWidget* w : *list) p.drawPixmap(w->geometry().topLeft(), w->grab());
  }
}

}  // namespace

void SetDesktopSource(DesktopSource source) { Source() = std::move(source); }

QSize DesktopSize() {
  if (Source()) return Source()().size();
  QScreen* s = Primary();
  return s ? s->geometry().size() : QSize();
}

QImage GrabDesktop() {
  QImage desk;
  const bool injected = static_cast<bool>(Source());
  if (injected) {
    desk = Source()();
  } else if (QScreen* s = Primary()) {
    desk = s->grabWindow(0).toImage();
    if (desk.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen")) {
      // A screen nobody sees has no pixels of its own: black behind the windows.
      desk = QImage(s->geometry().size(), QImage::Format_RGB32);
      desk.fill(Qt::black);
      DrawWindows(desk);
      return desk;
    }
    // A real screen's pixels already contain the windows, so they are not drawn again.
    return desk.convertToFormat(QImage::Format_RGB32);
  }
  if (desk.isNull()) return QImage();
  desk = desk.convertToFormat(QImage::Format_RGB32);
  DrawWindows(desk);
  return desk;
}

ScopedDesktopSource::ScopedDesktopSource(DesktopSource source) : previous_(std::move(Source())) {
  Source() = std::move(source);
}

ScopedDesktopSource::~ScopedDesktopSource() { Source() = std::move(previous_); }

}  // namespace plat::ui
