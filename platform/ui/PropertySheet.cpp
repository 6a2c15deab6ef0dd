/*
 * Shows a list of page dialogs behind one tab control and moves their data on tab changes, OK,
 * Apply and Cancel. DoModal and Create both start from a small generated template; OnInitDialog
 * then adds the tabs, the hidden pages and the buttons, and Layout gives the sheet its real size.
 * m_active indexes m_pages and the tab items alike, so both must stay in the same order. Until the
 * window exists, adding, removing or choosing a page changes just the list and the index.
 */
#include "platform/ui/PropertySheet.h"

#include <QWidget>
#include <algorithm>
#include <atomic>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"

namespace {
constexpr int kTabId = 0x3020;
constexpr int kMargin = 7;
constexpr int kButtonW = 75;
constexpr int kButtonH = 23;

CString StringResource(UINT id) {
  std::string text;
  if (id && plat::ui::LoadStringResource(AfxGetResourceHandle(), id, text)) return CString(text);
  return CString();
}
}  // namespace

// ---------------------------------------------------------------- CPropertyPage

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate), m_nIDCaption(nIDCaption) {}

// Without a caption of its own or a string resource, a page has no caption until its window
// exists; that is why the sheet creates a page before it inserts the tab.
CString CPropertyPage::GetCaption() const {
  if (!m_caption.IsEmpty()) return m_caption;
  const CString fromId = StringResource(m_nIDCaption);
  if (!fromId.IsEmpty()) return fromId;
  if (m_hWnd) {
    CString text;
    GetWindowText(text);
    return text;
  }
  return CString();
}

BOOL CPropertyPage::OnSetActive() {
  // The sheet sets this flag again in OnInitDialog, so a page used for a second run skips the
  // refill once more.
  if (m_firstActive) {
    m_firstActive = false;  // the controls were filled when the page was made
    return TRUE;
  }
  return UpdateData(FALSE);
}

// A failed UpdateData(TRUE) holds up a tab change and equally OK and Apply, which ask the active
// page first.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
  // Empty in CPropertyPage, so a page stores its data by overriding it. It returns nothing: a page
  // that must refuse overrides OnApply or fails in OnKillActive.
  OnOK();
  m_modified = false;
  return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

void CPropertyPage::SetModified(BOOL bChanged) {
  m_modified = bChanged != FALSE;
  // A page may sit in a window that is no sheet; the cast then gives null and the change is kept
  // in the flag alone.
  if (auto* sheet = dynamic_cast<CPropertySheet*>(GetParent())) sheet->PageChanged();
}

BOOL CPropertyPage::PreTranslateMessage(MSG* pMsg) {
  if (pMsg && pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE) &&
      (GetStyle() & WS_CHILD)) {
    return FALSE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

// ---------------------------------------------------------------- CPropertySheet

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_title(pszCaption ? pszCaption : ""), m_active(static_cast<int>(iSelectPage)) {
  m_pParentWnd = pParentWnd;
  CWnd::OnCommand(ID_APPLY_NOW, [this] { PressButton(PSBTN_APPLYNOW); });
  CWnd::OnNotify(kTabId, TCN_SELCHANGE, [this](NMHDR*, LRESULT*) {
    const int want = m_tab.GetCurSel();
    // The control has already moved to the clicked tab when the old page refuses, so the selection
    // goes back to the page still showing.
    if (!SetActivePage(want)) m_tab.SetCurSel(m_active);
  });
}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(static_cast<LPCTSTR>(nullptr), pParentWnd, iSelectPage) {
  m_title = StringResource(nIDCaption);
}

CPropertySheet::~CPropertySheet() {
  // Done here, while m_tab and the page list still exist; they are gone by the time the base
  // destructor runs.
  if (m_hWnd) DestroyWindow();
}

void CPropertySheet::AddPage(CPropertyPage* pPage) {
  if (!pPage || std::find(m_pages.begin(), m_pages.end(), pPage) != m_pages.end()) return;
  m_pages.push_back(pPage);
  if (m_hWnd) {
    pPage->Create(pPage->m_nIDTemplate, this);
    pPage->ShowWindow(SW_HIDE);
    m_tab.InsertItem(GetPageCount() - 1, pPage->GetCaption());
    Layout();
  }
}

void CPropertySheet::RemovePage(CPropertyPage* pPage) {
  auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
  if (it == m_pages.end()) return;
  const int index = static_cast<int>(it - m_pages.begin());
  m_pages.erase(it);
  if (m_hWnd) {
    m_tab.DeleteItem(index);
    if (pPage->m_hWnd) pPage->DestroyWindow();
    // Removing the last of three pages while it is active turns index 2 into 1. An empty list
    // leaves 0, for which GetActivePage gives null.
    if (m_active >= GetPageCount()) m_active = std::max(0, GetPageCount() - 1);
    if (CPropertyPage* now = GetActivePage()) {
      m_tab.SetCurSel(m_active);
      now->OnSetActive();
      now->ShowWindow(SW_SHOW);
    }
  } else if (m_active >= GetPageCount()) {
    m_active = std::max(0, GetPageCount() - 1);
  }
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
  return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<size_t>(nPage)] : nullptr;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage) {
  auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
  return it == m_pages.end() ? FALSE : SetActivePage(static_cast<int>(it - m_pages.begin()));
}

