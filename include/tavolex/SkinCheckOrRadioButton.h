// CSkinCheckOrRadioButton: a check box or radio button (by its style) painted
// from the skin: a square box or a round one framed in "CheckBorder", its
// mark in "CheckMark", its caption in "CheckText", all on whatever lies behind
// it. It keeps the control's own behaviour: clicks, checks, radio groups.
//
// UI thread; a dialog member, attached to the template's control by
// subclassing (data exchange) or created with Create.
#pragma once

#include "platform/ui/Controls.h"

class CSkinCheckOrRadioButton : public CButton {
 public:
  CSkinCheckOrRadioButton();

  // The side of the box, in pixels.
  static constexpr int kBoxSize = 13;

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};
