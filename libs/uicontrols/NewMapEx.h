// CNewMapEx: a small tip window sized to its one-line text, on a pale yellow
// face with a black frame. UI thread only; the creator owns it.
#pragma once

#include "platform/ui/Wnd.h"

class CNewMapEx : public CWnd {
 public:
  // A visible, empty child of `pParent` with that id, on top of its siblings;
  // false when it cannot be made.
  BOOL CreateTipWnd(CWnd* pParent, UINT nID);
  // The text measured in the skin's font, plus 6 each way; an empty text is
  // 0 x 0 and hides the window. With `reposition` the window takes the size
  // where it stands and shows.
  CSize SetTipText(LPCTSTR text, BOOL reposition = TRUE);
  void GetFixSize(CSize& size) const { size = m_size; }

 protected:
  void OnPaint() override;

  CString m_strText;
  CSize m_size;
};
