/*
 * Turns the host's menu, contact and XML commands into call windows. InitPlugin has to run before
 * a call is opened, since OpenCall takes its endpoint from a channel made under the factory name
 * registered there. A contact's menu command and an XML dial share one path: device check, contact
 * lookup, ShowExisting, then OpenCall; the plug-in's own menu entry opens the loop-back test
 * instead. m_pCallWnd points at the window last opened here without owning it, because call
 * windows delete themselves, and a window the host finds need not be that one.
 */
#include "plugins/call/DuettoPlugin.h"

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "include/hostadd/IMBase.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/sys/Path.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/xml/Markup.h"
#include "plugins/call/AVIOCallDlg.h"
#include "plugins/call/AVIOCustom.h"
#include "plugins/call/AVIOCustomFactory.h"
#include "plugins/call/AVIODemoCustom.h"
#include "plugins/call/AVIODlg.h"

// Runs its body once however often it is called, so each text lookup can call it first without
// registering anything twice.
void RegisterDuettoStrings() {
  static std::once_flag once;
  std::call_once(once, [] {
    const struct {
      UINT id;
      const char* text;
    } strings[] = {
        {IDS_DUETTO_OFFLINE, "状态为隐身或不在线时，无法呼叫"},
        {IDS_DUETTO_NAME, "单人语音视频插件"},
        {IDS_DUETTO_ABOUT, "Talvo单人语音视频插件\n"},
        {IDS_DUETTO_DEVICES_BUSY, "视频设备正在使用!"},
    };
    for (const auto& s : strings) plat::ui::RegisterString(DuettoModule(), s.id, s.text);
  });
  // The call window's texts (menu caption, video switch, loop-back title).
  CAVIODlg::LoadText(IDS_DUETTO_MENU);
}

// Registers the texts before looking one up, so it works even before InitPlugin has run.
std::string LoadDuettoString(UINT id) {
  RegisterDuettoStrings();
  std::string text;
  plat::ui::LoadStringResource(DuettoModule(), id, text);
  return text;
}

namespace {

// The devices are in use while an endpoint is registered.
bool DevicesInUse() { return CAVIODevManager::getInstance().GetStatus() == 1; }

void InfoBox(UINT textId) { AfxMessageBox(LoadDuettoString(textId).c_str(), MB_OK | MB_ICONINFORMATION); }

}  // namespace

CDuettoPlugin::CDuettoPlugin() = default;
CDuettoPlugin::~CDuettoPlugin() = default;

std::string CDuettoPlugin::GetPluginName() { return m_PluginName; }

std::string CDuettoPlugin::GetPluginClassName() { return m_ClassName; }

void CDuettoPlugin::ShowAbout() {
  // The about text ends in a newline, which puts the version on a line of its own.
  const std::string text = LoadDuettoString(IDS_DUETTO_ABOUT) + m_Version;
  AfxMessageBox(text.c_str(), MB_OK);
}

void CDuettoPlugin::InitPlugin() {
  if (IMBase::GetIMInstance() == nullptr) return;
  m_pCallWnd = nullptr;
  // The manager owns the factory from now on.
  CUDPChannelManager::getInstance().RegisterCustomFactory(CAVIOCustomFactory::factoryName, new CAVIOCustomFactory);
  CAVIODlg::InstallIncomingWindowHook();
  m_PluginName = LoadDuettoString(IDS_DUETTO_NAME);
  AddMenuEntry();
}

// The name is kept in a member, so it has to be read again here; the argument is not used.
void CDuettoPlugin::ReloadStrings(int) {
  m_PluginName = LoadDuettoString(IDS_DUETTO_NAME);
  AddMenuEntry();
}

