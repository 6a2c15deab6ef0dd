// The video tap as a GStreamer element ("kinemod"): an in-place transform in
// the player's video chain. Every buffer goes through the tap's media object,
// which passes it on untouched and, inside the host process, hands the frames
// the reader is ready for to the video shared memory.
#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "plugins/taps/Kinemod.h"

namespace {

// A media buffer over memory the element owns for the length of one call.
// The element holds the only real reference: Release never deletes.
class FrameBuffer final : public IMediaBuffer {
 public:
  // Capacity and length start out equal, so SetLength can shorten the buffer but never extend it
  // past the memory given here. The pointer is only borrowed and goes stale once the frame is
  // unmapped; the next frame sets it anew.
  void Set(BYTE* data, DWORD length) {
    m_data = data;
    m_length = length;
    m_max = length;
  }
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaBuffer) {
      *object = static_cast<IMediaBuffer*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return m_refs.Add(); }
  ULONG Release() override { return m_refs.Drop(); }
  HRESULT SetLength(DWORD length) override {
    if (length > m_max) return E_INVALIDARG;
    m_length = length;
    return S_OK;
  }
  HRESULT GetMaxLength(DWORD* maxLength) override {
    if (!maxLength) return E_POINTER;
    *maxLength = m_max;
    return S_OK;
  }
  // Either pointer may be null, for a caller that wants only the address or only the length.
  HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override {
    if (buffer) *buffer = m_data;
    if (length) *length = m_length;
    return S_OK;
  }

 private:
  plat::RefCount m_refs;
  BYTE* m_data = nullptr;
  DWORD m_length = 0;
  DWORD m_max = 0;
};

// The C++ side of the element. GObject hands out the instance struct as zeroed memory and runs no
// C++ constructors, so members such as the vector and the two buffers live here, behind a pointer.
// gst_kinemod_init creates it and gst_kinemod_finalize deletes it.
struct TapState {
  // Holds the reference obtained from Create, which finalize gives back.
  taps::CKinemod* tap = nullptr;
  GstVideoInfo info;
  bool ready = false;      // the media object took the stream's type
  // Bytes in one frame as the tap's input type defines it. It has meaning only while `ready` is
  // true: a failed set_caps can leave the old value behind.
  DWORD frameSize = 0;
  std::vector<BYTE> repacked;  // reused when GStreamer's layout is not the bitmap's
  FrameBuffer input;
  FrameBuffer output;
};

}  // namespace

G_BEGIN_DECLS

#define GST_TYPE_KINEMOD (gst_kinemod_get_type())
G_DECLARE_FINAL_TYPE(GstKinemod, gst_kinemod, GST, KINEMOD, GstBaseTransform)

struct _GstKinemod {
  GstBaseTransform parent;
  TapState* state;
};

G_END_DECLS

G_DEFINE_TYPE(GstKinemod, gst_kinemod, GST_TYPE_BASE_TRANSFORM)

namespace {

// GObject reserves property id 0, so the real ids start at 1.
enum { PROP_0, PROP_ENABLED, PROP_SCALE_FACTOR };

// Both pads offer the same formats, and the list matches the cases in TypeOf. A format added only
// here would negotiate and then fail in set_caps.
#define KINEMOD_CAPS GST_VIDEO_CAPS_MAKE("{ YV12, YUY2, UYVY, BGRx, BGR, RGB16, RGB15 }")

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(KINEMOD_CAPS));
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(KINEMOD_CAPS));

// Bitmap rows are padded to a multiple of four bytes. A row of 321 pixels at 24 bits needs 963
// bytes: (7704 + 31) / 32 is 241, times 4 is 964.
DWORD DibStride(DWORD width, DWORD bits) { return ((width * bits + 31) / 32) * 4; }

