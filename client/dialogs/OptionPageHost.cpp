/*
 * Swaps option pages in and out of one frame inside a dialog, in step with a column of buttons
 * that show which page is up. AddPage fills m_pages before the window exists; OnInitDialog then
 * works out m_rcFrame, shows the start page and checks its button. From there a click runs
 * OnSelector, which goes through SelectPage, and m_nCurPage moves only when that succeeds. Pages
 * get their windows at first showing, so validating, storing and cancelling pass over those
 * without one.
 */
#include "client/dialogs/OptionPageHost.h"

#include "include/hostadd/IMOptionDlg.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/WinConst.h"

namespace {

// A COLORREF is laid out as 0x00BBGGRR, so 0x0000FF is pure red, not blue.
constexpr COLORREF kSelectorPressedText = 0x0000FF;
constexpr COLORREF kSelectorText = 0x666666;
constexpr int kCaptionHeight = 12;

}  // namespace

void COptionSelectorButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  if (lpDrawItemStruct && m_nCheck == BST_CHECKED) lpDrawItemStruct->itemState |= ODS_SELECTED;
  CNormalBitmapButtonEx::DrawItem(lpDrawItemStruct);
}

// The check state is held in m_nCheck because an owner-drawn button keeps none of its own. Both
// check messages end here and do not reach the base.
LRESULT COptionSelectorButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_SETCHECK:
      // Anything but BST_CHECKED is stored as unchecked, BST_INDETERMINATE (2) included.
      m_nCheck = static_cast<int>(wParam) == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
      Invalidate();
      return 0;
    case BM_GETCHECK:
      return m_nCheck;
    default:
      return CNormalBitmapButtonEx::DefWindowProc(message, wParam, lParam);
  }
}

COptionPageHost::COptionPageHost(UINT nIDTemplate, std::vector<Selector> selectors, bool modeless,
                                 CWnd* pParentWnd)
    : talvo::CMyDlg(nIDTemplate, pParentWnd), m_selectors(std::move(selectors)), m_bModeless(modeless) {
  // Walks m_selectors because the parameter has been moved from. Button i belongs to selector i,
  // and OnInitDialog relies on that pairing.
  for (const Selector& s : m_selectors) {
    m_selectorButtons.push_back(std::make_unique<COptionSelectorButton>());
    OnCommand(s.id, [this, s]() { OnSelector(s); });
  }
}

COptionPageHost::~COptionPageHost() = default;

bool COptionPageHost::AddPage(IMOptionDlg* page, const char* caption, UINT parent) {
  // Pages join before the window is made: the selectors are laid out by then.
  if (m_hWnd || !page) return false;
  auto record = std::make_unique<PageRecord>();
  record->page = page;
  record->templateId = page->GetTemplateId();
  record->parent = parent;
  record->caption = caption ? CString(caption) : page->GetCaption();
  m_pages.push_back(std::move(record));
  return true;
}

const COptionPageHost::PageRecord* COptionPageHost::GetPageRecord(int index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return m_pages[static_cast<size_t>(index)].get();
}

bool COptionPageHost::SelectPage(int index) {
  // Before the first showing m_nCurPage is -1, so no record is found and nothing is hidden.
  if (const PageRecord* current = GetPageRecord(m_nCurPage)) {
    if (!current->page) return false;
    if (current->page->GetSafeHwnd()) current->page->ShowWindow(SW_HIDE);
  }
  const PageRecord* record = GetPageRecord(index);
  if (!record || !record->page) return false;

  m_caption.SetWindowText(record->caption);
  IMOptionDlg* page = record->page;
  if (!page->GetSafeHwnd()) {
    // A page's window lives from its first showing until the host's goes.
    if (!page->Create(record->templateId, this)) return false;
    page->UpdateData(FALSE);
  }
  // The strip above the page is left to the banner and caption: a frame with top 10 and height 200
  // puts the page at 34 with height 176.
  page->MoveWindow(m_rcFrame.left, m_rcFrame.top + kPageTop, m_rcFrame.Width(), m_rcFrame.Height() - kPageTop);
  page->ShowWindow(SW_SHOW);
  page->SetFocus();
  return true;
}

bool COptionPageHost::ShowPage(IMOptionDlg* page) {
  for (int i = 0; i < GetPageCount(); ++i) {
    if (m_pages[static_cast<size_t>(i)]->page != page) continue;
    if (!SelectPage(i)) return false;
    m_nCurPage = i;
    return true;
  }
  return false;
}

