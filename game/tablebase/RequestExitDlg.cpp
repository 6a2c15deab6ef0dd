/*
 * Lets a player who wants to leave a running game either ask the table for consent with a reason
 * or leave at once. OnInitDialog builds the window from the skin's settings and pictures, and the
 * background is drawn on erase. Both ways out go through the desk of the game window that opened
 * the dialog: a request hands it the reason, a forced exit sends the exit message and closes the
 * desk. The close buttons leave without telling the desk anything.
 */
#include "game/tablebase/RequestExitDlg.h"

#include <mutex>
#include <string>

#include "game/tablebase/BaseGameDesk.h"
#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/PictureDialogShape.h"
#include "platform/ui/NonClient.h"
#include "game/tablebase/SkinIni.h"
#include "include/tavolex/MessageIds.h"

namespace {

constexpr char kSection[] = "RequestExitGame";

// The constructor calls this each time, but the template is registered once, before the dialog can
// be created from it.
void RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_REQUEST_EXIT;
    t.cx = 240;
    t.cy = 134;
    t.style = WS_POPUP;
    t.items = {
        {static_cast<int>(IDC_REQUEST_EXIT_TEXT), "Static",
         "游戏正在进行中，强退会被加倍扣除银两。如果你想征求大家的同意，请输入理由（最多50个汉字）", 14, 26, 212, 28},
        {static_cast<int>(IDC_REQUEST_EXIT_REASON), "Edit", "", 14, 64, 212, 14, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

// Loads, creates and places (or hides) one picture button.
void PlaceButton(CBmpButton& b, CWnd* parent, const std::string& skin, const char* picKey, const char* picDefault,
                 const char* posKey, UINT id, bool allowed) {
  // The skin path must end in a separator, since file names are appended to it as they are.
  const std::string ini = skin + "skin.ini";
  b.LoadBMP((skin + tablekit::SkinString(ini, kSection, picKey, picDefault)).c_str());
  b.CreateBtn(parent, id);
  POINT pt{};
  // A button is shown only when it is allowed and the skin gives it a position. Otherwise it still
  // exists as a window but stays hidden, so leaving out a position key removes the button from a
  // skin.
  if (allowed && tablekit::SkinPoint(ini, kSection, posKey, &pt))
    b.MoveTo(pt.x, pt.y);
  else
    b.ShowWindow(SW_HIDE);
}

}  // namespace

// With a parent that is not a game window the cast gives null. The skin path is then not taken
// over, and sending or forcing only closes the dialog.
CRequestExitDlg::CRequestExitDlg(CWnd* parent)
    : CDialog(IDD_REQUEST_EXIT, parent), m_pGameDlg(dynamic_cast<CBaseGameDlg*>(parent)) {
  RegisterTemplate();
  if (m_pGameDlg) m_strSkinPath = m_pGameDlg->GetSkinPath();
  OnCommand(IDC_REQUEST_EXIT_CLOSE, &CRequestExitDlg::OnBnClickedBtnClose);
  OnCommand(IDC_REQUEST_EXIT_ERROR_CLICKED, &CRequestExitDlg::OnBnClickedBtnErrorClicked);
  OnCommand(IDC_REQUEST_EXIT_SEND, &CRequestExitDlg::OnBnClickedBtnSendRequest);
  OnCommand(IDC_REQUEST_EXIT_FORCE, &CRequestExitDlg::OnBnClickedBtnForceExit);
  // The kit's paint does not erase by itself; the picture is drawn on erase.
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
}

CRequestExitDlg::~CRequestExitDlg() { delete m_pBkImage; }

void CRequestExitDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_REQUEST_EXIT_TEXT, m_stcText);
  DDX_Control(pDX, IDC_REQUEST_EXIT_REASON, m_editReason);
}

