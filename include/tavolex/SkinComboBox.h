// CSkinComboBox: a combo box (drop-down or drop-down list) framed and
// coloured from the skin: "ComboBorder" around it, "EditText" for its text.
// UI thread; a dialog member, subclassed through data exchange.
#pragma once

#include "platform/ui/Controls.h"

class CSkinComboBox : public CComboBox {
 public:
  CSkinComboBox();

 protected:
  int OnCreate() override;
  void PreSubclassWindow() override;

 private:
  void ApplySkin();
};
