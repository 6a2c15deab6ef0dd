// The mixer calls over the backend in force, and the fake mixer of the tests.
#include "platform/media/Mixer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace plat::media {
namespace {

// Guards the two variables below, not the backend's own methods, which run after the lock is
// released.
std::mutex g_lock;
// Tells "nothing chosen yet" from "null was installed": without it, a null backend put in place on
// purpose would be replaced by ALSA's on the next call.
bool g_installed = false;
std::shared_ptr<MixerBackend> g_backend;

}  // namespace

// Builds the ALSA backend on first use, and keeps the result even if it is null. The caller gets
// its own share, so the backend outlives the call even when another is installed meanwhile.
std::shared_ptr<MixerBackend> CurrentMixerBackend() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_installed) {
    g_backend = MakeAlsaMixerBackend();
    g_installed = true;
  }
  return g_backend;
}

// Affects later lookups only: a mixer already open holds its own share of the backend it came
// from.
void InstallMixerBackend(std::shared_ptr<MixerBackend> backend) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_backend = std::move(backend);
  g_installed = true;
}

// ---- the fake -------------------------------------------------------------

namespace {

// Searches each destination's own line before its sources, and the first match wins. The result
// points into `layout`, so it is valid only while that vector is unchanged; `channels` may be null
// and is left alone when nothing matches.
const MixerControlData* FindControl(const std::vector<MixerDestinationData>& layout, DWORD id, DWORD* channels) {
  auto look = [&](const MixerLineData& line) -> const MixerControlData* {
    for (const MixerControlData& c : line.controls)
      if (c.id == id) {
        if (channels) *channels = line.channels;
        return &c;
      }
    return nullptr;
  };
  for (const MixerDestinationData& d : layout) {
    if (const MixerControlData* c = look(d.line)) return c;
    for (const MixerLineData& s : d.sources)
      if (const MixerControlData* c = look(s)) return c;
  }
  return nullptr;
}

}  // namespace

// A card keeps no values of its own: it reads and writes those of the shared FakeMixer, so two
// open cards see each other's writes, and the test sees both.
class FakeCard : public MixerCard {
 public:
  explicit FakeCard(std::shared_ptr<FakeMixer> owner) : m_owner(std::move(owner)) {
    ++m_owner->opens;
    // The address is registered, not the function, so a notice set or cleared later through
    // SetNotice is what Raise finds. The destructor must remove it, or the list would point into a
    // dead card.
    m_owner->m_notices.push_back(&m_notice);
  }
  ~FakeCard() override {
    auto& n = m_owner->m_notices;
    n.erase(std::remove(n.begin(), n.end(), &m_notice), n.end());
    --m_owner->opens;
  }
  std::vector<MixerDestinationData> Layout() override { return m_owner->layout; }
  bool Read(DWORD controlId, std::vector<LONG>& values) override {
    if (m_owner->failReads) return false;
    values = m_owner->Values(controlId);
    // A control the layout doesn't know, and for which the test stored nothing, has an empty
    // vector and so reads as a failure.
    return !values.empty();
  }
  bool Write(DWORD controlId, const std::vector<LONG>& values) override {
    if (m_owner->failWrites) return false;
    std::vector<LONG>& v = m_owner->Values(controlId);
    if (v.size() != values.size()) return false;
    v = values;
    return true;
  }
  void SetNotice(std::function<void(DWORD)> notice) override { m_notice = std::move(notice); }

 private:
  std::shared_ptr<FakeMixer> m_owner;
  std::function<void(DWORD)> m_notice;
};

bool FakeMixer::MixerOfWave(bool, UINT, UINT& mixerId) {
  mixerId = 0;
  return true;
}

// shared_from_this needs the FakeMixer to be owned by a shared_ptr already; the card then keeps it
// alive. Only id 0 exists, matching Count.
std::unique_ptr<MixerCard> FakeMixer::Open(UINT mixerId) {
  if (failOpen || mixerId != 0) return nullptr;
  return std::make_unique<FakeCard>(shared_from_this());
}

void FakeMixer::Raise(DWORD controlId) {
  // A copy: a notice may close a card (and so change the list).
  const auto notices = m_notices;
  // Each pointer is looked up in the live list before it is dereferenced, since an earlier notice
  // may have destroyed the card it belongs to. Cards without a notice are skipped.
  for (auto* n : notices)
    if (std::find(m_notices.begin(), m_notices.end(), n) != m_notices.end() && *n) (*n)(controlId);
}

