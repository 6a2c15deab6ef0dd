/*
 * Plays a list of media files in a child window through one GStreamer playbin that is built at the
 * first start and reused. The appsink callbacks run on streaming threads: pictures are copied into
 * a frame guarded by a lock and sound is queued to waveOut, while window messages carry repaints,
 * ends and errors to the UI thread. StartCurrent, ItemEnded, stop and a change of item or list go
 * through HaltPipeline, which raises a generation number so that messages of an earlier run are
 * ignored. MakeCurrent tells the parent window of each new item before it starts.
 */
#include "plugins/mediaplayer/MediaPlayerCtrl.h"

#include <gst/app/gstappsink.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/media/DspFilterBin.h"
#include "platform/media/VideoLog.h"
#include "platform/media/Wave.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/SliderNotify.h"

// Lets the control be created by its class name, which the player dialog's template gives for its
// first item.
IMPLEMENT_DYNCREATE(CMediaPlayerCtrl, CObject)

namespace {

// Window messages the streaming threads post to the control.
constexpr UINT WM_PLAYER_BUSEVENT = WM_USER + 0x101;  // wParam 1 end, 2 error; lParam the generation
// Carries no data: the handler only invalidates, and painting takes the newest frame from under
// the lock.
constexpr UINT WM_PLAYER_FRAME = WM_USER + 0x102;
// The control posts this one to itself, to read the slider after the scroll message has been dealt
// with.
constexpr UINT WM_PLAYER_SLIDER = WM_USER + 0x103;

// The strip under the picture that holds the stop button and the slider.
constexpr int kStripHeight = 28;

// The pointer tells whether an override is set, so an empty text still counts as one; the string
// beside it owns the characters.
const char* g_versionForTests = nullptr;
std::string g_versionHeld;

// Everything after the last '/' or '\', without its extension.
std::string MediaNameOf(const std::string& url) {
  // Both separators count, since paths come in either form: "C:\music\a.b.mp3" gives "a.b".
  // Without a separator the whole text is the name.
  const size_t slash = url.find_last_of("/\\");
  std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot in first place is no extension, so ".mp3" stays ".mp3" instead of becoming an empty
  // name.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace

// The name is made from m_url, not from the moved-from parameter, so m_url must stay declared
// before m_name in the class.
WmpMedia::WmpMedia(std::string url) : m_url(std::move(url)), m_name(MediaNameOf(m_url)) {}

// Takes out the first match only, and nothing if there is none. The player is not told: giving it
// the same list again through put_currentPlaylist makes it drop a current item that has gone.
void WmpPlaylist::removeItem(const WmpMediaPtr& media) {
  auto it = std::find(m_items.begin(), m_items.end(), media);
  if (it != m_items.end()) m_items.erase(it);
}

WmpMediaPtr WmpPlaylist::item(int index) const {
  // ItemEnded relies on the null past the end: in a list of three, item(3) is how it learns that
  // the last one has played.
  if (index < 0 || index >= count()) return nullptr;
  return m_items[static_cast<size_t>(index)];
}

// Compares objects, not paths, so one file added twice through newMedia has two distinct places. A
// single object held twice is found at its first place.
int WmpPlaylist::indexOf(const WmpMedia* media) const {
  for (int i = 0; i < count(); ++i)
    if (m_items[static_cast<size_t>(i)].get() == media) return i;
  return -1;
}

// The sound side: a waveOut stream of the appsink's format, with what is
// still queued on it. The audio streaming thread alone uses it while the
// pipeline runs; the UI thread closes it once the pipeline has stopped.
struct CMediaPlayerCtrl::Sound {
  // Null while no device is open; rate and channels mean something only while it is set.
  HWAVEOUT out = nullptr;
  int rate = 0, channels = 0;
  std::deque<WAVEHDR*> queued;
  size_t queuedBytes = 0;

  // Frees the blocks the device has finished with. Blocks play in the order they were written, so
  // the search ends at the first one not yet done. The device must still be open, because each
  // header is unprepared on it.
  void Reclaim() {
    while (!queued.empty() && (queued.front()->dwFlags & WHDR_DONE)) {
      WAVEHDR* h = queued.front();
      queued.pop_front();
      queuedBytes -= h->dwBufferLength;
      waveOutUnprepareHeader(out, h, sizeof(WAVEHDR));
      delete[] h->lpData;
      delete h;
    }
  }
  void Close() {
    if (!out) return;
    // The reset ends playback and hands back the pending blocks, which the device would otherwise
    // still be reading when they are freed; waveOutClose also refuses while blocks are queued. The
    // loop below frees whatever Reclaim did not see marked as done.
    waveOutReset(out);
    Reclaim();
    for (WAVEHDR* h : queued) {
      waveOutUnprepareHeader(out, h, sizeof(WAVEHDR));
      delete[] h->lpData;
      delete h;
    }
    queued.clear();
    queuedBytes = 0;
    waveOutClose(out);
    out = nullptr;
  }
};

// The C callbacks GStreamer calls, gathered in a friend so that they reach the control's private
// members. The data pointer is the control itself, which therefore must not go before the pipeline
// has stopped.
struct PlayerSinks {
  static GstFlowReturn OnVideo(GstAppSink* sink, gpointer data) {
    // The pulled sample belongs to the callback and is released once its data has been copied. A
    // null sample, as at the end of the stream, is passed over.
    if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
      static_cast<CMediaPlayerCtrl*>(data)->TakeVideoSample(sample);
      gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
  }
  static GstFlowReturn OnAudio(GstAppSink* sink, gpointer data) {
    if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
      static_cast<CMediaPlayerCtrl*>(data)->TakeAudioSample(sample);
      gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
  }
  // Runs on whichever thread posts the message: only the end and errors
  // matter here, and they go to the UI thread as window messages.
  static GstBusSyncReply OnBus(GstBus*, GstMessage* msg, gpointer data) {
    auto* self = static_cast<CMediaPlayerCtrl*>(data);
    // The number is read when the message is posted and compared when it is handled: an end posted
    // as 7 is ignored once a stop has raised the generation to 8.
    const unsigned generation = self->m_generation.load();
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) {
      ::PostMessage(self->m_self, WM_PLAYER_BUSEVENT, 1, static_cast<LPARAM>(generation));
    } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
      GError* err = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(msg, &err, &debug);
      plat::media::VideoLog(std::string("media player: ") + (err ? err->message : "error") +
                            (debug ? std::string(" (") + debug + ")" : std::string()));
      g_clear_error(&err);
      g_free(debug);
      ::PostMessage(self->m_self, WM_PLAYER_BUSEVENT, 2, static_cast<LPARAM>(generation));
    }
    // Dropping a message in a sync handler leaves its release to the handler. Nothing is left on
    // the bus, so no GLib main loop is needed to drain it.
    gst_message_unref(msg);
    return GST_BUS_DROP;
  }
};

