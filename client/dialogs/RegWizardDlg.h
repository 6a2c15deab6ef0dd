// CRegWizardDlg: the sign-up wizard. A new user fills in one page of basic
// data (CRegBasicDlg); "下一步" checks it and switches to the submission page
// (CRegFinishDlg), which asks the IM server for a new account number. Once a
// number came, the same button reads "完成" and ends the wizard; the caller
// looks at m_bFinished, not at the result, and copies the account with
// CollectUserInfo.
//
// The wizard registers with the link as window type 5, number 0, so the main
// window's protocol callbacks can find it and hand the connection, the reply
// and a lost request to its submission page. The registration is an object
// of its own: the link deletes the registered windows when the user goes, and
// the wizard runs modally on its caller's stack, so the link may only ever
// delete the registration, which then lets go of the wizard. Modal, UI thread
// only; it owns its pages.
#pragma once

#include <string>

#include "client/chatui/controls/QVHyperLink.h"
#include "client/core/NuqOption.h"
#include "client/core/NuqUser.h"
#include "client/core/NuqWindow.h"
#include "client/dialogs/MyDlg.h"
#include "client/dialogs/RegFinishDlg.h"
#include "client/dialogs/TalvoPageDlg.h"
#include "libs/uicontrols/BitmapButton.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtraControls.h"

constexpr UINT IDD_REG_WIZARD = 512;
constexpr UINT IDD_REG_BASIC = 133;
constexpr UINT IDD_REG_RECOMM = 1308;

// The wizard's controls.
constexpr int IDC_REG_PREV = 1136;
constexpr int IDC_REG_NEXT = 1087;
constexpr int IDC_REG_PAGE_AREA = 707;
constexpr int IDC_REG_AGREEMENT = 1005;
// The basic page's controls.
constexpr int IDC_REG_NICKNAME = 799;
constexpr int IDC_REG_AGE = 626;
constexpr int IDC_REG_GENDER = 730;
constexpr int IDC_REG_PASSWORD = 815;
constexpr int IDC_REG_PASSWORD2 = 1046;
constexpr int IDC_REG_COUNTRY = 688;
constexpr int IDC_REG_PROVINCE = 822;
constexpr int IDC_REG_CITY = 677;
constexpr int IDC_REG_FACE = 715;
// The referrer page's controls.
constexpr int IDC_REG_REFERRER_LABEL = 1276;
constexpr int IDC_REG_REFERRER = 1275;
constexpr int IDC_REG_CAMPAIGN = 1309;

// The sign-up texts of the string table.
constexpr UINT IDS_REG_FILL_ALL = 242;        // "基本资料中的信息必须填写"
constexpr UINT IDS_REG_PASSWORD_SHORT = 102;  // "密码要多于6位"
constexpr UINT IDS_REG_PASSWORD_SIMPLE = 103; // "密码过于简单"
constexpr UINT IDS_REG_PASSWORD_NICK = 104;   // "密码不能和昵称一样"
constexpr UINT IDS_REG_NICK_LONG = 105;       // "用户名太长"
constexpr UINT IDS_REG_PASSWORD_DIFFER = 338; // "密码不匹配"
constexpr UINT IDS_REG_ERROR_CAPTION = 267;   // "错误"
constexpr UINT IDS_REG_DESCRIPTION = 294;     // four blanks

// The longest nickname, in bytes.
constexpr int REG_NICKNAME_MAX = 16;
constexpr int REG_PASSWORD_MIN = 6;
constexpr int REG_FACE_COUNT = 84;

class CRegWizardDlg;

// The basic data: nickname, age, gender, password, place and face.
class CRegBasicDlg : public CTalvoPageDlg {
  DECLARE_DYNCREATE(CRegBasicDlg)

 public:
  CRegBasicDlg();

  // Starts the page's work; the basic page has none.
  virtual int StartPage() { return 0; }
  // 0 when the data is complete and sound (the digest is made and the done
  // flag set), -1 after telling the user what is wrong.
  virtual int CheckData();

  CString m_strNickname;
  CString m_strAgeText;
  int m_nAge = 0;
  int m_nGender = 0;
  CString m_strPassword;
  CString m_strPassword2;
  CString m_strCountry;
  CString m_strProvince;
  CString m_strCity;
  int m_nFace = 0;
  std::string m_strDigest;  // 32 lowercase hexadecimal characters
  BOOL m_bDone = FALSE;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnProvinceChanged();

