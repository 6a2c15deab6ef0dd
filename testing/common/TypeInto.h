// A person filling in a control of a shown window with the keyboard: the
// text typed into a box in place of what it held, an entry of a list chosen
// with the arrow keys. Both go through the window driver's real input, so
// the control's own notifications follow as they do for a person. UI thread.
#pragma once

#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/WindowDriver.h"

namespace testing_support {

// Types `text` (the program's encoding) into control `id` of `parent` in
// place of what it held: "" once typed, else why a person could not.
inline std::string TypeInto(CWnd* parent, int id, const std::string& text) {
  std::string why = plat::ui::UserFocus(parent, id);
  if (why.empty()) why = plat::ui::UserKey(parent, "{Ctrl+A}{Backspace}");
  if (why.empty() && !text.empty()) why = plat::ui::UserKey(parent, text.c_str());
  return why;
}

// Chooses entry `index` of the list of combo box `id` of `parent`: the first
// entry, then down to the one wanted. "" once chosen, else why not.
inline std::string ChooseByKeys(CWnd* parent, int id, int index) {
  std::string why = plat::ui::UserFocus(parent, id);
  if (why.empty()) why = plat::ui::UserKey(parent, "{Home}");
  for (int i = 0; why.empty() && i < index; ++i) why = plat::ui::UserKey(parent, "{Down}");
  if (why.empty()) {
    auto* combo = dynamic_cast<CComboBox*>(parent->GetDlgItem(id));
    if (combo == nullptr || combo->GetCurSel() != index) why = "not chosen";
  }
  return why;
}

}  // namespace testing_support