CMediaPlayerCtrl::CMediaPlayerCtrl() : m_sound(std::make_unique<Sound>()) {
  // May be called again for each further control; later calls do nothing.
  gst_init(nullptr, nullptr);
  OnMessage(WM_PLAYER_BUSEVENT, &CMediaPlayerCtrl::OnBusEvent);
  OnMessage(WM_PLAYER_FRAME, &CMediaPlayerCtrl::OnFrameReady);
  OnMessage(WM_HSCROLL, &CMediaPlayerCtrl::OnHScroll);
  OnMessage(WM_PLAYER_SLIDER, &CMediaPlayerCtrl::OnSliderMoved);
  OnCommand(kStopButtonId, &CMediaPlayerCtrl::OnStopClicked);
}

CMediaPlayerCtrl::~CMediaPlayerCtrl() {
  // The pipeline stops before the window goes, so the streaming threads no longer post to it. If
  // OnDestroy has already released it, this does nothing.
  ReleasePipeline();
  if (m_hWnd) DestroyWindow();
}

void CMediaPlayerCtrl::SetVersionInfoForTests(const char* version) {
  if (version) {
    g_versionHeld = version;
    g_versionForTests = g_versionHeld.c_str();
  } else {
    g_versionForTests = nullptr;
  }
}

std::string CMediaPlayerCtrl::versionInfo() const {
  if (g_versionForTests) return g_versionForTests;
  // Finding the factory is enough of a test; no player is built. The result's first number is what
  // the dialog compares with 9.
  GstElementFactory* factory = gst_element_factory_find("playbin");
  if (!factory) return "0.0.0.0";
  gst_object_unref(factory);
  return "9.0.0.0";
}

