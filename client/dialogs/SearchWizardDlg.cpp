/*
 * Runs the user-search wizard as a small state machine. m_nCurPage names the current page, OnNext
 * and OnBack switch between criteria, results and add request, and three child dialogs do the work
 * of each page. They are created together and then just shown or hidden, so what was typed or
 * listed is still there on the way back. The openers put into the main window's table create or
 * find the wizard and pass server answers to it, and those answers are matched against m_nCurPage.
 * Resources have to be registered before the window is created, and destroying the window normally
 * deletes the object as well.
 */
#include "client/dialogs/SearchWizardDlg.h"

#include <cstdlib>
#include <mutex>

#include "client/app/TalvoApp.h"
#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"
#include "client/core/UpdateCheck.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Resources.h"

namespace {

// COLORREF values used for text: the title, the online count with its label, and the heading of
// the mode page, in that order.
constexpr COLORREF kTitleColour = RGB(0, 128, 192);
constexpr COLORREF kOnlineColour = RGB(0, 100, 0);
constexpr COLORREF kHeadingColour = RGB(178, 178, 178);

struct StringEntry {
  UINT id;
  const char* text;
};

// Registered under their ids by RegisterResources. The two entries holding %d are format strings,
// so whoever loads them has to supply an int for the page number or page count.
const StringEntry kStrings[] = {
    {IDS_SEARCH_NO_CRITERIA, "请输入搜索条件"},
    {IDS_SEARCH_ERROR, "错误"},
    {IDS_SEARCH_TIMEOUT, "超时，请重试或返回"},
    {IDS_SEARCH_FAILED, "失败"},
    {IDS_SEARCH_UNKNOWN, "未知"},
    {IDS_RESULT_NONE, "没有找到满足条件的用户"},
    {IDS_RESULT_PAGE, "第%d页查询结果"},
    {IDS_RESULT_ALL, "全部查询结果(共%d页)"},
    {IDS_RESULT_SEARCHING, "正在查找用户..."},
    {IDS_RESULT_NO_SELECTION, "请选择一个用户"},
    {IDS_RESULT_SELF, "不能添加自己为好友"},
    {IDS_RESULT_FULL, "您的好友已经超过最大数，无法添加"},
    {318, "昵称"},
    {256, "视"},
    {255, "音"},
    {282, "性别"},
    {234, "年龄"},
    {350, "省份"},
    {251, "城市"},
    {475, "财富"},
};

// The page titles, blanks included.
const char* TitleOf(UINT page) {
  // An unlisted page yields an empty string rather than null, so SetTitle can pass the result
  // straight on. The blanks are part of the displayed title.
  switch (page) {
    case IDD_SEARCH_MODE:
      return "请选择要进行的查找方式";
    case IDD_SEARCH_RESULT:
      return "  下面是您的查找结果  ";
    case IDD_SEARCH_ADD:
      return "     添加好友完成     ";
    default:
      return "";
  }
}

std::string LoadText(UINT id) {
  std::string text;
  plat::ui::LoadStringResource(nullptr, id, text);
  return text;
}

// Layout of the outer window, in dialog units. The frame control marks out the area for the pages:
// OnInitDialog reads its rectangle and fits all three page dialogs into it, so moving or resizing
// the frame here moves the pages too.
DlgTemplate WizardTemplate() {
  DlgTemplate t;
  t.id = IDD_SEARCH_WIZARD;
  t.caption = "查找";
  t.cx = 320;
  t.cy = 240;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  auto id = [](UINT n) { return static_cast<int>(n); };
  t.items = {
      {id(IDC_SEARCH_BRAND_TAB), "Button", "查找", 8, 4, 50, 14, BS_OWNERDRAW | WS_DISABLED, 0, true},
      {id(IDC_SEARCH_TAB), "Button", "用户查找", 60, 4, 50, 14, BS_OWNERDRAW | WS_DISABLED, 0, true},
      {id(IDC_SEARCH_TITLE), "Static", "", 10, 8, 200, 10, SS_LEFT},
      {id(IDC_SEARCH_FRAME), "Static", "", 6, 22, 308, 188, SS_LEFT, 0, true},
      {id(IDC_SEARCH_ONLINE_LABEL), "Static", "在线人数:", 8, 222, 36, 10, SS_LEFT},
      {id(IDC_SEARCH_ONLINE), "Static", "", 46, 222, 60, 10, SS_LEFT},
      {id(IDC_SEARCH_BACK), "Button", "上一步", 150, 220, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {id(IDC_SEARCH_NEXT), "Button", "下一步", 204, 220, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", "取消", 258, 220, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  return t;
}

// The criteria controls of the custom and the advanced search overlap on purpose; the number edit
// and the province box, for instance, both sit at y 60. That works because ShowModeControls never
// shows both sets at once. A control added here must also go into one of its lists, or it stays
// visible in every mode.
DlgTemplate ModeTemplate() {
  DlgTemplate t;
  t.id = IDD_SEARCH_MODE;
  t.cx = 304;
  t.cy = 184;
  t.style = WS_CHILD;
  auto id = [](UINT n) { return static_cast<int>(n); };
  // Auto radio buttons clear each other within a group, and WS_GROUP on the first of them starts
  // that group. CheckedMode relies on this to find a single checked button.
  constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_TABSTOP;
  constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_TABSTOP;
  constexpr DWORD kDrop = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  t.items = {
      {id(IDC_MODE_HEADING), "Static", "查找用户:", 10, 8, 60, 10, SS_LEFT},
      {id(IDC_MODE_ONLINE), "Button", "在线用户查找", 14, 24, 70, 10, kRadio | WS_GROUP},
      {id(IDC_MODE_CUSTOM), "Button", "自定义查找", 88, 24, 60, 10, kRadio},
      {id(IDC_MODE_ADVANCED), "Button", "高级在线查找", 152, 24, 70, 10, kRadio},
      {id(IDC_MODE_AGENT), "Button", "代理查找", 226, 24, 70, 10, kRadio, 0, true},
      {id(IDC_MODE_BOX), "Button", "查找条件", 8, 42, 288, 132, BS_GROUPBOX},
      {id(IDC_MODE_NUMBER_LABEL), "Static", "通过对方ID号码", 18, 62, 96, 10, SS_LEFT},
      {id(IDC_MODE_NUMBER), "Edit", "", 118, 60, 120, 12, kEdit | ES_NUMBER, WS_EX_CLIENTEDGE},
      {id(IDC_MODE_NICKNAME_LABEL), "Static", "通过对方昵称", 18, 82, 96, 10, SS_LEFT},
      {id(IDC_MODE_NICKNAME), "Edit", "", 118, 80, 120, 12, kEdit, WS_EX_CLIENTEDGE},
      {id(IDC_MODE_EMAIL_LABEL), "Static", "通过对方电子邮件地址", 18, 102, 96, 10, SS_LEFT},
      {id(IDC_MODE_EMAIL), "Edit", "", 118, 100, 120, 12, kEdit, WS_EX_CLIENTEDGE},
      {id(IDC_MODE_PROVINCE_LABEL), "Static", "省份", 18, 62, 30, 10, SS_LEFT},
      {id(IDC_MODE_PROVINCE), "ComboBox", "", 52, 60, 90, 120, kDrop},
      {id(IDC_MODE_CITY_LABEL), "Static", "城市", 156, 62, 30, 10, SS_LEFT},
      {id(IDC_MODE_CITY), "ComboBox", "", 190, 60, 90, 120, kDrop},
      {id(IDC_MODE_GENDER_LABEL), "Static", "性别", 18, 86, 30, 10, SS_LEFT},
      {id(IDC_MODE_GENDER), "ComboBox", "", 52, 84, 90, 80, kDrop},
      {id(IDC_MODE_AGE_LABEL), "Static", "年龄", 156, 86, 30, 10, SS_LEFT},
      {id(IDC_MODE_AGE), "ComboBox", "", 190, 84, 90, 100, kDrop},
      {id(IDC_MODE_CAMERA_LABEL), "Static", "摄像头", 18, 110, 30, 10, SS_LEFT},
      {id(IDC_MODE_CAMERA), "ComboBox", "", 52, 108, 90, 80, kDrop},
      {id(IDC_MODE_WEALTH_LABEL), "Static", "财富值", 156, 110, 30, 10, SS_LEFT},
      {id(IDC_MODE_WEALTH), "ComboBox", "", 190, 108, 90, 80, kDrop},
  };
  return t;
}

// LVS_SINGLESEL limits the list to one picked row, which suits a wizard that holds one uin to add.
// LVS_SHOWSELALWAYS keeps that row marked while the focus is on a button such as Next.
DlgTemplate ResultTemplate() {
  DlgTemplate t;
  t.id = IDD_SEARCH_RESULT;
  t.cx = 304;
  t.cy = 184;
  t.style = WS_CHILD;
  auto id = [](UINT n) { return static_cast<int>(n); };
  t.items = {
      {id(IDC_RESULT_HEADER), "Static", "", 8, 4, 200, 10, SS_LEFT},
      {id(IDC_RESULT_LIST), "SysListView32", "", 6, 16, 292, 144,
       LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP},
      {id(IDC_RESULT_PREV), "Button", "上页", 6, 166, 44, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {id(IDC_RESULT_NEXT), "Button", "下页", 54, 166, 44, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {id(IDC_RESULT_DETAILS), "Button", "详细资料", 198, 166, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {id(IDC_RESULT_ALL), "Button", "全部", 252, 166, 44, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  return t;
}

}  // namespace

// ---------------------------------------------------------------- resources

void CSearchWizardDlg::RegisterResources() {
  // Every wizard constructor comes through here, so the once flag keeps the strings and the three
  // templates from being registered again for a second wizard.
  static std::once_flag once;
  std::call_once(once, [] {
    for (const StringEntry& s : kStrings) plat::ui::RegisterString(nullptr, s.id, s.text);
    for (const DlgTemplate& t : {WizardTemplate(), ModeTemplate(), ResultTemplate()})
      plat::ui::RegisterDialogTemplate(nullptr, t);
  });
  // Outside the once block, so this call is made for each wizard constructed.
  CSearchAddDlg::RegisterResources();
}

// The cast gives null both for a null pointer and for a window of another class, so callers need a
// single test before they use the result.
CSearchWizardDlg* CSearchWizardDlg::FromWindow(NuqWindow* window) { return dynamic_cast<CSearchWizardDlg*>(window); }

// Fills the table entries through which the main window reaches the wizard without knowing its
// class. The lambdas capture nothing and look the wizard up on each call, so a wizard that has
// been closed leaves no stale pointer behind in them.
void CSearchWizardDlg::InstallOpener(MainRoomOpeners& openers) {
  openers.searchWizard = [](int mode, CWnd* parent) {
    auto* wizard = new CSearchWizardDlg(mode != 0, parent);
    // Without a window nothing would ever delete it.
    if (!wizard->GetSafeHwnd()) delete wizard;
  };
  openers.addFriendWizard = [](DWORD uin, CWnd* parent) {
    // An open wizard is reused whatever page it shows; a new one is made just when the link is
    // missing or knows of none.
    CSearchWizardDlg* wizard = theLink ? FromWindow(theLink->findWindow(NW_SEARCH_WIZARD, 0, 0)) : nullptr;
    if (!wizard) {
      wizard = new CSearchWizardDlg(true, parent);
      if (!wizard->GetSafeHwnd()) {
        delete wizard;
        return;
      }
    }
    // Flag and uin must be set before ShowPage, because ShowPage starts the add page's work at
    // once and that page takes its target from the wizard when the flag is set.
    wizard->m_bDirectAdd = true;
    wizard->uin = uin;
    wizard->ShowPage(IDD_SEARCH_ADD);
  };
  openers.searchResult = [](NuqWindow* window, const std::vector<SearchResultRecord>& results) {
    CSearchWizardDlg* wizard = FromWindow(window);
    // Results that arrive after the user has gone back or moved on to the add page are dropped
    // here.
    if (wizard && wizard->CurrentPage() == IDD_SEARCH_RESULT) wizard->ResultPage().OnSearchResult(results);
  };
  openers.wizardAddFriendReply = [](NuqWindow* window, BYTE result) {
    CSearchWizardDlg* wizard = FromWindow(window);
    // False tells the caller that the wizard did not take the answer, either because the window is
    // no wizard or because its add page is not current.
    if (!wizard || wizard->CurrentPage() != IDD_SEARCH_ADD) return false;
    wizard->AddPage().OnAddFriendReply(result);
    return true;
  };
  openers.wizardVerifyCode = [](NuqWindow* window, WORD result, const std::string& code) {
    if (CSearchWizardDlg* wizard = FromWindow(window)) wizard->OnVerifyCode(result, code);
  };
}

// ---------------------------------------------------------------- life

CSearchWizardDlg::CSearchWizardDlg(bool searchTab, CWnd* pParentWnd)
    : talvo::CMyDlg(IDD_SEARCH_WIZARD, pParentWnd), NuqWindow(NW_SEARCH_WIZARD, 0), m_bSearchTab(searchTab) {
  // Order matters in this constructor: Create looks up the registered template and runs
  // OnInitDialog, which in turn creates the pages. Resources, the pages' wizard pointers and the
  // command handlers therefore all have to be in place before it.
  RegisterResources();
  m_modePage.SetWizard(this);
  m_resultPage.SetWizard(this);
  m_addPage.SetWizard(this);
  OnCommand(IDC_SEARCH_NEXT, &CSearchWizardDlg::OnNext);
  OnCommand(IDC_SEARCH_BACK, &CSearchWizardDlg::OnBack);
  OnCommand(IDC_SEARCH_TAB, &CSearchWizardDlg::OnSearchTab);
  // On the desktop whoever asked: the wizard outlives no window it belongs to.
  Create(IDD_SEARCH_WIZARD, nullptr);
}

CSearchWizardDlg::~CSearchWizardDlg() {
  // Deleted by the link at sign-off: the window goes with the object.
  if (GetSafeHwnd()) {
    // DestroyWindow leads to PostNcDestroy, which would delete the object a second time while it
    // is already being destroyed. The flag has to be raised first to prevent that.
    m_bInDestructor = true;
    DestroyWindow();
  }
}

void CSearchWizardDlg::PostNcDestroy() {
  talvo::CMyDlg::PostNcDestroy();
  // There are two ways to get here. When the user closes the wizard, the window goes first and the
  // object is deleted now; when the destructor destroys the window, the deletion is already under
  // way and must not be repeated.
  if (!m_bInDestructor) delete this;
}

// Ends in PostNcDestroy and delete this before it returns, so a caller such as OnNext must not
// touch any member afterwards. The base class version is not called, since a modeless dialog has
// to be destroyed, not merely ended.
void CSearchWizardDlg::OnOK() { DestroyWindow(); }

void CSearchWizardDlg::OnCancel() { DestroyWindow(); }

BOOL CSearchWizardDlg::PreTranslateMessage(MSG* pMsg) {
  // Escape never closes the wizard; a half-done search or add stays.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) return TRUE;
  return talvo::CMyDlg::PreTranslateMessage(pMsg);
}

BOOL CSearchWizardDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  CString brand;
  brand.Format("%s查找", GetBrandCaption());
  SetDlgItemText(IDC_SEARCH_BRAND_TAB, brand);

  // HWND_TOP is a placement value and not a real window. The temporary CWnd merely carries it into
  // SetWindowPos and gives it up again before going out of scope.
  CWnd top;
  top.m_hWnd = HWND_TOP;
  SetWindowPos(&top, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  top.m_hWnd = nullptr;
  SetForegroundWindow();
  ShowWindow(SW_SHOW);
  CenterWindow();
  setTop();

  m_btSearchTab.SubclassDlgItem(IDC_SEARCH_TAB, this);
  m_btSearchTab.LoadButtonBitmap(&CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_SEARCH_WIZ_BT], false);
  CIMImage* strip = &CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_LOGON_BT_DELBK];
  // Back, Next and Cancel share one image strip and one transparent colour, so a new strip has to
  // suit all three.
  for (auto [button, id] : {std::pair{&m_btBack, IDC_SEARCH_BACK}, std::pair{&m_btNext, IDC_SEARCH_NEXT},
                            std::pair{&m_btCancel, static_cast<UINT>(IDCANCEL)}}) {
    button->SubclassDlgItem(id, this);
    button->LoadButtonBitmap(strip, true);
    button->SetTranColor(RGB(0, 0, 0));
  }
  m_title.SubclassDlgItem(IDC_SEARCH_TITLE, this);
  m_onlineLabel.SubclassDlgItem(IDC_SEARCH_ONLINE_LABEL, this);
  m_onlineCount.SubclassDlgItem(IDC_SEARCH_ONLINE, this);

  // The frame's rectangle arrives in screen coordinates and is turned into the wizard's client
  // coordinates, because the pages are its children. Shrinking by 2 on each side leaves the border
  // free: a frame from 10 to 410 gives a page from 12 to 408.
  if (CWnd* frame = GetDlgItem(IDC_SEARCH_FRAME)) {
    frame->GetWindowRect(&m_pageRect);
    ScreenToClient(&m_pageRect);
    m_pageRect.InflateRect(-2, -2);
  }
  // All three pages get their windows now, though one is shown. Later steps can then switch
  // between them without creating anything, and each keeps the contents of its controls while
  // hidden.
  m_modePage.Create(IDD_SEARCH_MODE, this);
  m_resultPage.Create(IDD_SEARCH_RESULT, this);
  m_addPage.Create(IDD_SEARCH_ADD, this);
  m_modePage.ShowWindow(SW_SHOW);
  m_resultPage.ShowWindow(SW_HIDE);
  m_addPage.ShowWindow(SW_HIDE);
  // The mode page is the first step, so there is nothing to go back to until OnNext reaches the
  // results.
  m_btBack.EnableWindow(FALSE);
  // The tab button has no window of its own to show pushed in; it stays
  // hidden for the wizard's life.
  (void)m_bSearchTab;

  m_title.SetTextColor(kTitleColour);
  SetTitle(IDD_SEARCH_MODE);
  m_nCurPage = IDD_SEARCH_MODE;
  // Hidden pages are placed as well, since nothing moves them later when they are shown.
  for (CWnd* page : {static_cast<CWnd*>(&m_modePage), static_cast<CWnd*>(&m_resultPage),
                     static_cast<CWnd*>(&m_addPage)}) {
    if (page->GetSafeHwnd()) page->MoveWindow(&m_pageRect, TRUE);
  }

  m_onlineLabel.SetTextColor(kOnlineColour);
  m_onlineLabel.SetWindowText("在线人数:");
  m_onlineCount.SetTextColor(kOnlineColour);
  // A missing link or session counts as 0, and 0 is shown as the "unknown" text instead of a
  // number. The count is read once here and is not refreshed while the wizard is open.
  const DWORD online = theLink && theLink->session ? theLink->session->getOnlineCount() : 0;
  CString count;
  if (online != 0)
    count.Format("%lu", static_cast<unsigned long>(online));
  else
    count = LoadText(IDS_SEARCH_UNKNOWN).c_str();
  m_onlineCount.SetWindowText(count);
  return TRUE;
}

// ---------------------------------------------------------------- pages

void CSearchWizardDlg::SetTitle(UINT page) {
  m_title.SetWindowText(TitleOf(page));
  // The title is drawn over the wizard's own face: all of it again, so the
  // longer blanks of one title leave nothing of the one before.
  Invalidate(TRUE);
}

void CSearchWizardDlg::SetNextText(const char* text) { SetDlgItemText(IDC_SEARCH_NEXT, text); }

// Pages are switched through this helper so that a page whose window could not be created is
// skipped.
void CSearchWizardDlg::Show(CWnd& page, bool show) {
  if (page.GetSafeHwnd()) page.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Does the same as the step from results to add in OnNext, but without asking the result page for
// a selection. Back is left as it is: in a freshly made wizard it is still disabled, so a direct
// add offers no way back to a search that never took place.
void CSearchWizardDlg::ShowPage(UINT page) {
  if (page != IDD_SEARCH_ADD) return;
  if (CWnd* tab = GetDlgItem(IDC_SEARCH_TAB)) tab->ShowWindow(SW_HIDE);
  // The current page is set before the add page starts, because acknowledgements, send errors and
  // verification codes are passed on according to this value.
  m_nCurPage = IDD_SEARCH_ADD;
  SetTitle(IDD_SEARCH_ADD);
  Show(m_modePage, false);
  Show(m_resultPage, false);
  Show(m_addPage, true);
  m_addPage.OnNext();
  SetNextText("完成");
}

// Each case first asks the current page whether it may be left and changes nothing if the answer
// is no. After that the page number, title, visibility and button text change together; a new step
// has to update all of them.
void CSearchWizardDlg::OnNext() {
  switch (m_nCurPage) {
    case IDD_SEARCH_ADD:
      // On the add page the button reads "完成" and closes the wizard. The object is gone after this
      // call, so the case returns at once.
      OnOK();
      return;
    case IDD_SEARCH_MODE:
      // The mode page returns the id of the page to go to. Any value other than the result page,
      // such as its own id after a complaint about missing criteria, keeps the wizard where it is.
      if (m_modePage.OnNext() != static_cast<int>(IDD_SEARCH_RESULT)) return;
      m_nCurPage = IDD_SEARCH_RESULT;
      SetTitle(IDD_SEARCH_RESULT);
      m_btBack.EnableWindow(TRUE);
      Show(m_modePage, false);
      Show(m_resultPage, true);
      Show(m_addPage, false);
      // New criteria always search anew; only the way back from the add
      // page keeps the list.
      m_resultPage.ClearKeepList();
      m_resultPage.OnNext();
      if (CWnd* tab = GetDlgItem(IDC_SEARCH_TAB)) tab->ShowWindow(SW_HIDE);
      return;
    case IDD_SEARCH_RESULT:
      // A value of 1 is the result page's permission to go on; with any other value the wizard
      // stays on the list.
      if (m_resultPage.OnNextCheck() != 1) return;
      m_nCurPage = IDD_SEARCH_ADD;
      SetTitle(IDD_SEARCH_ADD);
      Show(m_modePage, false);
      Show(m_resultPage, false);
      Show(m_addPage, true);
      m_addPage.OnNext();
      SetNextText("完成");
      return;
    default:
      return;
  }
}

void CSearchWizardDlg::OnBack() {
  switch (m_nCurPage) {
    case IDD_SEARCH_ADD:
      m_nCurPage = IDD_SEARCH_RESULT;
      SetTitle(IDD_SEARCH_RESULT);
      Show(m_modePage, false);
      Show(m_resultPage, true);
      Show(m_addPage, false);
      // ClearKeepList is deliberately not called here, unlike in OnNext, so the list the user came
      // from can be kept instead of being searched for again.
      m_resultPage.OnNext();
      SetNextText("下一步");
      return;
    case IDD_SEARCH_RESULT:
      m_nCurPage = IDD_SEARCH_MODE;
      SetTitle(IDD_SEARCH_MODE);
      // Back is disabled again on the first page, the counterpart of enabling it in OnNext. The
      // step from add to results leaves it alone, because the mode page still lies before the
      // results.
      m_btBack.EnableWindow(FALSE);
      Show(m_modePage, true);
      Show(m_resultPage, false);
      Show(m_addPage, false);
      SetNextText("下一步");
      return;
    default:
      SetNextText("下一步");
      return;
  }
}

void CSearchWizardDlg::OnSearchTab() {
  m_nCurPage = IDD_SEARCH_MODE;
  Show(m_modePage, true);
}

// A code that arrives while another page is current is ignored, since the add page is the one
// place that uses it.
void CSearchWizardDlg::OnVerifyCode(WORD result, const std::string& text) {
  if (m_nCurPage == IDD_SEARCH_ADD) m_addPage.OnVerifyCode(result, text.c_str());
}

void CSearchWizardDlg::onAck(DWORD) {
  if (m_nCurPage == IDD_SEARCH_ADD) m_addPage.OnAck();
}

// On the result page the user is told to retry or go back and the page stays as it is. The add
// page handles the loss itself, and on the mode page the error is ignored.
void CSearchWizardDlg::onSendError(DWORD) {
  if (m_nCurPage == IDD_SEARCH_RESULT) {
    MyMessageBox(IDS_SEARCH_TIMEOUT, IDS_SEARCH_FAILED, MB_OK);
  } else if (m_nCurPage == IDD_SEARCH_ADD) {
    m_addPage.OnSendError();
  }
}

// ---------------------------------------------------------------- painting

BOOL CSearchWizardDlg::OnEraseBkgnd(CDC*) { return TRUE; }

// OnEraseBkgnd reports the background as done without drawing, so this method has to cover the
// whole client area itself. The back face goes first and the panel on top of it.
void CSearchWizardDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  DrawBackFace(&dc, 0, 0, client.Width(), client.Height());
  CIMImage& panel = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_SEARCH_BACK];
  // The panel leaves 5 pixels free at the left, top and right and 30 at the bottom, so a 400 by
  // 300 client gets a panel from (5,5) to (395,270). The size test keeps that rectangle from being
  // empty or inverted; the smallest accepted client, 11 by 36, still leaves one pixel.
  if (panel.GetWidth() > 0 && client.Width() > 10 && client.Height() > 35) {
    panel.MarginsBlt(&dc, CRect(client.left + 5, 5, client.right - 5, client.bottom - 30),
                     CRect(0, 0, panel.GetWidth(), panel.GetHeight()), CRect(panel.GetSkinMargins()));
  }
}

// ---------------------------------------------------------------- mode page

CSearchModeDlg::CSearchModeDlg() : CSearchPageDlg(IDD_SEARCH_MODE) {
  // The four radio buttons share one handler, which asks CheckedMode for the new state instead of
  // being told which button was pressed.
  for (UINT id : {IDC_MODE_ONLINE, IDC_MODE_CUSTOM, IDC_MODE_ADVANCED, IDC_MODE_AGENT})
    OnCommand(id, &CSearchModeDlg::OnRadio);
  OnControl(IDC_MODE_PROVINCE, CBN_SELCHANGE, &CSearchModeDlg::OnProvinceChanged);
}

BOOL CSearchModeDlg::OnInitDialog() {
  CSearchPageDlg::OnInitDialog();
  m_heading.SubclassDlgItem(IDC_MODE_HEADING, this);
  m_heading.SetTextColor(kHeadingColour);
  CString agent;
  agent.Format("%s代理查找", GetBrandCaption());
  SetDlgItemText(IDC_MODE_AGENT, agent);
  auto combo = [this](UINT id) { return static_cast<CComboBox*>(GetDlgItem(static_cast<int>(id))); };
  if (CTalvoApp* app = GetTalvoApp()) {
    // The city box is missing from this list because its contents depend on the province;
    // OnProvinceChanged fills it.
    const std::pair<UINT, const char*> lists[] = {{IDC_MODE_PROVINCE, "province.qvx"},
                                                  {IDC_MODE_GENDER, "gender.qvx"},
                                                  {IDC_MODE_AGE, "age.qvx"},
                                                  {IDC_MODE_CAMERA, "cap.qvx"},
                                                  {IDC_MODE_WEALTH, "fund.qvx"}};
    for (const auto& [id, file] : lists)
      if (CComboBox* box = combo(id)) app->m_dataLists.FillComboFromDatFile(box, file);
  }
  // These four are searched by index, so they start on their first entry. Province and city are
  // passed on as text and get no selection here.
  for (UINT id : {IDC_MODE_GENDER, IDC_MODE_AGE, IDC_MODE_CAMERA, IDC_MODE_WEALTH})
    if (CComboBox* box = combo(id)) box->SetCurSel(0);
  // Checking a button from code sends no click, so OnRadio does not run. The mode and the visible
  // controls are therefore set by hand to match.
  CheckDlgButton(IDC_MODE_ONLINE, BST_CHECKED);
  m_nMode = kSearchOnline;
  ShowModeControls(m_nMode);
  return TRUE;
}

int CSearchModeDlg::CheckedMode() const {
  // The position in this array is the returned SearchMode, so the order must follow the enum: the
  // advanced button at index 2 gives kSearchAdvanced.
  const UINT ids[] = {IDC_MODE_ONLINE, IDC_MODE_CUSTOM, IDC_MODE_ADVANCED, IDC_MODE_AGENT};
  for (int i = 0; i < 4; ++i)
    if (IsDlgButtonChecked(ids[i]) == BST_CHECKED) return i;
  return kSearchOnline;
}

void CSearchModeDlg::OnRadio() {
  m_nMode = CheckedMode();
  ShowModeControls(m_nMode);
}

void CSearchModeDlg::ShowModeControls(int mode) {
  static const UINT kCustom[] = {IDC_MODE_NUMBER, IDC_MODE_NUMBER_LABEL, IDC_MODE_NICKNAME,
                                 IDC_MODE_NICKNAME_LABEL, IDC_MODE_EMAIL, IDC_MODE_EMAIL_LABEL};
  static const UINT kAdvanced[] = {IDC_MODE_PROVINCE, IDC_MODE_PROVINCE_LABEL, IDC_MODE_CITY, IDC_MODE_CITY_LABEL,
                                   IDC_MODE_GENDER,   IDC_MODE_GENDER_LABEL,   IDC_MODE_AGE,  IDC_MODE_AGE_LABEL,
                                   IDC_MODE_CAMERA,   IDC_MODE_CAMERA_LABEL,   IDC_MODE_WEALTH, IDC_MODE_WEALTH_LABEL};
  auto show = [this](UINT id, bool on) {
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
  };
  // The online search takes no criteria, so even the group box disappears. The agent search shows
  // the box with just the province and its label from the advanced set.
  show(IDC_MODE_BOX, mode != kSearchOnline);
  for (UINT id : kCustom) show(id, mode == kSearchCustom);
  for (UINT id : kAdvanced) {
    const bool provinceOnly = id == IDC_MODE_PROVINCE || id == IDC_MODE_PROVINCE_LABEL;
    show(id, mode == kSearchAdvanced || (mode == kSearchAgent && provinceOnly));
  }
}

void CSearchModeDlg::OnProvinceChanged() {
  auto* province = static_cast<CComboBox*>(GetDlgItem(IDC_MODE_PROVINCE));
  auto* city = static_cast<CComboBox*>(GetDlgItem(IDC_MODE_CITY));
  if (!province || !city) return;
  // Emptied before anything else is checked, so that cities of the previous province cannot remain
  // when no province is selected.
  city->ResetContent();
  const int sel = province->GetCurSel();
  if (sel < 0) return;
  CString text;
  province->GetLBText(sel, text);
  if (CTalvoApp* app = GetTalvoApp()) app->m_dataLists.LoadCityList(city, text.GetString());
}

DWORD CSearchModeDlg::NumberOf(const CString& text) {
  // Only the leading digits count; the edit takes nothing else, but a
  // pasted text may carry more, and a number past 32 bits names nobody.
  const std::string s = text.str();
  // The 64-bit value is checked after each digit, so it never exceeds 32 bits before the next
  // multiplication and cannot overflow. "123ab" gives 123, "4294967295" is still accepted, and
  // "4294967296" gives 0.
  unsigned long long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xFFFFFFFFull) return 0;
  }
  return static_cast<DWORD>(value);
}

// Copies the state of the controls into the members the result page reads when it sends the
// search. The texts and selections are read in every mode, but just the custom search is checked
// and sets m_dwNumber.
int CSearchModeDlg::OnNext() {
  m_nMode = CheckedMode();
  CString number;
  GetDlgItemText(IDC_MODE_NUMBER, number);
  GetDlgItemText(IDC_MODE_NICKNAME, m_strNickname);
  GetDlgItemText(IDC_MODE_EMAIL, m_strEmail);
  // Without a selection this gives an empty text, and the index version below gives -1, so whoever
  // reads these members must be ready for both.
  auto comboText = [this](UINT id) {
    CString text;
    auto* box = static_cast<CComboBox*>(GetDlgItem(static_cast<int>(id)));
    if (box && box->GetCurSel() >= 0) box->GetLBText(box->GetCurSel(), text);
    return text;
  };
  auto comboIndex = [this](UINT id) {
    auto* box = static_cast<CComboBox*>(GetDlgItem(static_cast<int>(id)));
    return box ? box->GetCurSel() : -1;
  };
  m_strProvince = comboText(IDC_MODE_PROVINCE);
  m_strCity = comboText(IDC_MODE_CITY);
  m_nGender = comboIndex(IDC_MODE_GENDER);
  m_nAge = comboIndex(IDC_MODE_AGE);
  m_nCamera = comboIndex(IDC_MODE_CAMERA);
  m_nWealth = comboIndex(IDC_MODE_WEALTH);
  if (m_nMode != kSearchCustom) return IDD_SEARCH_RESULT;
  // One filled field is enough. Returning the page's own id makes the wizard stay here after the
  // message.
  if (number.IsEmpty() && m_strNickname.IsEmpty() && m_strEmail.IsEmpty()) {
    MessageBoxById(IDS_SEARCH_NO_CRITERIA, IDS_SEARCH_ERROR, this, MB_OK | MB_ICONINFORMATION);
    return IDD_SEARCH_MODE;
  }
  m_dwNumber = NumberOf(number);
  return IDD_SEARCH_RESULT;
}

void CSearchModeDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The page is filled with white first and the pictures are drawn over it. A picture with no
  // width is skipped and leaves the white showing.
  dc.FillSolidRect(&client, RGB(255, 255, 255));
  CIMImage& row = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_SEARCH_WIZROW];
  CIMImage& panel = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_SEARCH_WIZDT];
  if (row.GetWidth() > 0) row.BitBlt(&dc, 180, 5);
  if (panel.GetWidth() > 0) panel.BitBlt(&dc, 0, 100);
}

// Destroying the window also deletes the wizard through PostNcDestroy, so nothing may follow this
// call. Without a window there is nothing to close.
void CSearchWizardDlg::onUserGone() {
  if (GetSafeHwnd()) DestroyWindow();
}