BOOL COptionPageHost::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  // The pages are children: keep the host's paint off them.
  ModifyStyle(0, WS_CLIPCHILDREN);

  auto& ubb = CIMImageLink::m_UBBResource;
  m_btHeader.SubclassDlgItem(IDC_HOST_HEADER, this);
  m_btHeader.LoadButtonBitmap(&ubb.m_Image[CAFCUBBResource::IMG_PLACE_UINT_BAR], true);
  m_btHeader.SetTextBold(true);
  m_btHeader.SetTextColor(kCaptionColour, true);
  for (size_t i = 0; i < m_selectors.size(); ++i) {
    COptionSelectorButton* button = m_selectorButtons[i].get();
    button->SubclassDlgItem(m_selectors[i].id, this);
    button->LoadButtonBitmap(&ubb.m_Image[CAFCUBBResource::IMG_PLACE_UINT_BAR2], true);
    button->ExSetTextColor(kSelectorPressedText, kSelectorText, true);
  }
  if (GetDlgItem(IDOK)) m_btOK.SubclassDlgItem(IDOK, this);
  if (GetDlgItem(IDCANCEL)) m_btCancel.SubclassDlgItem(IDCANCEL, this);

  m_caption.SubclassDlgItem(IDC_HOST_CAPTION, this);
  m_caption.SetTextColor(kCaptionColour);
  LOGFONT lf{};
  if (CFont* gui = CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)))) gui->GetLogFont(&lf);
  lf.lfHeight = kCaptionHeight;
  lf.lfWeight = FW_BOLD;
  // The control uses the font without owning it, so the font is a member and lives as long as the
  // host.
  m_captionFont.CreateFontIndirect(&lf);
  m_caption.SetFont(&m_captionFont);

  if (CWnd* frame = GetDlgItem(IDC_HOST_FRAME)) {
    // The rectangle arrives in screen coordinates and must be in client ones before SelectPage
    // places a page by it. This block therefore comes before the start page is shown.
    frame->GetWindowRect(&m_rcFrame);
    ScreenToClient(&m_rcFrame);
    m_rcFrame.DeflateRect(2, 2);
  }
  if (!m_strTitle.IsEmpty()) SetWindowText(m_strTitle);
  m_caption.MoveWindow(m_rcFrame.left + 30, m_rcFrame.top + 5, 100, 30);

  // SelectPage leaves m_nCurPage to its caller, while ShowPage sets it itself.
  if (!m_pStartPage) {
    if (SelectPage(0)) m_nCurPage = 0;
  } else {
    ShowPage(m_pStartPage);
  }
  // If several selectors name the current page, the last one ends up checked, since CheckSelector
  // clears the others.
  for (const Selector& s : m_selectors) {
    if (s.page == m_nCurPage && m_nCurPage >= 0) CheckSelector(s.id);
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  if (m_bModeless) {
    // A modeless host opens over whatever the user was doing.
    SetForegroundWindow();
    SetFocus();
  }
  return FALSE;  // the shown page has the focus
}

void COptionPageHost::OnPaint() {
  talvo::CMyDlg::OnPaint();
  if (IsIconic()) return;
  CPaintDC dc(this);
  CIMImageHelper banner(&CIMImageLink::m_SetModifyResource.m_BackPic);
  if (banner.GetImage()) {
    const int width = banner.GetWidth();
    const int height = banner.GetHeight();
    // The banner is stretched in width only: an image 200 by 24 in a frame 400 wide is drawn 400
    // by 24.
    banner.StretchBlt(&dc, CRect(m_rcFrame.left, m_rcFrame.top, m_rcFrame.right, m_rcFrame.top + height),
                      CRect(0, 0, width, height), SRCCOPY);
  }
  // The caption draws over the banner.
  if (m_caption.GetSafeHwnd()) m_caption.Invalidate();
}

BOOL COptionPageHost::PreTranslateMessage(MSG* pMsg) {
  // Left alone, the dialog manager would turn Escape into IDCANCEL and so into OnCancel.
  if (pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) return TRUE;
  return talvo::CMyDlg::PreTranslateMessage(pMsg);
}

bool COptionPageHost::ValidateCreatedPages() {
  for (const auto& record : m_pages) {
    IMOptionDlg* page = record->page;
    if (!page || !page->GetSafeHwnd()) continue;
    if (!page->UpdateData(TRUE)) {
      ShowPage(page);
      return false;
    }
  }
  return true;
}

// A page's OnOK may read members that only its transfer fills, as COptionReplyDlg does, so
// ValidateCreatedPages has to succeed first.
void COptionPageHost::StoreCreatedPages() {
  for (const auto& record : m_pages) {
    if (record->page && record->page->GetSafeHwnd()) record->page->OnOK();
  }
}

void COptionPageHost::CancelCreatedPages() {
  for (const auto& record : m_pages) {
    if (record->page && record->page->GetSafeHwnd()) record->page->OnCancel();
  }
}

void COptionPageHost::OnCancel() {
  // The pages cancel first, while their windows still exist.
  CancelCreatedPages();
  if (m_bModeless) {
    // PostNcDestroy deletes this object during the call, so no member may be touched after it.
    DestroyWindow();
  } else {
    EndDialog(IDCANCEL);
  }
}

void COptionPageHost::PostNcDestroy() {
  talvo::CMyDlg::PostNcDestroy();
  // A modeless host must have been made with new, and the delete has to stay the last step.
  if (m_bModeless) delete this;
}

void COptionPageHost::CheckSelector(UINT id) {
  for (size_t i = 0; i < m_selectors.size(); ++i) {
    if (CWnd* button = GetDlgItem(m_selectors[i].id)) button->SendMessage(BM_SETCHECK, m_selectors[i].id == id ? 1 : 0);
  }
}

void COptionPageHost::OnSelector(const Selector& selector) {
  CheckSelector(selector.id);
  if (SelectPage(selector.page)) m_nCurPage = selector.page;
}
