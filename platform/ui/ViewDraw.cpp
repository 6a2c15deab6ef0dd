/*
 * Paints lists, trees and their headers through Qt views while giving the control and its parent
 * the Windows owner-draw and custom-draw steps. KitView::paintEvent asks for the whole-control
 * stage and keeps the answer, drawRow hands it to DrawListRow or DrawTreeRow, and these send the
 * item stages and apply the colours and fonts that come back. A handler may destroy its control,
 * so a handle taken beforehand is tested before drawing goes on. The second half holds the control
 * methods that store what the painting reads: header item data in model roles, check marks, row
 * heights and colours.
 */
#include "platform/ui/ViewDraw.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstring>

#include "platform/ui/KitInternal.h"

using plat::ui::detail::DeliverMessage;
using plat::ui::detail::FromQ;
using plat::ui::detail::IsLive;
using plat::ui::detail::ToQ;
using plat::ui::detail::WndFromWidget;

namespace {
constexpr int kFormatRole = Qt::UserRole + 21;       // HDF_ format of a header item
constexpr int kHeaderParamRole = Qt::UserRole + 22;  // its value (HDI_LPARAM)
// The picture and the handle are kept apart: painting needs only the image, while GetItem must
// return the very handle that SetItem was given.
constexpr int kBitmapRole = Qt::UserRole + 23;       // the picture of its bitmap (HDI_BITMAP)
constexpr int kBitmapHandleRole = Qt::UserRole + 24; // the bitmap handle given
constexpr int kBitmapMargin = 6;                     // on each side of a header bitmap
}  // namespace

namespace plat::ui {

namespace {

// A null result means the control has no font of its own or there is no control.
HFONT FontHandle(const CWnd* w) {
  CFont* f = w ? w->GetFont() : nullptr;
  return f ? static_cast<HFONT>(f->GetSafeHandle()) : nullptr;
}

// The view decides selection and focus of a row itself while painting it;
// the option handed to a row does not carry them yet.
bool RowSelected(const QTreeWidget* view, const QModelIndex& index) {
  return view->selectionModel() && view->selectionModel()->isSelected(index);
}

// Compares row and parent but not column, since the current cell may lie in another column of the
// same row. The parent is needed in a tree, where rows are numbered afresh under each parent.
bool RowFocused(const QTreeWidget* view, const QModelIndex& index) {
  return view->hasFocus() && view->currentIndex().row() == index.row() && view->currentIndex().parent() == index.parent();
}

UINT ItemStateOf(const QTreeWidget* view, const QStyleOptionViewItem& option, const QModelIndex& index) {
  UINT s = 0;
  if (RowSelected(view, index)) s |= CDIS_SELECTED;
  if (RowFocused(view, index)) s |= CDIS_FOCUS;
  if (!(option.state & QStyle::State_Enabled)) s |= CDIS_DISABLED;
  return s;
}

// QRect's right and bottom lie inside the rectangle, RECT's just outside: a QRect at 0 with width
// 10 has right 9 and becomes a RECT with right 10.
RECT RectOf(const QRect& r) { return CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1); }

// Rows of one height when the control sets one (owner-drawn rows, a tree's
// item height).
class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Zero or less means the height the style and font ask for.
  int height = -1;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (height > 0) s.setHeight(height);
    return s;
  }
};

