// The room's manager list pane: the member list pane with the managers' own
// order (owner before managers, higher rank and level first), a menu without
// management commands, and role pictures on every row. UI thread only; the
// room window owns it.
#pragma once

#include "plugins/chatroom/UserListFrame.h"

namespace IMPTPChat {

class CManaListFrame : public CUserListFrame {
 public:
  CManaListFrame();

  // The manager order (negative: the first record first).
  static int CompareManagers(LPARAM first, LPARAM second, LPARAM);

 protected:
  PFNLVCOMPARE InsertOrder() const override { return &CManaListFrame::CompareManagers; }
  PFNLVCOMPARE RefreshOrder() const override { return &CManaListFrame::CompareManagers; }
  BOOL OnInitDialog() override;
};

}  // namespace IMPTPChat
