#include "client/dialogs/EmailDlg.h"

#include <ctime>
#include <string>

#include "client/core/UpdateCheck.h"
#include "client/dialogs/OptionAVDlg.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "include/hostadd/IMBase.h"
#include "libs/avdevices/AVIODevManager.h"
#include "platform/core/Tick.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Shell.h"

namespace {

// The button band under the picture and the margins beside it.
constexpr int kExtraWidth = 4;
constexpr int kExtraHeight = 58;

// Makes the folder when it is missing; false when it cannot be had.
bool HaveFolder(const CString& folder) { return plat::CreateDirectories(folder.str()); }

// Opens the photo window on the desktop; without a window nothing would
// ever delete it.
void OpenPhotoWindow(CEmailDlg* dlg) {
  if (!dlg->GetSafeHwnd()) delete dlg;
}

}  // namespace

const int CEmailDlg::kHostWidths[4] = {320, 640, 960, 1280};
const int CEmailDlg::kHostHeights[4] = {240, 480, 720, 960};
const int CEmailDlg::kPageWidths[4] = {176, 352, 528, 704};
const int CEmailDlg::kPageHeights[4] = {144, 288, 432, 576};

void CEmailDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_EMAIL;
  t.caption = "我的视频";
  t.cx = 170;
  t.cy = 160;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  t.items = {
      {static_cast<int>(IDC_EMAIL_PHOTO), "Button", "拍照", 2, 136, 40, 16, BS_PUSHBUTTON | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

void CEmailDlg::InstallOpener(MainRoomOpeners& openers) {
  openers.photoDialog = [] { OpenPhotoWindow(new CEmailDlg(nullptr)); };
  COptionVideoDlg::s_openPreview = [](int index) { OpenPhotoWindow(new CEmailDlg(index, nullptr)); };
}

CEmailDlg::CEmailDlg(CWnd*) : talvo::CMyDlg(IDD_EMAIL, nullptr), m_pWidths(kHostWidths), m_pHeights(kHostHeights) {
  Open();
}

CEmailDlg::CEmailDlg(int selectedIndex, CWnd*)
    : talvo::CMyDlg(IDD_EMAIL, nullptr),
      m_nSelectedIndex(selectedIndex),
      m_pWidths(kPageWidths),
      m_pHeights(kPageHeights) {
  Open();
}

void CEmailDlg::Open() {
  OnCommand(IDC_EMAIL_PHOTO, &CEmailDlg::OnPhoto);
  RegisterTemplate();
  Create(IDD_EMAIL, nullptr);
}

CSize CEmailDlg::PictureSize() const { return CSize(m_pWidths[m_nSizeIndex], m_pHeights[m_nSizeIndex]); }

int CEmailDlg::OnCreate() {
  const int result = talvo::CMyDlg::OnCreate();
  if (result != -1 && !m_bPrepared) Prepare();
  return result;
}

void CEmailDlg::Prepare() {
  m_bPrepared = true;
  std::string root;
  IMBase* host = IMBase::GetIMInstance();
  if (!host || !host->GetConfigString("ROOTDIR", &root)) root = ".\\";
  m_strRootDir = root.c_str();
  m_strSoundFile = m_strRootDir + "sound\\cap.wav";
  m_picture.Create(CRect(0, 0, 10, 10), this);
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  m_nFrameWidth = window.Width() - client.Width();
  m_nFrameHeight = window.Height() - client.Height();
}

BOOL CEmailDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  // Dialogs built from a template get no creation message here: do its part
  // now.
  if (!m_bPrepared) Prepare();
  m_btPhoto.SubclassDlgItem(IDC_EMAIL_PHOTO, this);
  FitWindow();
  m_picture.ShowWindow(SW_SHOW);

  auto endpoint = std::make_unique<CAVIOLocalCustom>();
  endpoint->StartPreview();
  // Without a registration there is no preview; the window still opens.
  if (endpoint->IsRegistered()) m_pEndpoint = std::move(endpoint);
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  manager.VideoSend(1);
  const HWND picture = m_picture.GetSafeHwnd();
  manager.SetMainWnd(m_hWnd);
  manager.SetRemoteVideoRcvWnd(picture);
  manager.SetLocalVideoRcvWnd(picture);
  manager.SetLocalAudioRcvWnd(picture);
  manager.SetRemoteAudioRcvWnd(picture);

  CenterWindow();
  setTop();
  return TRUE;
}

void CEmailDlg::FitWindow() {
  const CSize size = PictureSize();
  // The button band stays below the picture at every size, so the button
  // is never covered.
  SetWindowPos(nullptr, 0, 0, size.cx + m_nFrameWidth + kExtraWidth, size.cy + m_nFrameHeight + kExtraHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CEmailDlg::OnSize(UINT nType, int cx, int cy) {
  talvo::CMyDlg::OnSize(nType, cx, cy);
  if (!m_picture.GetSafeHwnd()) return;
  CRect client;
  GetClientRect(&client);
  const CSize size = PictureSize();
  m_picture.MoveWindow(client.right - size.cx - client.left - 2, 3, size.cx, size.cy);
  if (CWnd* button = GetDlgItem(IDC_EMAIL_PHOTO)) button->MoveWindow(3, client.bottom - 42, 60, 25);
}

void CEmailDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  const UINT command = nID & 0xFFF0;
  if (command == SC_MINIMIZE) {
    if (m_nSizeIndex > 0) --m_nSizeIndex;
    FitWindow();
    return;
  }
  if (command == SC_MAXIMIZE) {
    if (m_nSizeIndex < 3) ++m_nSizeIndex;
    // The window is not maximised: the caption button keeps offering the
    // next step.
    m_bMax = static_cast<BYTE>(m_bMax & ~kMaximised);
    FitWindow();
    return;
  }
  talvo::CMyDlg::OnSysCommand(nID, lParam);
}

void CEmailDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, EMAIL_BACKGROUND);
}

