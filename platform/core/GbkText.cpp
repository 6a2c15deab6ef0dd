#include "platform/core/GbkText.h"

#include <cerrno>
#include <iconv.h>

namespace plat {
namespace {

// GB18030 rather than GBK: it is a superset with identical bytes for every GBK
// character, and it maps every Unicode character, so round trips never lose text.
constexpr const char* kGbk = "GB18030";

// One converter per direction and thread, opened once: opening one costs
// far more than converting a line of text. A descriptor is not shared
// between threads, and each use starts from its initial state.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  // A thread's converters go with its other thread-locals at its end, the
  // main thread's at exit; the web view's engine can still hand a request
  // over after that. Closed, a converter then converts nothing rather
  // than touching the freed descriptor.
  ~Converter() {
    if (Valid()) iconv_close(m_cd);
    m_cd = reinterpret_cast<iconv_t>(-1);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t Reset() {
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    return m_cd;
  }

 private:
  iconv_t m_cd;
};

bool Convert(Converter& converter, std::string_view in, std::string& out) {
  out.clear();
  if (!converter.Valid()) return false;
  iconv_t cd = converter.Reset();
  std::string result;
  result.resize(in.size() * 4 + 16);
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = result.data();
  size_t outLeft = result.size();
  bool ok = true;
  while (inLeft > 0) {
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        size_t used = result.size() - outLeft;
        result.resize(result.size() * 2);
        outPtr = result.data() + used;
        outLeft = result.size() - used;
        continue;
      }
      ok = false;  // EILSEQ or EINVAL (truncated sequence)
      break;
    }
  }
  if (!ok) return false;
  result.resize(result.size() - outLeft);
  out = std::move(result);
  return true;
}

}  // namespace

bool GbkToUtf8(std::string_view gbk, std::string& out) {
  thread_local Converter converter("UTF-8", kGbk);
  return Convert(converter, gbk, out);
}

bool Utf8ToGbk(std::string_view utf8, std::string& out) {
  thread_local Converter converter(kGbk, "UTF-8");
  return Convert(converter, utf8, out);
}

QString GbkToQString(std::string_view gbk) {
  // Plain ASCII is the same in both encodings; it is most of what windows
  // show (numbers, counts), and opening a converter costs far more than it.
  bool ascii = true;
  for (char c : gbk) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
  std::string utf8;
  if (GbkToUtf8(gbk, utf8)) return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  // Lenient path: convert byte by byte runs, replacing what does not decode.
  QString text;
  size_t i = 0;
  while (i < gbk.size()) {
    unsigned char c = static_cast<unsigned char>(gbk[i]);
    if (c < 0x80) {
      text += QChar(c);
      ++i;
      continue;
    }
    if (i + 1 < gbk.size() && GbkToUtf8(gbk.substr(i, 2), utf8)) {
      text += QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
      i += 2;
      continue;
    }
    text += QChar(0xFFFD);
    ++i;
  }
  return text;
}

std::string QStringToGbk(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  std::string out;
  Utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), out);
  return out;
}

}  // namespace plat
