// Draws the client's gift pictures and small icons at build time: flat shapes on
// the transparent teal RGB(0,128,128), written as 24-bit BMP strips.
//   MakeDataPictures <output folder>
// writes face/gift/giftfirst.bmp, face/gift/giftSecond.bmp,
// face/gift/giftthird.bmp (ten 32 x 60 gifts each) and the list bar's three
// 32 x 32 cursors
// res/talvo/cursor738.cur (over a folder header), cursor719.cur (dragging)
// and cursor708.cur (dragging over another folder); the teal of the cursors
// is their transparent part. For the main window it writes res/talvo/
// bitmap112.bmp .. bitmap115.bmp (the 16 x 16 status pictures away,
// invisible, offline, online on the key grey RGB(192,192,192)),
// bitmap116.bmp (contact-menu icons: messages, add friend, profile),
// bitmap118.bmp (room and game icons), bitmap119.bmp (list-menu icons on
// RGB(194,194,194): small, large, add folder, online only, delete, rename),
// bitmap125.bmp (call-menu icons: call, set-up wizard), and the 16 x 16 icons
// icon184.ico (blank) and icon193.ico (system message).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTeal = 0x008080;

struct Canvas {
  int w, h;
  std::vector<uint32_t> px;
  Canvas(int width, int height, uint32_t back = kTeal)
      : w(width), h(height), px(static_cast<size_t>(width) * height, back) {}
  void Set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  // Fills every pixel of the box [x0, x0+bw) x [y0, y0+bh) for which `inside`
  // holds, with coordinates relative to the box centre scaled to -1..1.
  template <class F>
  void Shape(int x0, int y0, int bw, int bh, uint32_t c, F inside) {
    for (int y = y0; y < y0 + bh; ++y) {
      for (int x = x0; x < x0 + bw; ++x) {
        const double u = (x + 0.5 - x0 - bw / 2.0) / (bw / 2.0);
        const double v = (y + 0.5 - y0 - bh / 2.0) / (bh / 2.0);
        if (inside(u, v)) Set(x, y, c);
      }
    }
  }
};

void WriteLe(std::ofstream& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool WriteBmp(const std::filesystem::path& path, const Canvas& c) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const int stride = (c.w * 3 + 3) & ~3;
  out.write("BM", 2);
  WriteLe(out, 54 + stride * c.h, 4);
  WriteLe(out, 0, 4);
  WriteLe(out, 54, 4);
  WriteLe(out, 40, 4);
  WriteLe(out, c.w, 4);
  WriteLe(out, c.h, 4);
  WriteLe(out, 1, 2);
  WriteLe(out, 24, 2);
  WriteLe(out, 0, 4);
  WriteLe(out, stride * c.h, 4);
  WriteLe(out, 2835, 4);
  WriteLe(out, 2835, 4);
  WriteLe(out, 0, 4);
  WriteLe(out, 0, 4);
  for (int y = c.h - 1; y >= 0; --y) {
    int n = 0;
    for (int x = 0; x < c.w; ++x, n += 3) {
      const uint32_t p = c.px[static_cast<size_t>(y) * c.w + x];
      out.put(static_cast<char>(p & 0xFF));
      out.put(static_cast<char>((p >> 8) & 0xFF));
      out.put(static_cast<char>((p >> 16) & 0xFF));
    }
    for (; n < stride; ++n) out.put('\0');
  }
  return static_cast<bool>(out);
}

bool Circle(double u, double v) { return u * u + v * v <= 1.0; }
bool Diamond(double u, double v) { return std::fabs(u) + std::fabs(v) <= 1.0; }
bool Square(double u, double v) { return std::fabs(u) <= 0.8 && std::fabs(v) <= 0.8; }
bool Triangle(double u, double v) { return v >= -0.9 && v <= 0.9 && std::fabs(u) <= (v + 0.9) / 1.8; }
bool Ring(double u, double v) { return Circle(u, v) && u * u + v * v >= 0.35; }
bool Cross(double u, double v) { return (std::fabs(u) <= 0.3 && std::fabs(v) <= 0.9) || (std::fabs(v) <= 0.3 && std::fabs(u) <= 0.9); }
bool Heart(double u, double v) {
  const double a = u, b = -v + 0.2;
  const double t = a * a + b * b - 0.55;
  return t * t * t - a * a * b * b * b <= 0.0;
}
bool Star(double u, double v) {
  const double r = std::sqrt(u * u + v * v), ang = std::atan2(v, u);
  return r <= 0.55 + 0.4 * std::cos(5 * ang);
}
bool Ellipse(double u, double v) { return u * u / 1.0 + v * v / 0.4 <= 1.0; }
bool Hexagon(double u, double v) { return std::fabs(v) <= 0.85 && std::fabs(u) * 0.85 + std::fabs(v) * 0.5 <= 0.85; }

