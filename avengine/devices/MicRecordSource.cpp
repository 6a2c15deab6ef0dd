/*
 * Finds the microphone's position in the recording control's item list and switches that item on
 * through the mixer API. Construction opens the mixer, locates the item and reads its present
 * state; selecting later reads the whole list, changes it and writes it back. The control id, item
 * count and microphone index found by the search are shared by all later reads and writes, so the
 * search must succeed after each real opening before these can work.
 */
#include "avengine/devices/MicRecordSource.h"

#include <cstring>
#include <vector>

namespace mevo {

CMicRecordSource::CMicRecordSource() {
  m_opened = Open() ? 1 : 0;
  LONG value = 0;
  if (m_opened && FindMicItem() && GetSelected(value)) m_selected = value != 0;
}

bool CMicRecordSource::Open() {
  // An open mixer keeps its search results; a reopening after Close clears them, so FindMicItem
  // has to run again.
  if (m_mixer != nullptr) return true;
  m_mixerCount = mixerGetNumDevs();
  m_controlType = 0;
  m_controlId = 0;
  m_itemCount = 0;
  m_micItem = static_cast<DWORD>(-1);
  // Having no mixer device counts as success, with the handle left null; the methods that need a
  // mixer check for that themselves.
  if (m_mixerCount == 0) return true;
  HMIXER mixer = nullptr;
  if (mixerOpen(&mixer, 0, 0, 0, 0) != MMSYSERR_NOERROR) return false;
  m_mixer = mixer;
  return true;
}

MMRESULT CMicRecordSource::Close() {
  if (m_mixer == nullptr) return MMSYSERR_NOERROR;
  const MMRESULT result = mixerClose(m_mixer);
  m_mixer = nullptr;
  return result;
}

bool CMicRecordSource::FindMicItem() {
  if (m_mixer == nullptr) return false;
  MIXERLINE destination;
  destination.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
  if (mixerGetLineInfo(m_mixer, &destination, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) return false;

  MIXERCONTROL control;
  MIXERLINECONTROLS controls;
  controls.dwLineID = destination.dwLineID;
  controls.cControls = 1;
  controls.pamxctrl = &control;
  controls.dwControl = MIXERCONTROL_CONTROLTYPE_MIXER;
  // The query is by type, so a failure here may just mean the card has no MIXER control, and MUX
  // is tried next.
  if (mixerGetLineControls(m_mixer, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) != MMSYSERR_NOERROR) {
    controls.dwControl = MIXERCONTROL_CONTROLTYPE_MUX;
    if (mixerGetLineControls(m_mixer, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) != MMSYSERR_NOERROR) return false;
  }
  m_controlType = control.dwControlType;
  m_controlId = control.dwControlID;
  m_itemCount = control.cMultipleItems;
  if (m_itemCount == 0) return false;

  // The list's items are the destination's sources in order: their lines
  // give both the names and the component types.
  std::vector<MIXERLINE> items;
  for (DWORD i = 0; i < m_itemCount; ++i) {
    MIXERLINE line;
    line.dwDestination = destination.dwDestination;
    line.dwSource = i;
    if (mixerGetLineInfo(m_mixer, &line, MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR) return false;
    items.push_back(line);
  }
  // The component type is tried first because it does not depend on the driver's wording; the
  // exact, case-sensitive name is only a fallback.
  for (DWORD i = 0; i < m_itemCount; ++i) {
    MIXERLINE line;
    line.dwLineID = items[i].dwLineID;
    if (mixerGetLineInfo(m_mixer, &line, MIXER_GETLINEINFOF_LINEID) == MMSYSERR_NOERROR &&
        line.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) {
      m_micItem = i;
      return true;
    }
  }
  for (DWORD i = 0; i < m_itemCount; ++i) {
    if (std::strcmp(items[i].szName, "Microphone") == 0) {
      m_micItem = i;
      return true;
    }
  }
  return false;
}

bool CMicRecordSource::ReadValues(std::vector<LONG>& values) {
  // The index starts as the largest DWORD, so the range check also rejects a microphone that was
  // not found.
  if (m_mixer == nullptr || m_itemCount == 0 || m_micItem >= m_itemCount) return false;
  values.assign(m_itemCount, 0);
  MIXERCONTROLDETAILS details;
  details.dwControlID = m_controlId;
  // One channel means one value per item, which is why the vector holds exactly m_itemCount
  // entries.
  details.cChannels = 1;
  details.cMultipleItems = m_itemCount;
  details.paDetails = values.data();
  return mixerGetControlDetails(m_mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

bool CMicRecordSource::GetSelected(LONG& value) {
  std::vector<LONG> values;
  if (!ReadValues(values)) return false;
  value = values[m_micItem];
  return true;
}

bool CMicRecordSource::SetSelected(LONG value) {
  std::vector<LONG> values;
  if (!ReadValues(values)) return false;
  // A MUX takes one source only; a MIXER adds the microphone to the mix.
  if (value != 0 && m_controlType == MIXERCONTROL_CONTROLTYPE_MUX) values.assign(m_itemCount, 0);
  values[m_micItem] = value;
  MIXERCONTROLDETAILS details;
  details.dwControlID = m_controlId;
  details.cChannels = 1;
  details.cMultipleItems = m_itemCount;
  details.paDetails = values.data();
  return mixerSetControlDetails(m_mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

bool CMicRecordSource::Select() {
  if (!m_opened) return false;
  // Assumed selected up front; after a failed write the mixer's own answer replaces this, and if
  // that read fails too, true stands.
  m_selected = true;
  if (!SetSelected(1)) {
    LONG value = 0;
    if (GetSelected(value)) m_selected = value != 0;
  }
  return m_selected;
}

}  // namespace mevo
