// Draws the lobby's given pictures: small original flat art.
//   <out>/Lobby/Skins/Skin2/  the caption and dialog button strips (five
//                             frames each: normal, pressed, disabled, hover,
//                             checked; magenta is transparent), the
//                             friend-group dialog's buttons (FriendList/),
//                             the splitter's button and Skin.ini; the main
//                             window's logos (logo.bmp, Velmoralogo.bmp),
//                             its header buttons and the membership
//                             pictures Gif/2.gif, 12, 22, 32
//   <out>/Lobby/              the skin list (Skins/Skin.ini), the skins
//                             Skin0..Skin2 with their Skin.ini and desk
//                             picture Table/table12.png, and the lobby's
//                             own empty game.ini, LocalInfo.ini and
//                             LocalArea.ini; the desk view's ready
//                             button, waiting picture and Table/Table.ini
//   <out>/res/tableskin/      Tableskin's bitmap resources by number: the
//                             frame pieces (their outer corners magenta),
//                             the caption band pieces, the title icon and
//                             the tree's icons (2030..2052 .png)
//   <out>/res/ludora/         the lobby's bitmaps by number (the desk
//                             view's ready and lock icons, the game
//                             download windows' backgrounds)
// Usage: MakeLobbyPictures <program folder>. Run at build time.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <cstdio>
#include <functional>
#include <tuple>

namespace {

const QColor kMagenta(255, 0, 255);
const QColor kNearMagenta(255, 77, 255);  // 0xFF4DFF, cut like magenta

QString g_skin;
QString g_res;

bool Save(const QImage& image, const QString& path) {
  if (image.save(path)) return true;
  std::fprintf(stderr, "MakeLobbyPictures: cannot write %s\n", qPrintable(path));
  return false;
}

// ---- frames ----

struct Theme {
  QColor bandTop, bandBottom, border, side, centre;
};

const Theme kStandard{QColor(70, 130, 200), QColor(30, 80, 150), QColor(20, 50, 100), QColor(40, 95, 165),
                      QColor(236, 242, 250)};
const Theme kBanded{QColor(60, 160, 150), QColor(20, 110, 100), QColor(10, 60, 55), QColor(30, 120, 110),
                    QColor(238, 248, 246)};

void Band(QImage& img, const Theme& t) {
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, img.height());
  g.setColorAt(0, t.bandTop);
  g.setColorAt(1, t.bandBottom);
  p.fillRect(img.rect(), g);
  p.setPen(t.border);
  p.drawLine(0, 0, img.width() - 1, 0);
}

// Rounds the outer corner of a corner piece: the pixels outside a radius of
// four become magenta, the rim pixels near-magenta.
void CutCorner(QImage& img, bool right, bool bottom) {
  for (int dy = 0; dy < 4; ++dy)
    for (int dx = 0; dx < 4; ++dx) {
      const int d2 = (4 - dx) * (4 - dx) + (4 - dy) * (4 - dy);
      const int x = right ? img.width() - 1 - dx : dx;
      const int y = bottom ? img.height() - 1 - dy : dy;
      if (d2 > 18) img.setPixelColor(x, y, kMagenta);
      else if (d2 > 13) img.setPixelColor(x, y, kNearMagenta);
    }
}

QImage Piece(int w, int h, const std::function<void(QPainter&, QImage&)>& draw) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  draw(p, img);
  return img;
}

// Nine pieces in the order top-left, top, top-right, left, centre, right,
// bottom-left, bottom, bottom-right, to the given resource numbers.
bool Frame(const Theme& t, int top, const int ids[9]) {
  const int side = 6, bottom = 6;
  auto sideFill = [&](QPainter& p, QImage& img, bool right) {
    p.fillRect(img.rect(), t.side);
    p.setPen(t.border);
    const int x = right ? img.width() - 1 : 0;
    p.drawLine(x, 0, x, img.height() - 1);
  };
  auto bottomFill = [&](QPainter& p, QImage& img) {
    p.fillRect(img.rect(), t.side);
    p.setPen(t.border);
    p.drawLine(0, img.height() - 1, img.width() - 1, img.height() - 1);
  };
  QImage tl = Piece(side, top, [&](QPainter& p, QImage& img) {
    p.end();
    Band(img, t);
    QPainter q(&img);
    q.setPen(t.border);
    q.drawLine(0, 0, 0, img.height() - 1);
  });
  CutCorner(tl, false, false);
  QImage tr = tl.mirrored(true, false);
  QImage topEdge = Piece(8, top, [&](QPainter& p, QImage& img) {
    p.end();
    Band(img, t);
  });
  QImage left = Piece(side, 8, [&](QPainter& p, QImage& img) { sideFill(p, img, false); });
  QImage right = Piece(side, 8, [&](QPainter& p, QImage& img) { sideFill(p, img, true); });
  QImage centre = Piece(8, 8, [&](QPainter& p, QImage& img) { p.fillRect(img.rect(), t.centre); });
  QImage bl = Piece(side, bottom, [&](QPainter& p, QImage& img) {
    bottomFill(p, img);
    p.drawLine(0, 0, 0, img.height() - 1);
  });
  CutCorner(bl, false, true);
  QImage br = bl.mirrored(true, false);
  QImage bottomEdge = Piece(8, bottom, [&](QPainter& p, QImage& img) { bottomFill(p, img); });
  const QImage* pieces[9] = {&tl, &topEdge, &tr, &left, &centre, &right, &bl, &bottomEdge, &br};
  bool ok = true;
  for (int i = 0; i < 9; ++i) ok = Save(*pieces[i], g_res + QStringLiteral("/%1.bmp").arg(ids[i])) && ok;
  return ok;
}

// The banded frame's band: the main window's dark header under the logo, the
// top buttons and the white links, from the caption down to its panes (90).
// The left piece, drawn at its own width, holds a light card for the
// player's figure, black name and membership area; the right piece stretches.
const QColor kHeaderTop(18, 96, 90);
const QColor kHeaderBottom(8, 50, 56);
constexpr int kHeaderBandHeight = 66;

bool BandPieces() {
  const int h = kHeaderBandHeight;
  auto band = [&](int w) {
    return Piece(w, h, [&](QPainter& p, QImage& img) {
      QLinearGradient g(0, 0, 0, h);
      g.setColorAt(0, kHeaderTop);
      g.setColorAt(1, kHeaderBottom);
      p.fillRect(img.rect(), g);
      p.setPen(QColor(90, 150, 140));
      p.drawLine(0, h - 1, img.width() - 1, h - 1);
    });
  };
  QImage left = band(300), right = band(8), wide = band(304);
  {
    QPainter p(&left);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath card;
    card.addRoundedRect(QRectF(4.5, 30.5, 291, 34), 4, 4);
    p.fillPath(card, QColor(236, 246, 244));
    p.setPen(QColor(120, 180, 170));
    p.drawPath(card);
  }
  {
    QPainter p(&wide);
    p.setPen(QColor(30, 120, 112));
    for (int x = 0; x < 304; x += 16) p.drawLine(x, 4, x + 8, h - 5);
  }
  return Save(wide, g_res + "/2055.bmp") && Save(left, g_res + "/2056.bmp") && Save(right, g_res + "/2057.bmp");
}

// ---- buttons ----

// A strip of five frames of w x h on magenta; `glyph` draws each frame's
// sign in the frame's rectangle.
bool StripAt(const QString& path, int w, int h, const std::function<void(QPainter&, const QRectF&)>& glyph);
bool Strip(const QString& name, int w, int h, const std::function<void(QPainter&, const QRectF&)>& glyph) {
  return StripAt(g_skin + "/" + name, w, h, glyph);
}

// The same strip written to `path`.
bool StripAt(const QString& path, int w, int h, const std::function<void(QPainter&, const QRectF&)>& glyph) {
  QImage img(w * 5, h, QImage::Format_RGB32);
  img.fill(kMagenta);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor faces[5] = {QColor(60, 120, 190), QColor(30, 70, 130), QColor(160, 160, 160), QColor(110, 170, 235),
                           QColor(230, 160, 40)};
  for (int i = 0; i < 5; ++i) {
    const QRect r(i * w, 0, w, h);
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.fillPath(path, faces[i]);
    p.setPen(QColor(255, 255, 255));
    glyph(p, QRectF(r).adjusted(4, 4, -4, -4));
  }
  p.end();
  return Save(img, path);
}