using ShapeFn = bool (*)(double, double);
const ShapeFn kShapes[10] = {Heart, Circle, Star, Diamond, Square, Triangle, Ring, Cross, Ellipse, Hexagon};

Canvas GiftStrip(const uint32_t palette[10], uint32_t band) {
  Canvas c(320, 60);
  for (int i = 0; i < 10; ++i) {
    const int x0 = i * 32;
    c.Shape(x0 + 3, 8, 26, 26, palette[i], kShapes[i]);
    // A plinth under each gift, the group's colour, with a step per position.
    c.Shape(x0 + 4, 42, 24, 6, band, Square);
    for (int d = 0; d <= i; ++d) c.Set(x0 + 5 + d * 2, 52, 0xFFFFFF);
  }
  return c;
}

}  // namespace

// An icon (type 1) or cursor (type 2) file: one 32-bit picture with its AND
// mask, written field by field; `clear` is the colour left transparent.
bool WriteIconFile(const std::filesystem::path& path, const Canvas& c, int type, int hotX, int hotY,
                   uint32_t clear = kTeal) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const int maskStride = ((c.w + 31) / 32) * 4;
  const int image = 40 + c.w * c.h * 4 + maskStride * c.h;
  WriteLe(out, 0, 2);  // reserved
  WriteLe(out, type, 2);
  WriteLe(out, 1, 2);  // one picture
  out.put(static_cast<char>(c.w));
  out.put(static_cast<char>(c.h));
  out.put(0);  // no palette
  out.put(0);
  // A cursor's hot spot; an icon's planes and bits.
  WriteLe(out, type == 2 ? hotX : 1, 2);
  WriteLe(out, type == 2 ? hotY : 32, 2);
  WriteLe(out, image, 4);
  WriteLe(out, 22, 4);
  WriteLe(out, 40, 4);
  WriteLe(out, c.w, 4);
  WriteLe(out, c.h * 2, 4);  // colour and mask together
  WriteLe(out, 1, 2);
  WriteLe(out, 32, 2);
  WriteLe(out, 0, 4);
  WriteLe(out, c.w * c.h * 4 + maskStride * c.h, 4);
  for (int i = 0; i < 4; ++i) WriteLe(out, 0, 4);
  for (int y = c.h - 1; y >= 0; --y) {
    for (int x = 0; x < c.w; ++x) {
      const uint32_t p = c.px[static_cast<size_t>(y) * c.w + x];
      WriteLe(out, p == clear ? 0u : (0xFF000000u | p), 4);
    }
  }
  for (int y = c.h - 1; y >= 0; --y) {
    std::vector<char> row(static_cast<size_t>(maskStride), 0);
    for (int x = 0; x < c.w; ++x) {
      if (c.px[static_cast<size_t>(y) * c.w + x] == clear) row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    }
    out.write(row.data(), maskStride);
  }
  return static_cast<bool>(out);
}

bool WriteCur(const std::filesystem::path& path, const Canvas& c, int hotX, int hotY) {
  return WriteIconFile(path, c, 2, hotX, hotY);
}

