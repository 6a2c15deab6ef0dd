/*
 * Turns a typed game name into an item-use request on the main connection. The constructor
 * registers the dialog template and binds OK; OnInitDialog places the skin button and fills the
 * combo box from the lobby's game table, and the OK handler looks the typed name up in that same
 * table. If the player is also connected to a room of that game, a copy of the room's record may
 * go with the request. An empty or unknown name leaves the dialog open for another try, while a
 * sent request or a refusal because of the room closes it.
 */
#include "game/lobby/BonusDlg.h"

#include <QComboBox>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/PlayerRecords.h"
#include "include/tavolex/GameMessage.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinConst.h"

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 150;
constexpr int kOkTop = 100;
constexpr int kRoomNameSize = 40;

void RegisterTemplate() {
  static std::once_flag once;
  // The template is registered once per process, however many dialogs are constructed.
  std::call_once(once, [] {
    DlgTemplate dlg;
    dlg.id = IDD_BONUS_DLG;
    dlg.caption = "积分清零";
    dlg.cx = 202;
    dlg.cy = 91;
    dlg.style = WS_POPUP | WS_CAPTION;
    dlg.items = {
        {static_cast<int>(IDC_BONUS_PROMPT), "Static", kBonusPromptText, 24, 26, 160, 10},
        {static_cast<int>(IDC_BONUS_GAME), "ComboBox", "", 40, 40, 120, 80,
         CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP},
    };
    plat::ui::RegisterDialogTemplate(nullptr, dlg);
  });
}

}  // namespace

void MakeRoomCopy(const RoomRecord& room, uint8_t* out) {
  // Zeroed first, so that a name shorter than 40 bytes is followed by zero bytes.
  std::memset(out, 0, kBonusRoomCopySize);
  tavolex::MsgWriter w(out, kBonusRoomCopySize);
  w.U8(0, room.gameId).U8(1, room.roomId);
  w.Bytes(2, &room.address1.sin_port, 2);
  w.Bytes(4, &room.address1.sin_addr, 4);
  w.Bytes(8, &room.address2.sin_addr, 4);
  w.U8(12, room.kind).U8(13, room.kind2).U16(14, room.players).U16(16, room.requiredVersion);
  // The name starts at 18, and 18 + 40 fills the 58 bytes exactly. A 45-byte name is cut to 40 and
  // then has no terminator.
  w.Bytes(18, room.name.data(), static_cast<int>(std::min<size_t>(room.name.size(), kRoomNameSize)));
}

int FindGameIdByName(const std::string& name) {
  if (!g_pHallGlobal) return 0;
  for (const auto& [id, game] : g_pHallGlobal->Games())
    if (id != kNoGameId && game.name == name) return id;
  return 0;
}

CBonusDlg::CBonusDlg(CWnd* parent) : CBaseHallDialog(IDD_BONUS_DLG, parent) {
  RegisterTemplate();
  OnCommand(IDC_BONUS_OK, &CBonusDlg::OnBnClickedBonusOk);
}

CBonusDlg::~CBonusDlg() = default;

BOOL CBonusDlg::OnInitDialog() {
  CRect size(0, 0, kWidth, kHeight);
  SetDlgSize(size);
  MoveWindow(0, 0, kWidth, kHeight);
  CBaseHallDialog::OnInitDialog();
  if (GetSafeMinBtnHwnd() && GetSafeMaxBtnHwnd()) {
    HideMax();
    MoveBtnMinToBtnMax();
  }
  const std::string folder = g_pHallSkin ? g_pHallSkin->GetSkinPath() : std::string();
  m_btnOk.LoadBMP((folder + "BonusOk.png").c_str());
  m_btnOk.CreateBtn(this, IDC_BONUS_OK);
  // Centering needs the loaded button's width: 80 pixels would put the left edge at (300 - 80) / 2
  // = 110.
  m_btnOk.MoveTo((kWidth - m_btnOk.GetRect().Width()) / 2, kOkTop);
  m_btnOk.ShowWindow(SW_SHOW);
  if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_BONUS_GAME))) {
    // The name is taken as typed: no completion from the list, whose names
    // differ in letter case from what a player may type.
    if (auto* box = qobject_cast<QComboBox*>(combo->GetWidget())) box->setCompleter(nullptr);
    combo->ResetContent();
    int at = 0;
    if (g_pHallGlobal)
      for (const auto& [id, game] : g_pHallGlobal->Games())
        if (id != kNoGameId) combo->InsertString(at++, game.name.c_str());
  }
  return TRUE;
}

void CBonusDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_BONUS_PROMPT, m_prompt);
  DDX_Text(pDX, IDC_BONUS_GAME, m_gameName);
}

// The frame and the background are the base's: painting only validates.
void CBonusDlg::OnPaint() { CPaintDC dc(this); }

void CBonusDlg::OnBnClickedBonusOk() {
  // Runs DoDataExchange to bring the typed text into m_gameName; read before this, the member
  // would hold older text.
  UpdateData(TRUE);
  const std::string name(m_gameName);
  if (name.empty()) {
    MessageBox(kBonusNoNameText);
    return;
  }
  const int gameId = FindGameIdByName(name);
  if (gameId == 0) {
    MessageBox(kBonusWrongNameText);
    return;
  }
  CCharServerConnection* main = g_pCharServerConnection;
  const CRoomPlayer* self = main ? main->GetOwnPlayer() : nullptr;
  if (!main || !main->IsConnected() || !self || self->m_info.uin == 0) return;
  BYTE flag = 0;
  BYTE feeKind = 0;
  uint8_t copy[kBonusRoomCopySize] = {};
  // Fetched once and kept for the whole block, because this call can itself leave and delete a
  // room connection.
  if (CHallRoomInfo* room = main->GetRoomConnection()) {
    const CRoomPlayer* own = room->GetOwnPlayer();
    const RoomRecord* record = room->GetRoom();
    // A seated player is refused whichever game was typed; the name is compared with the room's
    // only further down.
    if (own && own->m_pDesk) {
      MessageBox(kBonusSeatedText);
      PostMessage(WM_CLOSE, 0, 0);
      return;
    }
    if (record && record->matchId != 0) {
      MessageBox(kBonusMatchText);
      PostMessage(WM_CLOSE, 0, 0);
      return;
    }
    // Only a room of the named game with no fee kind is attached; in other rooms flag stays 0 and
    // the request goes without a copy.
    if (record && room->GetGameName() == name && record->feeKind == 0) {
      flag = 1;
      MakeRoomCopy(*record, copy);
    }
  }
  // feeKind is still 0 here, so flag alone picks the message form: 72 bytes with the room copy, 10
  // without.
  main->SendUseItem(static_cast<BYTE>(gameId), self->m_info.uin, flag, flag ? copy : nullptr, feeKind);
  PostMessage(WM_CLOSE, 0, 0);
}