BOOL CPropertySheet::SetActivePage(int nPage) {
  if (nPage < 0 || nPage >= GetPageCount()) return FALSE;
  if (!m_hWnd) {
    m_active = nPage;
    return TRUE;
  }
  if (nPage == m_active) return TRUE;
  CPropertyPage* old = GetActivePage();
  if (old && !old->OnKillActive()) return FALSE;
  if (old) old->ShowWindow(SW_HIDE);
  // Set before the tab control is touched, so a selection notice for the same index would end at
  // the check above.
  m_active = nPage;
  m_tab.SetCurSel(nPage);
  CPropertyPage* now = GetActivePage();
  now->OnSetActive();
  now->ShowWindow(SW_SHOW);
  return TRUE;
}

DlgTemplate CPropertySheet::SheetTemplate() const {
  DlgTemplate t;
  t.caption = m_title.GetString();
  t.cx = 100;
  t.cy = 60;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  return t;
}

INT_PTR CPropertySheet::DoModal() {
  if (m_hWnd) return -1;
  // The sheet is built from a template of its own, made for this run.
  static std::atomic<UINT> next{0xFFFF0000u};
  DlgTemplate t = SheetTemplate();
  const std::string caption(m_title);
  t.caption = caption.c_str();
  // A fresh id for this run, counted up from 0xFFFF0000, keeps a changed title or a second sheet
  // from meeting a template registered earlier.
  t.id = next++;
  plat::ui::RegisterDialogTemplate(AfxGetResourceHandle(), t);
  m_nIDTemplate = t.id;
  return CDialog::DoModal();
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle) {
  DlgTemplate t = SheetTemplate();
  const std::string caption(m_title);
  t.caption = caption.c_str();
  if (dwStyle != static_cast<DWORD>(-1)) t.style = dwStyle;
  t.exStyle = dwExStyle;
  if (pParentWnd) m_pParentWnd = pParentWnd;
  if (!CreateIndirect(t, m_pParentWnd)) return FALSE;
  ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CPropertySheet::OnInitDialog() {
  CDialog::OnInitDialog();
  m_tab.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, kTabId);
  if (m_active >= GetPageCount()) m_active = 0;
  for (int i = 0; i < GetPageCount(); ++i) {
    CPropertyPage* page = m_pages[static_cast<size_t>(i)];
    page->m_firstActive = true;
    page->Create(page->m_nIDTemplate, this);
    page->ShowWindow(SW_HIDE);
    m_tab.InsertItem(i, page->GetCaption());
  }
  auto button = [this](int id, const char* text, DWORD style) {
    auto* b = new CButton;
    if (b->Create(nullptr, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, CRect(0, 0, kButtonW, kButtonH), this,
                  static_cast<UINT>(id))) {
      // From here the button is freed along with its window; one that was not created has no
      // window to do that and is deleted below.
      b->m_bAutoDelete = true;
    } else {
      delete b;
    }
  };
  button(IDOK, "\xC8\xB7\xB6\xA8", BS_DEFPUSHBUTTON);  // "确定"
  button(IDCANCEL, "\xC8\xA1\xCF\xFB", 0);              // "取消"
  if (!(m_psh.dwFlags & PSH_NOAPPLYNOW)) {
    button(ID_APPLY_NOW, "\xD3\xA6\xD3\xC3(&A)", 0);    // "应用(&A)"
    GetDlgItem(ID_APPLY_NOW)->EnableWindow(FALSE);
  }
  Layout();
  if (CPropertyPage* page = GetActivePage()) {
    m_tab.SetCurSel(m_active);
    page->OnSetActive();
    page->ShowWindow(SW_SHOW);
  }
  return TRUE;
}

