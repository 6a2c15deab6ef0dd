// IMPTPChat::CSortListCtrl: the chat room's sortable list. It is the client's
// list with its header control taken over by the drawing header as soon as
// the list is attached, so every heading is drawn with an end ellipsis and the
// sort column shows its arrow. A heading click moves the arrow to that column
// (a second click on it turns the arrow round); the rows keep their order.
//
// UI thread only. The creator owns the list; the list owns its header object.
#pragma once

#include "client/chatui/controls/SortListCtrl.h"

namespace IMPTPChat {

class CSortListCtrl : public ::CSortListCtrl {
 public:
  CSortListCtrl();

  CSortHeaderCtrl& Header() { return m_ctlHeader; }
  int GetSortColumn() const { return m_iSortColumn; }
  bool IsSortAscending() const { return m_bSortAscending; }

 protected:
  void PreSubclassWindow() override;

 private:
  // Every heading is drawn by the header object.
  void MarkHeadingsOwnerDrawn();
  void OnColumnClick(int column);
};

}  // namespace IMPTPChat
