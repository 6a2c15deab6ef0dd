/*
 * Gathers a user search answer by answer and shows it as pages in a list. OnNext resets the state
 * and calls OnNextPage, which shows a page already held or sends the search again; OnSearchResult
 * stores the answer as the newest page. m_nPageCount counts the pages held, m_nCurPage is the
 * current one (-1 before the first), and m_dwStart is where the next request continues. Rows carry
 * raw pointers into m_pages, so the list must be emptied before the records are freed.
 */
#include "client/dialogs/SearchResultDlg.h"

#include <cstring>

#include "client/app/TalvoApp.h"
#include "client/core/UdpSession.h"
#include "client/core/UpdateCheck.h"
#include "client/dialogs/SearchWizardDlg.h"
#include "client/dialogs/ViewPersonDlg.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/ui/Resources.h"

namespace {

// One direction for every result page of the process: each click on a
// heading sorts the other way round from the click before.
bool g_bSortDescending = false;

// A column's position in kColumns is also its number in AppendRow and CompareRecords and sets the
// limit of 8 in SortByColumn; all four must change together.
struct Column {
  UINT stringId;  // 0: the brand's number heading
  int width;
};
const Column kColumns[] = {{0, 80},   {318, 75}, {256, 24}, {255, 24}, {282, 32},
                           {234, 30}, {350, 62}, {251, 62}, {475, 62}};

std::string LoadText(UINT id) {
  std::string text;
  plat::ui::LoadStringResource(nullptr, id, text);
  return text;
}

// Flips 1 and -1 for a descending sort; equal stays 0.
int Order(int less, bool descending) { return descending ? -less : less; }

// Compares instead of subtracting: the difference of large unsigned numbers, such as 5 and
// 4000000000, would not fit the int result.
template <class T>
int Compare(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Byte-wise, a shorter text first on a common start.
int CompareText(const std::string& a, const std::string& b) {
  // memcmp treats bytes as unsigned, so bytes from 0x80 up sort after ASCII. "AB" against "ABC" is
  // equal over two bytes, then 2 < 3 gives -1.
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  return Compare(a.size(), b.size());
}

// Called by the list with the item data of two rows, which AppendRow sets to record pointers. The
// low byte of sort is the column and bit 0x100 the direction: 0x105 means age, descending.
int CompareItems(LPARAM a, LPARAM b, LPARAM sort) {
  const auto* ra = reinterpret_cast<const SearchResultRecord*>(a);
  const auto* rb = reinterpret_cast<const SearchResultRecord*>(b);
  if (!ra || !rb) return 0;
  return CSearchResultDlg::CompareRecords(*ra, *rb, static_cast<int>(sort & 0xFF), (sort & 0x100) != 0);
}

}  // namespace

CSearchResultDlg::CSearchResultDlg() : CSearchPageDlg(IDD_SEARCH_RESULT) {
  OnCommand(IDC_RESULT_PREV, &CSearchResultDlg::OnPrevPage);
  OnCommand(IDC_RESULT_NEXT, &CSearchResultDlg::OnNextPage);
  OnCommand(IDC_RESULT_DETAILS, &CSearchResultDlg::OnDetails);
  OnCommand(IDC_RESULT_ALL, &CSearchResultDlg::OnAll);
  OnNotify(IDC_RESULT_LIST, LVN_COLUMNCLICK, &CSearchResultDlg::OnColumnClick);
  OnNotify(IDC_RESULT_LIST, NM_DBLCLK, &CSearchResultDlg::OnDoubleClick);
}

BOOL CSearchResultDlg::OnInitDialog() {
  CSearchPageDlg::OnInitDialog();
  m_list.SubclassDlgItem(IDC_RESULT_LIST, this);
  m_header.SubclassDlgItem(IDC_RESULT_HEADER, this);
  CIMImage* strip = &CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_LOGON_BT_DELBK];
  for (auto [button, id] : {std::pair{&m_btPrev, IDC_RESULT_PREV}, std::pair{&m_btNext, IDC_RESULT_NEXT},
                            std::pair{&m_btDetails, IDC_RESULT_DETAILS}, std::pair{&m_btAll, IDC_RESULT_ALL}}) {
    button->SubclassDlgItem(id, this);
    button->LoadButtonBitmap(strip, true);
    button->SetTranColor(RGB(0, 0, 0));
  }
  // Adds to the styles already set; with it a click on any column selects the row.
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_list.SetImageList(&CIMLogoRes::m_smallImageList, LVSIL_SMALL);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    CString heading;
    if (kColumns[i].stringId == 0)
      heading.Format("%s号码", GetBrandCaption());
    else
      heading = LoadText(kColumns[i].stringId).c_str();
    m_list.InsertColumn(i, heading, i == 0 ? LVCFMT_LEFT : LVCFMT_CENTER, kColumns[i].width);
  }
  // Nothing can be paged or opened until OnSearchResult has an answer to show.
  EnableButtons(false, false, false, false);
  return TRUE;
}

