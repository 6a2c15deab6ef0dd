/*
 * Holds the skin's colours and the controls and drawing helpers that use them. CSkinMaker reads
 * named colours from skin.ini and shares itself through a static pointer; the controls ask it by
 * name and pass a fallback, so they work without a skin. A CoolScrollBar asks its owner window to
 * paint each part, and the answer decides whether the skin or plain colours step in. CMemDC
 * buffers drawing, and CMaskBitmap draws pictures with a transparent colour.
 */
#include "include/tavolex/SkinDraw.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <cstdio>

#include "platform/sys/Path.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Input.h"
#include "platform/ui/OwnerDraw.h"

namespace {

// Writes *out only when the whole value is good, so a caller can preset its default and ignore the
// result.
bool ReadColor(const std::string& ini, const char* section, const char* key, COLORREF* out) {
  char buf[64] = {};
  GetPrivateProfileStringA(section, key, "", buf, sizeof buf, ini.c_str());
  int r = 0, g = 0, b = 0;
  // Three numbers must be read: "250,250" yields two and is refused, as is "12,300,5" by the range
  // check below.
  if (std::sscanf(buf, "%d,%d,%d", &r, &g, &b) != 3) return false;
  if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return false;
  *out = RGB(r, g, b);
  return true;
}

// The file name is added straight to the folder, which must therefore end in a separator:
// "Share/a" would give "Share/askin.ini". The native path serves only to test that the file can be
// opened; the caller gets the unconverted path, and *ini is untouched on failure.
bool SkinIniOf(LPCTSTR folder, std::string* ini) {
  if (!folder) return false;
  std::string path = std::string(folder) + "skin.ini";
  std::string native;
  if (!plat::NativePath(path, native)) return false;
  if (FILE* f = std::fopen(native.c_str(), "rb")) {
    std::fclose(f);
    *ini = path;
    return true;
  }
  return false;
}

// Paints one part with plain colours: the look both skins share.
void PaintPart(const NMCSBCUSTOMDRAW* cd, COLORREF track, COLORREF thumb, COLORREF thumbHot, COLORREF arrow,
               COLORREF arrowDown) {
  CDC* dc = CDC::FromHandle(cd->hdc);
  if (!dc) return;
  CRect r(cd->rect);
  switch (cd->uItem) {
    case CSB_PART_THUMB:
      // Hovering and dragging share one colour; the arrows below change only while pressed.
      dc->FillSolidRect(&r, (cd->uState & (CDIS_HOT | CDIS_SELECTED)) ? thumbHot : thumb);
      break;
    case CSB_PART_LINEUP:
    case CSB_PART_LINEDOWN:
      dc->FillSolidRect(&r, (cd->uState & CDIS_SELECTED) ? arrowDown : arrow);
      break;
    default:
      dc->FillSolidRect(&r, track);
      break;
  }
}

// A scroll bar that asks its window to paint it, part by part; what nobody
// paints is painted by the skin engine.
class CoolScrollBar : public QScrollBar {
 public:
  CoolScrollBar(Qt::Orientation o, HWND owner) : QScrollBar(o), m_owner(owner) {}

