// The mixer backend over ALSA's simple mixer: one mixer per sound card.
// "Master" stands for the speakers destination and "PCM" for its wave-out
// source; "Capture" is the recording destination, whose sources are the
// elements that can capture ("Mic", "Line", "CD"), selected by a list control
// over their capture switches. Volumes keep the card's own range. Changes
// made anywhere come in through the mixer's poll descriptors, watched on the
// thread that opened it.
#include <alsa/asoundlib.h>

#include <QSocketNotifier>
#include <map>

#include "platform/media/Mixer.h"
#include "platform/media/SoundLog.h"

namespace plat::media {
namespace {

// Selects the ALSA call that Read and Write use for a control, and whether its values run per
// channel or per capture source.
enum Kind : DWORD { kPlayVolume = 1, kPlayMute, kCaptureVolume, kCaptureMux };

// Line ids of the two destinations. Their sources count up from there, 0x10001 for PCM and
// 0x20001, 0x20002 and so on for capture, so the two ranges stay apart.
constexpr DWORD kSpeakersLine = 0x10000;
constexpr DWORD kWaveInLine = 0x20000;

// snd_card_next steps from -1 to the first card and sets -1 again after the last. Card numbers can
// have gaps: cards 0 and 2 give a count of 2.
int CardCount() {
  int card = -1, count = 0;
  while (snd_card_next(&card) == 0 && card >= 0) ++count;
  return count;
}

// Matches the start of the name only, so "Mic Boost" counts as a microphone too. 0 means the
// element is no recording source, and Build relies on that to skip it.
DWORD SourceType(const std::string& name) {
  if (name.rfind("Mic", 0) == 0) return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
  if (name.rfind("Line", 0) == 0) return MIXERLINE_COMPONENTTYPE_SRC_LINE;
  if (name.rfind("CD", 0) == 0) return MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;
  return 0;
}

// One opened card. Build fixes the layout and control ids once, and Read and Write then look
// elements up by id. Changes travel from a socket notifier through snd_mixer_handle_events to
// ElemEvent and on to the notice. The elements hold a plain pointer to this object, so it must
// stay at its address until the mixer is closed.
class AlsaCard : public MixerCard {
 public:
  // Takes over the mixer handle, which must already be loaded because Build walks its elements.
  explicit AlsaCard(snd_mixer_t* mixer) : m_mixer(mixer) { Build(); }
  ~AlsaCard() override {
    // The notifiers watch descriptors that belong to the mixer, so they have to go before it is
    // closed.
    m_notifiers.clear();
    snd_mixer_close(m_mixer);
  }

  std::vector<MixerDestinationData> Layout() override { return m_layout; }

