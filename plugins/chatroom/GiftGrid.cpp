/*
 * Draws one kind's pictures in a grid of equal cells and turns mouse input into a gift position.
 * The cell size is measured once, when the window is initialised, and painting, hit testing and
 * scrolling all work from it. OnMouseMove stores the cell under the mouse, and both the frame in
 * OnPaint and the click in OnLButtonDown use that stored cell. ScrollTo alone moves the scroll
 * offset, and it forgets the stored cell because another gift may now lie under the mouse.
 */
#include "plugins/chatroom/GiftGrid.h"

#include <algorithm>

#include "include/hostadd/IMBase.h"
#include "platform/ui/Dc.h"
#include "platform/ui/WinConst.h"
#include "plugins/chatroom/GiftModel.h"

namespace IMPTPChat {

namespace {
// Room around each picture in its cell, and above the pictures.
constexpr int kCellPadding = 6;
constexpr int kPictureTop = 3;
constexpr int kGridRows = 3;
constexpr COLORREF kWhite = RGB(255, 255, 255);

const DlgTemplate& GridTemplate(UINT id) {
  static DlgTemplate five, four;
  DlgTemplate& t = id == IDD_ALLGIFT ? five : four;
  // An id of 0 marks a template that is not filled yet, so each is filled on first use and shared
  // afterwards.
  if (t.id == 0) {
    t.id = id;
    t.cx = 120;
    t.cy = 90;
    t.style = WS_CHILD;
  }
  return t;
}
}  // namespace

CSize GiftPictureSize(CImageList* images) {
  int cx = 0;
  int cy = 0;
  if (images == nullptr || !images->GetIconSize(&cx, &cy)) return CSize(0, 0);
  return CSize(cx, cy);
}

CGiftGridDlg::CGiftGridDlg(UINT templateId, int columns)
    : CDialog(templateId), m_nTemplate(templateId), m_nColumns(columns) {}

CGiftGridDlg::~CGiftGridDlg() {
  if (GetSafeHwnd()) DestroyWindow();
}

// The list is stored before the window is made because OnInitDialog measures its pictures.
BOOL CGiftGridDlg::Create(CWnd* pChooser, CImageList* images) {
  m_pImages = images;
  if (m_pImages == nullptr)
    if (IMBase* host = IMBase::GetIMInstance()) m_pImages = host->GetGiftImageList(1);
  return CreateIndirect(GridTemplate(m_nTemplate), pChooser);
}

BOOL CGiftGridDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Measure();
  return TRUE;
}

void CGiftGridDlg::Measure() {
  const CSize picture = GiftPictureSize(m_pImages);
  m_nCellWidth = picture.cx + kCellPadding;
  m_nCellHeight = picture.cy + kCellPadding;
}

// The cells keep the size measured at initialisation; the scroll offset and the remembered cell
// stay too.
void CGiftGridDlg::SetImageList(CImageList* images) {
  m_pImages = images;
  if (GetSafeHwnd()) Invalidate();
}