// A strip's sign: `text` in 12-pixel type, centred in the frame's rectangle
// grown by `grow` on every side.
std::function<void(QPainter&, const QRectF&)> Caption(const QString& text, int grow = 0) {
  return [text, grow](QPainter& p, const QRectF& r) {
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    p.drawText(r.adjusted(-grow, -grow, grow, grow), Qt::AlignCenter, text);
  };
}

bool Buttons() {
  const int w = 19, h = 17;
  bool ok = true;
  ok = Strip("BtnNewClose.bmp", w, h, [](QPainter& p, const QRectF& r) {
         p.drawLine(r.topLeft(), r.bottomRight());
         p.drawLine(r.topRight(), r.bottomLeft());
       }) && ok;
  ok = Strip("BtnNewMin.bmp", w, h, [](QPainter& p, const QRectF& r) {
         p.drawLine(QPointF(r.left(), r.bottom()), r.bottomRight());
       }) && ok;
  ok = Strip("BtnNewMax.bmp", w, h, [](QPainter& p, const QRectF& r) { p.drawRect(r); }) && ok;
  ok = Strip("BtnNewMaxRestore.bmp", w, h, [](QPainter& p, const QRectF& r) {
         p.drawRect(r.adjusted(3, 0, 0, -3));
         p.drawRect(r.adjusted(0, 3, -3, 0));
       }) && ok;
  ok = Strip("Btn_Ok.bmp", 60, 22, [](QPainter& p, const QRectF& r) {
         const QPointF c = r.center();
         p.drawLine(c + QPointF(-6, 0), c + QPointF(-2, 4));
         p.drawLine(c + QPointF(-2, 4), c + QPointF(6, -4));
       }) && ok;
  ok = Strip("Btn_Cancle.bmp", 60, 22, [](QPainter& p, const QRectF& r) {
         const QPointF c = r.center();
         p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
         p.drawLine(c + QPointF(5, -5), c + QPointF(-5, 5));
       }) && ok;
  // The friend-group dialog's own pair, in the skin's friend-list folder.
  ok = QDir().mkpath(g_skin + "/FriendList") && ok;
  ok = Strip("FriendList/BtnOK.bmp", 60, 22, [](QPainter& p, const QRectF& r) {
         const QPointF c = r.center();
         p.drawLine(c + QPointF(-6, 0), c + QPointF(-2, 4));
         p.drawLine(c + QPointF(-2, 4), c + QPointF(6, -4));
       }) && ok;
  ok = Strip("FriendList/BtnCancel.bmp", 60, 22, [](QPainter& p, const QRectF& r) {
         const QPointF c = r.center();
         p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
         p.drawLine(c + QPointF(5, -5), c + QPointF(-5, 5));
       }) && ok;
  ok = Strip("BtnSplitter.bmp", 8, 40, [](QPainter& p, const QRectF& r) {
         const QPointF c = r.center();
         p.drawLine(c + QPointF(1, -4), c + QPointF(-1, 0));
         p.drawLine(c + QPointF(-1, 0), c + QPointF(1, 4));
       }) && ok;
  return ok;
}

bool Icon() {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(250, 200, 60));
  p.setPen(QColor(150, 100, 20));
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  p.setBrush(QColor(150, 100, 20));
  p.drawEllipse(QRectF(5, 5, 2, 2));
  p.drawEllipse(QRectF(9, 9, 2, 2));
  p.end();
  return Save(img, g_res + "/2029.png");
}

// Tableskin's tree icons 2030..2052 (2029 is the title icon above): small
// flat signs on a transparent ground, each its own colour and shape; 2046
// and 2047 are the tree's expand widget, a dark green triangle pointing
// right (collapsed) and down (expanded).
bool TreeIcons() {
  bool ok = true;
  for (int id = 2030; id <= 2052; ++id) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (id == 2046 || id == 2047) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(20, 110, 40));
      QPolygon tri;
      if (id == 2046) tri << QPoint(5, 3) << QPoint(12, 8) << QPoint(5, 13);
      else tri << QPoint(3, 5) << QPoint(13, 5) << QPoint(8, 12);
      p.drawPolygon(tri);
    } else {
      const int n = id - 2030;
      const QColor face = QColor::fromHsv((n * 37) % 360, 150, 220);
      p.setPen(face.darker(160));
      p.setBrush(face);
      switch (n % 3) {
        case 0: p.drawRect(2, 2, 11, 11); break;
        case 1: p.drawEllipse(2, 2, 11, 11); break;
        default: p.drawRoundedRect(QRectF(1.5, 3.5, 12, 9), 2, 2); break;
      }
    }
    p.end();
    ok = Save(img, g_res + QStringLiteral("/%1.png").arg(id)) && ok;
  }
  return ok;
}

bool SkinIni() {
  QFile f(g_skin + "/Skin.ini");
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // Offsets of the caption buttons: x leftwards from the right edge, y down
  // from the top.
  f.write("[BaseDialog]\r\n"
          "BtnClosePos=25,4\r\n"
          "BtnMaxPos=47,4\r\n"
          "BtnMaxRestorePos=47,4\r\n"
          "BtnMinPos=69,4\r\n");
  return true;
}

// The skin list and the skins the menu offers: Skin2 is the full skin,
// Skin0 and Skin1 differ from it in the desk picture's colours.
struct SkinColours {
  const char* folder;
  const char* name;
  QColor cloth, rim, chair;
};
const SkinColours kSkins[] = {
    {"Skin0", "Blue", QColor(50, 100, 170), QColor(120, 80, 40), QColor(90, 60, 30)},
    {"Skin1", "Red", QColor(160, 50, 50), QColor(110, 70, 35), QColor(80, 55, 25)},
    {"Skin2", "Green", QColor(40, 130, 70), QColor(130, 90, 45), QColor(95, 65, 30)},
};

// The desk the desk view draws in every cell: a table with a seat on each
// side, on a transparent ground; its size is the size of a cell. A game's
// desk is laid out from 120 px left of the cell's middle and is 200 x 160
// (the dice game's), so a cell 240 wide and 170 high holds it whole without
// reaching its neighbours; the shapes stand where that desk's do.
bool DeskPicture(const SkinColours& c, const QString& folder) {
  QImage img(240, 170, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(c.chair);
  p.drawRoundedRect(QRectF(80, 5, 40, 40), 5, 5);
  p.drawRoundedRect(QRectF(80, 125, 40, 40), 5, 5);
  p.drawRoundedRect(QRectF(0, 65, 40, 40), 5, 5);
  p.drawRoundedRect(QRectF(160, 65, 40, 40), 5, 5);
  p.setBrush(c.rim);
  p.drawRoundedRect(QRectF(46, 49, 108, 72), 10, 10);
  p.setBrush(c.cloth);
  p.drawRoundedRect(QRectF(52, 55, 96, 60), 8, 8);
  p.end();
  return QDir().mkpath(folder + "/Table") && Save(img, folder + "/Table/table12.png");
}

bool WriteFile(const QString& path, const QByteArray& text, bool append = false) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate))) {
    std::fprintf(stderr, "MakeLobbyPictures: cannot write %s\n", qPrintable(path));
    return false;
  }
  return f.write(text) == text.size();
}

bool Skins(const QString& lobby) {
  bool ok = WriteFile(lobby + "/Skins/Skin.ini", "[DefaultSkin]\r\nName=Skin2\r\n[Main]\r\nSkinCount=3\r\n");
  for (const SkinColours& c : kSkins) {
    const QString folder = lobby + "/Skins/" + c.folder;
    ok = QDir().mkpath(folder) && ok;
    // Skin2's Skin.ini also holds its layout sections, written before.
    const bool full = QString(c.folder) == "Skin2";
    ok = WriteFile(folder + "/Skin.ini", QByteArray("[Main]\r\nSkinName=") + c.name + "\r\n", full) && ok;
    ok = DeskPicture(c, folder) && ok;
  }
  // The lobby's own files start empty: no games, areas or recent games yet.
  for (const char* name : {"game.ini", "LocalInfo.ini", "LocalArea.ini"}) ok = WriteFile(lobby + "/" + name, "") && ok;
  return ok;
}