  // Fills one value per channel, or one per source for the capture list. An unknown id leaves
  // values untouched; a failure midway leaves it partly filled.
  bool Read(DWORD controlId, std::vector<LONG>& values) override {
    auto it = m_controls.find(controlId);
    if (it == m_controls.end()) return false;
    values.clear();
    snd_mixer_elem_t* e = it->second.elem;
    switch (it->second.kind) {
      case kPlayVolume:
      case kCaptureVolume:
        for (snd_mixer_selem_channel_id_t ch : Channels(e, it->second.kind == kCaptureVolume)) {
          long v = 0;
          const int r = it->second.kind == kPlayVolume ? snd_mixer_selem_get_playback_volume(e, ch, &v)
                                                       : snd_mixer_selem_get_capture_volume(e, ch, &v);
          if (r < 0) return false;
          values.push_back(static_cast<LONG>(v));
        }
        return true;
      case kPlayMute:
        for (snd_mixer_selem_channel_id_t ch : Channels(e, false)) {
          int on = 0;
          if (snd_mixer_selem_get_playback_switch(e, ch, &on) < 0) return false;
          // ALSA's switch is 1 when sound passes, the mute control is 1 when it does not, hence
          // the inversion here and in Write.
          values.push_back(on ? 0 : 1);
        }
        return true;
      case kCaptureMux:
        for (snd_mixer_elem_t* s : m_captureSources) {
          int on = 0;
          // The left channel answers for the whole source; Write sets the switch on all its
          // channels together.
          if (snd_mixer_selem_get_capture_switch(s, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0) return false;
          values.push_back(on ? 1 : 0);
        }
        return true;
      default:
        return false;
    }
  }

  // Takes values in the order Read gives them. A volume channel without a value is set to 0: {40}
  // on a stereo element writes 40, then 0. A failing channel does not stop the others, it only
  // makes the result false.
  bool Write(DWORD controlId, const std::vector<LONG>& values) override {
    auto it = m_controls.find(controlId);
    if (it == m_controls.end()) return false;
    snd_mixer_elem_t* e = it->second.elem;
    bool ok = true;
    size_t i = 0;
    switch (it->second.kind) {
      case kPlayVolume:
      case kCaptureVolume:
        for (snd_mixer_selem_channel_id_t ch : Channels(e, it->second.kind == kCaptureVolume)) {
          const long v = i < values.size() ? values[i++] : 0;
          ok &= (it->second.kind == kPlayVolume ? snd_mixer_selem_set_playback_volume(e, ch, v)
                                                : snd_mixer_selem_set_capture_volume(e, ch, v)) >= 0;
        }
        return ok;
      case kPlayMute:
        // Any nonzero value mutes. A channel beyond the end of values is switched on, that is,
        // unmuted.
        for (snd_mixer_selem_channel_id_t ch : Channels(e, false))
          ok &= snd_mixer_selem_set_playback_switch(e, ch, i < values.size() && values[i++] ? 0 : 1) >= 0;
        return ok;
      case kCaptureMux:
        for (snd_mixer_elem_t* s : m_captureSources)
          ok &= snd_mixer_selem_set_capture_switch_all(s, i < values.size() && values[i++] ? 1 : 0) >= 0;
        return ok;
      default:
        return false;
    }
  }

  // An empty notice stops the watching. Replacing one notice by another keeps the existing
  // notifiers, since they reach the notice through m_notice and not through a copy.
  void SetNotice(std::function<void(DWORD)> notice) override {
    m_notice = std::move(notice);
    if (!m_notice) {
      m_notifiers.clear();
      return;
    }
    if (!m_notifiers.empty()) return;
    const int count = snd_mixer_poll_descriptors_count(m_mixer);
    if (count <= 0) return;
    std::vector<pollfd> fds(static_cast<size_t>(count));
    if (snd_mixer_poll_descriptors(m_mixer, fds.data(), static_cast<unsigned>(count)) < 0) return;
    for (const pollfd& p : fds) {
      // A notifier fires from the event loop of the thread that creates it, so that thread must be
      // running one for changes to arrive.
      auto n = std::make_unique<QSocketNotifier>(p.fd, QSocketNotifier::Read);
      // Reads the pending events, which makes ALSA call ElemEvent for the elements concerned.
      QObject::connect(n.get(), &QSocketNotifier::activated, [this] { snd_mixer_handle_events(m_mixer); });
      m_notifiers.push_back(std::move(n));
    }
  }

 private:
  struct Control {
    snd_mixer_elem_t* elem;
    Kind kind;
  };

  static std::vector<snd_mixer_selem_channel_id_t> Channels(snd_mixer_elem_t* e, bool capture) {
    std::vector<snd_mixer_selem_channel_id_t> out;
    // SND_MIXER_SCHN_LAST is itself a valid channel, hence the <=.
    for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
      const auto ch = static_cast<snd_mixer_selem_channel_id_t>(c);
      if (capture ? snd_mixer_selem_has_capture_channel(e, ch) : snd_mixer_selem_has_playback_channel(e, ch))
        out.push_back(ch);
    }
    // An element that reports no channel is treated as mono, so a control has at least one value
    // and a line at least one channel.
    if (out.empty()) out.push_back(SND_MIXER_SCHN_FRONT_LEFT);
    return out;
  }

