// The "XVID" installable compressor: MPEG-4 through libxvidcore, loaded with
// dlopen when a session begins. Each handle has at most one encoder and one
// decoder instance of the library, and keeps the library it loaded until it
// closes.
#include <dlfcn.h>
#include <xvid.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/VfwInstalled.h"
#include "platform/media/Xvid.h"

namespace plat::media {
namespace {

const DWORD kXvid = mmioFOURCC('X', 'V', 'I', 'D');
// Sizes beyond this are refused before width × height × 3 is formed.
constexpr LONG kMaxSide = 4096;

// The library's entry points as loaded.
struct XvidLibrary {
  void* handle = nullptr;
  int (*global)(void*, int, void*, void*) = nullptr;
  int (*encore)(void*, int, void*, void*) = nullptr;
  int (*decore)(void*, int, void*, void*) = nullptr;
  xvid_plugin_func* single = nullptr;  // single-pass rate control

  ~XvidLibrary() {
    if (handle != nullptr) dlclose(handle);
  }
};

std::mutex g_libLock;
std::string g_libFile = kXvidLibrary;
std::shared_ptr<XvidLibrary> g_lib;  // the one loaded from g_libFile, once loaded

template <typename F>
bool Resolve(void* handle, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  return out != nullptr;
}

// The library named by g_libFile, loaded and initialised once; null when it
// or one of its entry points is missing.
std::shared_ptr<XvidLibrary> LoadXvid() {
  std::lock_guard<std::mutex> lock(g_libLock);
  if (g_lib) return g_lib;
  auto lib = std::make_shared<XvidLibrary>();
  lib->handle = dlopen(g_libFile.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib->handle == nullptr) return nullptr;
  if (!Resolve(lib->handle, "xvid_global", lib->global) || !Resolve(lib->handle, "xvid_encore", lib->encore) ||
      !Resolve(lib->handle, "xvid_decore", lib->decore) ||
      !Resolve(lib->handle, "xvid_plugin_single", lib->single)) {
    return nullptr;
  }
  xvid_gbl_init_t init;
  std::memset(&init, 0, sizeof init);
  init.version = XVID_VERSION;
  if (lib->global(nullptr, XVID_GBL_INIT, &init, nullptr) < 0) return nullptr;
  g_lib = lib;
  return lib;
}

bool SideOk(LONG width, LONG height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width % 2 == 0 && height % 2 == 0;
}

// 24-bit uncompressed frames, rows bottom-up.
bool FrameFormatOk(const BITMAPINFOHEADER& h) {
  return h.biBitCount == 24 && h.biCompression == BI_RGB && SideOk(h.biWidth, h.biHeight);
}

size_t FrameBytes(LONG width, LONG height) { return static_cast<size_t>(width) * static_cast<size_t>(height) * 3; }

// The frame layout both directions use: BGR, rows bottom-up.
xvid_image_t FrameImage(void* bits, int width) {
  xvid_image_t image;
  std::memset(&image, 0, sizeof image);
  image.csp = XVID_CSP_BGR | XVID_CSP_VFLIP;
  image.plane[0] = bits;
  image.stride[0] = width * 3;
  return image;
}

// Zero bytes kept after every frame handed to the decoder.
constexpr size_t kDecodeSlack = 4096;

// Whether `data` holds the start code of a stream header (00 00 01 2x).
bool HasStreamHeader(const uint8_t* data, size_t length) {
  for (size_t i = 0; i + 3 < length; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0xF0) == 0x20) return true;
  }
  return false;
}

class Xvid : public vfw::Installed {
 public:
  ~Xvid() override {
    EndEncoder();
    EndDecoder();
  }

