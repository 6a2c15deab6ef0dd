#include "client/chatui/controls/StationView.h"

#include <algorithm>

#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// The pointer keeps the panel away from where it is once it comes into this
// top strip of the panel's side.
constexpr int kPanelReach = 142;
constexpr int kPanelStrip = 144;

constexpr COLORREF kHelpText = RGB(0, 0, 0);

// The label's font: stroke output and clipping, draft quality, variable
// pitch, GB2312 characters.
constexpr BYTE kOutStrokePrecis = 3;
constexpr BYTE kClipStrokePrecis = 2;
constexpr BYTE kDraftQuality = 1;
constexpr BYTE kVariablePitch = 2;

void CreateLabelFont(CFont& font) {
  font.CreateFont(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, kOutStrokePrecis, kClipStrokePrecis,
                  kDraftQuality, kVariablePitch, "新宋体");
}

}  // namespace

void CStationView::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD;
  t.style = WS_POPUP | WS_SYSMENU;
  t.cx = 100;
  t.cy = 100;
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CStationView::CStationView(CWnd* pParent) : CDialog(IDD, pParent) {
  RegisterTemplate();
  m_strHelp[0].Format("%s", "1.左键双击选择区域截图");
  m_strHelp[1].Format("%s", "2.右键单击重新选择");
  m_strHelp[2].Format("%s", "3.右键双击(或ESC)退出");
  m_strHelp[3].Format("%s", "4.");
  OnMessage(WM_IM_TRACKCHANGED, &CStationView::OnTrackChanged);
}

CStationView::~CStationView() {
  if (m_hArrow) DestroyCursor(m_hArrow);
}

QWidget* CStationView::CreateWidget(QWidget* parent) {
  QWidget* w = CDialog::CreateWidget(parent);
  // A borderless pop-up: the desktop puts no frame or caption around it, so
  // the photograph lies exactly over the screen it was taken from.
  if (w) w->setWindowFlag(Qt::FramelessWindowHint, true);
  return w;
}

BOOL CStationView::OnInitDialog() {
  CDialog::OnInitDialog();
  m_nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  m_nScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  m_nPanelX = m_nScreenWidth - kPanelWidth;
  m_nPanelY = 0;
  MoveWindow(0, 0, m_nScreenWidth, m_nScreenHeight);
  CWnd topMost;
  topMost.m_hWnd = HWND_TOPMOST;
  SetWindowPos(&topMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  topMost.m_hWnd = nullptr;

  m_Tracker.m_pView = this;
  m_Tracker.m_rect.SetRect(0, 0, 0, 0);
  m_Tracker.m_nStyle = CRectTracker::solidLine | CRectTracker::resizeOutside;
  m_bmpPanel.LoadBitmap(IDB_SCREEN_PANEL);
  if (!m_hArrow) m_hArrow = LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_SCREEN_ARROW));
  return TRUE;
}

void CStationView::OnShowWindow(BOOL bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  // A modal window is centred by the kit once it has started; this one
  // covers the whole screen, so it goes back to the corner before it shows.
  if (bShow) MoveWindow(0, 0, m_nScreenWidth, m_nScreenHeight, FALSE);
}

void CStationView::OnDestroy() {
  // The tracker must not reach a view whose window has gone.
  m_Tracker.m_pView = nullptr;
  CDialog::OnDestroy();
}

void CStationView::ApplyLimit() {
  if (!m_bLimit) return;
  // The edge the drag ended at gives way; a selection dragged up or left
  // is held to the same size.
  CRect& r = m_Tracker.m_rect;
  const int width = r.right - r.left;
  if (width > m_nMaxWidth) r.right = r.left + m_nMaxWidth;
  if (width < -m_nMaxWidth) r.right = r.left - m_nMaxWidth;
  const int height = r.bottom - r.top;
  if (height > m_nMaxHeight) r.bottom = r.top + m_nMaxHeight;
  if (height < -m_nMaxHeight) r.bottom = r.top - m_nMaxHeight;
}

void CStationView::OnPaint() {
  ApplyLimit();
  CPaintDC dc(this);
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap canvas;
  canvas.CreateCompatibleBitmap(&dc, m_nScreenWidth, m_nScreenHeight);
  CBitmap* oldCanvas = memory.SelectObject(&canvas);

  if (m_hScreen) {
    CDC photo;
    photo.CreateCompatibleDC(&dc);
    HGDIOBJ oldPhoto = photo.SelectObject(m_hScreen);
    memory.BitBlt(0, 0, m_nScreenWidth, m_nScreenHeight, &photo, 0, 0, SRCCOPY);
    photo.SelectObject(oldPhoto);
  }
  DrawPanel(&memory);
  m_Tracker.Draw(&memory);
  if (m_Tracker.GetHandleSize() != 0) DrawCoordinates(&memory);

  dc.BitBlt(0, 0, m_nScreenWidth, m_nScreenHeight, &memory, 0, 0, SRCCOPY);
  memory.SelectObject(oldCanvas);
}

