/*
 * Implements push buttons that track the mouse and paint themselves either from shared colours or
 * from one frame of a picture strip. Mouse messages set or clear the hover flag and invalidate the
 * button; the paint request that follows reaches DrawItem, which combines that flag with the item
 * state. Cursor, sound flag, colours, key colour and default strip live in one shared resource, so
 * the static setters affect every button that uses them. Those setters do not repaint: a change
 * shows when a button is next drawn or the mouse next acts on it.
 */
#include "libs/uicontrols/BitmapButton.h"

#include "libs/uicontrols/AfcDraw.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Input.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"

namespace {

CAFCButtonResource& Shared() { return CIMImageLink::m_ButtonResource; }

HINSTANCE Widgetry() { return plat::ui::ModuleHandle("Widgetry"); }

// The owner-drawn type bits of a button style.
constexpr DWORD kOwnerDrawBits = 0x0B;

}  // namespace

// ------------------------------------------------------------ CTrueBitmapButton

CTrueBitmapButton::CTrueBitmapButton() {
  OnMessage(WM_MOUSEMOVE, &CTrueBitmapButton::OnMouseMove);
  OnMessage(WM_MOUSELEAVE, &CTrueBitmapButton::OnMouseLeave);
  OnMessage(WM_SETCURSOR, &CTrueBitmapButton::OnSetCursor);
}

void CTrueBitmapButton::PreSubclassWindow() {
  // The style message takes just the low word of the style, where the button type bits are.
  SendMessage(BM_SETSTYLE, (GetStyle() & 0xFFFF) | kOwnerDrawBits, TRUE);
  SetFont(&CIMImageLink::m_HFont);
  CButton::PreSubclassWindow();
}

bool CTrueBitmapButton::EnableSound(bool enable) {
  Shared().m_bSound = enable;
  return enable;
}

bool CTrueBitmapButton::LoadButtonCursor(HCURSOR cursor) {
  // The shared slot owns its cursor, so the previous one is destroyed on replacement. Passing null
  // empties the slot, and OnSetCursor then falls back to the default handling.
  if (Shared().m_hCursor) DestroyCursor(Shared().m_hCursor);
  Shared().m_hCursor = cursor;
  return cursor != nullptr;
}

bool CTrueBitmapButton::LoadButtonCursor(HINSTANCE module, UINT resourceId) {
  if (Shared().m_hCursor) DestroyCursor(Shared().m_hCursor);
  Shared().m_hCursor = LoadCursor(module, MAKEINTRESOURCE(resourceId & 0xFFFF));
  return Shared().m_hCursor != nullptr;
}

LRESULT CTrueBitmapButton::OnMouseMove(WPARAM, LPARAM) {
  // Only the first move of an entry counts; the kit's mouse-leave ends it.
  if (!m_bHover) {
    m_bHover = true;
    Invalidate(FALSE);
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = GetSafeHwnd();
    // A leave request is used up when it fires, so it is made anew on each entry. Without it
    // m_bHover would stay set after the mouse has gone.
    TrackMouseEvent(&track);
    if (Shared().m_bSound) AFCPlaySound(Widgetry(), "BUTTON_MOVE");
  }
  return Default();
}

LRESULT CTrueBitmapButton::OnMouseLeave(WPARAM, LPARAM) {
  m_bHover = false;
  Invalidate(FALSE);
  return 0;
}

LRESULT CTrueBitmapButton::OnSetCursor(WPARAM, LPARAM) {
  if (Shared().m_hCursor) {
    SetCursor(Shared().m_hCursor);
    // TRUE ends the handling, so the default cursor does not replace the one just set.
    return TRUE;
  }
  return Default();
}

// ---------------------------------------------------------- CNormalBitmapButton

void CNormalBitmapButton::SetColor(COLORREF c1, COLORREF c2, COLORREF c3, COLORREF c4, COLORREF c5, COLORREF c6,
                                   COLORREF c7, COLORREF c8, COLORREF c9) {
  const COLORREF colours[9] = {c1, c2, c3, c4, c5, c6, c7, c8, c9};
  for (int i = 0; i < 9; ++i) Shared().m_crColor[i] = colours[i];
}

