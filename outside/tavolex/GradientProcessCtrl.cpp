/*
 * Paints a progress bar whose filled part runs from a start colour towards an end colour. The
 * setters keep the position inside the range and ask for a repaint once a window exists; painting
 * turns the position into a pixel width.
 */
#include "include/tavolex/GradientProcessCtrl.h"

#include <algorithm>

#include "platform/ui/Dc.h"

CGradientProcessCtrl::CGradientProcessCtrl() = default;

void CGradientProcessCtrl::SetRange(int lower, int upper) {
  m_lower = lower;
  m_upper = upper;
  // std::clamp needs ordered bounds, so a reversed range collapses to m_lower.
  m_pos = std::clamp(m_pos, m_lower, std::max(m_lower, m_upper));
  if (GetSafeHwnd()) Invalidate(FALSE);
}

int CGradientProcessCtrl::SetPos(int pos) {
  const int old = m_pos;
  m_pos = std::clamp(pos, m_lower, std::max(m_lower, m_upper));
  if (GetSafeHwnd()) Invalidate(FALSE);
  return old;
}

void CGradientProcessCtrl::SetColors(COLORREF start, COLORREF end, COLORREF background) {
  m_start = start;
  m_end = end;
  m_background = background;
  if (GetSafeHwnd()) Invalidate(FALSE);
}

int CGradientProcessCtrl::DoneWidth(int width) const {
  if (m_upper <= m_lower || width <= 0) return 0;
  // Multiplied in 64 bits before dividing: width 200 at 25 of 0..100 gives 50 pixels.
  return static_cast<int>(static_cast<long long>(width) * (m_pos - m_lower) / (m_upper - m_lower));
}

void CGradientProcessCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, m_background);
  const int done = DoneWidth(client.Width());
  const int span = std::max(1, client.Width() - 1);
  for (int x = 0; x < done; ++x) {
    // The span is the full width, so a half-filled bar shows only the first half of the gradient.
    auto mix = [&](int a, int b) { return a + (b - a) * x / span; };
    const COLORREF c = RGB(mix(GetRValue(m_start), GetRValue(m_end)), mix(GetGValue(m_start), GetGValue(m_end)),
                           mix(GetBValue(m_start), GetBValue(m_end)));
    dc.FillSolidRect(client.left + x, client.top, 1, client.Height(), c);
  }
}