  static int ElemEvent(snd_mixer_elem_t* e, unsigned int mask) {
    auto* self = static_cast<AlsaCard*>(snd_mixer_elem_get_callback_private(e));
    // The REMOVE mask has all bits set and would pass the VALUE test as well, so it is compared as
    // a whole first.
    if (!self || mask == SND_CTL_EVENT_MASK_REMOVE || !(mask & SND_CTL_EVENT_MASK_VALUE) || !self->m_notice) return 0;
    // One element can stand behind several controls, such as volume and mute, and each id gets its
    // own notice. The capture list stores just its first source's element, so a change on the
    // others is matched through IsCaptureSource.
    for (const auto& [id, c] : self->m_controls)
      if (c.elem == e || (c.kind == kCaptureMux && self->IsCaptureSource(e))) self->m_notice(id);
    return 0;
  }

  bool IsCaptureSource(snd_mixer_elem_t* e) const {
    for (snd_mixer_elem_t* s : m_captureSources)
      if (s == e) return true;
    return false;
  }

  // Registers the element under the next id and appends its description to line. Ids start at 1
  // and stay unique because controls are not removed. Callers that copy the line into a source
  // list must add its controls first.
  DWORD Add(MixerLineData& line, snd_mixer_elem_t* e, Kind kind, DWORD type, DWORD items = 0) {
    const DWORD id = static_cast<DWORD>(m_controls.size() + 1);
    m_controls[id] = {e, kind};
    MixerControlData c;
    c.id = id;
    c.type = type;
    c.items = items;
    c.name = snd_mixer_selem_get_name(e);
    if (kind == kPlayVolume || kind == kCaptureVolume) {
      long lo = 0, hi = 0;
      if (kind == kPlayVolume) snd_mixer_selem_get_playback_volume_range(e, &lo, &hi);
      else snd_mixer_selem_get_capture_volume_range(e, &lo, &hi);
      c.minimum = static_cast<LONG>(lo);
      c.maximum = static_cast<LONG>(hi);
      // A range of 0 to 87 gives 87 steps. An empty range, such as 0 to 0, marks the control
      // disabled.
      c.steps = static_cast<DWORD>(hi - lo);
      if (hi <= lo) c.flags |= MIXERCONTROL_CONTROLF_DISABLED;
    }
    // Several sources may be on at once, and each has a single value for all channels, which is
    // how Read and Write treat the list.
    if (kind == kCaptureMux) c.flags |= MIXERCONTROL_CONTROLF_MULTIPLE | MIXERCONTROL_CONTROLF_UNIFORM;
    line.controls.push_back(c);
    snd_mixer_elem_set_callback(e, &AlsaCard::ElemEvent);
    snd_mixer_elem_set_callback_private(e, this);
    return id;
  }