void CNormalBitmapButton::DrawFace(CDC* pDC, COLORREF from, COLORREF to, const CRect& rect, const CRect& reference) {
  const int h = reference.Height();
  if (!pDC || h == 0) return;
  // Going from red 200 to 100 over a height of 20 gives a step of 5, so the lines run 195, 190 and
  // on to 100. Division drops the remainder: a difference of 10 over 20 rows gives step 0 and a
  // flat colour. Values stay between the two ends as long as `rect` is no taller than `reference`.
  const int stepR = (GetRValue(from) - GetRValue(to)) / h;
  const int stepG = (GetGValue(from) - GetGValue(to)) / h;
  const int stepB = (GetBValue(from) - GetBValue(to)) / h;
  int r = GetRValue(from), g = GetGValue(from), b = GetBValue(from);
  for (int i = 0; i < rect.Height(); ++i) {
    r -= stepR;
    g -= stepG;
    b -= stepB;
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, RGB(r & 0xFF, g & 0xFF, b & 0xFF));
    CPen* old = pDC->SelectObject(&pen);
    pDC->MoveTo(rect.left, rect.top + i);
    pDC->LineTo(rect.right, rect.top + i);
    // The pen is destroyed at the end of each pass, so it must not stay selected.
    pDC->SelectObject(old);
  }
}

void CNormalBitmapButton::DrawFrame(CDC* pDC, COLORREF highlight, COLORREF shadow, COLORREF outline, CRect& rect) {
  if (!pDC) return;
  CPen pen;
  pen.CreatePen(PS_SOLID, 1, outline);
  CPen* oldPen = pDC->SelectObject(&pen);
  // Without the empty brush RoundRect would fill its inside and cover the gradient drawn before
  // it.
  CGdiObject* oldBrush = pDC->SelectStockObject(NULL_BRUSH);
  pDC->RoundRect(rect.left, rect.top, rect.right, rect.bottom, 3, 3);
  pDC->SelectObject(oldPen);
  if (oldBrush) pDC->SelectObject(static_cast<HGDIOBJ>(oldBrush->GetSafeHandle()));
  rect.DeflateRect(1, 1);
  pDC->Draw3dRect(&rect, highlight, shadow);
}

void CNormalBitmapButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  if (!dc) return;
  const COLORREF* c = Shared().m_crColor;
  CRect r(dis->rcItem);
  dc->SetBkMode(TRANSPARENT);
  CRect inner = r;
  if (dis->itemState & ODS_SELECTED) {
    // Skips the hover drawing below for this paint. The next mouse move then counts as a new entry
    // in OnMouseMove, which sets the flag, asks for the leave message and may play the sound
    // again.
    m_bHover = false;
    DrawFace(dc, c[8], c[7], r, r);
    DrawFrame(dc, c[6], c[6], c[4], inner);
    dc->SetTextColor(c[3]);
  } else {
    DrawFace(dc, c[7], c[8], r, r);
    DrawFrame(dc, c[5], c[6], c[4], inner);
    dc->SetTextColor(c[2]);
  }
  if (m_bHover) {
    const COLORREF light = RGB(GetRValue(c[0]), (GetGValue(c[0]) + 100) & 0xFF, (GetBValue(c[0]) + 100) & 0xFF);
    // The border gradient fills all of `inner`, and the face is then painted back over its middle,
    // leaving two pixels of border visible. For an 80 by 24 button, inner spans (1, 1) to (79,
    // 23), core (3, 3) to (77, 21), and outer is the full button again, where the outline is
    // redrawn.
    DrawFace(dc, light, c[0], inner, inner);
    CRect core = inner;
    core.DeflateRect(2, 2);
    DrawFace(dc, c[7], c[8], core, inner);
    CRect outer = inner;
    outer.InflateRect(1, 1);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, c[4]);
    CPen* oldPen = dc->SelectObject(&pen);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->RoundRect(outer.left, outer.top, outer.right, outer.bottom, 3, 3);
    dc->SelectObject(oldPen);
    if (oldBrush) dc->SelectObject(static_cast<HGDIOBJ>(oldBrush->GetSafeHandle()));
    dc->SetTextColor(c[1]);
  }
  CString text;
  GetWindowText(text);
  dc->DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// -------------------------------------------------------- CNormalBitmapButtonEx