void CStationView::DrawPanel(CDC* pDC) const {
  if (!m_bmpPanel.GetSafeHandle()) return;
  CDC panel;
  panel.CreateCompatibleDC(pDC);
  HGDIOBJ old = panel.SelectObject(m_bmpPanel.GetSafeHandle());
  pDC->BitBlt(m_nPanelX, m_nPanelY, kPanelWidth, kPanelHeight, &panel, 0, 0, SRCCOPY);
  panel.SelectObject(old);

  // The lines sit below the panel's caption, which the picture carries.
  CFont font;
  CreateLabelFont(font);
  CFont* oldFont = pDC->SelectObject(&font);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = pDC->SetTextColor(kHelpText);
  for (int i = 0; i < 3; ++i) pDC->TextOut(m_nPanelX + 12, m_nPanelY + 40 + 26 * i, m_strHelp[i]);
  pDC->SetTextColor(oldColour);
  pDC->SetBkMode(oldMode);
  pDC->SelectObject(oldFont);
}

void CStationView::DrawCoordinates(CDC* pDC) const {
  const CRect& r = m_Tracker.m_rect;
  // A click without a drag leaves a rectangle of one point: nothing to tell.
  if (r.left == r.right && r.top == r.bottom) return;
  const int x = std::max(r.left, r.right);
  const int y = std::max(r.top, r.bottom);

  CFont font;
  CreateLabelFont(font);
  CFont* oldFont = pDC->SelectObject(&font);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  pDC->Rectangle(x + 5, y - 40, x + 100, y);
  CString text;
  text.Format("起点(%d,%d)", r.left, r.top);
  pDC->TextOut(x + 8, y - 35, text);
  text.Format("终点(%d,%d)", r.right, r.bottom);
  pDC->TextOut(x + 8, y - 15, text);
  pDC->SetBkMode(oldMode);
  pDC->SelectObject(oldFont);
}

void CStationView::OnLButtonDown(UINT, CPoint point) {
  if (m_Tracker.HitTest(point) < 0) {
    if (m_bNoSelection) {
      m_Tracker.TrackRubberBand(this, point, TRUE);
      m_bNoSelection = 0;
    }
  } else {
    m_Tracker.Track(this, point, TRUE, nullptr);
    m_bNoSelection = 0;
  }
  ApplyLimit();
  // The window may have been closed while the drag ran.
  if (IsWindow()) Invalidate(FALSE);
}

void CStationView::OnLButtonDblClk(UINT, CPoint point) {
  if (m_Tracker.HitTest(point) < 0 || !m_pOwner || !m_pOutput) return;
  *m_pOutput = m_Tracker.m_rect;
  m_pOwner->SendMessage(WM_IM_SCREENSHOT_DONE, 0, 0);
  EndDialog(IDOK);
}

void CStationView::OnRButtonUp(UINT, CPoint) {
  m_bNoSelection = 1;
  m_Tracker.m_rect.SetRect(0, 0, 0, 0);
  Invalidate(FALSE);
}

void CStationView::OnRButtonDblClk(UINT, CPoint) { EndDialog(IDCANCEL); }

void CStationView::OnMouseMove(UINT, CPoint point) {
  const int rightX = m_nScreenWidth - kPanelWidth;
  bool moved = false;
  if (m_nPanelX == rightX && point.x > rightX && point.y < kPanelReach) {
    m_nPanelX = 0;
    moved = true;
  } else if (m_nPanelX == 0 && point.x < kPanelWidth && point.y < kPanelReach) {
    m_nPanelX = rightX;
    moved = true;
  }
  if (moved) {
    CRect strip(0, 0, m_nScreenWidth, kPanelStrip);
    InvalidateRect(&strip, FALSE);
  }
}

BOOL CStationView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT) {
  if (pWnd == this && m_Tracker.SetCursor(this, nHitTest)) return TRUE;
  ::SetCursor(m_hArrow ? m_hArrow : LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

LRESULT CStationView::OnTrackChanged(WPARAM, LPARAM) {
  Invalidate(FALSE);
  return 0;
}
