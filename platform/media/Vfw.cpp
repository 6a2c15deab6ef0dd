// The installable compressor calls behind Vfw.h: a table of open handles,
// each with its own compressor object ("X264" here, "XVID" in VfwXvid.cpp).
#include "platform/media/Vfw.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/H264.h"
#include "platform/media/VfwInstalled.h"
#include "platform/registry/WinReg.h"

namespace {

using plat::media::H264Decoder;
using plat::media::H264Encoder;

const DWORD kX264 = mmioFOURCC('X', '2', '6', '4');
const DWORD kXvid = mmioFOURCC('X', 'V', 'I', 'D');
const char kSettingsKey[] = "Software\\GNU\\X264";

// The compressor's own choices where nothing says otherwise: x264's usual
// key-frame spacing, and the frame size a caller gets without asking.
constexpr DWORD kDefaultKeyintMax = 250;
constexpr DWORD kDefaultKeyintMin = 25;
constexpr LONG kDefaultFrameBytes = 2000;
// The sequence calls carry no frame rate; the rate control only needs the
// bytes per frame, which any nominal rate turns into the same bit budget.
constexpr int kNominalFps = 10;

// The "X264" compressor: one encoder and one decoder per handle.
class X264 : public plat::media::vfw::Installed {
 public:
  X264(int keyintMax, int keyintMin) : keyintMax_(keyintMax), keyintMin_(keyintMin) {}

  LRESULT CompressGetFormat(const BITMAPINFO* in, BITMAPINFO* out) override;
  BOOL SeqStart(PCOMPVARS pc, const BITMAPINFO* in) override;
  LPVOID SeqFrame(PCOMPVARS pc, LPVOID bits, BOOL* pfKey, LONG* plSize) override;
  void SeqEnd() override { encoder_.Close(); }
  LRESULT DecompressGetFormat(const BITMAPINFO*, BITMAPINFO*) override { return ICERR_UNSUPPORTED; }
  LRESULT DecompressBegin(const BITMAPINFO* in, const BITMAPINFO* out) override;
  DWORD Decompress(const BITMAPINFOHEADER* in, LPVOID data, const BITMAPINFOHEADER* out, LPVOID bits) override;
  LRESULT DecompressEnd() override {
    decoder_.Close();
    return ICERR_OK;
  }

 private:
  // Shared by SeqStart and by SeqFrame's change of frame size. It passes on the current members,
  // so width_, height_ and target_ must be set before the call.
  bool OpenEncoder() { return encoder_.Open(width_, height_, keyintMax_, keyintMin_, kNominalFps, target_); }

  int keyintMax_ = 0;
  int keyintMin_ = 0;
  // Compressing.
  H264Encoder encoder_;
  // Set by SeqStart from a checked format; SeqFrame derives from them how many bytes it reads at
  // the caller's pointer.
  int width_ = 0;
  int height_ = 0;
  LONG target_ = kDefaultFrameBytes;
  // Owns the bytes SeqFrame returns, so the next encoded frame overwrites them and closing the
  // handle frees them.
  std::vector<uint8_t> coded_;
  // Decompressing.
  H264Decoder decoder_;
};

using Installed = plat::media::vfw::Installed;

// Guards g_open and g_nextHandle. It is held for table work only, not while a compressor runs, so
// a long encode on one handle does not block the others.
std::mutex g_lock;
std::map<uintptr_t, std::shared_ptr<Installed>> g_open;
uintptr_t g_nextHandle = 1;  // never reused, so a stale handle finds nothing

// Returns a shared reference, so the compressor outlives the call that looked it up even if the
// handle is closed meanwhile.
std::shared_ptr<Installed> Find(HIC hic) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_open.find(reinterpret_cast<uintptr_t>(hic));
  return it == g_open.end() ? nullptr : it->second;
}

char Lower(BYTE c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// Compares the four bytes one at a time from the lowest, folding ASCII letters only, so "x264"
// equals "X264" whatever the locale.
bool SameFourCC(DWORD a, DWORD b) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (Lower(static_cast<BYTE>(a >> shift)) != Lower(static_cast<BYTE>(b >> shift))) return false;
  }
  return true;
}

