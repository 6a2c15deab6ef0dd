// CHallInputDeskPassword: the small modal dialog in which the player types
// the password of a locked desk. The desk view runs it when the room server
// asks for the password and reads the text after IDOK.
// UI thread; the caller owns it.
#pragma once

#include <string>

#include "game/lobby/TransStatic.h"
#include "game/skinui/BaseHallDialog.h"
#include "game/skinui/BmpButton.h"
#include "include/tavolex/SkinDraw.h"

constexpr UINT IDD_INPUT_DESK_PASSWORD = 30432;
constexpr UINT IDC_INPUT_PASSWORD_LABEL = 1083;
constexpr UINT IDC_INPUT_PASSWORD_EDIT = 30246;
// The most characters the field takes.
constexpr int kDeskPasswordChars = 16;

class CHallInputDeskPassword : public CBaseHallDialog {
 public:
  explicit CHallInputDeskPassword(CWnd* parent = nullptr);
  ~CHallInputDeskPassword() override;

  // A copy of the text entered (GBK).
  std::string GetPassword() const { return std::string(m_password); }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Double clicks on the dialog do nothing (no maximising).
  void OnLButtonDblClk(UINT, CPoint) override {}

 private:
  CTransStatic m_label;
  CSkinEdit m_edit;
  CBmpButton m_btnOk;
  CBmpButton m_btnCancel;
  CString m_password;
};