BOOL CSearchResultDlg::PreTranslateMessage(MSG* pMsg) {
  // The arrows would move the selection away from the row the user chose.
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_UP || pMsg->wParam == VK_DOWN)) return TRUE;
  return CSearchPageDlg::PreTranslateMessage(pMsg);
}

void CSearchResultDlg::OnPaint() {
  // A plain white face: the header's old text must not shine through.
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, RGB(255, 255, 255));
}

// ---------------------------------------------------------------- entering and leaving

int CSearchResultDlg::OnNext() {
  // Set by OnNextCheck: coming back from the add page finds the list and the selection unchanged.
  if (m_bKeepList) return 0;
  // Rows go before records, because their item data points at what FreePages destroys.
  m_list.DeleteAllItems();
  FreePages();
  m_nPageCount = 0;
  m_dwStart = 0;
  // With no pages held, OnNextPage tests -1 >= 0 - 1 and therefore sends the first search.
  m_nCurPage = -1;
  OnNextPage();
  return 0;
}

int CSearchResultDlg::OnNextCheck() {
  const SearchResultRecord* record = GetSelectedRecord();
  // The checks run in order and the first hit decides the message. A missing link passes the
  // own-number test and is refused by the last one.
  UINT refusal = 0;
  if (!record)
    refusal = IDS_RESULT_NO_SELECTION;
  else if (theLink && record->uin == theLink->ownUser.uin)
    refusal = IDS_RESULT_SELF;
  else if (!theLink || !theLink->canAddContact())
    refusal = IDS_RESULT_FULL;
  if (refusal != 0) {
    MessageBoxById(refusal, IDS_SEARCH_ERROR, this, MB_OK | MB_ICONINFORMATION);
    return -1;
  }
  // The add page reads the selected record from this list after the change of page, so the list
  // has to survive; a refusal leaves the flag alone.
  m_bKeepList = true;
  return 1;
}

// Gives the first selected row's record, or null before the list window exists. The record stays
// owned by m_pages, so the pointer is good only until the next new search frees the pages.
const SearchResultRecord* CSearchResultDlg::GetSelectedRecord() const {
  if (!m_list.GetSafeHwnd()) return nullptr;
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return nullptr;
  return reinterpret_cast<const SearchResultRecord*>(m_list.GetItemData(row));
}

// ---------------------------------------------------------------- requests and answers

void CSearchResultDlg::AgeRange(int index, BYTE* low, BYTE* high) {
  // Neighbouring ranges share their border: index 1 gives 0 to 18 and index 2 gives 18 to 25.
  // Index 0 and any index outside the table, such as -1 for no selection, give 0 and 0.
  static const BYTE kRanges[][2] = {{0, 0}, {0, 18}, {18, 25}, {25, 35}, {35, 50}, {50, 255}};
  const bool known = index >= 0 && index < static_cast<int>(std::size(kRanges));
  *low = known ? kRanges[index][0] : 0;
  *high = known ? kRanges[index][1] : 0;
}

