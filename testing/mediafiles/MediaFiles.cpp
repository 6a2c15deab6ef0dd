/*
 * Writes small media files for tests: a WAV with a sine tone, built byte by byte in memory, and an
 * AVI with a solid colour and a tone, produced by a GStreamer pipeline. Both functions check the
 * clip's values before touching the file and return false on failure. The Put helpers append to
 * the WAV's buffer in file order, so the order of the calls is the layout of the file.
 */
#include "testing/mediafiles/MediaFiles.h"

#include <gst/gst.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <vector>

namespace mediafiles {
namespace {

// Low byte first, as RIFF files require: 0x1234 becomes 34 12.
void Put16(std::vector<char>& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::vector<char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Copies exactly four characters without the NUL, so a tag must have at least four; "fmt " needs
// its trailing space.
void PutTag(std::vector<char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

bool MakeTestWav(const std::string& path, const WavClip& clip) {
  if (clip.rate <= 0 || clip.channels < 1 || clip.channels > 2 || clip.seconds < 0) return false;
  // Rounded to whole frames: 0.5 s at 11025 Hz is 5512.5 and gives 5513. Zero seconds is allowed
  // and yields a header with no samples.
  const auto frames = static_cast<uint32_t>(std::llround(clip.seconds * clip.rate));
  const uint32_t dataBytes = frames * clip.channels * 2;
  std::vector<char> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field, hence 36 and not the full 44 header
  // bytes.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, static_cast<uint16_t>(clip.channels));
  Put32(out, static_cast<uint32_t>(clip.rate));
  Put32(out, static_cast<uint32_t>(clip.rate * clip.channels * 2));
  Put16(out, static_cast<uint16_t>(clip.channels * 2));
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  // The level is held between 0 and 1, so the largest sample is 32767 and the cast to 16 bits
  // cannot overflow.
  const double peak = std::fmin(1.0, std::fmax(0.0, clip.level)) * 32767.0;
  for (uint32_t i = 0; i < frames; ++i) {
    const double v = peak * std::sin(2.0 * std::numbers::pi * clip.toneHz * i / clip.rate);
    const auto s = static_cast<int16_t>(std::lround(v));
    // Every channel of a frame gets the same sample.
    for (int c = 0; c < clip.channels; ++c) Put16(out, static_cast<uint16_t>(s));
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(out.data(), static_cast<std::streamsize>(out.size()));
  // Flushing first brings out write errors still held in the buffer; a file that could not be
  // opened also ends up as false here.
  return static_cast<bool>(f.flush());
}

bool MakeTestAvi(const std::string& path, const AviClip& clip) {
  if (clip.width <= 0 || clip.height <= 0 || clip.fps <= 0 || clip.seconds <= 0 || clip.rate <= 0) return false;
  gst_init(nullptr, nullptr);
  GstElement* pipeline = gst_pipeline_new("maketestavi");
  GstElement* vsrc = gst_element_factory_make("videotestsrc", nullptr);
  GstElement* vcaps = gst_element_factory_make("capsfilter", nullptr);
  GstElement* asrc = gst_element_factory_make("audiotestsrc", nullptr);
  GstElement* aconv = gst_element_factory_make("audioconvert", nullptr);
  GstElement* acaps = gst_element_factory_make("capsfilter", nullptr);
  GstElement* mux = gst_element_factory_make("avimux", nullptr);
  GstElement* sink = gst_element_factory_make("filesink", nullptr);
  if (!pipeline || !vsrc || !vcaps || !asrc || !aconv || !acaps || !mux || !sink) {
    std::fprintf(stderr, "MakeTestAvi: an element is missing (gstreamer1.0-plugins-good?)\n");
    for (GstElement* e : {pipeline, vsrc, vcaps, asrc, aconv, acaps, mux, sink})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    return false;
  }
  const int frames = static_cast<int>(std::lround(clip.seconds * clip.fps));
  const int samplesPerBuffer = 1024;
  // Rounded up so the sound is not shorter than asked: 1 s at 8000 Hz is 7.8 buffers, so 8 are
  // made.
  const int audioBuffers =
      static_cast<int>(std::ceil(clip.seconds * clip.rate / samplesPerBuffer));
  const guint argb = 0xFF000000u | (static_cast<guint>(clip.red & 0xFF) << 16) |
                     (static_cast<guint>(clip.green & 0xFF) << 8) | static_cast<guint>(clip.blue & 0xFF);
  gst_util_set_object_arg(G_OBJECT(vsrc), "pattern", "solid-color");
  // The limited number of buffers is what ends each stream; without it the pipeline would never
  // reach its end.
  g_object_set(vsrc, "foreground-color", argb, "num-buffers", frames, nullptr);
  GstCaps* vc = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, clip.width,
                                    "height", G_TYPE_INT, clip.height, "framerate", GST_TYPE_FRACTION, clip.fps, 1,
                                    nullptr);
  g_object_set(vcaps, "caps", vc, nullptr);
  // The filter holds its own reference to the caps, so this one is given back.
  gst_caps_unref(vc);
  g_object_set(asrc, "freq", static_cast<gdouble>(clip.toneHz), "volume", std::fmin(1.0, std::fmax(0.0, clip.level)),
               "num-buffers", audioBuffers, "samplesperbuffer", samplesPerBuffer, nullptr);
  GstCaps* ac = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                    "interleaved", "rate", G_TYPE_INT, clip.rate, "channels", G_TYPE_INT, 2, nullptr);
  g_object_set(acaps, "caps", ac, nullptr);
  gst_caps_unref(ac);
  g_object_set(sink, "location", path.c_str(), nullptr);
  // From here the pipeline owns the elements, and the single unref at the end frees them all.
  gst_bin_add_many(GST_BIN(pipeline), vsrc, vcaps, asrc, aconv, acaps, mux, sink, nullptr);
  bool ok = gst_element_link_many(vsrc, vcaps, mux, nullptr) && gst_element_link_many(asrc, aconv, acaps, mux, nullptr) &&
            gst_element_link(mux, sink);
  if (ok) ok = gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  if (ok) {
    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks until the file is complete, an error is posted or two minutes pass; the last gives a
    // null message.
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (!msg || GST_MESSAGE_TYPE(msg) != GST_MESSAGE_EOS) {
      GError* err = nullptr;
      if (msg) gst_message_parse_error(msg, &err, nullptr);
      std::fprintf(stderr, "MakeTestAvi: %s\n", err ? err->message : "the file did not end in time");
      g_clear_error(&err);
      ok = false;
    }
    if (msg) gst_message_unref(msg);
    gst_object_unref(bus);
  } else {
    std::fprintf(stderr, "MakeTestAvi: the pipeline would not run\n");
  }
  // An element must be back in the NULL state before it is freed; this also makes the sink close
  // its file.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ok;
}

}  // namespace mediafiles
