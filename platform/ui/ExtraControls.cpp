/*
 * Backs three MFC-style controls with Qt widgets, keeping their extra state partly in item data
 * roles and partly in members. Combo items carry image numbers and a parameter in their own roles,
 * and an icon is redrawn from the image list after an insert, a set or a change of list. The check
 * list listens to its model and compares each entry's tick with the last one recorded, so that the
 * parent hears of user ticks and not of ticks set by code. The hot-key control is a read-only edit
 * with an event filter: a key press becomes a key code and modifier bits, the text is rebuilt, and
 * then the parent is told.
 */
#include "platform/ui/ExtraControls.h"

#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>
#include <cstring>

#include "platform/ui/KitInternal.h"

using plat::ui::detail::FromQ;
using plat::ui::detail::ToQ;

namespace {
// These values live in the item itself, so they move with it when rows are inserted or removed and
// no table by index has to be kept in step.
constexpr int kExImageRole = Qt::UserRole + 31;
constexpr int kExSelImageRole = Qt::UserRole + 32;
constexpr int kExParamRole = Qt::UserRole + 33;
}  // namespace

// ---------------------------------------------------------------- CComboBoxEx

CImageList* CComboBoxEx::SetImageList(CImageList* pImageList) {
  // The previous list goes back to the caller, since the combo owns neither of them.
  CImageList* old = m_images;
  m_images = pImageList;
  if (QComboBox* c = Combo()) {
    // Without a list the icon size stays as it was; the loop below then clears the icons.
    if (pImageList) {
      int cx = 16, cy = 16;
      pImageList->GetIconSize(&cx, &cy);
      c->setIconSize(QSize(cx, cy));
    }
    for (int i = 0; i < c->count(); ++i) Refresh(i);
  }
  return old;
}

// Rebuilds one icon from the stored image number. Call it after changing that number or the list,
// because the icon is a copy and does not follow them. A negative number, a missing list or a null
// picture gives an empty icon. The selected image is stored but plays no part here.
void CComboBoxEx::Refresh(int index) {
  QComboBox* c = Combo();
  if (!c || index < 0 || index >= c->count()) return;
  const int image = c->itemData(index, kExImageRole).toInt();
  const QImage pic = m_images && image >= 0 ? m_images->Image(image) : QImage();
  c->setItemIcon(index, pic.isNull() ? QIcon() : QIcon(QPixmap::fromImage(pic)));
}

int CComboBoxEx::InsertItem(const COMBOBOXEXITEM* item) {
  QComboBox* c = Combo();
  if (!c || !item) return -1;
  const int n = c->count();
  // A negative index or one past the end appends: with three items, both -1 and 7 give position 3,
  // while 1 pushes the old item 1 down.
  const int at = (item->iItem < 0 || item->iItem > n) ? n : static_cast<int>(item->iItem);
  const QString text = (item->mask & CBEIF_TEXT) && item->pszText ? ToQ(item->pszText) : QString();
  c->insertItem(at, text);
  // Fields the mask leaves out get defaults, -1 for no picture and 0 for the parameter, so the
  // caller's unmasked values are not stored.
  c->setItemData(at, (item->mask & CBEIF_IMAGE) ? item->iImage : -1, kExImageRole);
  c->setItemData(at, (item->mask & CBEIF_SELECTEDIMAGE) ? item->iSelectedImage : -1, kExSelImageRole);
  c->setItemData(at, QVariant::fromValue<qint64>((item->mask & CBEIF_LPARAM) ? item->lParam : 0), kExParamRole);
  Refresh(at);
  return at;
}

// Returns how many items remain, not the index removed; deleting the last one left therefore gives
// 0, which is not an error.
int CComboBoxEx::DeleteItem(int iIndex) {
  QComboBox* c = Combo();
  if (!c || iIndex < 0 || iIndex >= c->count()) return CB_ERR;
  c->removeItem(iIndex);
  return c->count();
}