  LRESULT CompressGetFormat(const BITMAPINFO* in, BITMAPINFO* out) override;
  LRESULT CompressBegin(const BITMAPINFO* in, const BITMAPINFO* out) override;
  DWORD Compress(BITMAPINFOHEADER* outFormat, LPVOID data, const BITMAPINFOHEADER* inFormat, LPVOID bits,
                 DWORD* aviFlags) override;
  LRESULT CompressEnd() override {
    EndEncoder();
    return ICERR_OK;
  }
  LRESULT DecompressGetFormat(const BITMAPINFO* in, BITMAPINFO* out) override;
  LRESULT DecompressBegin(const BITMAPINFO* in, const BITMAPINFO* out) override;
  DWORD Decompress(const BITMAPINFOHEADER* in, LPVOID data, const BITMAPINFOHEADER* out, LPVOID bits) override;
  LRESULT DecompressEnd() override {
    EndDecoder();
    return ICERR_OK;
  }

 private:
  void EndEncoder() {
    if (encoder_ != nullptr) encLib_->encore(encoder_, XVID_ENC_DESTROY, nullptr, nullptr);
    encoder_ = nullptr;
    encLib_.reset();
  }
  void EndDecoder() {
    if (decoder_ != nullptr) decLib_->decore(decoder_, XVID_DEC_DESTROY, nullptr, nullptr);
    decoder_ = nullptr;
    decLib_.reset();
  }
  bool CreateDecoder();

  // Compressing.
  std::shared_ptr<XvidLibrary> encLib_;
  void* encoder_ = nullptr;
  int encWidth_ = 0;
  int encHeight_ = 0;
  std::vector<uint8_t> coded_;
  // Decompressing.
  std::shared_ptr<XvidLibrary> decLib_;
  void* decoder_ = nullptr;
  int decWidth_ = 0;
  // The frame being decoded, copied with zeroed slack after it: the library
  // reads ahead of the length it is given on a damaged frame.
  std::vector<uint8_t> decInput_;
  // Whether the decoder has taken a stream header: before one, the library
  // writes far outside its own buffers on some picture data, so nothing else
  // reaches it.
  bool decHeaderSeen_ = false;
  int decHeight_ = 0;
};

LRESULT Xvid::CompressGetFormat(const BITMAPINFO* in, BITMAPINFO* out) {
  if (!FrameFormatOk(in->bmiHeader)) return ICERR_BADFORMAT;
  BITMAPINFO f;
  f.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  f.bmiHeader.biWidth = in->bmiHeader.biWidth;
  f.bmiHeader.biHeight = in->bmiHeader.biHeight;
  f.bmiHeader.biPlanes = 1;
  f.bmiHeader.biBitCount = 24;
  f.bmiHeader.biCompression = kXvid;
  // The largest coded frame: callers size their buffers by it.
  f.bmiHeader.biSizeImage = static_cast<DWORD>(FrameBytes(in->bmiHeader.biWidth, in->bmiHeader.biHeight));
  *out = f;
  return ICERR_OK;
}

LRESULT Xvid::CompressBegin(const BITMAPINFO* in, const BITMAPINFO* out) {
  EndEncoder();
  const BITMAPINFOHEADER& i = in->bmiHeader;
  const BITMAPINFOHEADER& o = out->bmiHeader;
  if (!FrameFormatOk(i) || o.biCompression != kXvid || o.biWidth != i.biWidth || o.biHeight != i.biHeight) {
    return ICERR_BADFORMAT;
  }
  auto lib = LoadXvid();
  if (!lib) return ICERR_ERROR;

  xvid_plugin_single_t rate;
  std::memset(&rate, 0, sizeof rate);
  rate.version = XVID_VERSION;
  rate.bitrate = kXvidBitrate;
  xvid_enc_plugin_t plugin{lib->single, &rate};

  xvid_enc_create_t create;
  std::memset(&create, 0, sizeof create);
  create.version = XVID_VERSION;
  create.profile = XVID_PROFILE_S_L3;
  create.width = i.biWidth;
  create.height = i.biHeight;
  create.num_plugins = 1;
  create.plugins = &plugin;
  create.max_bframes = 0;
  create.fincr = 1;
  create.fbase = kXvidFpsBase;
  create.max_key_interval = kXvidMaxKeyInterval;
  if (lib->encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0 || create.handle == nullptr) return ICERR_ERROR;
  encLib_ = std::move(lib);
  encoder_ = create.handle;
  encWidth_ = i.biWidth;
  encHeight_ = i.biHeight;
  // MPEG-4 can exceed the raw size on pathological frames; the library gets
  // room for that and only frames that fit the caller's buffer go out.
  coded_.resize(FrameBytes(encWidth_, encHeight_) * 2 + 65536);
  return ICERR_OK;
}

