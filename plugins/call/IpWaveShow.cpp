/*
 * Turns sound samples into a line in m_bitmap and copies that bitmap to the window on paint.
 * DrawWave has DrawInto draw, sets m_bShowPending and invalidates; OnPaint uses the flag to tell a
 * requested paint from a foreign one. Data restarts the idle timer, and OnTimer comes back through
 * DrawWave with null data. The format must be set to match the data beforehand, since it decides
 * how the bytes are read.
 */
#include "plugins/call/IpWaveShow.h"

#include <cstdint>
#include <cstring>

#include "platform/ui/Dc.h"

CIpWaveShow::CIpWaveShow() {
  m_pen.CreatePen(PS_SOLID, 1, m_crLine);
  m_brush.CreateSolidBrush(m_crBack);
}

CIpWaveShow::~CIpWaveShow() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CIpWaveShow::Create(const RECT& rect, CWnd* pParent) {
  return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, pParent, 0);
}

void CIpWaveShow::SetBkColor(COLORREF colour) {
  m_crBack = colour;
  // The old brush is released before the member takes a new one. The colour shows with the next
  // drawing, as no repaint is requested here.
  m_brush.DeleteObject();
  m_brush.CreateSolidBrush(colour);
}

void CIpWaveShow::SetLineColor(COLORREF colour) {
  m_crLine = colour;
  m_pen.DeleteObject();
  m_pen.CreatePen(PS_SOLID, 1, colour);
}

int CIpWaveShow::DrawWave(CDC* pDC, const void* data, int length) {
  if (!GetSafeHwnd()) return data ? 0 : 1;
  const int result = DrawInto(pDC, data, length);
  // Nothing drawn (an unknown sample size): the last picture stays, and no
  // paint is asked for.
  if (data && m_format.wBitsPerSample != 8 && m_format.wBitsPerSample != 16) return result;
  m_bShowPending = true;
  Invalidate(FALSE);
  return result;
}

int CIpWaveShow::DrawInto(CDC* pDC, const void* data, int length) {
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  CClientDC window(this);
  CDC* reference = pDC ? pDC : &window;
  // The bitmap is kept between calls and remade only when the client size changes.
  if (!m_bitmap.GetSafeHandle() || m_size.cx != w || m_size.cy != h) {
    m_bitmap.DeleteObject();
    m_bitmap.CreateCompatibleBitmap(reference, w, h);
    m_size = CSize(w, h);
  }
  CDC mem;
  mem.CreateCompatibleDC(reference);
  CBitmap* oldBitmap = mem.SelectObject(&m_bitmap);
  CPen* oldPen = mem.SelectObject(&m_pen);
  int result = 0;
  if (data && length > 0) {
    // Setting a timer id that is already running restarts it, so the idle time counts from the
    // latest data.
    SetTimer(kIdleTimer, kIdleMs);
    const bool stereo = m_format.nChannels == 2;
    if (m_format.wBitsPerSample == 8) {
      const auto* s = static_cast<const uint8_t*>(data);
      const int64_t n = length;
      mem.FillRect(&client, &m_brush);
      mem.MoveTo(-1, h / 2);
      if (!stereo) {
        for (int x = 0; x < w; x += 2) {
          // Spreads all samples over the width: with w 200 and n 1600, x 100 reads sample 800. As
          // x stays below w, i stays below n.
          const int64_t i = x * n / w;
          // Unsigned samples rest at 128, which lands on h / 2.
          mem.LineTo(x, static_cast<int>(s[i] * h / 256));
        }
      } else {
        for (int x = 0; x < w - 1; x += 2) {
          // Clearing the lowest bit gives the first sample of a pair, 801 becoming 800, so both
          // channels of one moment are averaged.
          const int64_t i = (x * n / w) & ~int64_t{1};
          if (i + 1 >= n) break;
          mem.LineTo(x, static_cast<int>((s[i] + s[i + 1]) * h / 512));
        }
      }
      mem.LineTo(w + 1, h / 2);
    } else if (m_format.wBitsPerSample == 16) {
      const auto* s = static_cast<const int16_t*>(data);
      const int64_t n = length / 2;
      mem.FillRect(&client, &m_brush);
      mem.MoveTo(-1, h / 2);
      if (!stereo) {
        for (int x = 0; x < w; x += 2) {
          const int64_t i = x * n / w;
          // Signed samples rest at 0. With h 60, 32767 gives 29 + 30 = 59 and -32768 gives -30 +
          // 30 = 0, so the line stays inside.
          mem.LineTo(x, static_cast<int>(s[i] * h / 65535 + h / 2));
        }
      } else {
        for (int x = 0; x < w - 1; x += 2) {
          const int64_t i = (x * n / w) & ~int64_t{1};
          if (i + 1 >= n) break;
          mem.LineTo(x, static_cast<int>((s[i] + s[i + 1]) * (h / 2) / 65535 + h / 2));
        }
      }
      mem.LineTo(w + 1, h / 2);
    }
  } else {
    mem.FillRect(&client, &m_brush);
    mem.MoveTo(0, h / 2);
    mem.LineTo(w, h / 2);
    result = 1;
  }
  // Pen and bitmap outlive this DC and must be deselected: a bitmap can be in only one DC at a
  // time, and ShowBitmap selects it into another.
  mem.SelectObject(oldPen);
  mem.SelectObject(oldBitmap);
  return result;
}

void CIpWaveShow::ShowBitmap(CDC* pDC) {
  CDC mem;
  mem.CreateCompatibleDC(pDC);
  CBitmap* old = mem.SelectObject(&m_bitmap);
  pDC->BitBlt(0, 0, m_size.cx, m_size.cy, &mem, 0, 0, SRCCOPY);
  mem.SelectObject(old);
}

void CIpWaveShow::OnPaint() {
  CPaintDC dc(this);
  // A paint nobody asked for shows the idle line until the next data.
  if (!m_bShowPending || !m_bitmap.GetSafeHandle()) DrawInto(&dc, nullptr, 0);
  // Cleared so that the next paint without new data falls back to the idle line.
  m_bShowPending = false;
  ShowBitmap(&dc);
}

void CIpWaveShow::OnTimer(UINT_PTR nIDEvent) {
  // Makes the timer one-shot; the null data below does not start it again.
  KillTimer(nIDEvent);
  DrawWave(nullptr, nullptr, 0);
  CWnd::OnTimer(nIDEvent);
}

void CIpWaveShow::OnDestroy() {
  m_bitmap.DeleteObject();
  m_brush.DeleteObject();
  m_pen.DeleteObject();
  CWnd::OnDestroy();
}
