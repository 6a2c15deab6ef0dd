// The audio mixer calls: each mixer has destinations (speakers, the recording
// input) with source lines feeding them (wave-out, microphone, line-in, CD),
// and each line has controls (volume, mute, the recording source selection).
// Control values are 32-bit per channel and item, read and written as the
// system does (MIXERCONTROLDETAILS).
//
// A mixer backend stands behind the calls: ALSA's simple mixer of the sound
// cards by default, or one a test installs (FakeMixer below). With no card
// there is no mixer. Change notices go to the function given at mixerOpen,
// called on the thread that opened the mixer (its Qt event loop), never
// after mixerClose returned. UI thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/Wave.h"
#include "platform/wintypes.h"

struct HMIXER__;
typedef HMIXER__* HMIXER;
typedef HMIXER* LPHMIXER;

#define MIXERR_INVALLINE 1024u
#define MIXERR_INVALCONTROL 1025u
#define MIXERR_INVALVALUE 1026u

// The notice of a changed control: wParam the mixer, lParam the control id.
#define MM_MIXM_LINE_CHANGE 0x3D0
#define MM_MIXM_CONTROL_CHANGE 0x3D1

#define MIXER_OBJECTF_WAVEOUT 0x20000000u
#define MIXER_OBJECTF_WAVEIN 0x30000000u

#define MIXER_GETLINEINFOF_DESTINATION 0x00000000u
#define MIXER_GETLINEINFOF_SOURCE 0x00000001u
#define MIXER_GETLINEINFOF_LINEID 0x00000002u
#define MIXER_GETLINEINFOF_COMPONENTTYPE 0x00000003u

#define MIXER_GETLINECONTROLSF_ALL 0x00000000u
#define MIXER_GETLINECONTROLSF_ONEBYID 0x00000001u
#define MIXER_GETLINECONTROLSF_ONEBYTYPE 0x00000002u

#define MIXER_GETCONTROLDETAILSF_VALUE 0x00000000u
#define MIXER_SETCONTROLDETAILSF_VALUE 0x00000000u

#define MIXERLINE_COMPONENTTYPE_DST_SPEAKERS 0x00000004u
#define MIXERLINE_COMPONENTTYPE_DST_WAVEIN 0x00000007u
#define MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE 0x00001003u
#define MIXERLINE_COMPONENTTYPE_SRC_LINE 0x00001002u
#define MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC 0x00001005u
#define MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT 0x00001008u

#define MIXERCONTROL_CONTROLF_UNIFORM 0x00000001u
#define MIXERCONTROL_CONTROLF_MULTIPLE 0x00000002u
#define MIXERCONTROL_CONTROLF_DISABLED 0x80000000u

#define MIXERCONTROL_CT_UNITS_MASK 0x00FF0000u
#define MIXERCONTROL_CT_UNITS_BOOLEAN 0x00010000u
#define MIXERCONTROL_CT_UNITS_UNSIGNED 0x00030000u
#define MIXERCONTROL_CONTROLTYPE_MUTE 0x20010002u
#define MIXERCONTROL_CONTROLTYPE_VOLUME 0x50030001u
#define MIXERCONTROL_CONTROLTYPE_SINGLESELECT 0x70010000u
#define MIXERCONTROL_CONTROLTYPE_MUX 0x70010001u
#define MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT 0x71010000u
#define MIXERCONTROL_CONTROLTYPE_MIXER 0x71010001u

struct MIXERLINE {
  DWORD cbStruct = sizeof(MIXERLINE);
  DWORD dwDestination = 0;
  DWORD dwSource = 0;
  DWORD dwLineID = 0;
  DWORD fdwLine = 0;
  DWORD_PTR dwUser = 0;
  DWORD dwComponentType = 0;
  DWORD cChannels = 0;
  DWORD cConnections = 0;  // sources of a destination
  DWORD cControls = 0;
  char szShortName[16] = {};
  char szName[64] = {};
};
typedef MIXERLINE* LPMIXERLINE;

struct MIXERCONTROL {
  DWORD cbStruct = sizeof(MIXERCONTROL);
  DWORD dwControlID = 0;
  DWORD dwControlType = 0;
  DWORD fdwControl = 0;
  DWORD cMultipleItems = 0;
  char szShortName[16] = {};
  char szName[64] = {};
  LONG lMinimum = 0;  // the bounds, as the unsigned values they stand for
  LONG lMaximum = 0;
  DWORD cSteps = 0;
};
typedef MIXERCONTROL* LPMIXERCONTROL;

struct MIXERLINECONTROLS {
  DWORD cbStruct = sizeof(MIXERLINECONTROLS);
  DWORD dwLineID = 0;
  DWORD dwControl = 0;  // the id (ONEBYID) or the type (ONEBYTYPE)
  DWORD cControls = 0;  // room in pamxctrl
  DWORD cbmxctrl = sizeof(MIXERCONTROL);
  LPMIXERCONTROL pamxctrl = nullptr;
};
typedef MIXERLINECONTROLS* LPMIXERLINECONTROLS;