void CSearchResultDlg::SendSearch() {
  UdpSession* session = theLink ? theLink->session : nullptr;
  if (!session || !m_pWizard) return;
  // The criteria are read from the mode page again for each request; only m_dwStart moves the
  // search on.
  const CSearchModeDlg& mode = m_pWizard->ModePage();
  // A list without a selection (-1) is sent as 0; a bare cast to BYTE would make it 255.
  auto index = [](int i) { return static_cast<BYTE>(i < 0 ? 0 : i); };
  WORD seq = 0;
  switch (mode.m_nMode) {
    case kSearchCustom:
      seq = session->searchUser(mode.m_dwNumber, mode.m_strNickname, mode.m_strEmail, m_dwStart);
      break;
    case kSearchAdvanced: {
      BYTE low = 0, high = 0;
      AgeRange(mode.m_nAge, &low, &high);
      seq = session->searchCustom(mode.m_strProvince, mode.m_strCity, index(mode.m_nGender), low, high,
                                  index(mode.m_nCamera), index(mode.m_nWealth), m_dwStart);
      break;
    }
    case kSearchAgent:
      // This mode sends the mode page's province field as its search text.
      seq = session->searchByText(mode.m_strProvince, m_dwStart);
      break;
    // The random search takes no start value, so asking for a further page simply repeats the
    // request.
    default:
      seq = session->searchRandom();
      break;
  }
  m_pWizard->seq = seq;
}

void CSearchResultDlg::OnSearchResult(const std::vector<SearchResultRecord>& results) {
  // Every slot taken: the page never asks for more, so an answer now is one
  // nobody waits for; it must neither find a slot nor enable Next again.
  if (m_nPageCount >= SEARCH_PAGE_LIMIT) return;
  // An empty answer adds no page and changes neither the current page nor the start value; only
  // the header tells the user.
  if (!results.empty()) {
    auto& page = m_pages[static_cast<size_t>(m_nPageCount)];
    page.clear();
    // Each record gets its own allocation, so its address stays the same when the vector grows and
    // the rows can point at it.
    for (const SearchResultRecord& r : results) page.push_back(std::make_unique<SearchResultRecord>(r));
    ++m_nPageCount;
    m_nCurPage = m_nPageCount - 1;
    m_list.DeleteAllItems();
    ShowPage(m_nCurPage, true);
    // If the last user of this answer is number 10057, the next request carries 10057 as its
    // start.
    m_dwStart = results.back().uin;
  } else {
    SetHeader(LoadText(IDS_RESULT_NONE).c_str());
  }
  // Page 0 has no previous page, and at index 99 the last slot is in use, so Next goes off.
  EnableButtons(m_nCurPage > 0, m_nCurPage < SEARCH_PAGE_LIMIT - 1, true, true);
}

// ---------------------------------------------------------------- pages

void CSearchResultDlg::OnNextPage() {
  m_list.DeleteAllItems();
  SetHeader(LoadText(IDS_RESULT_SEARCHING).c_str());
  // With 3 pages held, being on index 2 sends a request, while being on index 1 just shows index
  // 2.
  if (m_nCurPage >= m_nPageCount - 1) {
    // All buttons stay off while the request is pending, which prevents a second one;
    // OnSearchResult enables them again.
    EnableButtons(false, false, false, false);
    SendSearch();
    return;
  }
  // Tested before the step: leaving the first page is when Previous becomes usable.
  if (m_nCurPage == 0) m_btPrev.EnableWindow(TRUE);
  ++m_nCurPage;
  ShowPage(m_nCurPage, true);
}

// Goes back through held pages without a request. m_dwStart is untouched, so a later search still
// continues from the newest page.
void CSearchResultDlg::OnPrevPage() {
  if (m_nCurPage <= 0) return;
  --m_nCurPage;
  if (m_nCurPage < 1) m_btPrev.EnableWindow(FALSE);
  m_list.DeleteAllItems();
  ShowPage(m_nCurPage, true);
}

// m_nCurPage does not change, so Previous and Next go on from the page that was current before.
void CSearchResultDlg::OnAll() {
  CString header;
  header.Format(LoadText(IDS_RESULT_ALL).c_str(), m_nPageCount);
  SetHeader(header);
  // Redrawing is off during the fill, so up to 100 pages do not repaint row by row.
  m_list.SetRedraw(FALSE);
  m_list.DeleteAllItems();
  for (int i = 0; i < m_nPageCount; ++i) ShowPage(i, false);
  m_list.SetRedraw(TRUE);
}

// Appends to whatever the list holds, which is how OnAll joins the pages; a caller that wants one
// page empties the list first. An index outside the held pages does nothing.
void CSearchResultDlg::ShowPage(int index, bool withHeader) {
  if (index < 0 || index >= m_nPageCount) return;
  if (withHeader) {
    CString header;
    header.Format(LoadText(IDS_RESULT_PAGE).c_str(), index + 1);
    SetHeader(header);
  }
  for (const auto& record : m_pages[static_cast<size_t>(index)]) AppendRow(*record);
}