// The fallback also covers a value of another registry type or length, so a text entry under the
// right name counts as absent.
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
  // Heights must be positive, which refuses the negative height that marks top-down rows. The
  // upper limits also keep the products in ImageBytes bounded.
  return h.biBitCount == 24 && h.biCompression == BI_RGB && h.biWidth > 0 && h.biHeight > 0 &&
         h.biWidth % 2 == 0 && h.biHeight % 2 == 0 && h.biWidth <= plat::media::kH264MaxWidth &&
         h.biHeight <= plat::media::kH264MaxHeight;
}

// Widening the first factor makes the whole product size_t arithmetic. A frame of 320 by 240 gives
// 230,400 bytes.
size_t ImageBytes(LONG width, LONG height) { return static_cast<size_t>(width) * height * 3; }

// Settings are read once per handle, so a registry change reaches only handles opened later. Each
// value falls back by itself: with only keyint_max stored as 50, the pair is 50 and 25.
std::shared_ptr<Installed> OpenX264() {
  if (!plat::media::H264Available()) return nullptr;
  DWORD keyintMax = kDefaultKeyintMax, keyintMin = kDefaultKeyintMin;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    keyintMax = ReadSetting(key, "keyint_max", kDefaultKeyintMax);
    keyintMin = ReadSetting(key, "keyint_min", kDefaultKeyintMin);
    RegCloseKey(key);
  }
  // Out-of-range values make the sequence start fail rather than wrap.
  return std::make_shared<X264>(keyintMax > 100000 ? 0 : static_cast<int>(keyintMax),
                                keyintMin > 100000 ? 0 : static_cast<int>(keyintMin));
}

LRESULT X264::CompressGetFormat(const BITMAPINFO* in, BITMAPINFO* out) {
  if (!FrameFormatOk(in->bmiHeader)) return ICERR_BADFORMAT;
  // Filled in a local and copied at the end, so `out` stays untouched on a refusal and may be the
  // same object as `in`.
  BITMAPINFO f;
  f.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  f.bmiHeader.biWidth = in->bmiHeader.biWidth;
  f.bmiHeader.biHeight = in->bmiHeader.biHeight;
  f.bmiHeader.biPlanes = 1;
  f.bmiHeader.biBitCount = 24;
  f.bmiHeader.biCompression = kX264;
  // This is the same bound SeqFrame enforces on each coded frame; the two must change together.
  f.bmiHeader.biSizeImage = static_cast<DWORD>(ImageBytes(in->bmiHeader.biWidth, in->bmiHeader.biHeight));
  *out = f;
  return ICERR_OK;
}

BOOL X264::SeqStart(PCOMPVARS pc, const BITMAPINFO* in) {
  if (!FrameFormatOk(in->bmiHeader)) return FALSE;
  width_ = in->bmiHeader.biWidth;
  height_ = in->bmiHeader.biHeight;
  // A frame size asked for in an earlier sequence on this handle does not carry over.
  target_ = kDefaultFrameBytes;
  pc->lFrame = 0;
  pc->lKeyCount = 0;
  return OpenEncoder() ? TRUE : FALSE;
}

LPVOID X264::SeqFrame(PCOMPVARS pc, LPVOID bits, BOOL* pfKey, LONG* plSize) {
  if (!encoder_.IsOpen()) return nullptr;
  // Zero or less keeps the current target. Since the coded length is written back to *plSize, a
  // caller must set it again before each frame: asking for 3000 and passing the returned 1800 back
  // in would count as a new target and restart the stream.
  if (*plSize > 0 && *plSize != target_) {
    // A new frame size restarts the stream; its next frame is a key frame.
    target_ = *plSize;
    if (!OpenEncoder()) return nullptr;
  }
  const size_t bytes = ImageBytes(width_, height_);
  bool key = false;
  // Exactly `bytes` bytes are offered from `bits`, so the caller's buffer must hold a full frame
  // of the started format.
  if (!encoder_.Encode(static_cast<const uint8_t*>(bits), bytes, coded_, key)) return nullptr;
  // The compressed format promises no frame beyond the image size; callers
  // size their buffers by it.
  if (coded_.empty() || coded_.size() > bytes) return nullptr;
  *plSize = static_cast<LONG>(coded_.size());
  if (pfKey != nullptr) *pfKey = key ? TRUE : FALSE;
  // The counters move only once a frame has succeeded. lKeyCount is the distance from the last key
  // frame: a key frame followed by two others gives 0, 1, 2.
  ++pc->lFrame;
  pc->lKeyCount = key ? 0 : pc->lKeyCount + 1;
  return coded_.data();
}