DWORD Xvid::Compress(BITMAPINFOHEADER* outFormat, LPVOID data, const BITMAPINFOHEADER* /*inFormat*/, LPVOID bits,
                     DWORD* aviFlags) {
  if (encoder_ == nullptr) return static_cast<DWORD>(ICERR_ERROR);
  xvid_enc_frame_t frame;
  std::memset(&frame, 0, sizeof frame);
  frame.version = XVID_VERSION;
  frame.vop_flags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V;
  frame.motion = XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 | XVID_ME_ADVANCEDDIAMOND8 |
                 XVID_ME_HALFPELREFINE8;
  frame.input = FrameImage(bits, encWidth_);
  frame.type = XVID_TYPE_AUTO;
  frame.quant = 0;  // the rate control chooses
  frame.bitstream = coded_.data();
  frame.length = static_cast<int>(coded_.size());
  const int bytes = encLib_->encore(encoder_, XVID_ENC_ENCODE, &frame, nullptr);
  // Without B-frames every frame in gives a coded frame out.
  if (bytes <= 0) return static_cast<DWORD>(ICERR_ERROR);
  if (static_cast<size_t>(bytes) > FrameBytes(encWidth_, encHeight_)) return static_cast<DWORD>(ICERR_BADSIZE);
  std::memcpy(data, coded_.data(), static_cast<size_t>(bytes));
  outFormat->biSizeImage = static_cast<DWORD>(bytes);
  if (aviFlags != nullptr) *aviFlags = (frame.out_flags & XVID_KEYFRAME) != 0 ? AVIIF_KEYFRAME : 0;
  return static_cast<DWORD>(ICERR_OK);
}

LRESULT Xvid::DecompressGetFormat(const BITMAPINFO* in, BITMAPINFO* out) {
  const BITMAPINFOHEADER& i = in->bmiHeader;
  if (i.biCompression != kXvid || !SideOk(i.biWidth, i.biHeight)) return ICERR_BADFORMAT;
  BITMAPINFO f;
  f.bmiHeader.biWidth = i.biWidth;
  f.bmiHeader.biHeight = i.biHeight;
  f.bmiHeader.biBitCount = 24;
  f.bmiHeader.biCompression = BI_RGB;
  f.bmiHeader.biSizeImage = static_cast<DWORD>(FrameBytes(i.biWidth, i.biHeight));
  *out = f;
  return ICERR_OK;
}

bool Xvid::CreateDecoder() {
  xvid_dec_create_t create;
  std::memset(&create, 0, sizeof create);
  create.version = XVID_VERSION;
  // No size given: the library then takes it from each stream header and
  // reports every header, so that Decompress can check it. (Given a size, it
  // decodes a stream of another size silently as garbage.)
  create.width = 0;
  create.height = 0;
  if (decLib_->decore(nullptr, XVID_DEC_CREATE, &create, nullptr) < 0 || create.handle == nullptr) return false;
  decoder_ = create.handle;
  decHeaderSeen_ = false;
  return true;
}