void CDuettoPlugin::AddMenuEntry() {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  static std::once_flag registered;
  // ReloadStrings comes through here again, but the bitmap file needs registering only once.
  std::call_once(registered, [] {
    plat::ui::RegisterResourceFile(DuettoModule(), plat::ui::ResourceType::Bitmap, IDB_DUETTO_MENU,
                                   plat::ProgramFolder() + "/res/duetto/bitmap3051.bmp");
  });
  // The host copies the picture into its menu's image list.
  CBitmap picture;
  const QImage image =
      plat::ui::LoadResourceImage(DuettoModule(), plat::ui::ResourceType::Bitmap, MAKEINTRESOURCE(IDB_DUETTO_MENU));
  // A picture that fails to load leaves the bitmap null, and the entry is still added, just
  // without a picture.
  if (!image.isNull()) picture.Attach(plat::ui::BitmapFromImage(image));
  CBitmap* bitmap = picture.GetSafeHandle() ? &picture : nullptr;
  host->AddPluginMenuItem(LoadDuettoString(IDS_DUETTO_MENU).c_str(), this, 1, bitmap, kDuettoMenuTransparent);
}

// Asks the host for one call window after another until none is left. The messages are sent, not
// posted, so each window has handled them before the next lookup.
void CDuettoPlugin::ExitPlugin() {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  HWND previous = nullptr;
  while (HWND window = host->FindPluginWindow(CAVIOCustomFactory::factoryName, 0)) {
    // A window that outlived both messages would keep the host waiting here.
    if (window == previous) break;
    previous = window;
    ::SendMessage(window, WM_CLOSE, 0, 0);
    if (::IsWindow(window)) ::SendMessage(window, WM_DESTROY, 0, 0);
  }
}

// Returns true if the host already has a window for this uin, which tells the caller not to open a
// second one. A window other than m_pCallWnd is only shown, not set up again. The host pointer is
// not checked here, so callers must have done that.
bool CDuettoPlugin::ShowExisting(DWORD uin, const IMContact& contact) {
  IMBase* host = IMBase::GetIMInstance();
  HWND found = host->FindPluginWindow(CAVIOCustomFactory::factoryName, uin);
  if (found == nullptr) return false;
  // Only the window found may be set up for this contact again: any other
  // window would be registered under the wrong uin and lose its own call.
  if (m_pCallWnd != nullptr && m_pCallWnd->GetSafeHwnd() == found) m_pCallWnd->InitCall(1, contact, nullptr);
  ::ShowWindow(found, SW_SHOWNORMAL);
  return true;
}

// Returns null, with no window made, when the channel cannot be created or its endpoint is not a
// CAVIOCustom. Otherwise the new window owns the endpoint, and it is set up before being shown
// because it starts hidden.
CAVIODlg* CDuettoPlugin::OpenCall(DWORD uin, const IMContact& contact) {
  CUDPChannel* channel = CUDPChannelManager::getInstance().creatUDPChannel(CAVIOCustomFactory::factoryName, uin, 9);
  if (channel == nullptr) return nullptr;
  auto* endpoint = dynamic_cast<CAVIOCustom*>(channel->getChannelCustom());
  if (endpoint == nullptr) return nullptr;
  auto* window = new CAVIODlg(CAVIOCustomFactory::factoryName, contact, endpoint, 0);
  m_pCallWnd = window;
  window->InitCall(1, contact, endpoint);
  window->ShowCallWindow();
  return window;
}

void CDuettoPlugin::OnContactMenuCommand(DWORD uin) {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  IMContact me;
  host->GetMyInfo(&me);
  // The user's own status is tested before the devices and the contact, so a call that cannot be
  // placed leaves a running loop-back test alone.
  if (me.status == 1 || me.status == 3) {
    InfoBox(IDS_DUETTO_OFFLINE);
    return;
  }
  if (DevicesInUse()) {
    if (host->FindPluginWindow(CAVIOCustomFactory::factoryName, 0) != nullptr) {
      InfoBox(IDS_DUETTO_DEVICES_BUSY);
      return;
    }
    if (m_pCallWnd != nullptr && m_pCallWnd->IsLoopbackRunning()) {
      m_pCallWnd->SendMessage(WM_CLOSE, 0, 0);
    } else {
      InfoBox(IDS_DUETTO_DEVICES_BUSY);
      return;
    }
  }
  IMContact contact;
  host->GetContactInfo(uin, &contact);
  // An unknown contact ends the command silently, whereas an XML dial makes up a contact from the
  // number.
  if (!contact.isValid()) return;
  if (contact.status == 1 || contact.status == 3) {
    InfoBox(IDS_DUETTO_OFFLINE);
    return;
  }
  if (ShowExisting(uin, contact)) return;
  OpenCall(uin, contact);
}

