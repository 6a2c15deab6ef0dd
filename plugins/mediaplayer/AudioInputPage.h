// The page "音频输入" of the title settings: which sound sources the open
// title uses (microphone, a sound file, the media player) and the files of
// the last two. It loads from the open title when its window is made and
// writes back when the settings dialog is confirmed. At least one source
// stays ticked. Lives on the UI thread as a child of the settings dialog's
// tab sheet; the dialog owns it.
#pragma once

#include "platform/ui/PropertySheet.h"

class CAudioInputPage : public CPropertyPage {
 public:
  CAudioInputPage();

  // Writes the page's keys into the open title's configuration (reset to
  // its skeleton by the caller).
  void SaveToTitle();

  int m_bMicrophone = 0;
  int m_bSoundFile = 0;
  int m_bPlayer = 0;
  CString m_strSoundFiles;
  CString m_strMediaFiles;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void OnSourceChanged();
  void OnChooseSoundFile();
  void OnChooseMediaFiles();
  void UpdateEnabling();
  void RememberSources();

  int m_prevMicrophone = 0;
  int m_prevSoundFile = 0;
  int m_prevPlayer = 0;
};