CNormalBitmapButtonEx::CNormalBitmapButtonEx() {
  // Reports the background as already erased, so it is not filled before DrawItem paints, which
  // would flicker.
  OnMessage(WM_ERASEBKGND, [](WPARAM, LPARAM) -> LRESULT { return 1; });
}

CNormalBitmapButtonEx::~CNormalBitmapButtonEx() {
  // The button owns its icon but not the picture in m_pImage, which must outlive its use here.
  if (m_hIcon) DestroyIcon(m_hIcon);
}

void CNormalBitmapButtonEx::PreSubclassWindow() {
  ModifyStyle(0, BS_OWNERDRAW);
  CTrueBitmapButton::PreSubclassWindow();
}

bool CNormalBitmapButtonEx::LoadButtonBitmap(CIMImage* picture, bool stretch) {
  // Null is stored as well: the call returns false, but later paints use the shared default strip.
  m_pImage = picture;
  // The key colour is copied now, so a later change of the shared one does not reach a button with
  // its own picture.
  m_crTrans = Shared().m_crTrans;
  if (!picture) return false;
  m_bStretch = stretch;
  if (!stretch) FixButtonSize();
  Invalidate(FALSE);
  return true;
}

bool CNormalBitmapButtonEx::LoadButtonBitmap(HINSTANCE, LPCTSTR, LPCTSTR, bool) { return false; }

bool CNormalBitmapButtonEx::FixButtonSize() {
  if (!m_pImage) return false;
  CIMImageHelper lock(m_pImage);
  // The strip holds five frames side by side, so a picture of 500 by 30 sizes the button to 100 by
  // 30.
  SetWindowPos(nullptr, 0, 0, m_pImage->GetWidth() / 5, m_pImage->GetHeight(), SWP_NOMOVE | SWP_NOZORDER);
  return true;
}

bool CNormalBitmapButtonEx::SetButtonIcon(HICON icon) {
  // Setting the icon already held must not destroy it, as the same handle is stored again below.
  if (m_hIcon && m_hIcon != icon) DestroyIcon(m_hIcon);
  m_hIcon = icon;
  return true;
}

bool CNormalBitmapButtonEx::SetTextColor(COLORREF colour, bool enable) {
  return ExSetTextColor(colour, colour, enable);
}

bool CNormalBitmapButtonEx::ExSetTextColor(COLORREF pressed, COLORREF other, bool enable) {
  m_crPressText = pressed;
  m_crText = other;
  m_bTextColor = enable;
  Invalidate(FALSE);
  return true;
}

bool CNormalBitmapButtonEx::SetTextBold(bool bold) {
  m_bBold = bold;
  LOGFONT lf{};
  CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)))->GetLogFont(&lf);
  lf.lfWeight = 700;
  lf.lfHeight = 12;
  // A CFont holds one handle, so the old font is released before a new one is created.
  m_Font.DeleteObject();
  m_Font.CreateFontIndirect(&lf);
  return true;
}

bool CNormalBitmapButtonEx::SetUnderline(bool underline) {
  m_bUnderline = underline;
  LOGFONT lf{};
  CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)))->GetLogFont(&lf);
  lf.lfUnderline = underline ? 1 : 0;
  m_Font.DeleteObject();
  m_Font.CreateFontIndirect(&lf);
  return true;
}

// Cuts the key-coloured pixels of the first frame out of the window's shape. The result depends on
// the picture, stretch mode and client size at the time of the call, so load and size the button
// first, and call again after a change.
bool CNormalBitmapButtonEx::SetTranColor(COLORREF colour) {
  m_crRegion = colour;
  m_bRegion = true;
  if (!m_pImage) return true;
  CIMImageHelper lock(m_pImage);
  const int w = m_pImage->GetWidth() / 5;
  const int h = m_pImage->GetHeight();
  // A stretched strip covers the whole button: the shape is the frame as it
  // is drawn there, not the frame's own size, which would cut the button (and
  // its caption) down to one frame.
  int cw = w;
  int ch = h;
  if (m_bStretch) {
    CRect client;
    GetClientRect(&client);
    if (client.Width() > 0 && client.Height() > 0) {
      cw = client.Width();
      ch = client.Height();
    }
  }
  // Only the normal state decides the shape; the other states share it.
  CRgn region;
  region.CreateRectRgn(0, 0, cw, ch);
  for (int x = 0; x < cw; ++x) {
    for (int y = 0; y < ch; ++y) {
      // Scales a button pixel back to its frame pixel. With a 100 by 30 frame on a 200 by 60
      // button, (150, 59) reads (75, 29); x stays below w, so the neighbouring frame is not
      // touched.
      if (m_pImage->GetPixel(x * w / cw, y * h / ch) != colour) continue;
      CRgn pixel;
      pixel.CreateRectRgn(x, y, x + 1, y + 1);
      region.CombineRgn(&region, &pixel, RGN_DIFF);
    }
  }
  // Detach gives the region to the window; otherwise the local object would delete it on return.
  SetWindowRgn(static_cast<HRGN>(region.Detach()), TRUE);
  return true;
}