BOOL CComboBoxEx::GetItem(COMBOBOXEXITEM* item) const {
  QComboBox* c = Combo();
  if (!c || !item || item->iItem < 0 || item->iItem >= c->count()) return FALSE;
  const int i = static_cast<int>(item->iItem);
  if ((item->mask & CBEIF_TEXT) && item->pszText && item->cchTextMax > 0) {
    const std::string s(FromQ(c->itemText(i)));
    // The limit counts bytes of the converted text and leaves room for the NUL: with cchTextMax 4,
    // "abcdef" comes back as "abc".
    const size_t n = std::min<size_t>(s.size(), static_cast<size_t>(item->cchTextMax - 1));
    std::memcpy(item->pszText, s.data(), n);
    item->pszText[n] = '\0';
  }
  if (item->mask & CBEIF_IMAGE) item->iImage = c->itemData(i, kExImageRole).toInt();
  if (item->mask & CBEIF_SELECTEDIMAGE) item->iSelectedImage = c->itemData(i, kExSelImageRole).toInt();
  if (item->mask & CBEIF_LPARAM) item->lParam = static_cast<LPARAM>(c->itemData(i, kExParamRole).toLongLong());
  return TRUE;
}

// Changes just the fields named in the mask and leaves the others as stored, unlike InsertItem,
// which fills them with defaults.
BOOL CComboBoxEx::SetItem(const COMBOBOXEXITEM* item) {
  QComboBox* c = Combo();
  if (!c || !item || item->iItem < 0 || item->iItem >= c->count()) return FALSE;
  const int i = static_cast<int>(item->iItem);
  if ((item->mask & CBEIF_TEXT) && item->pszText) c->setItemText(i, ToQ(item->pszText));
  if (item->mask & CBEIF_IMAGE) c->setItemData(i, item->iImage, kExImageRole);
  if (item->mask & CBEIF_SELECTEDIMAGE) c->setItemData(i, item->iSelectedImage, kExSelImageRole);
  if (item->mask & CBEIF_LPARAM) c->setItemData(i, QVariant::fromValue<qint64>(item->lParam), kExParamRole);
  // Comes after the roles are written, so that a new image number shows at once.
  Refresh(i);
  return TRUE;
}

// ---------------------------------------------------------------- CCheckListBox

QWidget* CCheckListBox::CreateWidget(QWidget* parent) {
  QWidget* w = CListBox::CreateWidget(parent);
  Arm(qobject_cast<QListWidget*>(w));
  return w;
}

void CCheckListBox::PreSubclassWindow() { Arm(List()); }

namespace {
// The check state last seen for an entry: the list tells any change of an
// entry (text, size, data), and only a changed tick is the user's news.
constexpr int kSeenCheckRole = Qt::UserRole + 0x4B43;

// Tells whether the tick differs from the one recorded, and records the new one. An entry going
// from 0 to 2 returns true once; asking again returns false.
bool CheckStateMoved(QListWidgetItem* it) {
  const int now = static_cast<int>(it->checkState());
  const QVariant seen = it->data(kSeenCheckRole);
  if (seen.isValid() && seen.toInt() == now) return false;
  // Writing this role makes the list report a change again. The nested call finds the recorded
  // value equal to the current one and stops there, which keeps the handler from looping.
  it->setData(kSeenCheckRole, now);
  // An entry's first sighting is its insertion, not a tick.
  return seen.isValid();
}
}  // namespace

// Hooks the list up once. Both CreateWidget and PreSubclassWindow come through here, and the
// property on the widget stops a second pair of connections, which would double each notification.
void CCheckListBox::Arm(QListWidget* l) {
  if (!l || l->property("kitCheckList").toBool()) return;
  l->setProperty("kitCheckList", true);
  auto checkable = [l](int first, int last) {
    for (int i = first; i <= last; ++i) {
      QListWidgetItem* it = l->item(i);
      // An entry that already has the flag keeps its flags and its tick.
      if (it && !(it->flags() & Qt::ItemIsUserCheckable)) {
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
        CheckStateMoved(it);
      }
    }
  };
  checkable(0, l->count() - 1);
  QObject::connect(l->model(), &QAbstractItemModel::rowsInserted, l,
                   [this, checkable](const QModelIndex&, int first, int last) {
                     // Restores the earlier value instead of clearing it, so an insertion made
                     // while the flag is already set does not end the outer silence.
                     const bool was = m_setting;
                     m_setting = true;
                     checkable(first, last);
                     m_setting = was;
                   });
  QObject::connect(l, &QListWidget::itemChanged, l, [this](QListWidgetItem* it) {
    // The new state is recorded even while m_setting is on; otherwise a later change of text would
    // look like a tick by the user.
    if (!it || !CheckStateMoved(it)) return;
    if (!m_setting) NotifyParentCommand(CLBN_CHKCHANGE);
  });
}

