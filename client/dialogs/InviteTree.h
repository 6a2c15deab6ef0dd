// CInviteTree: the friends the user may invite into a game, under one root
// item named after the first contact group, each with a check box. Friends
// come from the host's contact groups (all but the last two); each item
// carries the friend's number. Ticked friends are read back with
// GetCheckedFriends, which leaves out any that are no longer valid contacts.
//
// The tree owns its picture list. UI thread only; the dialog that holds it
// owns it.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/ListViews.h"

class IMBase;
class QObject;
class QTreeWidgetItem;

class CInviteTree : public CTreeCtrl {
 public:
  static constexpr int kImageSize = 16;

  // Fills the tree from `host`'s contact groups; `host` must outlive the
  // tree's use of GetCheckedFriends.
  void FillFriends(IMBase* host);
  void GetCheckedFriends(std::vector<DWORD>& result);

  // A left press on a friend at `point` (client co-ordinates), before the
  // tree's own handling: on the box, a ticked friend loses the caret and an
  // unticked one is selected; elsewhere on the item the tick flips, and a
  // friend left unticked is no longer selected. The root and empty space
  // are left to the tree.
  void PressFriend(CPoint point);

 private:
  QTreeWidgetItem* FriendAt(CPoint point, bool* onBox) const;

  IMBase* m_host = nullptr;
  CImageList m_images;
  std::unique_ptr<QObject> m_pressFilter;
};