// The tap's media type of a GStreamer video format; false for one it lacks.
bool TypeOf(const GstVideoInfo& info, DMO_MEDIA_TYPE* type) {
  GUID subtype;
  WORD bits = 0;
  DWORD compression = BI_RGB;
  bool rgb = true;
  switch (GST_VIDEO_INFO_FORMAT(&info)) {
    case GST_VIDEO_FORMAT_YV12: subtype = MEDIASUBTYPE_YV12; bits = 12; compression = MakeFourcc('Y', 'V', '1', '2'); rgb = false; break;
    case GST_VIDEO_FORMAT_YUY2: subtype = MEDIASUBTYPE_YUY2; bits = 16; compression = MakeFourcc('Y', 'U', 'Y', '2'); rgb = false; break;
    case GST_VIDEO_FORMAT_UYVY: subtype = MEDIASUBTYPE_UYVY; bits = 16; compression = MakeFourcc('U', 'Y', 'V', 'Y'); rgb = false; break;
    case GST_VIDEO_FORMAT_BGRx: subtype = MEDIASUBTYPE_RGB32; bits = 32; break;
    case GST_VIDEO_FORMAT_BGR: subtype = MEDIASUBTYPE_RGB24; bits = 24; break;
    // In a 16-bit bitmap BI_RGB means 5-5-5, so 5-6-5 has to be marked as bit fields, while RGB15
    // below can keep the default.
    case GST_VIDEO_FORMAT_RGB16: subtype = MEDIASUBTYPE_RGB565; bits = 16; compression = BI_BITFIELDS; break;
    case GST_VIDEO_FORMAT_RGB15: subtype = MEDIASUBTYPE_RGB555; bits = 16; break;
    default: return false;
  }
  // This allocates the format block. After a true result the caller must release it with
  // MoFreeMediaType; after a false one there is nothing to release.
  if (FAILED(MoInitMediaType(type, sizeof(VIDEOINFOHEADER)))) return false;
  type->majortype = MEDIATYPE_Video;
  type->subtype = subtype;
  type->bFixedSizeSamples = TRUE;
  type->formattype = FORMAT_VideoInfo;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
  const LONG width = GST_VIDEO_INFO_WIDTH(&info);
  const LONG height = GST_VIDEO_INFO_HEIGHT(&info);
  BITMAPINFOHEADER& bmi = vih->bmiHeader;
  bmi.biSize = 40;
  bmi.biWidth = width;
  // GStreamer stores RGB rows top row first: a negative bitmap height.
  bmi.biHeight = rgb ? -height : height;
  bmi.biPlanes = 1;
  bmi.biBitCount = bits;
  bmi.biCompression = compression;
  // For YV12 the 12 bits per pixel average the three planes: 640 x 480 gives rows of 960 bytes and
  // 460800 in all, which is 307200 for Y plus twice 76800.
  bmi.biSizeImage = DibStride(static_cast<DWORD>(width), bits) * static_cast<DWORD>(height);
  type->lSampleSize = bmi.biSizeImage;
  return true;
}