LRESULT Xvid::DecompressBegin(const BITMAPINFO* in, const BITMAPINFO* out) {
  EndDecoder();
  const BITMAPINFOHEADER& i = in->bmiHeader;
  const BITMAPINFOHEADER& o = out->bmiHeader;
  // The input says which size of stream comes; an uncompressed description
  // of the same frames says as much.
  if (!FrameFormatOk(o) || (i.biCompression != kXvid && i.biCompression != BI_RGB) || i.biWidth != o.biWidth ||
      i.biHeight != o.biHeight) {
    return ICERR_BADFORMAT;
  }
  auto lib = LoadXvid();
  if (!lib) return ICERR_ERROR;
  decLib_ = std::move(lib);
  decWidth_ = o.biWidth;
  decHeight_ = o.biHeight;
  if (!CreateDecoder()) {
    decLib_.reset();
    return ICERR_ERROR;
  }
  return ICERR_OK;
}

DWORD Xvid::Decompress(const BITMAPINFOHEADER* in, LPVOID data, const BITMAPINFOHEADER* out, LPVOID bits) {
  if (decoder_ == nullptr) return static_cast<DWORD>(ICERR_ERROR);
  if (in->biCompression != kXvid) return static_cast<DWORD>(ICERR_BADFORMAT);
  if (out->biSizeImage < FrameBytes(decWidth_, decHeight_)) return static_cast<DWORD>(ICERR_BADSIZE);
  int left = in->biSizeImage > 0x7FFFFFFF ? 0 : static_cast<int>(in->biSizeImage);
  if (left > 0 && data == nullptr) return static_cast<DWORD>(ICERR_ERROR);
  decInput_.assign(static_cast<size_t>(left) + kDecodeSlack, 0);
  if (left > 0) std::memcpy(decInput_.data(), data, static_cast<size_t>(left));
  uint8_t* next = decInput_.data();
  if (!decHeaderSeen_ && !HasStreamHeader(next, static_cast<size_t>(left))) return static_cast<DWORD>(ICERR_ERROR);
  // A key frame's stream header is taken in a call of its own that gives no
  // picture: go on until a picture comes or the input is used up.
  while (left > 0) {
    xvid_dec_frame_t frame;
    std::memset(&frame, 0, sizeof frame);
    frame.version = XVID_VERSION;
    frame.general = XVID_LOWDELAY;
    frame.bitstream = next;
    frame.length = left;
    frame.output = FrameImage(bits, decWidth_);
    xvid_dec_stats_t stats;
    std::memset(&stats, 0, sizeof stats);
    stats.version = XVID_VERSION;
    const int used = decLib_->decore(decoder_, XVID_DEC_DECODE, &frame, &stats);
    if (used < 0) return static_cast<DWORD>(ICERR_ERROR);
    if (stats.type == XVID_TYPE_VOL &&
        (stats.data.vol.width != decWidth_ || stats.data.vol.height != decHeight_)) {
      // The stream header carries the picture size, and the library would
      // write the next picture at that size into the caller's frame: a
      // stream of another size than the begun one is refused, and the
      // decoder, which took the new size, starts over at the begun one.
      decLib_->decore(decoder_, XVID_DEC_DESTROY, nullptr, nullptr);
      decoder_ = nullptr;
      if (!CreateDecoder()) decLib_.reset();
      return static_cast<DWORD>(ICERR_BADFORMAT);
    }
    if (stats.type == XVID_TYPE_VOL) decHeaderSeen_ = true;
    if (stats.type > 0) return static_cast<DWORD>(ICERR_OK);
    if (used == 0 || used > left) break;
    next += used;
    left -= used;
  }
  return static_cast<DWORD>(ICERR_ERROR);
}

}  // namespace

void SetXvidLibraryForTest(const std::string& file) {
  std::lock_guard<std::mutex> lock(g_libLock);
  g_libFile = file.empty() ? std::string(kXvidLibrary) : file;
  g_lib.reset();
}

namespace vfw {
std::unique_ptr<Installed> OpenXvid() { return std::make_unique<Xvid>(); }
}  // namespace vfw

}  // namespace plat::media