// The header of a list: owner-drawn items go to their owner.
class KitHeader : public QHeaderView {
 public:
  // A header view made by hand does not react to clicks until told to. Highlighting is turned off
  // so that selecting a row does not change the look of the column titles.
  explicit KitHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
  }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    const int fmt = model() ? model()->headerData(logicalIndex, Qt::Horizontal, kFormatRole).toInt() : 0;
    // Null until GetHeaderCtrl has attached a wrapper. An owner-drawn item then has nobody to ask
    // and is painted by Qt.
    auto* header = dynamic_cast<CHeaderCtrl*>(WndFromWidget(this));
    // HDF_OWNERDRAW wins over HDF_BITMAP: an item with both goes to its owner and its bitmap is
    // not drawn here.
    if ((fmt & HDF_BITMAP) && !(fmt & HDF_OWNERDRAW)) {
      PaintBitmapSection(painter, rect, logicalIndex, fmt);
      return;
    }
    if (!(fmt & HDF_OWNERDRAW) || !header) {
      QHeaderView::paintSection(painter, rect, logicalIndex);
      return;
    }
    // Pressed means that the left button is down right now with the cursor over this very section.
    // Dragging to another section therefore releases the look of the first one at its next paint.
    const bool pressed = (QGuiApplication::mouseButtons() & Qt::LeftButton) && logicalIndexAt(mapFromGlobal(QCursor::pos())) == logicalIndex &&
                         underMouse();
    ViewDraw::DrawHeaderItem(header, painter, rect, logicalIndex, pressed);
  }

 private:
  // The item's frame as the style draws it, its bitmap at the left (after the
  // text with HDF_BITMAP_ON_RIGHT), and its text only with HDF_STRING.
  void PaintBitmapSection(QPainter* painter, const QRect& rect, int logicalIndex, int fmt) const {
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    // The text is taken out of the option before the style draws, otherwise the style would paint
    // it too, at its own place under the bitmap.
    const QString text = (fmt & HDF_STRING) ? opt.text : QString();
    opt.text.clear();
    opt.icon = QIcon();
    painter->save();
    painter->setClipRect(rect);
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    const QImage pic = model()->headerData(logicalIndex, Qt::Horizontal, kBitmapRole).value<QImage>();
    const QRect inner = rect.adjusted(kBitmapMargin, 0, -kBitmapMargin, 0);
    // The margin added here becomes the gap between the text and a bitmap on its right; without
    // text there is no gap.
    const int textWidth = text.isEmpty() ? 0 : opt.fontMetrics.horizontalAdvance(text) + kBitmapMargin;
    int picLeft = inner.left();
    QRect textRect = inner;
    if (!pic.isNull()) {
      if (fmt & HDF_BITMAP_ON_RIGHT) {
        // The bitmap follows the text but stays inside the item. In a section 100 wide, inner runs
        // from 6 to 93: a text of 30 puts a 16-pixel bitmap at 6 + 36 = 42, and a text of 80 would
        // give 92, so it is held at 94 - 16 = 78.
        picLeft = std::min(inner.left() + textWidth, inner.right() + 1 - pic.width());
        // A bitmap wider than the item starts at the left margin and loses its right end to the
        // clip.
        picLeft = std::max(picLeft, inner.left());
      } else {
        textRect.setLeft(inner.left() + pic.width() + kBitmapMargin);
      }
      // Centred in height; a taller bitmap gets a negative offset and is cut evenly at top and
      // bottom.
      painter->drawImage(QPoint(picLeft, rect.top() + (rect.height() - pic.height()) / 2), pic);
    }
    if (!text.isEmpty()) {
      painter->setPen(opt.palette.color(QPalette::ButtonText));
      painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter->restore();
  }
};

// The view of lists and trees: every paint offers custom draw to the control.
class KitView : public QTreeWidget {
 public:
  explicit KitView(QWidget* parent) : QTreeWidget(parent) {
    setHeader(new KitHeader(this));
    setItemDelegate(new RowDelegate(this));
  }
  // Opens the protected row drawing to ViewDraw. The qualified call goes straight to the base
  // class; a virtual one would come back to drawRow and ask for custom draw without end.
  void BaseDrawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QTreeWidget::drawRow(painter, option, index);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    CWnd* ctl = WndFromWidget(this);
    const bool tree = dynamic_cast<CTreeCtrl*>(ctl) != nullptr;
    if (tree) {
      // The client area of a tree is this inner area: a class that paints
      // the control itself does it here, and the kit's drawing stays out.
      const HWND h = ctl->m_hWnd;
      bool defaulted = true;
      DeliverMessage(ctl, WM_PAINT, 0, 0, &defaulted);
      // The handle is tested first because the WM_PAINT handler may have destroyed the control,
      // after which ctl must not be read.
      if (!IsLive(h) || !defaulted) return;
    }
    // Qt calls drawRow from inside the base paintEvent with no room for extra arguments, so the
    // answer travels in this member. It is reset on each paint, so that an old answer cannot steer
    // the rows.
    m_prepaint = CDRF_DODEFAULT;
    if (ctl && (tree || dynamic_cast<CListCtrl*>(ctl))) m_prepaint = Stage(ctl, CDDS_PREPAINT);
    // With CDRF_SKIPDEFAULT no row is drawn, so no item stage is sent either; the post-paint stage
    // can still follow.
    if (!(m_prepaint & CDRF_SKIPDEFAULT)) QTreeWidget::paintEvent(e);
    if ((m_prepaint & CDRF_NOTIFYPOSTPAINT) && ctl && IsLive(ctl->m_hWnd)) Stage(ctl, CDDS_POSTPAINT);
  }
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    CWnd* ctl = WndFromWidget(this);
    if (auto* list = dynamic_cast<CListCtrl*>(ctl)) {
      ViewDraw::DrawListRow(list, const_cast<KitView*>(this), painter, option, index, m_prepaint);
    } else if (auto* tree = dynamic_cast<CTreeCtrl*>(ctl)) {
      ViewDraw::DrawTreeRow(tree, const_cast<KitView*>(this), painter, option, index, m_prepaint);
    } else {
      QTreeWidget::drawRow(painter, option, index);
    }
  }

 private:
  // A whole-control stage, drawn on the inner area.
  DWORD Stage(CWnd* ctl, DWORD stage) {
    // The painter lives only for this call. It must be closed before the base paintEvent opens its
    // own, since a widget takes one painter at a time.
    QPainter p(viewport());
    PainterDC dc(&p, FontHandle(ctl));
    NMLVCUSTOMDRAW lv;  // a tree's structure starts the same way; its extra member is read by no one here
    NMTVCUSTOMDRAW tv;
    // The structure must match the control, because a handler casts the header it gets to the
    // list's or the tree's own type and reads past the common part.
    NMCUSTOMDRAW& nm = dynamic_cast<CTreeCtrl*>(ctl) ? tv.nmcd : lv.nmcd;
    nm.dwDrawStage = stage;
    nm.hdc = dc.GetSafeHdc();
    nm.rc = RectOf(viewport()->rect());
    return static_cast<DWORD>(NotifyWithReflection(ctl, NM_CUSTOMDRAW, &nm.hdr));
  }
  DWORD m_prepaint = CDRF_DODEFAULT;
};

