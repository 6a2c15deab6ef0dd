// CSAPrefsDialog: the system preferences. Modal, without a parent; the main
// window's opener builds it with the client's five option pages (general,
// replies, sounds, audio, video: indexes 0 to 4) and the pages the loaded
// plug-ins offer (5 and up, reached only through WM_PREFS_SELECTPAGE). OK
// validates and stores every page that was shown; the opener's caller then
// saves the options. UI thread; the creator owns the dialog and the pages.
#pragma once

#include "client/dialogs/OptionPageHost.h"

struct MainRoomOpeners;

constexpr UINT IDD_PREFS = 178;
constexpr UINT IDC_PREFS_GENERAL = 661;
constexpr UINT IDC_PREFS_REPLY = 1082;
constexpr UINT IDC_PREFS_SOUND = 1096;
constexpr UINT IDC_PREFS_AUDIO = 1097;
constexpr UINT IDC_PREFS_VIDEO = 1099;
constexpr UINT IDC_PREFS_NETWORK = 1143;  // kept hidden

// wParam a page index: shows that page (the selector buttons stay as they are).
constexpr UINT WM_PREFS_SELECTPAGE = 0x8064;
// wParam a window handle: that window takes the keyboard focus.
constexpr UINT WM_PREFS_FOCUS = 0x8065;

class CSAPrefsDialog : public COptionPageHost {
 public:
  explicit CSAPrefsDialog(CWnd* pParentWnd = nullptr);

  static void RegisterTemplate();
  // Puts the opener of the preferences into the main window's table.
  static void InstallOpener(MainRoomOpeners& openers);

  // The page's own caption goes above it.
  bool AddPage(IMOptionDlg* page, UINT parent = 0) { return COptionPageHost::AddPage(page, nullptr, parent); }
  // The page of record `index` is shown first; the index names an added page.
  void SetStartPage(int index);

 protected:
  void OnOK() override;

 private:
  LRESULT OnSelectPageMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnFocusMessage(WPARAM wParam, LPARAM lParam);
};