 protected:
  // Offers each part to the owner window first. An answer with CDRF_SKIPDEFAULT means the part is
  // painted; otherwise the shared skin paints it, or plain colours if there is no skin. The thumb
  // comes last so that it lies over the track.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    plat::ui::PainterDC dc(&painter, nullptr);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    struct Part {
      UINT item;
      QStyle::SubControl control;
    };
    const Part parts[] = {{CSB_PART_LINEUP, QStyle::SC_ScrollBarSubLine},
                          {CSB_PART_LINEDOWN, QStyle::SC_ScrollBarAddLine},
                          {CSB_PART_PAGEUP, QStyle::SC_ScrollBarSubPage},
                          {CSB_PART_PAGEDOWN, QStyle::SC_ScrollBarAddPage},
                          {CSB_PART_THUMB, QStyle::SC_ScrollBarSlider}};
    for (const Part& p : parts) {
      const QRect q = style()->subControlRect(QStyle::CC_ScrollBar, &opt, p.control, this);
      // A part that has no room in the current layout is not offered at all.
      if (q.isEmpty()) continue;
      CWnd* wnd = CWnd::FromHandle(m_owner);
      if (!wnd) return;
      NMCSBCUSTOMDRAW cd;
      cd.dwDrawStage = CDDS_ITEMPREPAINT;
      cd.nBar = orientation() == Qt::Vertical ? SB_VERT : SB_HORZ;
      cd.uItem = p.item;
      cd.uState = 0;
      // The style option names the part under the mouse. It is reported as selected while the
      // slider is held down and as hot otherwise.
      if (opt.activeSubControls & p.control) cd.uState |= isSliderDown() ? CDIS_SELECTED : CDIS_HOT;
      cd.hdc = dc.GetSafeHdc();
      // QRect's right and bottom are the last pixels inside, while a RECT's lie one past them: a
      // part 17 wide at 0 has right() 16 and needs 17 here.
      cd.rect = RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
      const LRESULT answer = plat::ui::NotifyWithReflection(wnd, NM_COOLSB_CUSTOMDRAW, &cd.hdr);
      if (answer & CDRF_SKIPDEFAULT) continue;
      // The notification has run the owner's code, so the handle is looked up again before wnd is
      // passed on.
      if (CSkinMaker::m_spSkinMaker && CWnd::FromHandle(m_owner))
        CSkinMaker::m_spSkinMaker->OnCoolSBCustromDraw(&cd.hdr, wnd);
      else
        PaintPart(&cd, RGB(230, 230, 230), RGB(160, 160, 160), RGB(120, 120, 120), RGB(200, 200, 200),
                  RGB(150, 150, 150));
    }
  }

 private:
  HWND m_owner;
};

}  // namespace

// ---- CMemDC ----

CMemDC::CMemDC(CDC* pDC, const CRect* pRect) : m_pDC(pDC) {
  if (!pDC) return;
  if (pRect)
    m_rect = *pRect;
  else
    pDC->GetClipBox(&m_rect);
  // An empty area leaves m_valid unset, and the destructor then copies nothing back.
  if (m_rect.Width() <= 0 || m_rect.Height() <= 0) return;
  if (!CreateCompatibleDC(pDC) || !m_bitmap.CreateCompatibleBitmap(pDC, m_rect.Width(), m_rect.Height())) return;
  m_oldBitmap = SelectObject(&m_bitmap);
  // What is not drawn over keeps the destination's pixels.
  BitBlt(0, 0, m_rect.Width(), m_rect.Height(), pDC, m_rect.left, m_rect.top, SRCCOPY);
  // Lets callers draw in the destination's own coordinates. For an area starting at (100, 50) the
  // origin becomes (-100, -50), so a point drawn at (100, 50) lands on the bitmap's first pixel.
  SetViewportOrg(-m_rect.left, -m_rect.top);
  m_valid = true;
}

CMemDC::~CMemDC() {
  if (!m_valid) return;
  // The origin goes back to zero first, as the copy reads its source through this DC: with the
  // shift left in, (0, 0) would not be the bitmap's corner. The destination DC must still exist
  // when this object ends, since the result reaches it only here.
  SetViewportOrg(0, 0);
  m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, 0, 0, SRCCOPY);
  SelectObject(m_oldBitmap);
}

// ---- CMaskBitmap ----

CMaskBitmap::CMaskBitmap() : m_transparent(RGB(255, 0, 255)) {}
CMaskBitmap::~CMaskBitmap() = default;

BOOL CMaskBitmap::LoadFromFile(LPCTSTR path, COLORREF transparent) {
  // The old picture is dropped before the new one is tried, so a failed load does not bring it
  // back.
  m_bitmap.DeleteObject();
  m_transparent = transparent;
  return m_bitmap.LoadFromFile(path);
}

BOOL CMaskBitmap::LoadBitmap(UINT resourceId, COLORREF transparent) {
  m_bitmap.DeleteObject();
  m_transparent = transparent;
  return m_bitmap.LoadBitmap(resourceId);
}

int CMaskBitmap::GetWidth() const { return IsLoaded() ? m_bitmap.GetSize().cx : 0; }
int CMaskBitmap::GetHeight() const { return IsLoaded() ? m_bitmap.GetSize().cy : 0; }

