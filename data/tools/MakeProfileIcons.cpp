// Writes the profile page's two icon strips into OUTDIR/res/talvo/: the
// member levels (bitmap 1284: bronze, silver and gold diamonds) and the
// online-time grades (bitmap 1291: star, moon and sun). Each strip is three
// 16 × 16 pictures side by side on white, the colour the page masks out;
// 24-bit BMP, rows bottom-up.
//   MakeProfileIcons OUTDIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Decides each pixel by a formula, without a graphics library. main fills two Strip objects in
// memory, one through three Diamond calls and the other through a single Grades call, and Write
// then turns each into BMP bytes and stores them. Pixels that no shape claims keep the white set
// by the constructor. No folder is created here, so OUTDIR/res/talvo must exist beforehand.
constexpr int kSize = 16;
constexpr int kWidth = kSize * 3;

struct Rgb {
  uint8_t r, g, b;
};

class Strip {
 public:
  Strip() : m_pixels(static_cast<size_t>(kWidth) * kSize, Rgb{255, 255, 255}) {}
  void Set(int image, int x, int y, Rgb c) {
    // Clips to the single picture, so that a shape cannot spill into its neighbour. The picture
    // number is not checked and must be 0 to 2.
    if (x < 0 || y < 0 || x >= kSize || y >= kSize) return;
    // The three pictures share each row: picture 1, x 3, y 2 is element 2 * 48 + 16 + 3 = 115.
    m_pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(image * kSize + x)] = c;
  }
  bool Write(const std::string& path) const {
    // BMP rows are padded to a multiple of four bytes. 48 * 3 = 144 is one already, so the padding
    // loop below adds nothing at this width.
    const int rowBytes = (kWidth * 3 + 3) & ~3;
    std::vector<uint8_t> file;
    auto le16 = [&](unsigned v) {
      file.push_back(static_cast<uint8_t>(v));
      file.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto le32 = [&](unsigned v) {
      for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const unsigned image = static_cast<unsigned>(rowBytes * kSize);
    file.push_back('B');
    file.push_back('M');
    // File size: 54 header bytes plus 144 * 16 = 2304 of pixels, 2358 in all.
    le32(54 + image);
    le32(0);
    le32(54);
    le32(40);
    le32(kWidth);
    le32(kSize);
    le16(1);
    le16(24);
    le32(0);
    le32(image);
    le32(2835);
    le32(2835);
    le32(0);
    le32(0);
    for (int y = kSize - 1; y >= 0; --y) {
      for (int x = 0; x < kWidth; ++x) {
        const Rgb& c = m_pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
        file.push_back(c.b);
        file.push_back(c.g);
        file.push_back(c.r);
      }
      for (int pad = kWidth * 3; pad < rowBytes; ++pad) file.push_back(0);
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
      std::perror(path.c_str());
      return false;
    }
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose comes first so that the file is closed even after a short write; a failure while
    // flushing the last bytes counts too.
    return std::fclose(out) == 0 && ok;
  }

 private:
  std::vector<Rgb> m_pixels;
};

// A diamond with a lighter upper half and a dark outline.
void Diamond(Strip& s, int image, Rgb face, Rgb light, Rgb edge) {
  for (int y = 1; y < 15; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Always even, so 14 is the outline and 12 or less the filling: (8, 1) gives 14, (8, 3)
      // gives 10.
      const int d = std::abs(x - 8) * 2 + std::abs(y - 8) * 2;
      if (d > 15) continue;
      s.Set(image, x, y, d >= 13 ? edge : (y < 7 ? light : face));
    }
  }
}

bool InStar(double x, double y) {
  // A five-pointed star: inside when the radius is under the outline at
  // that angle.
  const double dx = x - 7.5, dy = y - 8.0;
  const double r = std::sqrt(dx * dx + dy * dy);
  // The quarter turn puts angle 0 straight up, where one point of the star lies.
  const double a = std::atan2(dy, dx) + M_PI / 2;
  // Position within one fifth of the circle, 0 to 1. The added full turn is five whole fifths and
  // does not shift it.
  const double sector = std::fmod(std::fabs(a) + 2 * M_PI, 2 * M_PI / 5) / (2 * M_PI / 5);
  // The outline radius runs from 7.5 at a point (sector 0) down to 3.2 in the notch between two
  // points (sector 0.5).
  const double limit = 3.2 + 4.3 * std::fabs(sector - 0.5) * 2;
  return r <= limit;
}

void Grades(Strip& s) {
  const Rgb yellow{250, 200, 20}, edge{170, 110, 0}, moon{240, 220, 110}, sun{250, 130, 20};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // A pixel is yellow only if the spots 0.8 away on both sides along one diagonal are also
      // inside; otherwise it belongs to the rim.
      if (InStar(x, y)) s.Set(0, x, y, InStar(x - 0.8, y - 0.8) && InStar(x + 0.8, y + 0.8) ? yellow : edge);
      const double m1 = std::hypot(x - 7.5, y - 7.5), m2 = std::hypot(x - 10.5, y - 5.5);
      // A crescent: the disc of radius 6.5 minus a second disc shifted right and up. Only the
      // outer curve gets an outline.
      if (m1 <= 6.5 && m2 > 5.5) s.Set(1, x, y, m1 > 5.5 ? edge : moon);
      // The sun is a disc of radius 4.5 with eight rays reaching to 7.5. The centre lies between
      // pixels, so the straight rays are two pixels wide (7 and 8).
      const double r = std::hypot(x - 7.5, y - 7.5);
      if (r <= 4.5) {
        s.Set(2, x, y, r > 3.6 ? edge : sun);
      } else if (r <= 7.5 && (std::abs(x - 7.5) < 1 || std::abs(y - 7.5) < 1 || std::abs(std::abs(x - 7.5) - std::abs(y - 7.5)) < 1)) {
        s.Set(2, x, y, sun);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeProfileIcons OUTDIR\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/res/talvo/";
  Strip members;
  Diamond(members, 0, {190, 110, 50}, {225, 160, 100}, {110, 60, 20});
  Diamond(members, 1, {170, 175, 190}, {220, 225, 235}, {90, 95, 110});
  Diamond(members, 2, {235, 180, 20}, {255, 225, 110}, {150, 100, 0});
  Strip grades;
  Grades(grades);
  // The second strip is not written if the first one fails.
  return members.Write(folder + "bitmap1284.bmp") && grades.Write(folder + "bitmap1291.bmp") ? 0 : 1;
}
