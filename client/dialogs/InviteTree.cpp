/*
 * Fills a tree with the host's contacts and reads the ticked ones back as numbers. FillFriends
 * builds the picture list and the items and hooks a filter onto the view; from then on a left
 * press passes through PressFriend first and reaches the view afterwards. The number kept as item
 * data links the two halves: GetCheckedFriends works from it and from the tick, not from the shown
 * text.
 */
#include "client/dialogs/InviteTree.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Gdi.h"

namespace {

// Hands the tree's left presses to PressFriend before the view sees them.
class PressFilter : public QObject {
 public:
  explicit PressFilter(CInviteTree* tree) : m_tree(tree) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        const QPoint at = mouse->position().toPoint();
        m_tree->PressFriend(CPoint(at.x(), at.y()));
      }
    }
    // The press is not consumed, so the view still handles it afterwards. PressFriend relies on
    // this when the box itself is hit.
    return false;
  }

 private:
  CInviteTree* m_tree;
};

}  // namespace

// Gives null for empty space and for a top-level item, recognised by its missing parent. *onBox is
// written only when a friend is found, so the caller has to preset it.
QTreeWidgetItem* CInviteTree::FriendAt(CPoint point, bool* onBox) const {
  QTreeWidget* view = View();
  if (!view) return nullptr;
  QTreeWidgetItem* item = view->itemAt(QPoint(point.x, point.y));
  if (!item || !item->parent()) return nullptr;
  // Where the view draws the box, as its style places it in the cell.
  QStyleOptionViewItem option;
  option.initFrom(view);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  option.rect = view->visualItemRect(item);
  const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
  if (onBox) *onBox = box.contains(QPoint(point.x, point.y));
  return item;
}

void CInviteTree::PressFriend(CPoint point) {
  bool onBox = false;
  QTreeWidgetItem* item = FriendAt(point, &onBox);
  if (!item) return;
  QTreeWidget* view = View();
  // Read before anything changes: this is the state at the moment of the press. Further down, a
  // true value therefore means that the friend has just been unticked.
  const bool ticked = item->checkState(0) == Qt::Checked;
  if (onBox) {
    if (ticked) {
      view->setCurrentItem(nullptr);
    } else {
      view->setCurrentItem(item);
    }
    return;  // the view toggles the box itself
  }
  item->setCheckState(0, ticked ? Qt::Unchecked : Qt::Checked);
  if (ticked) {
    item->setSelected(false);
    view->setCurrentItem(nullptr);
  }
}

void CInviteTree::FillFriends(IMBase* host) {
  m_host = host;
  // The filter is made once, so a second fill does not install another that would flip each tick
  // twice. It sits on the viewport because Qt delivers an item view's mouse events there, in the
  // co-ordinates itemAt expects.
  if (QTreeWidget* view = View(); view && !m_pressFilter) {
    m_pressFilter = std::make_unique<PressFilter>(this);
    view->viewport()->installEventFilter(m_pressFilter.get());
  }
  ModifyStyle(0, TVS_CHECKBOXES);
  m_images.DeleteImageList();
  m_images.Create(kImageSize, kImageSize, ILC_COLOR24 | ILC_MASK, 500, 3);
  if (host == nullptr) return;
  host->FillFaceImageList(&m_images);
  SetImageList(&m_images, TVSIL_NORMAL);

  // The last two groups are never offered.
  const int groups = host->GetGroupCount() - 2;
  CString rootName;
  host->GetGroupName(0, &rootName);
  const int rootImage = host->GetGroupImageIndex(1);
  HTREEITEM root = InsertItem(rootName, rootImage, rootImage, TVI_ROOT, TVI_LAST);
  // The root is a heading, not a friend: no box.
  if (QTreeWidget* view = View(); view && view->topLevelItemCount() > 0) {
    QTreeWidgetItem* top = view->topLevelItem(view->topLevelItemCount() - 1);
    top->setFlags(top->flags() & ~Qt::ItemIsUserCheckable);
    // An empty value, not Unchecked: Qt draws a box for any item whose check state holds data.
    top->setData(0, Qt::CheckStateRole, QVariant());
  }

  for (int group = 0; group < groups; ++group) {
    const int count = host->GetGroupContactCount(group);
    for (int index = 0; index < count; ++index) {
      DWORD uin = 0, face = 0;
      CString nickname;
      bool online = false;
      host->GetGroupContact(group, index, &uin, &face, &nickname, &online);
      // uin starts at 0, so an entry for which the host supplies no number is skipped.
      if (uin == 0) continue;
      int image = host->GetFaceImageIndex(static_cast<int>(face), 0);
      // A contact's own picture is appended behind the stock faces, which keeps their indexes
      // valid. If there is none, or adding it fails with -1, the stock face stays.
      if (HBITMAP own = host->GetContactFaceBitmap(uin, false, 0)) {
        const int added = m_images.Add(CBitmap::FromHandle(own), static_cast<CBitmap*>(nullptr));
        if (added >= 0) image = added;
      }
      CString text;
      text.Format("%s (%lu)", static_cast<const char*>(nickname), static_cast<unsigned long>(uin));
      HTREEITEM item = InsertItem(text, image, image, root, TVI_LAST);
      SetItemData(item, uin);
    }
    Expand(root, TVE_EXPAND);
  }
}

// Appends to `result` without clearing it. One level is enough, as the friends hang directly under
// the root.
void CInviteTree::GetCheckedFriends(std::vector<DWORD>& result) {
  HTREEITEM root = GetRootItem();
  if (root == nullptr) return;
  for (HTREEITEM item = GetChildItem(root); item != nullptr; item = GetNextSiblingItem(item)) {
    if (!GetCheck(item)) continue;
    const DWORD uin = static_cast<DWORD>(GetItemData(item));
    IMContact contact;
    if (m_host) m_host->GetContactInfo(uin, &contact);
    if (contact.isValid()) result.push_back(uin);
  }
}
