// Draws the table library's own pictures into the program folder given as the
// only argument:
//   Share/image/BaseGame/Share/BmpDlg/: the nine frame pieces of the picture
//     dialog (Center, Top, Bottom, Left, LeftTop, LeftBottom, Right, RightTop,
//     RightBottom) and its buttons BtnClose, BtnMin, BtnOk, BtnCancel, each a
//     strip of five equal cells (normal, pressed, disabled, hover, checked)
//     with magenta where the parent shows through;
//   Share/image/BaseGame/Share/Present/: the present animation's title, word
//     and digit strip for a gain (title, word, num) and for a loss (titlesub,
//     wordsub, numsub); the digit strips hold 0-9 in ten equal cells;
//   Share/image/BaseGame/Skin1/: the default table skin: "skin.ini", the
//     window's background "BackGround.bmp" (rounded corners in a colour of
//     their own, that of its top-left pixel), the title pictures, the title-bar
//     buttons, the exit-request and game-over dialogs' pictures, the
//     chairs' video frames and controls BtnVideo, BtnAudio, BtnPhoto and BtnZoom
//     (strips of five cells; the checked cell of the two boxes is struck
//     through: camera or microphone off), and the side panel's pictures: the
//     chat pane with its close button and the chat input's buttons, the
//     player list with its header and close button, the player information
//     panel;
//   Share/image/BaseGame/Share/AVDlg/: the nine frame pieces of the enlarged
//     video pop-up (a dark frame, a caption band for its buttons, a bottom
//     band for the player's name) and its buttons BtnClose, BtnZoonIn,
//     BtnZoonOut and BtnCapturePhoto;
//   Share/image/BaseGame/Share/GameSetting/: the speaker volume dialog's
//     background GameSettingBackGround and its buttons BtnClose, BtnOk and
//     BtnCancel.
// The default skin also holds a seat panel's background "AvBk.bmp" (its
// top-left pixel the colour cut away) and bar button "BtnhideAv.bmp", for
// skins that show every seat in a panel of its own;
//   Share/image/BaseGame/Skin1Panels/: such a skin, the default one's
//     pictures with a "skin.ini" that shows every seat in a panel (desk show
//     mode 1) and lays the panel out: its video well, its bar button and the
//     four video controls on the bar.
// Simple shapes only, no fonts, so the pictures are the same on every machine.
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <string>

namespace {

constexpr QRgb kMagenta = 0xFFFF00FF;

// Frame colours: a dark blue rim, a lighter caption band, a mid-blue body on
// which the dialogs write in white.
const QColor kRim(0x17, 0x3A, 0x66);
const QColor kBandTop(0x4A, 0x88, 0xD2);
const QColor kBandBottom(0x24, 0x55, 0x94);
const QColor kBody(0x2B, 0x5C, 0x9A);
const QColor kRimLight(0x6E, 0x9E, 0xD8);

constexpr int kEdge = 12;       // width of the left and right pieces
constexpr int kBand = 32;       // height of the top pieces
constexpr int kBottomEdge = 12; // height of the bottom pieces

bool Save(const QImage& img, const QString& path) {
  if (img.save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
  return false;
}

QImage Band(int w) {
  QImage img(w, kBand, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, kBand);
  g.setColorAt(0, kBandTop);
  g.setColorAt(1, kBandBottom);
  p.fillRect(img.rect(), g);
  p.fillRect(0, 0, w, 1, kRim);
  return img;
}

QImage Side(int w, int h, bool left) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(kRim);
  QPainter p(&img);
  // A light inner line along the body.
  p.fillRect(left ? w - 2 : 1, 0, 1, h, kRimLight);
  return img;
}

QImage Corner(int w, int h, bool left, bool top) {
  QImage img = top ? Band(w) : QImage(w, h, QImage::Format_RGB32);
  if (!top) img.fill(kRim);
  QPainter p(&img);
  p.fillRect(left ? 0 : w - 1, 0, 1, h, kRim);
  if (!top) p.fillRect(0, h - 1, w, 1, kRim);
  return img;
}

// A strip of five cells w x h; `face` draws one cell's face with the cell's
// background colour, then the corner pixels are keyed out.
template <typename Face>
QImage Strip(int w, int h, const QColor bg[5], Face face) {
  QImage img(w * 5, h, QImage::Format_RGB32);
  img.fill(kMagenta);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i < 5; ++i) {
    const QRect cell(i * w, 0, w, h);
    p.fillRect(cell, bg[i]);
    p.setPen(bg[i].darker(160));
    p.drawRect(cell.adjusted(0, 0, -1, -1));
    face(p, cell, i);
    for (QPoint c : {cell.topLeft(), cell.topRight(), cell.bottomLeft(), cell.bottomRight()}) img.setPixel(c, kMagenta);
  }
  return img;
}

void Cross(QPainter& p, const QRect& r, int inset, QColor c) {
  p.setPen(QPen(c, 2));
  p.drawLine(r.left() + inset, r.top() + inset - 1, r.right() - inset, r.bottom() - inset + 1);
  p.drawLine(r.right() - inset, r.top() + inset - 1, r.left() + inset, r.bottom() - inset + 1);
}

void Tick(QPainter& p, const QRect& r, QColor c) {
  p.setPen(QPen(c, 3));
  const QPoint m = r.center();
  p.drawLine(m.x() - 9, m.y(), m.x() - 3, m.y() + 6);
  p.drawLine(m.x() - 3, m.y() + 6, m.x() + 9, m.y() - 6);
}