void CDuettoPlugin::OnStartPlugin(DWORD uin) { OnContactMenuCommand(uin); }

// Expects a CMDID root whose CommandType child names the command, compared without regard to case.
// Malformed XML and unknown commands are ignored.
void CDuettoPlugin::OnRcvXMLMessage(const char* xml) {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr || xml == nullptr) return;
  CMarkup doc;
  if (!doc.SetDoc(xml) || !doc.FindElem("CMDID")) return;
  const std::string command = doc.FindChildElem("CommandType") ? doc.GetChildData() : std::string();
  if (strcasecmp(command.c_str(), "dial") == 0) {
    // FindChildElem searches onward from the current child, so without the reset a UIN placed
    // before CommandType would be missed.
    doc.ResetChildPos();
    const std::string number = doc.FindChildElem("UIN") ? doc.GetChildData() : std::string();
    // A missing or non-numeric UIN becomes 0, and parsing stops at the first non-digit, so "12ab"
    // gives 12.
    const auto uin = static_cast<DWORD>(std::strtoul(number.c_str(), nullptr, 10));
    if (DevicesInUse()) {
      if (host->FindPluginWindow(CAVIOCustomFactory::factoryName, 0) == nullptr || m_pCallWnd == nullptr ||
          !m_pCallWnd->IsLoopbackRunning()) {
        InfoBox(IDS_DUETTO_DEVICES_BUSY);
        return;
      }
      m_pCallWnd->SendMessage(WM_CLOSE, 0, 0);
    }
    IMContact contact;
    host->GetContactInfo(uin, &contact);
    if (!contact.isValid()) {
      // The largest 32-bit uin, 4294967295, has ten digits, so it fits with its terminator.
      char text[16];
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(uin));
      contact.number = uin;
      contact.nickname = text;
    }
    if (ShowExisting(uin, contact)) return;
    // Only a newly opened window goes ahead without asking the user; one that already existed has
    // merely been shown.
    if (CAVIODlg* window = OpenCall(uin, contact)) window->ProceedQuietly();
  } else if (strcasecmp(command.c_str(), "CLOSEAVSINGLEWND") == 0) {
    // Only forgets the pointer, so that later commands do not use it; no window is closed here.
    m_pCallWnd = nullptr;
  }
}

void CDuettoPlugin::OnMenuCommand() {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  if (DevicesInUse()) {
    InfoBox(IDS_DUETTO_DEVICES_BUSY);
    return;
  }
  IMContact me;
  host->GetMyInfo(&me);
  if (HWND found = host->FindPluginWindow(CAVIOCustomFactory::factoryName, 0)) {
    if (m_pCallWnd != nullptr) m_pCallWnd->InitCall(0, me, nullptr);
    ::ShowWindow(found, SW_SHOWNORMAL);
    return;
  }
  auto* demo = new (std::nothrow) CAVIODemoCustom(me.number);
  if (demo == nullptr) return;
  // The constructor accepts only a CAVIOCustom, so the loop-back endpoint is handed over through
  // InitCall, with mode 0 and the user's own contact.
  auto* window = new CAVIODlg(CAVIOCustomFactory::factoryName, me, nullptr, 0);
  m_pCallWnd = window;
  window->InitCall(0, me, demo);
  window->ShowCallWindow();
}

// Invitations arriving this way are ignored; incoming calls get their window through the hook set
// in InitPlugin.
void CDuettoPlugin::OnRcvInvite(NuqMsg*) {}

void CDuettoPlugin::OnHostMessage(IMMessage*) {}
