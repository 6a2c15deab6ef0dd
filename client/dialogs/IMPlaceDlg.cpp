/*
 * Runs the outer frame window, which holds the main room window and passes size, focus, web
 * commands and update or tray notices on to it. OnInitDialog creates the main room, installs its
 * openers and then posts the log-on command, in that order. The frame hides itself after its first
 * show and whenever it is minimised. m_pMainRoom is null if creation failed or the session was
 * closed, so each forward tests it first.
 */
#include "client/dialogs/IMPlaceDlg.h"

#include <cstring>

#include "client/app/TalvoApp.h"
#include "client/chatui/SendMsgDlg.h"
#include "client/chatui/SysMsgDlg.h"
#include "client/core/UpdateCheck.h"
#include "client/dialogs/ClientDialogOpeners.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/dialogs/DetectServerOpener.h"
#include "client/dialogs/RegWizardDlg.h"
#include "client/mainwnd/MainRoomEx.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WindowMessages.h"

namespace {

// The frame's own note to itself: the first show is over.
constexpr UINT WM_IMPLACE_FIRSTSHOW = WM_USER + 0x173;

// Made by the first frame, kept for the whole run.
std::unique_ptr<CImageList> g_lineImages;

// The shell announces its restart with this registered message; the tray
// icon has to be added again then.
UINT TaskbarCreatedMessage() {
  // The system hands out this number at run time, so the constructor binds the handler with the
  // value returned here.
  static const UINT message = RegisterWindowMessage("TaskbarCreated");
  return message;
}

}  // namespace

CImageList* CIMPlaceDlg::ServerLineImages() { return g_lineImages.get(); }

CString CIMPlaceDlg::FrameTitle(const CString& version) {
  CString title;
  title.Format("%s(%s)", GetBrandCaption(), version.GetString());
  return title;
}

CIMPlaceDlg::CIMPlaceDlg(CWnd* pParentWnd) : talvo::CMyDlg(IDD_IMPLACE, pParentWnd) {
  OnMessage(WM_COPYDATA, &CIMPlaceDlg::OnCopyData);
  OnMessage(WM_IM_CLOSEFORUPDATE, &CIMPlaceDlg::OnCloseForUpdate);
  OnMessage(WM_IM_CLOSESESSION, &CIMPlaceDlg::OnCloseSession);
  OnMessage(TaskbarCreatedMessage(), &CIMPlaceDlg::OnTaskbarCreated);
  OnMessage(WM_IMPLACE_FIRSTSHOW, [this](WPARAM, LPARAM) -> LRESULT {
    ShowWindow(SW_SHOWMINIMIZED);
    if (IsIconic()) ShowWindow(SW_HIDE);
    return 0;
  });
}

// The main room goes before the frame, and its window before its object. The pointer is cleared
// before the frame's own window is destroyed, so messages arriving during that find no main room
// to forward to. The icon goes last, since the window uses it until then.
CIMPlaceDlg::~CIMPlaceDlg() {
  if (m_pMainRoom) {
    if (m_pMainRoom->m_hWnd) m_pMainRoom->DestroyWindow();
    delete m_pMainRoom;
    m_pMainRoom = nullptr;
  }
  if (m_hWnd) DestroyWindow();
  if (m_frameIcon) DestroyIcon(m_frameIcon);
}