void CCheckListBox::SetCheck(int nIndex, int nCheck) {
  QListWidget* l = List();
  QListWidgetItem* it = l ? l->item(nIndex) : nullptr;
  if (!it) return;
  // The list reports changes synchronously, so the flag must cover each setter below to keep
  // CLBN_CHKCHANGE from being sent for a change made by code.
  m_setting = true;
  it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
  // The third state is opened to the user's clicks only once code has set it on this entry.
  if (nCheck == 2) it->setFlags(it->flags() | Qt::ItemIsUserTristate);
  it->setCheckState(nCheck == 1 ? Qt::Checked : (nCheck == 2 ? Qt::PartiallyChecked : Qt::Unchecked));
  CheckStateMoved(it);
  m_setting = false;
}

int CCheckListBox::GetCheck(int nIndex) const {
  QListWidget* l = List();
  QListWidgetItem* it = l ? l->item(nIndex) : nullptr;
  if (!it) return LB_ERR;
  const Qt::CheckState s = it->checkState();
  return s == Qt::Checked ? 1 : (s == Qt::PartiallyChecked ? 2 : 0);
}

void CCheckListBox::Enable(int nIndex, BOOL bEnabled) {
  QListWidget* l = List();
  QListWidgetItem* it = l ? l->item(nIndex) : nullptr;
  if (!it) return;
  // Changing flags also raises itemChanged, hence the same guard as in SetCheck. The tick itself
  // is kept while the entry is disabled.
  m_setting = true;
  it->setFlags(bEnabled ? (it->flags() | Qt::ItemIsEnabled) : (it->flags() & ~Qt::ItemIsEnabled));
  m_setting = false;
}

BOOL CCheckListBox::IsEnabled(int nIndex) const {
  QListWidget* l = List();
  QListWidgetItem* it = l ? l->item(nIndex) : nullptr;
  return it && (it->flags() & Qt::ItemIsEnabled) ? TRUE : FALSE;
}

// ---------------------------------------------------------------- CHotKeyCtrl

namespace {

// Letters, digits and F1 to F12 are consecutive in both numberings, so an offset is enough:
// Qt::Key_F5 gives VK_F1 + 4. A result of 0 means there is no mapping, and TakeKey then leaves the
// hot key alone.
UINT VkOfQtKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<UINT>(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}

// Keys the hot-key control takes keystrokes of; the rest pass on.
class HotKeyFilter : public QObject {
 public:
  // As a child of the edit it watches, the filter is destroyed together with it.
  HotKeyFilter(QObject* parent, std::function<bool(int, Qt::KeyboardModifiers)> take)
      : QObject(parent), take_(std::move(take)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    // True stops the key press here; false lets it go on to the edit and from there to the dialog.
    return take_(ke->key(), ke->modifiers());
  }

 private:
  std::function<bool(int, Qt::KeyboardModifiers)> take_;
};

}  // namespace

CString CHotKeyCtrl::GetKeyName(UINT vk, BOOL) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return CString(static_cast<char>(vk), 1);
  // Names reach F24 although a key press maps only up to F12, because SetHotKey can store the
  // higher codes.
  if (vk >= VK_F1 && vk < VK_F1 + 24) return CString(("F" + std::to_string(vk - VK_F1 + 1)).c_str());
  switch (vk) {
    case VK_SPACE: return "Space";
    case VK_PRIOR: return "Page Up";
    case VK_NEXT: return "Page Down";
    case VK_END: return "End";
    case VK_HOME: return "Home";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    case 0x2D: return "Insert";
    case VK_DELETE: return "Delete";
    // A code without a name is shown by its decimal number, so 186 reads "#186"; 0 gives an empty
    // name.
    default: return vk ? CString(("#" + std::to_string(vk)).c_str()) : CString();
  }
}

QWidget* CHotKeyCtrl::CreateWidget(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  e->setObjectName(QStringLiteral("kit-hotkey"));
  // Shows a key that was set before the widget existed, when Show had no edit to write to.
  e->setText(ToQ(GetHotKeyName()));
  e->installEventFilter(new HotKeyFilter(e, [this](int k, Qt::KeyboardModifiers m) { return TakeKey(k, m); }));
  return e;
}

