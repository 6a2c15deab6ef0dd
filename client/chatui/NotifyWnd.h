// The one-line notification with an icon that grows out of the bottom right
// corner of the work area, stays its life time and goes (life time 0: until
// clicked). At most one exists: a new one deletes the current one first.
// Created with new on the UI thread; deletes itself after its window is gone.
#pragma once

#include <map>

#include "platform/ui/Wnd.h"

class CNotifyWnd : public CWnd {
 public:
  static constexpr UINT_PTR TIMER_GROW = 1001;
  static constexpr UINT_PTR TIMER_LIFE = 1002;
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 50;

  // `icon` stays the caller's.
  CNotifyWnd(HICON icon, LPCTSTR text, int lifeSeconds);
  ~CNotifyWnd() override;

  // The notification that exists now, or null.
  static CNotifyWnd* Current();
  // The interval of an armed timer of this window, 0 when it is not armed.
  UINT TimerInterval(UINT_PTR id) const;

 protected:
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnPaint() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void PostNcDestroy() override;
  QWidget* CreateWidget(QWidget* parent) override;

 private:
  void Arm(UINT_PTR id, UINT ms);
  void Disarm(UINT_PTR id);

  HICON m_hIcon;
  CString m_text;
  COLORREF m_crBack;
  COLORREF m_crText;
  CRect m_workArea;
  int m_nLife;
  std::map<UINT_PTR, UINT> m_timers;
};