// The wait window: its background with a frame, a text band and an empty
// progress trough; the striped strip that moves through the trough; where
// both go and where the desk picture is drawn ([WaitLoading] of Skin.ini).
constexpr int kWaitWidth = 360;
constexpr int kWaitHeight = 110;
constexpr int kProgressX = 110, kProgressY = 78, kProgressWidth = 220, kProgressHeight = 10;

bool WaitPictures() {
  QImage bk(kWaitWidth, kWaitHeight, QImage::Format_RGB32);
  {
    QPainter p(&bk);
    QLinearGradient g(0, 0, 0, kWaitHeight);
    g.setColorAt(0, QColor(232, 240, 250));
    g.setColorAt(1, QColor(196, 214, 238));
    p.fillRect(bk.rect(), g);
    p.setPen(QColor(40, 95, 165));
    p.drawRect(0, 0, kWaitWidth - 1, kWaitHeight - 1);
    p.fillRect(QRect(1, 1, kWaitWidth - 2, 6), QColor(70, 130, 200));
    p.fillRect(QRect(kProgressX - 1, kProgressY - 1, kProgressWidth + 2, kProgressHeight + 2), QColor(40, 95, 165));
    p.fillRect(QRect(kProgressX, kProgressY, kProgressWidth, kProgressHeight), QColor(250, 250, 250));
  }
  // Twenty pixels wider than the trough: the window shows a window of it that
  // moves 2 pixels a tick.
  QImage bar(kProgressWidth + 20, kProgressHeight, QImage::Format_RGB32);
  {
    QPainter p(&bar);
    p.fillRect(bar.rect(), QColor(60, 170, 90));
    for (int x = 0; x < bar.width(); x += 20) p.fillRect(QRect(x, 0, 10, kProgressHeight), QColor(30, 120, 60));
  }
  const QByteArray ini = QByteArray("[WaitLoading]\r\nProgressPos=") + QByteArray::number(kProgressX) + "," +
                         QByteArray::number(kProgressY) + "," + QByteArray::number(kProgressWidth) +
                         "\r\nLogoRect=14,52,68,104\r\n";
  return Save(bk, g_skin + "/LoadingBK.bmp") && Save(bar, g_skin + "/LoadingProgressBar.bmp") &&
         WriteFile(g_skin + "/Skin.ini", ini, true);
}

// The desk view's files: the ready button on a desk (a strip of five 40 x 20
// frames), the waiting picture, the grid's background and the lock's place
// on a desk ([DeskView] of Skin.ini, Table/Table.ini), and the lobby's two
// bitmap resources by number: the ready icon beside a ready player (13 wide)
// and the lock icon of a desk with a password, magenta transparent.
bool DeskViewFiles(const QString& out) {
  bool ok = Strip("BtnReadyOnDesk.bmp", 40, 20, [](QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    p.drawLine(c + QPointF(-7, 0), c + QPointF(-2, 5));
    p.drawLine(c + QPointF(-2, 5), c + QPointF(7, -5));
  });
  QImage wait(160, 40, QImage::Format_ARGB32);
  wait.fill(Qt::transparent);
  {
    QPainter p(&wait);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 130, 200));
    p.drawRoundedRect(QRectF(0, 0, 160, 40), 8, 8);
    p.setBrush(QColor(236, 242, 250));
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(56 + i * 24, 20), 6, 6);
  }
  ok = Save(wait, g_skin + "/WaitLoad.png") && ok;
  ok = WriteFile(g_skin + "/Skin.ini",
                 "[DeskView]\r\nBKColor=RGB(188,170,120)\r\n"
                 // The right pane's room view and chat boxes.
                 "Rect=4,50,4,150\r\nChatOut=4,146,4,40\r\nChatIn=4,36,180,8\r\n",
                 true) &&
       ok;
  ok = QDir().mkpath(g_skin + "/Table") && ok;
  ok = WriteFile(g_skin + "/Table/Table.ini", "[TABLE]\r\nLockPos=142,6\r\n") && ok;

  const QString res = out + "/res/ludora";
  ok = QDir().mkpath(res) && ok;
  QImage ready(13, 13, QImage::Format_RGB32);
  ready.fill(QColor(40, 190, 70));
  for (QPoint corner : {QPoint(0, 0), QPoint(12, 0), QPoint(0, 12), QPoint(12, 12)}) ready.setPixelColor(corner, kMagenta);
  {
    QPainter p(&ready);
    p.setPen(QPen(QColor(255, 255, 255), 2));
    p.drawLine(3, 7, 5, 9);
    p.drawLine(5, 9, 10, 3);
  }
  ok = Save(ready, res + "/30014.bmp") && ok;
  QImage lock(14, 16, QImage::Format_RGB32);
  lock.fill(kMagenta);
  {
    QPainter p(&lock);
    p.setPen(QPen(QColor(120, 90, 20), 2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRect(3, 1, 8, 10), 0, 180 * 16);
    p.fillRect(QRect(1, 7, 12, 9), QColor(220, 170, 40));
    p.fillRect(QRect(6, 10, 2, 3), QColor(90, 60, 10));
  }
  ok = Save(lock, res + "/30001.bmp") && ok;
  return ok;
}

// The catalogue's item ids run from 1 to this.
constexpr int kCatalogueItems = 12;

// An item's picture: 60 x 60, its own ground and sign, its id in the corner.
QImage ItemPicture(int id) {
  static const QColor kGround[kCatalogueItems] = {
      {255, 245, 210}, {230, 240, 255}, {255, 240, 200}, {255, 235, 240}, {235, 245, 255}, {245, 235, 255},
      {240, 255, 235}, {225, 250, 250}, {255, 230, 220}, {240, 240, 225}, {230, 255, 240}, {250, 235, 245}};
  static const QColor kSign[kCatalogueItems] = {
      {215, 165, 20}, {40, 90, 200}, {230, 170, 0},  {200, 20, 60},  {240, 225, 190}, {130, 60, 190},
      {210, 160, 40}, {20, 150, 160}, {220, 80, 30}, {110, 110, 60}, {30, 150, 70},  {200, 40, 140}};
  QImage img(60, 60, QImage::Format_RGB32);
  img.fill(kGround[id - 1]);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor sign = kSign[id - 1];
  p.setPen(QPen(sign.darker(160), 2));
  p.setBrush(sign);
  auto poly = [&p](std::initializer_list<QPointF> points) { p.drawPolygon(QPolygonF(points)); };
  switch (id) {
    case 1:  // a coin
      p.drawEllipse(QRectF(12, 10, 36, 36));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(19, 17, 22, 22));
      break;
    case 2:  // a star
      poly({{30, 6}, {36, 22}, {53, 22}, {39, 32}, {45, 49}, {30, 39}, {15, 49}, {21, 32}, {7, 22}, {24, 22}});
      break;
    case 3:  // a crown
      poly({{8, 44}, {8, 16}, {19, 30}, {30, 10}, {41, 30}, {52, 16}, {52, 44}});
      break;
    case 4:  // a rose: petals on a stem
      p.setPen(QPen(QColor(40, 140, 50), 3));
      p.drawLine(QPointF(30, 30), QPointF(30, 54));
      p.setPen(QPen(sign.darker(160), 1.5));
      for (const QPointF c : {QPointF(24, 20), QPointF(36, 20), QPointF(30, 13), QPointF(30, 26)})
        p.drawEllipse(c, 9, 9);
      break;
    case 5:  // an egg
      p.drawEllipse(QRectF(15, 7, 30, 42));
      break;
    case 6:  // a heart
    {
      QPainterPath heart;
      heart.moveTo(30, 50);
      heart.cubicTo(4, 32, 10, 6, 30, 18);
      heart.cubicTo(50, 6, 56, 32, 30, 50);
      p.drawPath(heart);
      break;
    }
    case 7:  // a horn, wide at the bell
      poly({{6, 26}, {30, 22}, {52, 8}, {52, 48}, {30, 34}, {6, 32}});
      break;
    case 8:  // a gem
      poly({{16, 12}, {44, 12}, {54, 24}, {30, 52}, {6, 24}});
      break;
    case 9:  // a flame
    {
      QPainterPath flame;
      flame.moveTo(30, 52);
      flame.cubicTo(8, 50, 12, 26, 30, 6);
      flame.cubicTo(48, 26, 52, 50, 30, 52);
      p.drawPath(flame);
      break;
    }
    case 10:  // a bell
      poly({{18, 42}, {20, 20}, {30, 10}, {40, 20}, {42, 42}, {48, 46}, {12, 46}});
      p.drawEllipse(QRectF(26, 46, 8, 6));
      break;
    case 11:  // a clover
      for (const QPointF c : {QPointF(22, 20), QPointF(38, 20), QPointF(22, 36), QPointF(38, 36)}) p.drawEllipse(c, 9, 9);
      break;
    default:  // 12: a present
      p.drawRect(QRectF(10, 20, 40, 30));
      p.setBrush(sign.darker(160));
      p.drawRect(QRectF(27, 20, 6, 30));
      p.drawRect(QRectF(10, 32, 40, 6));
      break;
  }
  QFont font;
  font.setFamilies({"DejaVu Sans"});
  font.setPixelSize(11);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(40, 40, 60));
  p.drawText(QRectF(36, 44, 22, 14), Qt::AlignRight | Qt::AlignBottom, QString::number(id));
  p.end();
  return img;
}