void CSearchResultDlg::AppendRow(const SearchResultRecord& r) {
  // Offline faces follow the 84 online ones: face 5 is image 5 online and 89 offline.
  const int image = r.online ? r.face : r.face + SEARCH_FACE_COUNT;
  CString text;
  // The cast matches the format, since variadic arguments are not converted to the type the format
  // names.
  text.Format("%lu", static_cast<unsigned long>(r.uin));
  const int row = m_list.InsertItem(m_list.GetItemCount(), text, image);
  if (row < 0) return;
  m_list.SetItemText(row, 1, r.nickname.c_str());
  m_list.SetItemText(row, 2, r.video ? "有" : "无");
  m_list.SetItemText(row, 3, r.audio ? "有" : "无");
  m_list.SetItemText(row, 4, r.gender == 1 ? "男" : r.gender == 2 ? "女" : "");
  text.Format("%d", static_cast<int>(r.age));
  m_list.SetItemText(row, 5, text);
  m_list.SetItemText(row, 6, r.province.c_str());
  m_list.SetItemText(row, 7, r.city.c_str());
  text.Format("%llu", static_cast<unsigned long long>(r.wealth));
  m_list.SetItemText(row, 8, text);
  // Ties the row to its record: GetSelectedRecord and CompareItems both read this pointer, and it
  // moves with the row when the list is sorted.
  m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(&r));
}

// Destroys the records but keeps the array's fixed slots.
void CSearchResultDlg::FreePages() {
  for (auto& page : m_pages) page.clear();
}

void CSearchResultDlg::EnableButtons(bool prev, bool next, bool details, bool all) {
  m_btPrev.EnableWindow(prev);
  m_btNext.EnableWindow(next);
  m_btDetails.EnableWindow(details);
  m_btAll.EnableWindow(all);
}

void CSearchResultDlg::SetHeader(const CString& text) { m_header.SetWindowText(text); }

// ---------------------------------------------------------------- details and sorting

void CSearchResultDlg::OnDetails() {
  if (const SearchResultRecord* record = GetSelectedRecord()) new CViewPersonDlg(record->uin, this);
}

// Opens the selected row rather than the spot that was hit; without a selection nothing happens.
void CSearchResultDlg::OnDoubleClick(NMHDR*, LRESULT* pResult) {
  OnDetails();
  if (pResult) *pResult = 0;
}

void CSearchResultDlg::OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult) {
  const auto* view = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
  // For a click on a heading, iSubItem holds the column's index.
  if (view) SortByColumn(view->iSubItem);
  if (pResult) *pResult = 0;
}

void CSearchResultDlg::SortByColumn(int column) {
  if (column < 0 || column > 8) return;
  // Sorts only the rows now in the list; m_pages keeps the order of the answers, so a page shown
  // again is unsorted. The direction is used before it flips: if the first two clicks fall on
  // column 5, they pass 5 and then 0x105.
  m_list.SortItems(&CompareItems, static_cast<DWORD_PTR>(column) | (g_bSortDescending ? 0x100 : 0));
  g_bSortDescending = !g_bSortDescending;
}

int CSearchResultDlg::CompareRecords(const SearchResultRecord& a, const SearchResultRecord& b, int column,
                                     bool descending) {
  int c = 0;
  switch (column) {
    case 0:
      c = Compare(a.uin, b.uin);
      break;
    case 1:
      c = CompareText(a.nickname, b.nickname);
      break;
    case 2:
      c = Compare(a.video, b.video);
      break;
    case 3:
      c = Compare(a.audio, b.audio);
      break;
    case 4:
      c = Compare(a.gender, b.gender);
      break;
    case 5:
      c = Compare(a.age, b.age);
      break;
    case 6:
      c = CompareText(a.province, b.province);
      break;
    case 7:
      c = CompareText(a.city, b.city);
      break;
    case 8:
      c = Compare(a.wealth, b.wealth);
      break;
    // An unknown column makes all records equal.
    default:
      break;
  }
  return Order(c, descending);
}