  // Sorts the elements into two destinations in one pass. The recording line's own controls wait
  // until after the loop, when the number of sources is known. With Master and PCM both mutable,
  // then a Mic with capture volume, and Capture, the ids are 1 and 2, 3 and 4, 5, then 6 for the
  // recording volume and 7 for the source list.
  void Build() {
    MixerDestinationData speakers, wavein;
    // The 2 channels here and below hold only where no matching element replaces them.
    speakers.line = {kSpeakersLine, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, "Master", {}};
    wavein.line = {kWaveInLine, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Capture", {}};
    snd_mixer_elem_t* capture = nullptr;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(m_mixer); e; e = snd_mixer_elem_next(e)) {
      if (!snd_mixer_selem_is_active(e)) continue;
      const std::string name = snd_mixer_selem_get_name(e);
      if (name == "Master" && snd_mixer_selem_has_playback_volume(e)) {
        speakers.line.channels = static_cast<DWORD>(Channels(e, false).size());
        Add(speakers.line, e, kPlayVolume, MIXERCONTROL_CONTROLTYPE_VOLUME);
        if (snd_mixer_selem_has_playback_switch(e)) Add(speakers.line, e, kPlayMute, MIXERCONTROL_CONTROLTYPE_MUTE);
      } else if (name == "PCM" && snd_mixer_selem_has_playback_volume(e)) {
        MixerLineData wave{kSpeakersLine + 1, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
                           static_cast<DWORD>(Channels(e, false).size()), name, {}};
        Add(wave, e, kPlayVolume, MIXERCONTROL_CONTROLTYPE_VOLUME);
        if (snd_mixer_selem_has_playback_switch(e)) Add(wave, e, kPlayMute, MIXERCONTROL_CONTROLTYPE_MUTE);
        speakers.sources.push_back(wave);
      } else if (name == "Capture" && snd_mixer_selem_has_capture_volume(e)) {
        capture = e;
      } else if (SourceType(name) && snd_mixer_selem_has_capture_switch(e)) {
        MixerLineData source{kWaveInLine + 1 + static_cast<DWORD>(wavein.sources.size()), SourceType(name),
                             static_cast<DWORD>(Channels(e, true).size()), name, {}};
        // A source without a volume of its own gets no control but can still be selected in the
        // list.
        if (snd_mixer_selem_has_capture_volume(e))
          Add(source, e, kCaptureVolume, MIXERCONTROL_CONTROLTYPE_VOLUME);
        // Both vectors grow together, so item i of the capture list is source i of the recording
        // line.
        m_captureSources.push_back(e);
        wavein.sources.push_back(source);
      }
    }
    if (capture) {
      wavein.line.channels = static_cast<DWORD>(Channels(capture, true).size());
      Add(wavein.line, capture, kCaptureVolume, MIXERCONTROL_CONTROLTYPE_VOLUME);
    }
    // The list has no element of its own, so the first source lends its element and its name.
    if (!m_captureSources.empty())
      Add(wavein.line, m_captureSources.front(), kCaptureMux, MIXERCONTROL_CONTROLTYPE_MIXER,
          static_cast<DWORD>(m_captureSources.size()));
    m_layout = {speakers, wavein};
  }

  snd_mixer_t* const m_mixer;
  std::vector<MixerDestinationData> m_layout;
  std::map<DWORD, Control> m_controls;
  // Elements belong to the mixer and are valid until snd_mixer_close.
  std::vector<snd_mixer_elem_t*> m_captureSources;
  std::function<void(DWORD)> m_notice;
  std::vector<std::unique_ptr<QSocketNotifier>> m_notifiers;
};

class AlsaMixerBackend : public MixerBackend {
 public:
  AlsaMixerBackend() { RouteAlsaDiagnostics(); }
  UINT Count() override { return static_cast<UINT>(CardCount()); }
  // Wave devices are not tied to cards here: the mapper and the first device
  // take the first card, device N the card N where there is one.
  bool MixerOfWave(bool, UINT waveId, UINT& mixerId) override {
    const UINT cards = Count();
    if (cards == 0) return false;
    // With two cards, device 1 maps to card 1, while device 5 and the mapper both map to card 0.
    mixerId = waveId == WAVE_MAPPER || waveId >= cards ? 0 : waveId;
    return true;
  }
  std::unique_ptr<MixerCard> Open(UINT mixerId) override {
    int card = -1;
    // mixerId is a position, not a card number: with cards 0 and 2, mixerId 1 opens hw:2. Running
    // out of cards gives null.
    for (UINT i = 0; i <= mixerId; ++i)
      if (snd_card_next(&card) < 0 || card < 0) return nullptr;
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0) return nullptr;
    const std::string name = "hw:" + std::to_string(card);
    // The order matters: attach names the card, register sets up the simple element class, and
    // only load creates the elements Build looks for.
    if (snd_mixer_attach(mixer, name.c_str()) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer) < 0) {
      SoundLog("mixer of " + name + " cannot be loaded");
      snd_mixer_close(mixer);
      return nullptr;
    }
    // From here the card object closes the mixer; the failure path above has to do it by hand.
    return std::make_unique<AlsaCard>(mixer);
  }
};

}  // namespace

std::shared_ptr<MixerBackend> MakeAlsaMixerBackend() { return std::make_shared<AlsaMixerBackend>(); }

}  // namespace plat::media
