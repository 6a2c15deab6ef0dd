// CListBoxEx: a list box the user cannot click: left-button presses and
// right-button presses and double clicks are swallowed before they reach it, so its
// selection changes only under program control. UI thread; the page that
// binds it owns it.
#pragma once

#include "platform/ui/Controls.h"

class CListBoxEx : public CListBox {
 public:
  BOOL PreTranslateMessage(MSG* pMsg) override;
};
