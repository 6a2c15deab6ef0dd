/*
 * Runs a round-result window from construction to destruction and tells the desk about both ends.
 * The constructor registers the dialog template, takes the skin path from the game window and sets
 * the desk's flag; OnInitDialog then loads the button and background and fits the window to the
 * picture. Painting starts after that and cuts the window's shape once. The destructor frees the
 * font and picture and clears the flag, so the desk has to outlive the dialog.
 */
#include "game/tablebase/BaseGameOverDlg.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "game/tablebase/BaseGameDesk.h"
#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/PictureDialogShape.h"
#include "platform/ui/NonClient.h"
#include "game/tablebase/SkinIni.h"

namespace {

constexpr char kSection[] = "GameOver";
constexpr DWORD kOpaqueWhite = 0xFFFFFFFF;

void RegisterTemplate() {
  // Every dialog built calls this, but the template is registered only once per process.
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_GAME_OVER;
    t.cx = 200;
    t.cy = 146;
    t.style = WS_POPUP;
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

CBaseGameDesk* DeskOf(CBaseGameDlg* dlg) { return dlg ? dlg->GetGameDesk() : nullptr; }

}  // namespace

CBaseGameOverDlg::CBaseGameOverDlg(CWnd* parent)
    : CDialog(IDD_GAME_OVER, parent), m_pGameDlg(dynamic_cast<CBaseGameDlg*>(parent)) {
  // Has to come before the window is created, since creation looks the template up by the id
  // passed to the base class.
  RegisterTemplate();
  // The cast gives null for a parent that isn't a game window; the skin path then stays empty and
  // no desk is told.
  if (m_pGameDlg) m_strSkinPath = m_pGameDlg->GetSkinPath();
  if (CBaseGameDesk* desk = DeskOf(m_pGameDlg)) desk->SetGameOverDlgShow(TRUE);
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
}

CBaseGameOverDlg::~CBaseGameOverDlg() {
  delete m_pBtnFont;
  m_pBtnFont = nullptr;
  delete m_pBkImage;
  m_pBkImage = nullptr;
  // A desk the lobby closed while the results were shown closes now.
  if (CBaseGameDesk* desk = DeskOf(m_pGameDlg)) {
    if (!desk->IsInLobbyStart()) desk->CloseSelf();
    desk->SetGameOverDlgShow(FALSE);
  }
}

BOOL CBaseGameOverDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const std::string skin = static_cast<std::string>(m_strSkinPath);
  const std::string ini = skin + "skin.ini";
  m_btnClose.LoadBMP((skin + tablekit::SkinString(ini, kSection, "BtnPicName", "GameOverBtnClose.bmp")).c_str());
  m_btnClose.CreateBtn(this, IDOK);
  const std::string textSize = tablekit::SkinString(ini, kSection, "BtnCloseTextSize", "");
  if (!textSize.empty()) {
    const double points = std::atof(textSize.c_str());
    delete m_pBtnFont;
    m_pBtnFont = new CFont;
    // Points to pixels at 96 dots per inch; the face falls back to a sans
    // serif one that has the characters when this machine lacks it.
    m_pBtnFont->CreateFont(-static_cast<int>(points * 96.0 / 72.0 + 0.5), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0,
                           0, 0, 0x20, "宋体");
    m_btnClose.SetBtnText("关闭", m_pBtnFont, kOpaqueWhite);
  }
  POINT pt{};
  if (tablekit::SkinPoint(ini, kSection, "BtnClosePos", &pt))
    m_btnClose.MoveTo(pt.x, pt.y);
  else
    m_btnClose.ShowWindow(SW_HIDE);

  // Frees the picture of an earlier call before loading the next.
  delete m_pBkImage;
  m_pBkImage = tablekit::LoadSkinPicture(skin + tablekit::SkinString(ini, kSection, "BgPicName", "GameOverBackGround.bmp"));
  if (m_pBkImage) {
    m_nBkWidth = m_pBkImage->width();
    m_nBkHeight = m_pBkImage->height();
    CRect rc;
    GetWindowRect(&rc);
    MoveWindow(rc.left, rc.top, m_nBkWidth, m_nBkHeight);
  }
  // Comes after the resize, so that the final size is what gets centred.
  CenterWindow();
  ShowWindow(SW_SHOW);
  return TRUE;
}

void CBaseGameOverDlg::OnOK() { EndDialog(IDOK); }

BOOL CBaseGameOverDlg::OnEraseBkgnd(CDC* pDC) {
  if (!m_pBkImage) return CDialog::OnEraseBkgnd(pDC);
  tablekit::DrawPictureBackground(pDC, *m_pBkImage);
  // The shape is cut at the first paint with a picture, then the flag keeps later paints from
  // repeating it.
  if (m_bRegionPending) {
    tablekit::CutMagentaCorners(this, *m_pBkImage);
    m_bRegionPending = FALSE;
  }
  return TRUE;
}

void CBaseGameOverDlg::OnLButtonDown(UINT flags, CPoint point) {
  // Reports the click as one on a caption, so the window can be dragged by its client area
  // although it has no title bar.
  PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  CDialog::OnLButtonDown(flags, point);
}

void CBaseGameOverDlg::DrawSingleText(CDC* dc, CString text, CPoint centre) {
  if (!dc) return;
  const CSize extent = dc->GetTextExtent(text);
  // Integer division: half extents rounded towards zero.
  dc->TextOut(centre.x - extent.cx / 2, centre.y - extent.cy / 2, text);
}

QWidget* CBaseGameOverDlg::CreateWidget(QWidget* parent) {
  QWidget* w = CDialog::CreateWidget(parent);
  plat::ui::UseOwnFrame(w, m_dwStyle);
  return w;
}