QColor Faded(int cell) { return cell == 2 ? QColor(0xC8, 0xC8, 0xC8) : Qt::white; }

// Seven-segment digits: segments a to g as rectangles of a 16 x 32 cell.
void Digit(QPainter& p, int x0, int digit, const QColor& c) {
  static const QRect seg[7] = {{3, 2, 10, 3},  {12, 4, 3, 11}, {12, 17, 3, 11}, {3, 27, 10, 3},
                               {1, 17, 3, 11}, {1, 4, 3, 11},  {3, 15, 10, 3}};
  static const char* lit[10] = {"abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"};
  for (const char* s = lit[digit]; *s; ++s) p.fillRect(seg[*s - 'a'].translated(x0, 0), c);
}

QImage Digits(const QColor& c) {
  QImage img(160, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (int d = 0; d < 10; ++d) Digit(p, d * 16, d, c);
  return img;
}

// A rose: a red bloom on a green stem.
QImage Rose() {
  QImage img(48, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x2E, 0x9A, 0x3A), 3));
  p.drawLine(24, 16, 24, 31);
  p.setBrush(QColor(0x2E, 0x9A, 0x3A));
  p.drawEllipse(QRect(25, 20, 8, 4));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xE0, 0x10, 0x30));
  p.drawEllipse(QRect(13, 1, 22, 18));
  p.setBrush(QColor(0xA0, 0x00, 0x20));
  p.drawEllipse(QRect(20, 6, 8, 7));
  return img;
}

// An egg, for a loss; drawn 7 pixels lower than the rose, so a little shorter.
QImage Egg() {
  QImage img(48, 25, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x9A, 0x80, 0x50), 1));
  p.setBrush(QColor(0xF6, 0xE8, 0xC8));
  p.drawEllipse(QRect(14, 1, 20, 23));
  return img;
}