// The pointer of every list-bar cursor: a white arrow outlined in black, its
// tip at (0, 0).
Canvas CursorArrow() {
  Canvas c(32, 32);
  const double poly[][2] = {{0, 0}, {0, 20}, {5, 15.5}, {9, 23.5}, {12, 22}, {8, 14}, {14, 14}};
  const int n = sizeof poly / sizeof poly[0];
  auto inside = [&](double x, double y) {
    bool in = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
      if ((poly[i][1] > y) != (poly[j][1] > y) &&
          x < (poly[j][0] - poly[i][0]) * (y - poly[i][1]) / (poly[j][1] - poly[i][1]) + poly[i][0])
        in = !in;
    }
    return in;
  };
  for (int y = 0; y < 26; ++y)
    for (int x = 0; x < 16; ++x)
      if (inside(x + 0.5, y + 0.5)) c.Set(x, y, 0xFFFFFF);
  // The outline: arrow pixels next to a pixel outside it.
  Canvas edge = c;
  for (int y = 0; y < 26; ++y)
    for (int x = 0; x < 16; ++x) {
      if (c.px[static_cast<size_t>(y) * c.w + x] == kTeal) continue;
      const bool rim = x == 0 || y == 0 || c.px[static_cast<size_t>(y) * c.w + x - 1] == kTeal ||
                       c.px[static_cast<size_t>(y) * c.w + x + 1] == kTeal ||
                       c.px[static_cast<size_t>(y - 1) * c.w + x] == kTeal ||
                       c.px[static_cast<size_t>(y + 1) * c.w + x] == kTeal;
      if (rim) edge.Set(x, y, 0x000000);
    }
  return edge;
}

void Box(Canvas& c, int x0, int y0, int w, int h, uint32_t fill, uint32_t line) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const bool rim = x == x0 || y == y0 || x == x0 + w - 1 || y == y0 + h - 1;
      c.Set(x, y, rim ? line : fill);
    }
}

// Over a folder header: the arrow and a small folder.
Canvas FolderCursor() {
  Canvas c = CursorArrow();
  Box(c, 17, 18, 7, 3, 0xF0C040, 0x805010);    // the tab
  Box(c, 17, 20, 14, 10, 0xF0C040, 0x805010);  // the folder
  return c;
}

// Dragging: the arrow carrying a page.
Canvas DragCursor() {
  Canvas c = CursorArrow();
  Box(c, 15, 17, 12, 14, 0xFFFFFF, 0x404040);
  for (int y = 20; y < 29; y += 3) Box(c, 17, y, 8, 1, 0x808080, 0x808080);
  return c;
}

// Dragging over another folder: the page with a green plus.
Canvas DropCursor() {
  Canvas c = DragCursor();
  Box(c, 23, 23, 9, 9, 0x20A040, 0x106020);
  Box(c, 25, 27, 5, 1, 0xFFFFFF, 0xFFFFFF);
  Box(c, 27, 25, 1, 5, 0xFFFFFF, 0xFFFFFF);
  return c;
}

constexpr uint32_t kKeyGrey = 0xC0C0C0;
constexpr uint32_t kMenuGrey = 0xC2C2C2;

// A 16 x 16 status picture: a ball in the status's colour with a mark.
Canvas StatusPicture(uint32_t ball, int mark) {
  Canvas c(16, 16, kKeyGrey);
  c.Shape(1, 1, 14, 14, 0x303030, Circle);
  c.Shape(2, 2, 12, 12, ball, Circle);
  c.Shape(4, 3, 4, 4, 0xFFFFFF, Circle);  // the shine
  switch (mark) {
    case 1:  // away: a clock hand
      Box(c, 8, 5, 1, 4, 0x303030, 0x303030);
      Box(c, 8, 8, 3, 1, 0x303030, 0x303030);
      break;
    case 2:  // offline: a bar across
      Box(c, 4, 7, 8, 2, 0x404040, 0x404040);
      break;
    case 3:  // invisible: a hollow middle
      c.Shape(5, 5, 6, 6, kKeyGrey, Circle);
      break;
    default:
      break;
  }
  return c;
}

// A 16 x 16 mark of the status menu: `shape` in `colour`, with a tick
// across it when `tick` is set (the reply in use).
template <class F>
Canvas MenuMark(uint32_t colour, F shape, bool tick) {
  Canvas c(16, 16, kKeyGrey);
  c.Shape(2, 2, 12, 12, 0x303030, shape);
  c.Shape(3, 3, 10, 10, colour, shape);
  if (tick) {
    for (int i = 0; i < 4; ++i) Box(c, 3 + i, 7 + i, 2, 2, 0x105010, 0x105010);
    for (int i = 0; i < 6; ++i) Box(c, 7 + i, 9 - i, 2, 2, 0x105010, 0x105010);
  }
  return c;
}

