/*
 * Draws push, check and radio buttons from one strip of pictures. LoadBMP sizes the button's
 * rectangle from the picture, CreateBtn makes the window at that rectangle, and MoveTo keeps the
 * two together, so loading comes before creating. Once the window is owner-drawn, DrawItem turns
 * the item state and m_bChecked into a cell, copies that cell and lays the text over it. The check
 * and radio classes only change m_bChecked on mouse release and invalidate; the drawing stays in
 * the base class.
 */
#include "game/tablebase/BmpButton.h"

#include <QPainter>

#include "platform/core/GbkText.h"

#ifndef SWP_FRAMECHANGED
#define SWP_FRAMECHANGED 0x0020
#endif

namespace {

enum Cell { kNormal = 0, kPressed = 1, kDisabled = 2, kHover = 3, kChecked = 4 };

// The picture with its magenta pixels transparent, as the colour key leaves
// them when it is drawn.
QImage Keyed(const QImage& loaded) {
  // Format_ARGB32 gives each pixel four bytes with an alpha channel, which the QRgb cast below and
  // the transparent value 0 both rely on.
  QImage img = loaded.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((line[x] & 0xFFFFFF) == 0xFF00FF) line[x] = 0;
  }
  return img;
}

}  // namespace

CBmpButton::CBmpButton() {
  m_defaultFont = new CFont;
  // 20 points at 96 dots per inch, bold.
  m_defaultFont->CreateFont(-27, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
  m_textFont = m_defaultFont;
}

CBmpButton::~CBmpButton() {
  // m_textFont may point at a caller's font, so it is only dropped; the default font is the one
  // deleted here.
  m_textFont = nullptr;
  delete m_defaultFont;
  m_defaultFont = nullptr;
}

void CBmpButton::LoadBMP(const char* path) {
  QImage loaded;
  if (path && *path) loaded.load(plat::GbkToQString(path));
  m_picture = loaded.isNull() ? QImage() : Keyed(loaded);
  // Integer division: a strip 160 pixels wide gives a right edge of 32, and up to four surplus
  // columns are never shown. A null picture has width and height 0.
  m_rcButton.right = m_picture.width() / 5;
  m_rcButton.bottom = m_picture.height();
}

BOOL CBmpButton::CreateBtn(CWnd* parent, UINT id) {
  return Create(nullptr, "", WS_CHILD | WS_VISIBLE, m_rcButton, parent, id);
}

void CBmpButton::MoveTo(int x, int y) {
  m_rcButton.MoveToXY(x, y);
  if (m_hWnd) MoveWindow(&m_rcButton, TRUE);
}

CRect CBmpButton::GetRect() const { return m_rcButton; }

void CBmpButton::SetBtnText(CString text, CFont* font, DWORD argb) {
  m_text = text;
  m_textFont = font ? font : m_defaultFont;
  m_textColour = argb;
  // The text area is measured now, from the current rectangle, so the picture must be loaded
  // first. A later LoadBMP does not update it. The overload with text alone keeps this area, the
  // font and the colour.
  m_textRect[0] = 0;
  m_textRect[1] = 0;
  m_textRect[2] = static_cast<float>(m_rcButton.Width());
  m_textRect[3] = static_cast<float>(m_rcButton.Height());
}

void CBmpButton::SetBtnText(CString text) { m_text = text; }

void CBmpButton::SetDefaultButton(int isDefault) {
  m_bDefault = isDefault;
  if (m_hWnd) Invalidate(FALSE);
}

void CBmpButton::MakeOwnerDraw() { ModifyStyle(0x1F, BS_OWNERDRAW, SWP_FRAMECHANGED); }

void CBmpButton::PreSubclassWindow() {
  CHotTrackButton::PreSubclassWindow();
  MakeOwnerDraw();
}

// The kit calls PreSubclassWindow only when it takes a window over; a button
// created here becomes owner-drawn the same way.
int CBmpButton::OnCreate() {
  const int r = CHotTrackButton::OnCreate();
  MakeOwnerDraw();
  return r;
}

int CBmpButton::CellFor(UINT itemState) const {
  // The order of the tests is the priority. A checked button that is also disabled shows cell 2,
  // and a checked one held down stays on cell 4 instead of showing cell 1.
  if (itemState & ODS_DISABLED) return kDisabled;
  if (m_bChecked) return kChecked;
  if (itemState & ODS_SELECTED) return kPressed;
  if ((itemState & ODS_HOTLIGHT) || m_bHover) return kHover;
  return kNormal;
}

// Straight into the item's context: what the parent shows under the button is
// already there, and the transparent pixels leave it.
void CBmpButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = dis ? CDC::FromHandle(dis->hDC) : nullptr;
  if (!dc) return;
  QPainter* p = dc->Painter();
  // With a strip 160 wide the cell is 32, so hover, cell 3, is read from x = 96. Without a picture
  // the cell is 0 and just the text is drawn.
  const int cell = m_picture.width() / 5;
  if (p && cell > 0) {
    p->drawImage(QRect(0, 0, m_rcButton.Width(), m_rcButton.Height()), m_picture,
                 QRect(CellFor(dis->itemState) * cell, 0, cell, m_picture.height()));
  }
  DrawButtonText(dc);
}

