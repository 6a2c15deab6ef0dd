// The tab control of the title settings dialog: holds up to 16 pages as plain
// child windows and shows one at a time. The page changes only when a tab is
// pressed with the mouse; the keys move the tab highlight alone. Lives on the
// UI thread; the dialog owns it and the pages.
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/ListViews.h"

class CTabSheet : public CTabCtrl {
 public:
  static constexpr int kMaxPages = 16;

  // FALSE when 16 pages are held already.
  BOOL AddPage(LPCTSTR title, CDialog* page, UINT templateId);
  // Makes every page's window, adds the tabs and shows the first page.
  void CreatePages();
  int GetPageCount() const { return m_nNumOfPages; }
  int GetShownPage() const { return m_nCurrentPage; }
  CDialog* GetPage(int index) const { return index >= 0 && index < m_nNumOfPages ? m_pages[index] : nullptr; }

 protected:
  void OnLButtonDown(UINT nFlags, CPoint point) override;

 private:
  void SetRect();

  CString m_titles[kMaxPages];
  CDialog* m_pages[kMaxPages] = {};
  UINT m_templateIds[kMaxPages] = {};
  int m_nNumOfPages = 0;
  int m_nCurrentPage = 0;
};
