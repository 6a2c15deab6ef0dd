/*
 * Replaces the system caption and borders of a dialog with skin pictures and handles the mouse on
 * the drawn buttons. Set-up turns the window styles into button state bytes, and each resize lays
 * out the button rectangles that drawing and hit testing share. Painting fills the client area,
 * then draws the caption through an off-screen bitmap and the side and bottom frames directly.
 * Mouse moves and presses only change how a button looks; the release carries out its command,
 * which may destroy the window.
 */
#include "libs/uicontrols/LoadFileBmp.h"

#include "libs/uicontrols/AfcDraw.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"

namespace {

CPoint PointOf(LPARAM l) {
  // The casts to int16_t keep the sign, as screen coordinates can be negative left of or above the
  // primary monitor: 0xFFF6 becomes -10, not 65526.
  return CPoint(static_cast<int16_t>(LOWORD(static_cast<DWORD_PTR>(l))),
                static_cast<int16_t>(HIWORD(static_cast<DWORD_PTR>(l))));
}

CIMImage& Ubb(int index) { return CIMImageLink::m_UBBResource.m_Image[index]; }

// A button picture is a strip of three states side by side.
int ThirdWidth(int index) {
  // The division drops a remainder, so a 62 pixel strip gives states of 20.
  CIMImageHelper pic(&Ubb(index));
  return pic.GetWidth() / 3;
}

int PictureHeight(int index) {
  CIMImageHelper pic(&Ubb(index));
  return pic.GetHeight();
}

}  // namespace

CLoadFileBmp::CLoadFileBmp(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {
  // Looked up in whichever module is the resource module at construction. CIMMsgDlg switches
  // modules only after this, so its icon is looked up in the module that was current before the
  // switch.
  m_hIcon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kTitleIconId));
  // These four messages are routed by hand to the methods below, and the lambdas hold this
  // object's address. Each reports 0 whatever Default returned.
  OnMessage(WM_NCPAINT, [this](WPARAM, LPARAM) {
    OnNcPaint();
    return LRESULT(0);
  });
  OnMessage(WM_NCMOUSEMOVE, [this](WPARAM w, LPARAM l) {
    OnNcMouseMove(static_cast<UINT>(w), PointOf(l));
    return LRESULT(0);
  });
  OnMessage(WM_NCLBUTTONUP, [this](WPARAM w, LPARAM l) {
    OnNcLButtonUp(static_cast<UINT>(w), PointOf(l));
    return LRESULT(0);
  });
  OnMessage(WM_NCCALCSIZE, [this](WPARAM w, LPARAM l) {
    OnNcCalcSize(static_cast<BOOL>(w), reinterpret_cast<NCCALCSIZE_PARAMS*>(l));
    return LRESULT(0);
  });
}

CLoadFileBmp::~CLoadFileBmp() {
  // OnDestroy sets the handle to null, so an icon already destroyed there is not destroyed again.
  if (m_hIcon) ::DestroyIcon(m_hIcon);
  m_hIcon = nullptr;
}

QWidget* CLoadFileBmp::CreateWidget(QWidget* parent) {
  QWidget* w = CDialog::CreateWidget(parent);
  plat::ui::UseOwnFrame(w, m_dwStyle);
  return w;
}

BOOL CLoadFileBmp::OnInitDialog() {
  CDialog::OnInitDialog();
  GetWindowText(m_strTitle);
  // The style is read before WS_SYSMENU is removed below; read afterwards, the close button would
  // never be shown.
  const DWORD style = GetStyle();
  if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
    // Only the kShown bit (2) decides visibility: 3 has it, 5 does not. If neither box style is
    // set both bytes stay 0, which also hides the buttons.
    m_bMax = (style & WS_MAXIMIZEBOX) ? 3 : 5;
    m_bMin = (style & WS_MINIMIZEBOX) ? 3 : 5;
  }
  if (style & WS_SYSMENU) m_bClose = 3;
  // No system caption buttons: the dialog draws its own.
  ModifyStyle(WS_SYSMENU, 0);
  GetClientRect(&m_rcClient);
  CRect window;
  GetWindowRect(&window);
  m_nWindowWidth = window.Width();
  m_nCaptionHeight = window.Height() - m_rcClient.Height();
  return TRUE;
}

// ---------------------------------------------------------------- layout

