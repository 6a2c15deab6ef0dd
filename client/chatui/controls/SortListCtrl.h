// CSortListCtrl: a report list that keeps its own copy of every cell text.
// Columns come from one heading string ("name,width;name,width"), rows are
// added with one text per column, and the copies live with the row until it
// is deleted through DeleteItem or the window is destroyed. Clicking a column
// heading does not re-sort the list.
//
// CSortHeaderCtrl: a column header that draws its headings with an end
// ellipsis and an arrow on the sort column, and stores and restores its column
// widths in an archive. The list holds one but leaves it unattached, so the
// list's own header draws as a plain header; a program that wants the drawn
// headings subclasses the list's header with it.
//
// UI thread only. The creator owns both; rows must be added and removed only
// through AddItem and DeleteItem, since the records are found through the rows.
#pragma once

#include "platform/ui/Archive.h"
#include "platform/ui/ListViews.h"

// The item data of one row: a copy of each column's text (NUL-terminated,
// allocated to its length) and a user value.
struct SortListItemData {
  LPTSTR* aStrings = nullptr;
  DWORD dwData = 0;
  // How many copies aStrings holds (the column count when the row was added).
  int nStrings = 0;
};

class CSortHeaderCtrl : public CHeaderCtrl {
 public:
  CSortHeaderCtrl() = default;
  ~CSortHeaderCtrl() override;

  // Storing writes the heading count and each heading's width (u32 each);
  // loading applies the widths only when the stored count is this header's.
  virtual void Serialize(CArchive& ar);
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  // Which column shows the arrow (-1: none) and which way it points.
  void SetSortArrow(int column, bool ascending) {
    m_iSortColumn = column;
    m_bSortAscending = ascending;
  }
  int GetSortColumn() const { return m_iSortColumn; }
  bool IsSortAscending() const { return m_bSortAscending; }

 protected:
  int m_iSortColumn = -1;
  bool m_bSortAscending = true;
};

class CSortListCtrl : public CListCtrl {
 public:
  CSortListCtrl();
  ~CSortListCtrl() override;

  // Pairs of a name, a comma and a width, separated by ";". Each pair adds a
  // left-aligned column at the next index. False at once when a column cannot
  // be inserted (those before it stay); true otherwise, also when the string
  // holds no pair at all.
  BOOL SetHeadings(const CString& strHeadings);
  // Appends a row with one text per column (missing ones are empty); returns
  // its index, -1 on failure.
  template <typename... Texts>
  int AddItem(Texts... texts) {
    const LPCTSTR list[] = {static_cast<LPCTSTR>(texts)...};
    return AddItemTexts(list, static_cast<int>(sizeof...(texts)));
  }
  int AddItemTexts(const LPCTSTR* texts, int count);
  // Frees the row's copies and deletes the row.
  BOOL DeleteItem(int iItem);
  int GetColumns() const { return m_iNumColumns; }
  // The row's record, null for a row without one.
  const SortListItemData* GetItemRecord(int iItem) const;

 protected:
  void PreSubclassWindow() override;
  void OnDestroy() override;

  CSortHeaderCtrl m_ctlHeader;
  int m_iNumColumns = 0;
  int m_iSortColumn = -1;
  bool m_bSortAscending = true;

 private:
  void FreeItemData(int iItem);
  void FreeAllItemData();
  static void FreeRecord(SortListItemData* record);
};
