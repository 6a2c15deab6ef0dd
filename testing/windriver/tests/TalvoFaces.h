// The faces of a rendered contact list, told apart by how they are drawn:
// in colour for a friend online, in grey for one offline, with the moon for
// one away.
#pragma once

#include <QImage>
#include <QPoint>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace windriver_tests {

// The colours the stock faces are drawn with: four skins, their grey levels
// in the offline row, and the away row's moon.
inline constexpr QRgb kSkins[] = {qRgb(250, 214, 180), qRgb(236, 188, 150), qRgb(200, 150, 110), qRgb(150, 104, 72)};
inline constexpr QRgb kMoon = qRgb(255, 205, 30);

inline bool Near(QRgb p, QRgb c, int tolerance) {
  return std::abs(qRed(p) - qRed(c)) <= tolerance && std::abs(qGreen(p) - qGreen(c)) <= tolerance &&
         std::abs(qBlue(p) - qBlue(c)) <= tolerance;
}
inline bool ColourSkin(QRgb p) {
  return std::any_of(std::begin(kSkins), std::end(kSkins), [&](QRgb s) { return Near(p, s, 6); });
}
inline bool GreySkin(QRgb p) {
  const int hi = std::max({qRed(p), qGreen(p), qBlue(p)}), lo = std::min({qRed(p), qGreen(p), qBlue(p)});
  if (hi - lo > 2) return false;
  return std::any_of(std::begin(kSkins), std::end(kSkins), [&](QRgb s) { return std::abs(qGray(s) - lo) <= 4; });
}

// A face drawn in the list: its rows and what its pixels are.
struct Face {
  int top = 0, bottom = 0;  // rows, bottom inclusive
  int left = 1 << 20, right = 0;
  int colour = 0, grey = 0, moon = 0;
  QPoint Centre() const { return QPoint((left + right) / 2, (top + bottom) / 2); }
};

// The faces of a rendered contact list: runs of rows holding face pixels.
inline std::vector<Face> FacesIn(const QImage& image) {
  std::vector<Face> faces;
  int lastRow = -100;
  for (int y = 0; y < image.height(); ++y) {
    Face row;
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      const bool c = ColourSkin(p), g = GreySkin(p), m = Near(p, kMoon, 20);
      row.colour += c;
      row.grey += g;
      row.moon += m;
      if (c || g || m) {
        row.left = std::min(row.left, x);
        row.right = std::max(row.right, x);
      }
    }
    if (row.colour + row.grey + row.moon == 0) continue;
    if (y - lastRow > 4) faces.push_back(Face{y, y});
    Face& f = faces.back();
    f.bottom = y;
    f.left = std::min(f.left, row.left);
    f.right = std::max(f.right, row.right);
    f.colour += row.colour;
    f.grey += row.grey;
    f.moon += row.moon;
    lastRow = y;
  }
  // Stray pixels (a text's edge) are no face.
  faces.erase(std::remove_if(faces.begin(), faces.end(),
                             [](const Face& f) { return f.colour + f.grey < 20 || f.bottom - f.top < 8; }),
              faces.end());
  return faces;
}

// The side's one friend is drawn online in its contact list.
inline bool FriendShownOnline(const QImage& contacts) {
  const std::vector<Face> faces = FacesIn(contacts);
  return faces.size() == 1 && faces[0].colour >= 20 && faces[0].grey == 0 && faces[0].moon == 0;
}

}  // namespace windriver_tests
