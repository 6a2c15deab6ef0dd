// The installed "X264" compressor behind Vfw.h: a table of open handles, each
// with its own encoder and decoder.
#include "platform/media/Vfw.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/H264.h"
#include "platform/registry/WinReg.h"

namespace {

using plat::media::H264Decoder;
using plat::media::H264Encoder;

const DWORD kX264 = mmioFOURCC('X', '2', '6', '4');
const char kSettingsKey[] = "Software\\GNU\\X264";

// The compressor's own choices where nothing says otherwise: x264's usual
// key-frame spacing, and the frame size a caller gets without asking.
constexpr DWORD kDefaultKeyintMax = 250;
constexpr DWORD kDefaultKeyintMin = 25;
constexpr LONG kDefaultFrameBytes = 2000;
// The sequence calls carry no frame rate; the rate control only needs the
// bytes per frame, which any nominal rate turns into the same bit budget.
constexpr int kNominalFps = 10;

struct Compressor {
  int keyintMax = 0;
  int keyintMin = 0;
  // Compressing.
  H264Encoder encoder;
  int width = 0;
  int height = 0;
  LONG target = kDefaultFrameBytes;
  std::vector<uint8_t> coded;
  // Decompressing.
  H264Decoder decoder;
};

std::mutex g_lock;
std::map<uintptr_t, std::shared_ptr<Compressor>> g_open;
uintptr_t g_nextHandle = 1;  // never reused, so a stale handle finds nothing

std::shared_ptr<Compressor> Find(HIC hic) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_open.find(reinterpret_cast<uintptr_t>(hic));
  return it == g_open.end() ? nullptr : it->second;
}

char Lower(BYTE c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

bool SameFourCC(DWORD a, DWORD b) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (Lower(static_cast<BYTE>(a >> shift)) != Lower(static_cast<BYTE>(b >> shift))) return false;
  }
  return true;
}

DWORD ReadSetting(HKEY key, const char* name, DWORD fallback) {
  DWORD value = 0, type = 0, size = sizeof(value);
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value)) {
    return fallback;
  }
  return value;
}

// 24-bit uncompressed frames, rows bottom-up, of a size the coder takes.
bool FrameFormatOk(const BITMAPINFOHEADER& h) {
  return h.biBitCount == 24 && h.biCompression == BI_RGB && h.biWidth > 0 && h.biHeight > 0 &&
         h.biWidth % 2 == 0 && h.biHeight % 2 == 0 && h.biWidth <= plat::media::kH264MaxWidth &&
         h.biHeight <= plat::media::kH264MaxHeight;
}

size_t ImageBytes(LONG width, LONG height) { return static_cast<size_t>(width) * height * 3; }

bool OpenEncoder(Compressor& c) {
  return c.encoder.Open(c.width, c.height, c.keyintMax, c.keyintMin, kNominalFps, c.target);
}

}  // namespace

HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT /*mode*/) {
  if (!SameFourCC(fccType, ICTYPE_VIDEO) || !SameFourCC(fccHandler, kX264)) return nullptr;
  if (!plat::media::H264Available()) return nullptr;
  auto c = std::make_shared<Compressor>();
  DWORD keyintMax = kDefaultKeyintMax, keyintMin = kDefaultKeyintMin;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    keyintMax = ReadSetting(key, "keyint_max", kDefaultKeyintMax);
    keyintMin = ReadSetting(key, "keyint_min", kDefaultKeyintMin);
    RegCloseKey(key);
  }
  // Out-of-range values make the sequence start fail rather than wrap.
  c->keyintMax = keyintMax > 100000 ? 0 : static_cast<int>(keyintMax);
  c->keyintMin = keyintMin > 100000 ? 0 : static_cast<int>(keyintMin);
  std::lock_guard<std::mutex> lock(g_lock);
  const uintptr_t id = g_nextHandle++;
  g_open[id] = std::move(c);
  return reinterpret_cast<HIC>(id);
}

LRESULT ICClose(HIC hic) {
  std::shared_ptr<Compressor> closing;  // released outside the lock
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_open.find(reinterpret_cast<uintptr_t>(hic));
  if (it == g_open.end()) return ICERR_BADHANDLE;
  closing = std::move(it->second);
  g_open.erase(it);
  return ICERR_OK;
}

