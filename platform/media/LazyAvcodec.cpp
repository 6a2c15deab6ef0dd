/*
 * Forwards a small set of libavcodec functions to a copy of the library opened at run time with
 * dlopen. The first call to a wrapper or to Loaded goes through Lib, which opens the library once
 * and fills a shared table of function pointers; later calls read that table. A wrapper checks the
 * loaded flag before it uses its pointer and otherwise returns a failure value or does nothing. A
 * failed load is final for the life of the process.
 */
#include "platform/media/LazyAvcodec.h"

#include <dlfcn.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "platform/media/VideoLog.h"

namespace plat::media::avc {
namespace {

// The library the headers were made for: same major version, same ABI.
#define TALVO_AVCODEC_STR2(x) #x
// Two steps, because # stringizes its argument unexpanded: the outer macro first lets
// LIBAVCODEC_VERSION_MAJOR turn into its number.
#define TALVO_AVCODEC_STR(x) TALVO_AVCODEC_STR2(x)
constexpr const char* kLibrary = "libavcodec.so." TALVO_AVCODEC_STR(LIBAVCODEC_VERSION_MAJOR);

// The pointer types come from the header's declarations, so a changed signature shows up when
// compiling. The leading :: picks libavcodec's functions rather than the wrappers of the same
// names in this namespace; decltype only names the type and creates no link dependency.
struct Table {
  decltype(&::avcodec_find_decoder) findDecoder = nullptr;
  decltype(&::avcodec_alloc_context3) allocContext = nullptr;
  decltype(&::avcodec_free_context) freeContext = nullptr;
  decltype(&::avcodec_open2) open = nullptr;
  decltype(&::avcodec_send_packet) sendPacket = nullptr;
  decltype(&::avcodec_receive_frame) receiveFrame = nullptr;
  decltype(&::avcodec_default_get_buffer2) defaultGetBuffer = nullptr;
  decltype(&::av_packet_alloc) packetAlloc = nullptr;
  decltype(&::av_packet_free) packetFree = nullptr;
  decltype(&::av_packet_unref) packetUnref = nullptr;
  decltype(&::av_new_packet) newPacket = nullptr;
  bool loaded = false;
};

template <typename F>
bool Resolve(void* module, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(module, name));
  return fn != nullptr;
}

// Threads arriving during the first load wait in call_once, and all of them then read a table that
// no longer changes.
const Table& Lib() {
  static Table table;
  static std::once_flag once;
  std::call_once(once, [] {
    // Never unloaded: decoders made from it may live to the end.
    void* module = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      // dlerror may return null, and building a std::string from null is undefined, hence the
      // fallback to the library name.
      const char* why = dlerror();
      VideoLog(std::string("libavcodec not loaded: ") + (why ? why : kLibrary));
      return;
    }
    // Filled in a local first: if a symbol is missing, the shared table keeps its null pointers
    // and loaded stays false, so no half-filled table is seen.
    Table t;
    const bool all = Resolve(module, "avcodec_find_decoder", t.findDecoder) &&
                     Resolve(module, "avcodec_alloc_context3", t.allocContext) &&
                     Resolve(module, "avcodec_free_context", t.freeContext) &&
                     Resolve(module, "avcodec_open2", t.open) &&
                     Resolve(module, "avcodec_send_packet", t.sendPacket) &&
                     Resolve(module, "avcodec_receive_frame", t.receiveFrame) &&
                     Resolve(module, "avcodec_default_get_buffer2", t.defaultGetBuffer) &&
                     Resolve(module, "av_packet_alloc", t.packetAlloc) &&
                     Resolve(module, "av_packet_free", t.packetFree) &&
                     Resolve(module, "av_packet_unref", t.packetUnref) &&
                     Resolve(module, "av_new_packet", t.newPacket);
    if (!all) {
      VideoLog(std::string("libavcodec lacks a function this program uses: ") + kLibrary);
      return;
    }
    t.loaded = true;
    table = t;
  });
  return table;
}

}  // namespace

bool Loaded() { return Lib().loaded; }

const AVCodec* avcodec_find_decoder(enum AVCodecID id) {
  return Lib().loaded ? Lib().findDecoder(id) : nullptr;
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) {
  return Lib().loaded ? Lib().allocContext(codec) : nullptr;
}

void avcodec_free_context(AVCodecContext** ctx) {
  // Nothing was ever made without the library.
  if (Lib().loaded) Lib().freeContext(ctx);
}

int avcodec_open2(AVCodecContext* ctx, const AVCodec* codec, AVDictionary** options) {
  return Lib().loaded ? Lib().open(ctx, codec, options) : AVERROR(ENOSYS);
}

int avcodec_send_packet(AVCodecContext* ctx, const AVPacket* packet) {
  return Lib().loaded ? Lib().sendPacket(ctx, packet) : AVERROR(ENOSYS);
}

int avcodec_receive_frame(AVCodecContext* ctx, AVFrame* frame) {
  return Lib().loaded ? Lib().receiveFrame(ctx, frame) : AVERROR(ENOSYS);
}

int avcodec_default_get_buffer2(AVCodecContext* ctx, AVFrame* frame, int flags) {
  return Lib().loaded ? Lib().defaultGetBuffer(ctx, frame, flags) : AVERROR(ENOSYS);
}

AVPacket* av_packet_alloc() { return Lib().loaded ? Lib().packetAlloc() : nullptr; }

// Without the library the caller's pointer is left as it is, which is already null if it came from
// av_packet_alloc above.
void av_packet_free(AVPacket** packet) {
  if (Lib().loaded) Lib().packetFree(packet);
}

void av_packet_unref(AVPacket* packet) {
  if (Lib().loaded) Lib().packetUnref(packet);
}

int av_new_packet(AVPacket* packet, int size) {
  // ENOMEM rather than ENOSYS, the error av_new_packet itself gives when it cannot allocate.
  return Lib().loaded ? Lib().newPacket(packet, size) : AVERROR(ENOMEM);
}

}  // namespace plat::media::avc