void gst_kinemod_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  TapState* s = GST_KINEMOD(object)->state;
  switch (id) {
    case PROP_ENABLED: s->tap->SetEnable(g_value_get_boolean(value) ? TRUE : FALSE); break;
    case PROP_SCALE_FACTOR: s->tap->SetScaleFactor(g_value_get_double(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
}

// Values are read from the tap itself and no copy is kept in the element, so the answer reflects
// what the tap currently holds.
void gst_kinemod_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  TapState* s = GST_KINEMOD(object)->state;
  switch (id) {
    case PROP_ENABLED: {
      BOOL enabled = FALSE;
      s->tap->GetEnable(&enabled);
      g_value_set_boolean(value, enabled ? TRUE : FALSE);
      break;
    }
    case PROP_SCALE_FACTOR: {
      double factor = 0.0;
      s->tap->GetScaleFactor(&factor);
      g_value_set_double(value, factor);
      break;
    }
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
}

// The tap is released while the state, with the two buffers inside it, still exists. The parent's
// finalize comes last because it goes on to free the instance.
void gst_kinemod_finalize(GObject* object) {
  TapState* s = GST_KINEMOD(object)->state;
  if (s) {
    s->tap->Release();
    delete s;
  }
  G_OBJECT_CLASS(gst_kinemod_parent_class)->finalize(object);
}

gboolean gst_kinemod_set_caps(GstBaseTransform* trans, GstCaps* incaps, GstCaps* /*outcaps*/) {
  TapState* s = GST_KINEMOD(trans)->state;
  // Cleared first, so that each early return below leaves the element passing frames without
  // touching the tap.
  s->ready = false;
  // Output is cleared before input and set after it, because a media object's output type commonly
  // depends on its input type.
  s->tap->SetOutputType(0, nullptr, DMO_SET_TYPEF_CLEAR);
  s->tap->SetInputType(0, nullptr, DMO_SET_TYPEF_CLEAR);
  if (!gst_video_info_from_caps(&s->info, incaps)) return FALSE;
  DMO_MEDIA_TYPE type;
  if (!TypeOf(s->info, &type)) return FALSE;
  // A type the tap refuses still plays: the frames then pass untapped.
  if (SUCCEEDED(s->tap->SetInputType(0, &type, 0)) && SUCCEEDED(s->tap->SetOutputType(0, &type, 0))) {
    DWORD size = 0, lookahead = 0, alignment = 0;
    s->tap->GetInputSizeInfo(0, &size, &lookahead, &alignment);
    s->frameSize = size;
    // A type accepted with a frame size of zero counts as not ready, since there would be nothing
    // to hand over.
    s->ready = size > 0;
  } else {
    GST_WARNING_OBJECT(trans, "the tap refused the stream's type; frames pass untapped");
  }
  // Reached whether the tap took the type or refused it, as the format block from TypeOf has to be
  // freed either way.
  MoFreeMediaType(&type);
  return TRUE;
}

// The frame in the bitmap layout the media object reads: GStreamer's memory
// itself when its rows lie that way, else a repacked copy.
BYTE* BitmapFrame(TapState* s, GstVideoFrame* frame) {
  // The result points into the mapped frame or into `repacked`. It therefore holds only until the
  // frame is unmapped or the next frame is repacked. A null result means that this frame has to
  // skip the tap.
  const GstVideoInfo& info = s->info;
  const DWORD width = GST_VIDEO_INFO_WIDTH(&info);
  const DWORD height = GST_VIDEO_INFO_HEIGHT(&info);
  auto* base = static_cast<BYTE*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0));
  const gsize mapped = frame->map[0].size;
  if (GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_YV12) {
    const DWORD stride = static_cast<DWORD>(GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0));
    // The row length the tap expects, worked back from its frame size: YUY2 at 640 x 480 has
    // 614400 bytes, so 1280 per row.
    const DWORD dib = s->frameSize / height;
    // GStreamer's memory is used directly only if the rows have the same length and a whole frame,
    // counted from the first row, lies inside the mapping.
    if (stride == dib && GST_VIDEO_FRAME_N_PLANES(frame) == 1 &&
        static_cast<gsize>(base - static_cast<BYTE*>(frame->map[0].data)) + s->frameSize <= mapped)
      return base;
    s->repacked.assign(s->frameSize, 0);
    // The shorter of the two lengths keeps the copy from running past a source row or into the
    // next target row. Bytes not covered stay zero from the assign above.
    const DWORD rowBytes = std::min<DWORD>(dib, stride);
    for (DWORD r = 0; r < height; ++r) std::memcpy(s->repacked.data() + r * dib, base + r * stride, rowBytes);
    return s->repacked.data();
  }
  // YV12: the Y rows of `width` bytes, then the V and the U area, each of
  // width/2 × height/2 bytes.
  const DWORD cw = width / 2, ch = height / 2;
  // Components are numbered Y, U, V whatever their order in memory. YV12 stores V first, which is
  // why the test below looks for V right after Y and for U after V.
  auto* y = static_cast<BYTE*>(GST_VIDEO_FRAME_COMP_DATA(frame, 0));
  auto* u = static_cast<BYTE*>(GST_VIDEO_FRAME_COMP_DATA(frame, 1));
  auto* v = static_cast<BYTE*>(GST_VIDEO_FRAME_COMP_DATA(frame, 2));
  const DWORD ys = GST_VIDEO_FRAME_COMP_STRIDE(frame, 0);
  const DWORD us = GST_VIDEO_FRAME_COMP_STRIDE(frame, 1);
  const DWORD vs = GST_VIDEO_FRAME_COMP_STRIDE(frame, 2);
  const size_t ySize = static_cast<size_t>(width) * height;
  // Chroma rows decide many cases. At width 640 GStreamer's chroma stride is 320, equal to cw, and
  // the frame can be used in place. At width 644 cw is 322 but the stride is padded to 324, so the
  // planes are repacked.
  if (y == base && ys == width && us == cw && vs == cw && v == y + ySize && u == v + cw * ch &&
      static_cast<gsize>(y - static_cast<BYTE*>(frame->map[0].data)) + s->frameSize <= mapped)
    return y;
  s->repacked.assign(s->frameSize, 0);
  // The target has the size the tap asked for, which need not cover three tightly packed planes.
  // In that case nothing is copied.
  if (ySize + 2 * static_cast<size_t>(cw) * ch > s->repacked.size()) return nullptr;
  BYTE* out = s->repacked.data();
  for (DWORD r = 0; r < height; ++r) std::memcpy(out + r * width, y + static_cast<size_t>(r) * ys, width);
  BYTE* outV = out + ySize;
  BYTE* outU = outV + static_cast<size_t>(cw) * ch;
  for (DWORD r = 0; r < ch; ++r) {
    std::memcpy(outV + r * cw, v + static_cast<size_t>(r) * vs, cw);
    std::memcpy(outU + r * cw, u + static_cast<size_t>(r) * us, cw);
  }
  return out;
}

