/*
 * Draws push, check and radio buttons from one picture that holds five equal frames side by side.
 * LoadBMP reads the picture and sets the button rectangle from it, MoveTo sets the position, and
 * CreateBtn makes the window from that rectangle, so the picture is loaded before the window is
 * created. On a paint, DrawItem asks FrameFor for the frame, stretches it over the client area and
 * lays the text on top. The check and radio boxes only change m_checked, which FrameFor turns into
 * the fifth frame.
 */
#include "game/skinui/BmpButton.h"

#include <QPainter>

#include "game/skinui/TableskinResources.h"
#include "platform/core/GbkText.h"

IMPLEMENT_DYNCREATE(CBmpButton, CObject)
IMPLEMENT_DYNCREATE(CBmpCheckBox, CBmpButton)
IMPLEMENT_DYNCREATE(CBmpRadioBox, CBmpButton)

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);

// The values are positions in the strip: DrawItem multiplies them by the frame width, so their
// order must match the picture.
enum Frame { kNormal = 0, kPressed = 1, kDisabled = 2, kHover = 3, kChecked = 4 };

}  // namespace

// ---- CBmpButton ----

CBmpButton::CBmpButton() {
  m_defaultFont = new CFont;
  // 20 points at 96 dots per inch; a machine without the face falls back to
  // a sans-serif face with the characters.
  m_defaultFont->CreateFont(-27, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
  // The text font is borrowed. Comparing it with m_defaultFont is how the clean-up code tells the
  // button's own font from a caller's.
  m_textFont = m_defaultFont;
}

CBmpButton::~CBmpButton() {
  if (m_textFont == m_defaultFont) m_textFont = nullptr;
  delete m_defaultFont;
}

void CBmpButton::LoadBMP(const char* path) {
  // The old picture goes first, so a null path or a failed load leaves no picture and a 0 x 0
  // rectangle instead of the previous one.
  m_picture.DeleteObject();
  // Skin paths are relative to the program folder, as given files are.
  if (path) m_picture.LoadFromFile(tableskin::GivenFile(path).c_str());
  const CSize size = m_picture.GetSafeHandle() ? m_picture.GetSize() : CSize(0, 0);
  // Whole-number division drops a remainder: a picture 203 wide gives a button 40 wide. The top
  // left corner stays where MoveTo put it.
  m_rcButton.right = m_rcButton.left + size.cx / 5;
  m_rcButton.bottom = m_rcButton.top + size.cy;
}

void CBmpButton::LoadBMP(UINT id) {
  tableskin::LoadBitmapResource(m_picture, id);
  const CSize size = m_picture.GetSafeHandle() ? m_picture.GetSize() : CSize(0, 0);
  m_rcButton.right = m_rcButton.left + size.cx / 5;
  m_rcButton.bottom = m_rcButton.top + size.cy;
}

BOOL CBmpButton::CreateBtn(CWnd* parent, UINT id) {
  return Create(nullptr, "", WS_CHILD | WS_VISIBLE, m_rcButton, parent, id);
}

void CBmpButton::MoveTo(int x, int y) {
  // The position is kept even without a window, so a call before CreateBtn decides where the
  // window appears.
  m_rcButton.MoveToXY(x, y);
  if (m_hWnd) MoveWindow(&m_rcButton, TRUE);
}

void CBmpButton::SetBtnText(CString text, CFont* font, DWORD argb) {
  m_text = text;
  m_textFont = font ? font : m_defaultFont;
  m_textColour = argb;
  // The text area is a snapshot of the present button size. Load the picture first; a later
  // LoadBMP does not adjust it.
  SetBtnTextRect(0, 0, static_cast<float>(m_rcButton.Width()), static_cast<float>(m_rcButton.Height()));
}

void CBmpButton::SetBtnText(CString text) { m_text = text; }

void CBmpButton::SetBtnTextRect(float x, float y, float width, float height) {
  m_textRect[0] = x;
  m_textRect[1] = y;
  m_textRect[2] = width;
  m_textRect[3] = height;
}

void CBmpButton::LoadTextOnAspect(const CString& text, CFont* font, COLORREF& colour) {
  m_aspectText = text;
  m_aspectFont = font;
  m_aspectColour = colour;
}

void CBmpButton::SetButtonInfo(_ButtonInfo* info) {
  // The structure is copied, so the caller's may go afterwards. Null keeps the present binding.
  if (info) m_info = *info;
}

void CBmpButton::SetDefaultButton(BOOL isDefault) {
  m_default = isDefault;
  if (m_hWnd) Invalidate(FALSE);
}

// Button types are numbers in the low style bits, not separate flags, so the old type is cleared
// first. Otherwise a group box (7) combined with BS_OWNERDRAW (11) would give 15.
void CBmpButton::MakeOwnerDraw() { ModifyStyle(0x1F, BS_OWNERDRAW, SWP_FRAMECHANGED); }

void CBmpButton::PreSubclassWindow() {
  CHotTrackButton::PreSubclassWindow();
  MakeOwnerDraw();
}

// The kit calls PreSubclassWindow only when a window is taken over; a button
// created here becomes owner-drawn the same way.
int CBmpButton::OnCreate() {
  const int r = CHotTrackButton::OnCreate();
  MakeOwnerDraw();
  return r;
}

// The order of the tests is the priority: a disabled box shows the disabled frame even when
// checked, and a checked one shows neither press nor hover.
int CBmpButton::FrameFor(UINT itemState) const {
  if (itemState & ODS_DISABLED) return kDisabled;
  if (m_checked) return kChecked;
  if (itemState & ODS_SELECTED) return kPressed;
  if ((itemState & ODS_HOTLIGHT) || m_bHover) return kHover;
  return kNormal;
}

// Drawn on the context of the paint: what the window shows under the button
// is already there, so the magenta pixels the key leaves out show it.
void CBmpButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = dis ? CDC::FromHandle(dis->hDC) : nullptr;
  if (!dc) return;
  CRect r;
  GetClientRect(&r);
  if (m_picture.GetSafeHandle() && r.Width() > 0 && r.Height() > 0) {
    const CSize size = m_picture.GetSize();
    const int frameWidth = size.cx / 5;
    if (frameWidth > 0) {
      CDC mem;
      if (mem.CreateCompatibleDC(dc)) {
        CBitmap* old = mem.SelectObject(&m_picture);
        // The source x is the frame number times the frame width: hover (3) with frames 40 wide
        // starts at 120. The frame is stretched when the client area has another size.
        dc->TransparentBlt(0, 0, r.Width(), r.Height(), &mem, FrameFor(dis->itemState) * frameWidth, 0, frameWidth,
                           size.cy, kKey);
        // The picture must leave the memory DC before that DC ends, as a bitmap can be selected
        // into only one DC at a time.
        mem.SelectObject(old);
      }
    }
  }
  DrawButtonText(dc);
}