LRESULT ICCompressGetFormat(HIC hic, const BITMAPINFO* in, BITMAPINFO* out) {
  if (!Find(hic)) return ICERR_BADHANDLE;
  if (in == nullptr || out == nullptr) return ICERR_BADPARAM;
  if (!FrameFormatOk(in->bmiHeader)) return ICERR_BADFORMAT;
  BITMAPINFO f;
  f.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  f.bmiHeader.biWidth = in->bmiHeader.biWidth;
  f.bmiHeader.biHeight = in->bmiHeader.biHeight;
  f.bmiHeader.biPlanes = 1;
  f.bmiHeader.biBitCount = 24;
  f.bmiHeader.biCompression = kX264;
  f.bmiHeader.biSizeImage = static_cast<DWORD>(ImageBytes(in->bmiHeader.biWidth, in->bmiHeader.biHeight));
  *out = f;
  return ICERR_OK;
}

BOOL ICSeqCompressFrameStart(PCOMPVARS pc, const BITMAPINFO* in) {
  if (pc == nullptr || in == nullptr) return FALSE;
  auto c = Find(pc->hic);
  if (!c || !FrameFormatOk(in->bmiHeader)) return FALSE;
  c->width = in->bmiHeader.biWidth;
  c->height = in->bmiHeader.biHeight;
  c->target = kDefaultFrameBytes;
  pc->lFrame = 0;
  pc->lKeyCount = 0;
  return OpenEncoder(*c) ? TRUE : FALSE;
}

LPVOID ICSeqCompressFrame(PCOMPVARS pc, UINT /*flags*/, LPVOID bits, BOOL* pfKey, LONG* plSize) {
  if (pc == nullptr || bits == nullptr || plSize == nullptr) return nullptr;
  auto c = Find(pc->hic);
  if (!c || !c->encoder.IsOpen()) return nullptr;
  if (*plSize > 0 && *plSize != c->target) {
    // A new frame size restarts the stream; its next frame is a key frame.
    c->target = *plSize;
    if (!OpenEncoder(*c)) return nullptr;
  }
  const size_t bytes = ImageBytes(c->width, c->height);
  bool key = false;
  if (!c->encoder.Encode(static_cast<const uint8_t*>(bits), bytes, c->coded, key)) return nullptr;
  // The compressed format promises no frame beyond the image size; callers
  // size their buffers by it.
  if (c->coded.empty() || c->coded.size() > bytes) return nullptr;
  *plSize = static_cast<LONG>(c->coded.size());
  if (pfKey != nullptr) *pfKey = key ? TRUE : FALSE;
  ++pc->lFrame;
  pc->lKeyCount = key ? 0 : pc->lKeyCount + 1;
  return c->coded.data();
}

void ICSeqCompressFrameEnd(PCOMPVARS pc) {
  if (pc == nullptr) return;
  if (auto c = Find(pc->hic)) c->encoder.Close();
}

void ICCompressorFree(PCOMPVARS pc) {
  if (pc == nullptr || pc->hic == nullptr) return;
  ICSeqCompressFrameEnd(pc);
  ICClose(pc->hic);
  pc->hic = nullptr;
}

LRESULT ICDecompressBegin(HIC hic, const BITMAPINFO* in, const BITMAPINFO* out) {
  auto c = Find(hic);
  if (!c) return ICERR_BADHANDLE;
  if (in == nullptr || out == nullptr) return ICERR_BADPARAM;
  if (!SameFourCC(in->bmiHeader.biCompression, kX264) || !FrameFormatOk(out->bmiHeader)) return ICERR_BADFORMAT;
  return c->decoder.Open(out->bmiHeader.biWidth, out->bmiHeader.biHeight) ? ICERR_OK : ICERR_ERROR;
}

DWORD ICDecompress(HIC hic, DWORD /*flags*/, const BITMAPINFOHEADER* in, LPVOID data, const BITMAPINFOHEADER* out,
                   LPVOID bits) {
  auto c = Find(hic);
  if (!c) return static_cast<DWORD>(ICERR_BADHANDLE);
  if (in == nullptr || data == nullptr || out == nullptr || bits == nullptr) {
    return static_cast<DWORD>(ICERR_BADPARAM);
  }
  if (!c->decoder.IsOpen()) return static_cast<DWORD>(ICERR_ERROR);
  if (out->biSizeImage < c->decoder.FrameBytes()) return static_cast<DWORD>(ICERR_BADSIZE);
  const bool ok = c->decoder.Decode(static_cast<const uint8_t*>(data), in->biSizeImage,
                                    static_cast<uint8_t*>(bits), out->biSizeImage);
  return static_cast<DWORD>(ok ? ICERR_OK : ICERR_ERROR);
}

LRESULT ICDecompressEnd(HIC hic) {
  auto c = Find(hic);
  if (!c) return ICERR_BADHANDLE;
  c->decoder.Close();
  return ICERR_OK;
}
