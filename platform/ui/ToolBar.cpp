/*
 * Runs a toolbar as one window that lays out, paints and tracks its own buttons, which are entries
 * in m_buttons and not child windows. GetItemRect is the single source of their geometry, for
 * painting and, through HitButton, for the mouse. Mouse handlers keep two indexes, m_hot and
 * m_pressed, and OnPaint turns them into raised or sunken edges. A completed click goes to the
 * owner as WM_COMMAND.
 */
#include "platform/ui/ToolBar.h"

#include <QPainter>
#include <QWidget>
#include <string>

#include "platform/ui/KitInternal.h"
#include "platform/ui/Resources.h"

namespace {
constexpr int kSeparatorWidth = 8;

// Faded and grey, as a disabled button shows its picture.
QImage Greyed(const QImage& in) {
  // This format stores a pixel as one 32-bit QRgb, which the cast of the scan line below depends
  // on.
  QImage img = in.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int g = qGray(row[x]);
      // Halving the alpha lets the background show through: opaque pure red becomes grey 87 with
      // alpha 127.
      row[x] = qRgba(g, g, g, qAlpha(row[x]) / 2);
    }
  }
  return img;
}
}  // namespace

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID) {
  if (!pParentWnd) return FALSE;
  // The CBRS_ bits describe the bar, not the window. They are kept here, where SetHot looks for
  // CBRS_TOOLTIPS, and masked out of the style given to the window.
  m_barStyle = dwStyle & CBRS_ALL;
  m_ctrlStyle = dwCtrlStyle;
  const DWORD wndStyle = (dwStyle & ~static_cast<DWORD>(CBRS_ALL)) | WS_CHILD;
  CRect rc;
  pParentWnd->GetClientRect(&rc);
  // The rectangle argument is ignored: the bar takes the parent's client width and the height of a
  // button. SetSizes only repaints, so sizes set after creation do not change the window's height.
  rc.bottom = rc.top + m_sizeButton.cy;
  if (!CWnd::CreateEx(0, nullptr, "", wndStyle, rc, pParentWnd, nID)) return FALSE;
  m_dwStyle |= dwCtrlStyle;
  return TRUE;
}

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  return CreateEx(pParentWnd, 0, dwStyle, CRect(0, 0, 0, 0), nID);
}

QWidget* CToolBar::CreateWidget(QWidget* parent) {
  QWidget* w = CWnd::CreateWidget(parent);
  // Without tracking Qt reports moves only while a button is held, and buttons would not light up
  // under a passing mouse.
  w->setMouseTracking(true);
  return w;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount) {
  if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray)) return FALSE;
  m_buttons.clear();
  int image = 0;
  for (int i = 0; i < nIDCount; ++i) {
    const UINT id = lpIDArray[i];
    // Separators take no picture, so images are numbered over the real buttons only. The ids 10,
    // ID_SEPARATOR, 11 get images 0, -1 and 1. Elsewhere a negative image is what marks a
    // separator.
    m_buttons.push_back({id, id == ID_SEPARATOR ? -1 : image});
    if (id != ID_SEPARATOR) ++image;
  }
  // Both are indexes into the old list and could point past the end of the new one.
  m_hot = m_pressed = -1;
  Invalidate(FALSE);
  return TRUE;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
  m_sizeButton = sizeButton;
  m_sizeImage = sizeImage;
  Invalidate(FALSE);
}

CWnd* CToolBar::GetOwner() const {
  if (m_owner) return CWnd::FromHandle(m_owner);
  return GetParent();
}

UINT CToolBar::GetItemID(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_buttons[static_cast<size_t>(nIndex)].id : 0;
}

int CToolBar::CommandToIndex(UINT nIDFind) const {
  for (int i = 0; i < GetCount(); ++i) {
    // Separators share one id, so searching for it finds nothing instead of the first of them.
    if (m_buttons[static_cast<size_t>(i)].id == nIDFind && nIDFind != ID_SEPARATOR) return i;
  }
  return -1;
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  if (!lpRect) return;
  *lpRect = RECT();
  int x = 0;
  for (int i = 0; i < GetCount(); ++i) {
    const int w = m_buttons[static_cast<size_t>(i)].image < 0 ? kSeparatorWidth : m_sizeButton.cx;
    if (i == nIndex) {
      *lpRect = CRect(x, 0, x + w, m_sizeButton.cy);
      return;
    }
    // Items stand side by side without gaps. With buttons 24 wide, a button, a separator and a
    // button start at 0, 24 and 32.
    x += w;
  }
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL) const {
  CRect last;
  // The right edge of the last item is the width of the bar. With no items the index is -1, the
  // rectangle stays empty and the width is 0.
  GetItemRect(GetCount() - 1, &last);
  return CSize(last.right, m_sizeButton.cy);
}

void CToolBar::EnableButton(UINT nID, BOOL bEnable) {
  const int i = CommandToIndex(nID);
  if (i < 0) return;
  m_buttons[static_cast<size_t>(i)].enabled = bEnable != FALSE;
  Invalidate(FALSE);
}

BOOL CToolBar::IsButtonEnabled(UINT nID) const {
  const int i = CommandToIndex(nID);
  return i >= 0 && m_buttons[static_cast<size_t>(i)].enabled ? TRUE : FALSE;
}

