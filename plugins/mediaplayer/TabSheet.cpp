/*
 * Collects pages in parallel arrays, then turns them into child windows below the tab row. AddPage
 * calls come first and CreatePages once after them, since it makes windows only for the pages held
 * by then. From there OnLButtonDown swaps the visible page and keeps m_nCurrentPage in step.
 */
#include "plugins/mediaplayer/TabSheet.h"

BOOL CTabSheet::AddPage(LPCTSTR title, CDialog* page, UINT templateId) {
  if (m_nNumOfPages >= kMaxPages) return FALSE;
  m_titles[m_nNumOfPages] = title;
  m_pages[m_nNumOfPages] = page;
  m_templateIds[m_nNumOfPages] = templateId;
  ++m_nNumOfPages;
  return TRUE;
}

void CTabSheet::CreatePages() {
  for (int i = 0; i < m_nNumOfPages; ++i) {
    m_pages[i]->Create(m_templateIds[i], this);
    InsertItem(i, m_titles[i]);
  }
  for (int i = 0; i < m_nNumOfPages; ++i) m_pages[i]->ShowWindow(i == 0 ? SW_SHOW : SW_HIDE);
  m_nCurrentPage = 0;
  SetRect();
}

void CTabSheet::SetRect() {
  CRect client, tab;
  GetClientRect(&client);
  if (!GetItemRect(0, &tab)) return;
  const int x = tab.left, y = tab.bottom + 1;
  for (int i = 0; i < m_nNumOfPages; ++i) {
    if (!m_pages[i]->m_hWnd) continue;
    // Fills the area under the tabs with a 2 pixel margin: a tab with left 2 and bottom 20 in a
    // 300 by 200 client puts the page at 2, 21, sized 296 by 177.
    m_pages[i]->SetWindowPos(nullptr, x, y, client.right - x - 2, client.bottom - y - 2, SWP_NOZORDER);
    m_pages[i]->ShowWindow(i == 0 ? SW_SHOW : SW_HIDE);
  }
}

void CTabSheet::OnLButtonDown(UINT nFlags, CPoint point) {
  // The control's own handling: the pressed tab becomes the focused one.
  for (int i = 0; i < GetItemCount(); ++i) {
    CRect tab;
    if (GetItemRect(i, &tab) && tab.PtInRect(point)) {
      SetCurSel(i);
      break;
    }
  }
  CTabCtrl::OnLButtonDown(nFlags, point);
  const int focused = GetCurSel();
  // Covers no selection (-1), a tab without a page and a press on the page already shown.
  if (focused < 0 || focused >= m_nNumOfPages || focused == m_nCurrentPage) return;
  if (m_pages[m_nCurrentPage]->m_hWnd) m_pages[m_nCurrentPage]->ShowWindow(SW_HIDE);
  if (m_pages[focused]->m_hWnd) m_pages[focused]->ShowWindow(SW_SHOW);
  m_nCurrentPage = focused;
}