// The picture size comes from `out` alone; of `in` only the FourCC is looked at.
LRESULT X264::DecompressBegin(const BITMAPINFO* in, const BITMAPINFO* out) {
  if (!SameFourCC(in->bmiHeader.biCompression, kX264) || !FrameFormatOk(out->bmiHeader)) return ICERR_BADFORMAT;
  return decoder_.Open(out->bmiHeader.biWidth, out->bmiHeader.biHeight) ? ICERR_OK : ICERR_ERROR;
}

DWORD X264::Decompress(const BITMAPINFOHEADER* in, LPVOID data, const BITMAPINFOHEADER* out, LPVOID bits) {
  if (!decoder_.IsOpen()) return static_cast<DWORD>(ICERR_ERROR);
  // Checked against the size the decoder was opened with, before decoding, so a short buffer is
  // refused with nothing written.
  if (out->biSizeImage < decoder_.FrameBytes()) return static_cast<DWORD>(ICERR_BADSIZE);
  const bool ok = decoder_.Decode(static_cast<const uint8_t*>(data), in->biSizeImage, static_cast<uint8_t*>(bits),
                                  out->biSizeImage);
  // The negative codes wrap to large unsigned values here, so callers must compare with the same
  // cast or convert back to a signed type.
  return static_cast<DWORD>(ok ? ICERR_OK : ICERR_ERROR);
}

}  // namespace

// The mode is ignored, so one handle serves both directions. The compressor is built before the
// lock is taken, which keeps registry reads and library checks out of the table's critical
// section.
HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT /*mode*/) {
  if (!SameFourCC(fccType, ICTYPE_VIDEO)) return nullptr;
  std::shared_ptr<Installed> c;
  if (SameFourCC(fccHandler, kX264)) {
    c = OpenX264();
  } else if (SameFourCC(fccHandler, kXvid)) {
    c = plat::media::vfw::OpenXvid();
  }
  // Covers an unknown FourCC and a known compressor that could not be opened alike.
  if (!c) return nullptr;
  std::lock_guard<std::mutex> lock(g_lock);
  const uintptr_t id = g_nextHandle++;
  g_open[id] = std::move(c);
  return reinterpret_cast<HIC>(id);
}

LRESULT ICClose(HIC hic) {
  // Declared before the guard because locals are destroyed in reverse order: the mutex is released
  // first, then the compressor's destructor may run. If another call still holds a reference, that
  // call destroys it instead.
  std::shared_ptr<Installed> closing;  // released outside the lock
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_open.find(reinterpret_cast<uintptr_t>(hic));
  if (it == g_open.end()) return ICERR_BADHANDLE;
  closing = std::move(it->second);
  g_open.erase(it);
  return ICERR_OK;
}

size_t ICOpenCountForTest() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_open.size();
}

LRESULT ICCompressGetFormat(HIC hic, const BITMAPINFO* in, BITMAPINFO* out) {
  auto c = Find(hic);
  if (!c) return ICERR_BADHANDLE;
  if (in == nullptr || out == nullptr) return ICERR_BADPARAM;
  return c->CompressGetFormat(in, out);
}

// Only "XVID" implements this; an "X264" handle answers ICERR_UNSUPPORTED from the base class and
// compresses through the sequence calls.
LRESULT ICCompressBegin(HIC hic, const BITMAPINFO* in, const BITMAPINFO* out) {
  auto c = Find(hic);
  if (!c) return ICERR_BADHANDLE;
  if (in == nullptr || out == nullptr) return ICERR_BADPARAM;
  return c->CompressBegin(in, out);
}