void CMediaPlayerCtrl::put_enabled(bool enabled) { EnableWindow(enabled ? TRUE : FALSE); }

// The second argument is ignored; the list starts empty.
WmpPlaylistPtr CMediaPlayerCtrl::newPlaylist(const std::string& name, const std::string&) {
  return std::make_shared<WmpPlaylist>(name);
}

WmpMediaPtr CMediaPlayerCtrl::newMedia(const std::string& url) { return std::make_shared<WmpMedia>(url); }

void CMediaPlayerCtrl::put_currentPlaylist(const WmpPlaylistPtr& playlist) {
  // A different list stops playback and forgets the current item. The same list given again, as
  // after adding or removing items, lets playback go on and only clears a current item that is no
  // longer in it.
  if (playlist != m_playlist) {
    HaltPipeline();
    m_state = PlayState::Stopped;
    m_playlist = playlist;
    m_current = nullptr;
    return;
  }
  if (m_current && (!m_playlist || m_playlist->indexOf(m_current.get()) < 0)) m_current = nullptr;
}

void CMediaPlayerCtrl::play() {
  // Without a current item in the list the first one is taken, and an empty or missing list does
  // nothing. After the list has run out the last item is still current, so play starts that one
  // again.
  if (!m_current || !m_playlist || m_playlist->indexOf(m_current.get()) < 0) {
    WmpMediaPtr first = m_playlist ? m_playlist->item(0) : nullptr;
    if (!first) return;
    MakeCurrent(first);
  }
  if (m_state == PlayState::Playing) return;
  StartCurrent();
}

void CMediaPlayerCtrl::stop() {
  HaltPipeline();
  m_state = PlayState::Stopped;
  Invalidate();
}

void CMediaPlayerCtrl::put_currentItem(const WmpMediaPtr& media) {
  if (!media || !m_playlist || m_playlist->indexOf(media.get()) < 0) return;
  // Remembered before the halt clears it, so that choosing another item continues playing but does
  // not start a stopped player.
  const bool wasPlaying = m_state == PlayState::Playing;
  HaltPipeline();
  m_state = PlayState::Stopped;
  MakeCurrent(media);
  if (wasPlaying) StartCurrent();
}

void CMediaPlayerCtrl::put_volume(int volume) {
  // Out-of-range values are clamped, so 130 becomes 100. GStreamer takes the volume as a factor,
  // 50 being 0.5. Without a pipeline the value is kept for MakePipeline, and without a slider for
  // OnCreate.
  m_volume = std::clamp(volume, 0, 100);
  if (m_playbin) g_object_set(m_playbin, "volume", m_volume / 100.0, nullptr);
  if (m_slider.GetSafeHwnd() && m_slider.GetPos() != m_volume) m_slider.SetPos(m_volume);
}

QImage CMediaPlayerCtrl::LastFrame() const {
  // The lock keeps a streaming thread from replacing the frame during the copy; the caller's image
  // shares no pixels with it.
  std::lock_guard<std::mutex> lock(m_frameLock);
  return m_frame.copy();
}

void CMediaPlayerCtrl::MakeCurrent(const WmpMediaPtr& media) {
  m_current = media;
  if (CWnd* parent = GetParent()) {
    // Holds the item for the length of the call: the parent may answer by changing the player's
    // current item, which could release the last other reference.
    WmpMediaPtr keep = media;
    parent->SendMessage(kPlayerCurrentItemChange, 0, reinterpret_cast<LPARAM>(keep.get()));
  }
}

