// CCreateChipDeskDlg: the dialog in which the player reserves a free desk of
// the room as a private chip desk with a name, a minimum number of rounds
// and a silver amount; OK sends the request to the room server and closes.
// Run modally by the right pane's create-desk button and again after the
// room server refused a name. UI thread; the caller owns it.
#pragma once

#include <string>

#include "game/lobby/TransStatic.h"
#include "game/skinui/BaseHallDialog.h"
#include "game/skinui/BmpButton.h"
#include "include/tavolex/SkinComboBox.h"
#include "include/tavolex/SkinDraw.h"

constexpr UINT IDD_CREATE_CHIP_DESK = 158;
constexpr UINT IDC_CHIP_NAME_LABEL = 1088;
constexpr UINT IDC_CHIP_NAME = 1110;
constexpr UINT IDC_CHIP_ROUNDS_LABEL = 1094;
constexpr UINT IDC_CHIP_ROUNDS = 1113;
constexpr UINT IDC_CHIP_SILVER_LABEL = 1102;
constexpr UINT IDC_CHIP_SILVER = 1103;
constexpr UINT IDC_CHIP_OK = 5000;
constexpr UINT IDC_CHIP_CANCEL = 5001;

// The request's layout.
constexpr int kCreateDeskSize = 51;
constexpr int kCreateDeskNameWidth = 41;
constexpr size_t kCreateDeskNameMax = 20;
constexpr int kCreateDeskSilverUnit = 50;
constexpr int kCreateDeskSilverMax = 42000000;

inline constexpr char kChipNoNameText[] = "请您设置房间的名称";
inline constexpr char kChipNoRoundsText[] = "请您设置好最小局数";
inline constexpr char kChipSilverRangeText[] = "请您重新设置筹码的银两数";
inline constexpr char kChipSilverUnitText[] = "温馨提示：请您输入尾数为0或5的数字";
inline constexpr char kChipNameLongText[] = "输入的房间名称字体过长，请重新输入";

class CCreateChipDeskDlg : public CBaseHallDialog {
 public:
  explicit CCreateChipDeskDlg(CWnd* parent = nullptr);
  ~CCreateChipDeskDlg() override;

  // The picture folder of the default skin ("Lobby/Skins/<name>/").
  static std::string PictureFolder();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnPaint() override;
  void OnOK() override;
  void OnLButtonDblClk(UINT, CPoint) override {}
  BOOL OnSetCursor(CWnd*, UINT, UINT) override;

 private:
  CTransStatic m_nameLabel;
  CTransStatic m_roundsLabel;
  CTransStatic m_silverLabel;
  CSkinComboBox m_name;
  CSkinComboBox m_rounds;
  CSkinEdit m_silver;
  CBmpButton m_btnOk;
  CBmpButton m_btnCancel;
  CString m_nameText;
  int m_roundsIndex = -1;
  int m_silverAmount = 0;
};
