/*
 * Runs the sign-up wizard as a modal dialog, with its strings and dialog templates built in code.
 * OnNext checks the basic page, swaps it for the finish page and starts the registration; after
 * success the same button closes the dialog. A Registration object stands for the wizard among the
 * link's windows, carrying the number and sequence by which network events find their way back.
 * CollectUserInfo copies the form into a user record, once before the request and again after
 * closing, when the assigned number is known. The strings must be registered before a page loads
 * its texts.
 */
#include "client/dialogs/RegWizardDlg.h"

#include <strings.h>

#include <cstdlib>

#include "client/app/TalvoApp.h"
#include "client/core/IniFile.h"
#include "client/core/MD5.h"
#include "client/core/NuqLink.h"
#include "include/hostadd/IMBase.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/sys/Path.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Shell.h"

namespace {

constexpr COLORREF kReferrerRed = RGB(0xFF, 0, 0);  // 0x0000FF as a COLORREF
// The agreement page and the campaign page of the service's web site.
constexpr const char* kAgreementPage = "/coowork/index-3.htm";
// The %s takes the service's web host, filled in by OnCampaign when the button is pressed.
constexpr const char* kCampaignPage = "http://%s/hdsm.asp";

struct StringEntry {
  UINT id;
  const char* text;
};

// RegisterResources puts these into the string table, from which the pages load them by id. The
// %lu in the new number's text must match the unsigned long that OnRegisterReply formats; the four
// spaces are the default description of a new profile.
const StringEntry kStrings[] = {
    {IDS_REG_FILL_ALL, "基本资料中的信息必须填写"},
    {IDS_REG_PASSWORD_SHORT, "密码要多于6位"},
    {IDS_REG_PASSWORD_SIMPLE, "密码过于简单"},
    {IDS_REG_PASSWORD_NICK, "密码不能和昵称一样"},
    {IDS_REG_NICK_LONG, "用户名太长"},
    {IDS_REG_PASSWORD_DIFFER, "密码不匹配"},
    {IDS_REG_ERROR_CAPTION, "错误"},
    {IDS_REG_DESCRIPTION, "    "},
    {IDS_REG_WAIT, "请等待"},
    {IDS_REG_REGISTERING, "正在注册ID号"},
    {IDS_REG_DONE, "完成"},
    {IDS_REG_YOUR_ID, "您的ID号是%lu，按完成以完成注册。"},
    {IDS_REG_FAILED, "失败"},
    {IDS_REG_SERVER_ERROR, "服务器错误，请稍侯重试"},
    {IDS_REG_TIMEOUT, "超时，请重试或返回"},
    {IDS_REG_BAD_PASSWORD, "密码错误"},
    {IDS_REG_NO_USER, "没有这个用户"},
    {IDS_REG_LIST_READY, "已将好友列表下载到本地，按完成启动系统"},
};

// The page area control only marks a place: OnInitDialog reads its rectangle and fits the pages
// into it. The agreement text needs SS_NOTIFY, without which a static control reports no clicks,
// and BS_DEFPUSHBUTTON makes Enter press Next.
DlgTemplate WizardTemplate() {
  DlgTemplate t;
  t.id = IDD_REG_WIZARD;
  t.caption = "注册";
  t.cx = 300;
  t.cy = 214;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME;
  t.items = {
      {IDC_REG_PAGE_AREA, "Static", "", 6, 30, 288, 154, SS_LEFT, 0, true},
      {IDC_REG_AGREEMENT, "Static", "查看注册协议", 8, 194, 60, 10, SS_NOTIFY},
      {IDC_REG_PREV, "Button", "上一步", 122, 192, 54, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {IDC_REG_NEXT, "Button", "下一步", 180, 192, 54, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", "取消", 238, 192, 54, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  return t;
}

// A child template without a caption, as the page sits inside the wizard. Labels have id -1
// because no code looks them up.
DlgTemplate BasicTemplate() {
  DlgTemplate t;
  t.id = IDD_REG_BASIC;
  t.cx = 286;
  t.cy = 150;
  t.style = WS_CHILD;
  // A drop-down list takes no free text, so the choices come from the loaded lists. The heights of
  // 100 and 160 below include the opened list.
  constexpr DWORD kDrop = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_TABSTOP;
  t.items = {
      {-1, "Static", "昵称", 8, 10, 40, 10, SS_RIGHT},
      {IDC_REG_NICKNAME, "Edit", "", 52, 8, 80, 12, kEdit, WS_EX_CLIENTEDGE},
      {-1, "Static", "年龄", 146, 10, 40, 10, SS_RIGHT},
      {IDC_REG_AGE, "Edit", "", 190, 8, 80, 12, kEdit | ES_NUMBER, WS_EX_CLIENTEDGE},
      {-1, "Static", "性别", 8, 28, 40, 10, SS_RIGHT},
      {IDC_REG_GENDER, "ComboBox", "", 52, 26, 80, 100, kDrop},
      {-1, "Static", "我的肖像", 146, 28, 40, 10, SS_RIGHT},
      {IDC_REG_FACE, "ComboBoxEx32", "", 190, 26, 80, 160, kDrop},
      {-1, "Static", "密码(16位以内)", 0, 48, 56, 10, SS_RIGHT},
      {IDC_REG_PASSWORD, "Edit", "", 58, 46, 74, 12, kEdit | ES_PASSWORD, WS_EX_CLIENTEDGE},
      {-1, "Static", "重复输入密码", 138, 48, 48, 10, SS_RIGHT},
      {IDC_REG_PASSWORD2, "Edit", "", 190, 46, 80, 12, kEdit | ES_PASSWORD, WS_EX_CLIENTEDGE},
      {-1, "Static", "国家/地区", 8, 68, 40, 10, SS_RIGHT},
      {IDC_REG_COUNTRY, "ComboBox", "", 52, 66, 80, 100, kDrop},
      {-1, "Static", "省份", 146, 68, 40, 10, SS_RIGHT},
      {IDC_REG_PROVINCE, "ComboBox", "", 190, 66, 80, 100, kDrop},
      {-1, "Static", "城市", 8, 88, 40, 10, SS_RIGHT},
      {IDC_REG_CITY, "ComboBox", "", 52, 86, 80, 100, kDrop},
      // Password protection: kept in the form, never used.
      {-1, "Button", "密码保护", 8, 104, 270, 40, BS_GROUPBOX, 0, true},
      {1047, "Edit", "", 16, 116, 120, 12, kEdit, WS_EX_CLIENTEDGE, true},
      {1048, "Edit", "", 150, 116, 120, 12, kEdit, WS_EX_CLIENTEDGE, true},
      {1049, "Edit", "", 16, 130, 120, 12, kEdit, WS_EX_CLIENTEDGE, true},
      {1050, "Edit", "", 150, 130, 120, 12, kEdit, WS_EX_CLIENTEDGE, true},
  };
  return t;
}

// Status and detail start empty and are filled by SetTexts; SS_ICON lets the timer put face icons
// into the picture control.
DlgTemplate FinishTemplate() {
  DlgTemplate t;
  t.id = IDD_REG_FINISH;
  t.cx = 286;
  t.cy = 150;
  t.style = WS_CHILD;
  t.items = {
      {IDC_REG_FINISH_GROUP, "Button", "正在提交", 8, 4, 270, 76, BS_GROUPBOX},
      {IDC_REG_FACE_ICON, "Static", "", 20, 20, 20, 20, SS_ICON},
      // The status word above the detail, so the outcome reads at a glance.
      {IDC_REG_STATUS, "Static", "", 50, 22, 220, 12, SS_CENTER},
      {IDC_REG_DETAIL, "Static", "", 50, 40, 220, 30, SS_CENTER},
      {IDC_REG_USER_GROUP, "Button", "用户信息", 8, 86, 270, 58, BS_GROUPBOX},
  };
  return t;
}

// ES_NUMBER keeps typed input to digits, which ReferrerNumber later converts.
DlgTemplate RecommTemplate() {
  DlgTemplate t;
  t.id = IDD_REG_RECOMM;
  t.cx = 286;
  t.cy = 150;
  t.style = WS_CHILD;
  t.items = {
      {-1, "Static",
       "请你正确填写推荐你使用该软件的用户号码(如10000),填写后根据当前的活动，您可以获得相应的奖励", 8, 8, 270,
       30, SS_LEFT},
      {IDC_REG_REFERRER_LABEL, "Static", "推荐人：", 8, 48, 40, 10, SS_RIGHT},
      {IDC_REG_REFERRER, "Edit", "", 52, 46, 80, 12, ES_AUTOHSCROLL | ES_NUMBER | WS_TABSTOP, WS_EX_CLIENTEDGE},
      {-1, "Static", "(如不填写,将不享受奖励)", 140, 48, 120, 10, SS_LEFT},
      {IDC_REG_CAMPAIGN, "Button", "当前活动", 8, 70, 60, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  return t;
}

// Gives an empty string when there is no link or the link does not offer IMBase, so callers need
// no null check of their own.
std::string ServiceHost(const char* kind) {
  auto* host = dynamic_cast<IMBase*>(theLink);
  return host ? host->GetServiceHost(kind).str() : std::string();
}

}  // namespace

std::string PartnerConfigPath() {
  CTalvoApp* app = GetTalvoApp();
  // The application path must end in a backslash, since the rest is appended directly; the
  // fallback adds its own. ReadPartnerId and the wizard's title both use this path.
  const std::string folder = app && !app->m_strPath.empty() ? app->m_strPath : plat::ProgramFolder() + "\\";
  return folder + "config\\partner.cfg";
}

// ---------------------------------------------------------------- basic page

IMPLEMENT_DYNCREATE(CRegBasicDlg, CTalvoPageDlg)

CRegBasicDlg::CRegBasicDlg() : CTalvoPageDlg(IDD_REG_BASIC, nullptr) {
  // The city choices depend on the province, so they are reloaded at each change of selection.
  OnControl(IDC_REG_PROVINCE, CBN_SELCHANGE, &CRegBasicDlg::OnProvinceChanged);
}

BOOL CRegBasicDlg::OnInitDialog() {
  CTalvoPageDlg::OnInitDialog();
  m_faceList.SubclassDlgItem(IDC_REG_FACE, this);
  m_faceList.SetImageList(&CIMLogoRes::m_largeImageList);
  for (int i = 0; i < REG_FACE_COUNT; ++i) {
    // The mask names the two image fields, so the control does not read the members left unset.
    COMBOBOXEXITEM item;
    item.mask = CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
    // List position, image number and face number are kept equal; the index read by DoDataExchange
    // can therefore be sent as the face without a lookup.
    item.iItem = i;
    item.iImage = i;
    item.iSelectedImage = i;
    m_faceList.InsertItem(&item);
  }
  m_faceList.SetCurSel(0);
  if (CTalvoApp* app = GetTalvoApp()) {
    app->m_dataLists.FillComboFromDatFile(static_cast<CComboBox*>(GetDlgItem(IDC_REG_GENDER)), "gender.qvx");
    app->m_dataLists.FillComboFromDatFile(static_cast<CComboBox*>(GetDlgItem(IDC_REG_COUNTRY)), "country.qvx");
    app->m_dataLists.FillComboFromDatFile(static_cast<CComboBox*>(GetDlgItem(IDC_REG_PROVINCE)), "province.qvx");
  }
  // Entry 0 counts as no choice: CheckData refuses it, so the user has to pick a gender.
  if (auto* gender = static_cast<CComboBox*>(GetDlgItem(IDC_REG_GENDER))) gender->SetCurSel(0);
  return TRUE;
}

void CRegBasicDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_REG_NICKNAME, m_strNickname);
  // The age is exchanged as text so that CheckData can tell an empty field from a number.
  DDX_Text(pDX, IDC_REG_AGE, m_strAgeText);
  DDX_CBIndex(pDX, IDC_REG_GENDER, m_nGender);
  DDX_Text(pDX, IDC_REG_PASSWORD, m_strPassword);
  DDX_Text(pDX, IDC_REG_PASSWORD2, m_strPassword2);
  DDX_CBString(pDX, IDC_REG_COUNTRY, m_strCountry);
  DDX_CBString(pDX, IDC_REG_PROVINCE, m_strProvince);
  DDX_CBString(pDX, IDC_REG_CITY, m_strCity);
  DDX_CBIndex(pDX, IDC_REG_FACE, m_nFace);
}

void CRegBasicDlg::OnProvinceChanged() {
  auto* province = static_cast<CComboBox*>(GetDlgItem(IDC_REG_PROVINCE));
  auto* city = static_cast<CComboBox*>(GetDlgItem(IDC_REG_CITY));
  if (!province || !city) return;
  const int sel = province->GetCurSel();
  if (sel < 0) return;
  // Read from the list by index, because during CBN_SELCHANGE the control's own text may still be
  // the previous one.
  province->GetLBText(sel, m_strProvince);
  // Drops the cities of the former province along with the chosen one, which could otherwise be
  // submitted with the wrong province.
  city->ResetContent();
  if (CTalvoApp* app = GetTalvoApp()) app->m_dataLists.LoadCityList(city, m_strProvince.GetString());
}

// Returns 0 when the form is accepted and -1 otherwise. Checks stop at the first failure, so the
// user sees one message at a time, and the digest, the numeric age and the done flag are set only
// after the last check.
int CRegBasicDlg::CheckData() {
  if (!UpdateData(TRUE)) return -1;
  auto refuse = [this](UINT textId) {
    MessageBoxById(textId, IDS_REG_ERROR_CAPTION, this, MB_OK);
    return -1;
  };
  if (m_strPassword.IsEmpty() || m_strNickname.IsEmpty() || m_strAgeText.IsEmpty() || m_strCity.IsEmpty() ||
      m_strCountry.IsEmpty() || m_strProvince.IsEmpty())
    return refuse(IDS_REG_FILL_ALL);
  if (m_strPassword.GetLength() < REG_PASSWORD_MIN) return refuse(IDS_REG_PASSWORD_SHORT);
  // Compares the whole password without regard to case: "ABCDEF" is refused, while "1234567"
  // passes this test.
  if (strcasecmp(m_strPassword.GetString(), "123456") == 0 || strcasecmp(m_strPassword.GetString(), "abcdef") == 0)
    return refuse(IDS_REG_PASSWORD_SIMPLE);
  // Unlike the test above, this one is case-sensitive.
  if (m_strPassword == m_strNickname) return refuse(IDS_REG_PASSWORD_NICK);
  if (m_strNickname.GetLength() > REG_NICKNAME_MAX) return refuse(IDS_REG_NICK_LONG);
  if (m_nGender == 0) return refuse(IDS_REG_FILL_ALL);
  if (m_strPassword2 != m_strPassword) return refuse(IDS_REG_PASSWORD_DIFFER);
  // The text is digested as typed, without trimming; the old-password check of the profile pages
  // relies on the same form.
  m_strDigest = PasswordDigestText(m_strPassword.GetString());
  m_nAge = static_cast<int>(std::strtol(m_strAgeText.GetString(), nullptr, 10));
  // Makes OnNext ignore further presses while the request is under way.
  m_bDone = TRUE;
  return 0;
}

// ---------------------------------------------------------------- referrer page

IMPLEMENT_DYNCREATE(CRegRecommDlg, CTalvoPageDlg)

CRegRecommDlg::CRegRecommDlg() : CTalvoPageDlg(IDD_REG_RECOMM, nullptr) {
  OnCommand(IDC_REG_CAMPAIGN, &CRegRecommDlg::OnCampaign);
}

BOOL CRegRecommDlg::OnInitDialog() {
  CTalvoPageDlg::OnInitDialog();
  return TRUE;
}

void CRegRecommDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_REG_REFERRER, m_strReferrer); }

// Reads the referrer field and follows CheckData's convention: 0 to go on, -1 to stay.
int CRegRecommDlg::StartPage() { return UpdateData(TRUE) ? 0 : -1; }

DWORD CRegRecommDlg::ReferrerNumber() const {
  // An empty field converts to 0, so a sign-up without a referrer sends 0.
  return static_cast<DWORD>(std::strtoul(m_strReferrer.GetString(), nullptr, 10));
}

void CRegRecommDlg::OnCampaign() {
  CString url;
  // Format takes a plain character pointer; the temporary string behind it lives until the call is
  // over.
  url.Format(kCampaignPage, ServiceHost("www").c_str());
  // The "open" verb hands the address to the user's default browser.
  ShellExecute(nullptr, "open", url, nullptr, nullptr, SW_SHOWMAXIMIZED);
}

// ---------------------------------------------------------------- wizard

CRegMiscDlg::CRegMiscDlg() { m_strDescription.LoadString(IDS_REG_DESCRIPTION); }

// Runs in each wizard's constructor, so the same ids are registered again when the wizard is
// reopened. It must come before a page is created or a string loaded.
void CRegWizardDlg::RegisterResources() {
  for (const StringEntry& s : kStrings) plat::ui::RegisterString(nullptr, s.id, s.text);
  for (const DlgTemplate& t : {WizardTemplate(), BasicTemplate(), FinishTemplate(), RecommTemplate()})
    plat::ui::RegisterDialogTemplate(nullptr, t);
}

CRegWizardDlg::Registration::~Registration() {
  // Wizard and registration point at each other. If the registration goes first, clearing the
  // wizard's pointer keeps the wizard from using it or deleting it a second time.
  if (m_pWizard) m_pWizard->m_pRegistration = nullptr;
}

void CRegWizardDlg::Registration::onSendError(DWORD sequence) {
  // Only the failure of the request tracked last counts; errors of other packets leave the page
  // alone.
  if (m_pWizard && sequence == seq) m_pWizard->FinishPage().ShowFailure();
}

// Lets a network callback that holds a plain window find its wizard. The result is null for a null
// window, for another window type and for a registration already detached from its wizard.
CRegWizardDlg* CRegWizardDlg::FromWindow(NuqWindow* window) {
  auto* registration = dynamic_cast<Registration*>(window);
  return registration ? registration->m_pWizard : nullptr;
}

// The number is kept twice: CollectUserInfo reads the wizard's copy, while the registration
// carries its own as a window of the link. Setting it here keeps the two equal.
void CRegWizardDlg::SetAssignedNumber(DWORD number) {
  m_nAssigned = number;
  if (m_pRegistration) m_pRegistration->uin = number;
}

void CRegWizardDlg::SetRequestSeq(DWORD sequence) {
  // Kept in the wizard even without a registration; the registration's copy is the one onSendError
  // compares.
  m_nRequestSeq = sequence;
  if (m_pRegistration) m_pRegistration->seq = sequence;
}

CRegWizardDlg::CRegWizardDlg(CWnd* pParentWnd)
    : talvo::CMyDlg(IDD_REG_WIZARD, pParentWnd), m_pRegistration(new Registration(this)) {
  // The member pages were constructed before this body ran, when a first wizard had no strings
  // registered yet; hence the new CRegMiscDlg below.
  RegisterResources();
  // Made after the string table holds its default text.
  m_miscPage = CRegMiscDlg();
  // The finish page reports to the wizard through this pointer and could neither collect the form
  // nor send the request without it.
  m_finishPage.SetWizard(this);
  OnCommand(IDC_REG_NEXT, &CRegWizardDlg::OnNext);
}

CRegWizardDlg::~CRegWizardDlg() {
  if (m_pRegistration) {
    // Cleared before the delete so that the registration's destructor does not write back into a
    // wizard that is itself being destroyed.
    m_pRegistration->m_pWizard = nullptr;
    delete m_pRegistration;  // unregisters itself
  }
}

BOOL CRegWizardDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  CWnd top;
  // HWND_TOP is a position code and not a window; the wrapper only carries it into SetWindowPos.
  top.m_hWnd = HWND_TOP;
  SetWindowPos(&top, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Cleared again so that the wrapper's destructor does not act on the borrowed code as if it were
  // a window.
  top.m_hWnd = nullptr;

  if (CWnd* area = GetDlgItem(IDC_REG_PAGE_AREA)) {
    area->GetWindowRect(&m_pageArea);
    // GetWindowRect gives screen coordinates, but the pages are children and are placed in the
    // wizard's client coordinates.
    ScreenToClient(&m_pageArea);
    // Negative values shrink the rectangle by 2 on each side, so a width of 200 becomes 196.
    m_pageArea.InflateRect(-2, -2);
  }
  // The pages are created up front and the later ones hidden, so the finish page already has its
  // controls when StartRegistration writes to them.
  m_basicPage.Create(IDD_REG_BASIC, this);
  m_recommPage.Create(IDD_REG_RECOMM, this);
  m_recommPage.ShowWindow(SW_HIDE);
  m_finishPage.Create(IDD_REG_FINISH, this);
  m_finishPage.ShowWindow(SW_HIDE);
  for (CWnd* page : {static_cast<CWnd*>(&m_basicPage), static_cast<CWnd*>(&m_recommPage),
                     static_cast<CWnd*>(&m_finishPage)}) {
    // Skips a page whose window could not be created.
    if (page->GetSafeHwnd()) page->MoveWindow(&m_pageArea, TRUE);
  }
  m_basicPage.ShowWindow(SW_SHOW);

  CIMImage* strip = &CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_LOGON_BT_DELBK];
  for (auto [button, id] : {std::pair{&m_prevButton, IDC_REG_PREV}, std::pair{&m_nextButton, IDC_REG_NEXT},
                            std::pair{&m_cancelButton, static_cast<int>(IDCANCEL)}}) {
    // The template creates the plain button; subclassing attaches it to the member object that
    // draws the bitmap, so it has to come before the two calls below.
    button->SubclassDlgItem(id, this);
    button->LoadButtonBitmap(strip, true);
    button->SetTranColor(RGB(0, 0, 0));
  }
  if (CWnd* prev = GetDlgItem(IDC_REG_PREV)) prev->EnableWindow(FALSE);

