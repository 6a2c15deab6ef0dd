#include "client/app/TalvoApp.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <future>

#include "client/core/Cipher.h"
#include "client/core/CrashHandler.h"
#include "client/core/DirectoryDelete.h"
#include "client/core/FieldText.h"
#include "client/core/MachineId.h"
#include "client/core/NuqMsg.h"
#include "client/core/UrlScheme.h"
#include "client/core/VideoCodecReg.h"
#include "client/dialogs/IMPTPChatCustom.h"
#include "client/dialogs/IMPlaceDlg.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/core/Tick.h"
#include "platform/net/Net.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowIpc.h"
#include "include/vernizo/Vernizo.h"

namespace {

CTalvoApp* g_app = nullptr;

// The class of the client's session frame and log-in dialog, by which the
// updater and the web-link program find the client.
constexpr const char* kClientDialogClass = "QOIM#32770";
// The skin, under the program folder.
constexpr const char* kSkinFile = "\\Vernizos\\im.smf";
constexpr size_t kSkinPathLimit = 259;
// The crash uploader beside the program, and the tag its reports carry.
constexpr const char* kCrashUploader = "Crashpost";
constexpr const char* kCrashTag = "talvo";
// What the device library is given before any session.
constexpr const char* kAudioCodec = "SPEEXSTEREO";
constexpr int kVideoSizeIndex = 1;
constexpr int kVideoFrameRate = 5;
// The background colour the shared face pictures are drawn on.
constexpr COLORREF kFaceBackColor = RGB(215, 232, 247);

std::string WithBackslash(std::string folder) {
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace

CTalvoApp* GetTalvoApp() { return g_app; }

CTalvoApp::CTalvoApp()
    : CWinApp("Talvo"),
      m_imageLists(WithBackslash(plat::ProgramFolder())),
      m_giftList(WithBackslash(plat::ProgramFolder())),
      m_dataLists(WithBackslash(plat::ProgramFolder())) {
  g_app = this;
  m_hInstance = AfxGetInstanceHandle();
}

CTalvoApp::~CTalvoApp() {
  m_largeFaces.Clear();
  m_smallFaces.Clear();
  if (g_app == this) g_app = nullptr;
}

BOOL CTalvoApp::InitInstance() {
  CWinApp::InitInstance();
  RegisterClientResources();
  return StartUp();
}

BOOL CTalvoApp::StartUp() {
  // The client's dialogs are made with this class; other programs of the
  // suite find the client by it.
  RegisterWindowClass(kClientDialogClass);

  // The program folder becomes the current folder.
  const std::string folder = plat::ProgramFolder();
  if (::chdir(folder.c_str()) != 0) {
    // The folder of the running program is always there; nothing to do.
  }
  m_strPath = WithBackslash(folder);
  m_strDataRoot = WithBackslash(plat::DataRoot());

  InstallCrashHandler((m_strPath + kCrashUploader).c_str(), kCrashTag);
  desInit();

  if (plat::net::WSAStartup(0x0202) != 0) {
    MessageBoxById(IDS_SOCKETS_INIT_FAILED, 0, nullptr, MB_OK | MB_ICONSTOP);
    return FALSE;
  }

  SetRegistryKey("IM");
  CleanDebugLogs();

  const std::string skinPath = m_strPath + kSkinFile;
  if (VernizoInit(m_hInstance, 0, 0, 0) == 0) {
    ::MessageBox(nullptr, "初始化界面失败!", GetBrandCaption(), MB_OK);
    return FALSE;
  }
  if (skinPath.size() > kSkinPathLimit || VernizoLoadSkin(skinPath.c_str()) == 0) {
    ::MessageBox(nullptr, "界面资源丢失,请重新安装!", GetBrandCaption(), MB_OK);
    return FALSE;
  }

  m_cap.Initialize();
  {
    CStringArray video;
    CStringArray audio;
    m_cap.EnumCaptureDevices(video, audio);
    m_nVideoDevices = static_cast<int>(video.size());
    m_nAudioDevices = static_cast<int>(audio.size());
  }

  plat::CreateDirectories(m_strDataRoot + "config\\");

  if (!m_imageLists.LoadImageLists()) return FALSE;
  // The scheme and codec registrations wait on the disk (registry store,
  // desktop handler file): they run beside the loading below and are
  // complete before the start-up goes past the point where they stand.
  std::future<bool> registration = std::async(std::launch::async | std::launch::deferred, [] {
    RegisterUrlSchemes();
    return RegisterVideoCodecQuietly(VideoCodecPlaces{});
  });
  m_giftList.LoadGiftList();
  m_dataLists.LoadScriptMaskList();
  m_update.LoadLocalVersion();
  InitMachineId();

  // The channel manager owns the factory from here on.
  CUDPChannelManager::getInstance().RegisterCustomFactory(CIMPTPChatCustomFactory::kServiceName,
                                                          new CIMPTPChatCustomFactory);

  CAVIODevManager& devices = CAVIODevManager::getInstance();
  devices.SetAudioCodec(kAudioCodec, nullptr);
  devices.SetVideoSize(kVideoSizeIndex);
  devices.SetVideoFrame(kVideoFrameRate);

  // Faces are read under the data root: the account folders' custom faces live
  // there, and the stock faces given with the program are found through it.
  CIMLogoRes::Init(m_strDataRoot.c_str(), kFaceBackColor);
  CIMImageLink::InitCommResource(nullptr);
  CIMImageLink::InitPlaceResource(nullptr);

  const bool h264Encoder = registration.get();
  if (!h264Encoder) ShowNoVideoDriverNotice();

  m_largeFaces.Attach(&CIMLogoRes::m_largeImageList);
  m_smallFaces.Attach(&CIMLogoRes::m_smallImageList);

  // A downloaded update waits: the updater replaces the files once this
  // program has gone, so no window is made at all.
  std::string updater;
  if (plat::NativePath(CUpdateCheck::ProgramFileName("Patchling.exe"), updater) &&
      ::access(updater.c_str(), F_OK) == 0 && m_update.IsUpdateDownloaded()) {
    m_update.CheckForUpdate(true);
    return TRUE;
  }

  RunSession();
  return FALSE;
}

void CTalvoApp::RunSession() {
  CIMPlaceDlg frame;
  m_pMainWnd = &frame;
  frame.DoModal();
  m_pMainWnd = nullptr;
}

int CTalvoApp::ExitInstance() {
  // Peer-to-peer endpoints nobody took end their channels before the manager goes.
  CIMPTPChatCustomFactory::DeleteEndpoints();
  CUDPChannelManager::Release();
  CAVIODevManager::Release();
  for (HMODULE module : m_pluginModules) {
    if (module) FreePluginModule(module);
  }
  m_pluginModules.clear();
  m_dataLists.ClearScriptMaskList();
  CIMLogoRes::UnInit();
  CIMImageLink::DestoryCommResource();
  CIMImageLink::DestoryPlaceResource();
  return CWinApp::ExitInstance();
}

void CTalvoApp::FreePluginModule(HMODULE module) { FreeLibrary(module); }

CString CTalvoApp::MakeUserDir(unsigned long uin) {
  char number[24];
  std::snprintf(number, sizeof number, "%lu\\", uin);
  const std::string folder = m_strDataRoot + number;
  plat::CreateDirectories(folder);
  return CString(folder);
}

void CTalvoApp::CleanDebugLogs() {
  // Only the client's own log folder: other programs' files are not ours to
  // delete.
  DeleteDirectoryTree(m_strDataRoot + "debuglog");
}

void CTalvoApp::InitMachineId() {
  uint8_t bytes[8] = {};
  bool keep = ReadMachineId(bytes, 8);
  if (keep) {
    bool zeros = true;
    bool spaces = true;
    for (uint8_t b : bytes) {
      zeros = zeros && b == 0;
      spaces = spaces && b == ' ';
    }
    keep = !zeros && !spaces;
  }
  if (keep) {
    m_machineId[0] = static_cast<DWORD>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24);
    m_machineId[1] = static_cast<DWORD>(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<DWORD>(bytes[7]) << 24);
    return;
  }
  const uint32_t seed = static_cast<uint32_t>(GetTickCount()) * static_cast<uint32_t>(std::time(nullptr));
  std::srand(seed);
  const DWORD a = static_cast<DWORD>(std::rand());
  const DWORD b = static_cast<DWORD>(std::rand());
  m_machineId[0] = (a << 15) | (b & 0x7FFF);
  const DWORD c = static_cast<DWORD>(std::rand());
  const DWORD d = static_cast<DWORD>(std::rand());
  m_machineId[1] = (c << 17) | (d & 0x7FFF);
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(m_machineId[0] >> (8 * i));
    bytes[4 + i] = static_cast<uint8_t>(m_machineId[1] >> (8 * i));
  }
  WriteMachineId(bytes, 8);
}

