/*
 * Paints a check box or radio button in the skin's colours: a box or circle at the left, its mark,
 * then the caption. OnPaint works it all out afresh from the window's style, check state and text.
 * Colours come from the shared CSkinMaker, or from fixed values when there is none; a disabled
 * button uses fixed greys and does not ask the skin.
 */
#include "include/tavolex/SkinCheckOrRadioButton.h"

#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Gdi.h"

namespace {

COLORREF SkinColour(const char* name, COLORREF fallback) {
  const CSkinMaker* skin = CSkinMaker::m_spSkinMaker;
  return skin ? skin->GetColor(name, fallback) : fallback;
}

}  // namespace

CSkinCheckOrRadioButton::CSkinCheckOrRadioButton() = default;

void CSkinCheckOrRadioButton::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The button type is a number within the style, not a set of flags, so it is masked out and
  // compared whole.
  const UINT type = GetStyle() & BS_TYPEMASK;
  const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  const bool enabled = IsWindowEnabled() != FALSE;
  const COLORREF border = enabled ? SkinColour("CheckBorder", RGB(90, 120, 170)) : RGB(160, 160, 160);
  const COLORREF mark = enabled ? SkinColour("CheckMark", RGB(30, 60, 120)) : RGB(160, 160, 160);
  const COLORREF text = enabled ? SkinColour("CheckText", RGB(0, 0, 0)) : RGB(128, 128, 128);

  // Centres the box in the height: a client area 21 high and a box of 13 would put the top at 4.
  const int top = client.top + (client.Height() - kBoxSize) / 2;
  const CRect box(client.left, top, client.left + kBoxSize, top + kBoxSize);
  CPen pen(PS_SOLID, 1, border);
  CBrush white(RGB(255, 255, 255));
  CPen* oldPen = dc.SelectObject(&pen);
  CBrush* oldBrush = dc.SelectObject(&white);
  if (radio)
    dc.Ellipse(box.left, box.top, box.right, box.bottom);
  else
    dc.Rectangle(&box);
  if (GetCheck() == BST_CHECKED) {
    CBrush fill(mark);
    CPen markPen(PS_SOLID, 1, mark);
    dc.SelectObject(&fill);
    dc.SelectObject(&markPen);
    CRect inner = box;
    inner.DeflateRect(3, 3);
    if (radio)
      dc.Ellipse(inner.left, inner.top, inner.right, inner.bottom);
    else
      dc.Rectangle(&inner);
    // The mark's brush and pen end with this block: out of the DC first.
    dc.SelectObject(&white);
    dc.SelectObject(&pen);
  }
  // The pen and brush are locals, so the DC gets its old ones back before they go.
  dc.SelectObject(oldBrush);
  dc.SelectObject(oldPen);

  CString caption;
  GetWindowText(caption);
  CRect textRect = client;
  textRect.left = box.right + 4;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(text);
  if (CFont* font = GetFont()) dc.SelectObject(font);
  dc.DrawText(caption, &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}