void CLoadFileBmp::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  m_nCaptionHeight = window.Height() - client.Height();
  m_nWindowWidth = window.Width();
  using R = CAFCUBBResource;
  const int wClose = ThirdWidth(R::IMG_BUTTON_CLOSE);
  const int wMax = ThirdWidth(R::IMG_BUTTON_MAX);
  const int wMin = ThirdWidth(R::IMG_BUTTON_MIN);
  // Buttons are placed from the right, 6 pixels in from the client width. With cx 400 and three
  // buttons 20 wide, close spans 374 to 394, maximise 354 to 374 and minimise 334 to 354.
  const int r = cx - 6;
  m_rcClose = CRect(r - wClose, 0, r, PictureHeight(R::IMG_BUTTON_CLOSE));
  if (m_bMax & kShown) {
    m_rcMax = CRect(r - wMax - wClose, 0, r - wClose, PictureHeight(R::IMG_BUTTON_MAX));
    m_rcMin = CRect(r - wMin - wMax - wClose, 0, r - wMax - wClose, PictureHeight(R::IMG_BUTTON_MIN));
  } else {
    // Minimise takes the place next to close. m_rcMax keeps its old value, which drawing and hit
    // testing ignore while kShown is clear.
    m_rcMin = CRect(r - wMin - wClose, 0, r - wClose, PictureHeight(R::IMG_BUTTON_MIN));
  }
  Invalidate(FALSE);
}

// ---------------------------------------------------------------- painting

void CLoadFileBmp::DrawBackFace(CDC* pDC, int x, int y, int cx, int cy) {
  if (!pDC) return;
  CIMImageHelper back(&CIMImageLink::m_TabResource.m_BackPic);
  back.StretchBlt(pDC, x, y, cx, cy, SRCCOPY);
}

void CLoadFileBmp::OnPaint() {
  if (IsIconic()) {
    {
      CPaintDC dc(this);
      CRect client;
      GetClientRect(&client);
      const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
      // Centres the icon, rounding up: a client of 37 and an icon of 32 give 3.
      const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
      if (m_hIcon) dc.DrawIcon(x, y, m_hIcon);
    }
    OnNcPaint();
    return;
  }
  PaintFace();
}

void CLoadFileBmp::PaintFace() {
  {
    // The inner block ends the paint DC before OnNcPaint opens a DC for the whole window.
    CPaintDC dc(this);
    CRect window;
    GetWindowRect(&window);
    DrawBackFace(&dc, -1, 0, window.Width(), window.Height());
  }
  Default();
  OnNcPaint();
}

void CLoadFileBmp::OnNcPaint() {
  if (!m_hWnd) return;
  const int frame = GetSystemMetrics((GetStyle() & WS_THICKFRAME) ? SM_CYFRAME : SM_CYDLGFRAME);
  // Replaces the height measured in OnSize with one from the system metrics, such as 3 + 18 = 21.
  // PaintCaption sizes its bitmap by it and the frames start below it, so it is set before both.
  m_nCaptionHeight = frame + GetSystemMetrics(SM_CYSIZE);
  CRect window;
  GetWindowRect(&window);
  m_nWindowWidth = window.Width();
  // Draws every shown button as normal, so a hover or pressed look ends with any full frame paint.
  PaintCaption(kNone, kNormal);
  CWindowDC dc(this);
  DrawTitleBarEx(&dc);
  // A white line one pixel high under the caption, inset 3 pixels on each side; drawn last so that
  // the frames don't cover it.
  dc.FillSolidRect(3, m_nCaptionHeight, m_nWindowWidth - 6, 1, RGB(255, 255, 255));
}

void CLoadFileBmp::PaintCaption(Hit hit, int state) {
  // A bitmap needs a positive size, and both fields are 0 until the window has been measured.
  if (m_nWindowWidth <= 0 || m_nCaptionHeight <= 0) return;
  CWindowDC dc(this);
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap picture;
  picture.CreateCompatibleBitmap(&dc, m_nWindowWidth, m_nCaptionHeight);
  CBitmap* old = mem.SelectObject(&picture);
  DrawTitleBar(&mem);
  DrawButtons(&mem, hit, state);
  dc.BitBlt(0, 0, m_nWindowWidth, m_nCaptionHeight, &mem, 0, 0, SRCCOPY);
  // The bitmap is destroyed before the memory DC, being declared later, and GDI can't delete a
  // bitmap that is still selected.
  mem.SelectObject(old);
}

