/*
 * Runs the system settings as a modal dialog over five built-in pages and whatever plugin pages
 * the caller supplies. The opener creates the built-in pages on its stack, adds them to the host,
 * picks the start page and blocks in DoModal. OnOK checks the pages before it stores them, and two
 * window messages let other code switch the page or move the focus while the dialog is up.
 */
#include "client/dialogs/SAPrefsDialog.h"

#include "client/app/TalvoApp.h"
#include "client/dialogs/OptionAVDlg.h"
#include "client/dialogs/OptionGeneralDlg.h"
#include "client/dialogs/OptionReplyDlg.h"
#include "client/dialogs/OptionSoundDlg.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "include/hostadd/IMOptionDlg.h"
#include "platform/ui/Dialog.h"

void CSAPrefsDialog::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_PREFS;
  t.caption = "Untitled";
  t.cx = 340;
  t.cy = 240;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  const DWORD kSelector = BS_OWNERDRAW | WS_TABSTOP;
  t.items = {
      {static_cast<int>(IDC_HOST_HEADER), "Button", "      系统设置        ", 6, 6, 70, 18, BS_OWNERDRAW},
      {static_cast<int>(IDC_PREFS_GENERAL), "Button", "参数设置", 6, 30, 70, 17, kSelector},
      {static_cast<int>(IDC_PREFS_REPLY), "Button", "回复设置", 6, 50, 70, 17, kSelector},
      {static_cast<int>(IDC_PREFS_SOUND), "Button", "声音设置", 6, 70, 70, 17, kSelector},
      {static_cast<int>(IDC_PREFS_AUDIO), "Button", "音频设置", 6, 90, 70, 17, kSelector},
      {static_cast<int>(IDC_PREFS_VIDEO), "Button", "视频设置", 6, 110, 70, 17, kSelector},
      {static_cast<int>(IDC_PREFS_NETWORK), "Button", "网络设置", 6, 130, 70, 17, kSelector, 0, true},
      {static_cast<int>(IDC_HOST_FRAME), "Static", "", 82, 6, 252, 206, SS_LEFT, 0, true},
      {static_cast<int>(IDC_HOST_CAPTION), "Static", "系统设置", 102, 10, 66, 20, SS_LEFT},
      {IDOK, "Button", "确定(&Y)", 224, 220, 50, 14, BS_OWNERDRAW | WS_TABSTOP},
      {IDCANCEL, "Button", "取消(&C)", 282, 220, 50, 14, BS_OWNERDRAW | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CSAPrefsDialog::CSAPrefsDialog(CWnd* pParentWnd)
    : COptionPageHost(IDD_PREFS,
                      {{IDC_PREFS_GENERAL, 0},
                       {IDC_PREFS_REPLY, 1},
                       {IDC_PREFS_SOUND, 2},
                       {IDC_PREFS_AUDIO, 3},
                       {IDC_PREFS_VIDEO, 4}},
                      false, pParentWnd) {
  // Must precede DoModal, which creates the window from this template.
  RegisterTemplate();
  m_strTitle = "Untitled";
  OnMessage(WM_PREFS_SELECTPAGE, &CSAPrefsDialog::OnSelectPageMessage);
  OnMessage(WM_PREFS_FOCUS, &CSAPrefsDialog::OnFocusMessage);
}

// Turns a page index into the page pointer the base class expects, so the pages have to be added
// before this is called. An index without a record passes null on.
void CSAPrefsDialog::SetStartPage(int index) {
  const PageRecord* record = GetPageRecord(index);
  COptionPageHost::SetStartPage(record ? record->page : nullptr);
}

// When a page refuses its input the dialog stays open and the user can correct it.
void CSAPrefsDialog::OnOK() {
  // Nothing is stored unless every shown page accepts its input.
  if (!ValidateCreatedPages()) return;
  StoreCreatedPages();
  EndDialog(IDOK);
}

LRESULT CSAPrefsDialog::OnSelectPageMessage(WPARAM wParam, LPARAM) {
  const int index = static_cast<int>(wParam);
  // The current index follows only a successful switch; a refused index leaves it on the page
  // still shown.
  if (SelectPage(index)) m_nCurPage = index;
  return 0;
}

LRESULT CSAPrefsDialog::OnFocusMessage(WPARAM wParam, LPARAM) {
  // The handle arrives as a plain number and its window may be gone by now, hence the check before
  // the focus moves.
  if (CWnd* wnd = CWnd::FromHandle(reinterpret_cast<HWND>(wParam)); wnd && wnd->IsWindow()) wnd->SetFocus();
  return 0;
}

void CSAPrefsDialog::InstallOpener(MainRoomOpeners& openers) {
  openers.systemSettings = [](const SettingsDialogPages& pages) -> INT_PTR {
    // Without a main window there are no options to edit, and the caller gets the same result as
    // from a cancelled dialog.
    if (!g_pMainRoom) return IDCANCEL;
    NuqOption& options = g_pMainRoom->options;
    auto caption = [&pages](size_t i) {
      // The caller may supply fewer captions than there are pages: with three given, caption(3)
      // and caption(4) return an empty text instead of reading past the end.
      return i < pages.builtInCaptions.size() ? pages.builtInCaptions[i].c_str() : "";
    };
    // The device pages edit the application's machine settings; without an
    // application they work on settings of their own that nobody saves.
    static SysConfig unsaved;
    CTalvoApp* app = GetTalvoApp();
    SysConfig& config = app ? app->m_sysConfig : unsaved;
    // The client's pages outlive the dialog's window: declared first, they
    // go after it.
    COptionGeneralDlg general(caption(0), options);
    COptionReplyDlg reply(caption(1), options);
    COptionSoundDlg sound(caption(2), options);
    COptionAudioDlg audio(caption(3), config);
    // The video page gets a null capture pointer when there is no application object.
    COptionVideoDlg video(caption(4), config, app ? &app->m_cap : nullptr);
    // Owned by the main window: while it is up it holds the main window and
    // no conversation.
    CSAPrefsDialog dlg(g_pMainRoom);
    for (IMOptionDlg* page : {static_cast<IMOptionDlg*>(&general), static_cast<IMOptionDlg*>(&reply),
                              static_cast<IMOptionDlg*>(&sound), static_cast<IMOptionDlg*>(&audio),
                              static_cast<IMOptionDlg*>(&video)})
      dlg.AddPage(page);
    // Plugin pages come after the five built-in ones, so the first of them has index 5. The host
    // receives pointers owned elsewhere, which must stay valid until DoModal returns.
    for (IMOptionDlg* page : pages.pluginPages) dlg.AddPage(page);
    // An empty caption leaves the title set by the constructor.
    if (!pages.caption.empty()) dlg.SetTitle(pages.caption.c_str());
    // Has to follow the AddPage calls, because the index is looked up among the added pages; 2
    // opens the sound page.
    dlg.SetStartPage(pages.startPage);
    return dlg.DoModal();
  };
}