// Null when the view has been given another delegate; callers then leave the row height alone.
RowDelegate* RowsOf(QTreeWidget* v) { return dynamic_cast<RowDelegate*>(v->itemDelegate()); }

}  // namespace

QTreeWidget* ViewDraw::NewView(QWidget* parent) { return new KitView(parent); }

// Asks for the row height of an owner-drawn list once. The flag is set before asking, so a call
// made during the measuring does not ask again. An owner that changes nothing leaves the font
// height plus 2.
void ViewDraw::MeasureRows(CListCtrl* list) {
  QTreeWidget* v = list->View();
  if (!v || list->m_measured || !(list->m_dwStyle & LVS_OWNERDRAWFIXED)) return;
  list->m_measured = true;
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_LISTVIEW;
  mis.itemHeight = static_cast<UINT>(QFontMetrics(v->font()).height() + 2);
  const HWND self = list->m_hWnd;
  OwnerMeasureItem(list, &mis, [list](MEASUREITEMSTRUCT* m) { list->MeasureItem(m); });
  if (!IsLive(self)) return;
  if (RowDelegate* rows = RowsOf(v)) {
    // Holds the answer between 1 and 255: a 0 becomes 1, which matters because RowDelegate takes 0
    // as no fixed height, and 300 becomes 255.
    rows->height = std::clamp(static_cast<int>(mis.itemHeight), 1, 255);
    v->doItemsLayout();
  }
}

void ViewDraw::SetRowHeight(QTreeWidget* view, int height) {
  if (RowDelegate* rows = RowsOf(view)) {
    // Zero or a negative height goes back to natural rows, here stored as -1.
    rows->height = height > 0 ? std::min(height, 255) : -1;
    view->doItemsLayout();
  }
}

// Takes the fixed height if one is set, otherwise measures the first root item. An empty view has
// no row to measure, so the font gives an estimate.
int ViewDraw::RowHeight(QTreeWidget* view) {
  RowDelegate* rows = RowsOf(view);
  if (rows && rows->height > 0) return rows->height;
  if (view->topLevelItemCount() > 0) return view->visualItemRect(view->topLevelItem(0)).height();
  return QFontMetrics(view->font()).height() + 2;
}

void ViewDraw::ItemAdded(CTreeCtrl* tree, QTreeWidgetItem* item) {
  if (!(tree->m_dwStyle & TVS_CHECKBOXES)) return;
  // The flag lets the user toggle the box; the check state below is what makes Qt draw one at all.
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
}

