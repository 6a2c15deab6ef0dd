// The skinned tip panel that slides up from below the bottom right corner of
// the screen, shows a text and an optional link, and slides away after its
// life time or when closed. Created with new on the UI thread, owned by no
// one; deletes itself after its window is gone.
#pragma once

#include <map>

#include "client/chatui/controls/TransparentStatic.h"
#include "libs/uicontrols/BitmapButton.h"
#include "platform/ui/Wnd.h"

class CImTipWnd : public CWnd {
 public:
  static constexpr UINT_PTR TIMER_SLIDE_IN = 8000;
  static constexpr UINT_PTR TIMER_SLIDE_OUT = 8001;
  static constexpr UINT_PTR TIMER_LIFE = 8002;
  static constexpr UINT IDC_TIP_CLOSE = 3000;
  static constexpr UINT IDC_TIP_LINK = 3001;
  static constexpr UINT IDC_TIP_TEXT = 3002;
  static constexpr UINT IDC_TIP_LINKTEXT = 3003;
  static constexpr int kStep = 20;
  // The program's cursor over the window outside its text.
  static constexpr UINT IDC_TIP_CURSOR = 588;

  // `number` is kept for the caller and has no effect.
  CImTipWnd(CWnd* parent, int lifeSeconds, int number, LPCTSTR text, LPCTSTR linkTarget, LPCTSTR linkCaption,
            bool showLinkButton);
  ~CImTipWnd() override;

  // The interval of an armed timer of this window, 0 when it is not armed.
  UINT TimerInterval(UINT_PTR id) const;
  // The client rectangle less the margins: clicks here follow the link.
  CRect TextArea() const;
  // The cursor shown over the window outside its text; null when the program
  // has no such resource.
  HCURSOR TipCursor() const { return m_hTipCursor; }

 protected:
  int OnCreate() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
  QWidget* CreateWidget(QWidget* parent) override;

 private:
  void Arm(UINT_PTR id, UINT ms);
  void Disarm(UINT_PTR id);
  void SlideOut();
  void OpenLink();

  CWnd* m_pParent;
  int m_nLife;
  int m_nNumber;
  CString m_text;
  CString m_linkTarget;
  CString m_linkCaption;
  bool m_bShowLinkButton;
  CRect m_rcWindow;
  CSize m_screen;
  CNormalBitmapButtonEx m_btClose;
  CNormalBitmapButtonEx m_btLink;
  CTransparentStatic m_stText;
  CTransparentStatic m_stLink;
  std::map<UINT_PTR, UINT> m_timers;
  HCURSOR m_hTipCursor = nullptr;  // owned
};
