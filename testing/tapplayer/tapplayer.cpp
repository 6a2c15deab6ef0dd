// A media player in the IM client's place: it names itself in `ProcessID` as
// the media plug-in does (unless told not to), loads a tap plug-in file and
// plays a test picture or a test tone through the tap into a sink.
//
//   tapplayer --plugin FILE --format F [--width W] [--height H] [--frames N]
//             [--fps R] [--no-pid] [--check]
//   tapplayer --plugin FILE --audio F [--rate R] [--channels C] [--freq HZ]
//             [--frames N] [--scale X] [--disabled] [--no-pid] [--check]
//
//   tapplayer --ogg FILE [--frames N] [--colour RRGGBB] [--no-pid]
//
// --ogg makes FILE, an Ogg file of N frames of a test picture (Theora) and a
// test tone (Vorbis), and plays it through playbin with the player's DSP
// plug-ins (those registered, as CreateDspFilterBin finds them) as its video
// and audio filters. Prints "video N audio M", the buffers that left each
// filter; exit code 1 when a filter is missing or nothing went through it.
// --colour makes the picture one solid colour (hex red, green, blue) instead
// of the test bars.
//
// --audio plays N buffers of a sine (audio format U8, S16LE, S24LE or S32LE)
// through the audio tap, with the tap's scale factor X (1.0 unless given).
// --check compares every buffer leaving the tap with what it should be: the
// bytes it entered with (video, or a disabled audio tap), or those bytes
// scaled by X (an enabled audio tap). Prints "buffers N changed M". Exit code
// 0 when all was played (and nothing differed), 1 on a playing error, 2 on
// bad arguments, 3 when a buffer left the tap other than expected.
#include <gst/gst.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/DspFilterBin.h"
#include "platform/registry/WinReg.h"
#include "plugins/taps/TapShared.h"

namespace {

struct Check {
  int sampleBytes = 0;   // audio: bytes per sample; 0 for video
  double factor = 1.0;   // what the leaving samples should be scaled by
  std::mutex lock;
  std::deque<std::vector<guint8>> entered;
  unsigned buffers = 0;
  unsigned changed = 0;
};

std::vector<guint8> BytesOf(GstBuffer* buffer) {
  std::vector<guint8> bytes;
  GstMapInfo map;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    bytes.assign(map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
  }
  return bytes;
}

GstPadProbeReturn OnEnter(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* check = static_cast<Check*>(data);
  std::vector<guint8> bytes = BytesOf(GST_PAD_PROBE_INFO_BUFFER(info));
  std::lock_guard<std::mutex> lock(check->lock);
  check->entered.push_back(std::move(bytes));
  return GST_PAD_PROBE_OK;
}

// Little-endian samples scaled as a player would want them: truncated toward
// zero and kept in range; 8-bit samples lie around 128.
std::vector<guint8> Scaled(const std::vector<guint8>& in, int width, double factor) {
  std::vector<guint8> out = in;
  if (factor == 1.0) return out;
  for (size_t i = 0; i + width <= in.size(); i += width) {
    if (width == 1) {
      const double v = std::trunc((in[i] - 128) * factor);
      out[i] = static_cast<guint8>(std::fmax(-128, std::fmin(127, v)) + 128);
      continue;
    }
    uint32_t raw = 0;
    for (int b = 0; b < width; ++b) raw |= static_cast<uint32_t>(in[i + b]) << (8 * (4 - width + b));
    const int64_t sample = static_cast<int32_t>(raw) >> (32 - 8 * width);
    const double lo = -std::ldexp(1.0, 8 * width - 1), hi = std::ldexp(1.0, 8 * width - 1) - 1;
    const auto v = static_cast<int64_t>(std::fmax(lo, std::fmin(hi, std::trunc(sample * factor))));
    for (int b = 0; b < width; ++b) out[i + b] = static_cast<guint8>(static_cast<uint64_t>(v) >> (8 * b));
  }
  return out;
}

GstPadProbeReturn OnLeave(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* check = static_cast<Check*>(data);
  std::vector<guint8> bytes = BytesOf(GST_PAD_PROBE_INFO_BUFFER(info));
  std::lock_guard<std::mutex> lock(check->lock);
  ++check->buffers;
  if (check->entered.empty()) {
    ++check->changed;
  } else if (check->sampleBytes == 0 ? check->entered.front() != bytes
                                     : Scaled(check->entered.front(), check->sampleBytes, check->factor) != bytes) {
    ++check->changed;
  }
  if (!check->entered.empty()) check->entered.pop_front();
  return GST_PAD_PROBE_OK;
}

bool WriteProcessId() {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, taps::kHostKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                     &key, nullptr) != ERROR_SUCCESS)
    return false;
  std::string pid = std::to_string(::getpid());
  bool ok = RegSetValueEx(key, taps::kProcessIdValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pid.data()),
                          static_cast<DWORD>(pid.size())) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