void ViewDraw::DrawListRow(CListCtrl* list, QTreeWidget* view, QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index, DWORD prepaint) {
  // The cast holds because KitView::drawRow passes itself as the view.
  auto* kit = static_cast<KitView*>(view);
  const int row = index.row();
  // Owner drawing applies in report view alone; in the other views the same style falls through to
  // custom draw or the normal row.
  if ((list->m_dwStyle & LVS_OWNERDRAWFIXED) && (list->m_dwStyle & LVS_TYPEMASK) == LVS_REPORT) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_LISTVIEW;
    dis.itemID = static_cast<UINT>(row);
    dis.itemAction = ODA_DRAWENTIRE;
    if (RowSelected(view, index)) dis.itemState |= ODS_SELECTED;
    if (RowFocused(view, index)) dis.itemState |= ODS_FOCUS;
    if (!(option.state & QStyle::State_Enabled)) dis.itemState |= ODS_DISABLED;
    // The row across every column, scrolled with them.
    const int left = view->header()->count() ? -view->header()->offset() : option.rect.left();
    // The row covers the header's full length, not just the visible part: 400 pixels of columns
    // scrolled by 30 give a rectangle from -30 to 370. At least 1 pixel keeps it from being empty.
    const int width = std::max(view->header()->length(), 1);
    dis.rcItem = CRect(left, option.rect.top(), left + width, option.rect.bottom() + 1);
    dis.itemData = list->GetItemData(row);
    PainterDC dc(painter, FontHandle(list));
    dis.hDC = dc.GetSafeHdc();
    OwnerDrawItem(list, &dis, [list](DRAWITEMSTRUCT* d) { list->DrawItem(d); });
    return;
  }
  const bool askItems = (prepaint & CDRF_NOTIFYITEMDRAW) != 0;
  // When nobody asked for item stages and no cell has a colour of its own, Qt can draw the row in
  // one go.
  if (!askItems && !list->HasCellColours()) {
    kit->BaseDrawRow(painter, option, index);
    return;
  }
  const HWND self = list->m_hWnd;
  // These palette colours are the yardstick further down: a colour that still equals them after
  // the notification counts as unchanged and is not applied.
  const COLORREF text = ColorRefOf(option.palette.color(QPalette::Text));
  const COLORREF back = ColorRefOf(option.palette.color(QPalette::Base));
  PainterDC dc(painter, FontHandle(list));
  NMLVCUSTOMDRAW nm;
  nm.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
  nm.nmcd.hdc = dc.GetSafeHdc();
  nm.nmcd.rc = RectOf(option.rect);
  nm.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
  nm.nmcd.uItemState = ItemStateOf(view, option, index);
  nm.nmcd.lItemlParam = static_cast<LPARAM>(list->GetItemData(row));
  // The list's own colours are what each item starts with.
  nm.clrText = list->m_textColor == CLR_DEFAULT ? text : list->m_textColor;
  nm.clrTextBk = list->m_textBkColor == CLR_DEFAULT ? back : list->m_textBkColor;
  // A list that merely has its own cell colours sends no notification here; the default answer
  // leads on to the loop, which applies them.
  const DWORD answer =
      askItems ? static_cast<DWORD>(NotifyWithReflection(list, NM_CUSTOMDRAW, &nm.nmcd.hdr)) : CDRF_DODEFAULT;
  if (!IsLive(self)) return;
  // CDRF_NEWFONT: the font the handler selected into the context.
  const CFont* rowFont = (answer & CDRF_NEWFONT) ? dc.GetCurrentFont() : nullptr;
  if (!(answer & CDRF_SKIPDEFAULT)) {
    const bool selected = (nm.nmcd.uItemState & CDIS_SELECTED) != 0;
    // Runs at least once, so a list without columns still paints its item text.
    for (int col = 0; col < std::max(1, view->columnCount()); ++col) {
      const QRect cell(view->columnViewportPosition(col), option.rect.top(), view->columnWidth(col), option.rect.height());
      // Each cell starts from a copy of the row's answer: it inherits the row's colours, and a
      // change made for one cell does not spill into the next.
      NMLVCUSTOMDRAW sub = nm;
      sub.iSubItem = col;
      const CFont* cellFont = rowFont;
      if (answer & CDRF_NOTIFYSUBITEMDRAW) {
        sub.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
        sub.nmcd.rc = RectOf(cell);
        const DWORD subAnswer = static_cast<DWORD>(NotifyWithReflection(list, NM_CUSTOMDRAW, &sub.nmcd.hdr));
        if (!IsLive(self)) return;
        if (subAnswer & CDRF_SKIPDEFAULT) continue;
        // A font counts for the cell whose handler reported it. The next cell goes back to
        // rowFont, even if the context still has the other font selected.
        if (subAnswer & CDRF_NEWFONT) cellFont = dc.GetCurrentFont();
      }
      QStyleOptionViewItem cellOption = option;
      cellOption.rect = cell;
      if (cellFont && cellFont->GetSafeHandle()) cellOption.font = QFontOf(static_cast<HFONT>(cellFont->GetSafeHandle()));
      // Set or cleared by hand, since the cell is painted by the delegate and the view does not
      // get to fill in the selection.
      if (selected) {
        cellOption.state |= QStyle::State_Selected;
      } else {
        cellOption.state &= ~QStyle::State_Selected;
      }
      // Filled before the delegate paints, so the selection and the text end up on top. CLR_NONE
      // and CLR_DEFAULT leave what is already there.
      if (sub.clrTextBk != back && sub.clrTextBk != CLR_DEFAULT && sub.clrTextBk != CLR_NONE) {
        painter->fillRect(cell, QColorOf(sub.clrTextBk));
      }
      if (sub.clrText != text && sub.clrText != CLR_DEFAULT) {
        cellOption.palette.setColor(QPalette::Text, QColorOf(sub.clrText));
        // Selected text is drawn with the highlighted role, so without this the handler's colour
        // would vanish as soon as the row is selected.
        cellOption.palette.setColor(QPalette::HighlightedText, QColorOf(sub.clrText));
      }
      view->itemDelegate()->paint(painter, cellOption, index.siblingAtColumn(col));
    }
  }
  // Sent even after CDRF_SKIPDEFAULT, so a handler that drew the row itself still gets its last
  // stage. Nothing touches the list afterwards, so its life is not tested again.
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    nm.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
    nm.nmcd.rc = RectOf(option.rect);
    NotifyWithReflection(list, NM_CUSTOMDRAW, &nm.nmcd.hdr);
  }
}

