// The audio tap as a GStreamer element ("sonimod"): an in-place transform in
// the player's audio chain. Every buffer goes through the tap's media object
// with the buffer's own memory as output: scaled while the tap is enabled,
// untouched while it is not. Inside the host process the same audio is also
// handed to the audio shared memory.
#include <gst/audio/audio.h>
#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

#include <cstring>

#include "plugins/taps/Sonimod.h"

namespace {

// A media buffer over memory the element owns for the length of one call.
class AudioBuffer final : public IMediaBuffer {
 public:
  // Length and capacity are set together, so SetLength may shorten the buffer but not stretch it
  // past the mapped memory. The pointer is borrowed and goes stale when the GStreamer buffer is
  // unmapped.
  void Set(BYTE* data, DWORD length) {
    m_data = data;
    m_length = length;
    m_max = length;
  }
  // A successful query counts as a new reference that the caller has to release; an unknown
  // interface leaves null in the result.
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

// Kept behind a pointer in the instance struct, because GObject allocates that struct as raw
// memory and would not construct the C++ members. It lives from gst_sonimod_init to
// gst_sonimod_finalize.
struct TapState {
  taps::CSonimod* tap = nullptr;
  // True only after the tap took the stream's type for both input and output. While it is false,
  // transform_ip leaves the tap alone.
  bool ready = false;
  AudioBuffer input;
  AudioBuffer output;
};

}  // namespace

G_BEGIN_DECLS

#define GST_TYPE_SONIMOD (gst_sonimod_get_type())
G_DECLARE_FINAL_TYPE(GstSonimod, gst_sonimod, GST, SONIMOD, GstBaseTransform)

struct _GstSonimod {
  GstBaseTransform parent;
  TapState* state;
};

G_END_DECLS

G_DEFINE_TYPE(GstSonimod, gst_sonimod, GST_TYPE_BASE_TRANSFORM)

namespace {

enum { PROP_0, PROP_ENABLED, PROP_SCALE_FACTOR };

// The four formats are those TypeOf can translate, so a new one has to be added in both places.
// Both pads share these caps, as the element changes sample values but not the format.
#define SONIMOD_CAPS                                                                       \
  "audio/x-raw, format = (string) { U8, S16LE, S24LE, S32LE }, layout = (string) interleaved, " \
  "channels = (int) [ 1, 8 ], rate = (int) [ 1, MAX ]"

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(SONIMOD_CAPS));
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(SONIMOD_CAPS));

// The tap's media type of a GStreamer audio format: a plain wave format for
// 8 and 16 bits, the extensible one for the 24- and 32-bit containers.
bool TypeOf(const GstAudioInfo& info, DMO_MEDIA_TYPE* type) {
  WORD bits = 0;
  switch (GST_AUDIO_INFO_FORMAT(&info)) {
    case GST_AUDIO_FORMAT_U8: bits = 8; break;
    case GST_AUDIO_FORMAT_S16LE: bits = 16; break;
    case GST_AUDIO_FORMAT_S24LE: bits = 24; break;
    case GST_AUDIO_FORMAT_S32LE: bits = 32; break;
    default: return false;
  }
  const bool extensible = bits > 16;
  // The extensible format starts with the plain one, so `f` and `x` below view the same block. The
  // larger size must be allocated before the extra fields are written.
  const DWORD bytes = extensible ? sizeof(taps::WaveFormatExtensible) : sizeof(taps::WaveFormatEx);
  if (FAILED(MoInitMediaType(type, bytes))) return false;
  type->majortype = taps::MEDIATYPE_Audio;
  type->subtype = taps::MEDIASUBTYPE_PCM;
  type->bFixedSizeSamples = TRUE;
  type->formattype = taps::FORMAT_WaveFormatEx;
  auto* f = reinterpret_cast<taps::WaveFormatEx*>(type->pbFormat);
  f->wFormatTag = extensible ? taps::kWaveFormatExtensible : taps::kWaveFormatPcm;
  f->nChannels = static_cast<WORD>(GST_AUDIO_INFO_CHANNELS(&info));
  f->nSamplesPerSec = static_cast<DWORD>(GST_AUDIO_INFO_RATE(&info));
  // Bytes for one sample of all channels. Stereo at 24 bits gives 2 * 24 / 8 = 6, since S24LE
  // packs samples into three bytes; at 48000 Hz that makes 288000 bytes per second.
  f->nBlockAlign = static_cast<WORD>(f->nChannels * bits / 8);
  f->nAvgBytesPerSec = f->nSamplesPerSec * f->nBlockAlign;
  f->wBitsPerSample = bits;
  // Size of what follows the plain header: 2 bytes of valid bits, 4 of channel mask and 16 of
  // subformat GUID.
  f->cbSize = extensible ? 22 : 0;
  if (extensible) {
    auto* x = reinterpret_cast<taps::WaveFormatExtensible*>(type->pbFormat);
    x->wValidBitsPerSample = bits;
    // Zero assigns no speaker positions to the channels.
    x->dwChannelMask = 0;
    x->SubFormat = taps::KSDATAFORMAT_SUBTYPE_PCM;
  }
  type->lSampleSize = f->nBlockAlign;
  return true;
}