void CHotKeyCtrl::PreSubclassWindow() {
  // Over a template's placeholder: an edit inside it shows the key.
  QWidget* w = GetWidget();
  // An edit that is already there is reused, so a repeated call adds no second edit or layout.
  if (!w || qobject_cast<QLineEdit*>(w) || w->findChild<QLineEdit*>(QStringLiteral("kit-hotkey"))) {
    Show();
    return;
  }
  auto* e = new QLineEdit(w);
  e->setReadOnly(true);
  e->setObjectName(QStringLiteral("kit-hotkey"));
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(e);
  e->installEventFilter(new HotKeyFilter(e, [this](int k, Qt::KeyboardModifiers m) { return TakeKey(k, m); }));
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  e->show();
  Show();
}

// Finds the edit in both arrangements: the control's widget is the edit, or holds it as a named
// child. Null before there is a widget.
QLineEdit* CHotKeyCtrl::Edit() const {
  QWidget* w = GetWidget();
  if (!w) return nullptr;
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e;
  return w->findChild<QLineEdit*>(QStringLiteral("kit-hotkey"));
}

CString CHotKeyCtrl::GetHotKeyName() const {
  if (m_vk == 0 && m_mods == 0) return CString("\xCE\xDE");  // "无"
  std::string s;
  if (m_mods & HOTKEYF_CONTROL) s += "Ctrl + ";
  if (m_mods & HOTKEYF_SHIFT) s += "Shift + ";
  if (m_mods & HOTKEYF_ALT) s += "Alt + ";
  s += std::string(GetKeyName(m_vk, (m_mods & HOTKEYF_EXT) != 0));
  return CString(s);
}

QString CHotKeyCtrl::WidgetText() const { return ToQ(GetHotKeyName()); }

void CHotKeyCtrl::Show() {
  if (QLineEdit* e = Edit()) e->setText(ToQ(GetHotKeyName()));
}

// Keeps the low byte of each value so that the two fit side by side in GetHotKey. The parent is
// not notified; only TakeKey does that.
void CHotKeyCtrl::SetHotKey(WORD wVirtualKeyCode, WORD wModifiers) {
  m_vk = wVirtualKeyCode & 0xFF;
  m_mods = wModifiers & 0xFF;
  Show();
}

// Ctrl + A packs as 0x41 | (0x02 << 8), which is 0x0241.
DWORD CHotKeyCtrl::GetHotKey() const { return static_cast<DWORD>(m_vk | (m_mods << 8)); }

void CHotKeyCtrl::GetHotKey(WORD& wVirtualKeyCode, WORD& wModifiers) const {
  wVirtualKeyCode = m_vk;
  wModifiers = m_mods;
}

// True means the key is used up, which includes keys that are swallowed without changing anything;
// false passes it on.
bool CHotKeyCtrl::TakeKey(int qtKey, Qt::KeyboardModifiers mods) {
  if (!IsWindowEnabled()) return true;
  if (qtKey == Qt::Key_Tab || qtKey == Qt::Key_Backtab || qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter ||
      qtKey == Qt::Key_Escape) {
    return false;  // the dialog's keys
  }
  if (qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt || qtKey == Qt::Key_Meta) {
    return true;  // a modifier alone sets nothing
  }
  WORD vk = 0, m = 0;
  // Plain Backspace skips the mapping and leaves both values 0, which is the "none" state. With a
  // modifier it has no mapping and is swallowed.
  if (!(qtKey == Qt::Key_Backspace && mods == Qt::NoModifier)) {
    vk = static_cast<WORD>(VkOfQtKey(qtKey));
    if (vk == 0) return true;
    if (mods & Qt::ControlModifier) m |= HOTKEYF_CONTROL;
    if (mods & Qt::ShiftModifier) m |= HOTKEYF_SHIFT;
    if (mods & Qt::AltModifier) m |= HOTKEYF_ALT;
  }
  SetHotKey(vk, m);  // Backspace alone clears
  // Sent after the new key is stored, so a parent that reads it in its handler gets the new value.
  NotifyParentCommand(EN_CHANGE);
  return true;
}
