/*
 * Implements the pages of the profile dialog: basic data, contact data, details, security and the
 * settings kept per friend. A page's constructor registers the dialog templates, and on the pages
 * that have one, Load copies a record into members, which DoDataExchange moves to and from the
 * controls. Load may run before the window exists, and so may SetEditable, which then just
 * remembers its flag until OnInitDialog applies it. The page for friends works differently: it
 * reads its contact directly in OnInitDialog and writes it back in Save. The basic page also draws
 * icons, shows tips for them and prepares a picture of the user's own for upload.
 */
#include "client/dialogs/ProfilePages.h"

#include "client/app/TalvoApp.h"
#include "client/core/UserDB.h"
#include "client/dialogs/OptionGeneralDlg.h"
#include "include/hostadd/IMBase.h"
#include "client/core/Customface.h"
#include "client/core/NuqLink.h"
#include "client/core/UpdateCheck.h"
#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "libs/avatars/ImagetTool.h"
#include "platform/media/PlaySound.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

namespace {

constexpr int kW = COptionGeneralDlg::kPageWidth;
constexpr int kH = COptionGeneralDlg::kPageHeight;
const DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
// Without CBS_SORT the items stay in the order they were added. The pages rely on that wherever an
// index is the stored value, as for the face, the gender and the sound event.
const DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;

// WS_CHILD makes the page a part of its parent window, and DS_CONTROL lets the Tab key move
// between the page's controls and the parent's. The items are taken by value so that they can be
// moved into the template.
void Register(UINT id, std::vector<DlgItemTemplate> items) {
  DlgTemplate t;
  t.id = id;
  t.cx = kW;
  t.cy = kH;
  t.style = WS_CHILD | DS_CONTROL;
  t.items = std::move(items);
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

// The icon strips the build draws into the program folder.
void RegisterIconStrips() {
  std::string folder;
  // When the folder's path has no GBK form, no strip is registered. The pages still open; the
  // basic page's LoadBitmap calls then find nothing here to load.
  if (!plat::Utf8ToGbk(plat::ProgramFolder() + "/res/talvo/", folder)) return;
  for (UINT id : {IDB_MEMBER_LEVELS, IDB_ONLINE_GRADES}) {
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, id,
                                   folder + "bitmap" + std::to_string(id) + ".bmp");
  }
}

// The constructors of the five pages all call this; the first call registers the templates,
// strings and strips for all of them and later calls return at once. The flag is a plain bool, so
// pages have to be constructed on one thread.
void RegisterTemplates() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterProfileStrings();
  RegisterIconStrips();
  auto id = [](UINT v) { return static_cast<int>(v); };
  Register(IDD_MODIFY_BASIC,
           {
               {-1, "Static", "头像:", 8, 8, 30, 10, SS_LEFT, 0, true},
               {id(IDC_BASIC_FACE), "ComboBox", "", 40, 6, 60, 120, kList},
               {id(IDC_BASIC_OWN_PICTURE), "Button", "自定义头像", 106, 6, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
               {-1, "Static", "用户号码:", 8, 28, 40, 10, SS_LEFT},
               {id(IDC_BASIC_UIN), "Edit", "", 50, 26, 60, 12, ES_READONLY | ES_NUMBER | WS_BORDER},
               {-1, "Static", "用户昵称:", 120, 28, 40, 10, SS_LEFT},
               {id(IDC_BASIC_NICKNAME), "Edit", "", 162, 26, 78, 12, kEdit},
               {-1, "Static", "国家/地区", 8, 98, 40, 10, SS_LEFT},
               {id(IDC_BASIC_COUNTRY), "ComboBox", "", 50, 96, 60, 80, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP},
               {-1, "Static", "年龄", 120, 98, 20, 10, SS_LEFT},
               {id(IDC_BASIC_AGE), "Edit", "", 142, 96, 30, 12, kEdit},
               {-1, "Static", "性别", 180, 98, 20, 10, SS_LEFT},
               {id(IDC_BASIC_GENDER), "ComboBox", "", 200, 96, 40, 60, kList},
               {-1, "Static", "省份", 8, 118, 40, 10, SS_LEFT},
               {id(IDC_BASIC_PROVINCE), "ComboBox", "", 50, 116, 60, 80, kList},
               {-1, "Static", "城市", 120, 118, 20, 10, SS_LEFT},
               {id(IDC_BASIC_CITY), "ComboBox", "", 142, 116, 60, 80, kList},
               {id(IDC_BASIC_MONEY), "Static", "", 8, 140, 120, 10, SS_LEFT},
               {id(IDC_BASIC_GRADE_NONE), "Static", "在线小于10小时", kW - 86, 46, 84, 10, SS_LEFT, 0, true},
               {id(IDC_BASIC_STATUS), "Static", "", 8, 160, 200, 10, SS_LEFT},
           });
  Register(IDD_MODIFY_COMM, {
                                {-1, "Button", "联系方法", 4, 4, kW - 8, 90, BS_GROUPBOX},
                                {-1, "Static", "电子邮件:", 10, 20, 40, 10, SS_LEFT},
                                {id(IDC_COMM_EMAIL), "Edit", "", 54, 18, 180, 12, kEdit},
                                {-1, "Static", "联系地址:", 10, 38, 40, 10, SS_LEFT},
                                {id(IDC_COMM_ADDRESS), "Edit", "", 54, 36, 180, 12, kEdit},
                                {-1, "Static", "邮政编码:", 10, 56, 40, 10, SS_LEFT},
                                {id(IDC_COMM_ZIP), "Edit", "", 54, 54, 180, 12, kEdit},
                                {-1, "Static", "电话号码:", 10, 74, 40, 10, SS_LEFT},
                                {id(IDC_COMM_PHONE), "Edit", "", 54, 72, 180, 12, kEdit},
                                {-1, "Button", "以上资料", 4, 100, kW - 8, 30, BS_GROUPBOX, 0, true},
                                {-1, "Button", "完全公开", 10, 112, 60, 10, BS_AUTORADIOBUTTON | WS_GROUP, 0, true},
                                {-1, "Button", "仅好友可见", 80, 112, 60, 10, BS_AUTORADIOBUTTON, 0, true},
                                {-1, "Button", "完全保密", 150, 112, 60, 10, BS_AUTORADIOBUTTON, 0, true},
                            });
  Register(IDD_MODIFY_MISC, {
                                {-1, "Static", "真实姓名", 8, 10, 40, 10, SS_LEFT},
                                {id(IDC_MISC_NAME), "Edit", "", 50, 8, 70, 12, kEdit},
                                {-1, "Static", "血型", 130, 10, 20, 10, SS_LEFT},
                                {id(IDC_MISC_BLOOD), "ComboBox", "", 152, 8, 50, 60, kList},
                                {-1, "Static", "毕业院校", 8, 28, 40, 10, SS_LEFT},
                                {id(IDC_MISC_SCHOOL), "Edit", "", 50, 26, 70, 12, kEdit},
                                {-1, "Static", "职业", 130, 28, 20, 10, SS_LEFT},
                                {id(IDC_MISC_OCCUPATION), "ComboBox", "", 152, 26, 80, 80,
                                 CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP},
                                {-1, "Static", "个人主页:", 8, 46, 40, 10, SS_LEFT},
                                {id(IDC_MISC_HOMEPAGE), "Edit", "", 50, 44, 182, 12, kEdit},
                                {-1, "Static", "个人说明:", 8, 64, 40, 10, SS_LEFT},
                                {id(IDC_MISC_DESCRIPTION), "Edit", "", 8, 76, 224, 60,
                                 ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
                            });
  // The three password boxes start disabled and are opened by the check box through
  // OnChangeClicked. WS_GROUP on the first radio button starts the group that DDX_Radio counts, so
  // the order of the items defines m_nAuth: 0 for anyone, 1 for approval, 2 for nobody. Moving one
  // of the three changes what a stored value means.
  Register(IDD_MODIFY_AUTH,
           {
               {id(IDC_AUTH_CHANGE), "Button", "修改密码", 8, 8, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
               {-1, "Static", "旧口令(16位以内)", 8, 24, 70, 10, SS_LEFT},
               {id(IDC_AUTH_OLD), "Edit", "", 80, 22, 100, 12, kEdit | ES_PASSWORD | WS_DISABLED},
               {-1, "Static", "新口令(16位以内)", 8, 40, 70, 10, SS_LEFT},
               {id(IDC_AUTH_NEW), "Edit", "", 80, 38, 100, 12, kEdit | ES_PASSWORD | WS_DISABLED},
               {-1, "Static", "确认新口令:", 8, 56, 70, 10, SS_LEFT},
               {id(IDC_AUTH_CONFIRM), "Edit", "", 80, 54, 100, 12, kEdit | ES_PASSWORD | WS_DISABLED},
               {-1, "Button", "身份验证", 4, 74, kW - 8, 56, BS_GROUPBOX},
               {id(IDC_AUTH_ANYONE), "Button", "允许任何人把我列为好友", 10, 86, 200, 10,
                BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
               {id(IDC_AUTH_APPROVAL), "Button", "需要身份验证才能把我列为好友", 10, 100, 200, 10, BS_AUTORADIOBUTTON},
               {id(IDC_AUTH_NOBODY), "Button", "不允许任何人把我列为好友", 10, 114, 200, 10, BS_AUTORADIOBUTTON},
               {810, "Button", "我想保密我的个人详细资料", 8, 138, 150, 10, BS_AUTOCHECKBOX, 0, true},
           });
  Register(IDD_MODIFY_CUSTOM,
           {
               {id(IDC_CUSTOM_OPTIONS), "ListBox", "", 8, 8, 232, 50, WS_BORDER | WS_VSCROLL | WS_TABSTOP},
               {id(IDC_CUSTOM_SOUND_ON), "Button", "自定义声音", 8, 64, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
               {id(IDC_CUSTOM_EVENT), "ComboBox", "", 8, 78, 80, 60, kList},
               {id(IDC_CUSTOM_PLAY), "Button", "播放", 94, 78, 30, 13, BS_PUSHBUTTON | WS_TABSTOP},
               {id(IDC_CUSTOM_FILE), "Edit", "", 8, 96, 180, 12, kEdit},
               {id(IDC_CUSTOM_BROWSE), "Button", "浏览", 194, 96, 30, 13, BS_PUSHBUTTON | WS_TABSTOP},
               {-1, "Static", "问候语:", 8, 116, 40, 10, SS_LEFT, 0, true},
               {id(IDC_CUSTOM_GREETING), "Edit", "", 50, 114, 180, 12, kEdit, 0, true},
           });
}

// The cast is unchecked, so the id has to be that of an edit control. A page without the control
// is left as it is.
void SetReadOnly(CWnd* page, UINT id, bool readOnly) {
  if (auto* edit = static_cast<CEdit*>(page->GetDlgItem(id))) edit->SetReadOnly(readOnly ? TRUE : FALSE);
}

void Enable(CWnd* page, UINT id, bool on) {
  if (CWnd* wnd = page->GetDlgItem(id)) wnd->EnableWindow(on ? TRUE : FALSE);
}

// The id has to name a combo box, since the cast is unchecked. Without the control or the
// application object the list just stays as it is.
void FillFromDat(CWnd* page, UINT id, const char* file) {
  if (auto* combo = static_cast<CComboBox*>(page->GetDlgItem(id))) {
    if (CTalvoApp* app = GetTalvoApp()) app->m_dataLists.FillComboFromDatFile(combo, file);
  }
}

}  // namespace

// Keeps a flag of its own, apart from the one in RegisterTemplates, because it can also be called
// from outside before any page exists. The per-friend page reads 262 and 263 as its sound events
// and 333 to 336 as its option rows, and there the order of the ids is the order of the flag bits.
void RegisterProfileStrings() {
  static bool done = false;
  if (done) return;
  done = true;
  const struct {
    UINT id;
    const char* text;
  } strings[] = {{267, "错误"},
                 {262, "好友上线"},
                 {263, "好友消息"},
                 {333, "如果该好友上线，则自动切换到隐身状态"},
                 {334, "如果该好友下线，则自动弹出提示"},
                 {335, "如果该好友上线，则自动弹出提示"},
                 {336, "不接收该好友发过来的任何消息"},
                 {338, "密码不匹配"},
                 {339, "密码不容许为空!"},
                 {401, "对不起"},
                 {413, "成功"},
                 {415, "更改用户资料成功"},
                 {448, "连接服务器超时，请重试"},
                 {467, "密码错误"},
                 {491, "更改用户资料失败"}};
  for (const auto& s : strings) plat::ui::RegisterString(nullptr, s.id, s.text);
}

// ---------------------------------------------------------------- basic page

CModifyBasicDlg::CModifyBasicDlg() : IMOptionDlg(IDD_MODIFY_BASIC, "基本资料") {
  RegisterTemplates();
  OnCommand(IDC_BASIC_OWN_PICTURE, &CModifyBasicDlg::OnOwnPicture);
  OnControl(IDC_BASIC_PROVINCE, CBN_SELCHANGE, [this]() { OnProvinceChange(); });
}

// Fills the members only; apart from the city list no control changes until the next
// UpdateData(FALSE), and the money text reaches its label in OnInitDialog. Load therefore belongs
// before the window is created, or has to be followed by an exchange.
void CModifyBasicDlg::Load(const ContactInfo& record, DWORD onlineSeconds, DWORD moneyLow, DWORD moneyHigh,
                           int memberLevel) {
  m_nFace = record.face;
  // A face bitmap the host has for this user outranks the face number in the record: the page then
  // selects the own picture's item.
  if (IMBase* host = IMBase::GetIMInstance()) {
    if (host->GetContactFaceBitmap(record.uin, TRUE, 0) != nullptr) m_nFace = profile::kOwnPictureFace;
  }
  // Keeps the face as it was loaded, while m_nFace goes on to follow the combo box and a newly
  // chosen picture.
  m_nLoadedFace = m_nFace;
  m_strNickname = record.nickname.c_str();
  m_nAge = record.age;
  m_nGender = record.gender;
  m_strCountry = record.country.c_str();
  m_strProvince = record.province.c_str();
  m_strCity = record.city.c_str();
  // The city box is a pure drop-down list and can show a city only if it is listed, so the list is
  // rebuilt for the new province before any exchange selects m_strCity. Without a window yet,
  // OnInitDialog does this.
  if (m_hWnd) {
    if (auto* city = static_cast<CComboBox*>(GetDlgItem(IDC_BASIC_CITY))) {
      city->ResetContent();
      if (CTalvoApp* app = GetTalvoApp()) app->m_dataLists.LoadCityList(city, m_strProvince.GetString());
    }
  }
  m_nMemberLevel = memberLevel;
  m_dwOnlineSeconds = onlineSeconds;
  // Joins the two halves of a 64-bit amount; the cast comes before the shift because shifting a
  // 32-bit value by 32 is undefined. High 1 and low 5 give 4294967301.
  m_ullMoney = (static_cast<ULONGLONG>(moneyHigh) << 32) | moneyLow;
  m_strMoneyText = profile::MoneyText(m_ullMoney);
}

void CModifyBasicDlg::DoDataExchange(CDataExchange* pDX) {
  IMOptionDlg::DoDataExchange(pDX);
  DDX_CBIndex(pDX, IDC_BASIC_FACE, m_nFace);
  DDX_Text(pDX, IDC_BASIC_AGE, m_nAge);
  DDX_CBIndex(pDX, IDC_BASIC_GENDER, m_nGender);
  DDX_Text(pDX, IDC_BASIC_NICKNAME, m_strNickname);
  // The number goes through a local copy, so an exchange from the controls to the members cannot
  // change m_dwUin, which says whose profile this is.
  UINT uin = m_dwUin;
  DDX_Text(pDX, IDC_BASIC_UIN, uin);
  DDX_CBString(pDX, IDC_BASIC_COUNTRY, m_strCountry);
  DDX_CBString(pDX, IDC_BASIC_PROVINCE, m_strProvince);
  DDX_CBString(pDX, IDC_BASIC_CITY, m_strCity);
}

// The order matters: images are loaded before the face list that counts them, and the combo boxes
// are filled before UpdateData(FALSE), which can select only items that exist. SetEditable comes
// last and applies the mode that was set while there was no window.
BOOL CModifyBasicDlg::OnInitDialog() {
  IMOptionDlg::OnInitDialog();
  m_faces.SubclassDlgItem(IDC_BASIC_FACE, this);
  const bool own = theLink && m_dwUin == theLink->ownUser.uin;
  if (own) {
    m_wCustomface = theLink->ownUser.faceFlags;
  } else if (theLink) {
    // A user who is not among the contacts leaves m_wCustomface at its earlier value.
    if (NuqContact* contact = theLink->findContact(m_dwUin, 0xFFFFFFFF)) m_wCustomface = contact->faceFlags;
  }
  // The folder is that of the signed-in user even when a contact is shown; the contact's number
  // appears in the file stem instead.
  m_faceImages.SetCustomFaceDir(theLink ? theLink->ownUser.uin : m_dwUin);
  std::string stem;
  if (Customface(m_wCustomface).hasCustomFace()) {
    // The stem is the user's number and the flags without their lowest bit: user 10001 with flags
    // 7 gives "10001_3". ShowContactCustomFace forms it the same way, and the two have to agree to
    // find the same files.
    stem = std::to_string(m_dwUin) + "_" + std::to_string(m_wCustomface >> 1);
  }
  LoadFaceImages(stem);
  FillFaceList();
  FillFromDat(this, IDC_BASIC_GENDER, "gender.qvx");
  FillFromDat(this, IDC_BASIC_COUNTRY, "country.qvx");
  FillFromDat(this, IDC_BASIC_PROVINCE, "province.qvx");
  if (auto* city = static_cast<CComboBox*>(GetDlgItem(IDC_BASIC_CITY))) {
    if (CTalvoApp* app = GetTalvoApp()) app->m_dataLists.LoadCityList(city, m_strProvince.GetString());
  }
  SetDlgItemText(IDC_BASIC_MONEY, m_strMoneyText.c_str());
  for (CToolTipCtrl& tip : m_tips) {
    tip.Create(this);
    tip.Activate(TRUE);
  }
  const struct {
    CImageList* list;
    UINT bitmap;
  } strips[] = {{&m_memberIcons, IDB_MEMBER_LEVELS}, {&m_gradeIcons, IDB_ONLINE_GRADES}};
  for (const auto& strip : strips) {
    // Add cuts the strip into images 16 pixels wide. White is the mask colour, so white pixels of
    // a strip let the page's background through when DrawIcons draws with ILD_TRANSPARENT.
    strip.list->Create(16, 16, ILC_COLOR8 | ILC_MASK, 3, 1);
    CBitmap bitmap;
    if (bitmap.LoadBitmap(strip.bitmap)) strip.list->Add(&bitmap, RGB(255, 255, 255));
  }
  RefreshIcons();
  UpdateData(FALSE);
  SetEditable(m_bEditable);
  return TRUE;
}

// Raises m_bOwnPicture but does not lower it: a later load that brings no extra images leaves the
// flag as it was. FillFaceList therefore counts the images again before it gives the own picture's
// item an image.
void CModifyBasicDlg::LoadFaceImages(const std::string& stem) {
  m_faceImages.Initail(stem.c_str());
  // The stock faces take 252 images (three states each); a custom face's
  // three follow.
  if (m_faceImages.m_smallList.GetImageCount() > 3 * profile::kStockFaces) m_bOwnPicture = true;
}

void CModifyBasicDlg::FillFaceList() {
  // The stock faces are the items 0 to 83, each showing its picture; the
  // own picture, when its images exist, follows as item 84.
  if (!m_faces.m_hWnd) return;
  m_faces.ResetContent();
  m_faces.SetImageList(&m_faceImages.m_smallList);
  const int images = m_faceImages.m_smallList.GetImageCount();
  for (int i = 0; i < profile::kStockFaces; ++i) {
    COMBOBOXEXITEM item;
    item.mask = CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
    item.iItem = i;
    // Face i uses image i, so the combo index, the face number and the image index are one and the
    // same for the stock faces.
    item.iImage = item.iSelectedImage = i;
    // A face whose picture is missing here is still told apart by its number.
    const std::string number = std::to_string(i);
    // With 50 images loaded, for example, faces 50 to 83 get their number as text. The string is
    // declared outside this block because item.pszText still points into it when InsertItem runs.
    if (i >= images) {
      item.mask |= CBEIF_TEXT;
      item.pszText = const_cast<LPSTR>(number.c_str());
    }
    m_faces.InsertItem(&item);
  }
  if (m_bOwnPicture) {
    COMBOBOXEXITEM item;
    item.mask = CBEIF_TEXT;
    item.iItem = profile::kOwnPictureFace;
    item.pszText = const_cast<LPSTR>("自定义头像");
    if (images > 3 * profile::kStockFaces) {
      item.mask |= CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
      // The own picture's three images are the last in the list, and this picks the first of them:
      // 255 images give index 252, right after the stock images 0 to 251.
      item.iImage = item.iSelectedImage = images - 3;
    }
    m_faces.InsertItem(&item);
  } else if (m_nFace >= profile::kStockFaces) {
    // Without the picture's files the face number the record holds is shown.
    m_nFace = theLink && m_dwUin == theLink->ownUser.uin ? theLink->ownUser.face : 0;
  }
  // ResetContent has dropped the selection, so it is set again from m_nFace, after the branch
  // above has had the chance to replace a number that has no item.
  m_faces.SetCurSel(m_nFace);
}

// Switches the page to a contact's own picture. m_bOwnPicture is set before the load, so the item
// is offered, with text alone, even when the files bring no images; otherwise FillFaceList would
// put m_nFace back to a stock face. A contact without a custom face changes nothing.
void CModifyBasicDlg::ShowContactCustomFace(const NuqContact& record) {
  if (!Customface(record.faceFlags).hasCustomFace()) return;
  m_bOwnPicture = true;
  m_nFace = profile::kOwnPictureFace;
  LoadFaceImages(std::to_string(record.uin) + "_" + std::to_string(record.faceFlags >> 1));
  FillFaceList();
}

// Combo boxes have no read-only state and are disabled; the edit boxes become read-only, so their
// text can still be selected and copied.
void CModifyBasicDlg::SetEditable(bool editable) {
  m_bEditable = editable;
  if (!m_hWnd) return;
  for (UINT id : {IDC_BASIC_FACE, IDC_BASIC_COUNTRY, IDC_BASIC_GENDER, IDC_BASIC_PROVINCE, IDC_BASIC_CITY})
    Enable(this, id, editable);
  SetReadOnly(this, IDC_BASIC_NICKNAME, !editable);
  SetReadOnly(this, IDC_BASIC_AGE, !editable);
  if (CWnd* button = GetDlgItem(IDC_BASIC_OWN_PICTURE)) button->ShowWindow(SW_HIDE);
}

// To be called after the online time or the member level has changed. Grade 0 has a line of text
// in place of icons, and the icons themselves are painted with the background, so the window has
// to be repainted for them to follow.
void CModifyBasicDlg::RefreshIcons() {
  if (!m_hWnd) return;
  if (CWnd* none = GetDlgItem(IDC_BASIC_GRADE_NONE))
    none->ShowWindow(profile::GradeOf(m_dwOnlineSeconds) == 0 ? SW_SHOW : SW_HIDE);
  Invalidate();
}

// In pixels of the client area. DrawIcons and OnMouseMove both take the place from here, so that
// the icons and the areas that raise their tips move together; the same holds for GradeIconOrigin.
CPoint CModifyBasicDlg::MemberIconOrigin() const {
  CRect client;
  GetClientRect(&client);
  return CPoint(client.left + 22, client.top + 80);
}

CPoint CModifyBasicDlg::GradeIconOrigin() const {
  CRect client;
  GetClientRect(&client);
  // Measured from the right edge: a client area 400 pixels wide puts the first grade icon at x
  // 272.
  return CPoint(client.right - 128, 70);
}

BOOL CModifyBasicDlg::OnEraseBkgnd(CDC* pDC) {
  const BOOL done = IMOptionDlg::OnEraseBkgnd(pDC);
  // Has to follow the base call, whose background would otherwise be painted over the icons.
  DrawIcons(pDC);
  return done;
}

void CModifyBasicDlg::DrawIcons(CDC* pDC) {
  if (!pDC) return;
  const CPoint member = MemberIconOrigin();
  const std::vector<int> members = profile::MemberIcons(m_nMemberLevel);
  for (size_t i = 0; i < members.size(); ++i) {
    // Member icons stand 17 pixels apart, 16 for the icon and 1 for the gap, so the third one
    // starts 34 pixels after the first. The grade icons below follow each other without a gap.
    // OnMouseMove's widths depend on both steps.
    m_memberIcons.Draw(pDC, members[i], CPoint(member.x + 17 * static_cast<int>(i), member.y), ILD_TRANSPARENT);
  }
  const CPoint grade = GradeIconOrigin();
  const std::vector<int> grades = profile::GradeIcons(profile::GradeOf(m_dwOnlineSeconds));
  for (size_t i = 0; i < grades.size(); ++i) {
    m_gradeIcons.Draw(pDC, grades[i], CPoint(grade.x + 16 * static_cast<int>(i), grade.y), ILD_TRANSPARENT);
  }
}

BOOL CModifyBasicDlg::PreTranslateMessage(MSG* pMsg) {
  // A tooltip control sees the mouse only through messages relayed to it. The range runs from
  // mouse movement to the wheel and takes in the button messages between them; the relay comes
  // before the base call, which may consume the message.
  if (pMsg && pMsg->message >= WM_MOUSEMOVE && pMsg->message <= WM_MOUSEWHEEL) {
    for (CToolTipCtrl& tip : m_tips)
      if (tip.m_hWnd) tip.RelayEvent(pMsg);
  }
  return IMOptionDlg::PreTranslateMessage(pMsg);
}

// Chooses the tip by hit test: the grade icons first, then the member icons, and away from both
// the two tips are switched off.
void CModifyBasicDlg::OnMouseMove(UINT nFlags, CPoint point) {
  IMOptionDlg::OnMouseMove(nFlags, point);
  const int grade = profile::GradeOf(m_dwOnlineSeconds);
  const CPoint gradeAt = GradeIconOrigin();
  // 48 pixels are three grade icons of 16. Grade 0 is left out, as RefreshIcons shows text for it
  // and not icons.
  if (grade >= 1 && CRect(gradeAt.x, gradeAt.y, gradeAt.x + 48, gradeAt.y + 16).PtInRect(point)) {
    ShowTip(0, profile::GradeTip(m_dwOnlineSeconds));
    return;
  }
  const CPoint memberAt = MemberIconOrigin();
  // 50 pixels are three icons with their gaps, 16 + 17 + 17; up to level 3 the area is a single
  // icon of 16.
  const int width = m_nMemberLevel > 3 ? 50 : 16;
  if (m_nMemberLevel >= 1 && CRect(memberAt.x, memberAt.y, memberAt.x + width, memberAt.y + 16).PtInRect(point)) {
    ShowTip(1, profile::MemberTip(m_nMemberLevel, GetBrandCaption()));
    return;
  }
  for (CToolTipCtrl& tip : m_tips)
    if (tip.m_hWnd) tip.Activate(FALSE);
}

// The index has to be 0 for the grade tip or 1 for the member tip, since 1 - which picks the other
// one. The tool is the whole client area and not the icon, so this method does not decide where a
// tip applies; OnMouseMove does.
void CModifyBasicDlg::ShowTip(int which, const std::string& text) {
  CToolTipCtrl& tip = m_tips[which];
  CToolTipCtrl& other = m_tips[1 - which];
  if (!tip.m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  // The tool is added to each tip once. Later calls only refresh its rectangle, as the page may
  // have been resized, and its text, as the level or online time may have changed.
  if (!m_tipAdded[which]) {
    tip.AddTool(this, text.c_str(), &client, 1);
    m_tipAdded[which] = true;
  } else {
    tip.SetToolRect(this, 1, &client);
    tip.UpdateTipText(text.c_str(), this, 1);
  }
  tip.SetMaxTipWidth(PROFILE_TIP_WIDTH);
  tip.SetTipTextColor(PROFILE_TIP_COLOUR);
  tip.Activate(TRUE);
  // Both tools cover the same area, so with both active the two tips could appear together.
  if (other.m_hWnd) other.Activate(FALSE);
}

void CModifyBasicDlg::OnOwnPicture() {
  CFileDialog dlg(TRUE, "BMP", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  "图像文件(*.bmp;*.jpg;*.gif;)|*.bmp;*.jpg;*.gif||", this);
  // A cancelled file box is passed on as an empty path, on which OnPictureChosen returns before it
  // generates anything.
  OnPictureChosen(dlg.DoModal() == IDOK ? dlg.GetPathName().str() : std::string());
}

// Converts the chosen file into a bitmap under a new stem in the user's face folder and selects it
// on the page. Nothing is sent here: the stem is kept in m_strPendingStem, and StartFaceUpload
// sends the picture later.
void CModifyBasicDlg::OnPictureChosen(const std::string& path) {
  m_strPendingPath = path;
  if (path.empty()) return;
  const DWORD own = theLink ? theLink->ownUser.uin : m_dwUin;
  const WORD customface = theLink ? theLink->ownUser.faceFlags : m_wCustomface;
  const std::string stem = profile::NextFaceStem(own, customface);
  CTalvoApp* app = GetTalvoApp();
  const std::string folder = profile::FaceFolder(app ? app->m_strDataRoot : std::string(), own);
  CImagetTool tool;
  if (!tool.GenerateBmp(path.c_str(), (folder + stem + ".bmp").c_str())) {
    // Nothing half made is uploaded later: the choice is dropped whole.
    m_strPendingPath.clear();
    m_strPendingStem.clear();
    return;
  }
  m_strPendingStem = stem;
  // The flag and the face number are set before the list is filled: FillFaceList adds the own
  // picture's item only with the flag, and replaces a face number of 84 without it.
  m_bOwnPicture = true;
  m_nFace = profile::kOwnPictureFace;
  LoadFaceImages(stem);
  FillFaceList();
}

// False means that no picture is waiting. True means that one was, and says nothing about how the
// upload went. The folder is formed from m_dwUin, while OnPictureChosen uses the signed-in user's
// number, so the file is found when the page shows the signed-in user.
bool CModifyBasicDlg::StartFaceUpload() {
  if (m_strPendingStem.empty()) return false;
  SetDlgItemText(IDC_BASIC_STATUS, "正在上传中.......");
  CTalvoApp* app = GetTalvoApp();
  const std::string folder = profile::FaceFolder(app ? app->m_strDataRoot : std::string(), m_dwUin);
  if (IMBase* host = IMBase::GetIMInstance()) host->UploadImage(m_dwUin, (folder + m_strPendingStem + "B.bmp").c_str(), 16);
  return true;
}

// Selecting a province replaces the list of cities and picks its first entry. m_strProvince and
// m_strCity are updated along with the controls, so a later UpdateData(FALSE) does not try to
// bring back a city of the former province.
void CModifyBasicDlg::OnProvinceChange() {
  auto* province = static_cast<CComboBox*>(GetDlgItem(IDC_BASIC_PROVINCE));
  auto* city = static_cast<CComboBox*>(GetDlgItem(IDC_BASIC_CITY));
  if (!province || !city) return;
  GetDlgItemText(IDC_BASIC_PROVINCE, m_strProvince);
  city->ResetContent();
  if (CTalvoApp* app = GetTalvoApp()) app->m_dataLists.LoadCityList(city, m_strProvince.GetString());
  city->SetCurSel(0);
  GetDlgItemText(IDC_BASIC_CITY, m_strCity);
}

// ---------------------------------------------------------------- contact page

CModifyCommDlg::CModifyCommDlg() : IMOptionDlg(IDD_MODIFY_COMM, "联系方法") { RegisterTemplates(); }

// Sets members only; a window that is already open shows them after the next UpdateData(FALSE).
void CModifyCommDlg::Load(const ContactInfo& r) {
  m_strEmail = r.email.c_str();
  m_strAddress = r.address.c_str();
  m_strZip = r.zipCode.c_str();
  m_strPhone = r.phone.c_str();
}

void CModifyCommDlg::DoDataExchange(CDataExchange* pDX) {
  IMOptionDlg::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_COMM_EMAIL, m_strEmail);
  DDX_Text(pDX, IDC_COMM_ADDRESS, m_strAddress);
  DDX_Text(pDX, IDC_COMM_ZIP, m_strZip);
  DDX_Text(pDX, IDC_COMM_PHONE, m_strPhone);
}

BOOL CModifyCommDlg::OnInitDialog() {
  IMOptionDlg::OnInitDialog();
  SetEditable(m_bEditable);
  return TRUE;
}

// Read-only instead of disabled, so that a contact's address or number can still be selected and
// copied.
void CModifyCommDlg::SetEditable(bool editable) {
  m_bEditable = editable;
  if (!m_hWnd) return;
  for (UINT id : {IDC_COMM_EMAIL, IDC_COMM_ADDRESS, IDC_COMM_ZIP, IDC_COMM_PHONE}) SetReadOnly(this, id, !editable);
}

// ---------------------------------------------------------------- detail page

CModifyMiscDlg::CModifyMiscDlg() : IMOptionDlg(IDD_MODIFY_MISC, "详细资料") { RegisterTemplates(); }

void CModifyMiscDlg::Load(const ContactInfo& r) {
  m_strName = r.realName.c_str();
  // Only the low byte is used as the index into the blood type list: 0x0102 selects item 2.
  m_nBlood = static_cast<int>(r.bloodType & 0xFF);
  m_strSchool = r.school.c_str();
  m_strOccupation = r.occupation.c_str();
  m_strHomepage = r.homepage.c_str();
  m_strDescription = r.description.c_str();
}

void CModifyMiscDlg::DoDataExchange(CDataExchange* pDX) {
  IMOptionDlg::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_MISC_NAME, m_strName);
  DDX_CBIndex(pDX, IDC_MISC_BLOOD, m_nBlood);
  DDX_Text(pDX, IDC_MISC_SCHOOL, m_strSchool);
  DDX_CBString(pDX, IDC_MISC_OCCUPATION, m_strOccupation);
  DDX_Text(pDX, IDC_MISC_HOMEPAGE, m_strHomepage);
  DDX_Text(pDX, IDC_MISC_DESCRIPTION, m_strDescription);
}

// Unlike on the basic page, no UpdateData follows here, so the two lists are filled before the
// base call: an exchange made there can select only items that already exist.
BOOL CModifyMiscDlg::OnInitDialog() {
  FillFromDat(this, IDC_MISC_BLOOD, "blood.qvx");
  FillFromDat(this, IDC_MISC_OCCUPATION, "occupation.qvx");
  IMOptionDlg::OnInitDialog();
  SetEditable(m_bEditable);
  return TRUE;
}

void CModifyMiscDlg::SetEditable(bool editable) {
  m_bEditable = editable;
  if (!m_hWnd) return;
  for (UINT id : {IDC_MISC_NAME, IDC_MISC_SCHOOL, IDC_MISC_HOMEPAGE, IDC_MISC_DESCRIPTION})
    SetReadOnly(this, id, !editable);
  Enable(this, IDC_MISC_BLOOD, editable);
  Enable(this, IDC_MISC_OCCUPATION, editable);
}

// ---------------------------------------------------------------- security page

CModifyAuthDlg::CModifyAuthDlg() : IMOptionDlg(IDD_MODIFY_AUTH, "网络安全") {
  RegisterTemplates();
  OnCommand(IDC_AUTH_CHANGE, &CModifyAuthDlg::OnChangeClicked);
}

// The byte is used directly as the index of the radio button that DDX_Radio checks, counted from
// IDC_AUTH_ANYONE.
void CModifyAuthDlg::Load(const NuqUser& own) { m_nAuth = own.userByte; }

void CModifyAuthDlg::DoDataExchange(CDataExchange* pDX) {
  IMOptionDlg::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_AUTH_CHANGE, m_bChange);
  DDX_Text(pDX, IDC_AUTH_OLD, m_strOld);
  DDX_Text(pDX, IDC_AUTH_NEW, m_strNew);
  DDX_Text(pDX, IDC_AUTH_CONFIRM, m_strConfirm);
  DDX_Radio(pDX, IDC_AUTH_ANYONE, m_nAuth);
}

BOOL CModifyAuthDlg::OnInitDialog() {
  IMOptionDlg::OnInitDialog();
  return TRUE;
}

void CModifyAuthDlg::OnChangeClicked() {
  // Asks the control and not m_bChange, which keeps its old value until the next exchange.
  const bool on = IsDlgButtonChecked(IDC_AUTH_CHANGE) == BST_CHECKED;
  for (UINT id : {IDC_AUTH_OLD, IDC_AUTH_NEW, IDC_AUTH_CONFIRM}) Enable(this, id, on);
  if (on) {
    if (CWnd* old = GetDlgItem(IDC_AUTH_OLD)) old->SetFocus();
  }
}

// With store false the members are written to the controls and nothing is checked. With store true
// the controls are read first, and an unticked check box then counts as success without a look at
// the passwords. A refused change shows its message and returns false, so the caller has to stop
// saving; m_strNewDigest is written only when the check has passed.
bool CModifyAuthDlg::CheckPasswordChange(bool store, const std::string& storedDigest) {
  if (!UpdateData(store ? TRUE : FALSE)) return false;
  if (!store || !m_bChange) return true;
  const profile::PasswordChange change =
      profile::CheckPasswordChange(m_strOld.str(), m_strNew.str(), m_strConfirm.str(), storedDigest);
  if (change.result != profile::PasswordCheck::Ok) {
    MessageBoxById(profile::PasswordMessageId(change.result), 267, this, MB_OK | MB_ICONERROR);
    return false;
  }
  m_strNewDigest = change.newDigest;
  return true;
}

// ---------------------------------------------------------------- per-friend settings page

CModifyCustomDlg::CModifyCustomDlg() : IMOptionDlg(IDD_MODIFY_CUSTOM, "好友个人设定") {
  RegisterTemplates();
  OnCommand(IDC_CUSTOM_SOUND_ON, [this]() { EnableSound(IsDlgButtonChecked(IDC_CUSTOM_SOUND_ON) == BST_CHECKED); });
  OnControl(IDC_CUSTOM_EVENT, CBN_SELCHANGE, [this]() { OnEventChange(); });
  OnCommand(IDC_CUSTOM_BROWSE, &CModifyCustomDlg::OnBrowse);
  OnCommand(IDC_CUSTOM_PLAY, &CModifyCustomDlg::OnPlay);
}

// Works without a contact too: the flags count as 0 and the files and greeting as empty, and Save
// later does nothing.
BOOL CModifyCustomDlg::OnInitDialog() {
  IMOptionDlg::OnInitDialog();
  m_options.SubclassDlgItem(IDC_CUSTOM_OPTIONS, this);
  const DWORD flags = m_pContact ? m_pContact->flags : 0;
  if (auto* events = static_cast<CComboBox*>(GetDlgItem(IDC_CUSTOM_EVENT))) {
    // The position in this list is the index into m_files and the contact's soundFiles: 0 for a
    // friend coming online, 1 for a message.
    for (UINT id : {262u, 263u}) {
      std::string text;
      plat::ui::LoadStringResource(nullptr, id, text);
      events->AddString(text.c_str());
    }
    events->SetCurSel(0);
  }
  for (UINT id = 333; id <= 336; ++id) {
    std::string text;
    plat::ui::LoadStringResource(nullptr, id, text);
    const int at = m_options.AddString(text.c_str());
    // The row number is the bit number, so flags 0x05 tick rows 0 and 2, the strings 333 and 335.
    // The four rows use bits 0 to 3, and bit 4 (0x10) is the sound switch; a fifth row would share
    // that bit.
    if (at >= 0 && at < 7) m_options.SetCheck(at, (flags >> at) & 1 ? 1 : 0);
  }
  CheckDlgButton(IDC_CUSTOM_SOUND_ON, (flags & 0x10) ? BST_CHECKED : BST_UNCHECKED);
  EnableSound((flags & 0x10) != 0);
  // Has to match the SetCurSel(0) above and the file shown below, because OnEventChange and Save
  // store the edit box under this index.
  m_nCurEvent = 0;
  for (int i = 0; i < 2; ++i) m_files[i] = m_pContact ? m_pContact->soundFiles[i] : std::string();
  SetDlgItemText(IDC_CUSTOM_FILE, m_files[0].c_str());
  SetDlgItemText(IDC_CUSTOM_GREETING, m_pContact ? m_pContact->greeting.c_str() : "");
  return TRUE;
}

void CModifyCustomDlg::EnableSound(BOOL on) {
  for (UINT id : {IDC_CUSTOM_EVENT, IDC_CUSTOM_PLAY, IDC_CUSTOM_FILE, IDC_CUSTOM_BROWSE}) Enable(this, id, on != 0);
}

// One edit box serves both events, so its text is stored for the event being left before the new
// event's file is shown. Going from event 0 to 1 writes m_files[0] and shows m_files[1]. With
// nothing selected the index is -1, which the range checks catch, and the box is emptied.
void CModifyCustomDlg::OnEventChange() {
  CString shown;
  GetDlgItemText(IDC_CUSTOM_FILE, shown);
  if (m_nCurEvent >= 0 && m_nCurEvent < 2) m_files[m_nCurEvent] = shown.str();
  auto* events = static_cast<CComboBox*>(GetDlgItem(IDC_CUSTOM_EVENT));
  m_nCurEvent = events ? events->GetCurSel() : -1;
  SetDlgItemText(IDC_CUSTOM_FILE, m_nCurEvent >= 0 && m_nCurEvent < 2 ? m_files[m_nCurEvent].c_str() : "");
}

void CModifyCustomDlg::OnBrowse() {
  CFileDialog dlg(TRUE, "wav", nullptr, OFN_HIDEREADONLY, "*.wav|*.wav||", this);
  if (dlg.DoModal() != IDOK) return;
  // Changes just the edit box; the path enters m_files when the event changes or in Save.
  SetDlgItemText(IDC_CUSTOM_FILE, dlg.GetPathName());
}

void CModifyCustomDlg::OnPlay() {
  CString file;
  // Takes the path from the box, so a file can be heard before it is saved.
  GetDlgItemText(IDC_CUSTOM_FILE, file);
  PlaySound(file, nullptr, SND_FILENAME);
}

// Writes the page into the contact and then stores the record; without a contact or a window it
// does nothing. It starts from the contact's present flags, so bits that have no control here
// survive: 0x35 with row 0 unticked and the sound switched off becomes 0x24.
void CModifyCustomDlg::Save() {
  if (!m_pContact || !m_hWnd) return;
  DWORD flags = m_pContact->flags;
  for (int i = 0; i < m_options.GetCount() && i < 7; ++i) {
    if (m_options.GetCheck(i) == 1)
      flags |= 1u << i;
    else
      flags &= ~(1u << i);
  }
  if (IsDlgButtonChecked(IDC_CUSTOM_SOUND_ON) == BST_CHECKED)
    flags |= 0x10;
  else
    flags &= ~0x10u;
  m_pContact->flags = flags;
  CString shown;
  GetDlgItemText(IDC_CUSTOM_FILE, shown);
  // The file on display may have been edited since the last change of event, so it is taken over
  // before both files are copied.
  if (m_nCurEvent >= 0 && m_nCurEvent < 2) m_files[m_nCurEvent] = shown.str();
  for (int i = 0; i < 2; ++i) m_pContact->soundFiles[i] = m_files[i];
  CString greeting;
  GetDlgItemText(IDC_CUSTOM_GREETING, greeting);
  m_pContact->greeting = greeting.str();
  // Comes last, so that the stored record has the new flags, files and greeting together.
  SaveContactRecord(*m_pContact);
}