// The item shop: the buy dialog's and the pop-up's backgrounds, their
// buttons, the pictures of the items the tests' catalogue sells, and the
// buy dialog's layout ([ItemDlg] of Skin.ini).
bool ItemShop(const QString& lobby) {
  bool ok = true;
  QImage bk(420, 360, QImage::Format_RGB32);
  {
    QPainter p(&bk);
    p.fillRect(bk.rect(), QColor(236, 242, 250));
    p.fillRect(QRect(0, 0, 420, 26), QColor(70, 130, 200));
    p.setPen(QColor(40, 95, 165));
    p.drawRect(0, 0, 419, 359);
    p.fillRect(QRect(18, 38, 64, 64), QColor(255, 255, 255));
  }
  ok = Save(bk, g_skin + "/NewItemBackGround.bmp") && ok;
  QImage info(140, 354, QImage::Format_RGB32);
  {
    QPainter p(&info);
    p.fillRect(info.rect(), QColor(250, 246, 230));
    p.setPen(QColor(150, 120, 60));
    p.drawRect(0, 0, 139, 353);
  }
  ok = Save(info, g_skin + "/ItemInfo.bmp") && ok;
  ok = Strip("BtnBuy.bmp", 70, 24, Caption(QStringLiteral(u"购买"))) && ok;
  ok = Strip("BtnPresent.bmp", 70, 24, Caption(QStringLiteral(u"赠送"))) && ok;
  ok = Strip("BtnOK.bmp", 60, 22, Caption(QStringLiteral(u"确定"))) && ok;
  ok = Strip("BtnCancel.bmp", 60, 22, Caption(QStringLiteral(u"取消"))) && ok;
  // The create-desk dialog's buttons.
  ok = Strip("ChipDeskOk.png", 70, 24, Caption(QStringLiteral(u"创建"))) && ok;
  ok = Strip("ChipDeskCancle.png", 70, 24, Caption(QStringLiteral(u"取消"))) && ok;
  // The match sign-up form's buttons.
  ok = Strip("BtnMatchInfo.bmp", 80, 24, Caption(QStringLiteral(u"比赛规则"))) && ok;
  ok = Strip("BtnMatchPartner.bmp", 80, 24, Caption(QStringLiteral(u"指定搭档"))) && ok;
  ok = Strip("BtnMatchSign.bmp", 80, 24, Caption(QStringLiteral(u"报名"))) && ok;
  ok = Strip("BtnMatchRank.bmp", 80, 24, Caption(QStringLiteral(u"比赛成绩"))) && ok;
  ok = Strip("BtnItemInfoUp.bmp", 14, 12, [](QPainter& p, const QRectF& r) {
         p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.center().x(), r.top()));
         p.drawLine(QPointF(r.center().x(), r.top()), r.bottomRight());
       }) && ok;
  ok = Strip("BtnItemInfoDown.bmp", 14, 12, [](QPainter& p, const QRectF& r) {
         p.drawLine(r.topLeft(), QPointF(r.center().x(), r.bottom()));
         p.drawLine(QPointF(r.center().x(), r.bottom()), r.topRight());
       }) && ok;
  // Every item of the catalogue (ids 1 to 12, as the room's item buttons)
  // has a 60 x 60 picture of its own: a ground colour and a sign that no
  // other item shares, and the id small in the corner. Item 3 is the
  // membership (a crown), 4 a rose, 5 an egg, 7 a horn.
  const QString items = lobby + "/Skins/ShareInHall/Items";
  ok = QDir().mkpath(items) && ok;
  for (int id = 1; id <= kCatalogueItems; ++id) ok = Save(ItemPicture(id), items + QStringLiteral("/Item%1.png").arg(id)) && ok;
  const QByteArray ini =
      "[ItemDlg]\r\n"
      "btnBuy=110,322\r\nbtnPresent=240,322\r\nrcView=18,168,402,248\r\nImgPos=20,40\r\n"
      "textTypePos=180,40\r\ntextNamePosLeft=20,108\r\ntextNamePos=180,58\r\ntextPricePos=180,76\r\n"
      "textCurPricePos=180,94\r\ntextMenPricePos=180,112\r\ntextValidDatePos=180,130\r\n"
      "textSubmitPos1=230,262\r\ntextSubmitPos2=230,278\r\ntextSubmitPos3=230,294\r\n"
      "staticType=100,40\r\nstaticName=100,58\r\nstaticPrice=100,76\r\nstaticCurPrice=100,94\r\n"
      "staticMemPrice=100,112\r\nstaticValidatedate=100,130\r\nstaticNum=20,264\r\nstaticSenPassword=20,290\r\n"
      "editNumber=95,262\r\neditPwd=95,288\r\nBKColor=F0FAFF\r\n";
  return WriteFile(g_skin + "/Skin.ini", ini, true) && ok;
}

// The item box: its background, the two cell backgrounds (190 x 96, the
// corners cut to magenta), its buttons, the cells' buttons, the score-reset
// dialog's OK and the box's layout ([MyItemDlg] of Skin.ini). The grid is 400
// wide; the Discard buttons of the left column are narrow so that they stay
// clear of the right column's pictures.
bool MyItemBox() {
  bool ok = true;
  QImage bk(560, 420, QImage::Format_RGB32);
  {
    QPainter p(&bk);
    p.fillRect(bk.rect(), QColor(236, 242, 250));
    p.fillRect(QRect(0, 0, 560, 28), QColor(70, 130, 200));
    p.setPen(QColor(40, 95, 165));
    p.drawRect(0, 0, 559, 419);
    p.drawRect(11, 63, 401, 345);
    p.fillRect(QRect(424, 64, 124, 100), QColor(255, 255, 255));
  }
  ok = Save(bk, g_skin + "/NewMyItemBackGround.bmp") && ok;
  // The two columns' cells are 5 pixels closer than a cell is wide: the
  // picture's first 5 columns are left magenta so that neighbours meet
  // without covering each other.
  auto cell = [](const QColor& fill, const QColor& rim) {
    QImage img(190, 96, QImage::Format_RGB32);
    img.fill(kMagenta);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath path;
    path.addRoundedRect(QRectF(5.5, 0.5, 184, 95), 6, 6);
    p.fillPath(path, fill);
    p.setPen(rim);
    p.drawPath(path);
    p.fillRect(QRect(6, 3, 71, 75), QColor(255, 255, 255));
    return img;
  };
  ok = Save(cell(QColor(255, 226, 170), QColor(220, 140, 30)), g_skin + "/ChickedItemBackGround.bmp") && ok;
  ok = Save(cell(QColor(246, 248, 252), QColor(150, 170, 200)), g_skin + "/UnChickedItemBackGround.bmp") && ok;
  ok = Strip("BtnShop.bmp", 60, 24, Caption(QStringLiteral(u"商城"), 3)) && ok;
  ok = Strip("BtnExit.bmp", 60, 24, Caption(QStringLiteral(u"退出"), 3)) && ok;
  ok = Strip("BtnItem.bmp", 76, 24, Caption(QStringLiteral(u"道具"), 3)) && ok;
  ok = Strip("BtnShow.bmp", 76, 24, Caption(QStringLiteral(u"形象"), 3)) && ok;
  ok = Strip("BtnItemUse.bmp", 44, 20, Caption(QStringLiteral(u"使用"), 3)) && ok;
  ok = Strip("BtnItemBuy.bmp", 44, 20, Caption(QStringLiteral(u"购买"), 3)) && ok;
  ok = Strip("BtnItemRenew.bmp", 44, 20, Caption(QStringLiteral(u"续费"), 3)) && ok;
  ok = Strip("BtnItemChuck.bmp", 11, 20, [](QPainter& p, const QRectF& r) {
         const QRectF x = r.adjusted(-2, 0, 2, 0);
         p.drawLine(x.topLeft(), x.bottomRight());
         p.drawLine(x.topRight(), x.bottomLeft());
       }) && ok;
  ok = Strip("BonusOk.png", 60, 22, Caption(QStringLiteral(u"确定"), 3)) && ok;
  const QByteArray ini =
      "[MyItemDlg]\r\n"
      "btnCloth=96,34\r\nbtnItem=16,34\r\nbtnGameShop=424,376\r\nbtnOut=490,376\r\n"
      "rectSmallView=424,170,548,360\r\nrectBigView=12,64,412,408\r\nrcDlgSize=0,0,560,420\r\n"
      "rcValid=424,64,548,164\r\nImgPos=456,72\r\nTextPos=432,140\r\n";
  return WriteFile(g_skin + "/Skin.ini", ini, true) && ok;
}