void ViewDraw::DrawTreeRow(CTreeCtrl* tree, QTreeWidget* view, QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index, DWORD prepaint) {
  auto* kit = static_cast<KitView*>(view);
  // Without item stages the row needs no help: the tree's own colours are already in the view's
  // palette through SetViewColour.
  if (!(prepaint & CDRF_NOTIFYITEMDRAW)) {
    kit->BaseDrawRow(painter, option, index);
    return;
  }
  QTreeWidgetItem* item = view->itemFromIndex(index);
  const auto h = reinterpret_cast<HTREEITEM>(item);
  const HWND self = tree->m_hWnd;
  const COLORREF text = ColorRefOf(option.palette.color(QPalette::Text));
  const COLORREF back = ColorRefOf(option.palette.color(QPalette::Base));
  DWORD answer = 0;
  NMTVCUSTOMDRAW nm;
  HFONT rowFont = nullptr;
  {
    PainterDC dc(painter, FontHandle(tree));
    nm.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    nm.nmcd.hdc = dc.GetSafeHdc();
    nm.nmcd.rc = RectOf(option.rect);
    nm.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(h);
    nm.nmcd.uItemState = ItemStateOf(view, option, index);
    nm.nmcd.lItemlParam = static_cast<LPARAM>(tree->GetItemData(h));
    // One step for each parent, so an item two levels below a root adds 2.
    for (QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent()) ++nm.iLevel;
    nm.clrText = text;
    nm.clrTextBk = back;
    answer = static_cast<DWORD>(NotifyWithReflection(tree, NM_CUSTOMDRAW, &nm.nmcd.hdr));
    // The font is taken out as a handle here because the context closes at the end of this block,
    // before the row is drawn with the same painter.
    if ((answer & CDRF_NEWFONT) && dc.GetCurrentFont()) rowFont = static_cast<HFONT>(dc.GetCurrentFont()->GetSafeHandle());
  }
  if (!IsLive(self)) return;
  if (!(answer & CDRF_SKIPDEFAULT)) {
    QStyleOptionViewItem rowOption = option;
    if (rowFont) rowOption.font = QFontOf(rowFont);
    // visualRect starts after the indentation, so the colour lies behind the item and leaves the
    // branch area as it was.
    if (nm.clrTextBk != back && nm.clrTextBk != CLR_DEFAULT) painter->fillRect(view->visualRect(index), QColorOf(nm.clrTextBk));
    if (nm.clrText != text && nm.clrText != CLR_DEFAULT) {
      rowOption.palette.setColor(QPalette::Text, QColorOf(nm.clrText));
      rowOption.palette.setColor(QPalette::HighlightedText, QColorOf(nm.clrText));
    }
    kit->BaseDrawRow(painter, rowOption, index);
  }
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    PainterDC dc(painter, FontHandle(tree));
    // The first context is gone by now, so the structure needs the new one's handle as well as the
    // new stage.
    nm.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
    nm.nmcd.hdc = dc.GetSafeHdc();
    NotifyWithReflection(tree, NM_CUSTOMDRAW, &nm.nmcd.hdr);
  }
}

void ViewDraw::DrawHeaderItem(CHeaderCtrl* header, QPainter* painter, const QRect& rect, int column, bool pressed) {
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_HEADER;
  dis.itemID = static_cast<UINT>(column);
  dis.itemAction = ODA_DRAWENTIRE;
  if (pressed) dis.itemState |= ODS_SELECTED;
  dis.rcItem = RectOf(rect);
  HDITEM hd;
  // Asks for the item's value alone; GetItem leaves the members that the mask does not name
  // untouched.
  hd.mask = HDI_LPARAM;
  header->GetItem(column, &hd);
  dis.itemData = static_cast<ULONG_PTR>(hd.lParam);
  PainterDC dc(painter, FontHandle(header));
  dis.hDC = dc.GetSafeHdc();
  OwnerDrawItem(header, &dis, [header](DRAWITEMSTRUCT* d) { header->DrawItem(d); });
}

}  // namespace plat::ui

using plat::ui::ViewDraw;

// ---------------------------------------------------------------- CHeaderCtrl

namespace {
// Null when the control has no widget or the widget is no header view, so the methods below test
// this one result.
QHeaderView* HeaderOf(const CWnd* w) { return qobject_cast<QHeaderView*>(w->GetWidget()); }
}  // namespace

// Wraps the header that the list's view already has; no new widget is made.
BOOL CHeaderCtrl::AttachHeader(QWidget* header, CWnd* list) {
  return AttachWidget(header, list, 0, WS_CHILD | WS_VISIBLE, 0, "SysHeader32");
}

