// Draws the default skin from skin.def: one small original picture per image
// (flat shapes and gradients in one blue theme, picture buttons with a glyph
// or a short caption) and the skin index im.smf.
// Usage: MakeSkin <skin.def> <output folder> [<cursor folder>]; writes
// <output>/im.smf and <output>/im/*.png, and with a cursor folder Widgetry's
// four cursor pictures there. Run at build time.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

const QColor kKeyGrey(128, 128, 128);  // transparent colour of button pictures

// A hue shift per item, so that neighbouring pictures can be told apart.
int Shift(const QString& name) {
  unsigned h = 2166136261u;
  for (QChar c : name) h = (h ^ c.unicode()) * 16777619u;
  return static_cast<int>(h % 40) - 20;
}

QColor Theme(int shift, int lightness) { return QColor::fromHsl((210 + shift + 360) % 360, 150, lightness); }

void Title(QPainter& p, int w, int h, int s) {
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, Theme(s, 150));
  g.setColorAt(1, Theme(s, 90));
  p.fillRect(0, 0, w, h, g);
  p.setPen(Theme(s, 200));
  p.drawLine(1, 1, w - 2, 1);
  p.setPen(Theme(s, 50));
  p.drawRect(0, 0, w - 1, h - 1);
  // Corner marks that a stretched corner would distort.
  p.fillRect(2, 2, 4, 4, Theme(s, 220));
  p.fillRect(w - 6, 2, 4, 4, Theme(s, 220));
}

void Frame(QPainter& p, int w, int h, int s, bool panel) {
  p.fillRect(0, 0, w, h, panel ? QColor(244, 248, 252) : Theme(s, 225));
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, Theme(s, panel ? 235 : 200));
  g.setColorAt(1, Theme(s, panel ? 215 : 170));
  p.fillRect(3, 3, w - 6, h - 6, g);
  p.setPen(Theme(s, 70));
  p.drawRect(0, 0, w - 1, h - 1);
  p.setPen(Theme(s, 160));
  p.drawRect(2, 2, w - 5, h - 5);
  for (QPoint c : {QPoint(1, 1), QPoint(w - 3, 1), QPoint(1, h - 3), QPoint(w - 3, h - 3)}) {
    p.fillRect(c.x(), c.y(), 2, 2, Theme(s, 40));
  }
}

void Bar(QPainter& p, int w, int h, int s) {
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, Theme(s, 230));
  g.setColorAt(0.5, Theme(s, 200));
  g.setColorAt(1, Theme(s, 180));
  p.fillRect(0, 0, w, h, g);
  p.setPen(Theme(s, 120));
  p.drawLine(0, h - 1, w - 1, h - 1);
}

void Fill(QPainter& p, int w, int h, int s) {
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, Theme(s, 240));
  g.setColorAt(1, Theme(s, 215));
  p.fillRect(0, 0, w, h, g);
}

void Edge(QPainter& p, int w, int h, int s) {
  QLinearGradient g(0, 0, w > h ? 0 : w, w > h ? h : 0);
  g.setColorAt(0, Theme(s, 80));
  g.setColorAt(1, Theme(s, 130));
  p.fillRect(0, 0, w, h, g);
}

// States: normal, hovered, pressed, focused, disabled (as many as asked).
void Strip(QPainter& p, int w, int h, int states, int s, const QColor& key = kKeyGrey) {
  const int light[5] = {170, 195, 120, 180, 200};
  p.fillRect(0, 0, w * states, h, key);
  for (int i = 0; i < states; ++i) {
    QRectF r(i * w + 0.5, 0.5, w - 1, h - 1);
    QLinearGradient g(0, 0, 0, h);
    const bool disabled = i == 4;
    g.setColorAt(0, disabled ? QColor(225, 225, 225) : Theme(s, light[i] + 40));
    g.setColorAt(1, disabled ? QColor(190, 190, 190) : Theme(s, light[i] - 20));
    QPainterPath path;
    path.addRoundedRect(r, 3, 3);
    p.fillPath(path, g);
    p.setPen(disabled ? QColor(150, 150, 150) : Theme(s, 60));
    p.drawPath(path);
  }
}

// A round badge per state, each state in a colour of its own; with a key
// colour the badges stand on it (the owner leaves that colour out).
void Glyph(QPainter& p, int w, int h, int states, int s, const QColor* key = nullptr) {
  if (key) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(0, 0, w * states, h, *key);
  }
  for (int i = 0; i < states; ++i) {
    p.setBrush(Theme(s + i * 30, 120 + i * 20));
    p.setPen(Theme(s, 50));
    p.drawEllipse(QRectF(i * w + 1.5, 1.5, w - 3, h - 3));
  }
}

