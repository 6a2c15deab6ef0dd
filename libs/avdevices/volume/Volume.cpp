// The mixer lines behind the volume classes and their notification windows.
#include "libs/avdevices/volume/Volume.h"

#include <vector>

#include "platform/media/Wave.h"
#include "platform/ui/Wnd.h"

namespace {

// Largest UINT, used in place of a source index to ask for the microphone; ReadLine swaps it for
// the real index before any line is read by it.
constexpr UINT kMicrophone = static_cast<UINT>(-1);

struct WndNames {
  const char* className;
  const char* title;
};

// These controls hold one on/off value for each list item, so SwitchOutput has to size its values
// by the item count for them.
bool IsListControl(DWORD type) {
  return type == MIXERCONTROL_CONTROLTYPE_SINGLESELECT || type == MIXERCONTROL_CONTROLTYPE_MUX ||
         type == MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT || type == MIXERCONTROL_CONTROLTYPE_MIXER;
}

// Every control of a line; empty when the line cannot be listed.
std::vector<MIXERCONTROL> ControlsOf(HMIXER h, DWORD lineId, DWORD count) {
  // The mixer fills the caller's array, so it is sized first and cut afterwards to the count the
  // mixer reports back.
  std::vector<MIXERCONTROL> controls(count);
  if (count == 0) return controls;
  MIXERLINECONTROLS lc;
  lc.dwLineID = lineId;
  lc.cControls = count;
  lc.pamxctrl = controls.data();
  if (mixerGetLineControls(h, &lc, MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR) return {};
  controls.resize(lc.cControls);
  return controls;
}

// Takes the values of one channel and repeats them for each channel written. A two-channel control
// with two items and {1, 1} sends {1, 1, 1, 1}; a uniform control sends its values once. For a
// control with the MULTIPLE flag, perChannel must hold cMultipleItems values, or the mixer would
// be told of more than the buffer has.
bool WriteAll(HMIXER h, const MIXERCONTROL& c, DWORD lineChannels, const std::vector<LONG>& perChannel) {
  const DWORD channels = (c.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : lineChannels;
  std::vector<LONG> values;
  for (DWORD ch = 0; ch < channels; ++ch) values.insert(values.end(), perChannel.begin(), perChannel.end());
  MIXERCONTROLDETAILS d;
  d.dwControlID = c.dwControlID;
  d.cChannels = channels;
  d.cMultipleItems = (c.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) ? c.cMultipleItems : 0;
  d.paDetails = values.data();
  return mixerSetControlDetails(h, &d, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

}  // namespace

// The hidden window: a notice for its object's control goes to that object's
// callback. Every open object has a mixer handle and a window of its own, and
// the mixer tells each handle once, so each object hears each change once
// (the engine's and a host's microphone objects alike).
class CVolumeLine::NotifyWnd : public CWnd {
 public:
  explicit NotifyWnd(CVolumeLine* owner) : m_owner(owner) {
    OnMessage(WM_VOLUME_CONTROL_CHANGE, [this](WPARAM, LPARAM lParam) -> LRESULT {
      CVolumeLine* owner = m_owner;
      // The handle reports changes of other controls too, such as the mute, so the id decides
      // whether this is the volume.
      if (static_cast<DWORD>(lParam) == owner->m_dwControlId) {
        // The notice carries only the control's id, so the volume is read afresh. A failed read
        // gives -1, which as a DWORD would reach the callback as 4294967295.
        const int volume = owner->GetCurrentVolume();
        if (volume != -1 && owner->m_pCallback) owner->m_pCallback(static_cast<DWORD>(volume), owner->m_dwUser);
      }
      return Default();
    });
  }

 private:
  // Not owned. The owner destroys this window in Close, so the pointer stays valid for as long as
  // the window can receive messages.
  CVolumeLine* const m_owner;
};

CVolumeLine::CVolumeLine(Kind kind) : m_kind(kind) {}

CVolumeLine::~CVolumeLine() { Done(); }

HWND CVolumeLine::GetNotifyWindow() const { return m_pWnd ? m_pWnd->GetSafeHwnd() : nullptr; }

// Runs on the thread that opened the mixer; the window handle, not the object,
// travels with the notice, so a notice for a window already gone is dropped.
void CVolumeLine::MixerNotice(HMIXER, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2) {
  ::PostMessage(reinterpret_cast<HWND>(instance), msg, static_cast<WPARAM>(p1), static_cast<LPARAM>(p2));
}

// Can be called again on an open object, which closes the former line first. Device and source are
// stored before Open and ReadLine because both take them from the members. When the line cannot be
// read, the mixer and window just opened are closed again.
bool CVolumeLine::InitLine(UINT deviceId, UINT source) {
  if (m_bInitialised || m_bOpen) Done();
  m_nDeviceId = deviceId;
  m_nSource = source;
  if (!Open()) return false;
  if (!ReadLine()) {
    Done();
    return false;
  }
  return true;
}

// Checks the wave device, finds its mixer, creates the window and opens the mixer, in that order.
// The members for window and open state are set only once everything has succeeded.
bool CVolumeLine::Open() {
  if (mixerGetNumDevs() == 0) return false;
  // The mixer is the one of the wave device the line belongs to: the device
  // must open for it to count.
  WAVEFORMATEX fmt{};
  // Mono 16-bit PCM: 2 bytes a sample, and 22050 samples of 2 bytes make 44100 bytes a second.
  fmt.wFormatTag = WAVE_FORMAT_PCM;
  fmt.nChannels = 1;
  fmt.nSamplesPerSec = 22050;
  fmt.wBitsPerSample = 16;
  fmt.nBlockAlign = 2;
  fmt.nAvgBytesPerSec = 44100;
  const bool input = m_kind == Kind::kInput;
  if (input) {
    HWAVEIN wave = nullptr;
    if (waveInOpen(&wave, m_nDeviceId, &fmt, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
    const MMRESULT r = mixerGetID(m_nDeviceId, &m_nMixerId, MIXER_OBJECTF_WAVEIN);
    // The wave device was opened only to see that it can be; it is closed before the result is
    // tested so that neither outcome leaves it open.
    waveInClose(wave);
    if (r != MMSYSERR_NOERROR) return false;
  } else {
    HWAVEOUT wave = nullptr;
    if (waveOutOpen(&wave, m_nDeviceId, &fmt, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
    const MMRESULT r = mixerGetID(m_nDeviceId, &m_nMixerId, MIXER_OBJECTF_WAVEOUT);
    waveOutClose(wave);
    if (r != MMSYSERR_NOERROR) return false;
  }
  // Indexed by the numeric value of Kind, so the rows must keep the order kMaster, kWave, kInput.
  static const WndNames kNames[3] = {
      {"Master Output Volume Msg Wnd Class", "Master Output Volume Msg Wnd"},
      {"Wave Output Volume Msg Wnd Class", "Wave Output Volume Msg Wnd"},
      {"Input Volume Msg Wnd Class", "Input Volume Msg Wnd"}};
  const WndNames& names = kNames[static_cast<int>(m_kind)];
  // The window must exist before the mixer is opened, because its handle is the instance value
  // that MixerNotice posts to.
  auto wnd = std::make_unique<NotifyWnd>(this);
  if (!wnd->CreateEx(0, names.className, names.title, WS_POPUP | WS_DISABLED, CRect(0, 0, 0, 0), nullptr, 0))
    return false;
  if (mixerOpen(&m_hMixer, m_nMixerId, reinterpret_cast<DWORD_PTR>(&CVolumeLine::MixerNotice),
                reinterpret_cast<DWORD_PTR>(wnd->GetSafeHwnd()), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    // Close calls mixerClose on any handle that is not null, so a failed open must leave null
    // here.
    m_hMixer = nullptr;
    wnd->DestroyWindow();
    return false;
  }
  m_pWnd = std::move(wnd);
  m_bOpen = true;
  return true;
}

// Finds the line, then its volume control. A line with no volume control, or a disabled one, still
// counts as success; the object is then initialised but not available, and its getters give -1.
bool CVolumeLine::ReadLine() {
  MIXERLINE line;
  if (m_kind == Kind::kMaster || m_kind == Kind::kWave) {
    line.dwComponentType =
        m_kind == Kind::kMaster ? MIXERLINE_COMPONENTTYPE_DST_SPEAKERS : MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    if (mixerGetLineInfo(m_hMixer, &line, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) return false;
  } else {
    MIXERLINE rec;
    rec.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    if (mixerGetLineInfo(m_hMixer, &rec, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) return false;
    bool found = false;
    // Searches the sources of the recording destination for the first microphone, even when the
    // caller has named another source, so that m_nMicrophone can be reported too.
    for (DWORD s = 0; s < rec.cConnections && !found; ++s) {
      MIXERLINE src;
      src.dwDestination = rec.dwDestination;
      src.dwSource = s;
      if (mixerGetLineInfo(m_hMixer, &src, MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR &&
          src.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) {
        m_nMicrophone = s;
        found = true;
      }
    }
    if (m_nSource == kMicrophone) {
      if (!found) return false;
      // From here on m_nSource is a real index, which SelectInput later uses as the item to switch
      // on.
      m_nSource = m_nMicrophone;
    }
    line.dwDestination = rec.dwDestination;
    line.dwSource = m_nSource;
    if (mixerGetLineInfo(m_hMixer, &line, MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR) return false;
  }
  m_dwLineId = line.dwLineID;
  MIXERCONTROL control;
  MIXERLINECONTROLS lc;
  lc.dwLineID = line.dwLineID;
  lc.dwControl = MIXERCONTROL_CONTROLTYPE_VOLUME;
  lc.cControls = 1;
  lc.pamxctrl = &control;
  const bool have = mixerGetLineControls(m_hMixer, &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
  m_bAvailable = have && !(control.fdwControl & MIXERCONTROL_CONTROLF_DISABLED);
  if (have) {
    m_dwControlId = control.dwControlID;
    // A uniform control has one value for all channels, so one is read and written however many
    // channels the line has.
    m_dwChannels = (control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : line.cChannels;
    m_nMinimum = static_cast<int>(control.lMinimum);
    m_nMaximum = static_cast<int>(control.lMaximum);
    m_nSteps = static_cast<int>(control.cSteps);
  }
  m_bInitialised = true;
  return true;
}

// The window goes with the mixer handle: a notice still queued for it then
// reaches nobody.
void CVolumeLine::Done() { Close(); }

// Closes the mixer first, so that it posts no more notices to the window destroyed next. The
// checks make a second call harmless. The callback and its user value are kept, so they still
// apply after another Init.
void CVolumeLine::Close() {
  if (m_hMixer) mixerClose(m_hMixer);
  m_hMixer = nullptr;
  if (m_pWnd) {
    if (m_pWnd->GetSafeHwnd()) m_pWnd->DestroyWindow();
    m_pWnd.reset();
  }
  m_bOpen = m_bInitialised = m_bAvailable = false;
  m_dwControlId = 0;
  m_nMinimum = m_nMaximum = m_nSteps = -1;
}

int CVolumeLine::GetVolumeMetric() { return m_bAvailable ? m_nSteps : -1; }
int CVolumeLine::GetMinimalVolume() { return m_bAvailable ? m_nMinimum : -1; }
int CVolumeLine::GetMaximalVolume() { return m_bAvailable ? m_nMaximum : -1; }

// Reads all channels but returns the first one's value: {40000, 20000} gives 40000.
int CVolumeLine::GetCurrentVolume() {
  if (!m_bAvailable || m_dwChannels == 0) return -1;
  std::vector<LONG> values(m_dwChannels);
  MIXERCONTROLDETAILS d;
  d.dwControlID = m_dwControlId;
  d.cChannels = m_dwChannels;
  d.paDetails = values.data();
  if (mixerGetControlDetails(m_hMixer, &d, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR) return -1;
  return static_cast<int>(values[0]);
}

void CVolumeLine::SetCurrentVolume(DWORD value) {
  if (!m_bAvailable || m_dwChannels == 0) return;
  // A value out of range is ignored, not clamped: with a range of 0 to 65535, 70000 changes
  // nothing. Comparing as long long keeps a large DWORD from turning negative.
  if (static_cast<long long>(value) < m_nMinimum || static_cast<long long>(value) > m_nMaximum) return;
  std::vector<LONG> values(m_dwChannels, static_cast<LONG>(value));
  MIXERCONTROLDETAILS d;
  d.dwControlID = m_dwControlId;
  d.cChannels = m_dwChannels;
  d.paDetails = values.data();
  mixerSetControlDetails(m_hMixer, &d, MIXER_SETCONTROLDETAILSF_VALUE);
}

// Holds one callback; a later call replaces it and null ends the calls. It may be set before or
// after Init.
void CVolumeLine::RegisterNotificationSink(VOLUME_NOTIFICATION callback, DWORD_PTR user) {
  m_pCallback = callback;
  m_dwUser = user;
}

// Needs only an open mixer, not an available volume control, so a line whose volume is disabled
// can still be muted.
void CVolumeLine::SwitchOutput(bool on) {
  if (!m_hMixer) return;
  MIXERLINE line;
  line.dwLineID = m_dwLineId;
  if (mixerGetLineInfo(m_hMixer, &line, MIXER_GETLINEINFOF_LINEID) != MMSYSERR_NOERROR) return;
  for (const MIXERCONTROL& c : ControlsOf(m_hMixer, line.dwLineID, line.cControls)) {
    if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE) {
      // The mute control is the reverse of the switch: on writes 0, off writes 1.
      WriteAll(m_hMixer, c, line.cChannels, {on ? 0 : 1});
    } else if (IsListControl(c.dwControlType)) {
      const DWORD items = (c.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) ? c.cMultipleItems : 1;
      WriteAll(m_hMixer, c, line.cChannels, std::vector<LONG>(items ? items : 1, on ? 1 : 0));
    }
  }
}

// Works on the controls of the recording destination, not on those of the source line, since the
// choice between sources is made there.
void CVolumeLine::SelectInput() {
  if (!m_hMixer) return;
  MIXERLINE rec;
  rec.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
  if (mixerGetLineInfo(m_hMixer, &rec, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) return;
  for (const MIXERCONTROL& c : ControlsOf(m_hMixer, rec.dwLineID, rec.cControls)) {
    // A mute control is boolean too, but writing 1 to it would silence the
    // input being switched on.
    if ((c.dwControlType & MIXERCONTROL_CT_UNITS_MASK) != MIXERCONTROL_CT_UNITS_BOOLEAN ||
        c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE)
      continue;
    if ((c.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) && c.cMultipleItems > 0) {
      // Sets one item and clears the others: source 1 of 3 gives {0, 1, 0}. The bound check keeps
      // the write inside the vector.
      std::vector<LONG> items(c.cMultipleItems, 0);
      if (m_nSource < c.cMultipleItems) items[m_nSource] = 1;
      WriteAll(m_hMixer, c, rec.cChannels, items);
    } else {
      WriteAll(m_hMixer, c, rec.cChannels, {1});
    }
  }
}

bool CVolumeInXXX::Init(UINT deviceId) { return InitLine(deviceId, kMicrophone); }

// The arguments change places here: InitLine takes the device first.
bool CVolumeInXXX::Init(UINT source, UINT deviceId) { return InitLine(deviceId, source); }