int CHeaderCtrl::GetItemCount() const {
  QHeaderView* h = HeaderOf(this);
  // -1 tells a missing header from one that has no columns, which gives 0.
  return h ? h->count() : -1;
}

BOOL CHeaderCtrl::GetItem(int nPos, HDITEM* hd) const {
  QHeaderView* h = HeaderOf(this);
  // The range test comes before any read, so a bad index leaves the caller's structure unchanged.
  if (!h || !hd || !h->model() || nPos < 0 || nPos >= h->count()) return FALSE;
  QAbstractItemModel* m = h->model();
  if (hd->mask & HDI_WIDTH) hd->cxy = h->sectionSize(nPos);
  if (hd->mask & HDI_FORMAT) hd->fmt = m->headerData(nPos, Qt::Horizontal, kFormatRole).toInt();
  if (hd->mask & HDI_LPARAM) hd->lParam = static_cast<LPARAM>(m->headerData(nPos, Qt::Horizontal, kHeaderParamRole).toLongLong());
  if (hd->mask & HDI_BITMAP) {
    hd->hbm = reinterpret_cast<HBITMAP>(static_cast<quintptr>(m->headerData(nPos, Qt::Horizontal, kBitmapHandleRole).toULongLong()));
  }
  if ((hd->mask & HDI_TEXT) && hd->pszText && hd->cchTextMax > 0) {
    const CString t = FromQ(m->headerData(nPos, Qt::Horizontal, Qt::DisplayRole).toString());
    // One place is kept for the closing zero: with cchTextMax 8 a text of 10 characters is cut to
    // 7. With 1 the result is an empty string.
    const int n = std::min(t.GetLength(), hd->cchTextMax - 1);
    std::memcpy(hd->pszText, t.GetString(), static_cast<size_t>(n));
    hd->pszText[n] = '\0';
  }
  return TRUE;
}

BOOL CHeaderCtrl::SetItem(int nPos, HDITEM* hd) {
  QHeaderView* h = HeaderOf(this);
  if (!h || !hd || !h->model() || nPos < 0 || nPos >= h->count()) return FALSE;
  QAbstractItemModel* m = h->model();
  // A negative width is taken as 0, because a section cannot have less.
  if (hd->mask & HDI_WIDTH) h->resizeSection(nPos, std::max(0, hd->cxy));
  if (hd->mask & HDI_FORMAT) m->setHeaderData(nPos, Qt::Horizontal, hd->fmt, kFormatRole);
  if (hd->mask & HDI_LPARAM) m->setHeaderData(nPos, Qt::Horizontal, static_cast<qlonglong>(hd->lParam), kHeaderParamRole);
  if (hd->mask & HDI_BITMAP) {
    // The image is taken over at this moment, so drawing into the bitmap later does not show in
    // the header until SetItem is called again. A null handle removes the picture.
    const QImage pic = hd->hbm ? hd->hbm->image : QImage();
    m->setHeaderData(nPos, Qt::Horizontal, pic, kBitmapRole);
    m->setHeaderData(nPos, Qt::Horizontal, static_cast<qulonglong>(reinterpret_cast<quintptr>(hd->hbm)), kBitmapHandleRole);
  }
  if ((hd->mask & HDI_TEXT) && hd->pszText) m->setHeaderData(nPos, Qt::Horizontal, ToQ(hd->pszText), Qt::DisplayRole);
  h->viewport()->update();
  return TRUE;
}

BOOL CHeaderCtrl::GetItemRect(int nIndex, LPRECT lpRect) const {
  QHeaderView* h = HeaderOf(this);
  if (!h || !lpRect || nIndex < 0 || nIndex >= h->count()) return FALSE;
  // Counted in the visible area, so scrolling shifts it: with the header scrolled by 30, a first
  // column of 100 runs from -30 to 70.
  const int x = h->sectionViewportPosition(nIndex);
  *lpRect = CRect(x, 0, x + h->sectionSize(nIndex), h->height());
  return TRUE;
}

void CHeaderCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

// ---------------------------------------------------------------- CListCtrl and CTreeCtrl drawing

CHeaderCtrl* CListCtrl::GetHeaderCtrl() {
  // The wrapper is made at the first request and remembered by handle. A pointer could outlive the
  // wrapper, whereas a dead handle finds nothing and a new wrapper is made.
  if (CWnd* known = CWnd::FromHandle(m_header)) return dynamic_cast<CHeaderCtrl*>(known);
  QTreeWidget* v = View();
  if (!v) return nullptr;
  auto* header = new CHeaderCtrl;
  // The list stores only the handle and does not delete the wrapper itself, so it is marked to go
  // by itself. If attaching fails, it is deleted by hand.
  header->m_bAutoDelete = true;
  if (!header->AttachHeader(v->header(), this)) {
    delete header;
    return nullptr;
  }
  m_header = header->m_hWnd;
  return header;
}