// A strip of 16 x 16 menu icons drawn by `draw(canvas, x0, index)`.
template <class F>
Canvas IconStrip(int count, uint32_t back, F draw) {
  Canvas c(16 * count, 16, back);
  for (int i = 0; i < count; ++i) draw(c, i * 16, i);
  return c;
}

void Envelope(Canvas& c, int x0, uint32_t paper) {
  Box(c, x0 + 1, 3, 14, 10, paper, 0x304060);
  for (int d = 0; d < 6; ++d) {
    c.Set(x0 + 2 + d, 4 + d, 0x304060);
    c.Set(x0 + 13 - d, 4 + d, 0x304060);
  }
}

void Person(Canvas& c, int x0, uint32_t shirt) {
  c.Shape(x0 + 5, 1, 6, 6, 0xF0C8A0, Circle);
  c.Shape(x0 + 2, 8, 12, 8, shirt, Ellipse);
}

Canvas ContactMenuIcons() {
  return IconStrip(3, kKeyGrey, [](Canvas& c, int x0, int i) {
    if (i == 0) {
      Envelope(c, x0, 0xFFFFE0);
    } else if (i == 1) {
      Person(c, x0, 0x2E8B57);
      Box(c, x0 + 10, 9, 5, 1, 0xFFFFFF, 0xFFFFFF);
      Box(c, x0 + 12, 7, 1, 5, 0xFFFFFF, 0xFFFFFF);
    } else {
      Person(c, x0, 0x4169E1);
    }
  });
}

Canvas RoomIcons() {
  return IconStrip(2, kKeyGrey, [](Canvas& c, int x0, int i) {
    if (i == 0) {
      Box(c, x0 + 1, 3, 11, 9, 0x505050, 0x202020);  // a camera
      c.Shape(x0 + 4, 5, 5, 5, 0x87CEFA, Circle);
      c.Shape(x0 + 11, 4, 5, 7, 0x505050, Triangle);
    } else {
      c.Shape(x0 + 1, 4, 14, 9, 0x8A2BE2, Ellipse);  // a game pad
      Box(c, x0 + 4, 7, 3, 1, 0xFFFFFF, 0xFFFFFF);
      Box(c, x0 + 5, 6, 1, 3, 0xFFFFFF, 0xFFFFFF);
      c.Set(x0 + 11, 7, 0xFFD700);
    }
  });
}

Canvas ListMenuIcons() {
  return IconStrip(6, kMenuGrey, [](Canvas& c, int x0, int i) {
    switch (i) {
      case 0:  // small icons: four small squares
        for (int k = 0; k < 4; ++k) Box(c, x0 + 2 + (k % 2) * 7, 2 + (k / 2) * 7, 5, 5, 0x87CEFA, 0x305080);
        break;
      case 1:  // large icons: one big square
        Box(c, x0 + 2, 2, 12, 12, 0x87CEFA, 0x305080);
        break;
      case 2:  // add folder
        Box(c, x0 + 1, 4, 6, 2, 0xF0C040, 0x805010);
        Box(c, x0 + 1, 5, 13, 9, 0xF0C040, 0x805010);
        Box(c, x0 + 10, 10, 5, 1, 0x208020, 0x208020);
        Box(c, x0 + 12, 8, 1, 5, 0x208020, 0x208020);
        break;
      case 3:  // online only: a green ball
        c.Shape(x0 + 2, 2, 12, 12, 0x32CD32, Circle);
        break;
      case 4:  // delete: a red cross
        c.Shape(x0 + 2, 2, 12, 12, 0xD02020, [](double u, double v) {
          return std::fabs(u - v) <= 0.3 || std::fabs(u + v) <= 0.3;
        });
        break;
      default:  // rename: a pencil
        for (int d = 0; d < 10; ++d) Box(c, x0 + 3 + d, 12 - d, 2, 2, 0xF0B030, 0x806020);
        c.Set(x0 + 2, 14, 0x202020);
        break;
    }
  });
}