// The mark of a picture button, drawn into every state frame: a glyph by
// name, or with "text:" a short caption. Dark ink on the enabled states,
// grey on the fifth (disabled) one. The "off" forms of a switch carry a cross
// in `alert` (red where enabled), so off never reads as a shade of on.
void MarkGlyph(QPainter& p, const QRectF& box, const QString& mark, const QColor& ink, const QColor& alert) {
  const double s = std::min(box.width(), box.height()) * 0.72;
  const QRectF g(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
  auto at = [&g](double x, double y) { return QPointF(g.left() + x * g.width(), g.top() + y * g.height()); };
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(ink, std::max(1.5, s / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (mark.startsWith("text:")) {
    QFont font;
    font.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC", "DejaVu Sans"});
    font.setPixelSize(std::max(9, static_cast<int>(box.height() * 0.5)));
    font.setBold(true);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, mark.mid(5));
  } else if (mark == "person") {  // contacts: head and shoulders
    p.setBrush(ink);
    p.drawEllipse(QRectF(at(0.33, 0.02), at(0.67, 0.40)));
    QPainterPath body;
    body.moveTo(at(0.08, 1.0));
    body.cubicTo(at(0.08, 0.55), at(0.92, 0.55), at(0.92, 1.0));
    body.closeSubpath();
    p.drawPath(body);
  } else if (mark == "screen") {  // rooms: a screen on a stand
    p.drawRoundedRect(QRectF(at(0.02, 0.08), at(0.98, 0.72)), 2, 2);
    p.drawLine(at(0.5, 0.72), at(0.5, 0.92));
    p.drawLine(at(0.22, 0.94), at(0.78, 0.94));
    p.setBrush(ink);
    p.drawPolygon(QPolygonF({at(0.4, 0.24), at(0.66, 0.4), at(0.4, 0.56)}));
  } else if (mark == "die") {  // games: a die showing five
    p.drawRoundedRect(QRectF(at(0.06, 0.06), at(0.94, 0.94)), 3, 3);
    p.setBrush(ink);
    const double d = 0.16;
    for (QPointF c : {at(0.3, 0.3), at(0.7, 0.3), at(0.5, 0.5), at(0.3, 0.7), at(0.7, 0.7)})
      p.drawEllipse(c, d * g.width() / 2, d * g.height() / 2);
  } else if (mark == "menu") {  // three lines
    for (double y : {0.2, 0.5, 0.8}) p.drawLine(at(0.08, y), at(0.92, y));
  } else if (mark == "find") {  // a magnifier
    p.drawEllipse(QRectF(at(0.05, 0.05), at(0.65, 0.65)));
    pen.setWidthF(pen.widthF() * 1.6);
    p.setPen(pen);
    p.drawLine(at(0.6, 0.6), at(0.95, 0.95));
  } else if (mark == "status") {  // a green light and a drop-down arrow
    p.setBrush(QColor(40, 170, 60));
    p.drawEllipse(QRectF(at(0.0, 0.15), at(0.62, 0.85)));
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({at(0.72, 0.4), at(1.05, 0.4), at(0.885, 0.65)}));
  } else if (mark == "camera") {  // video
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(at(0.0, 0.25), at(0.66, 0.78)), 2, 2);
    p.drawPolygon(QPolygonF({at(0.68, 0.5), at(1.0, 0.28), at(1.0, 0.75)}));
  } else if (mark == "file") {  // a page with a folded corner
    QPolygonF page({at(0.18, 0.02), at(0.62, 0.02), at(0.85, 0.25), at(0.85, 0.98), at(0.18, 0.98)});
    p.setBrush(QColor(250, 250, 250));
    p.drawPolygon(page);
    p.drawPolyline(QPolygonF({at(0.62, 0.02), at(0.62, 0.25), at(0.85, 0.25)}));
    for (double y : {0.5, 0.7}) p.drawLine(at(0.32, y), at(0.72, y));
  } else if (mark == "close") {
    p.drawLine(at(0.18, 0.18), at(0.82, 0.82));
    p.drawLine(at(0.82, 0.18), at(0.18, 0.82));
  } else if (mark == "min") {  // a bar along the bottom
    p.drawLine(at(0.12, 0.8), at(0.88, 0.8));
  } else if (mark == "max") {
    p.drawRect(QRectF(at(0.12, 0.12), at(0.88, 0.88)));
    p.drawLine(at(0.12, 0.2), at(0.88, 0.2));
  } else if (mark == "restore") {
    p.drawRect(QRectF(at(0.32, 0.1), at(0.92, 0.62)));
    p.drawRect(QRectF(at(0.08, 0.38), at(0.68, 0.9)));
  } else if (mark == "up" || mark == "down") {
    p.setBrush(ink);
    const bool up = mark == "up";
    p.drawPolygon(QPolygonF({at(0.12, up ? 0.72 : 0.28), at(0.88, up ? 0.72 : 0.28), at(0.5, up ? 0.22 : 0.78)}));
  } else if (mark == "speaker" || mark == "speakeroff") {
    // A loudspeaker; on, sound waves leave it; off, a cross stands there.
    p.setBrush(ink);
    p.drawPolygon(QPolygonF({at(0.04, 0.36), at(0.24, 0.36), at(0.5, 0.1), at(0.5, 0.9), at(0.24, 0.64),
                             at(0.04, 0.64)}));
    p.setBrush(Qt::NoBrush);
    if (mark == "speaker") {
      p.drawArc(QRectF(at(0.4, 0.3), at(0.8, 0.7)), -50 * 16, 100 * 16);
      p.drawArc(QRectF(at(0.36, 0.08), at(1.0, 0.92)), -50 * 16, 100 * 16);
    } else {
      pen.setColor(alert);
      pen.setWidthF(pen.widthF() * 1.8);
      p.setPen(pen);
      p.drawLine(at(0.62, 0.26), at(1.02, 0.74));
      p.drawLine(at(1.02, 0.26), at(0.62, 0.74));
    }
  } else if (mark == "mic" || mark == "micoff") {
    // A microphone on its stand; off, struck through.
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(at(0.36, 0.0), at(0.64, 0.56)), g.width() * 0.14, g.width() * 0.14);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(at(0.2, 0.2), at(0.8, 0.74)), 180 * 16, 180 * 16);
    p.drawLine(at(0.5, 0.74), at(0.5, 0.92));
    p.drawLine(at(0.3, 0.96), at(0.7, 0.96));
    if (mark == "micoff") {
      pen.setColor(alert);
      pen.setWidthF(pen.widthF() * 1.8);
      p.setPen(pen);
      p.drawLine(at(0.06, 0.06), at(0.94, 0.94));
    }
  } else if (mark == "message") {  // an envelope
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRectF(at(0.02, 0.18), at(0.98, 0.82)));
    p.drawPolyline(QPolygonF({at(0.02, 0.18), at(0.5, 0.56), at(0.98, 0.18)}));
  } else if (mark == "open") {  // a window with an arrow leaving it: show the whole thing
    p.drawPolyline(QPolygonF({at(0.45, 0.18), at(0.06, 0.18), at(0.06, 0.94), at(0.82, 0.94), at(0.82, 0.55)}));
    p.drawLine(at(0.38, 0.62), at(0.92, 0.08));
    p.setBrush(ink);
    p.drawPolygon(QPolygonF({at(0.98, 0.02), at(0.6, 0.06), at(0.94, 0.4)}));
  } else if (mark == "more") {  // two arrows to the right
    p.setBrush(ink);
    p.drawPolygon(QPolygonF({at(0.08, 0.2), at(0.46, 0.5), at(0.08, 0.8)}));
    p.drawPolygon(QPolygonF({at(0.54, 0.2), at(0.92, 0.5), at(0.54, 0.8)}));
  }
  p.restore();
}

