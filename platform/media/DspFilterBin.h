// The media player's chain of DSP plug-ins as a GStreamer bin: the listed
// plug-ins whose media types match, each loaded from the module its class
// names (InprocServer32) as a GStreamer plug-in file, in list order. The bin
// goes into playbin's "video-filter" or "audio-filter".
#pragma once

#include <gst/gst.h>

namespace plat {

enum class DspKind { Video, Audio };

// A floating bin of the matching plug-ins' elements with ghost "sink" and
// "src" pads, or null when no listed plug-in matches (or none could be made).
// gst_init must have run.
GstElement* CreateDspFilterBin(DspKind kind);

}  // namespace plat