  m_agreementLink.SubclassDlgItem(IDC_REG_AGREEMENT, this);
  // The host is looked up once, when the wizard opens, and stays fixed in the link.
  m_agreementLink.SetURL(CString(("http://" + ServiceHost("www") + kAgreementPage).c_str()));

  CIniFile partner(PartnerConfigPath());
  if (partner.ReadFile()) {
    const std::string name = partner.GetValue("INFO", "NAME", "");
    // Without the file or a partner name the template's caption stays.
    if (!name.empty()) {
      CString title;
      title.Format("注册(合作伙伴%s)", name.c_str());
      SetWindowText(title);
    }
  }
  return TRUE;
}

void CRegWizardDlg::OnNext() {
  // Tested before m_bDone, which is still set after a successful sign-up; in the other order the
  // finish button would do nothing.
  if (m_bFinished) {
    EndDialog(IDOK);
    return;
  }
  if (m_basicPage.m_bDone) return;  // a submission is under way
  if (m_basicPage.CheckData() != 0) return;
  // Stays off until a reply handler of the finish page reports success.
  if (CWnd* next = GetDlgItem(IDC_REG_NEXT)) next->EnableWindow(FALSE);
  m_basicPage.ShowWindow(SW_HIDE);
  m_finishPage.ShowWindow(SW_SHOW);
  // Called last because it can fail at once, and the finish page must already be visible to show
  // that.
  m_finishPage.StartRegistration();
}