void CListCtrl::DrawItem(LPDRAWITEMSTRUCT) {}
void CListCtrl::MeasureItem(LPMEASUREITEMSTRUCT) {}


BOOL CTreeCtrl::GetCheck(HTREEITEM hItem) const {
  QTreeWidgetItem* it = Item(hItem);
  // Without TVS_CHECKBOXES the answer is FALSE, whatever state the item may carry.
  return it && (m_dwStyle & TVS_CHECKBOXES) && it->checkState(0) == Qt::Checked;
}

BOOL CTreeCtrl::SetCheck(HTREEITEM hItem, BOOL fCheck) {
  QTreeWidgetItem* it = Item(hItem);
  if (!it || !(m_dwStyle & TVS_CHECKBOXES)) return FALSE;
  it->setCheckState(0, fCheck ? Qt::Checked : Qt::Unchecked);
  return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
  QTreeWidgetItem* it = Item(hItem);
  if (!it) return 0;
  UINT s = 0;
  if (it->isSelected()) s |= TVIS_SELECTED;
  if (it->isExpanded()) s |= TVIS_EXPANDED;
  if (it->font(0).bold()) s |= TVIS_BOLD;
  // Check marks are reported as Windows state images, 1 for an empty box and 2 for a checked one.
  // Without TVS_CHECKBOXES these bits stay 0.
  if (m_dwStyle & TVS_CHECKBOXES) s |= INDEXTOSTATEIMAGEMASK(it->checkState(0) == Qt::Checked ? 2 : 1);
  return s & nStateMask;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
  QTreeWidgetItem* it = Item(hItem);
  if (!it) return FALSE;
  // A bit outside the mask is left as it is: a state of 0 with TVIS_BOLD in the mask takes away
  // the bold and keeps selection and expansion.
  if (nStateMask & TVIS_SELECTED) it->setSelected((nState & TVIS_SELECTED) != 0);
  if (nStateMask & TVIS_EXPANDED) it->setExpanded((nState & TVIS_EXPANDED) != 0);
  if (nStateMask & TVIS_BOLD) {
    // Starts from the view's font, so turning bold on and off again ends with the tree's normal
    // label.
    QFont f = View()->font();
    f.setBold((nState & TVIS_BOLD) != 0);
    it->setFont(0, f);
  }
  if ((nStateMask & TVIS_STATEIMAGEMASK) && (m_dwStyle & TVS_CHECKBOXES)) {
    // Image 2 alone checks the box; 1, 0 or any other image clears it.
    it->setCheckState(0, (nState & TVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2) ? Qt::Checked : Qt::Unchecked);
  }
  return TRUE;
}

SHORT CTreeCtrl::SetItemHeight(SHORT cyHeight) {
  QTreeWidget* v = View();
  // Read before the change, as the caller gets the former height back. It is the height in use,
  // which may be a measured one when none was set.
  const SHORT old = GetItemHeight();
  if (!v) return old;
  ViewDraw::SetRowHeight(v, cyHeight);
  return old;
}

SHORT CTreeCtrl::GetItemHeight() const {
  QTreeWidget* v = View();
  return v ? static_cast<SHORT>(ViewDraw::RowHeight(v)) : 0;
}

namespace {

// Puts `clr` (or, for CLR_DEFAULT, the application's own colour) into one role
// of the view's palette.
void SetViewColour(QTreeWidget* v, QPalette::ColorRole role, COLORREF clr) {
  if (!v) return;
  QPalette palette = v->palette();
  // CLR_DEFAULT is resolved here, when the colour is set. The members of the controls keep the
  // value as it was given, so the getters return CLR_DEFAULT and not the colour that stands for
  // it.
  palette.setColor(role, clr == CLR_DEFAULT ? QApplication::palette(v).color(role) : plat::ui::QColorOf(clr));
  v->setPalette(palette);
  v->viewport()->update();
}

}  // namespace

COLORREF CTreeCtrl::SetBkColor(COLORREF clr) {
  const COLORREF old = m_bkColor;
  // Stored even when there is no view, in which case SetViewColour does nothing. The former value
  // goes back to the caller, who can restore it with a second call.
  m_bkColor = clr;
  SetViewColour(View(), QPalette::Base, clr);
  return old;
}

COLORREF CTreeCtrl::SetTextColor(COLORREF clr) {
  const COLORREF old = m_textColor;
  m_textColor = clr;
  SetViewColour(View(), QPalette::Text, clr);
  return old;
}

// The view draws no lines between items of its own; the colour is kept for
// whoever draws them.
COLORREF CTreeCtrl::SetLineColor(COLORREF clr) {
  const COLORREF old = m_lineColor;
  m_lineColor = clr;
  return old;
}

BOOL CListCtrl::SetBkColor(COLORREF cr) {
  QTreeWidget* v = View();
  if (!v) return FALSE;
  m_bkColor = cr;
  // The view's palette has no entry for no colour, so CLR_NONE shows the application's background
  // while m_bkColor still reports CLR_NONE.
  SetViewColour(v, QPalette::Base, cr == CLR_NONE ? CLR_DEFAULT : cr);
  return TRUE;
}