// Two channels of three items make 6 values; an item count of 0 counts as one, so a stereo volume
// has 2. A resize keeps the leading values and adds zeros. Being in a std::map, the returned
// reference survives later insertions.
std::vector<LONG>& FakeMixer::Values(DWORD controlId) {
  std::vector<LONG>& v = values[controlId];
  DWORD channels = 0;
  if (const MixerControlData* c = FindControl(layout, controlId, &channels)) {
    const size_t size = static_cast<size_t>(channels) * std::max<DWORD>(1, c->items);
    if (v.size() != size) v.resize(size, 0);
  }
  return v;
}

}  // namespace plat::media

// ---- the calls --------------------------------------------------------------

using plat::media::MixerControlData;
using plat::media::MixerDestinationData;
using plat::media::MixerLineData;

// What a mixer handle points to. The layout is a copy taken at opening, so line and control
// lookups give the same answers until the close. Members are destroyed in reverse order, so the
// card goes before the backend that made it.
struct HMIXER__ {
  std::shared_ptr<plat::media::MixerBackend> backend;
  std::unique_ptr<plat::media::MixerCard> card;
  std::vector<MixerDestinationData> layout;
};

namespace {

// The handles now open. There is no lock, so the calls below rely on staying on one thread.
std::set<HMIXER>& Open() {
  static std::set<HMIXER> open;
  return open;
}

// Compares the pointer's value without dereferencing it, so a handle that was closed can be
// refused rather than read.
HMIXER Live(HMIXER h) { return h && Open().count(h) ? h : nullptr; }

// Cuts the name to leave a terminating zero: 20 characters into a 16-byte field keep the first 15.
// `size` must be at least 1, or size - 1 would wrap around.
void CopyName(char* to, size_t size, const std::string& from) {
  std::memset(to, 0, size);
  std::memcpy(to, from.data(), std::min(size - 1, from.size()));
}

// Leaves cbStruct, fdwLine and dwUser as the caller set them. `connections` is the number of
// sources for a destination and 0 for a source.
void FillLine(LPMIXERLINE out, const MixerLineData& line, DWORD dest, DWORD source, DWORD connections) {
  out->dwDestination = dest;
  out->dwSource = source;
  out->dwLineID = line.id;
  out->dwComponentType = line.componentType;
  out->cChannels = line.channels;
  out->cConnections = connections;
  out->cControls = static_cast<DWORD>(line.controls.size());
  CopyName(out->szShortName, sizeof(out->szShortName), line.name);
  CopyName(out->szName, sizeof(out->szName), line.name);
}

void FillControl(LPMIXERCONTROL out, const MixerControlData& c) {
  out->dwControlID = c.id;
  out->dwControlType = c.type;
  out->fdwControl = c.flags;
  out->cMultipleItems = c.items;
  CopyName(out->szShortName, sizeof(out->szShortName), c.name);
  CopyName(out->szName, sizeof(out->szName), c.name);
  out->lMinimum = c.minimum;
  out->lMaximum = c.maximum;
  out->cSteps = c.steps;
}

const MixerLineData* LineById(const std::vector<MixerDestinationData>& layout, DWORD id) {
  for (const MixerDestinationData& d : layout) {
    if (d.line.id == id) return &d.line;
    for (const MixerLineData& s : d.sources)
      if (s.id == id) return &s;
  }
  return nullptr;
}

// On success `control` points into the handle's layout, so it must not be kept past mixerClose. On
// failure neither output is written.
bool ControlOf(HMIXER h, DWORD id, const MixerControlData** control, DWORD* channels) {
  for (const MixerDestinationData& d : h->layout) {
    auto look = [&](const MixerLineData& line) {
      for (const MixerControlData& c : line.controls)
        if (c.id == id) {
          *control = &c;
          *channels = line.channels;
          return true;
        }
      return false;
    };
    if (look(d.line)) return true;
    for (const MixerLineData& s : d.sources)
      if (look(s)) return true;
  }
  return false;
}

// Checks the caller's layout of the values against the control's; `full` is
// the count the card keeps (every channel), `asked` the caller's.
MMRESULT CheckDetails(HMIXER h, LPMIXERCONTROLDETAILS d, size_t* full, size_t* perChannel) {
  if (!d || !d->paDetails || d->cbDetails != sizeof(LONG)) return MMSYSERR_INVALPARAM;
  const MixerControlData* c = nullptr;
  DWORD channels = 0;
  if (!ControlOf(h, d->dwControlID, &c, &channels)) return MIXERR_INVALCONTROL;
  // One channel is accepted for a control of several, and stands for the first on reading and for
  // all on writing. Otherwise the counts must be equal: a two-channel control takes 1 or 2.
  if (d->cChannels != 1 && d->cChannels != channels) return MMSYSERR_INVALPARAM;
  // Compared with the raw item count, so a control without items needs 0 here, not 1.
  if (d->cMultipleItems != c->items) return MMSYSERR_INVALPARAM;
  *perChannel = std::max<DWORD>(1, c->items);
  *full = static_cast<size_t>(channels) * *perChannel;
  return MMSYSERR_NOERROR;
}

}  // namespace

