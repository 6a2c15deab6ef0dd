// COptionSoundDlg: the preferences page that turns the event sounds on or off
// and names the sound file of each of the four events. The files are edited
// in a copy and reach the option record only in OnOK. UI thread; its maker
// owns it and the option record.
#pragma once

#include <string>

#include "client/core/NuqOption.h"
#include "include/hostadd/IMOptionDlg.h"

constexpr UINT IDD_OPTION_SOUND = 162;
constexpr UINT IDC_SOUND_ON = 960;
constexpr UINT IDC_SOUND_OFF = 959;
constexpr UINT IDC_SOUND_EVENT = 957;
constexpr UINT IDC_SOUND_FILE = 958;
constexpr UINT IDC_SOUND_PLAY = 1048;
constexpr UINT IDC_SOUND_BROWSE = 657;

class COptionSoundDlg : public IMOptionDlg {
 public:
  COptionSoundDlg(const char* caption, NuqOption& options);

  static void RegisterTemplate();
  void OnOK() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void EnableControls(BOOL on);
  void OnSoundOn();
  void OnSoundOff();
  void OnEventChange();
  void OnBrowse();
  void OnPlay();

  NuqOption& m_options;
  bool m_bSoundOn = false;
  std::string m_files[4];
  int m_nCurEvent = -1;
};
