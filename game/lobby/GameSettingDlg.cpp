/*
 * Edits the player's desk settings in a skinned dialog whose template is built in code, and sends
 * them to the servers. LoadFromRecord has to run before the dialog opens, because OnInitDialog
 * derives the check boxes from the members. DoDataExchange then moves radio, text and combo values
 * between members and controls, while the picture check boxes and the blacklist button are kept in
 * step by their click handlers. OnOK collects the members through SaveToRecord into one record and
 * sends the blacklist choice separately to the current room.
 */
#include "game/lobby/GameSettingDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinConst.h"

namespace {

// The position here is the index into m_labels, so this list, that array and the loop in
// DoDataExchange have to keep the same length.
constexpr UINT kLabelIds[15] = {IDC_SET_INVITE_LABEL,  IDC_SET_SEAT_LABEL, IDC_SET_AUTO_SEAT_LABEL, IDC_SET_PASSWORD_LABEL,
                                IDC_SET_IP_LABEL,      IDC_SET_IP_TAIL,    IDC_SET_FLEE_LABEL,      IDC_SET_FLEE_TAIL,
                                IDC_SET_SPEED_LABEL,   IDC_SET_SPEED_TAIL, IDC_SET_LIMITS_LABEL,    IDC_SET_POINTS_LABEL,
                                IDC_SET_POINTS_TAIL,   IDC_SET_SILVER_LABEL, IDC_SET_SILVER_TAIL};
// m_ipRule is an index into this list, not the number shown. LoadFromRecord and SaveToRecord
// translate between index and record byte, so a new entry needs a case in both.
constexpr const char* kIpRules[3] = {"不禁止", "3", "4"};

// Registers the template once per process, however many dialogs are constructed; call_once makes
// later calls return without building it again.
void RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_GAME_SETTING;
    t.cx = 255;
    t.cy = 240;
    t.style = WS_POPUP;
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 8;
    auto item = [](UINT id, const char* cls, const char* text, int x, int y, int cx, int cy, DWORD style) {
      return DlgItemTemplate{static_cast<int>(id), cls, text, x, y, cx, cy, style};
    };
    const DWORD edit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
    // WS_GROUP on the first invitation radio and again on the blacklist button bounds the radio
    // group, so DDX_Radio counts three choices. The blacklist button is a plain BS_RADIOBUTTON,
    // which does not check itself when clicked; OnBlacklistToggle does that. The points edit lacks
    // ES_NUMBER because its limit is signed and needs a minus sign.
    t.items = {
        item(IDC_SET_INVITE_LABEL, "Static", "邀请", 10, 24, 60, 10, SS_LEFT),
        item(IDC_SET_INVITE_ALL, "Button", "接受邀请", 20, 36, 150, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP),
        item(IDC_SET_INVITE_FRIENDS, "Button", "只接受朋友和熟人邀请", 20, 48, 150, 10, BS_AUTORADIOBUTTON),
        item(IDC_SET_INVITE_NONE, "Button", "不接受任何人的邀请", 20, 60, 150, 10, BS_AUTORADIOBUTTON),
        item(IDC_SET_BLACKLIST, "Button", "不与黑名单同桌", 20, 72, 150, 10, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP),
        item(IDC_SET_SEAT_LABEL, "Static", "找座位", 10, 88, 60, 10, SS_LEFT),
        item(IDC_SET_AUTO_SEAT, "Button", "", 20, 99, 10, 10, BS_PUSHBUTTON | WS_GROUP),
        item(IDC_SET_AUTO_SEAT_LABEL, "Static", "自动加入", 34, 100, 60, 10, SS_LEFT),
        item(IDC_SET_PASSWORD_LABEL, "Static", "第一个坐下时设置桌子密码为", 20, 114, 104, 10, SS_LEFT),
        item(IDC_SET_PASSWORD, "Edit", "", 126, 112, 62, 12, edit | ES_PASSWORD),
        item(IDC_SET_IP_LABEL, "Static", "禁止IP地址前", 20, 130, 52, 10, SS_LEFT),
        item(IDC_SET_IP_RULE, "ComboBox", "", 74, 128, 40, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
        item(IDC_SET_IP_TAIL, "Static", "位相同的用户同桌", 118, 130, 72, 10, SS_LEFT),
        item(IDC_SET_FLEE_CHECK, "Button", "", 20, 145, 10, 10, BS_PUSHBUTTON),
        item(IDC_SET_FLEE_LABEL, "Static", "不与断线率大于", 34, 146, 60, 10, SS_LEFT),
        item(IDC_SET_FLEE_RATE, "Edit", "", 96, 144, 30, 12, edit | ES_NUMBER | ES_RIGHT),
        item(IDC_SET_FLEE_TAIL, "Static", "% 的同桌", 130, 146, 50, 10, SS_LEFT),
        item(IDC_SET_SPEED_CHECK, "Button", "", 20, 161, 10, 10, BS_PUSHBUTTON),
        item(IDC_SET_SPEED_LABEL, "Static", "不与网速大于", 34, 162, 60, 10, SS_LEFT),
        item(IDC_SET_SPEED, "Edit", "", 96, 160, 30, 12, edit | ES_NUMBER | ES_RIGHT),
        item(IDC_SET_SPEED_TAIL, "Static", "的同桌", 130, 162, 50, 10, SS_LEFT),
        item(IDC_SET_LIMITS_LABEL, "Static", "积分和银子限制", 10, 178, 80, 10, SS_LEFT),
        item(IDC_SET_POINTS_LABEL, "Static", "不与积分低于", 20, 192, 52, 10, SS_LEFT),
        item(IDC_SET_POINTS, "Edit", "", 74, 190, 50, 12, edit | ES_RIGHT),
        item(IDC_SET_POINTS_TAIL, "Static", "分的同桌", 128, 192, 50, 10, SS_LEFT),
        item(IDC_SET_SILVER_LABEL, "Static", "不与银子少于", 20, 206, 52, 10, SS_LEFT),
        item(IDC_SET_SILVER, "Edit", "", 74, 204, 50, 12, edit | ES_NUMBER | ES_RIGHT),
        item(IDC_SET_SILVER_TAIL, "Static", "两的同桌 ", 128, 206, 50, 10, SS_LEFT),
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

// The default skin's picture folder: [DefaultSkin] Name of the skin list,
// Skin0 when it names none.
std::string DefaultSkinFolder() {
  char name[260] = {};
  ::GetPrivateProfileString("DefaultSkin", "Name", "", name, sizeof name, "Lobby/Skins/Skin.ini");
  // With Name=Blue this gives "Lobby/Skins/Blue/"; the trailing slash lets callers append a bare
  // file name.
  return std::string("Lobby/Skins/") + (name[0] ? name : "Skin0") + "/";
}

// Null both without a server connection and while no room is joined, so callers have to test the
// result.
CHallRoomInfo* CurrentRoom() {
  return g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
}

// Points rooms keep no silver limit.
bool InPointsRoom() {
  // Without a room the answer is false, and SaveToRecord then keeps the silver limit.
  CHallRoomInfo* room = CurrentRoom();
  return room && room->m_scoringUnit == 0;
}

}  // namespace

// The template has to be registered before the window is created from its id, and the check box
// picture path has to be set before the first DoDataExchange loads it.
CGameSettingDlg::CGameSettingDlg(CWnd* parent) : CBaseHallDialog(IDD_GAME_SETTING, parent) {
  RegisterTemplate();
  CRect size(0, 0, 295, 390);
  SetDlgSize(size);
  SetHideBtn(true);
  m_checkPicture = DefaultSkinFolder() + "BtnCheck.bmp";
  OnCommand(IDC_SET_FLEE_CHECK, &CGameSettingDlg::OnFleeToggle);
  OnCommand(IDC_SET_SPEED_CHECK, &CGameSettingDlg::OnSpeedToggle);
  OnCommand(IDC_SET_AUTO_SEAT, &CGameSettingDlg::OnAutoSeatToggle);
  OnCommand(IDC_SET_BLACKLIST, &CGameSettingDlg::OnBlacklistToggle);
}

CGameSettingDlg::~CGameSettingDlg() = default;

// Unpacks the record: byte 0 holds mode and automatic seating, 1 to 16 the password, 17 the
// address rule, 18 the disconnect rate, then three 32-bit values at 19, 23 and 27. SaveToRecord
// writes the same layout, so the two change together.
void CGameSettingDlg::LoadFromRecord(const Record& record) {
  const tavolex::MsgReader r(record.data(), static_cast<int>(record.size()));
  // The low seven bits are the radio index and the top bit is automatic seating: 0x82 gives mode 2
  // with automatic seating on.
  m_inviteMode = record[0] & 0x7F;
  m_autoSeat = (record[0] & 0x80) ? 1 : 0;
  m_password = CString(r.Text(1, kSettingsPasswordSize).c_str());
  m_ipRule = record[17] == 3 ? 1 : record[17] == 4 ? 2 : 0;
  m_fleeRate = record[18];
  m_netSpeed = static_cast<int>(r.U32(19));
  m_minPoints = r.I32(23);
  m_minSilver = r.I32(27);
}

// UpdateData comes first so that text still sitting in the edits reaches the members before they
// are packed. It needs the window to exist.
CGameSettingDlg::Record& CGameSettingDlg::SaveToRecord(Record& record) {
  UpdateData(TRUE);
  record.fill(0);
  // No radio checked reads as -1, which keeps all seven bits.
  record[0] = static_cast<uint8_t>((m_inviteMode & 0x7F) | (m_autoSeat ? 0x80 : 0));
  const std::string password(m_password);
  // Shorter passwords stay padded by the zero fill: "abc" takes bytes 1 to 3 and leaves 4 to 16 at
  // zero. One of 16 bytes fills the field with no terminator, so readers must bound it by the
  // field size.
  std::memcpy(&record[1], password.data(), std::min(password.size(), static_cast<size_t>(kSettingsPasswordSize)));
  record[17] = m_ipRule == 1 ? 3 : m_ipRule == 2 ? 4 : 0;
  // The byte's most: a rate above it would wrap round to a far stricter one.
  record[18] = static_cast<uint8_t>(std::clamp(m_fleeRate, 0, 255));
  // Only the record gets the 0 here; m_minSilver itself is not changed by this line.
  const int silver = InPointsRoom() ? 0 : m_minSilver;
  tavolex::MsgWriter(record.data(), static_cast<int>(record.size()))
      .U32(19, static_cast<uint32_t>(m_netSpeed))
      .U32(23, static_cast<uint32_t>(m_minPoints))
      .U32(27, static_cast<uint32_t>(silver));
  return record;
}

void CGameSettingDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseHallDialog::DoDataExchange(pDX);
  for (int i = 0; i < 15; ++i) DDX_Control(pDX, static_cast<int>(kLabelIds[i]), m_labels[i]);
  DDX_Control(pDX, IDC_SET_INVITE_ALL, m_invite[0]);
  DDX_Control(pDX, IDC_SET_INVITE_FRIENDS, m_invite[1]);
  DDX_Control(pDX, IDC_SET_INVITE_NONE, m_invite[2]);
  DDX_Control(pDX, IDC_SET_BLACKLIST, m_blacklistBox);
  // The pictures are loaded once, before the boxes are attached to their controls; on later
  // exchanges the handles exist and loading is skipped.
  if (!m_autoSeatBox.GetSafeHwnd()) {
    for (CBmpCheckBox* box : {&m_autoSeatBox, &m_fleeBox, &m_speedBox}) box->LoadBMP(m_checkPicture.c_str());
  }
  DDX_Control(pDX, IDC_SET_AUTO_SEAT, m_autoSeatBox);
  DDX_Control(pDX, IDC_SET_FLEE_CHECK, m_fleeBox);
  DDX_Control(pDX, IDC_SET_SPEED_CHECK, m_speedBox);
  DDX_Control(pDX, IDC_SET_PASSWORD, m_passwordEdit);
  DDX_Control(pDX, IDC_SET_IP_RULE, m_ipCombo);
  DDX_Control(pDX, IDC_SET_FLEE_RATE, m_fleeEdit);
  DDX_Control(pDX, IDC_SET_SPEED, m_speedEdit);
  DDX_Control(pDX, IDC_SET_POINTS, m_pointsEdit);
  DDX_Control(pDX, IDC_SET_SILVER, m_silverEdit);
  // The list's three entries, before its choice is set.
  if (m_ipCombo.GetSafeHwnd() && m_ipCombo.GetCount() == 0)
    for (const char* rule : kIpRules) m_ipCombo.AddString(rule);

  DDX_Radio(pDX, IDC_SET_INVITE_ALL, m_inviteMode);
  DDX_Text(pDX, IDC_SET_PASSWORD, m_password);
  DDX_CBIndex(pDX, IDC_SET_IP_RULE, m_ipRule);
  // A number that does not read stops the exchange: it and the numbers after
  // it keep their values.
  for (auto [id, value] : {std::pair<UINT, int*>{IDC_SET_FLEE_RATE, &m_fleeRate}, {IDC_SET_SPEED, &m_netSpeed},
                           {IDC_SET_POINTS, &m_minPoints}, {IDC_SET_SILVER, &m_minSilver}}) {
    // If the points text does not read, the disconnect rate and speed are already updated, while
    // points and silver stay as they were.
    if (pDX->m_bFailed) return;
    DDX_Text(pDX, static_cast<int>(id), *value);
  }
}

// The base call has to come before any control member is used, since the code below relies on the
// controls being attached.
BOOL CGameSettingDlg::OnInitDialog() {
  SetHideBtn(true);
  CRect size(0, 0, 295, 390);
  SetDlgSize(size);
  CBaseHallDialog::OnInitDialog();
  {
    CRect client;
    GetClientRect(&client);
    CClientDC dc(this);
    OnErasePink(&dc, client);
  }
  HideMax();
  MoveBtnMinToBtnMax();

  const std::string skin = g_pHallSkin ? g_pHallSkin->GetSkinPath() : std::string();
  PlaceButton(m_btnOk, skin + "BtnOk.bmp", IDOK, "BtnOk");
  PlaceButton(m_btnCancel, skin + "BtnCancel.bmp", IDCANCEL, "BtnCancel");

  // Matches the password field of the record, so the edit does not take more than SaveToRecord can
  // store.
  m_passwordEdit.SetLimitText(kSettingsPasswordSize);
  // Zero stands for "no limit", so the check box has no stored state of its own: a rate of 30
  // opens ticked and editable, 0 opens unticked and read-only, even if the box was ticked when the
  // 0 was saved.
  m_fleeEdit.SetReadOnly(m_fleeRate == 0);
  m_fleeBox.SetCheck(m_fleeRate != 0 ? 1 : 0);
  m_speedEdit.SetReadOnly(m_netSpeed == 0);
  m_speedBox.SetCheck(m_netSpeed != 0 ? 1 : 0);
  m_autoSeatBox.SetCheck(m_autoSeat == 1 ? 1 : 0);

  CHallRoomInfo* room = CurrentRoom();
  if (room && room->m_scoringUnit == 0) {
    m_silverEdit.SetWindowText("0");
    m_silverEdit.EnableWindow(FALSE);
  }
  // The blacklist choice is not part of the settings record; it comes from the player's own entry
  // in the room, where OnOK stores it.
  if (room && room->GetOwnPlayer() && room->GetOwnPlayer()->m_gameSetting != 0) m_blacklistBox.SetCheck(BST_CHECKED);
  m_blacklist = m_blacklistBox.GetCheck() == BST_CHECKED ? 1 : 0;

  // The template's controls; the caption and dialog buttons keep what their
  // set-up gave them.
  for (CWnd* child : GetChildren()) {
    const int id = child->GetDlgCtrlID();
    // OK and Cancel are skipped because PlaceButton may have hidden them, and showing them here
    // would undo that. A new template control needs an id below IDC_BASE_BTN_CLOSE to be shown by
    // this loop.
    if (id == IDOK || id == IDCANCEL || id >= static_cast<int>(IDC_BASE_BTN_CLOSE)) continue;
    child->ShowWindow(SW_SHOW);
    child->Invalidate();
  }
  CenterWindow(m_pParentWnd);
  return TRUE;
}

// Creates a button from its picture and places it by the "x,y" entry under GameSet in the skin's
// ini file.
void CGameSettingDlg::PlaceButton(CBmpButton& button, const std::string& picture, UINT id, const char* key) {
  button.LoadBMP(picture.c_str());
  if (!button.CreateBtn(this, id)) return;
  char value[1024] = {};
  const std::string ini = g_pHallSkin ? g_pHallSkin->GetSkinIniPath() : std::string();
  ::GetPrivateProfileString("GameSet", key, "", value, sizeof value, ini.c_str());
  int x = 0, y = 0;
  // Both numbers are required: "120,340" places the button, while "120" or an absent entry hides
  // it, so a skin can leave a button out.
  if (std::sscanf(value, "%d,%d", &x, &y) != 2) {
    button.ShowWindow(SW_HIDE);
    return;
  }
  button.MoveTo(x, y);
  button.ShowWindow(SW_SHOW);
}

void CGameSettingDlg::OnLimitToggle(CBmpCheckBox& box, UINT editId, int& limit) {
  auto* edit = static_cast<CEdit*>(GetDlgItem(static_cast<int>(editId)));
  if (!edit) return;
  if (box.GetCheck()) {
    edit->SetReadOnly(FALSE);
    return;
  }
  edit->SetReadOnly(TRUE);
  // The final UpdateData rewrites the exchanged controls from the members, so whatever was typed
  // elsewhere is read in first or it would be lost. The limit is zeroed between the two, otherwise
  // the read would bring the old number back.
  UpdateData(TRUE);
  limit = 0;
  UpdateData(FALSE);
}

void CGameSettingDlg::OnFleeToggle() { OnLimitToggle(m_fleeBox, IDC_SET_FLEE_RATE, m_fleeRate); }
void CGameSettingDlg::OnSpeedToggle() { OnLimitToggle(m_speedBox, IDC_SET_SPEED, m_netSpeed); }

void CGameSettingDlg::OnAutoSeatToggle() {
  UpdateData(TRUE);
  // DoDataExchange attaches this box but does not transfer its state, so the member SaveToRecord
  // packs is set here.
  m_autoSeat = m_autoSeatBox.GetCheck() ? 1 : 0;
}

void CGameSettingDlg::OnBlacklistToggle() {
  // m_blacklist still holds the state from before the click, so the button flips: 0 checks it, 1
  // clears it. This is what lets a radio-style button be switched off again.
  m_blacklistBox.SetCheck(m_blacklist != 1 ? BST_CHECKED : BST_UNCHECKED);
  m_blacklist = m_blacklistBox.GetCheck() == BST_CHECKED ? 1 : 0;
}

void CGameSettingDlg::OnOK() {
  // Without a connection the dialog stays open and the entered values are kept.
  if (!g_pCharServerConnection) return;
  Record record{};
  SaveToRecord(record);
  g_pCharServerConnection->SendSettings(record.data());
  const int flag = m_blacklistBox.GetCheck() == BST_CHECKED ? 1 : 0;
  if (CHallRoomInfo* room = CurrentRoom()) {
    // Storing the flag on the player's entry lets the next OnInitDialog show the choice.
    if (room->GetOwnPlayer()) room->GetOwnPlayer()->m_gameSetting = static_cast<DWORD>(flag);
    // The socket writes the header in place: aligned storage for it.
    uint32_t aligned[2] = {};
    // The flag goes at byte 4, directly behind the four header bytes, which makes the 5-byte
    // message; the two 32-bit words provide 8 bytes of room.
    tavolex::MsgWriter(aligned, kGameSettingsSize).U8(4, static_cast<uint8_t>(flag));
    room->SendMessageA(reinterpret_cast<msg_header*>(aligned), MSG_RS_GAME_SETTINGS, kGameSettingsSize);
  }
  EndDialog(IDOK);
}

// Posting a caption press makes Windows run its own move loop, so no mouse tracking is needed
// here.
void CGameSettingDlg::OnLButtonDown(UINT, CPoint point) {
  // Dragged by its top band only.
  if (point.y <= m_rcTitle.Height()) PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}