BOOL CRequestExitDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const std::string skin = static_cast<std::string>(m_strSkinPath);
  PlaceButton(m_btnClose, this, skin, "BtnClose", "BtnReqEixtClose.png", "BtnClosePos", IDC_REQUEST_EXIT_CLOSE, true);
  PlaceButton(m_btnSendRequest, this, skin, "BtnSendRequest", "BtnSendRequest.png", "BtnSendRequestPos",
              IDC_REQUEST_EXIT_SEND, true);
  // The flag is read once, here, so it must be set before the dialog opens.
  PlaceButton(m_btnForceExit, this, skin, "BtnForeExit", "BtnForeExit.png", "BtnForceExitPos", IDC_REQUEST_EXIT_FORCE,
              m_bShowForceExitBtn != FALSE);
  PlaceButton(m_btnErrorClicked, this, skin, "BtnErrorClicked", "BtnErrorClicked.png", "BtnErrorClickedPos",
              IDC_REQUEST_EXIT_ERROR_CLICKED, true);
  m_stcText.SetTextColor(RGB(255, 255, 255));

  // The dialog owns the picture. Freeing the old one first keeps a second initialisation from
  // leaking it.
  delete m_pBkImage;
  m_pBkImage = tablekit::LoadSkinPicture(
      skin + tablekit::SkinString(skin + "skin.ini", kSection, "BKName", "RequestExitGame.png"));
  if (m_pBkImage) {
    CRect rc;
    GetWindowRect(&rc);
    // The window takes the picture's size before it is centred, so the centring works with the
    // final size. Without a picture it keeps the template's size and the default background.
    MoveWindow(rc.left, rc.top, m_pBkImage->width(), m_pBkImage->height());
  }
  CenterWindow();
  ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CRequestExitDlg::OnEraseBkgnd(CDC* pDC) {
  if (!m_pBkImage) return CDialog::OnEraseBkgnd(pDC);
  tablekit::DrawPictureBackground(pDC, *m_pBkImage);
  // The corners are cut once, on the first erase that has a picture; later erases only draw.
  if (m_bRegionPending) {
    tablekit::CutMagentaCorners(this, *m_pBkImage);
    m_bRegionPending = FALSE;
  }
  return TRUE;
}

void CRequestExitDlg::OnLButtonDown(UINT flags, CPoint point) {
  // Pretends the press was on a title bar, so the window, which has none, can be dragged by its
  // bare surface.
  PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  CDialog::OnLButtonDown(flags, point);
}

// Posting lets the click handler finish before the close is handled.
void CRequestExitDlg::OnBnClickedBtnClose() { PostMessage(WM_CLOSE); }

void CRequestExitDlg::OnBnClickedBtnErrorClicked() { PostMessage(WM_CLOSE); }

void CRequestExitDlg::OnBnClickedBtnSendRequest() {
  CString reason;
  GetDlgItemText(IDC_REQUEST_EXIT_REASON, reason);
  // The limit counts bytes, not characters. A reason that is too long stays in the edit to be
  // shortened; an empty one is sent as it is.
  if (reason.GetLength() > kExitReasonMaxBytes) {
    MessageBox("你输出入的汉字超过规定的长度，请重新输入");
    return;
  }
  if (m_pGameDlg && m_pGameDlg->GetGameDesk()) m_pGameDlg->GetGameDesk()->SendPlayeRequestExit(reason);
  // The dialog closes even when there is no desk to take the request.
  EndDialog(IDOK);
}

void CRequestExitDlg::OnBnClickedBtnForceExit() {
  CBaseGameDesk* desk = m_pGameDlg ? m_pGameDlg->GetGameDesk() : nullptr;
  if (desk) {
    msg_header msg{};
    // The message is a bare header with no body. It goes out before the desk is closed, while the
    // desk can still send.
    desk->SendMsg(&msg, MSG_RS_GAME_EXIT, sizeof msg);
    // Detaches the desk from the game window first, so CloseSelf runs with no game window set.
    desk->m_pGameDlg = nullptr;
    desk->CloseSelf();
  }
  EndDialog(IDOK);
}

QWidget* CRequestExitDlg::CreateWidget(QWidget* parent) {
  QWidget* w = CDialog::CreateWidget(parent);
  plat::ui::UseOwnFrame(w, m_dwStyle);
  return w;
}
