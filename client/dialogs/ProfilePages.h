// The pages of a user profile, shared by the personal settings (editable,
// the own profile) and the friend information (read-only, another user):
// basic data, contact data, details; the security page of the personal
// settings; the per-friend settings page of the friend information. A page
// keeps the values it was loaded with until its window exists; the hosts
// read the fields themselves. UI thread.
#pragma once

#include <string>

#include "client/core/NuqContact.h"
#include "client/core/NuqUser.h"
#include "client/dialogs/ProfileRules.h"
#include "include/hostadd/IMOptionDlg.h"
#include "libs/uicontrols/ImagetListWapper.h"
#include "platform/ui/ExtraControls.h"
#include "platform/ui/ListViews.h"

constexpr UINT IDD_MODIFY_AUTH = 137;
constexpr UINT IDD_MODIFY_BASIC = 138;
constexpr UINT IDD_MODIFY_COMM = 139;
constexpr UINT IDD_MODIFY_CUSTOM = 140;
constexpr UINT IDD_MODIFY_MISC = 141;

// Basic page controls.
constexpr UINT IDC_BASIC_FACE = 715;
constexpr UINT IDC_BASIC_OWN_PICTURE = 1389;
constexpr UINT IDC_BASIC_UIN = 991;
constexpr UINT IDC_BASIC_NICKNAME = 799;
constexpr UINT IDC_BASIC_COUNTRY = 688;
constexpr UINT IDC_BASIC_AGE = 626;
constexpr UINT IDC_BASIC_GENDER = 730;
constexpr UINT IDC_BASIC_PROVINCE = 822;
constexpr UINT IDC_BASIC_CITY = 677;
constexpr UINT IDC_BASIC_MONEY = 1104;
constexpr UINT IDC_BASIC_GRADE_NONE = 1105;
constexpr UINT IDC_BASIC_STATUS = 1390;
// The icon strips of the basic page: member levels and online-time grades.
constexpr UINT IDB_MEMBER_LEVELS = 1284;
constexpr UINT IDB_ONLINE_GRADES = 1291;
// The tips' colour and width.
constexpr COLORREF PROFILE_TIP_COLOUR = 0x204000;
constexpr int PROFILE_TIP_WIDTH = 100;
// Contact page.
constexpr UINT IDC_COMM_EMAIL = 710;
constexpr UINT IDC_COMM_ADDRESS = 623;
constexpr UINT IDC_COMM_ZIP = 1045;
constexpr UINT IDC_COMM_PHONE = 982;
// Detail page.
constexpr UINT IDC_MISC_NAME = 785;
constexpr UINT IDC_MISC_BLOOD = 655;
constexpr UINT IDC_MISC_SCHOOL = 680;
constexpr UINT IDC_MISC_OCCUPATION = 821;
constexpr UINT IDC_MISC_HOMEPAGE = 744;
constexpr UINT IDC_MISC_DESCRIPTION = 753;
// Security page.
constexpr UINT IDC_AUTH_CHANGE = 780;
constexpr UINT IDC_AUTH_OLD = 812;
constexpr UINT IDC_AUTH_NEW = 815;
constexpr UINT IDC_AUTH_CONFIRM = 1046;
constexpr UINT IDC_AUTH_ANYONE = 632;
constexpr UINT IDC_AUTH_APPROVAL = 634;
constexpr UINT IDC_AUTH_NOBODY = 633;
// Per-friend settings page.
constexpr UINT IDC_CUSTOM_OPTIONS = 804;
constexpr UINT IDC_CUSTOM_SOUND_ON = 695;
constexpr UINT IDC_CUSTOM_EVENT = 956;
constexpr UINT IDC_CUSTOM_PLAY = 1048;
constexpr UINT IDC_CUSTOM_FILE = 717;
constexpr UINT IDC_CUSTOM_BROWSE = 657;
constexpr UINT IDC_CUSTOM_GREETING = 735;

// Registers the message strings the profile dialogs show.
void RegisterProfileStrings();

class CModifyBasicDlg : public IMOptionDlg {
 public:
  CModifyBasicDlg();