// The main server's lines: the local double by default.
// ---- the main window's header ----

// The logos: a rounded plate with a stripe, on magenta (cut out).
const QColor kLogoColour(235, 150, 30);
const QColor kRegionalLogoColour(40, 170, 90);

bool Logo(const QString& name, const QColor& colour) {
  QImage img(180, 60, QImage::Format_RGB32);
  img.fill(kMagenta);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRect(0, 0, 170, 56), colour);
  p.fillRect(QRect(12, 24, 146, 8), QColor(255, 255, 255));
  p.end();
  return Save(img, g_skin + "/" + name);
}

// A GIF of one colour: codes of three bits, the table cleared after every
// two pixels so the codes never widen (Qt writes no GIF).
QByteArray SolidGif(int w, int h, const QColor& colour) {
  QByteArray out("GIF89a");
  auto u16 = [&out](int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
  };
  u16(w);
  u16(h);
  out.append(static_cast<char>(0x81));  // a global table of 4 colours
  out.append('\0');
  out.append('\0');
  const QColor table[4] = {colour, QColor(0, 0, 0), QColor(255, 255, 255), QColor(0, 0, 0)};
  for (const QColor& c : table) {
    out.append(static_cast<char>(c.red()));
    out.append(static_cast<char>(c.green()));
    out.append(static_cast<char>(c.blue()));
  }
  out.append(',');
  u16(0);
  u16(0);
  u16(w);
  u16(h);
  out.append('\0');
  out.append(static_cast<char>(2));  // minimum code size
  QByteArray data;
  uint32_t bits = 0;
  int count = 0;
  auto code = [&](int c) {
    bits |= static_cast<uint32_t>(c) << count;
    count += 3;
    while (count >= 8) {
      data.append(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  const int pixels = w * h;
  for (int i = 0; i < pixels; ++i) {
    if (i % 2 == 0) code(4);  // clear
    code(0);
  }
  code(5);  // end
  if (count > 0) data.append(static_cast<char>(bits & 0xFF));
  for (int i = 0; i < data.size(); i += 255) {
    const QByteArray block = data.mid(i, 255);
    out.append(static_cast<char>(block.size()));
    out.append(block);
  }
  out.append('\0');
  out.append(';');
  return out;
}

bool HallHeader() {
  bool ok = Logo("logo.bmp", kLogoColour);
  ok = Logo("Velmoralogo.bmp", kRegionalLogoColour) && ok;
  // The top buttons: a white sign over the caption on each face.
  struct Top {
    const char* name;
    QString caption;
    std::function<void(QPainter&, const QRectF&)> sign;
  };
  const Top tops[] = {
      {"Shopping.bmp", QStringLiteral(u"购物商城"),
       [](QPainter& p, const QRectF& r) {
         p.drawPolyline(QPolygonF({QPointF(r.left(), r.top()), QPointF(r.left() + 3, r.top()),
                                   QPointF(r.left() + 6, r.bottom() - 4), QPointF(r.right(), r.bottom() - 4),
                                   QPointF(r.right() + 2, r.top() + 3), QPointF(r.left() + 4, r.top() + 3)}));
         p.drawEllipse(QPointF(r.left() + 8, r.bottom() - 1), 1.5, 1.5);
         p.drawEllipse(QPointF(r.right() - 2, r.bottom() - 1), 1.5, 1.5);
       }},
      {"Bank.bmp", QStringLiteral(u"银行"),
       [](QPainter& p, const QRectF& r) {
         p.drawEllipse(r.center(), r.height() / 2, r.height() / 2);
         p.drawText(r, Qt::AlignCenter, QStringLiteral("$"));
       }},
      {"OnlineMoney.bmp", QStringLiteral(u"在线充值"),
       [](QPainter& p, const QRectF& r) {
         p.drawRect(r.adjusted(0, 2, 0, -2));
         p.drawLine(QPointF(r.center().x(), r.top() + 4), QPointF(r.center().x(), r.bottom() - 4));
         p.drawLine(QPointF(r.center().x() - 4, r.center().y()), QPointF(r.center().x() + 4, r.center().y()));
       }},
      {"FreeRoom.bmp", QStringLiteral(u"申请房间"),
       [](QPainter& p, const QRectF& r) {
         p.drawPolyline(QPolygonF({QPointF(r.left(), r.center().y()), QPointF(r.center().x(), r.top()),
                                   QPointF(r.right(), r.center().y())}));
         p.drawRect(QRectF(r.left() + 3, r.center().y(), r.width() - 6, r.height() / 2));
       }},
      {"AutoServer.bmp", QStringLiteral(u"自助服务"),
       [](QPainter& p, const QRectF& r) {
         p.drawEllipse(QPointF(r.center().x(), r.top() + 3), 3, 3);
         p.drawArc(QRectF(r.center().x() - 7, r.top() + 8, 14, 12), 0, 180 * 16);
       }},
      {"OnLineHelp.bmp", QStringLiteral(u"在线帮助"),
       [](QPainter& p, const QRectF& r) {
         p.drawEllipse(r.center(), r.height() / 2, r.height() / 2);
         p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
       }},
      {"ExitGame.bmp", QStringLiteral(u"退出游戏"),
       [](QPainter& p, const QRectF& r) {
         p.drawRect(QRectF(r.left() + 2, r.top(), r.width() / 2, r.height()));
         p.drawLine(QPointF(r.center().x(), r.center().y()), QPointF(r.right() + 2, r.center().y()));
         p.drawLine(QPointF(r.right() - 2, r.center().y() - 4), QPointF(r.right() + 2, r.center().y()));
         p.drawLine(QPointF(r.right() - 2, r.center().y() + 4), QPointF(r.right() + 2, r.center().y()));
       }},
  };
  for (const Top& top : tops) {
    ok = Strip(top.name, 64, 46, [&top](QPainter& p, const QRectF& r) {
           QFont f = p.font();
           f.setPixelSize(12);
           p.setFont(f);
           // The sign in a square over the middle, the caption along the bottom.
           const QRectF sign(r.center().x() - 10, r.top() + 1, 20, 20);
           top.sign(p, sign);
           p.drawText(QRectF(r.left() - 3, r.bottom() - 14, r.width() + 6, 14), Qt::AlignCenter, top.caption);
         }) && ok;
  }
  ok = Strip("pack.bmp", 40, 26, Caption(QStringLiteral(u"背包"), 3)) && ok;
  ok = Strip("onLinevip.bmp", 64, 26, Caption(QStringLiteral(u"开通会员"), 3)) && ok;
  ok = QDir().mkpath(g_skin + "/Gif") && ok;
  const int levels[] = {2, 12, 22, 32};
  const QColor colours[] = {QColor(200, 60, 60), QColor(60, 160, 220), QColor(230, 190, 40), QColor(150, 80, 200)};
  for (int i = 0; i < 4; ++i)
    ok = WriteFile(g_skin + QStringLiteral("/Gif/%1.gif").arg(levels[i]), SolidGif(48 + 4 * i, 36, colours[i])) && ok;
  // Where the player's figure is drawn, below the logo.
  ok = WriteFile(g_skin + "/Skin.ini", "[PlayerShowRect]\r\nRect=12,58,56,82\r\n", true) && ok;
  return ok;
}

bool ServerList(const QString& lobby) {
  return WriteFile(lobby + "/serverlist.ini",
                   QByteArray("[ServerList]\r\nServer_Name_0=") + "中国电信" + "\r\nServer_Address_0=127.0.0.1\r\n");
}

// The anti-cheating view's loading animation: a panel and four frames of a
// dot going round, drawn over it at the same point.
bool AntiCheatPictures() {
  QImage bk(160, 60, QImage::Format_ARGB32);
  bk.fill(QColor(250, 240, 210));
  {
    QPainter p(&bk);
    p.setPen(QColor(150, 120, 60));
    p.drawRect(0, 0, bk.width() - 1, bk.height() - 1);
  }
  bool ok = Save(bk, g_skin + "/LoadBK.png");
  for (int i = 0; i < 4; ++i) {
    QImage frame(160, 60, QImage::Format_ARGB32);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (int d = 0; d < 4; ++d) {
      p.setBrush(d == i ? QColor(220, 120, 30) : QColor(200, 190, 170));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(50 + d * 20, 30), 6, 6);
    }
    p.end();
    ok = Save(frame, g_skin + QStringLiteral("/Loading%1.png").arg(i + 1)) && ok;
  }
  return ok;
}

// The bank: its background, its mode and command buttons and the balances'
// digits 0-9 (6 x 10, black on white) as bitmaps 30002-30011.
bool Bank(const QString& out) {
  bool ok = true;
  QImage bk(400, 320, QImage::Format_RGB32);
  {
    QPainter p(&bk);
    p.fillRect(bk.rect(), QColor(236, 242, 250));
    p.fillRect(QRect(0, 0, 400, 20), QColor(70, 130, 200));
    p.setPen(QColor(40, 95, 165));
    p.drawRect(0, 0, 399, 319);
  }
  ok = Save(bk, g_skin + "/BankBackGround.bmp") && ok;
  ok = Strip("BtnBankMoney.bmp", 80, 26, Caption(QStringLiteral(u"存取银两"))) && ok;
  ok = Strip("BtnBankMoneyEx.bmp", 80, 26, Caption(QStringLiteral(u"存取虚拟币"))) && ok;
  ok = Strip("BtnBankExchange.bmp", 80, 26, Caption(QStringLiteral(u"兑换"))) && ok;
  ok = Strip("BtnBankPresent.bmp", 80, 26, Caption(QStringLiteral(u"赠送"))) && ok;
  ok = Strip("BtnBankOk.bmp", 70, 24, Caption(QStringLiteral(u"确定"))) && ok;
  ok = Strip("BtnBankClose.bmp", 70, 24, Caption(QStringLiteral(u"关闭"))) && ok;
  ok = Strip("BtnBankApply.bmp", 70, 24, Caption(QStringLiteral(u"应用"))) && ok;
  const QString res = out + "/res/ludora";
  if (!QDir().mkpath(res)) return false;
  // Seven-segment digits: a, b, c, d, e, f, g.
  static const char* const kSegments[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg",
                                            "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};
  for (int d = 0; d < 10; ++d) {
    QImage img(6, 10, QImage::Format_RGB32);
    img.fill(QColor(255, 255, 255));
    const QColor black(0, 0, 0);
    for (const char* s = kSegments[d]; *s; ++s) {
      for (int i = 0; i < 10; ++i) {
        switch (*s) {
          case 'a': if (i < 6) img.setPixelColor(i, 0, black); break;
          case 'g': if (i < 6) img.setPixelColor(i, 4, black); break;
          case 'd': if (i < 6) img.setPixelColor(i, 9, black); break;
          case 'b': if (i < 5) img.setPixelColor(5, i, black); break;
          case 'c': if (i >= 4) img.setPixelColor(5, i, black); break;
          case 'f': if (i < 5) img.setPixelColor(0, i, black); break;
          case 'e': if (i >= 4) img.setPixelColor(0, i, black); break;
        }
      }
    }
    ok = Save(img, res + QStringLiteral("/%1.bmp").arg(30002 + d)) && ok;
  }
  return ok;
}

// A short 8 kHz 8-bit mono PCM wave of a square tone: the game tree's click
// (30565) and the action sound of the desk view (30567, a lower tone).
bool WaveFile(const QString& path, int halfPeriod, int samplesCount);
bool ToneWave(const QString& out, int id, int halfPeriod, int samplesCount) {
  const QString res = out + "/res/ludora";
  if (!QDir().mkpath(res)) return false;
  return WaveFile(res + QStringLiteral("/%1.wav").arg(id), halfPeriod, samplesCount);
}

bool WaveFile(const QString& path, int halfPeriod, int samplesCount) {
  QByteArray samples;
  for (int i = 0; i < samplesCount; ++i) samples.append(static_cast<char>(i % (2 * halfPeriod) < halfPeriod ? 200 : 56));
  auto u32 = [](QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [](QByteArray& b, quint16 v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>(v >> 8));
  };
  QByteArray wave("RIFF");
  u32(wave, 36 + samples.size());
  wave.append("WAVEfmt ");
  u32(wave, 16);
  u16(wave, 1);
  u16(wave, 1);
  u32(wave, 8000);
  u32(wave, 8000);
  u16(wave, 1);
  u16(wave, 8);
  wave.append("data");
  u32(wave, samples.size());
  wave.append(samples);
  return WriteFile(path, wave);
}

// The right pane: its tabs, room and chat buttons, their places in Skin.ini,
// the room chat's decoration pictures (Gif/50-73), its two message pictures
// and the rose templates (Lobby/chat.ini).
bool RightPane(const QString& lobby) {
  bool ok = true;
  // The tab's caption is the pane's own text: a plain face.
  ok = Strip("NewTab.bmp", 100, 25, [](QPainter&, const QRectF&) {}) && ok;
  ok = Strip("BtnExitRoom.bmp", 76, 22, Caption(QStringLiteral(u"退出房间"), 3)) && ok;
  ok = Strip("BtnFind.bmp", 76, 22, Caption(QStringLiteral(u"查找空座"), 3)) && ok;
  ok = Strip("BtnGameSet.bmp", 76, 22, Caption(QStringLiteral(u"游戏设置"), 3)) && ok;
  ok = Strip("BtnNewCreateDesk.bmp", 76, 22, Caption(QStringLiteral(u"创建房间"), 3)) && ok;
  ok = Strip("BtnNewSend.bmp", 40, 22, Caption(QStringLiteral(u"发送"), 3)) && ok;
  ok = Strip("BtnExpression.bmp", 40, 22, [](QPainter& p, const QRectF& r) {
         p.drawEllipse(r.center(), 6, 6);
         p.drawPoint(r.center() + QPointF(-2, -2));
         p.drawPoint(r.center() + QPointF(2, -2));
       }) && ok;
  ok = Strip("BtnLittleSpeaker.bmp", 40, 22, Caption(QStringLiteral(u"喇叭"), 3)) && ok;
  ok = Strip("BtnNewShield.bmp", 40, 22, Caption(QStringLiteral(u"清屏"), 3)) && ok;
  ok = WriteFile(g_skin + "/Skin.ini",
                 "[QOADs]\r\nAD_MainHtmlRect=0,48\r\nAD_LeftIn2ndHallRect=0,0,0,120\r\n"
                                  "[TabBtns]\r\nHallPos=6,1\r\nGamePos=110,1\r\nExitRoomPos=84,2\r\nFindPos=164,2\r\n"
                 "GameSet=244,2\r\nCreateDeskPos=324,2\r\n"
                 "[ChatIn2ndHall]\r\nBtnSendPos=176,34\r\nBtnExpressionPos=132,34\r\nBtnLittleSpeakerPos=88,34\r\n"
                 "BtnShieldPos=44,34\r\n",
                 true) &&
       ok;
  // The pane's header: a darker band for the tabs above a light one for the caption.
  QImage up(64, 26, QImage::Format_ARGB32);
  for (int y = 0; y < up.height(); ++y)
    for (int x = 0; x < up.width(); ++x) up.setPixelColor(x, y, QColor(70 + y * 2, 130 + y * 2, 200));
  QImage down(64, 22, QImage::Format_ARGB32);
  for (int y = 0; y < down.height(); ++y)
    for (int x = 0; x < down.width(); ++x) down.setPixelColor(x, y, y == down.height() - 1 ? QColor(120, 170, 220) : QColor(226, 240, 252));
  ok = up.save(g_skin + "/TreeViewHeaderUp.png", "PNG") && ok;
  ok = down.save(g_skin + "/TreeViewHeaderDown.png", "PNG") && ok;
  ok = QDir().mkpath(g_skin + "/Gif") && QDir().mkpath(g_skin + "/PublicMessage") && ok;
  for (int n = 50; n <= 73; ++n)
    ok = WriteFile(g_skin + QStringLiteral("/Gif/%1.gif").arg(n),
                   SolidGif(16, 16, QColor::fromHsv((n - 50) * 15, 200, 230))) &&
         ok;
  ok = WriteFile(g_skin + "/PublicMessage/1.gif", SolidGif(16, 16, QColor(230, 120, 30))) && ok;
  ok = WriteFile(g_skin + "/PublicMessage/2.gif", SolidGif(16, 16, QColor(200, 30, 30))) && ok;
  ok = WriteFile(lobby + "/chat.ini",
                 QByteArray("[rose_chat]\r\n9=A") + "为" + "B" + "送上九朵玫瑰，天长地久！" + "\r\n") &&
       ok;
  return ok;
}

// The game settings dialog: its picture check box (five 13 x 13 frames:
// normal, pressed, disabled, hover, checked) and where its OK and Cancel go
// ([GameSet] of Skin.ini; the buttons are BtnOK.bmp and BtnCancel.bmp).
bool GameSettings() {
  const int side = 13;
  QImage img(side * 5, side, QImage::Format_RGB32);
  img.fill(kMagenta);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor frames[5] = {QColor(255, 255, 255), QColor(220, 230, 245), QColor(225, 225, 225),
                            QColor(240, 246, 255), QColor(255, 255, 255)};
  for (int i = 0; i < 5; ++i) {
    const QRect box(i * side, 0, side - 1, side - 1);
    p.fillRect(box, frames[i]);
    p.setPen(i == 2 ? QColor(160, 160, 160) : QColor(60, 100, 170));
    p.drawRect(box);
    if (i == 4) {
      QPen tick(QColor(30, 60, 120));
      tick.setWidth(2);
      p.setPen(tick);
      p.drawLine(QPoint(i * side + 3, 6), QPoint(i * side + 5, 9));
      p.drawLine(QPoint(i * side + 5, 9), QPoint(i * side + 9, 3));
    }
  }
  p.end();
  bool ok = Save(img, g_skin + "/BtnCheck.bmp");
  ok = WriteFile(g_skin + "/Skin.ini", "[GameSet]\r\nBtnOk=70,345\r\nBtnCancel=165,345\r\n", true) && ok;
  return ok;
}

// The left pane: the hall's banner, the room's item panel with its button
// frames, the player list's header picture and its twelve pictures
// (res/ludora/115: wealth ranks 0-6, VIP kinds 7-9, the player's flag 11),
// the item buttons of the shop's items, and their places and colours in
// Skin.ini.
bool LeftPane(const QString& out) {
  bool ok = true;
  QImage banner(250, 40, QImage::Format_RGB32);
  for (int y = 0; y < banner.height(); ++y)
    for (int x = 0; x < banner.width(); ++x) banner.setPixelColor(x, y, QColor(200 - y, 226 - y / 2, 250));
  ok = Save(banner, g_skin + "/LeftViewTop.png") && ok;
  QImage panel(250, 104, QImage::Format_RGB32);
  panel.fill(QColor(214, 232, 248));
  {
    QPainter p(&panel);
    p.setPen(QColor(120, 170, 220));
    p.drawLine(0, 0, 249, 0);
    p.drawLine(0, 103, 249, 103);
  }
  ok = Save(panel, g_skin + "/ItemBk.png") && ok;
  QImage frame(44, 44, QImage::Format_RGB32);
  frame.fill(kMagenta);
  {
    QPainter p(&frame);
    p.setPen(QColor(90, 130, 180));
    p.drawRect(0, 0, 43, 43);
    p.setPen(QColor(250, 250, 255));
    p.drawRect(1, 1, 41, 41);
  }
  ok = Save(frame, g_skin + "/ItemBkFrame.bmp") && ok;
  QImage header(8, 20, QImage::Format_RGB32);
  for (int y = 0; y < header.height(); ++y)
    for (int x = 0; x < header.width(); ++x)
      header.setPixelColor(x, y, x == header.width() - 1 ? QColor(120, 160, 205) : QColor(236 - y * 2, 242 - y, 252));
  ok = Save(header, g_skin + "/PlayerListHeader.bmp") && ok;

  // The list's pictures on magenta, which the image list leaves out.
  QImage strip(16 * 12, 16, QImage::Format_RGB32);
  strip.fill(kMagenta);
  {
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i <= 6; ++i) {
      // Coins, one more and brighter for each rank.
      const QColor gold = QColor::fromHsv(45, 120 + i * 20, 150 + i * 15);
      p.setPen(gold.darker(150));
      p.setBrush(gold);
      const int r = 3 + i / 2;
      p.drawEllipse(QPoint(i * 16 + 8, 8), r, r);
    }
    const QColor vip[3] = {QColor(220, 60, 60), QColor(60, 110, 220), QColor(150, 60, 200)};
    for (int i = 0; i < 3; ++i) {
      const int x = (7 + i) * 16;
      QPolygon crown;
      crown << QPoint(x + 2, 13) << QPoint(x + 2, 4) << QPoint(x + 5, 8) << QPoint(x + 8, 3) << QPoint(x + 11, 8)
            << QPoint(x + 14, 4) << QPoint(x + 14, 13);
      p.setPen(vip[i].darker(150));
      p.setBrush(vip[i]);
      p.drawPolygon(crown);
    }
    p.setPen(QColor(60, 60, 60));
    p.drawLine(11 * 16 + 3, 2, 11 * 16 + 3, 14);
    p.fillRect(QRect(11 * 16 + 4, 2, 9, 6), QColor(230, 40, 40));
  }
  const QString res = out + "/res/ludora";
  ok = QDir().mkpath(res) && Save(strip, res + "/115.bmp") && ok;

  // The shop items' buttons: the item's number on a coloured face.
  const QString items = out + "/Lobby/Skins/ShareInHall/Items";
  ok = QDir().mkpath(items) && ok;
  for (int id = 1; id <= 12; ++id)
    ok = StripAt(items + QStringLiteral("/BtnItem%1.bmp").arg(id), 40, 40, Caption(QString::number(id), 3)) && ok;

  ok = WriteFile(g_skin + "/Skin.ini",
                 "[LeftResIn2ndHall]\r\nPlayerListRect=0,120,0,0\r\nPlayerListBkColor=RGB(250,252,255)\r\n"
                 "PlayerListTextBkColor=RGB(250,252,255)\r\nPlayerListTextColor=RGB(20,40,70)\r\n"
                 "HighLightTextColor=RGB(255,255,255)\r\nHighLightTextBkColor=RGB(60,120,200)\r\n"
                 "ItemBtnPos0=8,6\r\nItemBtnPos1=68,6\r\nItemBtnPos2=128,6\r\nItemBtnPos3=188,6\r\n"
                 "ItemBtnPos4=8,54\r\nItemBtnPos5=68,54\r\nItemBtnPos6=128,54\r\nItemBtnPos7=188,54\r\n"
                 "[PlayerNumTime]\r\nPlayerNumColor=255,0,128,0\r\n"
                 "[Color]\r\nEnemyColor=RGB(220,0,0)\r\nFriendColor=RGB(0,128,0)\r\n",
                 true) &&
       ok;
  return ok;
}

// The friend chat window's skin in Lobby/Skins/<skin>/ChatDlg: the 570 x 480
// background (a blue caption band, the light body with the panes' frames and
// the two video panels on the right), the notice strip, the heading strip
// under it, the five button strips, the video controls' strips and the video
// layout (ChatInfo/ChatDlg.ini): 160 x 120 frames right of the panes, the
// partner's above the own.
bool ChatWindow(const QString& lobby, const char* skin) {
  const QString folder = lobby + "/Skins/" + skin + "/ChatDlg";
  if (!QDir().mkpath(folder + "/ChatInfo")) return false;
  bool ok = true;
  QImage bk(570, 480, QImage::Format_RGB32);
  bk.fill(QColor(236, 242, 250));
  {
    QPainter p(&bk);
    for (int y = 0; y < 36; ++y) p.fillRect(QRect(0, y, 570, 1), QColor(70 + y, 130 + y, 200));
    p.setPen(QColor(40, 95, 165));
    p.drawRect(QRect(0, 0, 569, 479));
    // The panes' frames and the strip between them.
    p.drawRect(QRect(12, 97, 394, 209));
    p.drawRect(QRect(12, 336, 394, 101));
    p.fillRect(QRect(13, 307, 393, 28), QColor(214, 228, 244));
    // The friend's and the own video panel.
    for (const QRect& r : {QRect(410, 40, 156, 186), QRect(410, 227, 156, 212)}) {
      p.fillRect(r, QColor(200, 214, 232));
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
  }
  ok = Save(bk, folder + "/FriendChat.png") && ok;
  QImage note(398, 36, QImage::Format_RGB32);
  note.fill(QColor(255, 250, 215));
  {
    QPainter p(&note);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(210, 180, 90));
    p.drawRect(QRect(0, 0, 397, 35));
    p.setBrush(QColor(240, 170, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(8, 8, 20, 20));
    p.setPen(QColor(255, 255, 255));
    QFont f = p.font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(8, 8, 20, 20), Qt::AlignCenter, "!");
  }
  ok = Save(note, folder + "/SystemMessage.png") && ok;
  QImage title(398, 17, QImage::Format_RGB32);
  title.fill(QColor(226, 236, 248));
  ok = Save(title, folder + "/title_man.png") && ok;
  const QString saved = g_skin;
  g_skin = folder;
  ok = Strip("BtnFace.png", 45, 22, [](QPainter& p, const QRectF& r) {
         p.setRenderHint(QPainter::Antialiasing);
         p.drawEllipse(r.center(), 7, 7);
         p.drawPoint(r.center() + QPointF(-3, -2));
         p.drawPoint(r.center() + QPointF(3, -2));
         p.drawArc(QRectF(r.center() + QPointF(-4, -2), QSizeF(8, 6)), 200 * 16, 140 * 16);
       }) && ok;
  ok = Strip("BtnFont.png", 45, 22, Caption(QStringLiteral(u"字体"), 3)) && ok;
  ok = Strip("BtnChatNote.png", 80, 24, Caption(QStringLiteral(u"聊天记录"), 3)) && ok;
  ok = Strip("BtnClearRecord.png", 80, 24, Caption(QStringLiteral(u"清除记录"), 3)) && ok;
  ok = Strip("BtnSend.png", 52, 24, Caption(QStringLiteral(u"发送"), 3)) && ok;
  ok = Strip("BtnVideoInvite.png", 52, 24, Caption(QStringLiteral(u"视频"), 3)) && ok;
  ok = Strip("BtnVideoCancel.png", 52, 24, Caption(QStringLiteral(u"取消"), 3)) && ok;
  ok = Strip("BtnVideoAccept.png", 52, 24, Caption(QStringLiteral(u"接受"), 3)) && ok;
  ok = Strip("BtnVideoRefuse.png", 52, 24, Caption(QStringLiteral(u"拒绝"), 3)) && ok;
  ok = Strip("BtnPhoto.png", 52, 24, Caption(QStringLiteral(u"拍照"), 3)) && ok;
  ok = Strip("BtnPhotoFolder.png", 52, 24, Caption(QStringLiteral(u"相册"), 3)) && ok;
  ok = Strip("ChkPanel.png", 52, 22, Caption(QStringLiteral(u"收起"), 3)) && ok;
  ok = Strip("ChkCamera.png", 52, 22, Caption(QStringLiteral(u"摄像"), 3)) && ok;
  ok = Strip("ChkVoice.png", 52, 22, Caption(QStringLiteral(u"语音"), 3)) && ok;
  g_skin = saved;
  ok = WriteFile(folder + "/ChatInfo/ChatDlg.ini",
                 "[AudioVideo]\r\nVideoRect0=404,258,564,378\r\nVideoRect1=404,78,564,198\r\n"
                 "VideoRect2=404,228,564,348\r\nVideoRect3=404,108,564,228\r\n") &&
       ok;
  return ok;
}

}  // namespace

// The game download windows' backgrounds, by number in res/ludora: the
// install window (106, 350 x 150) and the prompt (107, 274 x 174), a light
// panel under a blue band with a thin frame.
bool DownloadWindows(const QString& out) {
  const QString res = out + "/res/ludora";
  if (!QDir().mkpath(res)) return false;
  bool ok = true;
  for (const auto& [id, w, h] : {std::tuple{106, 350, 150}, std::tuple{107, 274, 174}}) {
    QImage bk(w, h, QImage::Format_RGB32);
    bk.fill(QColor(236, 242, 250));
    {
      QPainter p(&bk);
      p.fillRect(QRect(0, 0, w, 24), QColor(70, 130, 200));
      p.setPen(QColor(40, 95, 165));
      p.drawRect(QRect(0, 0, w - 1, h - 1));
    }
    ok = Save(bk, res + "/" + QString::number(id) + ".bmp") && ok;
  }
  return ok;
}

// The short message dialogs' buttons.
bool MessageDialogButtons() {
  bool ok = Strip("BtnChatReply.bmp", 60, 22, Caption(QStringLiteral(u"回复")));
  ok = Strip("BtnChatRecord.bmp", 60, 22, Caption(QStringLiteral(u"记录"))) && ok;
  ok = Strip("BtnSendMessage.bmp", 60, 22, Caption(QStringLiteral(u"发送"))) && ok;
  ok = Strip("BtnMsgDlgFace.bmp", 60, 22, Caption(QStringLiteral(u"表情"))) && ok;
  return ok;
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeLobbyPictures <program folder>\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  g_skin = out + "/Lobby/Skins/Skin2";
  g_res = out + "/res/tableskin";
  if (!QDir().mkpath(g_skin) || !QDir().mkpath(g_res)) return 1;
  const int standard[9] = {2005, 2009, 2008, 2003, 2002, 2006, 2004, 2001, 2007};
  const int banded[9] = {2014, 2018, 2017, 2012, 2011, 2015, 2013, 2010, 2016};
  bool ok = Frame(kStandard, 28, standard);
  ok = Frame(kBanded, 24, banded) && ok;
  ok = BandPieces() && ok;
  ok = Buttons() && ok;
  ok = MessageDialogButtons() && ok;
  ok = Icon() && ok;
  ok = TreeIcons() && ok;
  ok = SkinIni() && ok;
  ok = WaitPictures() && ok;
  ok = HallHeader() && ok;
  ok = Skins(out + "/Lobby") && ok;
  ok = DeskViewFiles(out) && ok;
  ok = ServerList(out + "/Lobby") && ok;
  ok = ItemShop(out + "/Lobby") && ok;
  ok = MyItemBox() && ok;
  ok = AntiCheatPictures() && ok;
  ok = ToneWave(out, 30565, 8, 400) && ok;
  ok = ToneWave(out, 30567, 12, 1200) && ok;
  ok = Bank(out) && ok;
  ok = DownloadWindows(out) && ok;
  ok = RightPane(out + "/Lobby") && ok;
  ok = GameSettings() && ok;
  ok = LeftPane(out) && ok;
  // The chat window's skin in the first skin and in the one the list selects.
  ok = ChatWindow(out + "/Lobby", "Skin0") && ok;
  ok = ChatWindow(out + "/Lobby", "Skin2") && ok;
  // The sound of a friend's chat line.
  ok = QDir().mkpath(out + "/Share/sound") && WaveFile(out + "/Share/sound/msg.wav", 6, 1600) && ok;
  return ok ? 0 : 1;
}
