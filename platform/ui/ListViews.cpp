/*
 * Implements image lists and the list, tree, tab and tool tip controls of the Win32 common
 * controls on top of Qt widgets. Lists and trees are both a QTreeWidget whose items carry the
 * program's data and image numbers in private roles; RefreshIcon turns those numbers into icons
 * from the attached image list. Qt signals are caught by lambdas set up in CreateWidget, which
 * look up the present control object and send the matching notification. Insertions and deletions
 * set m_quiet around the Qt call, so that selection signals they cause are not reported as the
 * user's. Tool tips are plain widget tips, which Apply works out afresh from the tool list after a
 * change or a relayed mouse move.
 */
#include "platform/ui/ListViews.h"

#include <QHeaderView>
#include <QPainter>
#include <QTabBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>

#include "platform/ui/Diagnostics.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/ViewDraw.h"
#include "platform/ui/ToolTipConst.h"

using plat::ui::detail::FromQ;
using plat::ui::detail::ToQ;

namespace {
// Item data and image numbers live in the item itself, so they travel with a row when it is sorted
// and outlast a change of image list. Roles from Qt::UserRole up do not collide with Qt's own.
constexpr int kDataRole = Qt::UserRole + 11;
constexpr int kImageRole = Qt::UserRole + 12;
constexpr int kSelImageRole = Qt::UserRole + 13;

// The control object behind a view now, found afresh on every signal: a
// program's object may have taken the window over (SubclassDlgItem) and the
// kit's first object is gone then.
template <class T>
T* Now(const QWidget* w) {
  // Gives null when no control object is attached or it is of another class, so callers test the
  // result before use.
  return dynamic_cast<T*>(plat::ui::detail::WndFromWidget(w));
}

// A row's cell (text, alignment, icon and image number) from one column to
// another; the row's item data stays with column 0.
void MoveCell(QTreeWidgetItem* it, int from, int to) {
  it->setText(to, it->text(from));
  it->setTextAlignment(to, static_cast<Qt::Alignment>(it->textAlignment(from)));
  // Column 0's image belongs to the row, as its item data does, so it neither leaves nor is
  // overwritten. Moving column 1 to 0 carries text and alignment but keeps the row's image.
  if (to != 0 && from != 0) it->setData(to, kImageRole, it->data(from, kImageRole));
}

void ClearCell(QTreeWidgetItem* it, int col) {
  it->setText(col, QString());
  if (col != 0) it->setData(col, kImageRole, QVariant());
}
}  // namespace

// ---------------------------------------------------------------- CImageList

CImageList::~CImageList() { DeleteImageList(); }

// Refuses to replace a list that exists: DeleteImageList must come first. The last two arguments
// are ignored, as the image vector grows by itself.
BOOL CImageList::Create(int cx, int cy, UINT nFlags, int, int) {
  if (m_hImageList || cx <= 0 || cy <= 0) return FALSE;
  m_hImageList = new _IMAGELIST;
  m_hImageList->cx = cx;
  m_hImageList->cy = cy;
  m_hImageList->flags = nFlags;
  return TRUE;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  delete m_hImageList;
  m_hImageList = nullptr;
  return TRUE;
}

// Counting 0 when there is no list lets the index checks in Draw, ExtractIcon and Image serve as
// the null check too: no index is below 0 images.
int CImageList::GetImageCount() const { return m_hImageList ? static_cast<int>(m_hImageList->images.size()) : 0; }

// Cuts the bitmap into pieces as wide as one image, from left to right, and appends each after
// keying, scaling and colour reduction. Returns the index of the first: adding three pieces to a
// list of 5 returns 5 and fills 5, 6 and 7.
int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) {
  if (!m_hImageList || !pbmImage || !pbmImage->m_hObject) return -1;
  const QImage& src = static_cast<HBITMAP>(pbmImage->m_hObject)->image;
  const int cx = m_hImageList->cx;
  const int first = GetImageCount();
  // With cx = 16 a 64-pixel strip gives 4 images and a 40-pixel one gives 2, its last 8 pixels
  // unused. A bitmap narrower than cx still gives one.
  const int n = std::max(1, src.width() / cx);
  // The alpha byte is masked off here and in the comparison below, so that only red, green and
  // blue decide a match.
  const QRgb key = plat::ui::QColorOf(crMask).rgb() & 0xFFFFFFu;
  for (int i = 0; i < n; ++i) {
    QImage part = src.copy(i * cx, 0, cx, src.height()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // No mask colour (CLR_INVALID, also the maskless Add) keys nothing.
    if ((m_hImageList->flags & ILC_MASK) && crMask != CLR_INVALID) {
      for (int y = 0; y < part.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(part.scanLine(y));
        for (int x = 0; x < part.width(); ++x) {
          // Zero is a fully transparent pixel in premultiplied ARGB.
          if ((row[x] & 0xFFFFFFu) == key) row[x] = 0;
        }
      }
    }
    // Scaling has to follow keying: smooth scaling blends neighbouring pixels, and blended edges
    // would no longer equal the key colour. Only the height can differ, as each piece is already
    // cx wide.
    if (part.height() != m_hImageList->cy) {
      part = part.scaled(cx, m_hImageList->cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if ((m_hImageList->flags & ILC_COLORDDB) == ILC_COLOR16) {
      // Round through 5-6-5; transparent pixels stay transparent.
      const QImage alpha = part.convertToFormat(QImage::Format_Alpha8);
      // RGB16 holds no alpha, so this round trip comes back opaque. The alpha saved beforehand
      // tells which pixels to clear again.
      part = part.convertToFormat(QImage::Format_RGB16).convertToFormat(QImage::Format_ARGB32_Premultiplied);
      for (int y = 0; y < part.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(part.scanLine(y));
        const uchar* a = alpha.constScanLine(y);
        for (int x = 0; x < part.width(); ++x) {
          if (a[x] == 0) row[x] = 0;
        }
      }
    }
    m_hImageList->images.push_back(part);
  }
  return first;
}

// Adds the images without a key colour, then clears the pixels the mask marks, in just the images
// this call appended.
int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask) {
  if (!pbmMask || !pbmMask->m_hObject) return Add(pbmImage, CLR_INVALID);
  const int first = Add(pbmImage, CLR_INVALID);
  if (first < 0) return first;
  // White mask pixels are transparent.
  const QImage& mask = static_cast<HBITMAP>(pbmMask->m_hObject)->image;
  for (int i = first; i < GetImageCount(); ++i) {
    QImage& img = m_hImageList->images[static_cast<size_t>(i)];
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        // The mask is a strip laid out like the bitmap, so the x within one image is shifted by
        // the images before it: with cx = 16, pixel 3 of the third new image reads mask column 2 *
        // 16 + 3 = 35. Pixels beyond the mask's edge stay as they are.
        const int mx = (i - first) * m_hImageList->cx + x;
        if (mask.valid(mx, y) && (mask.pixel(mx, y) & 0xFFFFFFu) == 0xFFFFFFu) img.setPixel(x, y, 0);
      }
    }
  }
  return first;
}