void CLoadFileBmp::DrawTitleBar(CDC* pDC) {
  if (!pDC) return;
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  const int band = window.Height() - client.Height();
  const CRect bar(0, 0, window.Width(), band);
  {
    CIMImage& title = CIMImageLink::m_DialogResource.m_TitlePic;
    CIMImageHelper pic(&title);
    pic.MarginsBlt(pDC, bar, CRect(title.GetSkinRect()), CRect(title.GetSkinMargins()), SRCCOPY);
  }
  if (m_hIcon) {
    // An icon given through SetDialogIcon is drawn at 16 pixels, the initial one at 24.
    const bool custom = m_bCustomIcon != 0;
    const int size = custom ? 16 : 24;
    const int x = custom ? 9 : 5;
    int y = custom ? 8 : 5;
    if (band < 30) y = 2;
    pDC->DrawIconEx(x, y, m_hIcon, size, size, 0, nullptr, DI_NORMAL);
  }
  CString text;
  GetWindowText(text);
  CFont* oldFont = nullptr;
  if (CIMImageLink::m_HFont.GetSafeHandle()) oldFont = pDC->SelectObject(&CIMImageLink::m_HFont);
  const COLORREF oldColor = pDC->SetTextColor(RGB(255, 255, 255));
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  // Centres a 12 pixel line of text in the band: a band of 30 puts it from 9 to 21.
  const int top = (band - 12) / 2;
  CRect textRect(32, top, window.Width() - 3, top + 12);
  pDC->DrawText(text, &textRect, DT_LEFT | DT_SINGLELINE);
  pDC->SetBkMode(oldMode);
  pDC->SetTextColor(oldColor);
  if (oldFont) pDC->SelectObject(oldFont);
}

void CLoadFileBmp::DrawButton(CDC* pDC, const CRect& rect, int x, int y, int image, int state) {
  if (!pDC) return;
  CIMImageHelper pic(&Ubb(image));
  // The state value is also the index of the picture in the strip. In a strip 60 wide each state
  // is 20, so kHover (2) starts at 40.
  const int w = pic.GetWidth() / 3;
  if (!pic.GetImage() || w <= 0) return;  // a missing picture draws nothing
  AFCStretchImage(pDC, x, y, rect.Width(), rect.Height(), pic.GetImage(), state * w, 0, w, pic.GetHeight(),
                  CIMImageLink::m_ButtonResource.m_crTrans, false);
}

void CLoadFileBmp::DrawCloseButton(CDC* pDC, int state) { DrawCloseButtonEx(pDC, m_rcClose.left, m_rcClose.top, state); }
void CLoadFileBmp::DrawMaxRestoreButton(CDC* pDC, int state) {
  DrawMaxRestoreButtonEx(pDC, m_rcMax.left, m_rcMax.top, state);
}
void CLoadFileBmp::DrawMinButton(CDC* pDC, int state) { DrawMinButtonEx(pDC, m_rcMin.left, m_rcMin.top, state); }

void CLoadFileBmp::DrawCloseButtonEx(CDC* pDC, int x, int y, int state) {
  // The rectangle supplies only the size here; the position comes from x and y.
  if (m_bClose & kShown) DrawButton(pDC, m_rcClose, x, y, CAFCUBBResource::IMG_BUTTON_CLOSE, state);
}

void CLoadFileBmp::DrawMaxRestoreButtonEx(CDC* pDC, int x, int y, int state) {
  if (!(m_bMax & kShown)) return;
  // kMaximised is tested apart from kShown: a byte of 3 draws the maximise picture, 11 the restore
  // picture.
  const int image = (m_bMax & kMaximised) ? CAFCUBBResource::IMG_BUTTON_RES : CAFCUBBResource::IMG_BUTTON_MAX;
  DrawButton(pDC, m_rcMax, x, y, image, state);
}

void CLoadFileBmp::DrawMinButtonEx(CDC* pDC, int x, int y, int state) {
  if (m_bMin & kShown) DrawButton(pDC, m_rcMin, x, y, CAFCUBBResource::IMG_BUTTON_MIN, state);
}