  CComboBoxEx m_faceList;
};

// The number of whoever recommended the software; the wizard never shows it,
// so its text stays empty.
class CRegRecommDlg : public CTalvoPageDlg {
  DECLARE_DYNCREATE(CRegRecommDlg)

 public:
  CRegRecommDlg();
  // Reads the controls: 0, or -1 when that fails.
  virtual int StartPage();
  virtual int CheckData() { return 0; }
  // The referrer text as a decimal number, 0 when empty.
  DWORD ReferrerNumber() const;

  CString m_strReferrer;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnCampaign();
};

// The pages the wizard keeps but never makes a window for: only their fields,
// which go into the sign-up record as they start.
struct CRegModeDlg {
  int m_nMode = 0;  // 0: ask for a new number
  DWORD m_nUin = 0;
  CString m_strPassword;
  CString m_strDigest;
};
struct CRegCommDlg {
  CString m_strEmail, m_strAddress, m_strPhone, m_strZipCode;
};
struct CRegMiscDlg {
  CRegMiscDlg();
  CString m_strRealName;
  int m_nBloodType = 0;
  CString m_strSchool, m_strOccupation;
  CString m_strHomepage = "http://";
  CString m_strDescription;  // string 294
};

class CRegWizardDlg : public talvo::CMyDlg {
 public:
  // The wizard as the link sees it: type 5, the assigned number as its
  // number and the sign-up request's seq as its seq.
  class Registration : public NuqWindow {
   public:
    explicit Registration(CRegWizardDlg* wizard) : NuqWindow(NW_REG_WIZARD, 0), m_pWizard(wizard) {}
    ~Registration() override;
    // The session gave up resending the sign-up request.
    void onSendError(DWORD sequence) override;
    CRegWizardDlg* m_pWizard;  // null once the wizard has gone
  };

  explicit CRegWizardDlg(CWnd* pParentWnd = nullptr);
  ~CRegWizardDlg() override;

  // The open wizard behind a registered window, or null.
  static CRegWizardDlg* FromWindow(NuqWindow* window);
  // Null once the link let go of the wizard.
  Registration* GetRegistration() const { return m_pRegistration; }
  DWORD AssignedNumber() const { return m_nAssigned; }
  void SetAssignedNumber(DWORD uin);
  DWORD RequestSeq() const { return m_nRequestSeq; }
  void SetRequestSeq(DWORD seq);

  // The wizard's data into a user record, in the sign-up order; the option
  // record is passed along unchanged.
  void CollectUserInfo(NuqUser* user, NuqOption* option);

  CRegBasicDlg& BasicPage() { return m_basicPage; }
  CRegFinishDlg& FinishPage() { return m_finishPage; }
  CRegRecommDlg& RecommPage() { return m_recommPage; }
  const CRect& PageArea() const { return m_pageArea; }

  // Set once the server gave a number; "下一步" then ends the wizard.
  BOOL m_bFinished = FALSE;
  // How the main window syncs the profile after the first log-in: 0 sends
  // the own data, 1 fetches it with the contacts.
  int m_ProfileSyncMode = 0;
  CRegModeDlg m_modePage;
  CRegCommDlg m_commPage;
  CRegMiscDlg m_miscPage;

  // Registers the templates and the texts of the wizard and its pages.
  static void RegisterResources();

 protected:
  BOOL OnInitDialog() override;
  void OnNext();

  Registration* m_pRegistration;  // owned by the link while it lives
  DWORD m_nAssigned = 0;
  DWORD m_nRequestSeq = 0;
  CRect m_pageArea;
  CRegBasicDlg m_basicPage;
  CRegFinishDlg m_finishPage;
  CRegRecommDlg m_recommPage;
  CNormalBitmapButtonEx m_prevButton, m_nextButton, m_cancelButton;
  CQVHyperLink m_agreementLink;
};

// "%s\config\partner.cfg" of the program folder, section INFO.
std::string PartnerConfigPath();

struct MainRoomOpeners;
// Makes the main window run the wizard for a new account.
void InstallSignUpOpener(MainRoomOpeners& openers);
