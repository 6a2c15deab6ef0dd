// A media player in the IM client's place: it names itself in `ProcessID` as
// the media plug-in does (unless told not to), loads the video tap plug-in
// file and plays a test picture through the tap into a sink.
//
//   tapplayer --plugin FILE --format F [--width W] [--height H] [--frames N]
//             [--fps R] [--no-pid] [--check]
//
// --check compares every buffer leaving the tap with the bytes it entered
// with. Prints "buffers N changed M". Exit code 0 when all was played (and
// nothing changed), 1 on a playing error, 2 on bad arguments, 3 when a buffer
// left the tap changed.
#include <gst/gst.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/WinReg.h"
#include "plugins/taps/TapShared.h"

namespace {

struct Check {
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

GstPadProbeReturn OnLeave(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* check = static_cast<Check*>(data);
  std::vector<guint8> bytes = BytesOf(GST_PAD_PROBE_INFO_BUFFER(info));
  std::lock_guard<std::mutex> lock(check->lock);
  ++check->buffers;
  if (check->entered.empty() || check->entered.front() != bytes) ++check->changed;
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

}  // namespace

int main(int argc, char** argv) {
  std::string plugin, format;
  int width = 352, height = 288, frames = 30, fps = 30;
  bool writePid = true, check = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--plugin") plugin = next();
    else if (a == "--format") format = next();
    else if (a == "--width") width = std::atoi(next());
    else if (a == "--height") height = std::atoi(next());
    else if (a == "--frames") frames = std::atoi(next());
    else if (a == "--fps") fps = std::atoi(next());
    else if (a == "--no-pid") writePid = false;
    else if (a == "--check") check = true;
    else {
      std::fprintf(stderr, "tapplayer: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (plugin.empty() || format.empty() || width <= 0 || height <= 0 || frames <= 0 || fps <= 0) {
    std::fprintf(stderr, "tapplayer: --plugin and --format are needed\n");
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
  GstElement* source = gst_element_factory_make("videotestsrc", "source");
  GstElement* filter = gst_element_factory_make("capsfilter", "filter");
  GstElement* tap = gst_element_factory_make("kinemod", "tap");
  GstElement* sink = gst_element_factory_make("fakesink", "sink");
  if (!pipeline || !source || !filter || !tap || !sink) {
    std::fprintf(stderr, "tapplayer: an element is missing\n");
    return 1;
  }
  g_object_set(source, "num-buffers", frames, nullptr);
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format.c_str(), "width", G_TYPE_INT,
                                      width, "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, fps, 1,
                                      nullptr);
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  g_object_set(sink, "sync", TRUE, nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, filter, tap, sink, nullptr);
  if (!gst_element_link_many(source, filter, tap, sink, nullptr)) {
    std::fprintf(stderr, "tapplayer: cannot link the chain for %s\n", format.c_str());
    gst_object_unref(pipeline);
    return 1;
  }
  Check state;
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
  const GstClockTime limit = (static_cast<GstClockTime>(frames) / fps + 30) * GST_SECOND;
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