// The icon is stretched to the list's image size whatever its own proportions, so that images in
// one list match in size.
int CImageList::Add(HICON hIcon) {
  if (!m_hImageList || !hIcon) return -1;
  m_hImageList->images.push_back(
      plat::ui::QImageOf(hIcon).scaled(m_hImageList->cx, m_hImageList->cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  return GetImageCount() - 1;
}

BOOL CImageList::Replace(int nImage, HICON hIcon) {
  if (!m_hImageList || !hIcon || nImage < 0 || nImage >= GetImageCount()) return FALSE;
  m_hImageList->images[static_cast<size_t>(nImage)] =
      plat::ui::QImageOf(hIcon).scaled(m_hImageList->cx, m_hImageList->cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return TRUE;
}

BOOL CImageList::Remove(int nImage) {
  if (!m_hImageList) return FALSE;
  // Index -1 empties the list but keeps it usable, with its size, flags and background colour.
  if (nImage == -1) {
    m_hImageList->images.clear();
    return TRUE;
  }
  if (nImage < 0 || nImage >= GetImageCount()) return FALSE;
  // Later images move down by one: after removing 2, the old 3 answers to 2. Image numbers stored
  // in rows are not adjusted, so they name different pictures from the next RefreshIcon on.
  m_hImageList->images.erase(m_hImageList->images.begin() + nImage);
  return TRUE;
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT) {
  QPainter* p = pDC ? pDC->Painter() : nullptr;
  if (!p || nImage < 0 || nImage >= GetImageCount()) return FALSE;
  const QImage& image = m_hImageList->images[static_cast<size_t>(nImage)];
  // The background is filled first so that it shows through the image's transparent pixels. With
  // CLR_NONE what is already on the device shows instead.
  if (m_hImageList->bkColor != CLR_NONE) {
    p->fillRect(QRect(pt.x, pt.y, image.width(), image.height()), plat::ui::QColorOf(m_hImageList->bkColor));
  }
  p->drawImage(QPoint(pt.x, pt.y), image);
  return TRUE;
}

COLORREF CImageList::SetBkColor(COLORREF cr) {
  if (!m_hImageList) return CLR_NONE;
  const COLORREF old = m_hImageList->bkColor;
  m_hImageList->bkColor = cr;
  return old;
}

COLORREF CImageList::GetBkColor() const { return m_hImageList ? m_hImageList->bkColor : CLR_NONE; }

HICON CImageList::ExtractIcon(int nImage) {
  if (nImage < 0 || nImage >= GetImageCount()) return nullptr;
  return plat::ui::IconFromImage(m_hImageList->images[static_cast<size_t>(nImage)]);
}

BOOL CImageList::GetIconSize(int* cx, int* cy) const {
  if (!m_hImageList) return FALSE;
  if (cx) *cx = m_hImageList->cx;
  if (cy) *cy = m_hImageList->cy;
  return TRUE;
}

// An index out of range, such as -1 for "no image", gives a null QImage; both RefreshIcon methods
// rely on this to show no icon.
QImage CImageList::Image(int nImage) const {
  if (nImage < 0 || nImage >= GetImageCount()) return QImage();
  return m_hImageList->images[static_cast<size_t>(nImage)];
}

// ---------------------------------------------------------------- CListCtrl

QWidget* CListCtrl::CreateWidget(QWidget* parent) {
  QTreeWidget* v = plat::ui::ViewDraw::NewView(parent);
  v->setRootIsDecorated(false);
  v->setUniformRowHeights(true);
  v->setColumnCount(0);
  // Headings show only in report view, and there only without LVS_NOCOLUMNHEADER.
  v->setHeaderHidden((m_dwStyle & LVS_NOCOLUMNHEADER) || (m_dwStyle & LVS_TYPEMASK) != LVS_REPORT);
  v->setSelectionMode((m_dwStyle & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Columns keep the widths they were given; the space after the last is empty.
  v->header()->setStretchLastSection(false);
  // Other views get no columns from the program but still need one to hold the item text. A report
  // list starts with none and waits for InsertColumn.
  if ((m_dwStyle & LVS_TYPEMASK) != LVS_REPORT) v->setColumnCount(1);
  // Every mouse move over the rows reaches the list's window, with or without
  // a button held (name tips follow the pointer).
  v->viewport()->setMouseTracking(true);
  // Naming v as the context object ends these connections together with the view. The lambdas
  // capture the view and not the control object, which may be replaced during the view's life.
  QObject::connect(v, &QTreeWidget::itemClicked, v, [v](QTreeWidgetItem* it, int col) {
    if (CListCtrl* self = Now<CListCtrl>(v)) self->Notify(NM_CLICK, v->indexOfTopLevelItem(it), col);
  });
  QObject::connect(v, &QTreeWidget::itemDoubleClicked, v, [v](QTreeWidgetItem* it, int col) {
    if (CListCtrl* self = Now<CListCtrl>(v)) self->Notify(NM_DBLCLK, v->indexOfTopLevelItem(it), col);
  });
  QObject::connect(v, &QTreeWidget::itemSelectionChanged, v, [v] {
    CListCtrl* self = Now<CListCtrl>(v);
    // Selection changes made by the control's own methods raise this signal too; m_quiet keeps
    // them from the parent.
    if (self && !self->m_quiet) {
      self->Notify(LVN_ITEMCHANGED, v->currentItem() ? v->indexOfTopLevelItem(v->currentItem()) : -1, 0);
    }
  });
  v->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(v, &QWidget::customContextMenuRequested, v, [v](const QPoint& p) {
    // The point is in viewport coordinates, as itemAt expects. A right click on empty space is
    // still reported, with item -1.
    QTreeWidgetItem* it = v->itemAt(p);
    if (CListCtrl* self = Now<CListCtrl>(v)) self->Notify(NM_RCLICK, it ? v->indexOfTopLevelItem(it) : -1, 0);
  });
  // A click on a column heading: LVN_COLUMNCLICK with the column as iSubItem,
  // offered to the list's own reflected handler first.
  v->header()->setSectionsClickable(true);
  QObject::connect(v->header(), &QHeaderView::sectionClicked, v, [v](int column) {
    if (CListCtrl* self = Now<CListCtrl>(v)) self->Notify(LVN_COLUMNCLICK, -1, column);
  });
  return v;
}

QTreeWidget* CListCtrl::View() const { return qobject_cast<QTreeWidget*>(GetWidget()); }

// Builds the record that fits the code and sends it at once; the record lives on the stack, so a
// receiver must not keep its address. Only a heading click goes through the reflecting path, the
// others go to the parent alone.
void CListCtrl::Notify(UINT code, int item, int sub) {
  if (code == LVN_COLUMNCLICK) {
    NMLISTVIEW nm;
    nm.iItem = item;
    nm.iSubItem = sub;
    plat::ui::NotifyWithReflection(this, code, &nm.hdr);
    return;
  }
  if (code == LVN_ITEMCHANGED) {
    NMLISTVIEW nm;
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.uChanged = LVIF_STATE;
    // Without a current row the item is -1, so state and data are reported as 0 and no row is
    // looked up.
    nm.uNewState = item >= 0 ? LVIS_SELECTED : 0;
    nm.lParam = item >= 0 ? static_cast<LPARAM>(GetItemData(item)) : 0;
    NotifyParent(code, &nm.hdr);
    return;
  }
  NMITEMACTIVATE nm;
  nm.iItem = item;
  nm.iSubItem = sub;
  NotifyParent(code, &nm.hdr);
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR heading, int nFormat, int nWidth, int) {
  QTreeWidget* v = View();
  if (!v || nCol < 0) return -1;
  const int n = v->columnCount();
  // A position past the end appends: inserting at 9 in a list of 2 columns makes column 2, which
  // is the value returned.
  const int at = std::min(nCol, n);
  QStringList labels;
  // The headings are collected before the count changes, since the full set is written back with
  // the new one in its place.
  for (int i = 0; i < n; ++i) labels << v->headerItem()->text(i);
  labels.insert(at, ToQ(heading));
  v->setColumnCount(n + 1);
  v->setHeaderLabels(labels);
  // The rows' cells from the new column on move one to the right.
  if (n > 0) {
    for (int r = 0; r < v->topLevelItemCount(); ++r) {
      QTreeWidgetItem* it = v->topLevelItem(r);
      // Works from the right so that no cell is overwritten before it has been moved. With n = 3
      // and at = 1 it copies 2 to 3, then 1 to 2; the other way round, column 1 would fill every
      // later one.
      for (int c = n; c > at; --c) MoveCell(it, c - 1, c);
      ClearCell(it, at);
      // Images of sub-items moved along with the text, so the icons have to be rebuilt from the
      // numbers in their new columns.
      RefreshIcon(r);
    }
  }
  // A negative width leaves the view's default width. The column must exist by now, as
  // SetColumnWidth checks the index.
  if (nWidth >= 0) SetColumnWidth(at, nWidth);
  const Qt::Alignment a = nFormat == LVCFMT_RIGHT ? Qt::AlignRight : (nFormat == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft);
  v->headerItem()->setTextAlignment(at, a | Qt::AlignVCenter);
  // The alignment is kept as a property of the view under the column's number, where SetItemText
  // finds it when it fills a cell.
  v->setProperty(QByteArray("talvoAlign") + QByteArray::number(at), static_cast<int>(a));
  return at;
}

BOOL CListCtrl::DeleteColumn(int nCol) {
  QTreeWidget* v = View();
  if (!v || nCol < 0 || nCol >= v->columnCount()) return FALSE;
  QStringList labels;
  for (int i = 0; i < v->columnCount(); ++i) {
    if (i != nCol) labels << v->headerItem()->text(i);
  }
  for (int r = 0; r < v->topLevelItemCount(); ++r) {
    QTreeWidgetItem* it = v->topLevelItem(r);
    // Works from the left, the reverse of InsertColumn: deleting column 1 of 4 copies 2 to 1, then
    // 3 to 2. The last column is then a leftover, which the smaller column count drops.
    for (int c = nCol; c + 1 < v->columnCount(); ++c) MoveCell(it, c + 1, c);
  }
  v->setColumnCount(v->columnCount() - 1);
  v->setHeaderLabels(labels);
  for (int r = 0; r < v->topLevelItemCount(); ++r) RefreshIcon(r);
  return TRUE;
}

int CListCtrl::GetColumnCount() const { return View() ? View()->columnCount() : 0; }

BOOL CListCtrl::SetColumnWidth(int nCol, int cx) {
  QTreeWidget* v = View();
  if (!v || nCol < 0 || nCol >= v->columnCount()) return FALSE;
  // Narrow columns keep the width asked for (rows hide values in one-pixel
  // columns), below the header's usual least section size.
  if (cx >= 0 && cx < v->header()->minimumSectionSize()) v->header()->setMinimumSectionSize(cx);
  v->setColumnWidth(nCol, cx);
  return TRUE;
}

int CListCtrl::GetColumnWidth(int nCol) const { return View() ? View()->columnWidth(nCol) : 0; }

// Image number -1 names no picture, so the row gets no icon.
int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) { return InsertItem(nItem, lpszItem, -1); }

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
  QTreeWidget* v = View();
  if (!v || nItem < 0) return -1;
  // A position past the end appends, and the index actually used is returned: asking for 10 in a
  // list of 3 rows gives 3.
  const int at = std::min(nItem, v->topLevelItemCount());
  auto* it = new QTreeWidgetItem;
  it->setText(0, ToQ(lpszItem));
  it->setData(0, kImageRole, nImage);
  // The view may change its current or selected row while an item goes in; the parent must not
  // take that for a user's choice.
  m_quiet = true;
  v->insertTopLevelItem(at, it);
  m_quiet = false;
  // Has to follow the insertion, because RefreshIcon finds the row by its index in the view.
  RefreshIcon(at);
  plat::ui::ViewDraw::MeasureRows(this);
  return at;
}

void CListCtrl::RefreshIcon(int nItem) {
  QTreeWidget* v = View();
  QTreeWidgetItem* it = v ? v->topLevelItem(nItem) : nullptr;
  if (!it) return;
  // The small image list wins for every view style; the normal one is used only when no small one
  // is set.
  CImageList* list = m_images[LVSIL_SMALL] ? m_images[LVSIL_SMALL] : m_images[LVSIL_NORMAL];
  // Gives an empty icon when there is no image list, no stored number or a number outside the
  // list. Setting that empty icon also removes an earlier one.
  auto iconOf = [list](const QVariant& image) {
    const QImage pic = list && image.isValid() ? list->Image(image.toInt()) : QImage();
    return pic.isNull() ? QIcon() : QIcon(QPixmap::fromImage(pic));
  };
  it->setIcon(0, iconOf(it->data(0, kImageRole)));
  // Sub-items show their images only while the list has LVS_EX_SUBITEMIMAGES.
  const bool subImages = (m_exStyle & LVS_EX_SUBITEMIMAGES) != 0;
  for (int c = 1; c < v->columnCount(); ++c) it->setIcon(c, subImages ? iconOf(it->data(c, kImageRole)) : QIcon());
}

BOOL CListCtrl::SetSubItemImage(int nItem, int nSubItem, int nImage) {
  QTreeWidget* v = View();
  QTreeWidgetItem* it = v ? v->topLevelItem(nItem) : nullptr;
  if (!it || nSubItem < 0 || nSubItem >= std::max(1, v->columnCount())) return FALSE;
  // The number is stored even while sub-item images are switched off; SetExtendedStyle shows it
  // once the style is turned on.
  it->setData(nSubItem, kImageRole, nImage);
  RefreshIcon(nItem);
  return TRUE;
}

int CListCtrl::GetSubItemImage(int nItem, int nSubItem) const {
  QTreeWidget* v = View();
  QTreeWidgetItem* it = v ? v->topLevelItem(nItem) : nullptr;
  if (!it || nSubItem < 0) return -1;
  const QVariant image = it->data(nSubItem, kImageRole);
  // A cell that was never given an image has no stored value and reports -1, not the 0 that
  // converting an empty QVariant would give.
  return image.isValid() ? image.toInt() : -1;
}

BOOL CListCtrl::SetItem(const LVITEM* pItem) {
  QTreeWidget* v = View();
  if (!pItem || !v || !v->topLevelItem(pItem->iItem) || pItem->iSubItem < 0 ||
      pItem->iSubItem >= std::max(1, v->columnCount())) {
    return FALSE;
  }
  // Item data and state belong to the whole row, so a request to set them through another column
  // is refused before anything is written.
  if ((pItem->mask & (LVIF_PARAM | LVIF_STATE)) && pItem->iSubItem != 0) return FALSE;
  if ((pItem->mask & LVIF_TEXT) && !SetItemText(pItem->iItem, pItem->iSubItem, pItem->pszText)) return FALSE;
  if (pItem->mask & LVIF_IMAGE) SetSubItemImage(pItem->iItem, pItem->iSubItem, pItem->iImage);
  if (pItem->mask & LVIF_PARAM) SetItemData(pItem->iItem, static_cast<DWORD_PTR>(pItem->lParam));
  if (pItem->mask & LVIF_STATE) SetItemState(pItem->iItem, pItem->state, pItem->stateMask);
  return TRUE;
}

BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState,
                        UINT nStateMask, LPARAM lParam) {
  LVITEM item;
  item.mask = nMask;
  item.iItem = nItem;
  item.iSubItem = nSubItem;
  // The record's text pointer is not const because GetItem writes through it; SetItem only reads
  // it.
  item.pszText = const_cast<LPSTR>(lpszItem);
  item.iImage = nImage;
  item.state = nState;
  item.stateMask = nStateMask;
  item.lParam = lParam;
  return SetItem(&item);
}

BOOL CListCtrl::GetItem(LVITEM* pItem) const {
  QTreeWidget* v = View();
  if (!pItem || !v || !v->topLevelItem(pItem->iItem) || pItem->iSubItem < 0 ||
      pItem->iSubItem >= std::max(1, v->columnCount())) {
    return FALSE;
  }
  if ((pItem->mask & LVIF_TEXT) && pItem->pszText && pItem->cchTextMax > 0) {
    const CString t = GetItemText(pItem->iItem, pItem->iSubItem);
    // cchTextMax counts the terminating null. A buffer of 5 receives "Repo" of "Report" and then
    // the null.
    const int n = std::min(t.GetLength(), pItem->cchTextMax - 1);
    std::memcpy(pItem->pszText, t.GetString(), static_cast<size_t>(n));
    pItem->pszText[n] = '\0';
  }
  if (pItem->mask & LVIF_IMAGE) pItem->iImage = GetSubItemImage(pItem->iItem, pItem->iSubItem);
  if (pItem->mask & LVIF_PARAM) pItem->lParam = static_cast<LPARAM>(GetItemData(pItem->iItem));
  if (pItem->mask & LVIF_STATE) pItem->state = GetItemState(pItem->iItem, pItem->stateMask);
  return TRUE;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
  QTreeWidget* v = View();
  QTreeWidgetItem* it = v ? v->topLevelItem(nItem) : nullptr;
  if (!it || nSubItem < 0 || nSubItem >= std::max(1, v->columnCount())) return FALSE;
  it->setText(nSubItem, ToQ(lpszText));
  const QVariant a = v->property(QByteArray("talvoAlign") + QByteArray::number(nSubItem));
  // Left and centred vertically is how a cell without an alignment is drawn
  // already: setting it again costs a change notice per cell.
  if (a.isValid() && (static_cast<Qt::Alignment>(a.toInt()) != Qt::AlignLeft ||
                      it->data(nSubItem, Qt::TextAlignmentRole).isValid()))
    it->setTextAlignment(nSubItem, static_cast<Qt::Alignment>(a.toInt()) | Qt::AlignVCenter);
  return TRUE;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  QTreeWidget* v = View();
  QTreeWidgetItem* it = v ? v->topLevelItem(nItem) : nullptr;
  return it && nSubItem >= 0 ? FromQ(it->text(nSubItem)) : CString();
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
  QTreeWidget* v = View();
  QTreeWidgetItem* it = v ? v->topLevelItem(nItem) : nullptr;
  if (!it) return FALSE;
  // Stored and read back as quint64, so that a pointer-sized value survives whole.
  it->setData(0, kDataRole, QVariant::fromValue<quint64>(dwData));
  return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  QTreeWidget* v = View();
  QTreeWidgetItem* it = v ? v->topLevelItem(nItem) : nullptr;
  // A missing row gives 0, which a caller cannot tell from a stored 0.
  return it ? static_cast<DWORD_PTR>(it->data(0, kDataRole).value<quint64>()) : 0;
}

BOOL CListCtrl::SetItemImage(int nItem, int nImage) {
  QTreeWidget* v = View();
  QTreeWidgetItem* it = v ? v->topLevelItem(nItem) : nullptr;
  if (!it) return FALSE;
  it->setData(0, kImageRole, nImage);
  RefreshIcon(nItem);
  return TRUE;
}

int CListCtrl::GetItemImage(int nItem) const {
  QTreeWidget* v = View();
  QTreeWidgetItem* it = v ? v->topLevelItem(nItem) : nullptr;
  return it ? it->data(0, kImageRole).toInt() : -1;
}

BOOL CListCtrl::DeleteItem(int nItem) {
  QTreeWidget* v = View();
  if (!v || nItem < 0 || nItem >= v->topLevelItemCount()) return FALSE;
  // Taking a row out can move the selection to another one; quiet mode keeps that from being sent
  // as LVN_ITEMCHANGED.
  m_quiet = true;
  // takeTopLevelItem hands the item over to the caller, so it has to be deleted here.
  delete v->takeTopLevelItem(nItem);
  m_quiet = false;
  return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
  QTreeWidget* v = View();
  if (!v) return FALSE;
  m_quiet = true;
  v->clear();
  m_quiet = false;
  return TRUE;
}

int CListCtrl::GetItemCount() const { return View() ? View()->topLevelItemCount() : 0; }

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  QTreeWidget* v = View();
  if (!v) return FALSE;
  // A negative index means every row. In an empty list the range is then 0 to -1, so nothing is
  // done and the call still succeeds.
  const int first = nItem < 0 ? 0 : nItem;
  const int last = nItem < 0 ? v->topLevelItemCount() - 1 : nItem;
  if (nItem >= v->topLevelItemCount()) return FALSE;
  m_quiet = true;
  for (int i = first; i <= last; ++i) {
    QTreeWidgetItem* it = v->topLevelItem(i);
    if (nMask & LVIS_SELECTED) it->setSelected(nState & LVIS_SELECTED);
    // Focus can be given but not taken away: a mask with LVIS_FOCUSED and a state without it
    // changes nothing. NoUpdate keeps the focus from altering the selection.
    if ((nMask & LVIS_FOCUSED) && (nState & LVIS_FOCUSED)) v->setCurrentItem(it, 0, QItemSelectionModel::NoUpdate);
  }
  m_quiet = false;
  return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
  QTreeWidget* v = View();
  QTreeWidgetItem* it = v ? v->topLevelItem(nItem) : nullptr;
  if (!it) return 0;
  UINT s = 0;
  if (it->isSelected()) s |= LVIS_SELECTED;
  if (v->currentItem() == it) s |= LVIS_FOCUSED;
  // Bits the caller did not ask for are removed, so a mask of LVIS_SELECTED never reports the
  // focus.
  return s & nMask;
}

// Looks only at rows after nItem, so -1 starts at row 0 and passing back each result walks the
// list.
int CListCtrl::GetNextItem(int nItem, int nFlags) const {
  QTreeWidget* v = View();
  if (!v) return -1;
  // Only the state flags are known; the geometric ones (above, below ...) are not.
  if (const UINT other = static_cast<UINT>(nFlags) & ~static_cast<UINT>(LVNI_SELECTED | LVNI_FOCUSED)) {
    plat::ui::KitDiagnostic("item flags 0x%04X of GetNextItem to a \"SysListView32\" window are not supported", other);
  }
  for (int i = nItem + 1; i < v->topLevelItemCount(); ++i) {
    const UINT want = static_cast<UINT>(nFlags) & (LVNI_SELECTED | LVNI_FOCUSED);
    // With both flags given, a row must be selected and focused to match. With neither, the next
    // row matches at once.
    if (want == 0 || (GetItemState(i, want) & want) == want) return i;
  }
  return -1;
}

int CListCtrl::GetSelectedCount() const { return View() ? static_cast<int>(View()->selectedItems().size()) : 0; }

// The view's current row stands in for the selection mark; -1 when there is none.
int CListCtrl::GetSelectionMark() const {
  QTreeWidget* v = View();
  return v && v->currentItem() ? v->indexOfTopLevelItem(v->currentItem()) : -1;
}

// A position is the selected item's index + 1, so that null means "no more".
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  const int i = GetNextItem(-1, LVNI_SELECTED);
  return i < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(i + 1));
}

