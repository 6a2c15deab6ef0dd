// CSearchResultDlg: page 173 of the find-contact wizard. It sends the search
// the mode page describes, keeps every answer of the server as one page of
// results (at most 100), lets the user move between the pages, see all of
// them at once, sort them by a column and open a user's details, and hands
// the selected user on to the add page. A further page is asked for with the
// same search and the number of the last user of the newest page as start.
//
// A child of the wizard, which owns it; it owns the records it keeps. UI
// thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "client/chatui/controls/TransparentStatic.h"
#include "client/core/NuqLink.h"
#include "client/dialogs/SearchPageDlg.h"
#include "libs/uicontrols/BitmapButton.h"
#include "platform/ui/ListViews.h"

constexpr UINT IDD_SEARCH_RESULT = 173;
constexpr UINT IDC_RESULT_LIST = 927;
constexpr UINT IDC_RESULT_HEADER = 969;
constexpr UINT IDC_RESULT_PREV = 926;
constexpr UINT IDC_RESULT_NEXT = 924;
constexpr UINT IDC_RESULT_DETAILS = 923;
constexpr UINT IDC_RESULT_ALL = 920;

constexpr UINT IDS_RESULT_NONE = 386;       // "没有找到满足条件的用户"
constexpr UINT IDS_RESULT_PAGE = 387;       // "第%d页查询结果"
constexpr UINT IDS_RESULT_ALL = 388;        // "全部查询结果(共%d页)"
constexpr UINT IDS_RESULT_SEARCHING = 389;  // "正在查找用户..."
constexpr UINT IDS_RESULT_NO_SELECTION = 390;  // "请选择一个用户"
constexpr UINT IDS_RESULT_SELF = 269;          // "不能添加自己为好友"
constexpr UINT IDS_RESULT_FULL = 268;          // "您的好友已经超过最大数，无法添加"

// How many answers one search keeps.
constexpr int SEARCH_PAGE_LIMIT = 100;
// The small face list holds the online faces, then their offline forms.
constexpr int SEARCH_FACE_COUNT = 84;

class CSearchResultDlg : public CSearchPageDlg {
 public:
  CSearchResultDlg();

  // Entering the page: a new search unless the keep-list flag is set.
  int OnNext() override;
  // 1 (and the list kept) when the selected user may be added; -1 after
  // telling the user why not.
  int OnNextCheck();
  // The record of the selected row, or null.
  const SearchResultRecord* GetSelectedRecord() const;
  // One answer of the server to this page's request.
  void OnSearchResult(const std::vector<SearchResultRecord>& results);
  // Lets the next entry search again.
  void ClearKeepList() { m_bKeepList = false; }

  // The buttons (also reached through the controls).
  void OnPrevPage();
  void OnNextPage();
  void OnDetails();
  void OnAll();
  // Sorts by a column in the process-wide direction, which then flips.
  void SortByColumn(int column);

  CListCtrl& List() { return m_list; }
  int PageCount() const { return m_nPageCount; }
  int CurrentPage() const { return m_nCurPage; }
  DWORD StartValue() const { return m_dwStart; }
  bool KeepList() const { return m_bKeepList; }

  // The comparison of the sort: the two records by a column, -1, 0 or 1,
  // inverted when descending.
  static int CompareRecords(const SearchResultRecord& a, const SearchResultRecord& b, int column, bool descending);
  // The lowest and highest age the age list's index stands for.
  static void AgeRange(int index, BYTE* low, BYTE* high);

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnPaint() override;

 private:
  void SendSearch();
  void ShowPage(int index, bool withHeader);
  void AppendRow(const SearchResultRecord& record);
  void FreePages();
  void EnableButtons(bool prev, bool next, bool details, bool all);
  void SetHeader(const CString& text);
  void OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDoubleClick(NMHDR* pNMHDR, LRESULT* pResult);

  CListCtrl m_list;
  CTransparentStatic m_header;
  CNormalBitmapButtonEx m_btPrev, m_btNext, m_btDetails, m_btAll;
  std::array<std::vector<std::unique_ptr<SearchResultRecord>>, SEARCH_PAGE_LIMIT> m_pages;
  int m_nPageCount = 0;
  int m_nCurPage = -1;
  DWORD m_dwStart = 0;
  bool m_bKeepList = false;
};