BOOL CIMPlaceDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();

  std::string about;
  plat::ui::LoadStringResource(nullptr, IDS_ABOUTBOX, about);
  if (!about.empty()) {
    if (CMenu* menu = GetSystemMenu(FALSE)) {
      menu->AppendMenu(MF_SEPARATOR);
      menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
  }

  if (!g_lineImages) {
    g_lineImages = std::make_unique<CImageList>();
    g_lineImages->Create(12, 12, ILC_MASK | ILC_COLORDDB, 4, 4);
    // The order fixes the image numbers that users of ServerLineImages draw by: 0 unchecked, 1
    // telecom, 2 netcom, 3 checked. The list keeps its own copy of each picture, so the icon can
    // be destroyed right after Add.
    for (UINT id : {IDI_UNCHECKED, IDI_LINE_TELECOM, IDI_LINE_NETCOM, IDI_CHECKED}) {
      HICON icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(id));
      g_lineImages->Add(icon);
      if (icon) DestroyIcon(icon);
    }
  }

  // One icon serves as both the large and the small one; it has to live as long as the window and
  // is destroyed in the destructor.
  m_frameIcon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_APP));
  SetIcon(m_frameIcon, TRUE);
  SetIcon(m_frameIcon, FALSE);
  SetWindowLong(GWL_USERDATA, FRAME_USER_DATA);

  m_pMainRoom = new CMainRoomEx;
  if (!m_pMainRoom->Create(IDD_MAINROOM, this)) {
    // The frame stays up without a main window; nothing forwards then.
    delete m_pMainRoom;
    m_pMainRoom = nullptr;
  } else {
    m_pMainRoom->mainWindow = m_pMainRoom->m_hWnd;
    // The openers have to be in place before the log-on command posted at the end of this method
    // is handled, since the main room opens its dialogs through them.
    InstallDetectServerOpener(m_pMainRoom->Openers());
    CSendMsgDlg::InstallOpeners(m_pMainRoom->Openers());
    CSysMsgDlg::InstallOpeners(m_pMainRoom->Openers());
    InstallSignUpOpener(m_pMainRoom->Openers());
    InstallClientDialogOpeners(m_pMainRoom->Openers());
    CRect client;
    GetClientRect(&client);
    m_pMainRoom->MoveWindow(&client);
    m_pMainRoom->ShowWindow(SW_SHOW);
  }

  // The change of size comes back through OnSize, which fits the main room to the final client
  // area.
  MoveWindow(FRAME_LEFT, FRAME_TOP, FRAME_MIN_WIDTH, FRAME_MIN_HEIGHT);
  CString version;
  CMainRoomEx::GetClientVersion(&version);
  SetWindowText(FrameTitle(version));

  // Posted, so that the log-on starts after this method has returned and the frame is fully set
  // up.
  if (m_pMainRoom) m_pMainRoom->PostMessage(WM_COMMAND, ID_START_LOGIN, 0);
  return TRUE;
}

// Empty so that Enter does not end the dialog and with it the frame.
void CIMPlaceDlg::OnOK() {}

void CIMPlaceDlg::OnCancel() {
  ShowWindow(SW_MINIMIZE);
  // Where the desktop keeps no minimised windows the size notice may not
  // come: minimised is hidden all the same.
  if (IsIconic()) ShowWindow(SW_HIDE);
}

void CIMPlaceDlg::OnSize(UINT nType, int cx, int cy) {
  talvo::CMyDlg::OnSize(nType, cx, cy);
  if (nType == SIZE_MINIMIZED) ShowWindow(SW_HIDE);
  // Both tests are needed: m_pMainRoom is set before Create has given it a window.
  if (m_pMainRoom && m_pMainRoom->m_hWnd) m_pMainRoom->MoveWindow(0, 0, cx, cy);
}

void CIMPlaceDlg::OnShowWindow(BOOL bShow, UINT nStatus) {
  talvo::CMyDlg::OnShowWindow(bShow, nStatus);
  if (bShow && m_bFirstShow) {
    m_bFirstShow = false;
    // Minimised (and so hidden) once the show under way has finished: done
    // from inside it, the show would win.
    PostMessage(WM_IMPLACE_FIRSTSHOW, 0, 0);
  }
}

void CIMPlaceDlg::OnSetFocus(CWnd* pOldWnd) {
  talvo::CMyDlg::OnSetFocus(pOldWnd);
  if (m_pMainRoom && m_pMainRoom->m_hWnd) m_pMainRoom->SetFocus();
}

void CIMPlaceDlg::OnGetMinMaxInfo(MINMAXINFO* lpMMI) {
  lpMMI->ptMinTrackSize.x = FRAME_MIN_WIDTH;
  lpMMI->ptMinTrackSize.y = FRAME_MIN_HEIGHT;
  talvo::CMyDlg::OnGetMinMaxInfo(lpMMI);
}