bool CMediaPlayerCtrl::MakePipeline() {
  // Built once; later items only change its uri.
  if (m_playbin) return true;
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) {
    plat::media::VideoLog("media player: GStreamer's playbin is missing");
    return false;
  }
  GstElement* videoSink = gst_element_factory_make("appsink", "video-sink");
  GstElement* audioSink = gst_element_factory_make("appsink", "audio-sink");
  if (!videoSink || !audioSink) {
    plat::media::VideoLog("media player: GStreamer's appsink is missing");
    // New elements carry a floating reference. It is made a real one and then dropped, which
    // destroys whichever of the three were made.
    for (GstElement* e : {playbin, videoSink, audioSink})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    return false;
  }
  // BGRx has the byte order of QImage's RGB32 on a little-endian machine, and S16LE with one or
  // two channels is what the waveOut format below describes. With sync on, samples come out at
  // their playing time and not as fast as they decode.
  GstCaps* vcaps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
  GstCaps* acaps = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,channels=[1,2],rate=[8000,96000]");
  g_object_set(videoSink, "caps", vcaps, "sync", TRUE, nullptr);
  g_object_set(audioSink, "caps", acaps, "sync", TRUE, nullptr);
  gst_caps_unref(vcaps);
  gst_caps_unref(acaps);
  GstAppSinkCallbacks video{};
  video.new_sample = &PlayerSinks::OnVideo;
  gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &video, this, nullptr);
  GstAppSinkCallbacks audio{};
  audio.new_sample = &PlayerSinks::OnAudio;
  gst_app_sink_set_callbacks(GST_APP_SINK(audioSink), &audio, this, nullptr);
  g_object_set(playbin, "video-sink", videoSink, "audio-sink", audioSink, "volume", m_volume / 100.0, nullptr);
  // The taps registered for the player, in its chain.
  if (GstElement* v = plat::CreateDspFilterBin(plat::DspKind::Video)) g_object_set(playbin, "video-filter", v, nullptr);
  if (GstElement* a = plat::CreateDspFilterBin(plat::DspKind::Audio)) g_object_set(playbin, "audio-filter", a, nullptr);
  // This is the control's own reference, which ReleasePipeline gives back together with that of
  // the bus.
  m_playbin = GST_ELEMENT(gst_object_ref_sink(playbin));
  m_bus = gst_element_get_bus(m_playbin);
  gst_bus_set_sync_handler(m_bus, &PlayerSinks::OnBus, this, nullptr);
  return true;
}

void CMediaPlayerCtrl::HaltPipeline() {
  // Raised first, so that ends and errors already waiting in the message queue no longer match.
  ++m_generation;
  // Going to NULL waits for the streaming threads, so it must come before the sound is closed and
  // without holding m_frameLock: a thread waiting for that lock in TakeVideoSample could never
  // finish.
  if (m_playbin) gst_element_set_state(m_playbin, GST_STATE_NULL);
  // The streaming threads have stopped: the sound can go.
  CloseSound();
  // Clearing the picture keeps a stopped player, or the next item, from showing the old one.
  std::lock_guard<std::mutex> lock(m_frameLock);
  m_frame = QImage();
}

void CMediaPlayerCtrl::ReleasePipeline() {
  if (!m_playbin) return;
  HaltPipeline();
  // The handler holds a plain pointer to the control, so it is removed before the references are
  // dropped.
  gst_bus_set_sync_handler(m_bus, nullptr, nullptr, nullptr);
  gst_object_unref(m_bus);
  m_bus = nullptr;
  gst_object_unref(m_playbin);
  m_playbin = nullptr;
}