// Sizes all pages to the largest one, at least 200 by 100, and places the buttons from the right
// edge leftwards; without Apply, Cancel takes the outer place. With pages of 300 by 200 and a bar
// height of 24, pages start at 7 + 24 + 4 = 35, the buttons at 242, the sheet is 322 wide, and
// Apply, Cancel and OK stand at x 240, 159 and 78.
void CPropertySheet::Layout() {
  int w = 200, h = 100;
  for (CPropertyPage* p : m_pages) {
    if (!p->m_hWnd) continue;
    CRect r;
    p->GetWindowRect(&r);
    w = std::max(w, static_cast<int>(r.Width()));
    h = std::max(h, static_cast<int>(r.Height()));
  }
  const int barH = m_tab.GetWidget() ? m_tab.GetWidget()->sizeHint().height() : 24;
  m_tab.MoveWindow(kMargin, kMargin, w + 8, barH);
  const int pageTop = kMargin + barH + 4;
  for (CPropertyPage* p : m_pages) {
    if (p->m_hWnd) p->MoveWindow(kMargin + 4, pageTop, w, h);
  }
  const int buttonsTop = pageTop + h + kMargin;
  const int width = w + 8 + 2 * kMargin;
  int x = width - kMargin - kButtonW;
  for (int id : {ID_APPLY_NOW, IDCANCEL, IDOK}) {
    if (CWnd* b = GetDlgItem(id)) {
      b->MoveWindow(x, buttonsTop, kButtonW, kButtonH);
      x -= kButtonW + 6;
    }
  }
  if (QWidget* sheet = GetWidget()) sheet->resize(width, buttonsTop + kButtonH + kMargin);
}

void CPropertySheet::PageChanged() {
  if (CWnd* apply = GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(TRUE);
}

bool CPropertySheet::Apply() {
  CPropertyPage* active = GetActivePage();
  // Takes over what the visible page's controls hold before any page applies; a page hidden by a
  // tab change did this when it was left.
  if (active && active->m_hWnd && !active->OnKillActive()) return false;
  for (int i = 0; i < GetPageCount(); ++i) {
    CPropertyPage* page = m_pages[static_cast<size_t>(i)];
    if (page->m_hWnd && !page->OnApply()) {
      // Brings the refusing page to the front. Pages earlier in the list have already applied and
      // are not undone.
      SetActivePage(i);
      return false;
    }
  }
  if (CWnd* apply = GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(FALSE);
  return true;
}

void CPropertySheet::OnOK() {
  if (Apply()) EndDialog(IDOK);
}

void CPropertySheet::OnCancel() {
  for (CPropertyPage* page : m_pages) {
    // Pages are told before EndDialog, while their windows still exist.
    if (page->m_hWnd) page->OnReset();
  }
  EndDialog(IDCANCEL);
}

BOOL CPropertySheet::PressButton(int nButton) {
  switch (nButton) {
    case PSBTN_OK:
      OnOK();
      // TRUE means the button is known, even if a page refused and the sheet stays open; for Apply
      // the result tells whether the pages accepted.
      return TRUE;
    case PSBTN_CANCEL:
      OnCancel();
      return TRUE;
    case PSBTN_APPLYNOW:
      return Apply() ? TRUE : FALSE;
    default:
      return FALSE;
  }
}