// Returns the row pos stands for and moves pos to the next selected one. With rows 2 and 5
// selected, pos starts as 3; the first call returns 2 and leaves 6, the second returns 5 and
// leaves null. Since pos holds an index, deleting rows during the walk makes it name a different
// row. Pass no null pos: it returns -1 and starts over.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  const int i = static_cast<int>(reinterpret_cast<intptr_t>(pos)) - 1;
  const int next = GetNextItem(i, LVNI_SELECTED);
  pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(next + 1));
  return i;
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL) {
  QTreeWidget* v = View();
  QTreeWidgetItem* it = v ? v->topLevelItem(nItem) : nullptr;
  if (!it) return FALSE;
  v->scrollToItem(it);
  return TRUE;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
  const DWORD old = m_exStyle;
  m_exStyle = dwNewStyle;
  if (QTreeWidget* v = View()) {
    v->setAlternatingRowColors(false);
    // The exclusive-or is nonzero only when the sub-item image style was switched on or off;
    // otherwise the icons are still right.
    if ((old ^ dwNewStyle) & LVS_EX_SUBITEMIMAGES) {
      for (int i = 0; i < v->topLevelItemCount(); ++i) RefreshIcon(i);
    }
  }
  return old;
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  if (nImageListType != LVSIL_NORMAL && nImageListType != LVSIL_SMALL) {
    plat::ui::KitDiagnostic("image list type %d to a \"SysListView32\" window is not supported", nImageListType);
    return nullptr;
  }
  CImageList* old = m_images[nImageListType];
  // Only the pointer is kept and the list is not deleted here, so the image list has to outlive
  // its use by this control. The previous one goes back to the caller.
  m_images[nImageListType] = pImageList;
  if (QTreeWidget* v = View()) {
    int cx = 16, cy = 16;
    // The icon size follows the list set last, of either type. Passing null leaves the size as it
    // was.
    if (pImageList && pImageList->GetIconSize(&cx, &cy)) v->setIconSize(QSize(cx, cy));
    for (int i = 0; i < v->topLevelItemCount(); ++i) RefreshIcon(i);
  }
  return old;
}