struct MIXERCONTROLDETAILS {
  DWORD cbStruct = sizeof(MIXERCONTROLDETAILS);
  DWORD dwControlID = 0;
  DWORD cChannels = 0;        // 1 for a uniform control
  DWORD cMultipleItems = 0;   // 0 for a control of one item
  DWORD cbDetails = sizeof(LONG);
  LPVOID paDetails = nullptr; // cChannels * max(1, cMultipleItems) 32-bit values, channel by channel
};
typedef MIXERCONTROLDETAILS* LPMIXERCONTROLDETAILS;

// The notice function given to mixerOpen with CALLBACK_FUNCTION.
typedef void (*LPMIXERCALLBACK)(HMIXER hmx, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2);

UINT mixerGetNumDevs();
// The mixer serving wave device `hmxobj` (a device index or WAVE_MAPPER) with
// MIXER_OBJECTF_WAVEOUT or MIXER_OBJECTF_WAVEIN.
MMRESULT mixerGetID(UINT_PTR hmxobj, UINT* puMxId, DWORD fdwId);
// Only CALLBACK_NULL and CALLBACK_FUNCTION are taken.
MMRESULT mixerOpen(LPHMIXER phmx, UINT uMxId, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT mixerClose(HMIXER hmx);
MMRESULT mixerGetLineInfo(HMIXER hmx, LPMIXERLINE pmxl, DWORD fdwInfo);
MMRESULT mixerGetLineControls(HMIXER hmx, LPMIXERLINECONTROLS pmxlc, DWORD fdwControls);
MMRESULT mixerGetControlDetails(HMIXER hmx, LPMIXERCONTROLDETAILS pmxcd, DWORD fdwDetails);
MMRESULT mixerSetControlDetails(HMIXER hmx, LPMIXERCONTROLDETAILS pmxcd, DWORD fdwDetails);

namespace plat::media {

// What a backend's card holds: destinations, each with its sources.
struct MixerControlData {
  DWORD id = 0;
  DWORD type = 0;
  DWORD flags = 0;  // MIXERCONTROL_CONTROLF_*
  DWORD items = 0;  // list controls: one item per source of the line
  LONG minimum = 0;
  LONG maximum = 0;
  DWORD steps = 0;
  std::string name;
};

struct MixerLineData {
  DWORD id = 0;
  DWORD componentType = 0;
  DWORD channels = 1;
  std::string name;
  std::vector<MixerControlData> controls;
};

struct MixerDestinationData {
  MixerLineData line;
  std::vector<MixerLineData> sources;
};

// One open mixer of a backend. Values: as MIXERCONTROLDETAILS lays them out.
class MixerCard {
 public:
  virtual ~MixerCard() = default;
  virtual std::vector<MixerDestinationData> Layout() = 0;
  virtual bool Read(DWORD controlId, std::vector<LONG>& values) = 0;
  virtual bool Write(DWORD controlId, const std::vector<LONG>& values) = 0;
  // `notice` gets the id of each control changed anywhere in the system.
  virtual void SetNotice(std::function<void(DWORD controlId)> notice) = 0;
};

class MixerBackend {
 public:
  virtual ~MixerBackend() = default;
  virtual UINT Count() = 0;
  // The mixer serving wave device `waveId` of that direction; false for none.
  virtual bool MixerOfWave(bool input, UINT waveId, UINT& mixerId) = 0;
  virtual std::unique_ptr<MixerCard> Open(UINT mixerId) = 0;
};

// The backend in force: ALSA's unless a test installed another; null (no
// mixer) after InstallMixerBackend(nullptr).
std::shared_ptr<MixerBackend> CurrentMixerBackend();
void InstallMixerBackend(std::shared_ptr<MixerBackend> backend);
std::shared_ptr<MixerBackend> MakeAlsaMixerBackend();

// A mixer for tests: one card whose layout, values and failures the test
// sets; Raise announces a change of a control as the system would.
class FakeMixer : public MixerBackend, public std::enable_shared_from_this<FakeMixer> {
 public:
  std::vector<MixerDestinationData> layout;
  // Values per control id (resized to the control's full size on first use).
  std::map<DWORD, std::vector<LONG>> values;
  bool failReads = false;
  bool failWrites = false;
  bool failOpen = false;
  int opens = 0;  // cards currently open

  UINT Count() override { return 1; }
  bool MixerOfWave(bool input, UINT waveId, UINT& mixerId) override;
  std::unique_ptr<MixerCard> Open(UINT mixerId) override;
  // Calls the notice of every open card for `controlId`.
  void Raise(DWORD controlId);
  // The values of a control, as its size asks (channels * items).
  std::vector<LONG>& Values(DWORD controlId);

 private:
  friend class FakeCard;
  std::vector<std::function<void(DWORD)>*> m_notices;
};

}  // namespace plat::media