UINT mixerGetNumDevs() {
  auto backend = plat::media::CurrentMixerBackend();
  return backend ? backend->Count() : 0;
}

MMRESULT mixerGetID(UINT_PTR hmxobj, UINT* puMxId, DWORD fdwId) {
  if (!puMxId) return MMSYSERR_INVALPARAM;
  if (fdwId != MIXER_OBJECTF_WAVEOUT && fdwId != MIXER_OBJECTF_WAVEIN) return MMSYSERR_INVALFLAG;
  auto backend = plat::media::CurrentMixerBackend();
  if (!backend || backend->Count() == 0) return MMSYSERR_NODRIVER;
  UINT id = 0;
  // The id goes through a local, so *puMxId is untouched on failure.
  if (!backend->MixerOfWave(fdwId == MIXER_OBJECTF_WAVEIN, static_cast<UINT>(hmxobj), id)) return MMSYSERR_NODRIVER;
  *puMxId = id;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(LPHMIXER phmx, UINT uMxId, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen) {
  if (!phmx) return MMSYSERR_INVALPARAM;
  *phmx = nullptr;
  const DWORD kind = fdwOpen & CALLBACK_TYPEMASK;
  if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) return MMSYSERR_INVALFLAG;
  auto backend = plat::media::CurrentMixerBackend();
  if (!backend || uMxId >= backend->Count()) return MMSYSERR_BADDEVICEID;
  auto card = backend->Open(uMxId);
  if (!card) return MMSYSERR_NODRIVER;
  auto* h = new HMIXER__;
  h->backend = backend;
  h->layout = card->Layout();
  if (kind == CALLBACK_FUNCTION && dwCallback) {
    auto fn = reinterpret_cast<LPMIXERCALLBACK>(dwCallback);
    // The notice holds the bare handle, which is why mixerClose clears it before the delete.
    card->SetNotice([h, fn, dwInstance](DWORD controlId) {
      fn(h, MM_MIXM_CONTROL_CHANGE, dwInstance, reinterpret_cast<DWORD_PTR>(h), controlId);
    });
  }
  h->card = std::move(card);
  // Registered only once it is complete; until then the other calls refuse the handle.
  Open().insert(h);
  *phmx = h;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER hmx) {
  if (!Live(hmx)) return MMSYSERR_INVALHANDLE;
  // The handle leaves the set first, so a second close, or a call made while the card shuts down,
  // gets MMSYSERR_INVALHANDLE.
  Open().erase(hmx);
  hmx->card->SetNotice(nullptr);
  delete hmx;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfo(HMIXER hmx, LPMIXERLINE pmxl, DWORD fdwInfo) {
  if (!Live(hmx)) return MMSYSERR_INVALHANDLE;
  // A larger structure is accepted, as only the fields of MIXERLINE are written.
  if (!pmxl || pmxl->cbStruct < sizeof(MIXERLINE)) return MMSYSERR_INVALPARAM;
  const auto& layout = hmx->layout;
  switch (fdwInfo) {
    case MIXER_GETLINEINFOF_DESTINATION:
      if (pmxl->dwDestination >= layout.size()) return MIXERR_INVALLINE;
      FillLine(pmxl, layout[pmxl->dwDestination].line, pmxl->dwDestination, 0,
               static_cast<DWORD>(layout[pmxl->dwDestination].sources.size()));
      return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_SOURCE: {
      if (pmxl->dwDestination >= layout.size()) return MIXERR_INVALLINE;
      const auto& sources = layout[pmxl->dwDestination].sources;
      if (pmxl->dwSource >= sources.size()) return MIXERR_INVALLINE;
      FillLine(pmxl, sources[pmxl->dwSource], pmxl->dwDestination, pmxl->dwSource, 0);
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINEINFOF_LINEID:
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      // The first match in layout order wins, a destination before its sources, so with two lines
      // of one component type only the earlier is found.
      for (DWORD d = 0; d < layout.size(); ++d) {
        auto match = [&](const MixerLineData& l) {
          return fdwInfo == MIXER_GETLINEINFOF_LINEID ? l.id == pmxl->dwLineID
                                                      : l.componentType == pmxl->dwComponentType;
        };
        if (match(layout[d].line)) {
          FillLine(pmxl, layout[d].line, d, 0, static_cast<DWORD>(layout[d].sources.size()));
          return MMSYSERR_NOERROR;
        }
        for (DWORD s = 0; s < layout[d].sources.size(); ++s)
          if (match(layout[d].sources[s])) {
            FillLine(pmxl, layout[d].sources[s], d, s, 0);
            return MMSYSERR_NOERROR;
          }
      }
      return MIXERR_INVALLINE;
    default:
      return MMSYSERR_INVALFLAG;
  }
}

MMRESULT mixerGetLineControls(HMIXER hmx, LPMIXERLINECONTROLS pmxlc, DWORD fdwControls) {
  if (!Live(hmx)) return MMSYSERR_INVALHANDLE;
  if (!pmxlc || !pmxlc->pamxctrl || pmxlc->cbmxctrl != sizeof(MIXERCONTROL)) return MMSYSERR_INVALPARAM;
  // Handled before the line lookup because a control id is searched across all lines; dwLineID is
  // ignored here.
  if (fdwControls == MIXER_GETLINECONTROLSF_ONEBYID) {
    const MixerControlData* c = nullptr;
    DWORD channels = 0;
    if (!ControlOf(hmx, pmxlc->dwControl, &c, &channels)) return MIXERR_INVALCONTROL;
    FillControl(pmxlc->pamxctrl, *c);
    return MMSYSERR_NOERROR;
  }
  const MixerLineData* line = LineById(hmx->layout, pmxlc->dwLineID);
  if (!line) return MIXERR_INVALLINE;
  if (fdwControls == MIXER_GETLINECONTROLSF_ONEBYTYPE) {
    for (const MixerControlData& c : line->controls)
      if (c.type == pmxlc->dwControl) {
        FillControl(pmxlc->pamxctrl, c);
        return MMSYSERR_NOERROR;
      }
    return MIXERR_INVALCONTROL;
  }
  if (fdwControls != MIXER_GETLINECONTROLSF_ALL) return MMSYSERR_INVALFLAG;
  // Too little room fails before anything is written. On success cControls changes from the room
  // offered to the number filled in.
  if (pmxlc->cControls < line->controls.size()) return MMSYSERR_INVALPARAM;
  for (size_t i = 0; i < line->controls.size(); ++i) FillControl(&pmxlc->pamxctrl[i], line->controls[i]);
  pmxlc->cControls = static_cast<DWORD>(line->controls.size());
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetails(HMIXER hmx, LPMIXERCONTROLDETAILS pmxcd, DWORD fdwDetails) {
  if (!Live(hmx)) return MMSYSERR_INVALHANDLE;
  if (fdwDetails != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
  size_t full = 0, perChannel = 0;
  if (MMRESULT r = CheckDetails(hmx, pmxcd, &full, &perChannel)) return r;
  std::vector<LONG> values;
  // The size check protects the copy below: a card returning fewer values than the layout implies
  // would otherwise be read past its end.
  if (!hmx->card->Read(pmxcd->dwControlID, values) || values.size() != full) return MMSYSERR_ERROR;
  // Values lie channel by channel, so asking for one channel of a stereo control copies just the
  // first channel's items.
  const size_t asked = pmxcd->cChannels * perChannel;
  std::memcpy(pmxcd->paDetails, values.data(), asked * sizeof(LONG));
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXER hmx, LPMIXERCONTROLDETAILS pmxcd, DWORD fdwDetails) {
  if (!Live(hmx)) return MMSYSERR_INVALHANDLE;
  if (fdwDetails != MIXER_SETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
  size_t full = 0, perChannel = 0;
  if (MMRESULT r = CheckDetails(hmx, pmxcd, &full, &perChannel)) return r;
  const auto* given = static_cast<const LONG*>(pmxcd->paDetails);
  // The card takes a full set: for two channels of two items, a single channel given as {1, 0}
  // becomes {1, 0, 1, 0}, while two given channels are copied as they are.
  std::vector<LONG> values(full);
  // One channel given for a control of several: every channel takes it.
  for (size_t i = 0; i < full; ++i)
    values[i] = pmxcd->cChannels == 1 ? given[i % perChannel] : given[i];
  return hmx->card->Write(pmxcd->dwControlID, values) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}
