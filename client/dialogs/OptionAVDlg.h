// The audio and video pages of the preferences: which sound and video
// devices the client uses and how it sends its picture. Both edit the
// machine's settings (sys.cfg) in memory only in OnOK; the main window writes
// the file after the preferences end with OK. UI thread; the maker owns the
// pages and the settings.
#pragma once

#include "client/core/SysConfig.h"
#include "include/hostadd/IMOptionDlg.h"

class CIMCap;

constexpr UINT IDD_OPTION_AUDIO = 156;
constexpr UINT IDC_AUDIO_WAVEIN = 750;
constexpr UINT IDC_AUDIO_WAVEOUT = 805;
constexpr UINT IDC_AUDIO_SILENCE = 934;

constexpr UINT IDD_OPTION_VIDEO = 163;
constexpr UINT IDC_VIDEO_DEVICE = 1005;
constexpr UINT IDC_VIDEO_PREVIEW = 820;
constexpr UINT IDC_VIDEO_VFW = 1004;
constexpr UINT IDC_VIDEO_SEND = 940;
constexpr UINT IDC_VIDEO_SMALL = 949;
constexpr UINT IDC_VIDEO_LARGE = 839;
constexpr UINT IDC_VIDEO_AUTO = 778;
constexpr UINT IDC_VIDEO_MANUAL = 840;
constexpr UINT IDC_VIDEO_RATE = 723;
constexpr UINT IDC_VIDEO_RATE_TEXT = 721;
constexpr UINT IDC_VIDEO_QUALITY = 834;
constexpr UINT IDC_VIDEO_QUALITY_TEXT = 833;

class COptionAudioDlg : public IMOptionDlg {
 public:
  COptionAudioDlg(const char* caption, SysConfig& config);

  static void RegisterTemplate();
  void OnOK() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  SysConfig& m_config;
  BOOL m_bSilence = FALSE;
};

class COptionVideoDlg : public IMOptionDlg {
 public:
  // `cap` may be null: the device list then stays empty.
  COptionVideoDlg(const char* caption, SysConfig& config, CIMCap* cap);

  static void RegisterTemplate();
  void OnOK() override;

  // Opens the webcam photo window for a device index (-1 for none). Until
  // the photo window is part of the client nothing opens.
  static inline void (*s_openPreview)(int index) = nullptr;

 protected:
  int OnCreate() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void LoadFields();
  void EnableSliders();
  void OnRadio(UINT clicked, UINT partner);
  LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);
  void ShowSliderTexts();
  void OnPreview();

  SysConfig& m_config;
  CIMCap* m_pCap;
  // The page's own values; the window's creation loads them from the
  // settings.
  int m_nForceVfw = 0;
  int m_nSize = 0;
  int m_nSend = 1;
  int m_nMode = 0;
  bool m_bFieldsLoaded = false;
};