CImageList* CListCtrl::GetImageList(int nImageListType) const {
  return (nImageListType == LVSIL_NORMAL || nImageListType == LVSIL_SMALL) ? m_images[nImageListType] : nullptr;
}

// ---------------------------------------------------------------- CTreeCtrl

QWidget* CTreeCtrl::CreateWidget(QWidget* parent) {
  QTreeWidget* v = plat::ui::ViewDraw::NewView(parent);
  v->setHeaderHidden(true);
  v->setColumnCount(1);
  // A tree's one column is as wide as the control, so its items show whole.
  v->header()->setStretchLastSection(true);
  v->setRootIsDecorated(m_dwStyle & TVS_LINESATROOT);
  // The client area is the inside of the frame and the scroll bars; the
  // mouse over it is followed without a button held.
  v->setProperty("kitViewportClient", true);
  v->viewport()->setMouseTracking(true);
  // A tree handle is simply the item's address, which stays the same while the item lives,
  // wherever it is moved.
  auto nmFor = [](QTreeWidgetItem* it) { return reinterpret_cast<HTREEITEM>(it); };
  QObject::connect(v, &QTreeWidget::currentItemChanged, v, [v, nmFor](QTreeWidgetItem* now, QTreeWidgetItem* before) {
    CTreeCtrl* self = Now<CTreeCtrl>(v);
    if (!self || self->m_quiet) return;
    NMTREEVIEW nm;
    nm.itemNew.hItem = nmFor(now);
    // The item that was current may be deleted by now. Its address is only looked up in m_live,
    // never followed, and one that is not there is reported as null.
    nm.itemOld.hItem = self->m_live.count(before) ? nmFor(before) : nullptr;
    nm.itemNew.lParam = now ? static_cast<LPARAM>(now->data(0, kDataRole).value<quint64>()) : 0;
    self->NotifyParent(TVN_SELCHANGED, &nm.hdr);
  });
  QObject::connect(v, &QTreeWidget::itemClicked, v, [v](QTreeWidgetItem*, int) {
    if (CTreeCtrl* self = Now<CTreeCtrl>(v)) self->NotifyParent(NM_CLICK);
  });
  // Expansions are passed on without a look at m_quiet, so those made through Expand can reach the
  // parent too. Collapsing has no handler here.
  QObject::connect(v, &QTreeWidget::itemExpanded, v, [v, nmFor](QTreeWidgetItem* it) {
    NMTREEVIEW nm;
    nm.action = TVE_EXPAND;
    nm.itemNew.hItem = nmFor(it);
    if (CTreeCtrl* self = Now<CTreeCtrl>(v)) self->NotifyParent(TVN_ITEMEXPANDED, &nm.hdr);
  });
  v->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(v, &QWidget::customContextMenuRequested, v, [v](const QPoint&) {
    if (CTreeCtrl* self = Now<CTreeCtrl>(v)) self->NotifyParent(NM_RCLICK);
  });
  return v;
}

