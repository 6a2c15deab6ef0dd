// CSearchWizardDlg: the one window for finding other users and adding them as
// contacts. It walks through three pages in one frame with Back and Next:
// the kind of search and its criteria (CSearchModeDlg, page 172), the results
// page by page (CSearchResultDlg, page 173) and the add request
// (CSearchAddDlg, page 171). IMBase::AddFriend jumps straight to page 171.
//
// The wizard is the link's window of type 4: its uin is the user being added,
// its seq the request now pending, whichever page sent it, so the main window
// can hand it search results, add-friend answers and verification codes;
// acknowledgements and lost requests reach the page that is shown. At most
// one exists at a time (the main window looks for it before making one).
//
// Modeless, on the desktop, made in the constructor. The window owns itself:
// closing it destroys the window and deletes the object; the link may delete
// it at sign-off, which destroys the window. UI thread only.
#pragma once

#include <string>

#include "client/chatui/controls/TransparentStatic.h"
#include "client/core/NuqWindow.h"
#include "client/dialogs/MyDlg.h"
#include "client/dialogs/SearchAddDlg.h"
#include "client/dialogs/SearchPageDlg.h"
#include "client/dialogs/SearchResultDlg.h"
#include "libs/uicontrols/BitmapButton.h"

struct MainRoomOpeners;

constexpr UINT IDD_SEARCH_WIZARD = 513;
constexpr UINT IDD_SEARCH_MODE = 172;

// The wizard's controls.
constexpr UINT IDC_SEARCH_BACK = 1136;
constexpr UINT IDC_SEARCH_NEXT = 1087;
constexpr UINT IDC_SEARCH_TAB = 1114;
constexpr UINT IDC_SEARCH_BRAND_TAB = 1134;
constexpr UINT IDC_SEARCH_TITLE = 1140;
constexpr UINT IDC_SEARCH_ONLINE_LABEL = 1149;
constexpr UINT IDC_SEARCH_ONLINE = 802;
constexpr UINT IDC_SEARCH_FRAME = 707;

// The mode page's controls.
constexpr UINT IDC_MODE_ONLINE = 925;
constexpr UINT IDC_MODE_CUSTOM = 921;
constexpr UINT IDC_MODE_ADVANCED = 922;
constexpr UINT IDC_MODE_AGENT = 838;
constexpr UINT IDC_MODE_BOX = 914;
constexpr UINT IDC_MODE_NUMBER = 991;
constexpr UINT IDC_MODE_NUMBER_LABEL = 906;
constexpr UINT IDC_MODE_NICKNAME = 799;
constexpr UINT IDC_MODE_NICKNAME_LABEL = 908;
constexpr UINT IDC_MODE_EMAIL = 710;
constexpr UINT IDC_MODE_EMAIL_LABEL = 907;
constexpr UINT IDC_MODE_PROVINCE = 822;
constexpr UINT IDC_MODE_PROVINCE_LABEL = 911;
constexpr UINT IDC_MODE_CITY = 677;
constexpr UINT IDC_MODE_CITY_LABEL = 912;
constexpr UINT IDC_MODE_GENDER = 730;
constexpr UINT IDC_MODE_GENDER_LABEL = 910;
constexpr UINT IDC_MODE_AGE = 626;
constexpr UINT IDC_MODE_AGE_LABEL = 909;
constexpr UINT IDC_MODE_CAMERA = 672;
constexpr UINT IDC_MODE_CAMERA_LABEL = 913;
constexpr UINT IDC_MODE_WEALTH = 674;
constexpr UINT IDC_MODE_WEALTH_LABEL = 918;
constexpr UINT IDC_MODE_HEADING = 1210;

// The texts of the string table.
constexpr UINT IDS_SEARCH_NO_CRITERIA = 293;  // "请输入搜索条件"
constexpr UINT IDS_SEARCH_ERROR = 267;        // "错误"
constexpr UINT IDS_SEARCH_TIMEOUT = 447;      // "超时，请重试或返回"
constexpr UINT IDS_SEARCH_FAILED = 271;       // "失败"
constexpr UINT IDS_SEARCH_UNKNOWN = 457;      // "未知"

// The kinds of search, by radio index.
enum SearchMode { kSearchOnline = 0, kSearchCustom = 1, kSearchAdvanced = 2, kSearchAgent = 3 };

class CSearchWizardDlg;

// The kind of search and its criteria; what it keeps is read by the result
// page when it sends the search.
class CSearchModeDlg : public CSearchPageDlg {
 public:
  CSearchModeDlg();

  // 173 to go on, 172 to stay (after telling the user why).
  int OnNext() override;

  int m_nMode = kSearchOnline;
  DWORD m_dwNumber = 0;
  CString m_strNickname;
  CString m_strEmail;
  CString m_strProvince;
  CString m_strCity;
  int m_nGender = 0;
  int m_nAge = 0;
  int m_nCamera = 0;
  int m_nWealth = 0;

  // The decimal prefix of a text as a number; 0 when it has none.
  static DWORD NumberOf(const CString& text);

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;

 private:
  void OnRadio();
  void OnProvinceChanged();
  // Shows exactly the controls of the mode.
  void ShowModeControls(int mode);
  int CheckedMode() const;

  CTransparentStatic m_heading;
};

class CSearchWizardDlg : public talvo::CMyDlg, public NuqWindow {
 public:
  // The user it shows goes (sign-off, a removed contact): the window closes.
  void onUserGone() override;
  // `searchTab`: the search-tab button shows pushed.
  CSearchWizardDlg(bool searchTab, CWnd* pParentWnd);
  ~CSearchWizardDlg() override;

  // The templates and texts of the wizard and its pages.
  static void RegisterResources();
  // Puts the find command's and IMBase::AddFriend's openers and the
  // hand-over of the server's answers into the main window's table.
  static void InstallOpener(MainRoomOpeners& openers);
  // The open wizard behind a registered window, or null.
  static CSearchWizardDlg* FromWindow(NuqWindow* window);

  // Jumps to the add page (171); any other page does nothing.
  void ShowPage(UINT page);
  // The server's verification code for the add page.
  void OnVerifyCode(WORD result, const std::string& text);

  // NuqWindow: to the page that is shown.
  void onAck(DWORD seq) override;
  void onSendError(DWORD seq) override;

  UINT CurrentPage() const { return m_nCurPage; }
  CSearchModeDlg& ModePage() { return m_modePage; }
  CSearchResultDlg& ResultPage() { return m_resultPage; }
  CSearchAddDlg& AddPage() { return m_addPage; }
  const CRect& PageRect() const { return m_pageRect; }

  // Set by IMBase::AddFriend: the add page's target is the wizard's uin,
  // not a row of the results. The add page clears it.
  bool m_bDirectAdd = false;

  // The buttons (also reached through the controls).
  void OnNext();
  void OnBack();
  void OnSearchTab();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

 private:
  void SetTitle(UINT page);
  void SetNextText(const char* text);
  void Show(CWnd& page, bool show);

  bool m_bSearchTab;
  bool m_bInDestructor = false;
  UINT m_nCurPage = IDD_SEARCH_MODE;
  CRect m_pageRect;
  CSearchModeDlg m_modePage;
  CSearchResultDlg m_resultPage;
  CSearchAddDlg m_addPage;
  CNormalBitmapButtonEx m_btCancel, m_btBack, m_btNext, m_btSearchTab;
  CTransparentStatic m_title, m_onlineLabel, m_onlineCount;
};