void CBmpButton::DrawButtonText(CDC* dc) {
  m_textLength = m_text.GetLength();
  if (m_text.IsEmpty() || !dc) return;
  QPainter* p = dc->Painter();
  if (!p) return;
  // The painter belongs to the DC being drawn, so font and pen are put back afterwards.
  p->save();
  if (m_textFont && m_textFont->GetSafeHandle()) p->setFont(plat::ui::QFontOf(*m_textFont));
  // The colour is ARGB with red above blue, the reverse of a COLORREF: 0x80FF0000 is
  // half-transparent red.
  p->setPen(QColor(static_cast<int>((m_textColour >> 16) & 0xFF), static_cast<int>((m_textColour >> 8) & 0xFF),
                   static_cast<int>(m_textColour & 0xFF), static_cast<int>(m_textColour >> 24)));
  p->drawText(QRectF(m_textRect[0], m_textRect[1], m_textRect[2], m_textRect[3]), Qt::AlignCenter,
              plat::GbkToQString(static_cast<std::string>(m_text)));
  p->restore();
}

void CBmpButton::OnRButtonDown(UINT nFlags, CPoint point) {
  if (m_info.window && m_info.window == m_hWnd) {
    CMenu menu;
    if (menu.LoadMenu(m_info.menu & 0xFFFF)) {
      if (CMenu* sub = menu.GetSubMenu(0)) {
        CPoint screen = point;
        ClientToScreen(&screen);
        // The handle is copied to a local because a menu command may destroy the window, and with
        // m_autoDelete the object too; no member may be read before the IsWindow test.
        const HWND self = m_hWnd;
        sub->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
        if (!::IsWindow(self)) return;  // the button went while its menu ran
      }
      menu.DestroyMenu();
    }
  }
  CHotTrackButton::OnRButtonDown(nFlags, point);
}

