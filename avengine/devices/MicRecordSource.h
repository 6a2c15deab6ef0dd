// Makes the microphone the recording source of the first sound card: in the
// recording destination's list control (a MIXER control of capture switches,
// or a MUX choosing one source) the microphone item is switched on. Every
// mixer error is silent; with no mixer or no microphone it changes nothing.
#pragma once

#include "platform/media/Mixer.h"

namespace mevo {

class CMicRecordSource {
 public:
  CMicRecordSource();
  ~CMicRecordSource() { Close(); }
  CMicRecordSource(const CMicRecordSource&) = delete;
  CMicRecordSource& operator=(const CMicRecordSource&) = delete;

  // True unless opening failed, or setting failed and the mixer then reports
  // the microphone as not selected.
  bool Select();
  // 0 when no mixer was open.
  MMRESULT Close();
  bool Open();
  bool FindMicItem();
  bool GetSelected(LONG& value);
  bool SetSelected(LONG value);

  DWORD MicItem() const { return m_micItem; }
  DWORD ControlType() const { return m_controlType; }

 private:
  bool ReadValues(std::vector<LONG>& values);

  int m_opened = 0;
  bool m_selected = false;
  UINT m_mixerCount = 0;
  HMIXER m_mixer = nullptr;
  DWORD m_controlType = 0;
  DWORD m_controlId = 0;
  DWORD m_itemCount = 0;
  DWORD m_micItem = static_cast<DWORD>(-1);
};

}  // namespace mevo
