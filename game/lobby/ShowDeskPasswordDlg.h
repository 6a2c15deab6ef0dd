// CShowDeskPasswordDlg: shows the password of the player's own private desk
// with a button that copies it. The main window fills and shows it; UI
// thread; the main window owns it.
#pragma once

#include <string>

#include "game/skinui/BaseHallDialog.h"
#include "include/tavolex/SkinDraw.h"

constexpr UINT IDD_SHOW_DESK_PASSWORD = 30410;
constexpr UINT IDC_DESK_PASSWORD_EDIT = 30246;
constexpr UINT IDC_DESK_PASSWORD_CAPTION = 30409;
constexpr UINT IDS_DESK_PASSWORD_CAPTION = 30411;
inline constexpr char kDeskPasswordCaption[] = "第%d桌的密码是:";

class CShowDeskPasswordDlg : public CBaseHallDialog {
 public:
  explicit CShowDeskPasswordDlg(CWnd* pParent = nullptr);
  ~CShowDeskPasswordDlg() override;

  void SetPassword(const char* password, int deskIndex);
  const CString& GetCaptionLine() const { return m_caption; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  // "复制密码": copies the password and leaves the dialog open.
  void OnOK() override;

 private:
  CSkinEdit m_edit;
  CSkinButton m_btnCopy;
  CSkinButton m_btnClose;
  CString m_password;
  CString m_caption;
};
