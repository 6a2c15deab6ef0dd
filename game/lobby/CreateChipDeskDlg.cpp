#include "game/lobby/CreateChipDeskDlg.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/Path.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"

namespace {

void RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_CREATE_CHIP_DESK;
    t.cx = 233;
    t.cy = 133;
    t.style = WS_POPUP | WS_SYSMENU;
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 9;
    t.items = {
        {static_cast<int>(IDC_CHIP_NAME_LABEL), "Static", "房间名称", 20, 30, 60, 10},
        {static_cast<int>(IDC_CHIP_NAME), "ComboBox", "", 84, 28, 128, 80, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP},
        {static_cast<int>(IDC_CHIP_ROUNDS_LABEL), "Static", "最小局数", 20, 50, 60, 10},
        {static_cast<int>(IDC_CHIP_ROUNDS), "ComboBox", "", 84, 48, 128, 120,
         CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
        {static_cast<int>(IDC_CHIP_SILVER_LABEL), "Static", "包局银两总数", 20, 70, 60, 10},
        {static_cast<int>(IDC_CHIP_SILVER), "Edit", "", 84, 68, 128, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

}  // namespace

CCreateChipDeskDlg::CCreateChipDeskDlg(CWnd* parent) : CBaseHallDialog(IDD_CREATE_CHIP_DESK, parent) {
  RegisterTemplate();
  CRect size(0, 0, 350, 200);
  SetDlgSize(size);
  OnCommand(IDC_CHIP_OK, [this] { OnOK(); });
  OnCommand(IDC_CHIP_CANCEL, [this] { OnCancel(); });
}

CCreateChipDeskDlg::~CCreateChipDeskDlg() = default;

std::string CCreateChipDeskDlg::PictureFolder() {
  char name[1024] = {};
  const std::string ini = plat::ProgramFolder() + "/Lobby/Skins/Skin.ini";
  ::GetPrivateProfileStringA("DefaultSkin", "Name", "", name, sizeof name, ini.c_str());
  return plat::ProgramFolder() + "/Lobby/Skins/" + (name[0] ? name : "Skin0") + "/";
}

BOOL CCreateChipDeskDlg::OnInitDialog() {
  CBaseHallDialog::OnInitDialog();
  HideMax();
  MoveBtnMinToBtnMax();
  const std::string folder = PictureFolder();
  CRect client;
  GetClientRect(&client);
  m_btnOk.LoadBMP((folder + "ChipDeskOk.png").c_str());
  m_btnOk.CreateBtn(this, IDC_CHIP_OK);
  m_btnOk.MoveTo(client.left + 75, client.bottom - 50);
  m_btnOk.ShowWindow(SW_SHOW);
  m_btnCancel.LoadBMP((folder + "ChipDeskCancle.png").c_str());
  m_btnCancel.CreateBtn(this, IDC_CHIP_CANCEL);
  m_btnCancel.MoveTo(client.left + m_btnOk.GetRect().Width() + 123, client.bottom - 50);
  m_btnCancel.ShowWindow(SW_SHOW);
  for (const char* text : {"大家一起玩！", "朋友们，一起玩吧！", "有没有美女一起打牌？", "全场第一高高手在此！"})
    m_name.AddString(text);
  for (int i = 1; i <= 10; ++i) m_rounds.AddString(std::to_string(i).c_str());
  return TRUE;
}

void CCreateChipDeskDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseHallDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_CHIP_NAME_LABEL, m_nameLabel);
  DDX_Control(pDX, IDC_CHIP_ROUNDS_LABEL, m_roundsLabel);
  DDX_Control(pDX, IDC_CHIP_SILVER_LABEL, m_silverLabel);
  DDX_Control(pDX, IDC_CHIP_NAME, m_name);
  DDX_Control(pDX, IDC_CHIP_ROUNDS, m_rounds);
  DDX_Control(pDX, IDC_CHIP_SILVER, m_silver);
  DDX_CBString(pDX, IDC_CHIP_NAME, m_nameText);
  DDX_CBIndex(pDX, IDC_CHIP_ROUNDS, m_roundsIndex);
  DDX_Text(pDX, IDC_CHIP_SILVER, m_silverAmount);
}

void CCreateChipDeskDlg::OnPaint() {
  CBaseHallDialog::OnPaint();
  CClientDC dc(this);
  DrawCaptionText(&dc, 10, 7, "创建房间");
}

BOOL CCreateChipDeskDlg::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

void CCreateChipDeskDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  const char* refusal = nullptr;
  if (m_nameText.GetLength() == 0)
    refusal = kChipNoNameText;
  else if (m_roundsIndex < 0 || m_roundsIndex > 10)
    refusal = kChipNoRoundsText;
  else if (m_silverAmount < kCreateDeskSilverUnit || m_silverAmount > kCreateDeskSilverMax)
    refusal = kChipSilverRangeText;
  else if (m_silverAmount % kCreateDeskSilverUnit != 0)
    refusal = kChipSilverUnitText;
  else if (static_cast<size_t>(m_nameText.GetLength()) > kCreateDeskNameMax)
    refusal = kChipNameLongText;
  if (refusal) {
    AfxMessageBox(refusal);
    return;
  }
  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
  if (!room) return;
  // The socket writes the header in place: aligned storage for it.
  uint32_t aligned[(kCreateDeskSize + 3) / 4] = {};
  const std::string name(m_nameText);
  tavolex::MsgWriter(aligned, kCreateDeskSize)
      .Bytes(4, name.data(), static_cast<int>(name.size()))
      .U16(45, static_cast<uint16_t>(m_roundsIndex + 1))
      .U32(47, static_cast<uint32_t>(m_silverAmount / kCreateDeskSilverUnit));
  room->SendMessageA(reinterpret_cast<msg_header*>(aligned), MSG_RS_CREATE_DESK, kCreateDeskSize);
  PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}
