// CGameSettingDlg: the player's desk settings: from whom he takes
// invitations, automatic seating, the password his desk gets when he sits
// down first, and whom he refuses at his desk (same address prefix, high
// disconnect rate, slow network, too few points or too little silver,
// players of his blacklist). It edits the 31-byte settings record and sends
// it to the servers; the blacklist choice goes to the room server as a byte
// of its own. The right pane's game-settings button runs it modally.
//
// UI thread; the button handler owns it for one opening.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/lobby/TransStatic.h"
#include "game/skinui/BaseHallDialog.h"
#include "game/skinui/BmpButton.h"
#include "include/tavolex/SkinCheckOrRadioButton.h"
#include "include/tavolex/SkinComboBox.h"
#include "include/tavolex/SkinDraw.h"

constexpr UINT IDD_GAME_SETTING = 30020;
constexpr UINT IDC_SET_INVITE_LABEL = 1085;
constexpr UINT IDC_SET_INVITE_ALL = 30243;
constexpr UINT IDC_SET_INVITE_FRIENDS = 30244;
constexpr UINT IDC_SET_INVITE_NONE = 30245;
constexpr UINT IDC_SET_BLACKLIST = 1120;
constexpr UINT IDC_SET_SEAT_LABEL = 1086;
constexpr UINT IDC_SET_AUTO_SEAT = 30293;
constexpr UINT IDC_SET_AUTO_SEAT_LABEL = 1038;
constexpr UINT IDC_SET_PASSWORD_LABEL = 1033;
constexpr UINT IDC_SET_PASSWORD = 30246;
constexpr UINT IDC_SET_IP_LABEL = 1034;
constexpr UINT IDC_SET_IP_RULE = 30272;
constexpr UINT IDC_SET_IP_TAIL = 1035;
constexpr UINT IDC_SET_FLEE_CHECK = 30280;
constexpr UINT IDC_SET_FLEE_LABEL = 1039;
constexpr UINT IDC_SET_FLEE_RATE = 30276;
constexpr UINT IDC_SET_FLEE_TAIL = 1036;
constexpr UINT IDC_SET_SPEED_CHECK = 30283;
constexpr UINT IDC_SET_SPEED_LABEL = 1040;
constexpr UINT IDC_SET_SPEED = 30278;
constexpr UINT IDC_SET_SPEED_TAIL = 1037;
constexpr UINT IDC_SET_LIMITS_LABEL = 31086;
constexpr UINT IDC_SET_POINTS_LABEL = 1029;
constexpr UINT IDC_SET_POINTS = 30324;
constexpr UINT IDC_SET_POINTS_TAIL = 1030;
constexpr UINT IDC_SET_SILVER_LABEL = 1031;
constexpr UINT IDC_SET_SILVER = 30252;
constexpr UINT IDC_SET_SILVER_TAIL = 1032;

// The blacklist byte to the room server.
constexpr int kGameSettingsSize = 5;
constexpr int kSettingsPasswordSize = 16;

class CGameSettingDlg : public CBaseHallDialog {
 public:
  using Record = std::array<uint8_t, 31>;

  explicit CGameSettingDlg(CWnd* parent = nullptr);
  ~CGameSettingDlg() override;

  // The members from a settings record.
  void LoadFromRecord(const Record& record);
  // Reads the controls into the members, then writes all 31 bytes.
  Record& SaveToRecord(Record& record);

  // The members, for the button handler and tests.
  int m_inviteMode = 0;
  int m_autoSeat = 0;
  CString m_password;
  int m_ipRule = 0;
  int m_fleeRate = 0;
  int m_netSpeed = 0;
  int m_minPoints = 0;
  int m_minSilver = 0;
  int m_blacklist = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT, CPoint) override {}
  BOOL OnSetCursor(CWnd*, UINT, UINT) override { return TRUE; }

 private:
  void OnFleeToggle();
  void OnSpeedToggle();
  void OnAutoSeatToggle();
  void OnBlacklistToggle();
  // A limit's check box and its edit: editable while checked; cleared, the
  // limit becomes 0 and the edit shows it.
  void OnLimitToggle(CBmpCheckBox& box, UINT editId, int& limit);
  void PlaceButton(CBmpButton& button, const std::string& picture, UINT id, const char* key);

  CTransStatic m_labels[15];
  CSkinCheckOrRadioButton m_invite[3];
  CSkinCheckOrRadioButton m_blacklistBox;
  CBmpCheckBox m_autoSeatBox;
  CBmpCheckBox m_fleeBox;
  CBmpCheckBox m_speedBox;
  CSkinEdit m_passwordEdit;
  CSkinComboBox m_ipCombo;
  CSkinEdit m_fleeEdit;
  CSkinEdit m_speedEdit;
  CSkinEdit m_pointsEdit;
  CSkinEdit m_silverEdit;
  CBmpButton m_btnOk;
  CBmpButton m_btnCancel;
  std::string m_checkPicture;
};
