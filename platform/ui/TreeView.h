// A view whose window is a tree control: a pane a splitter (or any parent)
// makes from its run-time class, that shows and walks items as the tree does
// (GetTreeCtrl is the view itself). It gets OnInitialUpdate once, on the
// first WM_INITIALUPDATE after it is created. UI thread; the splitter or the
// creator owns it.
#pragma once

#include "platform/ui/Dc.h"
#include "platform/ui/ListViews.h"

// The creation parameters a view may change before its window is made.
struct CREATESTRUCT {
  LPVOID lpCreateParams = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  LPCSTR lpszName = nullptr;
  LPCSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

class CTreeView : public CTreeCtrl {
 public:
  CTreeView();
  CTreeCtrl& GetTreeCtrl() { return *this; }
  const CTreeCtrl& GetTreeCtrl() const { return *this; }

  // The window is a tree with WS_CHILD | WS_VISIBLE | WS_BORDER and the style
  // given (PreCreateWindow may change it).
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
              UINT nID) override;
  // Once the view is in place; the base repaints.
  virtual void OnInitialUpdate();

 protected:
  // The base draws nothing (the tree draws its items).
  virtual void OnDraw(CDC* pDC);
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);

 private:
  bool m_initialUpdateDone = false;
};
