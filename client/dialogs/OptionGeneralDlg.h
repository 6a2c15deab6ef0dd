// COptionGeneralDlg: the preferences page of window behaviour, list and
// message switches and the message hot key. It edits bits 0 to 11 of the
// option flag word and the hot key of the option record it is given, and
// writes them only in OnOK. UI thread; its maker owns it and the record.
#pragma once

#include "client/core/NuqOption.h"
#include "include/hostadd/IMOptionDlg.h"
#include "platform/ui/ExtraControls.h"

constexpr UINT IDD_OPTION_GENERAL = 157;
constexpr UINT IDC_GENERAL_TOPMOST = 627;
constexpr UINT IDC_GENERAL_TASKBAR_STYLE = 981;
constexpr UINT IDC_GENERAL_NOTIFY_ONLINE = 803;
constexpr UINT IDC_GENERAL_DETECT_NETWORK = 781;  // shown disabled
constexpr UINT IDC_GENERAL_COLOUR_URLS = 681;     // shown disabled
constexpr UINT IDC_GENERAL_TASKBAR_ICON = 980;
constexpr UINT IDC_GENERAL_ONLINE_ONLY = 945;
constexpr UINT IDC_GENERAL_POPUP = 818;
constexpr UINT IDC_GENERAL_REJECT_STRANGERS = 749;
constexpr UINT IDC_GENERAL_LOGIN_INVISIBLE = 763;
constexpr UINT IDC_GENERAL_USE_HOTKEY = 993;
constexpr UINT IDC_GENERAL_DEFAULT_HOTKEY = 748;
constexpr UINT IDC_GENERAL_CUSTOM_HOTKEY = 747;
constexpr UINT IDC_GENERAL_DEFAULT_KEY_TEXT = 689;
constexpr UINT IDC_GENERAL_HOTKEY = 746;

class COptionGeneralDlg : public IMOptionDlg {
 public:
  // Size of the client's option page templates, in dialog units.
  static constexpr int kPageWidth = 248;
  static constexpr int kPageHeight = 186;

  COptionGeneralDlg(const char* caption, NuqOption& options);

  static void RegisterTemplate();
  void OnOK() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void OnUseHotKey();
  void OnCustomHotKey();
  void OnDefaultHotKey();

  NuqOption& m_options;
  int m_checks[11] = {};      // bits 0 to 10, in bit order
  bool m_bDefaultKey = false;  // bit 11
  CHotKeyCtrl m_hotKey;
};
