// The small skinned dialog that lets the user pick a friend group: a combo
// box with the default group and the groups of the skin's friend-list
// settings, in which a new name may be typed as well. Run modally; its
// result is the combo box's text when the user presses OK.
//
// UI thread; the caller owns the object.
#pragma once

#include <string>
#include <vector>

#include "game/skinui/BaseHallDialog.h"
#include "game/skinui/BmpButton.h"
#include "platform/ui/Controls.h"

constexpr UINT IDD_CHANGE_GROUP_NAME = 113;
constexpr UINT IDC_GROUP_NAME_COMBO = 1059;
constexpr UINT IDC_GROUP_NAME_OK = 10101;
constexpr UINT IDC_GROUP_NAME_CANCEL = 10102;

class CChangeGroupName : public CBaseHallDialog {
 public:
  explicit CChangeGroupName(CWnd* parent = nullptr);
  ~CChangeGroupName() override;

  // The names the list offers: the default group, then the values of
  // [GroupName] "4", "5" ... of `friendListIni` until a key is missing or
  // empty; a value longer than 20 bytes (the group's width on the wire) is
  // skipped.
  static std::vector<std::string> ReadGroupNames(const std::string& friendListIni);

  // The chosen group after OK.
  CString m_strGroupName;

  CBmpButton m_btnGroupOk;
  CBmpButton m_btnGroupCancel;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnPaint() override;

 private:
  void OnGroupOk();
  void OnGroupCancel();

  CComboBox m_combo;
  CFont m_titleFont;
  CSize m_screen;
  std::string m_pictureFolder;
};
