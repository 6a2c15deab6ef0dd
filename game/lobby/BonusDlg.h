// The score-reset dialog: the player names the game whose negative score his
// score-reset item sets back to zero, and the dialog sends the item-use
// request to the main server. Its result is the main window's business.
//
// Lives on the UI thread; the item box makes it on the stack and runs it
// modally without a parent.
#pragma once

#include <cstdint>
#include <string>

#include "game/lobby/TransStatic.h"
#include "game/skinui/BaseHallDialog.h"
#include "game/skinui/BmpButton.h"
#include "platform/ui/Controls.h"

class CHallRoomInfo;
struct RoomRecord;

constexpr UINT IDD_BONUS_DLG = 160;
constexpr UINT IDC_BONUS_PROMPT = 1116;
constexpr UINT IDC_BONUS_GAME = 1110;
constexpr UINT IDC_BONUS_OK = 50000;

inline constexpr char kBonusPromptText[] = "请输入你要积分清零 的游戏名称";
inline constexpr char kBonusNoNameText[] = "请选择游戏名称";
inline constexpr char kBonusWrongNameText[] = "你输入的游戏名称有误！请重新输入。";
inline constexpr char kBonusSeatedText[] = "对不起，您当前已坐上桌子，无法使用积分清零道具";
inline constexpr char kBonusMatchText[] = "比赛房间不能使用负分清零道具";

// The 58-byte copy of a room's record the request carries: the room list
// entry's own layout (game, room, port and both addresses in network order,
// the two kind bytes, players, required version, the name in 40 bytes).
constexpr int kBonusRoomCopySize = 58;
void MakeRoomCopy(const RoomRecord& room, uint8_t* out);

// The id of the game of that exact name (letter case counts) in the lobby's
// game table; 0 when none has it (the table's stand-in for an unknown game
// is no game).
int FindGameIdByName(const std::string& name);

class CBonusDlg : public CBaseHallDialog {
 public:
  explicit CBonusDlg(CWnd* parent);
  ~CBonusDlg() override;

  void OnBnClickedBonusOk();
  CBmpButton& OkButton() { return m_btnOk; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnPaint() override;
  BOOL OnSetCursor(CWnd*, UINT, UINT) override { return TRUE; }
  void OnLButtonDblClk(UINT, CPoint) override {}

 private:
  CBmpButton m_btnOk;
  CString m_gameName;
  CTransStatic m_prompt;
};