// Enabled: the buffers are rewritten, so GStreamer must hand writable ones.
// Disabled: pass-through, nothing is made writable or copied.
void ApplyEnabled(GstBaseTransform* trans, bool enabled) { gst_base_transform_set_passthrough(trans, !enabled); }

void gst_sonimod_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  TapState* s = GST_SONIMOD(object)->state;
  switch (id) {
    case PROP_ENABLED: {
      const bool enabled = g_value_get_boolean(value);
      // The same lock that transform_ip holds for a whole buffer, so the switch takes effect
      // between buffers. It is released before ApplyEnabled because
      // gst_base_transform_set_passthrough takes the object lock itself, and that lock is not
      // recursive.
      GST_OBJECT_LOCK(object);
      s->tap->SetEnable(enabled ? TRUE : FALSE);
      GST_OBJECT_UNLOCK(object);
      ApplyEnabled(GST_BASE_TRANSFORM(object), enabled);
      break;
    }
    case PROP_SCALE_FACTOR:
      GST_OBJECT_LOCK(object);
      s->tap->SetScaleFactor(g_value_get_double(value));
      GST_OBJECT_UNLOCK(object);
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
}

void gst_sonimod_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  TapState* s = GST_SONIMOD(object)->state;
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

// The tap is released before the state that contains its two buffers is deleted, and the parent's
// finalize runs last because it leads to the instance being freed.
void gst_sonimod_finalize(GObject* object) {
  TapState* s = GST_SONIMOD(object)->state;
  if (s) {
    s->tap->Release();
    delete s;
  }
  G_OBJECT_CLASS(gst_sonimod_parent_class)->finalize(object);
}

gboolean gst_sonimod_set_caps(GstBaseTransform* trans, GstCaps* incaps, GstCaps* /*outcaps*/) {
  TapState* s = GST_SONIMOD(trans)->state;
  // Dropped before anything can fail, so an early return cannot leave the tap working with the
  // previous stream's type.
  s->ready = false;
  s->tap->SetOutputType(0, nullptr, DMO_SET_TYPEF_CLEAR);
  s->tap->SetInputType(0, nullptr, DMO_SET_TYPEF_CLEAR);
  GstAudioInfo info;
  if (!gst_audio_info_from_caps(&info, incaps)) return FALSE;
  DMO_MEDIA_TYPE type;
  if (!TypeOf(info, &type)) return FALSE;
  // Input is set before output, the reverse of the clearing above. If only the input is accepted,
  // `ready` stays false and the next set_caps clears the half-set pair.
  if (SUCCEEDED(s->tap->SetInputType(0, &type, 0)) && SUCCEEDED(s->tap->SetOutputType(0, &type, 0)))
    s->ready = true;
  else
    GST_WARNING_OBJECT(trans, "the tap refused the stream's type; audio passes untapped");
  // Frees the format block allocated in TypeOf, on acceptance and refusal alike.
  MoFreeMediaType(&type);
  return TRUE;
}

GstFlowReturn gst_sonimod_transform_ip(GstBaseTransform* trans, GstBuffer* buffer) {
  TapState* s = GST_SONIMOD(trans)->state;
  if (!s->ready) return GST_FLOW_OK;
  // The object lock keeps the enable switch and the scale factor steady for
  // the whole buffer.
  GST_OBJECT_LOCK(trans);
  // The switch is read once, and that one answer decides both the writability test and the map
  // mode below.
  BOOL enabled = FALSE;
  s->tap->GetEnable(&enabled);
  // Written only while enabled; the base class then hands a writable buffer.
  // One that is not (the switch flipped just now) passes as it came.
  if (enabled && !gst_buffer_is_writable(buffer)) {
    GST_OBJECT_UNLOCK(trans);
    return GST_FLOW_OK;
  }
  GstMapInfo map;
  // Write access is requested only when samples will be changed, since a shared buffer cannot be
  // mapped for writing. From here up to the unmap the object lock is held, so the failure path has
  // to release it.
  if (!gst_buffer_map(buffer, &map, enabled ? GST_MAP_READWRITE : GST_MAP_READ)) {
    GST_OBJECT_UNLOCK(trans);
    return GST_FLOW_OK;
  }
  const DWORD length = static_cast<DWORD>(map.size);
  // Input and output describe the same bytes, so scaling happens in place and the result needs no
  // copy back.
  s->input.Set(map.data, length);
  s->output.Set(map.data, length);  // disabled: the same memory, nothing written
  DWORD flags = 0;
  REFERENCE_TIME timestamp = 0;
  if (GST_BUFFER_PTS_IS_VALID(buffer)) {
    flags |= DMO_INPUT_DATA_BUFFERF_TIME;
    // Nanoseconds become units of 100 ns: 20 ms goes from 20000000 to 200000. No duration is
    // passed, so the time-length flag stays unset and the last argument of ProcessInput is 0.
    timestamp = static_cast<REFERENCE_TIME>(GST_BUFFER_PTS(buffer) / 100);
  }
  // Reported before the buffer's data goes in, so the tap learns of the gap ahead of the audio
  // that follows it.
  if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT)) s->tap->Discontinuity(0);
  if (SUCCEEDED(s->tap->ProcessInput(0, &s->input, flags, timestamp, 0))) {
    DMO_OUTPUT_DATA_BUFFER out{&s->output, 0, 0, 0};
    DWORD status = 0;
    // An input without output might stay with the tap while its memory is unmapped below, so the
    // tap is made to give up its streaming state. Playback goes on in either case.
    if (FAILED(s->tap->ProcessOutput(0, 1, &out, &status))) s->tap->FreeStreamingResources();
  }
  gst_buffer_unmap(buffer, &map);
  GST_OBJECT_UNLOCK(trans);
  return GST_FLOW_OK;
}