LRESULT CToolBar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TB_SETIMAGELIST: {
      // The bar only swaps the handle and gives the previous one back to the sender; it frees
      // neither.
      HIMAGELIST old = m_images;
      m_images = reinterpret_cast<HIMAGELIST>(lParam);
      Invalidate(FALSE);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(m_images);
    case TB_ENABLEBUTTON:
      EnableButton(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)));
      return TRUE;
    case WM_COMMAND:
      // What the bar is told goes on to its owner.
      if (CWnd* owner = GetOwner()) return owner->SendMessage(message, wParam, lParam);
      return 0;
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

void CToolBar::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  QPainter* p = dc.Painter();
  if (!p) return;
  // A handler may paint its own background and answer nonzero; otherwise the palette's button
  // colour fills the bar.
  if (!SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0)) {
    p->fillRect(QRect(0, 0, client.Width(), client.Height()), GetWidget()->palette().color(QPalette::Button));
  }
  const bool flat = (m_dwStyle & TBSTYLE_FLAT) || (m_ctrlStyle & TBSTYLE_FLAT);
  for (int i = 0; i < GetCount(); ++i) {
    const Button& b = m_buttons[static_cast<size_t>(i)];
    CRect r;
    GetItemRect(i, &r);
    if (b.image < 0) {
      if (flat) {
        // Draws a groove two pixels wide in the middle: a separator from 24 to 32 has it at 27 and
        // 28. In a bar that is not flat the separator is just a gap.
        const int mid = (r.left + r.right) / 2;
        dc.Draw3dRect(mid - 1, r.top + 2, 2, r.Height() - 4, RGB(128, 128, 128), RGB(255, 255, 255));
      }
      continue;
    }
    // A held button looks sunken only while the mouse is over it, which shows that letting go
    // elsewhere will not trigger it.
    const bool pressed = i == m_pressed && i == m_hot;
    if (b.enabled && (pressed || (i == m_hot) || !flat)) {
      if (pressed) {
        dc.Draw3dRect(&r, RGB(128, 128, 128), RGB(255, 255, 255));
      } else {
        dc.Draw3dRect(&r, RGB(255, 255, 255), RGB(128, 128, 128));
      }
    }
    // A button without a picture in the list still gets its edge and still works.
    if (m_images && b.image < static_cast<int>(m_images->images.size())) {
      QImage pic = m_images->images[static_cast<size_t>(b.image)];
      if (!b.enabled) pic = Greyed(pic);
      // Centres the picture, then shifts it by one pixel while pressed: 16 wide in a button of 24
      // starts at 4, or at 5 when pressed.
      const int x = r.left + (r.Width() - pic.width()) / 2 + (pressed ? 1 : 0);
      const int y = r.top + (r.Height() - pic.height()) / 2 + (pressed ? 1 : 0);
      p->drawImage(x, y, pic);
    }
  }
}

int CToolBar::HitButton(CPoint point) const {
  for (int i = 0; i < GetCount(); ++i) {
    // Separators are passed over, but disabled buttons are returned, so they can show a tooltip;
    // callers check enabled themselves.
    if (m_buttons[static_cast<size_t>(i)].image < 0) continue;
    CRect r;
    GetItemRect(i, &r);
    if (r.PtInRect(point)) return i;
  }
  return -1;
}

void CToolBar::SetHot(int index) {
  // Mouse moves arrive constantly, so nothing is repainted until the button under the mouse
  // changes.
  if (index == m_hot) return;
  m_hot = index;
  QString tip;
  if (index >= 0 && (m_barStyle & CBRS_TOOLTIPS)) {
    std::string text;
    if (plat::ui::LoadStringResource(AfxGetResourceHandle(), m_buttons[static_cast<size_t>(index)].id, text)) {
      // The tip is the part after the first newline, so "Open a file\nOpen" shows "Open"; a text
      // without a newline is shown whole.
      const size_t nl = text.find('\n');
      tip = plat::ui::detail::ToQ((nl == std::string::npos ? text : text.substr(nl + 1)).c_str());
    }
  }
  // An empty tip is set as well, which removes that of the button just left.
  if (QWidget* w = GetWidget()) w->setToolTip(tip);
  Invalidate(FALSE);
}

void CToolBar::OnLButtonDown(UINT, CPoint point) {
  const int i = HitButton(point);
  m_pressed = i >= 0 && m_buttons[static_cast<size_t>(i)].enabled ? i : -1;
  SetHot(i);
  // SetHot does nothing when the button is already hot, the usual case for a click, so the sunken
  // look needs its own repaint.
  Invalidate(FALSE);
}

void CToolBar::OnLButtonUp(UINT, CPoint point) {
  const int was = m_pressed;
  m_pressed = -1;
  Invalidate(FALSE);
  // A click counts only when the button goes down and comes up over the same item.
  if (was < 0 || HitButton(point) != was) return;
  const Button b = m_buttons[static_cast<size_t>(was)];
  // The button may have been disabled while it was held down.
  if (!b.enabled) return;
  if (CWnd* owner = GetOwner()) {
    // Sent last, with m_pressed already cleared, so the owner's handler may change the buttons:
    // nothing here reads them afterwards.
    owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(b.id), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
  }
}

void CToolBar::OnMouseMove(UINT, CPoint point) { SetHot(HitButton(point)); }

// m_pressed is left as it is, so a button still held sinks again when the mouse returns to it.
void CToolBar::OnMouseLeave() { SetHot(-1); }
