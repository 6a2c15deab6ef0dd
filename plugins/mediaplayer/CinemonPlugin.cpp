/*
 * Connects the host's menu, messages and plug-in calls to two windows, the panel and the control
 * dialog. InitPlugin registers for the closing message and adds the menu entry; after that
 * OnMenuCommand opens the panel, and InvokeFromPlugin opens the dialog and records it in
 * m_pControlDlg. The host's window list, searched by class id for the panel and by plug-in name
 * for the dialog, keeps a second copy from being opened. Closing by message, by Destroyfid or by
 * ExitPlugin goes through CloseControlDlg, which owns the deletion.
 */
#include "plugins/mediaplayer/CinemonPlugin.h"

#include <QImage>
#include <new>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "plugins/mediaplayer/AVControlDlg.h"
#include "plugins/mediaplayer/AVPanelDialog.h"
#include "plugins/mediaplayer/SkinRegionHelper.h"

namespace {

// The module's plug-in object.
CinemonPlugin* g_plugin = nullptr;

// The host message that closes the plug-in's windows.
constexpr UINT kCloseWindowsMessage = 5;

}  // namespace

CinemonPlugin* CinemonPlugin::Instance() { return g_plugin; }

CinemonPlugin::CinemonPlugin() {
  // The menu picture, held for the plug-in's life.
  LoadAVControlString(IDS_CINEMON_NAME);
  const QImage image = plat::ui::LoadResourceImage(plat::ui::ModuleHandle("Cinemon"), plat::ui::ResourceType::Bitmap,
                                                   MAKEINTRESOURCE(IDB_CINEMON_MENU));
  // A picture that fails to load leaves the bitmap without a handle, and InitPlugin then adds the
  // menu entry with no picture.
  if (!image.isNull()) m_menuBitmap.Attach(plat::ui::BitmapFromImage(image));
}

CinemonPlugin::~CinemonPlugin() {
  if (m_pControlDlg) CloseControlDlg();
  // The skinned windows' helper lives as long as the plug-in.
  CSkinRegionHelper::Release();
  // SetInstance may have named another object since, and that pointer must survive this one's end.
  if (g_plugin == this) g_plugin = nullptr;
}

void CinemonPlugin::SetInstance(CinemonPlugin* plugin) { g_plugin = plugin; }

std::string CinemonPlugin::GetPluginName() { return m_PluginName; }

std::string CinemonPlugin::GetPluginClassName() { return m_ClassName; }

void CinemonPlugin::ShowAbout() {
  const std::string text = LoadAVControlString(IDS_CINEMON_ABOUT) + m_Version;
  AfxMessageBox(text.c_str(), MB_OK);
}

void CinemonPlugin::InitPlugin() {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  // The name is more than a label: the dialog is created with it, and the host is asked for the
  // dialog's window by it.
  m_PluginName = LoadAVControlString(IDS_CINEMON_NAME);
  m_pControlDlg = nullptr;
  host->RegisterMessageHandler(kCloseWindowsMessage, this);
  // The entry a person opens the title workshop with; the host copies the
  // picture.
  CBitmap* picture = m_menuBitmap.GetSafeHandle() ? &m_menuBitmap : nullptr;
  host->AddPluginMenuItem(m_PluginName.c_str(), this, 1, picture, kCinemonMenuTransparent);
}

void CinemonPlugin::ReloadStrings(int) { m_PluginName = LoadAVControlString(IDS_CINEMON_NAME); }

void CinemonPlugin::CloseControlDlg() {
  // A second call finds the member null and returns, so the dialog is deleted once.
  CAVControlDlg* dialog = m_pControlDlg;
  m_pControlDlg = nullptr;
  if (!dialog) return;
  dialog->Shutdown();
  delete dialog;
}

DWORD CinemonPlugin::CloseWindows() {
  // The recorded dialog goes first, through its pointer; the searches below deal with windows the
  // host still lists.
  CloseControlDlg();
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return 0;
  if (HWND window = host->FindPluginWindow(m_PluginName, 0)) {
    ::SendMessage(window, WM_CLOSE, 0, 0);
    ::SendMessage(window, WM_DESTROY, 0, 0);
  }
  DWORD result = 0;
  if (HWND window = host->FindPluginWindow(m_ClassName, 0)) {
    ::SendMessage(window, WM_CLOSE, 0, 0);
    result = static_cast<DWORD>(::SendMessage(window, WM_DESTROY, 0, 0));
  }
  return result;
}

DWORD CinemonPlugin::Destroyfid(DWORD fid) {
  // A foreign fid comes back unchanged and closes nothing. Before the first InvokeFromFidPlugin,
  // m_nFid is 0.
  if (fid != m_nFid) return fid;
  return CloseWindows();
}

void CinemonPlugin::ExitPlugin() { CloseWindows(); }

void CinemonPlugin::OnRcvXMLMessage(const char*) {}

void CinemonPlugin::OnContactMenuCommand(DWORD) {}

void CinemonPlugin::OnStartPlugin(DWORD) {}

void CinemonPlugin::OnRcvInvite(NuqMsg*) {}

void CinemonPlugin::OnMenuCommand() {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  HWND main = host->GetMainWnd();
  CWnd* mainWnd = main != nullptr ? CWnd::FromHandle(main) : nullptr;
  if (mainWnd == nullptr) return;
  // The panel stands to the left of the main window, as wide as it.
  CRect own;
  mainWnd->GetWindowRect(&own);
  // A main window from 800 to 1100 is 300 wide, so the panel spans 500 to 800.
  const CRect place(own.left - own.Width(), own.top, own.left, own.bottom);
  if (HWND found = host->FindPluginWindow(m_ClassName, 0)) {
    ::ShowWindow(found, SW_SHOWNORMAL);
    return;
  }
  // The panel deletes itself when its window ends.
  auto* panel = new (std::nothrow) CAVPanelDialog(m_ClassName, kCinemonWindowKey, nullptr);
  if (panel == nullptr) return;
  panel->CreatePanel(place);
  panel->setTop();
}

void CinemonPlugin::OnHostMessage(IMMessage* msg) {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr || msg == nullptr || msg->GetType() != kCloseWindowsMessage) return;
  // The dialog is deleted and its pointer cleared before the host closes the remaining windows.
  CloseControlDlg();
  host->CloseAllPluginWindows();
}

HWND CinemonPlugin::InvokeFromPlugin(HWND caller) {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return nullptr;
  if (HWND found = host->FindPluginWindow(m_PluginName, 0)) {
    ::ShowWindow(found, SW_SHOWNORMAL);
    return found;
  }
  auto* dialog = new (std::nothrow) CAVControlDlg(caller, m_PluginName, kCinemonWindowKey, nullptr);
  if (dialog == nullptr) return nullptr;
  // From here the plug-in owns the dialog, and CloseControlDlg deletes it.
  m_pControlDlg = dialog;
  dialog->setTop();
  return dialog->GetSafeHwnd();
}

HWND CinemonPlugin::InvokeFromFidPlugin(HWND caller, DWORD fid) {
  if (IMBase::GetIMInstance() == nullptr) return nullptr;
  HWND window = InvokeFromPlugin(caller);
  // The latest caller takes over, even when an open dialog was just shown again; an earlier
  // caller's fid then no longer matches in Destroyfid.
  m_nFid = fid;
  return window;
}