// Overwrites the profile fields of the given record. StartRegistration calls it for the link's own
// user, and the opener calls it again with the assigned number in place.
void CRegWizardDlg::CollectUserInfo(NuqUser* user, NuqOption*) {
  if (!user) return;
  user->uin = m_nAssigned;
  user->face = static_cast<BYTE>(m_basicPage.m_nFace);
  user->gender = static_cast<BYTE>(m_basicPage.m_nGender);
  // Keeps the low byte only: an age of 300 would be stored as 44.
  user->age = static_cast<BYTE>(m_basicPage.m_nAge & 0xFF);
  user->nickname = m_basicPage.m_strNickname.str();
  user->country = m_basicPage.m_strCountry.str();
  user->province = m_basicPage.m_strProvince.str();
  user->city = m_basicPage.m_strCity.str();
  // The wizard creates no window for the contact and detail pages, so these fields pass on the
  // values those objects hold, such as the default description.
  user->email = m_commPage.m_strEmail.str();
  user->address = m_commPage.m_strAddress.str();
  user->zipCode = m_commPage.m_strZipCode.str();
  user->phone = m_commPage.m_strPhone.str();
  user->realName = m_miscPage.m_strRealName.str();
  user->bloodType = static_cast<BYTE>(m_miscPage.m_nBloodType);
  user->school = m_miscPage.m_strSchool.str();
  user->occupation = m_miscPage.m_strOccupation.str();
  user->homepage = m_miscPage.m_strHomepage.str();
  user->description = m_miscPage.m_strDescription.str();
  // The record receives only the digest, not the typed password.
  user->passwordDigest = m_basicPage.m_strDigest;
  // The same byte that CollectProfile fills from the security page's mode; a new account starts
  // with 1.
  user->userByte = 1;
}

void InstallSignUpOpener(MainRoomOpeners& openers) {
  // The wizard lives only for this call, so its results are copied out before returning. An
  // unfinished sign-up returns false and leaves the caller's record and mode untouched.
  openers.signUpWizard = [](CWnd* parent, NuqUser* user, NuqOption* options, int* profileSyncMode) {
    CRegWizardDlg wizard(parent);
    wizard.DoModal();
    // However the wizard was closed, a number once given is the new account.
    if (!wizard.m_bFinished) return false;
    wizard.CollectUserInfo(user, options);
    // The mode pointer is optional; the value is 1 after a contact list was fetched.
    if (profileSyncMode) *profileSyncMode = wizard.m_ProfileSyncMode;
    return true;
  };
}