void CEmailDlg::OnPhoto() {
  CString folder = m_strRootDir + "photo";
  if (!HaveFolder(folder)) return;
  folder += "\\myphoto";
  if (!HaveFolder(folder)) return;
  const std::time_t now = plat::Now();
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof(stamp), "%m%d%H%M%S", &local);
  CString name;
  name.Format("%s.bmp", stamp);
  CString path;
  path.Format("%s\\%s", static_cast<const char*>(folder), static_cast<const char*>(name));
  // A picture that was not written is not announced as saved.
  if (!CAVIODevManager::getInstance().CaptureVideoToPicture(path)) return;
  PlaySound(m_strSoundFile, nullptr, SND_ASYNC | SND_FILENAME);
  CString text;
  text.Format("照片已经保存到本地\n路径%s\n您现在是否需要打开此照片?", static_cast<const char*>(path));
  CString caption = GetBrandCaption();
  caption += "提示";
  const HWND self = m_hWnd;
  if (MessageBox(text, caption, MB_YESNO) != IDYES || !::IsWindow(self)) return;
  // The shell takes the whole path: a bare name would be looked for under
  // the data root, not in the working folder.
  ShellExecute(m_hWnd, "open", path, nullptr, folder, SW_SHOWNORMAL);
}

void CEmailDlg::OnDestroy() {
  talvo::CMyDlg::OnDestroy();
  if (m_pEndpoint) {
    m_pEndpoint->StopPreview();
    m_pEndpoint.reset();
  }
  // The device manager must not go on posting to windows that are gone;
  // windows another photo window took meanwhile stay its own.
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  const HWND self = m_hWnd;
  const HWND picture = m_picture.GetSafeHwnd();
  if (manager.GetMainWnd() == self) manager.SetMainWnd(nullptr);
  if (manager.GetRemoteVideoRcvWnd() == picture) manager.SetRemoteVideoRcvWnd(nullptr);
  if (manager.GetLocalVideoRcvWnd() == picture) manager.SetLocalVideoRcvWnd(nullptr);
  if (manager.GetLocalAudioRcvWnd() == picture) manager.SetLocalAudioRcvWnd(nullptr);
  if (manager.GetRemoteAudioRcvWnd() == picture) manager.SetRemoteAudioRcvWnd(nullptr);
}

void CEmailDlg::OnOK() {}

void CEmailDlg::OnCancel() { DestroyWindow(); }

void CEmailDlg::PostNcDestroy() {
  talvo::CMyDlg::PostNcDestroy();
  delete this;
}