bool Draw(const QString& style, const QString& name, int w, int h, int states, const QString& file,
          const QString& mark = QString()) {
  const bool alpha = style == "glyph";
  const QColor key125(125, 125, 125);
  QImage image(w * states, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  image.fill(alpha ? Qt::transparent : Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, style == "strip" || style == "glyph");
  const int s = Shift(name);
  if (style == "title") {
    Title(p, w, h, s);
  } else if (style == "frame" || style == "panel") {
    Frame(p, w, h, s, style == "panel");
  } else if (style == "bar") {
    Bar(p, w, h, s);
  } else if (style == "fill") {
    Fill(p, w, h, s);
  } else if (style == "edge") {
    Edge(p, w, h, s);
  } else if (style == "strip") {
    Strip(p, w, h, states, s);
  } else if (style == "blackstrip") {
    Strip(p, w, h, states, s, Qt::black);
  } else if (style == "glyph") {
    Glyph(p, w, h, states, s);
  } else if (style == "keyglyph125") {
    Glyph(p, w, h, states, s, &key125);
  } else if (style == "keyglyph128") {
    Glyph(p, w, h, states, s, &kKeyGrey);
  } else {
    return false;
  }
  if (!mark.isEmpty()) {
    for (int i = 0; i < states; ++i) {
      const QColor ink = i == 4 ? QColor(135, 135, 135) : QColor(25, 40, 75);
      const QColor alert = i == 4 ? QColor(135, 135, 135) : QColor(210, 30, 30);
      MarkGlyph(p, QRectF(i * w, 0, w, h), mark, ink, alert);
    }
  }
  p.end();
  return image.save(file, "PNG");
}

}  // namespace