  void Load(const ContactInfo& record, DWORD onlineSeconds, DWORD moneyLow, DWORD moneyHigh, int memberLevel);
  void SetEditable(bool editable);
  // Fills the face list with the record's own picture when it has one.
  void ShowContactCustomFace(const NuqContact& record);
  // Starts the upload of the chosen picture; false when none is pending.
  bool StartFaceUpload();
  // The result of a file choice (the file dialog's path, empty for
  // Cancel), so the choice can be made without the dialog too.
  void OnPictureChosen(const std::string& path);
  // Shows the grade and member level of the loaded values.
  void RefreshIcons();
  // Where the icons go: the member level's first icon and the grade's.
  CPoint MemberIconOrigin() const;
  CPoint GradeIconOrigin() const;
  // The two tips: the grade's and the member level's.
  CToolTipCtrl& GradeTip() { return m_tips[0]; }
  CToolTipCtrl& MemberTip() { return m_tips[1]; }
  BOOL PreTranslateMessage(MSG* pMsg) override;

  DWORD m_dwUin = 0;
  int m_nFace = 0;
  int m_nLoadedFace = 0;  // the face index as loaded, before the user's choice
  CString m_strNickname;
  int m_nAge = 0;
  int m_nGender = 0;
  CString m_strCountry, m_strProvince, m_strCity;
  WORD m_wCustomface = 0;
  DWORD m_dwOnlineSeconds = 0;
  ULONGLONG m_ullMoney = 0;
  int m_nMemberLevel = 0;
  std::string m_strMoneyText = "银子:---两";
  std::string m_strPendingPath;
  std::string m_strPendingStem;
  bool m_bEditable = true;
  // The face images a stem names exist (the own picture can be offered).
  bool m_bOwnPicture = false;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;

 private:
  void FillFaceList();
  // Loads the face images of `stem` (empty: the stock faces only).
  void LoadFaceImages(const std::string& stem);
  void OnOwnPicture();
  void OnProvinceChange();
  void DrawIcons(CDC* pDC);
  // Shows `text` with tip `which` over the client area and hides the other.
  void ShowTip(int which, const std::string& text);
  CComboBoxEx m_faces;
  CImagetListWapper m_faceImages;
  CImageList m_memberIcons;
  CImageList m_gradeIcons;
  CToolTipCtrl m_tips[2];
  bool m_tipAdded[2] = {false, false};
};

class CModifyCommDlg : public IMOptionDlg {
 public:
  CModifyCommDlg();
  void Load(const ContactInfo& record);
  void SetEditable(bool editable);
  CString m_strEmail, m_strAddress, m_strZip, m_strPhone;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

 private:
  bool m_bEditable = true;
};

class CModifyMiscDlg : public IMOptionDlg {
 public:
  CModifyMiscDlg();
  void Load(const ContactInfo& record);
  void SetEditable(bool editable);
  CString m_strName, m_strSchool, m_strOccupation, m_strHomepage, m_strDescription;
  int m_nBlood = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

 private:
  bool m_bEditable = true;
};

class CModifyAuthDlg : public IMOptionDlg {
 public:
  CModifyAuthDlg();
  void Load(const NuqUser& own);
  // Transfers the controls; with `store` and the change box set, checks the
  // passwords against `storedDigest` and shows the failure's message.
  bool CheckPasswordChange(bool store, const std::string& storedDigest);
  int m_bChange = 0;
  CString m_strOld, m_strNew, m_strConfirm;
  int m_nAuth = 0;
  std::string m_strNewDigest;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

 private:
  void OnChangeClicked();
};

class CModifyCustomDlg : public IMOptionDlg {
 public:
  CModifyCustomDlg();
  void SetContact(NuqContact* contact) { m_pContact = contact; }
  // Writes the page into the contact and saves it; nothing is sent.
  void Save();

 protected:
  BOOL OnInitDialog() override;

 private:
  void EnableSound(BOOL on);
  void OnEventChange();
  void OnBrowse();
  void OnPlay();
  NuqContact* m_pContact = nullptr;
  CCheckListBox m_options;
  std::string m_files[2];
  int m_nCurEvent = 0;
};
