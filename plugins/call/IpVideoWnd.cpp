/*
 * Builds a video window from a dialog template and keeps picture, snapshot button and frame in
 * step with one of four sizes. The constructor registers the template and binds the button, and
 * OnInitDialog measures the frame, applies the medium size and creates the picture area. Size
 * commands then change m_nSizeState and go through ResizeTo or FullScreen, and both end in Layout,
 * which places the children. Cancelling first tells the owner window and then lets the base dialog
 * finish, while a snapshot goes from folder to file to question.
 */
#include "plugins/call/IpVideoWnd.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "include/hostadd/IMBase.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/core/Tick.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SystemMetrics.h"
#include "plugins/call/AVIOCallDlg.h"

namespace {

// Indexed by the size state, small to large; full screen has no entry, so it must go through
// FullScreen and not ResizeTo.
constexpr int kVideoWidth[3] = {160, 320, 640};
constexpr int kVideoHeight[3] = {120, 240, 480};

void RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_IPVIDEOWND;
  t.caption = "视频窗口";
  t.cx = 133;
  t.cy = 113;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  t.fontFace = "宋体";
  t.pointSize = 9;
  t.items = {
      {IDC_VIDEO_SNAPSHOT, "Button", "拍照", 2, 90, 40, 16, BS_PUSHBUTTON | BS_OWNERDRAW | WS_TABSTOP, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

// The folder exists as a folder, made when missing.
bool EnsureFolder(const std::string& winPath) {
  std::string native;
  if (!plat::NativeWritePath(winPath, native)) return false;
  struct stat st{};
  // A plain file of that name counts as failure, since nothing could be saved below it.
  if (::stat(native.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // EEXIST means the folder appeared between stat and mkdir; that is success as long as it really
  // is a folder.
  return ::mkdir(native.c_str(), 0755) == 0 || (errno == EEXIST && ::stat(native.c_str(), &st) == 0 &&
                                                S_ISDIR(st.st_mode));
}

}  // namespace

// The base gets only the dialog id, so the template must be registered before Create looks it up.
CIpVideoWnd::CIpVideoWnd(CWnd* pParent) : CMyDlg(IDD_IPVIDEOWND, pParent, DuettoDialogOptions()), m_pOwner(pParent) {
  RegisterTemplate();
  OnCommand(IDC_VIDEO_SNAPSHOT, &CIpVideoWnd::OnSnapshot);
}

CIpVideoWnd::~CIpVideoWnd() {
  // Destroyed here, while the overrides and the child controls still exist; in the base destructor
  // calls would no longer reach this class.
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CIpVideoWnd::Create(CWnd* pParent) {
  if (pParent) m_pOwner = pParent;
  return CMyDlg::Create(IDD_IPVIDEOWND, pParent);
}

// Called from OnCreate and again from OnInitDialog; a root already found is kept. File names are
// appended directly, so the root must end in a backslash, as the fallback does.
void CIpVideoWnd::FindRoot() {
  if (!m_strRootDir.empty()) return;
  std::string root;
  IMBase* host = IMBase::GetIMInstance();
  if (!host || !host->GetConfigString("ROOTDIR", &root)) root = ".\\";
  m_strRootDir = root;
  m_strCapWav = m_strRootDir + "sound\\cap.wav";
}

int CIpVideoWnd::OnCreate() {
  FindRoot();
  return CMyDlg::OnCreate();
}

BOOL CIpVideoWnd::OnInitDialog() {
  CMyDlg::OnInitDialog();
  FindRoot();
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  // Caption and borders together. ResizeTo adds them back so that the client area, not the outer
  // window, gets the video size.
  m_nFrameWidth = window.Width() - client.Width();
  m_nFrameHeight = window.Height() - client.Height();
  m_btSnapshot.SubclassDlgItem(IDC_VIDEO_SNAPSHOT, this);
  m_nSizeState = VIDEOWND_MEDIUM;
  // m_video has no window yet, so the Layout inside moves only the button.
  ResizeTo(VIDEOWND_MEDIUM);
  UpdateTitle();
  CRect area;
  GetClientRect(&area);
  area.top += 1;
  // At medium size the client is 240 + 52 = 292 high; the area runs from 1 to 292 - 51 = 241,
  // exactly 240 rows.
  area.bottom -= kStripHeight - 1;
  m_video.Create(area, this);
  Layout();
  return TRUE;
}

void CIpVideoWnd::UpdateTitle() {
  const char* title = m_bRemote ? "对方视频" : "本地视频";
  if (*title) SetWindowText(title);
}

void CIpVideoWnd::ResizeTo(int state) {
  SetWindowPos(nullptr, 0, 0, m_nFrameWidth + kVideoWidth[state], m_nFrameHeight + kVideoHeight[state] + kStripHeight,
               SWP_NOMOVE);
  Layout();
}

void CIpVideoWnd::FullScreen() {
  RECT work{};
  if (SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0)) {
    // The frame is counted within the screen size here, whereas ResizeTo adds it on top of the
    // video size.
    SetWindowPos(nullptr, -work.left, -work.top, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0);
  } else {
    CRect desktop(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SetWindowPos(nullptr, desktop.left, desktop.top, desktop.Width(), desktop.Height(), 0);
  }
  Layout();
}

void CIpVideoWnd::Layout() {
  if (!GetSafeHwnd()) return;
  GetClientRect(&m_rcClient);
  // In a client 292 high the button covers rows 250 to 275, inside the strip that starts at 241.
  if (m_btSnapshot.GetSafeHwnd()) m_btSnapshot.MoveWindow(3, m_rcClient.bottom - 42, 60, 25);
  if (m_video.GetSafeHwnd()) {
    CRect area = m_rcClient;
    area.top += 1;
    area.bottom -= kStripHeight - 1;
    m_video.MoveWindow(&area);
  }
  Invalidate();
}

void CIpVideoWnd::OnSize(UINT nType, int cx, int cy) {
  CMyDlg::OnSize(nType, cx, cy);
  Layout();
}

void CIpVideoWnd::OnSysCommand(UINT nID, LPARAM lParam) {
  // Windows uses the low four bits of the command itself, so they are masked off before comparing.
  switch (nID & 0xFFF0) {
    case SC_MINIMIZE:
      if (m_nSizeState == VIDEOWND_SMALL) return;
      --m_nSizeState;
      // Coming from full screen, this shrinks to large but keeps the position FullScreen set, as
      // ResizeTo does not move the window.
      ResizeTo(m_nSizeState);
      return;
    case SC_MAXIMIZE:
    case SC_RESTORE:
      if (m_nSizeState == VIDEOWND_FULLSCREEN) return;
      ++m_nSizeState;
      if (m_nSizeState == VIDEOWND_FULLSCREEN) {
        FullScreen();
      } else {
        ResizeTo(m_nSizeState);
      }
      return;
    default:
      CMyDlg::OnSysCommand(nID, lParam);
  }
}

// Reports the background as erased; OnPaint fills the whole client area itself, which avoids
// flicker.
BOOL CIpVideoWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CIpVideoWnd::OnPaint() {
  if (IsIconic()) {
    CMyDlg::OnPaint();
    return;
  }
  {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kBackground);
    CIMImage& strip = CIMImageLink::m_VideoShowResource.m_Avio[CAFCVideoShowResource::IMG_AVIO_BOTTOM_VIEW];
    // Without a loaded strip picture the plain background stays. The picture keeps its height and
    // is stretched only in width.
    if (strip.GetHeight() > 0) {
      strip.StretchBlt(&dc, 0, client.bottom - strip.GetHeight(), client.Width(), strip.GetHeight());
    }
  }
  // The block above has ended the paint DC before the frame is drawn.
  OnNcPaint();
}

void CIpVideoWnd::OnClose() {
  // A dialog's close is its Cancel: the window is hidden, not destroyed (the
  // call window keeps it and shows it again).
  OnCancel();
}

void CIpVideoWnd::OnCancel() {
  // SendMessage returns only after the owner has handled the toggle, so its state is up to date
  // before the base cancels.
  if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->SendMessage(WM_AVIO_TOGGLEVIDEO, m_bRemote, 0);
  CMyDlg::OnCancel();
}

void CIpVideoWnd::OnSnapshot() {
  // One level at a time, because mkdir does not create missing parents.
  const std::string photo = m_strRootDir + "photo";
  if (!EnsureFolder(photo)) return;
  const std::string mine = photo + "\\myphoto";
  if (!EnsureFolder(mine)) return;
  const std::time_t now = plat::Now();
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  // Month, day, hour, minute, second: 5 March, 14:07:09 gives 0305140709.bmp.
  std::strftime(stamp, sizeof stamp, "%m%d%H%M%S", &local);
  const std::string name = std::string(stamp) + ".bmp";
  const std::string path = mine + "\\" + name;
  // Both windows save the local picture. Nothing written (no local picture
  // yet): no shutter and no word of a saved photo.
  if (CAVIODevManager::getInstance().CaptureVideoToPicture(path.c_str()) != 1) return;
  ::PlaySound(m_strCapWav.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
  CString text;
  text.Format("照片已经保存到本地\n路径%s\n您现在是否需要打开此照片?", path.c_str());
  CString caption;
  caption.Format("%s提示", "Xolva");
  if (MessageBox(text, caption, MB_YESNO) != IDYES) return;
  // The picture by its whole path, so no search along the program path.
  ::ShellExecute(GetSafeHwnd(), "open", path.c_str(), nullptr, mine.c_str(), SW_SHOWNORMAL);
}