BOOL CMaskBitmap::Draw(CDC* pDC, int x, int y) {
  if (!pDC || !IsLoaded()) return FALSE;
  CDC mem;
  if (!mem.CreateCompatibleDC(pDC)) return FALSE;
  // The old bitmap is put back below before mem ends, which leaves m_bitmap free to be selected
  // into another DC on the next draw.
  CBitmap* old = mem.SelectObject(&m_bitmap);
  const BOOL ok = pDC->BitBlt(x, y, GetWidth(), GetHeight(), &mem, 0, 0, SRCCOPY);
  mem.SelectObject(old);
  return ok;
}

// Draws at the picture's own size. With nothing loaded the size is 0 by 0 and DrawStretch returns
// FALSE.
BOOL CMaskBitmap::DrawTransparent(CDC* pDC, int x, int y) {
  return DrawStretch(pDC, CRect(x, y, x + GetWidth(), y + GetHeight()), TRUE);
}

// Scales the whole picture into rect. When masked, pixels of the colour given at load time are
// left out and the background shows through; otherwise every pixel is copied. An empty or reversed
// rect draws nothing and returns FALSE.
BOOL CMaskBitmap::DrawStretch(CDC* pDC, const CRect& rect, BOOL masked) {
  if (!pDC || !IsLoaded() || rect.Width() <= 0 || rect.Height() <= 0) return FALSE;
  CDC mem;
  if (!mem.CreateCompatibleDC(pDC)) return FALSE;
  CBitmap* old = mem.SelectObject(&m_bitmap);
  const BOOL ok = masked ? pDC->TransparentBlt(rect.left, rect.top, rect.Width(), rect.Height(), &mem, 0, 0,
                                               GetWidth(), GetHeight(), m_transparent)
                         : pDC->StretchBlt(rect.left, rect.top, rect.Width(), rect.Height(), &mem, 0, 0, GetWidth(),
                                           GetHeight(), SRCCOPY);
  mem.SelectObject(old);
  return ok;
}

// ---- CHotTrackButton ----

CHotTrackButton::CHotTrackButton() = default;

int CHotTrackButton::OnCreate() {
  const int r = CButton::OnCreate();
  TrackMouse();
  return r;
}

void CHotTrackButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  TrackMouse();
}

// Without tracking, Qt reports mouse moves only while a button is held, and the hover would not
// start on a plain pass of the mouse.
void CHotTrackButton::TrackMouse() {
  if (QWidget* w = GetWidget()) w->setMouseTracking(true);
}

void CHotTrackButton::OnMouseMove(UINT nFlags, CPoint point) {
  CButton::OnMouseMove(nFlags, point);
  // One leave request serves one hover. Later moves stop here, which also spares a repaint for
  // each of them; OnMouseLeave clears the flag, so the next entry asks again.
  if (m_bHover) return;
  m_bHover = TRUE;
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = m_hWnd;
  ::TrackMouseEvent(&tme);
  Invalidate(FALSE);
}

void CHotTrackButton::OnMouseLeave() {
  CButton::OnMouseLeave();
  if (!m_bHover) return;
  m_bHover = FALSE;
  Invalidate(FALSE);
}

// ---- CSkinMaker ----

CSkinMaker* CSkinMaker::m_spSkinMaker = nullptr;

// The first maker alive becomes the shared one; a second does not replace it.
CSkinMaker::CSkinMaker() {
  if (!m_spSkinMaker) m_spSkinMaker = this;
}

// Only the shared maker clears the pointer. No other maker takes its place, so the controls then
// use their fallbacks.
CSkinMaker::~CSkinMaker() {
  if (m_spSkinMaker == this) m_spSkinMaker = nullptr;
}