GstPadProbeReturn CountBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
  static_cast<std::atomic<unsigned>*>(data)->fetch_add(1);
  return GST_PAD_PROBE_OK;
}

// Runs a pipeline to its end or an error, bounded by `limit`; 0 when it ended.
int RunToEnd(GstElement* pipeline, GstClockTime limit) {
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    std::fprintf(stderr, "tapplayer: the pipeline will not play\n");
    return 1;
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, limit,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  int rc = 0;
  if (!msg) {
    std::fprintf(stderr, "tapplayer: the stream did not end in time\n");
    rc = 1;
  } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    GError* err = nullptr;
    gst_message_parse_error(msg, &err, nullptr);
    std::fprintf(stderr, "tapplayer: %s\n", err ? err->message : "error");
    g_clear_error(&err);
    rc = 1;
  }
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  return rc;
}

// Makes the Ogg file, then plays it through playbin with the DSP bins.
int PlayOgg(const std::string& file, int frames, const std::string& colour) {
  gst_init(nullptr, nullptr);
  const std::string solid = colour.empty() ? "" : " pattern=solid-color foreground-color=0xFF" + colour;
  const std::string make =
      "oggmux name=mux ! filesink location=\"" + file + "\" "
      "videotestsrc num-buffers=" + std::to_string(frames) + solid +
      " ! video/x-raw,format=I420,width=160,height=120,framerate=10/1 ! theoraenc ! queue ! mux. "
      "audiotestsrc num-buffers=" + std::to_string(frames * 4) +
      " samplesperbuffer=1102 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! vorbisenc ! queue ! mux.";
  GError* error = nullptr;
  GstElement* maker = gst_parse_launch(make.c_str(), &error);
  if (!maker) {
    std::fprintf(stderr, "tapplayer: cannot make the Ogg file: %s\n", error ? error->message : "?");
    g_clear_error(&error);
    return 1;
  }
  int rc = RunToEnd(maker, 60 * GST_SECOND);
  gst_object_unref(maker);
  if (rc != 0) return rc;

  GstElement* video = plat::CreateDspFilterBin(plat::DspKind::Video);
  GstElement* audio = plat::CreateDspFilterBin(plat::DspKind::Audio);
  if (!video || !audio) {
    std::fprintf(stderr, "tapplayer: no %s filter is registered\n", video ? "audio" : "video");
    if (video) gst_object_unref(gst_object_ref_sink(video));
    if (audio) gst_object_unref(gst_object_ref_sink(audio));
    return 1;
  }
  std::atomic<unsigned> videoBuffers{0}, audioBuffers{0};
  for (auto [bin, count] : {std::pair{video, &videoBuffers}, std::pair{audio, &audioBuffers}}) {
    GstPad* out = gst_element_get_static_pad(bin, "src");
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, CountBuffer, count, nullptr);
    gst_object_unref(out);
  }
  GstElement* player = gst_element_factory_make("playbin", "player");
  GstElement* videoSink = gst_element_factory_make("fakesink", "video-sink");
  GstElement* audioSink = gst_element_factory_make("fakesink", "audio-sink");
  if (!player || !videoSink || !audioSink) {
    std::fprintf(stderr, "tapplayer: an element is missing\n");
    return 1;
  }
  g_object_set(videoSink, "sync", TRUE, nullptr);
  g_object_set(audioSink, "sync", TRUE, nullptr);
  gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
  g_object_set(player, "uri", uri, "video-filter", video, "audio-filter", audio, "video-sink", videoSink, "audio-sink",
               audioSink, nullptr);
  g_free(uri);
  rc = RunToEnd(player, (static_cast<GstClockTime>(frames) / 10 + 60) * GST_SECOND);
  gst_object_unref(player);
  std::printf("video %u audio %u\n", videoBuffers.load(), audioBuffers.load());
  std::fflush(stdout);
  if (rc == 0 && (videoBuffers == 0 || audioBuffers == 0)) rc = 1;
  gst_deinit();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::string plugin, format, audio, ogg, colour;
  int width = 352, height = 288, frames = 30, fps = 30, rate = 44100, channels = 2, freq = 440;
  double scale = -1.0;
  bool writePid = true, check = false, disabled = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--plugin") plugin = next();
    else if (a == "--format") format = next();
    else if (a == "--width") width = std::atoi(next());
    else if (a == "--height") height = std::atoi(next());
    else if (a == "--frames") frames = std::atoi(next());
    else if (a == "--fps") fps = std::atoi(next());
    else if (a == "--audio") audio = next();
    else if (a == "--ogg") ogg = next();
    else if (a == "--colour") colour = next();
    else if (a == "--rate") rate = std::atoi(next());
    else if (a == "--channels") channels = std::atoi(next());
    else if (a == "--freq") freq = std::atoi(next());
    else if (a == "--scale") scale = std::atof(next());
    else if (a == "--disabled") disabled = true;
    else if (a == "--no-pid") writePid = false;
    else if (a == "--check") check = true;
    else {
      std::fprintf(stderr, "tapplayer: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (!ogg.empty()) {
    if (frames <= 0) return 2;
    if (!colour.empty() &&
        (colour.size() != 6 || colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)) {
      std::fprintf(stderr, "tapplayer: --colour wants six hex digits\n");
      return 2;
    }
    if (writePid && !WriteProcessId()) {
      std::fprintf(stderr, "tapplayer: cannot write ProcessID\n");
      return 1;
    }
    return PlayOgg(ogg, frames, colour);
  }
  const bool isAudio = !audio.empty();
  int sampleBytes = 0;
  if (audio == "U8") sampleBytes = 1;
  else if (audio == "S16LE") sampleBytes = 2;
  else if (audio == "S24LE") sampleBytes = 3;
  else if (audio == "S32LE") sampleBytes = 4;
  if (plugin.empty() || (format.empty() && !isAudio) || (isAudio && sampleBytes == 0) || width <= 0 || height <= 0 ||
      frames <= 0 || fps <= 0 || rate <= 0 || channels <= 0 || freq <= 0 || scale > 1.0) {
    std::fprintf(stderr, "tapplayer: --plugin and --format or a known --audio format are needed\n");
    return 2;
  }
  if (writePid && !WriteProcessId()) {
    std::fprintf(stderr, "tapplayer: cannot write ProcessID\n");
    return 1;
  }
  gst_init(nullptr, nullptr);
  GError* error = nullptr;
  GstPlugin* loaded = gst_plugin_load_file(plugin.c_str(), &error);
  if (!loaded) {
    std::fprintf(stderr, "tapplayer: cannot load %s: %s\n", plugin.c_str(), error ? error->message : "?");
    g_clear_error(&error);
    return 1;
  }
  gst_object_unref(loaded);

  GstElement* pipeline = gst_pipeline_new("player");
  GstElement* source = gst_element_factory_make(isAudio ? "audiotestsrc" : "videotestsrc", "source");
  GstElement* filter = gst_element_factory_make("capsfilter", "filter");
  GstElement* tap = gst_element_factory_make(isAudio ? "sonimod" : "kinemod", "tap");
  GstElement* sink = gst_element_factory_make("fakesink", "sink");
  if (!pipeline || !source || !filter || !tap || !sink) {
    std::fprintf(stderr, "tapplayer: an element is missing\n");
    return 1;
  }
  g_object_set(source, "num-buffers", frames, nullptr);
  GstCaps* caps = nullptr;
  double factor = 1.0;
  if (isAudio) {
    g_object_set(source, "freq", static_cast<gdouble>(freq), nullptr);
    caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, audio.c_str(), "layout", G_TYPE_STRING,
                               "interleaved", "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT, channels, nullptr);
    if (scale >= 0.0) g_object_set(tap, "scale-factor", scale, nullptr);
    if (disabled) g_object_set(tap, "enabled", FALSE, nullptr);
    gdouble used = 1.0;
    gboolean enabled = TRUE;
    g_object_get(tap, "scale-factor", &used, "enabled", &enabled, nullptr);
    factor = enabled ? used : 1.0;
  } else {
    caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format.c_str(), "width", G_TYPE_INT, width,
                               "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, fps, 1, nullptr);
  }
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  g_object_set(sink, "sync", TRUE, nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, filter, tap, sink, nullptr);
  if (!gst_element_link_many(source, filter, tap, sink, nullptr)) {
    std::fprintf(stderr, "tapplayer: cannot link the chain for %s\n", isAudio ? audio.c_str() : format.c_str());
    gst_object_unref(pipeline);
    return 1;
  }
  Check state;
  state.sampleBytes = isAudio ? sampleBytes : 0;
  state.factor = factor;
  if (check) {
    GstPad* in = gst_element_get_static_pad(tap, "sink");
    GstPad* out = gst_element_get_static_pad(tap, "src");
    gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, OnEnter, &state, nullptr);
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, OnLeave, &state, nullptr);
    gst_object_unref(in);
    gst_object_unref(out);
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Bounded: the stream lasts frames / fps seconds.
  // audiotestsrc gives 1,024 sample frames a buffer.
  const GstClockTime seconds = isAudio ? static_cast<GstClockTime>(frames) * 1024 / rate : static_cast<GstClockTime>(frames) / fps;
  const GstClockTime limit = (seconds + 30) * GST_SECOND;
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, limit,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  int rc = 0;
  if (!msg) {
    std::fprintf(stderr, "tapplayer: the stream did not end in time\n");
    rc = 1;
  } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    GError* err = nullptr;
    gst_message_parse_error(msg, &err, nullptr);
    std::fprintf(stderr, "tapplayer: %s\n", err ? err->message : "error");
    g_clear_error(&err);
    rc = 1;
  }
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  std::printf("buffers %u changed %u\n", state.buffers, state.changed);
  std::fflush(stdout);
  if (rc == 0 && check && (state.changed > 0 || state.buffers != static_cast<unsigned>(frames))) rc = 3;
  gst_deinit();
  return rc;
}