QTreeWidget* CTreeCtrl::View() const { return qobject_cast<QTreeWidget*>(GetWidget()); }

bool CTreeCtrl::IsValid(HTREEITEM hItem) const { return m_live.count(reinterpret_cast<QTreeWidgetItem*>(hItem)) != 0; }

// The gate for handles from outside: the address is looked up before anyone follows it. Null,
// TVI_ROOT and handles of deleted items are not in m_live and give null.
QTreeWidgetItem* CTreeCtrl::Item(HTREEITEM h) const {
  auto* it = reinterpret_cast<QTreeWidgetItem*>(h);
  return m_live.count(it) ? it : nullptr;
}

// Drops an item and all its descendants from m_live. It must run before the item is deleted, since
// it walks the children and Qt deletes those with their parent.
void CTreeCtrl::Forget(QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) Forget(item->child(i));
  m_live.erase(item);
}

void CTreeCtrl::RefreshIcon(QTreeWidgetItem* it) {
  // An item has two image numbers, and being current decides which one shows. The icon does not
  // follow by itself, so SelectItem calls this for the old and the new item.
  const bool selected = View() && View()->currentItem() == it;
  const int image = it->data(0, selected ? kSelImageRole : kImageRole).toInt();
  const QImage pic = m_images ? m_images->Image(image) : QImage();
  it->setIcon(0, pic.isNull() ? QIcon() : QIcon(QPixmap::fromImage(pic)));
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  return InsertItem(lpszItem, 0, 0, hParent, hInsertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
  QTreeWidget* v = View();
  if (!v) return nullptr;
  QTreeWidgetItem* parent = nullptr;
  // Null and TVI_ROOT both mean the top level. An unknown parent is refused before an item is
  // created, so nothing has to be undone.
  if (hParent && hParent != TVI_ROOT) {
    parent = Item(hParent);
    if (!parent) return nullptr;
  }
  auto* it = new QTreeWidgetItem;
  it->setText(0, ToQ(lpszItem));
  it->setData(0, kImageRole, nImage);
  it->setData(0, kSelImageRole, nSelectedImage);
  plat::ui::ViewDraw::ItemAdded(this, it);
  const int count = parent ? parent->childCount() : v->topLevelItemCount();
  int at = count;
  if (hInsertAfter == TVI_FIRST) {
    at = 0;
  } else if (hInsertAfter == TVI_SORT) {
    // Finds the place by comparing without case and stepping past equal texts, so duplicates keep
    // their order of insertion: "Beta" goes to 2 after "Alpha" and "beta". This gives a sorted
    // result only if the siblings are sorted already.
    at = 0;
    while (at < count && (parent ? parent->child(at) : v->topLevelItem(at))->text(0).compare(it->text(0), Qt::CaseInsensitive) <= 0) ++at;
  } else if (hInsertAfter && hInsertAfter != TVI_LAST) {
    QTreeWidgetItem* after = Item(hInsertAfter);
    // An item that is unknown or has another parent gives -1, and the new item then stays last
    // among its siblings.
    const int idx = after ? (parent ? parent->indexOfChild(after) : v->indexOfTopLevelItem(after)) : -1;
    if (idx >= 0) at = idx + 1;
  }
  m_quiet = true;
  if (parent) {
    parent->insertChild(at, it);
  } else {
    v->insertTopLevelItem(at, it);
  }
  m_quiet = false;
  // From here on the handle is accepted by Item; without this entry every later call with it would
  // fail.
  m_live.insert(it);
  RefreshIcon(it);
  return reinterpret_cast<HTREEITEM>(it);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem) {
  if (hItem == TVI_ROOT) return DeleteAllItems();
  QTreeWidgetItem* it = Item(hItem);
  if (!it) return FALSE;
  // The handles go first, while the children can still be reached; the delete then frees the whole
  // branch.
  Forget(it);
  m_quiet = true;
  delete it;
  m_quiet = false;
  return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
  QTreeWidget* v = View();
  if (!v) return FALSE;
  // All handles become invalid before the items behind them are freed.
  m_live.clear();
  m_quiet = true;
  v->clear();
  m_quiet = false;
  return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  QTreeWidgetItem* it = Item(hItem);
  return it ? FromQ(it->text(0)) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCTSTR lpszItem) {
  QTreeWidgetItem* it = Item(hItem);
  if (!it) return FALSE;
  it->setText(0, ToQ(lpszItem));
  return TRUE;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
  QTreeWidgetItem* it = Item(hItem);
  if (!it) return FALSE;
  it->setData(0, kDataRole, QVariant::fromValue<quint64>(dwData));
  return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  QTreeWidgetItem* it = Item(hItem);
  return it ? static_cast<DWORD_PTR>(it->data(0, kDataRole).value<quint64>()) : 0;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
  QTreeWidgetItem* it = Item(hItem);
  if (!it) return FALSE;
  it->setData(0, kImageRole, nImage);
  it->setData(0, kSelImageRole, nSelectedImage);
  RefreshIcon(it);
  return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
  QTreeWidgetItem* it = Item(hItem);
  if (!it) return FALSE;
  nImage = it->data(0, kImageRole).toInt();
  nSelectedImage = it->data(0, kSelImageRole).toInt();
  return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
  QTreeWidget* v = View();
  return v && v->topLevelItemCount() ? reinterpret_cast<HTREEITEM>(v->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const {
  // Null and TVI_ROOT both stand for the invisible root, whose first child is the first top-level
  // item.
  if (!hItem || hItem == TVI_ROOT) return GetRootItem();
  QTreeWidgetItem* it = Item(hItem);
  return it && it->childCount() ? reinterpret_cast<HTREEITEM>(it->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const {
  QTreeWidgetItem* it = Item(hItem);
  if (!it) return nullptr;
  QTreeWidgetItem* p = it->parent();
  // A top-level item has no parent(), so its position is asked of the view instead. The same
  // choice is made for the neighbour.
  const int idx = p ? p->indexOfChild(it) : View()->indexOfTopLevelItem(it);
  // Past the last sibling both lookups give null, which ends a caller's walk.
  QTreeWidgetItem* next = p ? p->child(idx + 1) : View()->topLevelItem(idx + 1);
  return reinterpret_cast<HTREEITEM>(next);
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const {
  QTreeWidgetItem* it = Item(hItem);
  if (!it) return nullptr;
  QTreeWidgetItem* p = it->parent();
  const int idx = p ? p->indexOfChild(it) : View()->indexOfTopLevelItem(it);
  if (idx <= 0) return nullptr;
  return reinterpret_cast<HTREEITEM>(p ? p->child(idx - 1) : View()->topLevelItem(idx - 1));
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const {
  QTreeWidgetItem* it = Item(hItem);
  return it ? reinterpret_cast<HTREEITEM>(it->parent()) : nullptr;
}

// Sends each code to the method that answers it. Root, caret and first-visible ignore hItem; the
// others start from it.
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT nCode) const {
  switch (nCode) {
    case TVGN_ROOT:
      return GetRootItem();
    case TVGN_NEXT:
      return GetNextSiblingItem(hItem);
    case TVGN_PREVIOUS:
      return GetPrevSiblingItem(hItem);
    case TVGN_PARENT:
      return GetParentItem(hItem);
    case TVGN_CHILD:
      return GetChildItem(hItem);
    case TVGN_CARET:
      return GetSelectedItem();
    case TVGN_FIRSTVISIBLE:
      return GetFirstVisibleItem();
    case TVGN_NEXTVISIBLE:
      return GetNextVisibleItem(hItem);
    case TVGN_PREVIOUSVISIBLE:
      return GetPrevVisibleItem(hItem);
    default:
      plat::ui::KitDiagnostic("tree code 0x%04X of GetNextItem to a \"SysTreeView32\" window is not supported", nCode);
      return nullptr;
  }
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
  QTreeWidget* v = View();
  return v && v->currentItem() ? reinterpret_cast<HTREEITEM>(v->currentItem()) : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM hItem) {
  QTreeWidget* v = View();
  if (!v) return FALSE;
  // A null handle is a valid request to have no current item, while a handle that is not null but
  // unknown is refused.
  QTreeWidgetItem* it = hItem ? Item(hItem) : nullptr;
  if (hItem && !it) return FALSE;
  QTreeWidgetItem* old = v->currentItem();
  // Not done quietly, unlike CTabCtrl::SetCurSel: the parent receives TVN_SELCHANGED before this
  // call returns, even for a change made by the program.
  v->setCurrentItem(it);
  // The parent's handler has run in between and may have deleted the old item, so it is looked up
  // again before use.
  if (old && m_live.count(old)) RefreshIcon(old);
  if (it) RefreshIcon(it);
  return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) {
  QTreeWidgetItem* it = Item(hItem);
  if (!it) return FALSE;
  if (nCode == TVE_EXPAND) it->setExpanded(true);
  if (nCode == TVE_COLLAPSE) it->setExpanded(false);
  if (nCode == TVE_TOGGLE) it->setExpanded(!it->isExpanded());
  return TRUE;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
  QTreeWidgetItem* it = Item(hItem);
  return it && it->childCount() > 0;
}

// Counts the items of all levels, not just the top one, since each insertion adds one handle.
UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(m_live.size()); }

BOOL CTreeCtrl::EnsureVisible(HTREEITEM hItem) {
  QTreeWidgetItem* it = Item(hItem);
  if (!it) return FALSE;
  View()->scrollToItem(it);
  return TRUE;
}

BOOL CTreeCtrl::SortChildren(HTREEITEM hItem) {
  // Sorting moves the items without making new ones, so handles stay valid.
  if (!hItem || hItem == TVI_ROOT) {
    if (QTreeWidget* v = View()) v->sortItems(0, Qt::AscendingOrder);
    return TRUE;
  }
  QTreeWidgetItem* it = Item(hItem);
  if (!it) return FALSE;
  it->sortChildren(0, Qt::AscendingOrder);
  return TRUE;
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  if (nImageListType != TVSIL_NORMAL) {
    plat::ui::KitDiagnostic("image list type %d to a \"SysTreeView32\" window is not supported", nImageListType);
    return nullptr;
  }
  CImageList* old = m_images;
  // The tree keeps only the pointer and does not delete the list, so the caller must keep it alive
  // while it is attached.
  m_images = pImageList;
  if (QTreeWidget* v = View()) {
    int cx = 16, cy = 16;
    if (pImageList && pImageList->GetIconSize(&cx, &cy)) v->setIconSize(QSize(cx, cy));
    for (QTreeWidgetItem* it : m_live) RefreshIcon(it);
  }
  return old;
}

// ---------------------------------------------------------------- CTabCtrl

QWidget* CTabCtrl::CreateWidget(QWidget* parent) {
  auto* b = new QTabBar(parent);
  b->setExpanding(false);
  b->setDrawBase(true);
  QObject::connect(b, &QTabBar::currentChanged, b, [b](int) {
    CTabCtrl* self = Now<CTabCtrl>(b);
    // QTabBar also changes its current tab when tabs come and go; only a change outside quiet mode
    // is passed on.
    if (self && !self->m_quiet) self->NotifyParent(TCN_SELCHANGE);
  });
  return b;
}

QTabBar* CTabCtrl::Bar() const { return qobject_cast<QTabBar*>(GetWidget()); }

LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
  QTabBar* b = Bar();
  if (!b || nItem < 0) return -1;
  // The first tab put into an empty bar becomes current at once, which would otherwise reach the
  // parent as a selection by the user.
  m_quiet = true;
  // A position past the end appends, and the index the tab really got is returned.
  const int at = b->insertTab(std::min(nItem, b->count()), ToQ(lpszItem));
  m_quiet = false;
  return at;
}

BOOL CTabCtrl::DeleteItem(int nItem) {
  QTabBar* b = Bar();
  if (!b || nItem < 0 || nItem >= b->count()) return FALSE;
  m_quiet = true;
  b->removeTab(nItem);
  m_quiet = false;
  return TRUE;
}

BOOL CTabCtrl::DeleteAllItems() {
  QTabBar* b = Bar();
  if (!b) return FALSE;
  // Removing the current tab makes another one current, so without quiet mode emptying the bar
  // could send a notification for each tab.
  m_quiet = true;
  while (b->count()) b->removeTab(0);
  m_quiet = false;
  return TRUE;
}

int CTabCtrl::GetItemCount() const { return Bar() ? Bar()->count() : 0; }
int CTabCtrl::GetCurSel() const { return Bar() ? Bar()->currentIndex() : -1; }

int CTabCtrl::SetCurSel(int nItem) {
  QTabBar* b = Bar();
  if (!b || nItem < 0 || nItem >= b->count()) return -1;
  // Read before the change, as the previous index is the result. It is -1 for an empty selection
  // as well as for a refused call.
  const int old = b->currentIndex();
  // A selection made by the program sends no TCN_SELCHANGE; a program that shows pages by tab has
  // to switch them itself.
  m_quiet = true;
  b->setCurrentIndex(nItem);
  m_quiet = false;
  return old;
}

CString CTabCtrl::GetItemText(int nItem) const {
  QTabBar* b = Bar();
  return b && nItem >= 0 && nItem < b->count() ? FromQ(b->tabText(nItem)) : CString();
}

BOOL CTabCtrl::GetItemRect(int nItem, LPRECT lpRect) const {
  QTabBar* b = Bar();
  if (!b || !lpRect || nItem < 0 || nItem >= b->count()) return FALSE;
  const QRect r = b->tabRect(nItem);
  *lpRect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
  return TRUE;
}

// ---------------------------------------------------------------- CToolTipCtrl

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  // The tips live on the tool windows themselves; this window only keeps the list.
  if (!CreateEx(0, "tooltips_class32", "", WS_POPUP | dwStyle, CRect(0, 0, 0, 0), pParentWnd, 0)) return FALSE;
  // Each message is unpacked and handed to the method of the same purpose, so sending messages and
  // calling methods have the same effect.
  OnMessage(TTM_RELAYEVENT, [this](WPARAM, LPARAM l) {
    RelayEvent(reinterpret_cast<LPMSG>(l));
    return LRESULT(0);
  });
  OnMessage(TTM_UPDATETIPTEXT, [this](WPARAM, LPARAM l) {
    if (const auto* info = reinterpret_cast<const TOOLINFO*>(l)) {
      UpdateTipText(info->lpszText, CWnd::FromHandle(info->hwnd), info->uId);
    }
    return LRESULT(0);
  });
  OnMessage(TTM_ADDTOOL, [this](WPARAM, LPARAM l) {
    const auto* info = reinterpret_cast<const TOOLINFO*>(l);
    if (!info) return LRESULT(FALSE);
    return LRESULT(AddTool(CWnd::FromHandle(info->hwnd), info->lpszText, &info->rect, info->uId));
  });
  OnMessage(TTM_NEWTOOLRECT, [this](WPARAM, LPARAM l) {
    if (const auto* info = reinterpret_cast<const TOOLINFO*>(l)) SetToolRect(CWnd::FromHandle(info->hwnd), info->uId, &info->rect);
    return LRESULT(0);
  });
  OnMessage(TTM_ACTIVATE, [this](WPARAM w, LPARAM) {
    Activate(static_cast<BOOL>(w));
    return LRESULT(0);
  });
  OnMessage(TTM_SETMAXTIPWIDTH, [this](WPARAM, LPARAM l) { return LRESULT(SetMaxTipWidth(static_cast<int>(l))); });
  OnMessage(TTM_SETTIPTEXTCOLOR, [this](WPARAM w, LPARAM) {
    SetTipTextColor(static_cast<COLORREF>(w));
    return LRESULT(0);
  });
  return TRUE;
}

// Picks the one tool that may speak now. The pointer returned leads into m_tools and holds only
// until that list changes.
const CToolTipCtrl::Tool* CToolTipCtrl::Current() const {
  if (!m_pointerKnown) {
    // Before any relayed move a window's whole-window tool (or its first) speaks.
    for (const Tool& t : m_tools) {
      if (!t.hasRect) return &t;
    }
    return m_tools.empty() ? nullptr : &m_tools.front();
  }
  for (const Tool& t : m_tools) {
    if (t.hwnd != m_pointerWnd) continue;
    // A tool without a rectangle covers its whole window. The first match wins, so where tools
    // overlap the one added earlier speaks.
    if (!t.hasRect || CRect(t.rect).PtInRect(m_pointer)) return &t;
  }
  return nullptr;
}

void CToolTipCtrl::Apply() {
  const Tool* current = Current();
  for (const Tool& t : m_tools) {
    CWnd* w = CWnd::FromHandle(t.hwnd);
    if (!w || !w->GetWidget()) continue;
    // Each window shows the tool under the pointer, or nothing.
    const bool speaks = m_active && current && current->hwnd == t.hwnd;
    QString text = speaks ? ToQ(current->text) : QString();
    // Plain text is enough until a width or a colour is asked for; only then is the tip turned
    // into rich text.
    if (!text.isEmpty() && (m_maxWidth > 0 || m_textColor != kNoTipColor)) {
      QString style = QStringLiteral("white-space:pre-wrap;");
      if (m_maxWidth > 0) style += QStringLiteral(" width:%1px;").arg(m_maxWidth);
      if (m_textColor != kNoTipColor) {
        // Each part is written as two hex digits with a leading zero: red 255, green 128, blue 0
        // gives #ff8000. They are taken singly because a COLORREF has red in its lowest byte, the
        // reverse of this notation.
        style += QStringLiteral(" color:#%1%2%3;")
                     .arg(GetRValue(m_textColor), 2, 16, QLatin1Char('0'))
                     .arg(GetGValue(m_textColor), 2, 16, QLatin1Char('0'))
                     .arg(GetBValue(m_textColor), 2, 16, QLatin1Char('0'));
      }
      // Escaping makes a "<" in the tool's text show as itself, and pre-wrap above keeps its line
      // breaks. Both values go in with one arg call, so a "%1" inside the text is not replaced.
      text = QStringLiteral("<p style='%1'>%2</p>").arg(style, text.toHtmlEscaped());
    }
    w->GetWidget()->setToolTip(text);
  }
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  if (!m_hWnd || !pWnd || !pWnd->m_hWnd) return FALSE;
  const HWND h = pWnd->m_hWnd;
  // Window and id together name a tool, so adding the same pair again replaces it. The new one
  // goes to the end and so ranks last where rectangles overlap.
  std::erase_if(m_tools, [h, nIDTool](const Tool& t) { return t.hwnd == h && t.id == nIDTool; });
  Tool tool{h, nIDTool, CString(lpszText), lpRectTool != nullptr, RECT{0, 0, 0, 0}};
  if (lpRectTool) tool.rect = *lpRectTool;
  m_tools.push_back(tool);
  Apply();
  return TRUE;
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
  if (!pWnd) return;
  for (Tool& t : m_tools) {
    if (t.hwnd == pWnd->m_hWnd && t.id == nIDTool) t.text = lpszText;
  }
  Apply();
}

void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect) {
  if (!pWnd || !lpRect) return;
  for (Tool& t : m_tools) {
    if (t.hwnd == pWnd->m_hWnd && t.id == nIDTool) {
      t.rect = *lpRect;
      // A tool that covered its whole window is confined to the rectangle from now on.
      t.hasRect = true;
    }
  }
  Apply();
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR) {
  if (!pWnd) return;
  // Cleared by hand, since Apply visits only windows that still have a tool in the list.
  if (pWnd->GetWidget()) pWnd->GetWidget()->setToolTip(QString());
  std::erase_if(m_tools, [pWnd](const Tool& t) { return t.hwnd == pWnd->m_hWnd; });
}

void CToolTipCtrl::RelayEvent(LPMSG pMsg) {
  if (!pMsg || pMsg->message != WM_MOUSEMOVE) return;
  // From the first relayed move on Current goes by the pointer; nothing here resets this.
  m_pointerKnown = true;
  m_pointerWnd = pMsg->hwnd;
  const auto l = static_cast<DWORD>(pMsg->lParam);
  // The casts to short keep the sign: a low word of 0xFFFB is -5, a point left of the window as a
  // captured mouse can report, and not 65531.
  m_pointer = POINT{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
  Apply();
}

void CToolTipCtrl::Activate(BOOL bActivate) {
  // The tools are kept while inactive; Apply only empties the tips, and activating brings them
  // back.
  m_active = bActivate != FALSE;
  Apply();
}

int CToolTipCtrl::SetMaxTipWidth(int iWidth) {
  const int old = m_maxWidth;
  // Zero or a negative width sets no limit. Tips already set are rebuilt with the new width at
  // once.
  m_maxWidth = iWidth;
  Apply();
  return old;
}

COLORREF CToolTipCtrl::SetTipTextColor(COLORREF clr) {
  const COLORREF old = m_textColor;
  // Passing kNoTipColor returns to the default text colour.
  m_textColor = clr;
  Apply();
  return old;
}

// Gives the first tool's text for the window, whether or not tips are active and wherever the
// pointer is; GetActiveToolText takes both into account.
CString CToolTipCtrl::GetToolText(CWnd* pWnd) const {
  for (const Tool& t : m_tools) {
    if (pWnd && t.hwnd == pWnd->m_hWnd) return t.text;
  }
  return CString();
}

CString CToolTipCtrl::GetActiveToolText() const {
  const Tool* current = Current();
  return m_active && current ? current->text : CString();
}