int MessageBoxById(UINT textId, UINT captionId, CWnd* parent, UINT style) {
  std::string text;
  std::string caption;
  plat::ui::LoadStringResource(nullptr, textId, text);
  plat::ui::LoadStringResource(nullptr, captionId, caption);
  if (parent) return parent->MessageBox(text.c_str(), caption.c_str(), style);
  return ::MessageBox(nullptr, text.c_str(), caption.c_str(), style);
}

void FormatNoticeText(const NuqMsg* msg, CString* out) {
  if (!msg || !out) return;
  std::string format;
  switch (msg->type) {
    case 2:
      plat::ui::LoadStringResource(nullptr, IDS_AUTH_PASSED, format);
      *out = format.c_str();
      return;
    case 3: {
      // A number, a text, then the additional message.
      TextInStream in(msg->text.c_str());
      std::string number, text, addendum;
      in.readField(number).readField(text).readField(addendum);
      plat::ui::LoadStringResource(nullptr, IDS_AUTH_REQUEST, format);
      out->Format(format.c_str(), addendum.c_str());
      return;
    }
    case 4:
      plat::ui::LoadStringResource(nullptr, IDS_AUTH_REFUSED, format);
      out->Format(format.c_str(), msg->text.c_str());
      return;
    case 5:
      plat::ui::LoadStringResource(nullptr, IDS_ADDED_YOU, format);
      *out = format.c_str();
      return;
    default:
      *out = msg->text.c_str();
  }
}