void CLoadFileBmp::DrawButtons(CDC* pDC, Hit hit, int state) {
  // At most one button gets the given state; with kNone all are drawn normal and the state is
  // ignored.
  DrawCloseButton(pDC, hit == kClose ? state : kNormal);
  DrawMaxRestoreButton(pDC, hit == kMax ? state : kNormal);
  DrawMinButton(pDC, hit == kMin ? state : kNormal);
}

void CLoadFileBmp::DrawTitleBarEx(CDC* pDC) {
  if (!pDC) return;
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  const int W = window.Width();
  const int H = window.Height();
  // Width of one side border, assuming both are equal: a window of 400 with a client of 392 gives
  // 4.
  const int s = (W - client.Width()) / 2;
  const int c = m_nCaptionHeight;
  CAFCDialogResource& skin = CIMImageLink::m_DialogResource;
  CIMImageHelper back(&CIMImageLink::m_TabResource.m_BackPic);
  CIMImageHelper left(&skin.m_LeftFrame);
  CIMImageHelper right(&skin.m_RightFrame);
  CIMImageHelper bottom(&skin.m_BottomFrame);
  const int lw = left.GetWidth();
  const int rw = right.GetWidth();
  left.StretchBlt(pDC, 0, c, lw, H - c, SRCCOPY);
  // A skin frame narrower than the border leaves a gap, which the background fills. With a border
  // of 4 and a frame of 3, that is one column at x 3 on the left and one at 396 on the right.
  if (lw < s) back.StretchBlt(pDC, lw, c, s - lw, H - c, SRCCOPY);
  right.StretchBlt(pDC, W - rw, c, rw, H - c, SRCCOPY);
  if (rw < s) back.StretchBlt(pDC, W - s, c, s - rw, H - c, SRCCOPY);
  const int bh = bottom.GetHeight();
  // Reaches one pixel into each side frame so that no seam shows at the corners.
  bottom.StretchBlt(pDC, lw - 1, H - bh, W - lw - rw + 2, bh, SRCCOPY);
  // The band below the client area, in window coordinates.
  CPoint clientTop(0, 0);
  ClientToScreen(&clientTop);
  // What remains below the client area: a height of 300, a client top at 30 and a client height of
  // 262 leave 8. A bottom frame 3 high then leaves 5 rows for the background.
  const int bottomBand = H - (clientTop.y - window.top) - client.Height();
  if (bh < bottomBand) back.StretchBlt(pDC, 3, H - bottomBand, W - 6, bottomBand - bh, SRCCOPY);
}

// ---------------------------------------------------------------- caption buttons

bool CLoadFileBmp::Maximised() const {
  // The flag follows clicks on the drawn button; the widget is asked as well, to cover a window
  // maximised another way.
  return (m_bMax & kMaximised) || (GetWidget() && GetWidget()->isMaximized());
}

CLoadFileBmp::Hit CLoadFileBmp::HitButton(CPoint screen) const {
  CRect window;
  GetWindowRect(&window);
  Hit hit = kNone;
  const auto test = [&](const CRect& r, BYTE state, Hit which) {
    CRect s = r;
    // The layout is relative to the window's corner and the point is in screen coordinates, so a
    // copy is shifted and the stored rectangle stays as it is.
    s.OffsetRect(window.left, window.top);
    // PtInRect leaves out the right and bottom edges, so buttons that touch don't share a pixel.
    if ((state & kShown) && s.PtInRect(screen)) hit = which;
  };
  test(m_rcClose, m_bClose, kClose);
  test(m_rcMax, m_bMax, kMax);
  test(m_rcMin, m_bMin, kMin);
  return hit;
}

void CLoadFileBmp::DrawTitleBarMouseMove(CPoint point) {
  const Hit hit = HitButton(point);
  // The whole caption is redrawn on every move, which also clears the hover once the pointer has
  // left a button.
  PaintCaption(hit, kHover);
  if (hit == kMin) {
    CWindowDC dc(this);
    DrawTitleBarEx(&dc);
  }
}

void CLoadFileBmp::OnNcMouseMove(UINT, CPoint point) {
  DrawTitleBarMouseMove(point);
  Default();
}

void CLoadFileBmp::OnNcLButtonDown(UINT nHitTest, CPoint point) {
  const Hit hit = HitButton(point);
  {
    // The block gives the window DC back before the base handler, which may start a move or a
    // resize.
    CWindowDC dc(this);
    DrawButtons(&dc, hit, kPressed);
  }
  // Moving and sizing by the frame only away from the buttons, and never
  // while maximised.
  if (hit == kNone && !Maximised()) CDialog::OnNcLButtonDown(nHitTest, point);
}

