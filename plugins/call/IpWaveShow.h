// The waveform of a call's sound: a plain child window that draws the PCM
// data the device library hands over as a line over the window's width, and
// falls back to a middle line (the idle line) 150 ms after the last data.
//
// The window kit draws only in paint events: DrawWave draws into the
// off-screen bitmap and asks for a paint that shows it; any other paint
// draws the idle line, as a repaint does until the next data comes.
//
// UI thread; the call window owns it.
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Wnd.h"
#include "platform/wintypes.h"

#ifndef WAVE_FORMAT_PCM
#define WAVE_FORMAT_PCM 1
#endif

class CIpWaveShow : public CWnd {
 public:
  // The fields of the sound's format record; only the channels and the bits
  // per sample shape the drawing.
  struct Format {
    WORD wFormatTag = WAVE_FORMAT_PCM;
    WORD nChannels = 2;
    DWORD nSamplesPerSec = 16000;
    DWORD nAvgBytesPerSec = 32000;
    WORD nBlockAlign = 4;
    WORD wBitsPerSample = 16;
    WORD cbSize = 0;
  };
  static constexpr UINT_PTR kIdleTimer = 1;
  static constexpr UINT kIdleMs = 150;

  CIpWaveShow();
  ~CIpWaveShow() override;

  // A visible child without title or border.
  BOOL Create(const RECT& rect, CWnd* pParent);

  // `data` of `length` bytes (null: the idle line). 1 for the idle line, 0
  // after data, also when the bits per sample are neither 8 nor 16 (nothing
  // is drawn then).
  int DrawWave(CDC* pDC, const void* data, int length);

  void SetFormat(const Format& format) { m_format = format; }
  Format GetFormat() const { return m_format; }
  void SetBkColor(COLORREF colour);
  COLORREF GetBkColor() const { return m_crBack; }
  void SetLineColor(COLORREF colour);
  COLORREF GetLineColor() const { return m_crLine; }

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnDestroy() override;

 private:
  // Draws into the off-screen bitmap (made or remade at the client size).
  int DrawInto(CDC* pDC, const void* data, int length);
  void ShowBitmap(CDC* pDC);

  COLORREF m_crBack = RGB(241, 246, 253);
  COLORREF m_crLine = RGB(65, 120, 193);
  CPen m_pen;
  CBrush m_brush;
  CBitmap m_bitmap;
  CSize m_size;
  Format m_format;
  // A paint was asked for to show the bitmap as drawn.
  bool m_bShowPending = false;
};