bool CNormalBitmapButtonEx::SetStaticBitmap(HINSTANCE module, UINT resourceId) {
  if (resourceId == 0) return false;
  Shared().m_BackPic.SetLoadInfo(module, resourceId, CIMImageLink::m_bAutoLock);
  return true;
}

bool CNormalBitmapButtonEx::SetStaticBitmap(LPCTSTR fileName) {
  if (!fileName) return false;
  Shared().m_BackPic.SetLoadInfo(fileName, CIMImageLink::m_bAutoLock);
  return true;
}

// The order of the tests is the priority: a focused button under the mouse gives 3, and a disabled
// one gives 4 whatever else is set. The result is the frame's index in the strip.
int CNormalBitmapButtonEx::StateOf(UINT itemState, bool hovering) {
  if (itemState & ODS_DISABLED) return 4;
  if (itemState & ODS_SELECTED) return 1;
  if (hovering) return 3;
  if (itemState & ODS_FOCUS) return 2;
  return 0;
}

void CNormalBitmapButtonEx::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  if (!dc) return;
  CRect r;
  GetClientRect(&r);
  const int state = StateOf(dis->itemState, m_bHover);
  CRect text = r;
  // The caption is centred vertically, so lowering the top by 2 moves it down about one pixel.
  if (state == 1) text.top += 2;

  auto drawStrip = [&](CIMImage* picture, bool stretch) {
    CIMImageHelper lock(picture);
    const int sw = picture->GetWidth() / 5;
    // In a strip 500 wide, state 3 starts at 300 and takes 100 pixels. Only the stretched path
    // passes on the key colour; the other copies the frame with SRCCOPY.
    const int sx = state * sw;
    if (stretch) {
      AFCStretchImage(dc, r.left, r.top, r.Width(), r.Height(), lock.GetImage(), sx, 0, sw, picture->GetHeight(),
                      m_crTrans, false);
    } else {
      lock.BitBlt(dc, r.left, r.top, r.Width(), r.Height(), sx, 0, SRCCOPY);
    }
  };
  // A picture of its own wins over the shared strip, which is drawn stretched whatever m_bStretch
  // says.
  if (m_pImage) {
    drawStrip(m_pImage, m_bStretch);
  } else if (!Shared().m_BackPic.IsNull()) {
    m_crTrans = Shared().m_crTrans;
    drawStrip(&Shared().m_BackPic, true);
  }

  if (state == 4) {
    dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
  } else if (m_bTextColor) {
    dc->SetTextColor(state == 1 ? m_crPressText : m_crText);
  }
  if (m_hIcon) {
    // The icon covers x 6 to 21, so moving the text 23 pixels in leaves a gap of one, and the
    // caption is centred in what remains. In a button 30 high the icon's top is at 7.
    dc->DrawIconEx(r.left + 6, r.top + (r.Height() - 16) / 2, m_hIcon, 16, 16);
    text.left += 23;
  }
  dc->SetBkMode(TRANSPARENT);
  // m_Font has no font until SetTextBold or SetUnderline creates one, so it is used only while a
  // flag is set.
  CFont* font = (m_bBold || m_bUnderline) ? &m_Font : &CIMImageLink::m_HFont;
  CFont* oldFont = dc->SelectObject(font);
  CString caption;
  GetWindowText(caption);
  dc->DrawText(caption, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // Takes m_Font out of the context, since a later style call deletes it.
  dc->SelectObject(oldFont);
}