BOOL CListCtrl::SetTextColor(COLORREF cr) {
  QTreeWidget* v = View();
  if (!v) return FALSE;
  // The palette is left alone, unlike in the tree. DrawListRow starts its cells with this colour
  // and applies it because it differs from the palette's; if the palette had it too, the
  // comparison would find no change.
  m_textColor = cr;
  v->viewport()->update();
  return TRUE;
}

BOOL CListCtrl::SetTextBkColor(COLORREF cr) {
  QTreeWidget* v = View();
  if (!v) return FALSE;
  // Works like the text colour: kept here, and filled in cell by cell by DrawListRow when it
  // differs from the view's background.
  m_textBkColor = cr;
  v->viewport()->update();
  return TRUE;
}

COLORREF CListCtrl::GetBkColor() const { return m_bkColor; }
COLORREF CListCtrl::GetTextColor() const { return m_textColor; }
COLORREF CListCtrl::GetTextBkColor() const { return m_textBkColor; }

LRESULT CListCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETREDRAW:
      // Turns off painting for the whole widget during bulk changes; a nonzero wParam turns it on
      // again.
      if (QWidget* w = GetWidget()) w->setUpdatesEnabled(wParam != 0);
      return 0;
    case LVM_SETBKCOLOR:
      return SetBkColor(static_cast<COLORREF>(lParam));
    case LVM_SETTEXTCOLOR:
      return SetTextColor(static_cast<COLORREF>(lParam));
    case LVM_SETTEXTBKCOLOR:
      return SetTextBkColor(static_cast<COLORREF>(lParam));
    case LVM_GETBKCOLOR:
      return static_cast<LRESULT>(m_bkColor);
    case LVM_GETTEXTCOLOR:
      return static_cast<LRESULT>(m_textColor);
    case LVM_GETTEXTBKCOLOR:
      return static_cast<LRESULT>(m_textBkColor);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      // wParam masks the bits that change; 0 changes them all.
      const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      // Bits outside the mask come from the present style. With 0x21 set, a mask of 0x20 and an
      // lParam of 0 leave 0x01.
      return static_cast<LRESULT>(SetExtendedStyle((m_exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask)));
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return static_cast<LRESULT>(m_exStyle);
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

LRESULT CTreeCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TVM_SETBKCOLOR:
      // The tree's colour messages return the former colour, while the list's return whether the
      // change was made.
      return static_cast<LRESULT>(SetBkColor(static_cast<COLORREF>(lParam)));
    case TVM_SETTEXTCOLOR:
      return static_cast<LRESULT>(SetTextColor(static_cast<COLORREF>(lParam)));
    case TVM_SETLINECOLOR:
      return static_cast<LRESULT>(SetLineColor(static_cast<COLORREF>(lParam)));
    case TVM_GETBKCOLOR:
      return static_cast<LRESULT>(m_bkColor);
    case TVM_GETTEXTCOLOR:
      return static_cast<LRESULT>(m_textColor);
    case TVM_GETLINECOLOR:
      return static_cast<LRESULT>(m_lineColor);
    case WM_SETREDRAW:
      if (QWidget* w = GetWidget()) w->setUpdatesEnabled(wParam != 0);
      return 0;
    case TVM_SETITEMHEIGHT:
      // The cast keeps the sign, so a wParam of -1 arrives as a negative height and restores
      // natural rows.
      return SetItemHeight(static_cast<SHORT>(wParam));
    case TVM_GETITEMHEIGHT:
      return GetItemHeight();
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // ScrollBarOf lays the items out first, so SB_BOTTOM and the page steps work with the range
      // of the items as they are now.
      QScrollBar* bar = ScrollBarOf(message == WM_VSCROLL ? SB_VERT : SB_HORZ);
      if (!bar) return 0;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case SB_LINEDOWN: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case SB_PAGEUP: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case SB_PAGEDOWN: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case SB_TOP: bar->triggerAction(QAbstractSlider::SliderToMinimum); break;
        case SB_BOTTOM: bar->triggerAction(QAbstractSlider::SliderToMaximum); break;
        case SB_THUMBPOSITION:
        // The position is the signed upper half of wParam, so 0xFFFF is -1; setValue then holds it
        // inside the bar's range.
        case SB_THUMBTRACK: bar->setValue(static_cast<short>(HIWORD(wParam))); break;
        default: break;
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      const HWND self = m_hWnd;
      // The parent hears of the double click before the default handling, and may close the window
      // in answer. The handle copied above is what can still be tested then.
      NotifyParent(NM_DBLCLK);
      if (!IsLive(self)) return 0;
      return CWnd::DefWindowProc(message, wParam, lParam);
    }
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}