// Holds the dragged rectangle at the minimum size by moving the dragged edge back while the
// opposite edge stays put. With a minimum width of 800, say, pulling the left edge to 700 while
// the right one is at 1400 leaves 700, so left goes back to 600.
void CIMPlaceDlg::OnSizing(UINT fwSide, LPRECT pRect) {
  bool corrected = false;
  if (pRect->right - pRect->left < FRAME_MIN_WIDTH) {
    if (fwSide == WMSZ_RIGHT || fwSide == WMSZ_TOPRIGHT || fwSide == WMSZ_BOTTOMRIGHT) {
      pRect->right = pRect->left + FRAME_MIN_WIDTH;
    } else {
      pRect->left = pRect->right - FRAME_MIN_WIDTH;
    }
    corrected = true;
  }
  if (pRect->bottom - pRect->top < FRAME_MIN_HEIGHT) {
    if (fwSide == WMSZ_BOTTOM || fwSide == WMSZ_BOTTOMLEFT || fwSide == WMSZ_BOTTOMRIGHT) {
      pRect->bottom = pRect->top + FRAME_MIN_HEIGHT;
    } else {
      pRect->top = pRect->bottom - FRAME_MIN_HEIGHT;
    }
    corrected = true;
  }
  if (corrected) MoveWindow(pRect, TRUE);
  talvo::CMyDlg::OnSizing(fwSide, pRect);
}

// Toggles the application's main window, or this frame when none is set.
void CIMPlaceDlg::OnHotKey(UINT, UINT, UINT) {
  CWnd* frame = AfxGetMainWnd() ? AfxGetMainWnd() : this;
  frame->ShowWindow(frame->IsWindowVisible() ? SW_HIDE : SW_SHOW);
}

LRESULT CIMPlaceDlg::OnCopyData(WPARAM wParam, LPARAM lParam) {
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  // One byte longer than the limit and zero-filled, so the text is terminated even if the sender's
  // is not. Copying stops at cbData, the limit or the first zero byte: five bytes "abc", zero, "x"
  // give "abc". Missing data gives an empty command.
  char buffer[COPYDATA_TEXT_LIMIT + 1] = {};
  if (cds && cds->lpData) {
    const size_t n = std::min<size_t>(cds->cbData, COPYDATA_TEXT_LIMIT);
    const char* data = static_cast<const char*>(cds->lpData);
    for (size_t i = 0; i < n && data[i] != '\0'; ++i) buffer[i] = data[i];
  }
  if (m_pMainRoom) m_pMainRoom->HandleWebCommand(buffer, CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
  return 0;
}

LRESULT CIMPlaceDlg::OnCloseForUpdate(WPARAM, LPARAM) {
  if (m_pMainRoom) m_pMainRoom->Shutdown();
  return 0;
}

LRESULT CIMPlaceDlg::OnCloseSession(WPARAM, LPARAM) {
  ShowWindow(SW_HIDE);
  if (m_pMainRoom) {
    // The lobby's handle is fetched while the main room still exists, because the main room is
    // deleted a few lines below.
    const HWND lobby = m_pMainRoom->GameLobbyWindow();
    if (lobby && ::IsWindow(lobby)) ::PostMessage(lobby, WM_CLOSE, 0, 0);
    if (m_pMainRoom->m_hWnd) m_pMainRoom->DestroyWindow();
    delete m_pMainRoom;
    // Cleared so that the destructor does not delete it again and later messages are not
    // forwarded.
    m_pMainRoom = nullptr;
  }
  // The base's cancel: the own OnCancel only minimises.
  talvo::MyDlgBase::OnCancel();
  return 0;
}

LRESULT CIMPlaceDlg::OnTaskbarCreated(WPARAM, LPARAM) {
  // After OnCloseSession there is no main room, and the notice does nothing.
  if (m_pMainRoom) m_pMainRoom->UpdateTrayIcon();
  return 0;
}
