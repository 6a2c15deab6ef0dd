#include "outside/vernizo/SkinFile.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace vernizo {
namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Splits off the next blank-separated word.
std::string NextWord(std::string& rest) {
  rest = Trim(rest);
  size_t e = rest.find_first_of(" \t");
  std::string word = rest.substr(0, e);
  rest = e == std::string::npos ? "" : Trim(rest.substr(e + 1));
  return word;
}

// "a,b,c" of `count` non-negative decimal numbers, nothing else.
bool Numbers(const std::string& s, size_t count, std::vector<long>& out) {
  out.clear();
  size_t pos = 0;
  while (out.size() < count) {
    size_t e = s.find(',', pos);
    std::string part = Trim(s.substr(pos, e == std::string::npos ? std::string::npos : e - pos));
    if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    out.push_back(std::stol(part));
    if (e == std::string::npos) break;
    pos = e + 1;
  }
  return out.size() == count && s.find(',', pos) == std::string::npos;
}

// A picture named by the index, read once the whole index is parsed.
struct PictureJob {
  int line = 0;
  std::string name;  // as the index wrote it
  SkinItem* item = nullptr;
  std::string key;
  SkinImage image;
  bool read = false;
};

// Reads the pictures, several at a time: a skin has a hundred and more, and
// reading them one after the other is most of a program's start-up.
void ReadPictures(std::vector<PictureJob>& jobs) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      SkinImage& image = jobs[i].image;
      if (!image.picture.load(QString::fromUtf8(image.file.c_str()))) continue;
      image.picture = image.picture.convertToFormat(image.picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                                     : QImage::Format_RGB32);
      jobs[i].read = true;
    }
  };
  const size_t helpers = std::min<size_t>({3, std::max(1u, std::thread::hardware_concurrency()) - 1, jobs.size() / 16});
  std::vector<std::thread> threads;
  for (size_t i = 0; i < helpers; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this one reads them all
    }
  }
  work();
  for (std::thread& t : threads) t.join();
}

}  // namespace

bool ParseSkin(const std::string& text, const std::string& folder, Skin& skin, std::string& error) {
  Skin parsed;
  SkinItem* item = nullptr;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  bool sawMagic = false;
  // The first fault of the index stops the parse; the pictures named before
  // it are read afterwards, and the first of them that cannot be read is the
  // fault reported instead, as when each was read where it stands.
  int faultLine = 0;
  std::string fault;
  auto fail = [&](const std::string& why) {
    faultLine = lineNo;
    fault = why;
    return false;
  };
  std::vector<PictureJob> pictures;
  // One line of the index; false at a fault.
  auto parseLine = [&]() -> bool {
    ++lineNo;
    std::string rest = Trim(line);
    if (rest.empty() || rest[0] == '#' || rest[0] == ';') return true;
    if (!sawMagic) {
      if (rest != "vernizo-skin 1") return fail("not a skin index of version 1");
      sawMagic = true;
      return true;
    }
    if (rest.front() == '[') {
      if (rest.back() != ']' || rest.size() < 3) return fail("bad item name");
      item = &parsed.items[rest.substr(1, rest.size() - 2)];
      return true;
    }
    if (!item) return fail("statement outside an item");
    std::string verb = NextWord(rest);
    std::string key = NextWord(rest);
    if (key.empty()) return fail("missing key");
    std::vector<long> n;
    if (verb == "color") {
      if (!Numbers(rest, 3, n) || n[0] > 255 || n[1] > 255 || n[2] > 255) return fail("bad colour");
      item->colors[key] = RGB(static_cast<BYTE>(n[0]), static_cast<BYTE>(n[1]), static_cast<BYTE>(n[2]));
    } else if (verb == "text") {
      item->texts[key] = rest;
    } else if (verb == "image") {
      std::string file = NextWord(rest);
      if (file.empty() || file[0] == '/' || file.find("..") != std::string::npos) return fail("bad picture file");
      SkinImage image;
      if (!rest.empty()) {
        if (!Numbers(rest, 4, n)) return fail("bad margins");
        image.margins = RECT{static_cast<LONG>(n[0]), static_cast<LONG>(n[1]), static_cast<LONG>(n[2]), static_cast<LONG>(n[3])};
      }
      image.file = folder + "/" + file;
      pictures.push_back(PictureJob{lineNo, file, item, key, std::move(image)});
    } else {
      return fail("unknown statement " + verb);
    }
    return true;
  };
  while (std::getline(in, line)) {
    if (!parseLine()) break;
  }
  ReadPictures(pictures);
  for (PictureJob& job : pictures) {
    if (!job.read) {
      error = "line " + std::to_string(job.line) + ": cannot read " + job.name;
      return false;
    }
    job.item->images[job.key] = std::move(job.image);
  }
  if (faultLine) {
    error = "line " + std::to_string(faultLine) + ": " + fault;
    return false;
  }
  if (!sawMagic) {
    error = "empty skin index";
    return false;
  }
  skin = std::move(parsed);
  return true;
}

bool LoadSkinFile(const std::string& file, Skin& skin, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file;
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  size_t slash = file.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
  return ParseSkin(all.str(), folder, skin, error);
}

}  // namespace vernizo