Canvas CallMenuIcons() {
  return IconStrip(2, kKeyGrey, [](Canvas& c, int x0, int i) {
    if (i == 0) {
      Box(c, x0 + 1, 4, 10, 8, 0x505050, 0x202020);  // a video call
      c.Shape(x0 + 3, 6, 4, 4, 0x87CEFA, Circle);
      c.Shape(x0 + 10, 4, 6, 8, 0x505050, Triangle);
    } else {
      c.Shape(x0 + 2, 1, 12, 14, 0x808080, Ellipse);  // a microphone with a wrench mark
      Box(c, x0 + 7, 3, 2, 8, 0x202020, 0x202020);
    }
  });
}

Canvas SystemMessageIcon() {
  Canvas c(16, 16);
  Envelope(c, 0, 0xFFF8C0);
  c.Shape(10, 0, 6, 6, 0xE02020, Circle);
  return c;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const uint32_t warm[10] = {0xE0103C, 0xF4A460, 0xFF69B4, 0x40E0D0, 0xDC143C, 0x8A2BE2, 0xFFD700, 0x1E90FF, 0xF5F5F5, 0xFFA500};
  const uint32_t bright[10] = {0xFF4500, 0x8B4513, 0xDAA520, 0x6B4226, 0x228B22, 0xFF1493, 0xADD8E6, 0xFF6347, 0xFF0000, 0xFFFF00};
  const uint32_t plain[10] = {0xFFFACD, 0x2F4F4F, 0xA0522D, 0x9ACD32, 0xFFE135, 0x000000, 0xC0C0C0, 0xFFC0CB, 0x7FFFD4, 0xDEB887};
  bool ok = WriteBmp(out / "face" / "gift" / "giftfirst.bmp", GiftStrip(warm, 0xB22222));
  ok = WriteBmp(out / "face" / "gift" / "giftSecond.bmp", GiftStrip(bright, 0x2E8B57)) && ok;
  ok = WriteBmp(out / "face" / "gift" / "giftthird.bmp", GiftStrip(plain, 0x4682B4)) && ok;
  ok = WriteCur(out / "res" / "talvo" / "cursor738.cur", FolderCursor(), 0, 0) && ok;
  ok = WriteCur(out / "res" / "talvo" / "cursor719.cur", DragCursor(), 0, 0) && ok;
  ok = WriteCur(out / "res" / "talvo" / "cursor708.cur", DropCursor(), 0, 0) && ok;
  const std::filesystem::path res = out / "res" / "talvo";
  ok = WriteBmp(res / "bitmap112.bmp", StatusPicture(0xFFC020, 1)) && ok;
  ok = WriteBmp(res / "bitmap113.bmp", StatusPicture(0x7FB0E0, 3)) && ok;
  ok = WriteBmp(res / "bitmap114.bmp", StatusPicture(0x909090, 2)) && ok;
  ok = WriteBmp(res / "bitmap115.bmp", StatusPicture(0x30C030, 0)) && ok;
  ok = WriteBmp(res / "bitmap116.bmp", ContactMenuIcons()) && ok;
  ok = WriteBmp(res / "bitmap118.bmp", RoomIcons()) && ok;
  ok = WriteBmp(res / "bitmap119.bmp", ListMenuIcons()) && ok;
  ok = WriteBmp(res / "bitmap125.bmp", CallMenuIcons()) && ok;
  // The status menu's marks: away, reply in use, busy, other reply, idle, custom.
  ok = WriteBmp(res / "bitmap123.bmp", MenuMark(0xFFC020, Circle, false)) && ok;
  ok = WriteBmp(res / "bitmap120.bmp", MenuMark(0x60E060, Square, true)) && ok;
  ok = WriteBmp(res / "bitmap121.bmp", MenuMark(0xE06040, Diamond, false)) && ok;
  ok = WriteBmp(res / "bitmap122.bmp", MenuMark(0xE0E0E0, Square, false)) && ok;
  ok = WriteBmp(res / "bitmap124.bmp", MenuMark(0x909090, Circle, false)) && ok;
  ok = WriteBmp(res / "bitmap492.bmp", MenuMark(0x4080F0, Star, false)) && ok;
  ok = WriteIconFile(res / "icon184.ico", Canvas(16, 16), 1, 0, 0) && ok;
  ok = WriteIconFile(res / "icon193.ico", SystemMessageIcon(), 1, 0, 0) && ok;
  if (!ok) std::fprintf(stderr, "MakeDataPictures: cannot write under %s\n", argv[1]);
  return ok ? 0 : 1;
}