void CBmpButton::OnSize(UINT nType, int cx, int cy) {
  CHotTrackButton::OnSize(nType, cx, cy);
  Invalidate(FALSE);
}

void CBmpButton::OnSizing(UINT fwSide, LPRECT pRect) {
  CHotTrackButton::OnSizing(fwSide, pRect);
  Invalidate(FALSE);
}

void CBmpButton::OnDestroy() {
  if (m_textFont == m_defaultFont) m_textFont = nullptr;
  delete m_defaultFont;
  // Cleared so that the destructor, which deletes the same pointer, does not free the font twice.
  m_defaultFont = nullptr;
  m_picture.DeleteObject();
  CHotTrackButton::OnDestroy();
}

void CBmpButton::PostNcDestroy() {
  if (m_autoDelete) {
    // The object is gone after this, so the function returns without touching the base class.
    delete this;
    return;
  }
  CHotTrackButton::PostNcDestroy();
}

// ---- CBmpCheckBox ----

CBmpCheckBox::CBmpCheckBox() = default;
CBmpCheckBox::~CBmpCheckBox() = default;

void CBmpCheckBox::SetCheck(int check) {
  m_checked = check;
  if (m_hWnd) Invalidate(FALSE);
}

void CBmpCheckBox::OnLButtonDown(UINT nFlags, CPoint point) {
  CRect r;
  GetClientRect(&r);
  if (r.PtInRect(point)) m_pressedInside = 1;
  CBmpButton::OnLButtonDown(nFlags, point);
}

void CBmpCheckBox::OnLButtonUp(UINT nFlags, CPoint point) {
  CRect r;
  GetClientRect(&r);
  // Only a press and a release that both fall inside toggle the box. The toggle comes before the
  // base handler, so code run from there already sees the new state.
  if (m_pressedInside && r.PtInRect(point)) {
    m_checked = m_checked ? 0 : 1;
    Invalidate(FALSE);
  }
  m_pressedInside = 0;
  CBmpButton::OnLButtonUp(nFlags, point);
}

// ---- CBmpRadioBox ----

CBmpRadioBox::CBmpRadioBox() = default;
CBmpRadioBox::~CBmpRadioBox() = default;

void CBmpRadioBox::SetCheck(int check) {
  m_checked = check;
  if (m_hWnd) Invalidate(FALSE);
  if (!check) return;
  // Each walk ends only at a null link, so a closed ring would never finish. The links are plain
  // pointers: the boxes of a chain must live as long as it is used.
  for (CBmpRadioBox* b = m_prev; b; b = b->m_prev) b->Uncheck();
  for (CBmpRadioBox* b = m_next; b; b = b->m_next) b->Uncheck();
}

void CBmpRadioBox::SetPrevRadioBox(CBmpRadioBox* prev) {
  m_prev = prev;
  // Both directions are set here, so one call per neighbouring pair is enough.
  if (prev) prev->m_next = this;
}

void CBmpRadioBox::SetNextRadioBox(CBmpRadioBox* next) {
  m_next = next;
  if (next) next->m_prev = this;
}

void CBmpRadioBox::OnLButtonUp(UINT nFlags, CPoint point) {
  CBmpButton::OnLButtonUp(nFlags, point);
  // A box that is already checked stays checked; only checking another box of the chain, or
  // SetCheck(0), clears it.
  if (!m_checked) SetCheck(1);
}