// Widgetry's cursors, 32x32 with transparency: a pointing hand, the
// splitter's two double arrows and a "not allowed" sign.
bool DrawCursors(const QString& folder) {
  QDir().mkpath(folder);
  auto make = [&folder](const char* name, auto paint) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::white);
    paint(p);
    p.end();
    return image.save(folder + "/" + name);
  };
  auto doubleArrow = [](QPainter& p, bool horizontal) {
    QPolygonF arrow;
    for (QPointF pt : {QPointF(2, 16), QPointF(9, 9), QPointF(9, 13), QPointF(23, 13), QPointF(23, 9),
                       QPointF(30, 16), QPointF(23, 23), QPointF(23, 19), QPointF(9, 19), QPointF(9, 23)}) {
      arrow << (horizontal ? pt : QPointF(pt.y(), pt.x()));
    }
    p.drawPolygon(arrow);
  };
  return make("hand.png",
              [](QPainter& p) {
                QPainterPath hand;
                hand.addRoundedRect(QRectF(9, 2, 5, 16), 2.5, 2.5);
                hand.addRoundedRect(QRectF(7, 13, 18, 16), 4, 4);
                p.drawPath(hand.simplified());
              }) &&
         make("splith.png", [&](QPainter& p) { doubleArrow(p, true); }) &&
         make("splitv.png", [&](QPainter& p) { doubleArrow(p, false); }) &&
         make("no.png", [](QPainter& p) {
           p.setPen(QPen(QColor(200, 0, 0), 3));
           p.setBrush(Qt::NoBrush);
           p.drawEllipse(QRectF(5, 5, 22, 22));
           p.drawLine(QPointF(9, 23), QPointF(23, 9));
         });
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: MakeSkin <skin.def> <output folder> [<cursor folder>]\n");
    return 2;
  }
  if (argc == 4 && !DrawCursors(QString::fromLocal8Bit(argv[3]))) {
    std::fprintf(stderr, "MakeSkin: cannot write the cursors to %s\n", argv[3]);
    return 1;
  }
  QFile def(QString::fromLocal8Bit(argv[1]));
  if (!def.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::fprintf(stderr, "MakeSkin: cannot read %s\n", argv[1]);
    return 1;
  }
  const QString out = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(out + "/im");
  QFile index(out + "/im.smf");
  if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return 1;
  QTextStream smf(&index);
  smf << "vernizo-skin 1\n# The default skin, drawn by MakeSkin.\n";

  // Items collect their statements first, since skin.def may name one item
  // on several lines that are not together.
  QStringList order;
  QMap<QString, QStringList> items;
  int lineNo = 0;
  while (!def.atEnd()) {
    ++lineNo;
    const QString line = QString::fromUtf8(def.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QStringList f = line.split(' ', Qt::SkipEmptyParts);
    auto bad = [&]() {
      std::fprintf(stderr, "MakeSkin: %s:%d: bad line\n", argv[1], lineNo);
      return 1;
    };
    if (f.size() < 4) return bad();
    const QString& item = f[1];
    if (!items.contains(item)) order << item;
    if (f[0] == "image" && (f.size() == 8 || f.size() == 9)) {
      const QString file = f[2] == "ImageName" ? item + ".png" : item + "_" + f[2] + ".png";
      const QString mark = f.size() == 9 ? f[8] : QString();
      if (!Draw(f[3], item + f[2], f[4].toInt(), f[5].toInt(), f[6].toInt(), out + "/im/" + file, mark))
        return bad();
      items[item] << "image " + f[2] + " im/" + file + (f[7] == "-" ? QString() : " " + f[7]);
    } else if (f[0] == "color") {
      items[item] << "color " + f[2] + " " + f[3];
    } else if (f[0] == "text") {
      items[item] << "text " + f[2] + " " + f.mid(3).join(' ');
    } else {
      return bad();
    }
  }
  for (const QString& item : order) {
    smf << "\n[" << item << "]\n";
    for (const QString& s : items[item]) smf << s << "\n";
  }
  return 0;
}