// Without a readable skin.ini this returns before anything changes, so the former folder and
// colours stay. With one, the old colours are cleared and not merged.
BOOL CSkinMaker::LoadSkin(LPCTSTR folder) {
  std::string ini;
  if (!SkinIniOf(folder, &ini)) return FALSE;
  m_folder = folder;
  m_colors.clear();
  char names[4096] = {};
  // A null key asks for the names of all keys in the section, each ended by a zero byte.
  const DWORD n = GetPrivateProfileStringA("Colors", nullptr, "", names, sizeof names, ini.c_str());
  // Steps from name to name over the zero byte: "EditText" has 8 letters, so the next name starts
  // 9 bytes on. An empty name or the returned length ends the walk.
  for (const char* key = names; key < names + n && *key; key += std::strlen(key) + 1) {
    COLORREF c;
    // A value that does not parse is not stored, so GetColor later answers with the caller's
    // fallback.
    if (ReadColor(ini, "Colors", key, &c)) m_colors[key] = c;
  }
  return TRUE;
}

COLORREF CSkinMaker::GetColor(LPCTSTR name, COLORREF fallback) const {
  if (!name) return fallback;
  auto it = m_colors.find(name);
  return it == m_colors.end() ? fallback : it->second;
}

// The skin can override a numbered colour by name: index 4 looks for "Color4" and, if that is
// missing, gives 250, 250, 250 from DefaultColor.
COLORREF CSkinMaker::GetColor(int index) const {
  return GetColor(("Color" + std::to_string(index)).c_str(), DefaultColor(index));
}

// The engine's numbered colours, those of a light skin: menu body, text,
// selection, greyed text, separator line and the menu's picture column.
COLORREF CSkinMaker::DefaultColor(int index) {
  switch (index) {
    case 4: return RGB(250, 250, 250);
    case 7: return RGB(0, 0, 0);
    case 13: return RGB(182, 210, 240);
    case 17: return RGB(150, 150, 150);
    case 30: return RGB(170, 170, 170);
    case 31: return RGB(222, 232, 245);
    default: return RGB(0, 0, 0);
  }
}

// The widget may be the scroll area itself or merely contain one. The window must already have its
// widget, or this returns FALSE and changes nothing.
BOOL CSkinMaker::SetupCoolScrollBar(CWnd* pWnd, CWnd*) {
  QWidget* w = pWnd ? pWnd->GetWidget() : nullptr;
  if (!w) return FALSE;
  auto* area = qobject_cast<QAbstractScrollArea*>(w);
  if (!area) area = w->findChild<QAbstractScrollArea*>();
  if (!area) return FALSE;
  // The area takes ownership of the new bars and deletes those they replace, so nothing is freed
  // here. They keep the window's handle, not the CWnd pointer, and look it up at each paint.
  area->setVerticalScrollBar(new CoolScrollBar(Qt::Vertical, pWnd->m_hWnd));
  area->setHorizontalScrollBar(new CoolScrollBar(Qt::Horizontal, pWnd->m_hWnd));
  return TRUE;
}