DWORD ICCompress(HIC hic, DWORD /*flags*/, LPBITMAPINFOHEADER outFormat, LPVOID data, LPBITMAPINFOHEADER inFormat,
                 LPVOID bits, LPDWORD /*ckid*/, LPDWORD aviFlags, LONG /*frameNum*/, DWORD /*frameSize*/,
                 DWORD /*quality*/, LPBITMAPINFOHEADER /*prevFormat*/, LPVOID /*prev*/) {
  auto c = Find(hic);
  if (!c) return static_cast<DWORD>(ICERR_BADHANDLE);
  // aviFlags is left out of the test because the compressor that implements this call accepts null
  // there.
  if (outFormat == nullptr || data == nullptr || inFormat == nullptr || bits == nullptr) {
    return static_cast<DWORD>(ICERR_BADPARAM);
  }
  return c->Compress(outFormat, data, inFormat, bits, aviFlags);
}

LRESULT ICCompressEnd(HIC hic) {
  auto c = Find(hic);
  if (!c) return ICERR_BADHANDLE;
  return c->CompressEnd();
}

BOOL ICSeqCompressFrameStart(PCOMPVARS pc, const BITMAPINFO* in) {
  if (pc == nullptr || in == nullptr) return FALSE;
  auto c = Find(pc->hic);
  return c ? c->SeqStart(pc, in) : FALSE;
}

// pfKey may be null. A null result does not tell bad arguments, an unknown handle and a failed
// encode apart.
LPVOID ICSeqCompressFrame(PCOMPVARS pc, UINT /*flags*/, LPVOID bits, BOOL* pfKey, LONG* plSize) {
  if (pc == nullptr || bits == nullptr || plSize == nullptr) return nullptr;
  auto c = Find(pc->hic);
  return c ? c->SeqFrame(pc, bits, pfKey, plSize) : nullptr;
}

void ICSeqCompressFrameEnd(PCOMPVARS pc) {
  if (pc == nullptr) return;
  if (auto c = Find(pc->hic)) c->SeqEnd();
}

void ICCompressorFree(PCOMPVARS pc) {
  if (pc == nullptr || pc->hic == nullptr) return;
  // The sequence must end before the handle closes, since afterwards the lookup would find
  // nothing. Clearing hic makes a second call return at once.
  ICSeqCompressFrameEnd(pc);
  ICClose(pc->hic);
  pc->hic = nullptr;
}

// For compressed input the answer depends on the compressor: "XVID" describes its 24-bit frames,
// while "X264" reports ICERR_UNSUPPORTED, so its callers build the output format themselves.
LRESULT ICDecompressGetFormat(HIC hic, const BITMAPINFO* in, BITMAPINFO* out) {
  auto c = Find(hic);
  if (!c) return ICERR_BADHANDLE;
  if (in == nullptr || out == nullptr) return ICERR_BADPARAM;
  // Nothing to undo: the frames come out as they went in.
  if (in->bmiHeader.biCompression == BI_RGB) {
    *out = *in;
    return ICERR_OK;
  }
  return c->DecompressGetFormat(in, out);
}

LRESULT ICDecompressBegin(HIC hic, const BITMAPINFO* in, const BITMAPINFO* out) {
  auto c = Find(hic);
  if (!c) return ICERR_BADHANDLE;
  if (in == nullptr || out == nullptr) return ICERR_BADPARAM;
  return c->DecompressBegin(in, out);
}

// in->biSizeImage must be the coded length of this packet, not the upper bound that
// ICCompressGetFormat put in the same field.
DWORD ICDecompress(HIC hic, DWORD /*flags*/, const BITMAPINFOHEADER* in, LPVOID data, const BITMAPINFOHEADER* out,
                   LPVOID bits) {
  auto c = Find(hic);
  if (!c) return static_cast<DWORD>(ICERR_BADHANDLE);
  if (in == nullptr || data == nullptr || out == nullptr || bits == nullptr) {
    return static_cast<DWORD>(ICERR_BADPARAM);
  }
  return c->Decompress(in, data, out, bits);
}

// Both compressors answer ICERR_OK even when no decompression was begun, so cleanup code can call
// this unconditionally on an open handle.
LRESULT ICDecompressEnd(HIC hic) {
  auto c = Find(hic);
  if (!c) return ICERR_BADHANDLE;
  return c->DecompressEnd();
}
