/*
 * Slides a border-only top-level window from one rectangle to another over 200 ms. The call
 * returns once the animation has started; from then on valueChanged moves the outline and finished
 * closes it. The observer runs before the platform check, so it also hears of calls that draw
 * nothing, but not of calls with a null rectangle.
 */
#include "platform/ui/AnimatedRects.h"

#include <QGuiApplication>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <utility>

namespace {

plat::ui::AnimatedRectsObserver g_observer;

// A frameless, see-through window that only draws its border.
class Outline : public QWidget {
 public:
  Outline()
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                             Qt::WindowTransparentForInput) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // close() therefore frees the widget; the animation is its child and cannot outlive it.
    setAttribute(Qt::WA_DeleteOnClose);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(QColor(0, 0, 128), 2));
    // The 2-pixel pen straddles its path, so an inset of 1 keeps the whole stroke inside the
    // window.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
  }
};

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

BOOL DrawAnimatedRects(HWND hwnd, int idAni, const RECT* from, const RECT* to) {
  if (from == nullptr || to == nullptr) return FALSE;
  if (g_observer) g_observer(hwnd, idAni, *from, *to);
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") return TRUE;
  auto* outline = new Outline;
  outline->setGeometry(ToQRect(*from));
  outline->show();
  auto* move = new QVariantAnimation(outline);
  move->setStartValue(ToQRect(*from));
  move->setEndValue(ToQRect(*to));
  move->setDuration(200);
  QObject::connect(move, &QVariantAnimation::valueChanged,
                   [outline](const QVariant& value) { outline->setGeometry(value.toRect()); });
  QObject::connect(move, &QVariantAnimation::finished, [outline] { outline->close(); });
  move->start(QAbstractAnimation::DeleteWhenStopped);
  return TRUE;
}

namespace plat::ui {
void SetAnimatedRectsObserver(AnimatedRectsObserver observer) { g_observer = std::move(observer); }
}  // namespace plat::ui