void CBmpButton::DrawButtonText(CDC* dc) {
  m_textLength = m_text.GetLength();
  if (m_text.IsEmpty() || !dc) return;
  QPainter* p = dc->Painter();
  if (!p) return;
  const QString text = plat::GbkToQString(static_cast<std::string>(m_text));
  m_wideText = text.toStdWString();
  // Font and pen are set on the context's shared painter, so they are saved here and put back
  // after the text.
  p->save();
  if (m_textFont && m_textFont->GetSafeHandle()) p->setFont(plat::ui::QFontOf(*m_textFont));
  // The colour is packed as ARGB while QColor takes red, green, blue, alpha. The default
  // 0xFF000000 therefore comes out as opaque black.
  p->setPen(QColor(static_cast<int>((m_textColour >> 16) & 0xFF), static_cast<int>((m_textColour >> 8) & 0xFF),
                   static_cast<int>(m_textColour & 0xFF), static_cast<int>(m_textColour >> 24)));
  p->drawText(QRectF(m_textRect[0], m_textRect[1], m_textRect[2], m_textRect[3]), Qt::AlignCenter, text);
  p->restore();
}

void CBmpButton::PostNcDestroy() {
  // With auto-delete on, the button must have been allocated with new, and no member may be
  // touched after the delete, hence the immediate return.
  if (m_autoDelete) {
    delete this;
    return;
  }
  CHotTrackButton::PostNcDestroy();
}

// ---- CBmpCheckBox ----

void CBmpCheckBox::SetCheck(int check) {
  m_bChecked = check;
  if (m_hWnd) Invalidate(FALSE);
}

void CBmpCheckBox::OnLButtonDown(UINT nFlags, CPoint point) {
  CRect r;
  GetClientRect(&r);
  if (r.PtInRect(point)) m_bPressedInside = 1;
  CBmpButton::OnLButtonDown(nFlags, point);
}

void CBmpCheckBox::OnLButtonUp(UINT nFlags, CPoint point) {
  CRect r;
  GetClientRect(&r);
  // A toggle needs both the press and the release inside the button; dragging off before letting
  // go leaves the check as it was.
  if (m_bPressedInside && r.PtInRect(point)) {
    m_bChecked = m_bChecked ? 0 : 1;
    Invalidate(FALSE);
  }
  // Cleared on every release, so a press that ended outside cannot count towards a later one.
  m_bPressedInside = 0;
  CBmpButton::OnLButtonUp(nFlags, point);
}

// ---- CBmpRadioBox ----

void CBmpRadioBox::Clear() {
  m_bChecked = 0;
  if (m_hWnd) Invalidate(FALSE);
}

void CBmpRadioBox::SetCheck(int check) {
  m_bChecked = check;
  if (m_hWnd) Invalidate(FALSE);
  // Unchecking leaves the neighbours alone, so a whole chain can be unchecked.
  if (!check) return;
  // A chain closed into a ring would never end: stop on coming back.
  for (CBmpRadioBox* b = m_pPrev; b && b != this; b = b->m_pPrev) b->Clear();
  // The two walks start at this box and go outwards. In a chain A-B-C, checking B clears A through
  // m_pPrev and C through m_pNext.
  for (CBmpRadioBox* b = m_pNext; b && b != this; b = b->m_pNext) b->Clear();
}

void CBmpRadioBox::SetPrevRadioBox(CBmpRadioBox* prev) {
  m_pPrev = prev;
  if (prev) prev->m_pNext = this;
}

void CBmpRadioBox::SetNextRadioBox(CBmpRadioBox* next) {
  m_pNext = next;
  if (next) next->m_pPrev = this;
}

void CBmpRadioBox::OnLButtonUp(UINT nFlags, CPoint point) {
  CBmpButton::OnLButtonUp(nFlags, point);
  CRect r;
  GetClientRect(&r);
  // A box that is already checked stays checked when clicked; it is cleared from code or by
  // another box of its chain.
  if (!m_bChecked && r.PtInRect(point)) SetCheck(1);
}