void CMediaPlayerCtrl::StartCurrent() {
  HaltPipeline();
  m_state = PlayState::Stopped;
  if (!m_current || !MakePipeline()) return;
  std::string native;
  gchar* uri = nullptr;
  if (plat::NativePath(m_current->sourceURL(), native)) uri = gst_filename_to_uri(native.c_str(), nullptr);
  // Set before anything can fail, because OnBusEvent ignores messages while the player is not
  // Playing. Failures are posted rather than handled here, so a run of unplayable files is passed
  // one message at a time and not by ever deeper calls.
  m_state = PlayState::Playing;
  if (!uri) {
    plat::media::VideoLog("media player: no file for " + m_current->sourceURL());
    ::PostMessage(m_self, WM_PLAYER_BUSEVENT, 2, static_cast<LPARAM>(m_generation.load()));
    return;
  }
  g_object_set(m_playbin, "uri", uri, nullptr);
  g_free(uri);
  // A failed start may also put an error on the bus. Both messages carry the same generation, but
  // handling the first raises it, so the item is skipped only once.
  if (gst_element_set_state(m_playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    plat::media::VideoLog("media player: cannot play " + m_current->sourceURL());
    ::PostMessage(m_self, WM_PLAYER_BUSEVENT, 2, static_cast<LPARAM>(m_generation.load()));
  }
  Invalidate();
}

LRESULT CMediaPlayerCtrl::OnBusEvent(WPARAM wParam, LPARAM lParam) {
  if (static_cast<unsigned>(lParam) != m_generation.load() || m_state != PlayState::Playing) return 0;
  // The failed item is kept until the parent has been told, which happens
  // after the player has moved on, so a question it asks does not hold up
  // the next item.
  const WmpMediaPtr failed = wParam == 2 ? m_current : nullptr;
  // Copied because ItemEnded can call the parent, whose handler may destroy this window; the check
  // below then uses the local handle.
  const HWND self = m_self;
  ItemEnded();
  if (failed && ::IsWindow(self)) {
    if (CWnd* parent = GetParent()) parent->SendMessage(kPlayerMediaError, 0, reinterpret_cast<LPARAM>(failed.get()));
  }
  return 0;
}

void CMediaPlayerCtrl::ItemEnded() {
  HaltPipeline();
  m_state = PlayState::Stopped;
  // Looked up now, since the list may have changed while the item played. An item that has left it
  // gives -1, and the player stops with no next one.
  const int index = m_playlist && m_current ? m_playlist->indexOf(m_current.get()) : -1;
  WmpMediaPtr next = index >= 0 ? m_playlist->item(index + 1) : nullptr;
  if (next) {
    MakeCurrent(next);
    StartCurrent();
  }
  Invalidate();
}

void CMediaPlayerCtrl::TakeVideoSample(GstSample* sample) {
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (!caps || !buffer) return;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  int width = 0, height = 0;
  if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height) || width <= 0 ||
      height <= 0)
    return;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  // Rows of BGRx are padded to 4 bytes already; a short buffer is dropped.
  const size_t stride = static_cast<size_t>(width) * 4;
  if (map.size >= stride * static_cast<size_t>(height)) {
    QImage image(map.data, width, height, static_cast<qsizetype>(stride), QImage::Format_RGB32);
    std::lock_guard<std::mutex> lock(m_frameLock);
    // The QImage above only wraps the mapped memory, so a deep copy is needed before the buffer is
    // unmapped.
    m_frame = image.copy();
  }
  gst_buffer_unmap(buffer, &map);
  // At most one frame message waits at a time: while the flag is set, newer frames just replace
  // m_frame, so a slow UI thread is not flooded.
  if (!m_framePosted.exchange(true)) ::PostMessage(m_self, WM_PLAYER_FRAME, 0, 0);
}