// Paints the part and answers CDRF_SKIPDEFAULT, which makes CoolScrollBar go on to the next part.
// Other draw stages are left to the default.
LRESULT CSkinMaker::OnCoolSBCustromDraw(NMHDR* pNMHDR, CWnd*) {
  auto* cd = reinterpret_cast<NMCSBCUSTOMDRAW*>(pNMHDR);
  if (!cd || cd->dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  PaintPart(cd, GetColor("ScrollTrack", RGB(230, 230, 230)), GetColor("ScrollThumb", RGB(160, 160, 160)),
            GetColor("ScrollThumbHot", RGB(120, 120, 120)), GetColor("ScrollArrow", RGB(200, 200, 200)),
            GetColor("ScrollArrowDown", RGB(150, 150, 150)));
  return CDRF_SKIPDEFAULT;
}

// ---- CSkinScrollBar ----

CSkinScrollBar::CSkinScrollBar()
    : m_clrTrack(RGB(230, 230, 230)),
      m_clrThumb(RGB(160, 160, 160)),
      m_clrThumbHot(RGB(120, 120, 120)),
      m_clrArrow(RGB(200, 200, 200)),
      m_clrArrowDown(RGB(150, 150, 150)) {}

CSkinScrollBar::~CSkinScrollBar() = default;

// Each colour missing or malformed in the file keeps its present value. TRUE therefore means that
// the file was found, not that it held any colours.
BOOL CSkinScrollBar::Initialize(LPCTSTR folder) {
  std::string ini;
  if (!SkinIniOf(folder, &ini)) return FALSE;
  ReadColor(ini, "ScrollBar", "Track", &m_clrTrack);
  ReadColor(ini, "ScrollBar", "Thumb", &m_clrThumb);
  ReadColor(ini, "ScrollBar", "ThumbHot", &m_clrThumbHot);
  ReadColor(ini, "ScrollBar", "Arrow", &m_clrArrow);
  ReadColor(ini, "ScrollBar", "ArrowDown", &m_clrArrowDown);
  return TRUE;
}

// Like CSkinMaker's painter, but with this object's own five colours, so one list can differ from
// the shared skin.
LRESULT CSkinScrollBar::OnCoolSBCustromDraw(NMHDR* pNMHDR, CWnd*) {
  auto* cd = reinterpret_cast<NMCSBCUSTOMDRAW*>(pNMHDR);
  if (!cd || cd->dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  PaintPart(cd, m_clrTrack, m_clrThumb, m_clrThumbHot, m_clrArrow, m_clrArrowDown);
  return CDRF_SKIPDEFAULT;
}

// ---- CSkinGroupBox ----

CSkinGroupBox::CSkinGroupBox() = default;

void CSkinGroupBox::PreSubclassWindow() {
  // The base class goes first, then the text colour is set once; a skin loaded later does not
  // change it.
  CButton::PreSubclassWindow();
  QWidget* w = GetWidget();
  if (!w) return;
  const CSkinMaker* skin = CSkinMaker::m_spSkinMaker;
  const COLORREF text = skin ? skin->GetColor("GroupText", RGB(0, 0, 0)) : RGB(0, 0, 0);
  w->setStyleSheet(QStringLiteral("color: rgb(%1,%2,%3);").arg(GetRValue(text)).arg(GetGValue(text)).arg(GetBValue(text)));
}

// ---- CSkinEdit ----

CSkinEdit::CSkinEdit() {
  // Tells the parent of each text change under the control's id. SendMessage waits, so the parent
  // has dealt with the change before this handler returns.
  OnReflect(EN_CHANGE, [this]() -> BOOL {
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_SKIN_INPUT_CHANGED, static_cast<WPARAM>(GetDlgCtrlID()), 0);
    return FALSE;
  });
}

int CSkinEdit::OnCreate() {
  const int r = CEdit::OnCreate();
  ApplySkin();
  return r;
}

void CSkinEdit::PreSubclassWindow() {
  CEdit::PreSubclassWindow();
  ApplySkin();
}

// Reached from both creation and subclassing. The style sheet is built once from the colours of
// that moment, and without a widget nothing is done.
void CSkinEdit::ApplySkin() {
  QWidget* w = GetWidget();
  if (!w) return;
  const CSkinMaker* skin = CSkinMaker::m_spSkinMaker;
  const COLORREF border = skin ? skin->GetColor("EditBorder", RGB(122, 150, 190)) : RGB(122, 150, 190);
  const COLORREF text = skin ? skin->GetColor("EditText", RGB(0, 0, 0)) : RGB(0, 0, 0);
  w->setStyleSheet(QStringLiteral("border: 1px solid rgb(%1,%2,%3); color: rgb(%4,%5,%6);")
                       .arg(GetRValue(border))
                       .arg(GetGValue(border))
                       .arg(GetBValue(border))
                       .arg(GetRValue(text))
                       .arg(GetGValue(text))
                       .arg(GetBValue(text)));
}

// ---- CSkinButton ----

CSkinButton::CSkinButton() = default;

void CSkinButton::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  const CSkinMaker* skin = CSkinMaker::m_spSkinMaker;
  // Reads the skin pointer once per paint, and lets each colour below fall back on its own when
  // the skin does not name it.
  auto color = [skin](const char* name, COLORREF fallback) { return skin ? skin->GetColor(name, fallback) : fallback; };
  dc.FillSolidRect(&r, m_bHover ? color("ButtonHot", RGB(255, 236, 170)) : color("ButtonFace", RGB(240, 240, 240)));
  CBrush frame;
  frame.CreateSolidBrush(color("ButtonBorder", RGB(122, 150, 190)));
  dc.FrameRect(&r, &frame);
  CString text;
  GetWindowText(text);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(color("ButtonText", RGB(0, 0, 0)));
  dc.DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