// A flush, as in a seek, makes audio held from before it obsolete, so the tap drops it before new
// data arrives. The lock is released before the parent's handler runs, because that handler takes
// it too. The parent has to see each event, as it does the forwarding downstream.
gboolean gst_sonimod_sink_event(GstBaseTransform* trans, GstEvent* event) {
  if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
    GST_OBJECT_LOCK(trans);
    GST_SONIMOD(trans)->state->tap->Flush();
    GST_OBJECT_UNLOCK(trans);
  }
  return GST_BASE_TRANSFORM_CLASS(gst_sonimod_parent_class)->sink_event(trans, event);
}

// The base class calls this once streaming has ended, so no buffer is inside transform_ip and the
// object lock is not needed.
gboolean gst_sonimod_stop(GstBaseTransform* trans) {
  GST_SONIMOD(trans)->state->tap->FreeStreamingResources();
  return TRUE;
}

}  // namespace

static void gst_sonimod_class_init(GstSonimodClass* klass) {
  GObjectClass* gobject = G_OBJECT_CLASS(klass);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  GstBaseTransformClass* base = GST_BASE_TRANSFORM_CLASS(klass);
  gobject->set_property = gst_sonimod_set_property;
  gobject->get_property = gst_sonimod_get_property;
  gobject->finalize = gst_sonimod_finalize;
  g_object_class_install_property(
      gobject, PROP_ENABLED,
      g_param_spec_boolean("enabled", "Enabled", "Whether the plug-in is switched on", TRUE,
                           static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  // The default of 1.0 is only advertised, as the property has no construct flag. Until someone
  // sets it, the factor is the one the tap has after Create.
  g_object_class_install_property(
      gobject, PROP_SCALE_FACTOR,
      g_param_spec_double("scale-factor", "Scale factor", "Factor the played audio is multiplied by while enabled",
                          0.0, 1.0, 1.0, static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  gst_element_class_set_static_metadata(element, "Sonimod audio tap", "Filter/Effect/Audio",
                                        "Scales played audio and hands it to the IM client's shared memory", "Talvo");
  gst_element_class_add_static_pad_template(element, &sink_template);
  gst_element_class_add_static_pad_template(element, &src_template);
  base->set_caps = gst_sonimod_set_caps;
  base->transform_ip = gst_sonimod_transform_ip;
  base->sink_event = gst_sonimod_sink_event;
  base->stop = gst_sonimod_stop;
  // Input and output caps are equal here, so TRUE would force passthrough at each negotiation and
  // override the choice made by ApplyEnabled. The next setting keeps transform_ip running in
  // passthrough, so a disabled tap still receives the audio.
  base->passthrough_on_same_caps = FALSE;
  base->transform_ip_on_passthrough = TRUE;
}

static void gst_sonimod_init(GstSonimod* self) {
  self->state = new TapState;
  // Creating the element is creating the tap object: the host check and the
  // stored scale factor are read now.
  self->state->tap = taps::CSonimod::Create();
  // Asks the tap for its own starting state, so that the passthrough mode matches it from the
  // first buffer even if nobody sets the property.
  BOOL enabled = TRUE;
  self->state->tap->GetEnable(&enabled);
  ApplyEnabled(GST_BASE_TRANSFORM(self), enabled != FALSE);
}

// Rank NONE keeps automatic plugging from choosing this element; it has to be created by name.
static gboolean plugin_init(GstPlugin* plugin) {
  return gst_element_register(plugin, "sonimod", GST_RANK_NONE, GST_TYPE_SONIMOD);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, Sonimod, "Audio tap of the media player", plugin_init,
                  "1.0", "Proprietary", "Talvo", "Talvo")