void CLoadFileBmp::OnNcLButtonUp(UINT, CPoint point) {
  // The release position alone picks the command; which button was pressed is not remembered.
  const Hit hit = HitButton(point);
  switch (hit) {
    case kClose:
      // OnCancel may destroy the window and, for a modeless box, delete this object, so no member
      // is touched afterwards.
      OnCancel();
      return;
    case kMax: {
      const LPARAM at = MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
      // Kept in a local because handling the command may destroy the window and this object with
      // it; m_hWnd could not be read then.
      const HWND self = m_hWnd;
      if (m_bMax & kMaximised) {
        m_bMax = static_cast<BYTE>(m_bMax & ~kMaximised);
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, at);
      } else {
        // The flag changes before the command is sent, so paints during the resize already use the
        // restore picture (3 becomes 11).
        m_bMax = static_cast<BYTE>(m_bMax | kMaximised);
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, at);
      }
      if (!::IsWindow(self)) return;
      CWindowDC dc(this);
      DrawButtons(&dc, kMax, kPressed);
      break;
    }
    case kMin: {
      // As a command, not a plain minimise: a window may take it for
      // something else (the photo window steps down a size).
      const HWND self = m_hWnd;
      SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
      if (!::IsWindow(self)) return;
      CWindowDC dc(this);
      DrawButtons(&dc, kNone, kNormal);
      break;
    }
    case kNone: {
      CWindowDC dc(this);
      DrawButtons(&dc, kNone, kNormal);
      break;
    }
  }
  Invalidate(FALSE);
}

void CLoadFileBmp::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }

void CLoadFileBmp::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  CDialog::OnActivate(nState, pWndOther, bMinimized);
  OnNcPaint();
}

// The base is not called, so its own caption drawing can't cover the skin. TRUE lets the change of
// activation go ahead.
BOOL CLoadFileBmp::OnNcActivate(BOOL) {
  OnNcPaint();
  return TRUE;
}

void CLoadFileBmp::OnDestroy() {
  CDialog::OnDestroy();
  if (m_hIcon) ::DestroyIcon(m_hIcon);
  m_hIcon = nullptr;
}

// ---------------------------------------------------------------- title and icon

bool CLoadFileBmp::SetDialogIcon(HICON hIcon, int type) {
  // Setting the same icon again must not destroy it, as the handle stays in use. A null icon is
  // accepted and leaves the title bar without one.
  if (m_hIcon && m_hIcon != hIcon) ::DestroyIcon(m_hIcon);
  m_bCustomIcon = 1;
  m_hIcon = hIcon;
  SendMessage(WM_SETICON, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(hIcon));
  UpdateTitleBar();
  return true;
}

bool CLoadFileBmp::SetWindowTitle(LPCTSTR text) {
  // Null and empty both give an empty title.
  m_strTitle = (text && *text) ? text : "";
  SetWindowText(m_strTitle);
  UpdateTitleBar();
  return true;
}

bool CLoadFileBmp::EnableTitleBar(bool enable) {
  // The flag only holds back UpdateTitleBar; ordinary paints still draw the title bar. The result
  // is the new setting, not success.
  m_bTitleBar = enable;
  Invalidate(FALSE);
  return m_bTitleBar;
}

bool CLoadFileBmp::UpdateTitleBar() {
  // The title bar shows the new icon or text at once, not at the next paint.
  if (m_bTitleBar && m_hWnd && IsWindowVisible()) OnNcPaint();
  return true;
}

BOOL CLoadFileBmp::SafeMoveWindow(UINT nID, int x, int y, int cx, int cy) {
  // An unknown id gives a null child, which the other overload answers with FALSE.
  return SafeMoveWindow(GetDlgItem(static_cast<int>(nID)), x, y, cx, cy);
}

BOOL CLoadFileBmp::SafeMoveWindow(CWnd* pWnd, int x, int y, int cx, int cy) {
  if (!pWnd || !pWnd->IsWindow()) return FALSE;
  // A child asked to be 50 by 0 becomes 0 by 0, yet is still moved to x and y.
  if (cx < 1 || cy < 1) cx = cy = 0;
  pWnd->MoveWindow(x, y, cx, cy, TRUE);
  return TRUE;
}