// OnPaint covers the whole client area, so a separate erase would only add flicker.
BOOL CGiftGridDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CGiftGridDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  // Drawn off screen first, so the pictures never flicker over white.
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
  CBitmap* old = mem.SelectObject(&bitmap);
  mem.FillSolidRect(&client, kWhite);
  if (m_pImages) {
    const int count = std::min(m_pImages->GetImageCount(), kGiftsPerKind);
    for (int i = 0; i < count; ++i) {
      // With five columns, picture 7 lands in column 2, row 1.
      const int column = i % m_nColumns;
      const int row = i / m_nColumns;
      m_pImages->Draw(&mem, i, CPoint(column * m_nCellWidth, row * m_nCellHeight + kPictureTop - m_nScrollY),
                      ILD_TRANSPARENT);
    }
  }
  // The cell under the mouse, when it holds a gift.
  if (m_nHotColumn >= 0 && m_nHotRow >= 0 && m_nHotColumn + m_nHotRow * m_nColumns < kGiftsPerKind) {
    mem.Draw3dRect(m_nHotColumn * m_nCellWidth, m_nHotRow * m_nCellHeight - m_nScrollY, m_nCellWidth,
                   m_nCellHeight, kGiftCellFrame, kGiftCellFrame);
  }
  // A grid lower than its rows scrolls with the wheel; a bar at its right
  // edge shows which part is in view.
  const int content = ContentHeight();
  if (content > client.Height()) {
    // With 60 of 100 pixels in view the thumb is 36 high; at the full scroll of 40 its top is 24,
    // so it ends exactly at the bottom edge.
    const int thumb = std::max(8, client.Height() * client.Height() / content);
    const int top = (client.Height() - thumb) * m_nScrollY / std::max(1, content - client.Height());
    mem.FillSolidRect(client.right - 4, 0, 4, client.Height(), RGB(226, 232, 242));
    mem.FillSolidRect(client.right - 4, top, 4, thumb, kGiftCellFrame);
  }
  dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  // The bitmap is destroyed before mem, so it has to be selected out first.
  mem.SelectObject(old);
}

void CGiftGridDlg::OnMouseMove(UINT nFlags, CPoint point) {
  CDialog::OnMouseMove(nFlags, point);
  if (m_nCellWidth <= 0 || m_nCellHeight <= 0 || point.x < 0 || point.y < 0) return;
  // With cells of 46 pixels and no scroll, the point (100, 50) is in column 2, row 1.
  const int column = point.x / m_nCellWidth;
  const int row = (point.y + m_nScrollY) / m_nCellHeight;
  if ((column == m_nHotColumn && row == m_nHotRow) || column >= m_nColumns || row >= kGridRows) return;
  // The old cell loses its frame and the new one gets it (when it holds a
  // gift) at the next paint; the cell is remembered either way.
  m_nHotColumn = column;
  m_nHotRow = row;
  Invalidate(FALSE);
}

void CGiftGridDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  CDialog::OnLButtonDown(nFlags, point);
  // The click takes the cell remembered by the last move; its own point serves only to reject
  // clicks above or below the rows. After a scroll, clicks do nothing until the mouse moves again.
  if (m_nHotColumn < 0 || m_nHotRow < 0 || m_nCellHeight <= 0 || point.y < 0) return;
  if ((point.y + m_nScrollY) / m_nCellHeight >= kGridRows) return;
  const int position = m_nHotColumn + m_nHotRow * m_nColumns;
  // With four columns the third row holds two gifts, so its column 2 gives position 10 and is
  // ignored.
  if (position >= kGiftsPerKind) return;
  if (CWnd* chooser = GetParent())
    chooser->SendMessage(WM_COMMAND, MAKEWPARAM(ID_GIFT_CELL_FIRST + position, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

int CGiftGridDlg::ContentHeight() const {
  // Rounded up: ten gifts take two rows of five or three rows of four.
  const int rows = (kGiftsPerKind + m_nColumns - 1) / m_nColumns;
  return std::min(rows, kGridRows) * m_nCellHeight;
}

void CGiftGridDlg::ScrollTo(int y) {
  CRect client;
  GetClientRect(&client);
  const int most = std::max(0, ContentHeight() - client.Height());
  const int scroll = std::clamp(y, 0, most);
  if (scroll == m_nScrollY) return;
  m_nScrollY = scroll;
  m_nHotColumn = -1;
  m_nHotRow = -1;
  Invalidate(FALSE);
}

BOOL CGiftGridDlg::OnMouseWheel(UINT, short zDelta, CPoint) {
  // One row a notch.
  ScrollTo(m_nScrollY - zDelta / WHEEL_DELTA * m_nCellHeight);
  return TRUE;
}

void CGiftGridDlg::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  // A taller grid can leave the old offset past the new end, so it is clamped again.
  ScrollTo(m_nScrollY);
}

BOOL CGiftGridDlg::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == GetSafeHwnd() &&
      (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_F5))
    return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

}  // namespace IMPTPChat