void CMediaPlayerCtrl::TakeAudioSample(GstSample* sample) {
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (!caps || !buffer) return;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  int rate = 0, channels = 0;
  if (!gst_structure_get_int(s, "rate", &rate) || !gst_structure_get_int(s, "channels", &channels) || rate <= 0 ||
      channels < 1 || channels > 2)
    return;
  Sound& sound = *m_sound;
  // A change of format in mid-stream needs a new device; the blocks still queued for the old one
  // are discarded.
  if (sound.out && (sound.rate != rate || sound.channels != channels)) sound.Close();
  if (!sound.out) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    if (waveOutOpen(&sound.out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
      sound.out = nullptr;
      return;
    }
    sound.rate = rate;
    sound.channels = channels;
  }
  // Counts finished blocks out first, so that queuedBytes is what really still waits.
  sound.Reclaim();
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  // About 200 ms at most wait on the device; more is dropped.
  const size_t limit = static_cast<size_t>(rate) * channels * 2 / 5;
  if (map.size > 0 && sound.queuedBytes + map.size <= limit + map.size / 2) {
    auto* h = new WAVEHDR;
    // The device reads the data after this call returns, so each block gets memory of its own,
    // freed in Reclaim or Close.
    h->lpData = new char[map.size];
    std::memcpy(h->lpData, map.data, map.size);
    h->dwBufferLength = static_cast<DWORD>(map.size);
    if (waveOutPrepareHeader(sound.out, h, sizeof(WAVEHDR)) == MMSYSERR_NOERROR &&
        waveOutWrite(sound.out, h, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) {
      sound.queued.push_back(h);
      sound.queuedBytes += h->dwBufferLength;
    } else {
      delete[] h->lpData;
      delete h;
    }
  }
  gst_buffer_unmap(buffer, &map);
}

void CMediaPlayerCtrl::CloseSound() { m_sound->Close(); }

LRESULT CMediaPlayerCtrl::OnFrameReady(WPARAM, LPARAM) {
  // Cleared before the repaint is asked for, so a frame arriving from here on posts a message of
  // its own.
  m_framePosted = false;
  InvalidateRect(PictureRect(), FALSE);
  return 0;
}

// The slider tells of a step before it has taken it: its position is read
// once the step is done.
LRESULT CMediaPlayerCtrl::OnHScroll(WPARAM, LPARAM) {
  PostMessage(WM_PLAYER_SLIDER, 0, 0);
  return 0;
}

LRESULT CMediaPlayerCtrl::OnSliderMoved(WPARAM, LPARAM) {
  const int pos = m_slider.GetPos();
  // The comparison, with the one in put_volume, keeps slider and volume from setting each other in
  // turn.
  if (pos != m_volume) put_volume(pos);
  return 0;
}

void CMediaPlayerCtrl::OnStopClicked() { stop(); }

int CMediaPlayerCtrl::OnCreate() {
  // Stored before any pipeline can run, as the streaming threads post to this handle.
  m_self = GetSafeHwnd();
  CRect none(0, 0, 10, 10);
  m_stopButton.Create("Button", "停止", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, none, this, kStopButtonId);
  m_slider.Create("msctls_trackbar32", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, kVolumeSliderId);
  m_slider.SetRange(0, 100);
  m_slider.SetLineSize(1);
  m_slider.SetPageSize(10);
  m_slider.SetPos(m_volume);
  Layout();
  return CWnd::OnCreate();
}

void CMediaPlayerCtrl::OnDestroy() {
  ReleasePipeline();
  CWnd::OnDestroy();
}

CRect CMediaPlayerCtrl::PictureRect() const {
  CRect client;
  GetClientRect(&client);
  // In a window lower than the strip the picture area becomes empty, not negative.
  client.bottom = std::max(client.top, client.bottom - kStripHeight);
  return client;
}

void CMediaPlayerCtrl::Layout() {
  // A size message can come before OnCreate has made the children.
  if (!m_stopButton.GetSafeHwnd()) return;
  CRect client;
  GetClientRect(&client);
  // At a client size of 300 x 200 the row starts at 175 and is 22 high, 3 pixels clear above and
  // below. The slider runs from 58 for 238 pixels, ending 4 short of the right edge.
  const int top = std::max(0, client.bottom - kStripHeight) + 3;
  m_stopButton.MoveWindow(4, top, 48, kStripHeight - 6);
  m_slider.MoveWindow(58, top, std::max(20, client.Width() - 62), kStripHeight - 6);
}

void CMediaPlayerCtrl::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  Layout();
}

// OnPaint fills the whole client area, so erasing first would only cause flicker.
BOOL CMediaPlayerCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CMediaPlayerCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  const CRect picture = PictureRect();
  dc.FillSolidRect(&client, RGB(236, 233, 216));
  dc.FillSolidRect(&picture, RGB(0, 0, 0));
  QImage frame;
  {
    std::lock_guard<std::mutex> lock(m_frameLock);
    // Shares the pixels without copying them, so the lock is held briefly. A new frame replaces
    // m_frame and leaves this one as it is while it is drawn.
    frame = m_frame;
  }
  QPainter* painter = dc.Painter();
  if (frame.isNull() || !painter || picture.Width() <= 0 || picture.Height() <= 0) return;
  // Fitted, the aspect kept, black around.
  const double scale = std::min(static_cast<double>(picture.Width()) / frame.width(),
                                static_cast<double>(picture.Height()) / frame.height());
  // A 640 x 480 frame in a 400 x 272 area is scaled by 272 / 480, giving 363 x 272 with its left
  // edge at 18. The minimum of 1 keeps a very narrow or flat picture from vanishing.
  const int w = std::max(1, static_cast<int>(std::lround(frame.width() * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(frame.height() * scale)));
  const QRect target(picture.left + (picture.Width() - w) / 2, picture.top + (picture.Height() - h) / 2, w, h);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, frame);
}