// A heart with a plus (charm gained) or a grey heart with a minus (lost).
QImage Word(bool gain) {
  QImage img(28, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath heart;
  heart.moveTo(10, 26);
  heart.cubicTo(-4, 14, 2, 2, 10, 10);
  heart.cubicTo(18, 2, 24, 14, 10, 26);
  p.setPen(Qt::NoPen);
  p.setBrush(gain ? QColor(0xFF, 0x50, 0x9A) : QColor(0x90, 0x98, 0xA8));
  p.drawPath(heart);
  const QColor sign = gain ? QColor(0xFF, 0xD7, 0x00) : QColor(0x7F, 0xB2, 0xFF);
  p.fillRect(19, 14, 8, 3, sign);
  if (gain) p.fillRect(21, 11, 3, 9, sign);
  return img;
}


// ---- the default table skin ----

constexpr int kSkinW = 800;
constexpr int kSkinH = 600;
constexpr int kTitleH = 30;
constexpr int kCornerR = 8;

// Outside the table window's rounded corners: its show mode cuts the pixels
// of this colour (that of the top-left pixel) out of the corners; in the
// fixed window they look like a shadow.
constexpr QRgb kTableOutside = 0xFF0B1E36;

// Keys the pixels outside a quarter circle of radius r at each corner.
void RoundCorners(QImage& img, int r, QRgb key = kMagenta) {
  const int w = img.width(), h = img.height();
  for (int y = 0; y < r; ++y)
    for (int x = 0; x < r; ++x) {
      const int dx = r - x, dy = r - y;
      if (dx * dx + dy * dy <= r * r) continue;
      img.setPixel(x, y, key);
      img.setPixel(w - 1 - x, y, key);
      img.setPixel(x, h - 1 - y, key);
      img.setPixel(w - 1 - x, h - 1 - y, key);
    }
}

QImage TableBackground() {
  QImage img(kSkinW, kSkinH, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(img.rect(), kRim);
  QLinearGradient g(0, 0, 0, kTitleH);
  g.setColorAt(0, kBandTop);
  g.setColorAt(1, kBandBottom);
  p.fillRect(0, 0, kSkinW, kTitleH, g);
  // The desk: green cloth with a wooden edge.
  p.fillRect(QRect(8, 36, 584, 556), QColor(0x7A, 0x4E, 0x22));
  p.fillRect(QRect(12, 40, 576, 548), QColor(0x1E, 0x6B, 0x3A));
  // The side panel where the player areas and the chat go.
  p.fillRect(QRect(600, 36, 192, 556), kBody);
  p.fillRect(QRect(600, 232, 192, 2), kRimLight);
  p.fillRect(QRect(600, 430, 192, 2), kRimLight);
  p.end();
  RoundCorners(img, kCornerR, kTableOutside);
  return img;
}

// The title's plate: a left cap, a stretchable centre and a right cap.
QImage TitlePiece(int w, bool leftCap, bool rightCap) {
  QImage img(w, 20, QImage::Format_RGB32);
  img.fill(QColor(0x1A, 0x3F, 0x70));
  QPainter p(&img);
  p.fillRect(0, 0, w, 1, kRimLight);
  p.fillRect(0, 19, w, 1, kRim);
  p.end();
  for (int y : {0, 1, 18, 19}) {
    if (leftCap) {
      img.setPixel(0, y, kMagenta);
      if (y == 0 || y == 19) img.setPixel(1, y, kMagenta);
    }
    if (rightCap) {
      img.setPixel(w - 1, y, kMagenta);
      if (y == 0 || y == 19) img.setPixel(w - 2, y, kMagenta);
    }
  }
  return img;
}

// A title-bar button face: a glyph of shapes in white.
void Glyph(QPainter& p, const QRect& r, int kind, QColor c) {
  p.setRenderHint(QPainter::Antialiasing, false);
  const QPoint m = r.center();
  switch (kind) {
    case 0:  // close
      Cross(p, r, 6, c);
      break;
    case 1:  // maximise: a frame
      p.setPen(QPen(c, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRect(m.x() - 5, m.y() - 5, 10, 10));
      break;
    case 2:  // restore: two frames
      p.setPen(QPen(c, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRect(m.x() - 5, m.y() - 2, 7, 7));
      p.drawRect(QRect(m.x() - 2, m.y() - 5, 7, 7));
      break;
    case 3:  // minimise: a bar
      p.fillRect(m.x() - 5, m.y() + 3, 10, 2, c);
      break;
    case 4:  // bank: a coin
      p.setPen(QPen(c, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRect(m.x() - 6, m.y() - 6, 12, 12));
      p.fillRect(m.x() - 1, m.y() - 3, 2, 7, c);
      break;
    case 5:  // settings: a loudspeaker
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRect(QRect(m.x() - 6, m.y() - 2, 4, 5));
      p.drawPolygon(QPolygon({QPoint(m.x() - 2, m.y() - 2), QPoint(m.x() + 3, m.y() - 6), QPoint(m.x() + 3, m.y() + 7),
                              QPoint(m.x() - 2, m.y() + 3)}));
      break;
    case 6:  // help: a question mark of blocks
      p.fillRect(m.x() - 4, m.y() - 6, 8, 2, c);
      p.fillRect(m.x() + 2, m.y() - 5, 2, 5, c);
      p.fillRect(m.x() - 1, m.y() - 1, 4, 2, c);
      p.fillRect(m.x() - 1, m.y(), 2, 3, c);
      p.fillRect(m.x() - 1, m.y() + 5, 2, 2, c);
      break;
  }
}

// A dialog background: a caption band, a body, a rim; rounded magenta corners.
QImage DialogBackground(int w, int h, QColor body) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(img.rect(), kRim);
  QLinearGradient g(0, 0, 0, kBand);
  g.setColorAt(0, kBandTop);
  g.setColorAt(1, kBandBottom);
  p.fillRect(QRect(2, 2, w - 4, kBand - 2), g);
  p.fillRect(QRect(2, kBand, w - 4, h - kBand - 2), body);
  p.end();
  RoundCorners(img, 10);
  return img;
}

// Arrows for the request buttons: an envelope (send), a door with an arrow
// out (force), a back arrow (cancel).
void Envelope(QPainter& p, const QRect& r, int i) {
  const QPoint m = r.center();
  const QColor c = Faded(i);
  p.setPen(QPen(c, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(m.x() - 11, m.y() - 7, 22, 14));
  p.drawLine(m.x() - 11, m.y() - 7, m.x(), m.y() + 1);
  p.drawLine(m.x() + 11, m.y() - 7, m.x(), m.y() + 1);
}

void DoorOut(QPainter& p, const QRect& r, int i) {
  const QPoint m = r.center();
  const QColor c = Faded(i);
  p.setPen(QPen(c, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(m.x() - 12, m.y() - 8, 10, 16));
  p.drawLine(m.x() - 4, m.y(), m.x() + 12, m.y());
  p.drawLine(m.x() + 12, m.y(), m.x() + 7, m.y() - 5);
  p.drawLine(m.x() + 12, m.y(), m.x() + 7, m.y() + 5);
}

void BackArrow(QPainter& p, const QRect& r, int i) {
  const QPoint m = r.center();
  const QColor c = Faded(i);
  p.setPen(QPen(c, 2));
  p.drawLine(m.x() - 10, m.y(), m.x() + 10, m.y());
  p.drawLine(m.x() - 10, m.y(), m.x() - 5, m.y() - 5);
  p.drawLine(m.x() - 10, m.y(), m.x() - 5, m.y() + 5);
}

const char kSkinIni[] =
    "[GameDesk]\r\n"
    "DeskRect=12,40,588,588\r\n"
    "TextColor=255,255,0\r\n"
    "FontStyle=Arial\r\n"
    "FontSize=14\r\n"
    "FontWeight=400\r\n"
    "DeskShowModle=0\r\n"
    "[UesrInfo]\r\n"
    "FontStyle=Arial\r\n"
    "FontSize=12\r\n"
    "FontWeight=400\r\n"
    "DispDlg=1\r\n"
    "Transparent=255\r\n"
    "UserInfoRect=600,36,792,232\r\n"
    "ClothPos=4,8\r\n"
    "TextColor=255,255,255\r\n"
    "PicName=PlayerInfo.bmp\r\n"
    "[PlayerList]\r\n"
    "DispDlg=1\r\n"
    "Transparent=255\r\n"
    "PlayerListRect=600,234,792,430\r\n"
    "BkColor=16,40,76\r\n"
    "TextColor=255,255,255\r\n"
    "SelBkColor=74,136,210\r\n"
    "SelTextColor=255,255,255\r\n"
    "PicName=PlayerList.bmp\r\n"
    "BtnClose=1\r\n"
    "ListCtrlRect=4,20,188,192\r\n"
    "[GameChat]\r\n"
    "DispOutputDlg=1\r\n"
    "OutputTransparent=255\r\n"
    "OutputRect=600,432,792,560\r\n"
    "OutputPicName=ChatOutput.bmp\r\n"
    "OutputEdit=4,20,188,124\r\n"
    "BtnClose=1\r\n"
    "OutputTextColor=255,255,255\r\n"
    "FontSize=12\r\n"
    "OutputBkColor=22,57,105\r\n"
    "InputRect=600,566,680,586\r\n"
    "InputBkColor=12,12,64\r\n"
    "BtnSelChatPos=682,566\r\n"
    "BtnSelFontPos=702,566\r\n"
    "BtnSelColorPos=722,566\r\n"
    "BtnSelEmotePos=742,566\r\n"
    "BtnSendChatPos=762,566\r\n"
    "[Color]\r\n"
    "HighLight=10,36,106\r\n"
    "HighLightText=255,255,255\r\n"
    "[Title]\r\n"
    "TitleHeight=30\r\n"
    "IconPos=8,7\r\n"
    "TitleTextPos=30,5\r\n"
    "TitleTextColor=255,255,255\r\n"
    "[Button]\r\n"
    "ClosePicName=BtnClose.bmp\r\n"
    "BtnClosePos=770,5\r\n"
    "MaximizePicName=BtnMaximize.bmp\r\n"
    "BtnMaximizePos=746,5\r\n"
    "MaxRestorePicName=BtnMaxRestore.bmp\r\n"
    "BtnMaxRestorePos=746,5\r\n"
    "MinimizePicName=BtnMinimize.bmp\r\n"
    "BtnMinimizePos=722,5\r\n"
    "ShowBank=1\r\n"
    "FriendsPicName=BtnBank.bmp\r\n"
    "BtnFriendsPos=646,5\r\n"
    "SettingPicName=BtnSetting.bmp\r\n"
    "BtnSettingPos=670,5\r\n"
    "HelpPicName=BtnHelp.bmp\r\n"
    "BtnHelpPos=694,5\r\n"
    "[MoveDlgData]\r\n"
    "LeftWidth=12\r\n"
    "TopHeight=40\r\n"
    "RightWidth=12\r\n"
    "BottomHeight=12\r\n"
    "DlgMinOffsetW=400\r\n"
    "DlgMinOffsetH=300\r\n"
    "CloseBtnDistance=8\r\n"
    // In show mode the chat stacks up from the bottom edge: the input, the
    // row of its buttons right over it, the chat pane over those.
    "ChatOutW=604\r\n"
    "ChatOutH=60\r\n"
    "ChatInputW=604\r\n"
    "ChatInputH=20\r\n"
    "BtnFaceW=604\r\n"
    "BtnFaceH=40\r\n"
    "BtnChatSelectW =640\r\n"
    "BtnChatSelectH =40\r\n"
    "BtnChatSendW=740\r\n"
    "BtnChatSendH=40\r\n"
    "VideoOffset0=20,400\r\n"
    "VideoOffset1=20,60\r\n"
    "VideoOffset2=300,60\r\n"
    "VideoOffset3=440,400\r\n"
    "VideoOffset4=440,60\r\n"
    "VideoOffset5=300,400\r\n"
    // A video frame of 160 x 120 for every seat in the desk's corners, its
    // controls down its inner side: the own seat (0) bottom left, then the
    // next chairs bottom right, top right and top left.
    "[AudioVideo]\r\n"
    "VideoRect0=28,440,188,560\r\n"
    "VideoBtnPos0=192,440\r\n"
    "AudioBtnPos0=192,464\r\n"
    "PhotoBtnPos0=192,488\r\n"
    "ZoomBtnPos0=192,512\r\n"
    "VideoRect1=412,440,572,560\r\n"
    "VideoBtnPos1=576,440\r\n"
    "AudioBtnPos1=576,464\r\n"
    "PhotoBtnPos1=576,488\r\n"
    "ZoomBtnPos1=576,512\r\n"
    "VideoRect2=412,56,572,176\r\n"
    "VideoBtnPos2=576,56\r\n"
    "AudioBtnPos2=576,80\r\n"
    "PhotoBtnPos2=576,104\r\n"
    "ZoomBtnPos2=576,128\r\n"
    "VideoRect3=28,56,188,176\r\n"
    "VideoBtnPos3=192,56\r\n"
    "AudioBtnPos3=192,80\r\n"
    "PhotoBtnPos3=192,104\r\n"
    "ZoomBtnPos3=192,128\r\n"
    "[RequestExitGame]\r\n"
    "BKName=RequestExitGame.png\r\n"
    "BtnClose=BtnReqEixtClose.png\r\n"
    "BtnClosePos=328,6\r\n"
    "BtnSendRequest=BtnSendRequest.png\r\n"
    "BtnSendRequestPos=40,150\r\n"
    "BtnForeExit=BtnForeExit.png\r\n"
    "BtnForceExitPos=140,150\r\n"
    "BtnErrorClicked=BtnErrorClicked.png\r\n"
    "BtnErrorClickedPos=240,150\r\n"
    "[GameOver]\r\n"
    "BgPicName=GameOverBackGround.bmp\r\n"
    "BtnPicName=GameOverBtnClose.bmp\r\n"
    "BtnCloseTextSize=10\r\n"
    "BtnClosePos=110,180\r\n";

// The video controls' faces: a camera, a microphone, a lens, a magnifier;
// the checked cell (4) of the boxes strikes the face through.
void AVGlyph(QPainter& p, const QRect& r, int kind, int cell) {
  const QColor c = Faded(cell);
  const QPoint m = r.center();
  p.setRenderHint(QPainter::Antialiasing, false);
  switch (kind) {
    case 0:  // camera: a body and a lens cone
      p.fillRect(m.x() - 7, m.y() - 4, 9, 8, c);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawPolygon(QPolygon({QPoint(m.x() + 3, m.y()), QPoint(m.x() + 7, m.y() - 4), QPoint(m.x() + 7, m.y() + 4)}));
      break;
    case 1:  // microphone: a capsule on a stand
      p.fillRect(m.x() - 2, m.y() - 6, 5, 8, c);
      p.fillRect(m.x() - 5, m.y() + 1, 1, 3, c);
      p.fillRect(m.x() + 5, m.y() + 1, 1, 3, c);
      p.fillRect(m.x() - 5, m.y() + 3, 11, 1, c);
      p.fillRect(m.x(), m.y() + 4, 1, 3, c);
      break;
    case 2:  // photo: a frame with a lens
      p.setPen(QPen(c, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRect(m.x() - 7, m.y() - 4, 14, 9));
      p.drawEllipse(QRect(m.x() - 2, m.y() - 2, 5, 5));
      break;
    default:  // zoom: a magnifier
      p.setPen(QPen(c, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRect(m.x() - 6, m.y() - 6, 9, 9));
      p.drawLine(m.x() + 2, m.y() + 2, m.x() + 6, m.y() + 6);
      break;
  }
  if (kind <= 1 && cell == 4) {
    p.setPen(QPen(QColor(0xFF, 0x50, 0x40), 2));
    p.drawLine(r.left() + 3, r.bottom() - 3, r.right() - 3, r.top() + 3);
  }
}

// The video pop-up's frame and buttons.
constexpr QColor kAVFrame(0x1C, 0x24, 0x34);
constexpr QColor kAVBand(0x2E, 0x3C, 0x58);
constexpr int kAVEdge = 6;
constexpr int kAVTop = 22;
constexpr int kAVBottom = 34;

QImage AVPiece(int w, int h, bool band) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(band ? kAVBand : kAVFrame);
  QPainter p(&img);
  if (band) p.fillRect(0, 0, w, 1, kRimLight);
  return img;
}

bool MakeAVDlg(const QString& dir, const QColor red[5], const QColor blue[5]) {
  bool ok = true;
  ok &= Save(AVPiece(kAVEdge, kAVTop, true), dir + "LeftTop.png");
  ok &= Save(AVPiece(4, kAVTop, true), dir + "Top.png");
  ok &= Save(AVPiece(kAVEdge, kAVTop, true), dir + "RightTop.png");
  ok &= Save(AVPiece(kAVEdge, 4, false), dir + "Left.png");
  QImage centre(4, 4, QImage::Format_RGB32);
  centre.fill(Qt::black);
  ok &= Save(centre, dir + "Center.png");
  ok &= Save(AVPiece(kAVEdge, 4, false), dir + "Right.png");
  ok &= Save(AVPiece(kAVEdge, kAVBottom, false), dir + "LeftBottom.png");
  ok &= Save(AVPiece(4, kAVBottom, false), dir + "Bottom.png");
  ok &= Save(AVPiece(kAVEdge, kAVBottom, false), dir + "RightBottom.png");
  ok &= Save(Strip(16, 16, red, [](QPainter& p, const QRect& r, int i) { Cross(p, r, 4, Faded(i)); }),
             dir + "BtnClose.png");
  ok &= Save(Strip(16, 16, blue,
                   [](QPainter& p, const QRect& r, int i) {
                     const QPoint m = r.center();
                     p.fillRect(m.x() - 4, m.y(), 9, 2, Faded(i));
                     p.fillRect(m.x(), m.y() - 4, 2, 9, Faded(i));
                   }),
             dir + "BtnZoonIn.png");
  ok &= Save(Strip(16, 16, blue,
                   [](QPainter& p, const QRect& r, int i) {
                     const QPoint m = r.center();
                     p.fillRect(m.x() - 4, m.y(), 9, 2, Faded(i));
                   }),
             dir + "BtnZoonOut.png");
  ok &= Save(Strip(20, 16, blue, [](QPainter& p, const QRect& r, int i) { AVGlyph(p, r, 2, i); }),
             dir + "BtnCapturePhoto.png");
  return ok;
}

// A side-panel picture: a rim, a caption band of `band` pixels and a body.
QImage PanelPicture(int w, int h, int band, QColor body) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(img.rect(), kRim);
  QLinearGradient g(0, 0, 0, band);
  g.setColorAt(0, kBandTop);
  g.setColorAt(1, kBandBottom);
  p.fillRect(QRect(1, 1, w - 2, band - 1), g);
  p.fillRect(QRect(1, band, w - 2, h - band - 1), body);
  return img;
}

// The list's header: a band with a light line below.
QImage ListHeader() {
  QImage img(192, 20, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, 20);
  g.setColorAt(0, QColor(0x5C, 0x98, 0xE0));
  g.setColorAt(1, QColor(0x22, 0x4E, 0x88));
  p.fillRect(img.rect(), g);
  p.fillRect(0, 19, 192, 1, kRimLight);
  return img;
}

// Chat input glyphs: lines of text (phrases), an A (font), a swatch
// (colour), a smiling face (faces), an arrow (send).
void ChatGlyph(QPainter& p, const QRect& r, int kind, QColor c) {
  const QPoint m = r.center();
  p.setRenderHint(QPainter::Antialiasing, false);
  switch (kind) {
    case 0:
      for (int i = 0; i < 3; ++i) p.fillRect(m.x() - 5, m.y() - 5 + i * 4, 11 - i * 3, 2, c);
      break;
    case 1:
      p.setPen(QPen(c, 2));
      p.drawLine(m.x() - 5, m.y() + 6, m.x(), m.y() - 6);
      p.drawLine(m.x(), m.y() - 6, m.x() + 5, m.y() + 6);
      p.drawLine(m.x() - 3, m.y() + 1, m.x() + 3, m.y() + 1);
      break;
    case 2:
      p.fillRect(m.x() - 6, m.y() - 5, 6, 10, QColor(0xFF, 0x40, 0x40));
      p.fillRect(m.x(), m.y() - 5, 6, 10, QColor(0xFF, 0xD7, 0x00));
      p.setPen(c);
      p.setBrush(Qt::NoBrush);
      p.drawRect(m.x() - 6, m.y() - 5, 12, 10);
      break;
    case 3:
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xFF, 0xD7, 0x00));
      p.drawEllipse(QRect(m.x() - 7, m.y() - 7, 14, 14));
      p.setBrush(QColor(0x40, 0x28, 0x00));
      p.drawEllipse(QRect(m.x() - 4, m.y() - 3, 3, 3));
      p.drawEllipse(QRect(m.x() + 2, m.y() - 3, 3, 3));
      p.setPen(QPen(QColor(0x40, 0x28, 0x00), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRect(m.x() - 4, m.y() - 2, 9, 7), 200 * 16, 140 * 16);
      break;
    case 4:
      p.setPen(QPen(c, 2));
      p.drawLine(m.x() - 7, m.y(), m.x() + 6, m.y());
      p.drawLine(m.x() + 6, m.y(), m.x() + 1, m.y() - 5);
      p.drawLine(m.x() + 6, m.y(), m.x() + 1, m.y() + 5);
      break;
  }
}

QImage SeatPanel() {
  QImage img(180, 190, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(img.rect(), kRim);
  p.fillRect(QRect(2, 2, 176, 186), kBody);
  p.fillRect(QRect(9, 9, 162, 122), kRimLight);
  p.fillRect(QRect(10, 10, 160, 120), QColor(0x10, 0x18, 0x28));
  p.fillRect(QRect(6, 136, 168, 26), kBandBottom);
  p.end();
  RoundCorners(img, 10);
  return img;
}

// What the panel skin adds to the default one's audio/video section: the
// panel's video well inside its frame (the dark well of AvBk.bmp), its
// corners cut, the controls on its bar (the section's seat frames are not
// used in that mode).
const char kPanelKeys[] =
    "[AudioVideo]\r\n"
    "AvlRoffset=10\r\n"
    "AvTopOffset=10\r\n"
    "AvBottomOffset=60\r\n"
    "bBitmapClip=1\r\n"
    "nBtnVideoPos=10,140\r\n"
    "nBtnAudioPos=34,140\r\n"
    "PhotoBtnPos=58,140\r\n"
    "ZoomBtnPos=82,140\r\n"
    "BtnhideAvPos=150,140\r\n";

// The skin's settings; with `panels` every seat shows in a panel of its own.
QByteArray SkinIni(bool panels) {
  QByteArray ini(kSkinIni);
  if (panels) {
    ini.replace("DeskShowModle=0\r\n", "DeskShowModle=1\r\n");
    ini.replace("[AudioVideo]\r\n", kPanelKeys);
  }
  return ini;
}

bool MakeSkin(const QString& dir, bool panels) {
  bool ok = true;
  QFile ini(dir + "skin.ini");
  const QByteArray settings = SkinIni(panels);
  ok &= ini.open(QIODevice::WriteOnly | QIODevice::Truncate) && ini.write(settings) == settings.size();
  ini.close();
  ok &= TableBackground().save(dir + "BackGround.bmp", "BMP");
  ok &= TitlePiece(10, true, false).save(dir + "TitleLeft.bmp", "BMP");
  ok &= TitlePiece(4, false, false).save(dir + "TitleCenter.bmp", "BMP");
  ok &= TitlePiece(10, false, true).save(dir + "TitleRight.bmp", "BMP");

  const QColor red[5] = {QColor(0xC8, 0x46, 0x3C), QColor(0x8E, 0x2A, 0x22), QColor(0x8A, 0x8A, 0x8A),
                         QColor(0xE8, 0x6A, 0x5E), QColor(0x8E, 0x2A, 0x22)};
  const QColor blue[5] = {QColor(0x3A, 0x78, 0xC2), QColor(0x22, 0x4E, 0x88), QColor(0x8A, 0x8A, 0x8A),
                          QColor(0x5C, 0x98, 0xE0), QColor(0x22, 0x4E, 0x88)};
  const QColor green[5] = {QColor(0x3C, 0x9A, 0x4A), QColor(0x26, 0x6A, 0x30), QColor(0x8A, 0x8A, 0x8A),
                           QColor(0x56, 0xBA, 0x64), QColor(0x26, 0x6A, 0x30)};
  const struct {
    const char* file;
    int glyph;
    const QColor* colours;
  } titleButtons[] = {{"BtnClose.bmp", 0, red},   {"BtnMaximize.bmp", 1, blue}, {"BtnMaxRestore.bmp", 2, blue},
                      {"BtnMinimize.bmp", 3, blue}, {"BtnBank.bmp", 4, blue},   {"BtnSetting.bmp", 5, blue},
                      {"BtnHelp.bmp", 6, blue}};
  for (const auto& b : titleButtons) {
    const int glyph = b.glyph;
    ok &= Strip(22, 20, b.colours, [glyph](QPainter& p, const QRect& r, int i) { Glyph(p, r, glyph, Faded(i)); })
              .save(dir + b.file, "BMP");
  }

  ok &= Save(DialogBackground(360, 200, kBody), dir + "RequestExitGame.png");
  ok &= Save(Strip(22, 18, red, [](QPainter& p, const QRect& r, int i) { Cross(p, r, 6, Faded(i)); }),
             dir + "BtnReqEixtClose.png");
  ok &= Save(Strip(80, 26, green, Envelope), dir + "BtnSendRequest.png");
  ok &= Save(Strip(80, 26, red, DoorOut), dir + "BtnForeExit.png");
  ok &= Save(Strip(80, 26, blue, BackArrow), dir + "BtnErrorClicked.png");

  const struct {
    const char* file;
    int kind;
  } avButtons[] = {{"BtnVideo.bmp", 0}, {"BtnAudio.bmp", 1}, {"BtnPhoto.bmp", 2}, {"BtnZoom.bmp", 3}};
  for (const auto& b : avButtons) {
    const int kind = b.kind;
    ok &= Strip(20, 18, blue, [kind](QPainter& p, const QRect& r, int i) { AVGlyph(p, r, kind, i); })
              .save(dir + b.file, "BMP");
  }

  ok &= DialogBackground(300, 220, kBody).save(dir + "GameOverBackGround.bmp", "BMP");
  // The caption "关闭" is written over it by the dialog.
  ok &= Strip(80, 26, green, [](QPainter&, const QRect&, int) {}).save(dir + "GameOverBtnClose.bmp", "BMP");

  // The side panel: information panel, player list, chat pane and input.
  ok &= PanelPicture(192, 196, 4, QColor(0x1C, 0x44, 0x7C)).save(dir + "PlayerInfo.bmp", "BMP");
  ok &= PanelPicture(192, 196, 20, QColor(0x10, 0x28, 0x4C)).save(dir + "PlayerList.bmp", "BMP");
  ok &= ListHeader().save(dir + "ListHeader.bmp", "BMP");
  ok &= PanelPicture(192, 128, 20, QColor(0x16, 0x39, 0x69)).save(dir + "ChatOutput.bmp", "BMP");
  const auto closeFace = [](QPainter& p, const QRect& r, int i) { Cross(p, r, 4, Faded(i)); };
  ok &= Strip(16, 16, red, closeFace).save(dir + "ChatOutClose.bmp", "BMP");
  ok &= Strip(16, 16, red, closeFace).save(dir + "PlayerListClose.bmp", "BMP");
  const struct {
    const char* file;
    int glyph;
    int width;
    const QColor* colours;
  } chatButtons[] = {{"ChatSelChat.bmp", 0, 20, blue},
                     {"ChatSelFont.bmp", 1, 20, blue},
                     {"ChatSelColor.bmp", 2, 20, blue},
                     {"ChatSelEmote.bmp", 3, 20, blue},
                     {"ChatSend.bmp", 4, 28, green}};
  for (const auto& b : chatButtons) {
    const int glyph = b.glyph;
    ok &= Strip(b.width, 20, b.colours, [glyph](QPainter& p, const QRect& r, int i) { ChatGlyph(p, r, glyph, Faded(i)); })
              .save(dir + b.file, "BMP");
  }

  // A seat panel for skins that show every seat in a panel of its own: a
  // 180 x 190 frame, rounded magenta corners, a dark video well at the top
  // and a bar for the controls below it; its bar button a chevron.
  ok &= SeatPanel().save(dir + "AvBk.bmp", "BMP");
  ok &= Strip(20, 18, blue,
              [](QPainter& p, const QRect& r, int i) {
                const QPoint m = r.center();
                p.setPen(QPen(Faded(i), 2));
                p.drawLine(m.x() - 5, m.y() - 2, m.x(), m.y() + 3);
                p.drawLine(m.x(), m.y() + 3, m.x() + 5, m.y() - 2);
              })
            .save(dir + "BtnhideAv.bmp", "BMP");
  return ok;
}

// The speaker volume dialog: its background (a loudspeaker before the
// slider's row, a struck-through one before the mute box) and buttons.
bool MakeGameSetting(const QString& dir, const QColor red[5], const QColor green[5]) {
  QImage bg = DialogBackground(240, 130, kBody);
  {
    QPainter p(&bg);
    Glyph(p, QRect(14, 46, 22, 22), 5, Qt::white);
    Glyph(p, QRect(14, 72, 22, 22), 5, Qt::white);
    p.setPen(QPen(QColor(0xE8, 0x6A, 0x5E), 2));
    p.drawLine(16, 74, 34, 92);
    Glyph(p, QRect(6, 6, 22, 22), 5, Qt::white);
  }
  bool ok = Save(bg, dir + "GameSettingBackGround.png");
  ok &= Save(Strip(22, 18, red, [](QPainter& p, const QRect& r, int i) { Cross(p, r, 6, Faded(i)); }),
             dir + "BtnClose.png");
  ok &= Save(Strip(64, 26, green, [](QPainter& p, const QRect& r, int i) { Tick(p, r, Faded(i)); }),
             dir + "BtnOk.png");
  ok &= Save(Strip(64, 26, red,
                   [](QPainter& p, const QRect& r, int i) { Cross(p, r.adjusted(20, 0, -20, 0), 6, Faded(i)); }),
             dir + "BtnCancel.png");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeTablekitPictures PROGRAM_FOLDER\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString dlg = root + "/Share/image/BaseGame/Share/BmpDlg/";
  const QString present = root + "/Share/image/BaseGame/Share/Present/";
  const QString skin = root + "/Share/image/BaseGame/Skin1/";
  const QString panelSkin = root + "/Share/image/BaseGame/Skin1Panels/";
  const QString avdlg = root + "/Share/image/BaseGame/Share/AVDlg/";
  const QString setting = root + "/Share/image/BaseGame/Share/GameSetting/";
  if (!QDir().mkpath(dlg) || !QDir().mkpath(present) || !QDir().mkpath(skin) || !QDir().mkpath(panelSkin) || !QDir().mkpath(avdlg) ||
      !QDir().mkpath(setting))
    return 1;

  bool ok = true;
  ok &= Save(Corner(kEdge, kBand, true, true), dlg + "LeftTop.png");
  ok &= Save(Band(4), dlg + "Top.png");
  ok &= Save(Corner(kEdge, kBand, false, true), dlg + "RightTop.png");
  ok &= Save(Side(kEdge, 4, true), dlg + "Left.png");
  QImage body(4, 4, QImage::Format_RGB32);
  body.fill(kBody);
  ok &= Save(body, dlg + "Center.png");
  ok &= Save(Side(kEdge, 4, false), dlg + "Right.png");
  ok &= Save(Corner(kEdge, kBottomEdge, true, false), dlg + "LeftBottom.png");
  QImage bottom(4, kBottomEdge, QImage::Format_RGB32);
  bottom.fill(kRim);
  {
    QPainter p(&bottom);
    p.fillRect(0, 1, 4, 1, kRimLight);
    p.fillRect(0, kBottomEdge - 1, 4, 1, kRim.darker(130));
  }
  ok &= Save(bottom, dlg + "Bottom.png");
  ok &= Save(Corner(kEdge, kBottomEdge, false, false), dlg + "RightBottom.png");

  // Button cells: normal, pressed, disabled, hover, checked.
  const QColor red[5] = {QColor(0xC8, 0x46, 0x3C), QColor(0x8E, 0x2A, 0x22), QColor(0x8A, 0x8A, 0x8A),
                         QColor(0xE8, 0x6A, 0x5E), QColor(0x8E, 0x2A, 0x22)};
  const QColor blue[5] = {QColor(0x3A, 0x78, 0xC2), QColor(0x22, 0x4E, 0x88), QColor(0x8A, 0x8A, 0x8A),
                          QColor(0x5C, 0x98, 0xE0), QColor(0x22, 0x4E, 0x88)};
  const QColor green[5] = {QColor(0x3C, 0x9A, 0x4A), QColor(0x26, 0x6A, 0x30), QColor(0x8A, 0x8A, 0x8A),
                           QColor(0x56, 0xBA, 0x64), QColor(0x26, 0x6A, 0x30)};
  ok &= Save(Strip(22, 18, red, [](QPainter& p, const QRect& r, int i) { Cross(p, r, 6, Faded(i)); }),
             dlg + "BtnClose.png");
  ok &= Save(Strip(22, 18, blue,
                   [](QPainter& p, const QRect& r, int i) { p.fillRect(r.left() + 6, r.bottom() - 6, 10, 2, Faded(i)); }),
             dlg + "BtnMin.png");
  ok &= Save(Strip(64, 26, green, [](QPainter& p, const QRect& r, int i) { Tick(p, r, Faded(i)); }),
             dlg + "BtnOk.png");
  ok &= Save(Strip(64, 26, red,
                   [](QPainter& p, const QRect& r, int i) { Cross(p, r.adjusted(20, 0, -20, 0), 6, Faded(i)); }),
             dlg + "BtnCancel.png");

  ok &= Save(Rose(), present + "title.png");
  ok &= Save(Word(true), present + "word.png");
  ok &= Save(Digits(QColor(0xFF, 0xD7, 0x00)), present + "num.png");
  ok &= Save(Egg(), present + "titlesub.png");
  ok &= Save(Word(false), present + "wordsub.png");
  ok &= Save(Digits(QColor(0x7F, 0xB2, 0xFF)), present + "numsub.png");
  ok &= MakeSkin(skin, false);
  ok &= MakeSkin(panelSkin, true);
  ok &= MakeAVDlg(avdlg, red, blue);
  ok &= MakeGameSetting(setting, red, green);
  return ok ? 0 : 1;
}