// Runs for each buffer and returns GST_FLOW_OK on all paths: trouble with the tap costs a tapped
// frame but never stops playback.
GstFlowReturn gst_kinemod_transform_ip(GstBaseTransform* trans, GstBuffer* buffer) {
  TapState* s = GST_KINEMOD(trans)->state;
  if (!s->ready) return GST_FLOW_OK;
  // Read only: the buffer passes on exactly as it came.
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &s->info, buffer, GST_MAP_READ)) return GST_FLOW_OK;
  if (BYTE* data = BitmapFrame(s, &frame)) {
    s->input.Set(data, s->frameSize);
    s->output.Set(data, s->frameSize);  // one memory: the pass-through copies nothing
    DWORD flags = 0;
    REFERENCE_TIME timestamp = 0, timelength = 0;
    // GStreamer counts nanoseconds and REFERENCE_TIME counts units of 100 ns, so 40 ms goes from
    // 40000000 to 400000. Without the flag the zero timestamp is not to be read as a time.
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
      flags |= DMO_INPUT_DATA_BUFFERF_TIME;
      timestamp = static_cast<REFERENCE_TIME>(GST_BUFFER_PTS(buffer) / 100);
    }
    if (GST_BUFFER_DURATION_IS_VALID(buffer)) {
      flags |= DMO_INPUT_DATA_BUFFERF_TIMELENGTH;
      timelength = static_cast<REFERENCE_TIME>(GST_BUFFER_DURATION(buffer) / 100);
    }
    // Held over both calls, so that nothing else that takes the tap's lock comes between a frame's
    // input and its output.
    s->tap->Lock(TRUE);
    if (SUCCEEDED(s->tap->ProcessInput(0, &s->input, flags, timestamp, timelength))) {
      DMO_OUTPUT_DATA_BUFFER out{&s->output, 0, 0, 0};
      DWORD status = 0;
      // After a failed output the tap could still hold the input, whose memory is about to be
      // unmapped, so it is told to discard it.
      if (FAILED(s->tap->ProcessOutput(0, 1, &out, &status))) s->tap->Flush();
    }
    s->tap->Lock(FALSE);
  }
  // Must follow the tap's work, because `data` may point straight into this mapping.
  gst_video_frame_unmap(&frame);
  return GST_FLOW_OK;
}

// Only streaming resources go here. The element's `ready` flag stays as it was, and the tap object
// lives on until finalize.
gboolean gst_kinemod_stop(GstBaseTransform* trans) {
  TapState* s = GST_KINEMOD(trans)->state;
  s->tap->FreeStreamingResources();
  return TRUE;
}

}  // namespace

static void gst_kinemod_class_init(GstKinemodClass* klass) {
  GObjectClass* gobject = G_OBJECT_CLASS(klass);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  GstBaseTransformClass* base = GST_BASE_TRANSFORM_CLASS(klass);
  gobject->set_property = gst_kinemod_set_property;
  gobject->get_property = gst_kinemod_get_property;
  gobject->finalize = gst_kinemod_finalize;
  // Without a construct flag, the defaults given here are only advertised and never applied. The
  // values in force at the start are those the tap has after Create.
  g_object_class_install_property(
      gobject, PROP_ENABLED,
      g_param_spec_boolean("enabled", "Enabled", "Whether the plug-in is switched on", TRUE,
                           static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  g_object_class_install_property(
      gobject, PROP_SCALE_FACTOR,
      g_param_spec_double("scale-factor", "Scale factor", "Stored and reported; video passes unchanged", 0.0, 1.0,
                          0.0, static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  gst_element_class_set_static_metadata(element, "Kinemod video tap", "Filter/Analyzer/Video",
                                        "Hands played video frames to the IM client's shared memory", "Talvo");
  gst_element_class_add_static_pad_template(element, &sink_template);
  gst_element_class_add_static_pad_template(element, &src_template);
  base->set_caps = gst_kinemod_set_caps;
  base->transform_ip = gst_kinemod_transform_ip;
  base->stop = gst_kinemod_stop;
  // Keeps the element in passthrough when input and output caps are equal. The next setting is
  // what still calls transform_ip in that mode; without it the tap would see no frames.
  base->passthrough_on_same_caps = TRUE;
  base->transform_ip_on_passthrough = TRUE;
}

static void gst_kinemod_init(GstKinemod* self) {
  self->state = new TapState;
  // Creating the element is creating the tap object: the host check and the
  // stored scale factor are read now.
  self->state->tap = taps::CKinemod::Create();
  gst_video_info_init(&self->state->info);
  // Passthrough: buffers are never made writable or copied on our account.
  gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
}

// With rank NONE, automatic plugging passes the element over, so the pipeline has to create it by
// name.
static gboolean plugin_init(GstPlugin* plugin) {
  return gst_element_register(plugin, "kinemod", GST_RANK_NONE, GST_TYPE_KINEMOD);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, Kinemod, "Video tap of the media player",
                  plugin_init, "1.0", "Proprietary", "Talvo", "Talvo")
