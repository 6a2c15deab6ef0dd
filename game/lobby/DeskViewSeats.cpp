// The desk view's seats and player actions: hit tests, the clicks on chairs,
// the ready and join buttons, the player menu and its commands, and the room
// notices that answer them. UI thread, as the view.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/DeskView.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallInputDeskPassword.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/ImLoginDlg.h"
#include "game/lobby/ImMessage.h"
#include "game/lobby/ItemShop.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LobbySound.h"
#include "game/lobby/MessageHandleDlg.h"
#include "game/lobby/PlayerRecords.h"
#include "game/lobby/RoomWindows.h"
#include "game/skinui/BaseHallDialog.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/MessageIds.h"
#include "platform/media/PlaySound.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePos.h"
#include "platform/ui/WinApp.h"

namespace {

// The sub-menus of both player menus, by the room's currency.
constexpr int kMenuAll = 0;
constexpr int kMenuWithoutMoney = 1;
constexpr int kMenuWithoutBonus = 2;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// One sub-menu of a player menu; `admin` builds the administrator's lines.
MenuItemTemplate PlayerSubMenu(const char* title, bool admin, bool money, bool bonus) {
  MenuItemTemplate sub;
  sub.text = title;
  auto& l = sub.items;
  auto item = [&l](UINT id, const char* text) { l.push_back({id, text, 0, {}}); };
  auto separator = [&l] { l.push_back({0, "", MF_SEPARATOR, {}}); };
  item(ID_DESK_NAME, "name");
  separator();
  if (!admin) {
    item(ID_DESK_EXPERIENCE, "experience");
    item(ID_DESK_CHARM, "charm_num");
  }
  if (money) item(ID_DESK_MONEY, "money");
  if (bonus) item(ID_DESK_BONUS, "bonus");
  item(ID_DESK_FLEE, "flee");
  item(ID_DESK_WIN_DRAW_LOST, "win_draw_lost");
  separator();
  item(ID_DESK_CALL, "呼叫");
  item(ID_DESK_INVITE, "邀请加入");
  item(ID_DESK_ASK_PASSWORD, "问桌子密码");
  if (!admin) {
    MenuItemTemplate presents{0, "使用道具", 0, {}};
    for (const auto& [id, text] : std::vector<std::pair<UINT, const char*>>{
             {ID_DESK_PRESENT, "赠送玫瑰："},
             {ID_DESK_ROSE_11, "11朵：一心一意"},
             {ID_DESK_ROSE_22, "22朵：双双对对"},
             {ID_DESK_ROSE_99, "99朵：天长地久"},
             {ID_DESK_ROSE_365, "365朵：想你的365天"},
             {ID_DESK_ROSE_MORE, "更多选择。。。"}})
      presents.items.push_back({id, text, 0, {}});
    presents.items.push_back({0, "", MF_SEPARATOR, {}});
    presents.items.push_back({ID_DESK_EGG, "扔鸡蛋：糗死你", 0, {}});
    l.push_back(presents);
  }
  separator();
  item(ID_DESK_CHAT, "聊天");
  item(ID_DESK_ADD_FRIEND, "加为好友");
  item(ID_DESK_BLACKLIST, admin ? "不受欢迎" : "加入黑名单");
  separator();
  item(ID_DESK_KICK, "踢掉该玩家");
  if (admin) {
    separator();
    item(ID_DESK_GM_KICK, "踢掉该玩家");
    item(ID_DESK_GM_BAN, "封该玩家帐号");
    item(ID_DESK_ROOM_CONFIG, "修改房间配置");
  }
  return sub;
}

void RegisterPlayerMenus() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (bool admin : {false, true}) {
      plat::ui::RegisterMenuTemplate(nullptr, admin ? IDR_DESK_ADMIN_MENU : IDR_DESK_PLAYER_MENU,
                                     {PlayerSubMenu("popdesk", admin, true, true),
                                      PlayerSubMenu("popdeskBonus", admin, false, true),
                                      PlayerSubMenu("popdeskMoney", admin, true, false)});
    }
  });
}

// The sit result texts and their styles, by result code.
struct SitText {
  const char* text;
  UINT style;
};
SitText SitResultText(int code) {
  switch (code) {
    case 2:
    case 11:
      return {kSitNoSilverText, MB_OK};
    case 3:
      return {"对不起，您的积分不够，无法就座。", MB_OK};
    case 4:
      return {"检查防IP地址重复规则时发现了相同的IP，无法就座。", MB_OK};
    case 5:
      return {"有人在桌子中设置了逃跑率规则，无法就座。", MB_ICONINFORMATION};
    case 6:
      return {"有人在桌子中设置了网速过高规则，无法就座。", MB_ICONINFORMATION};
    case 7:
      return {"该位置已经有一个玩家在游戏了。", MB_ICONINFORMATION};
    case 8:
      return {"旁观错误：该位置必须有一个玩家才可旁观。", MB_ICONINFORMATION};
    case 9:
      return {"游戏已经开始，无法加入该桌子。", MB_ICONINFORMATION};
    case 10:
      return {"旁观错误：游戏尚未开始。", MB_ICONINFORMATION};
    case 12:
      return {"对不起，您的星豆不足，无法就座", MB_OK};
    case 14:
      return {"很抱歉，这个桌子上有人设置了限制同黑名单玩家同桌。", MB_ICONINFORMATION};
    case 16:
      return {"很抱歉,该游戏不允许旁观。", MB_ICONINFORMATION};
    default:
      return {nullptr, MB_OK};
  }
}

CImMessage* ImBridge() {
  auto* main = dynamic_cast<ILoginMainWindow*>(AfxGetMainWnd());
  return main ? main->ImBridge() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- hit tests

CPoint CDeskView::ToView(CPoint client) {
  CClientDC dc(this);
  OnPrepareDC(&dc);
  dc.DPtoLP(&client);
  return client;
}

int CDeskView::HitTestChair(CPoint point) {
  CHallRoomInfo* room = Room();
  if (!room || room->m_bigDesk) return -1;
  for (const auto& [key, layout] : m_layouts) {
    if (!CRect(layout.desk).PtInRect(point)) continue;
    const int deskIndex = key - 1;
    const int chairs = static_cast<int>(room->GetChairsPerDesk());
    int hit = -1;
    for (int c = 0; c < chairs; ++c)
      if (CRect(layout.chairs[c]).PtInRect(point)) hit = c;
    CHallDeskInfo* desk = room->GetDesk(deskIndex);
    if (desk && (hit < 0 || !desk->m_seated[hit])) {
      HighlightChair(desk, hit, layout);
      Invalidate(FALSE);
    }
    return hit < 0 ? -1 : deskIndex * chairs + hit;
  }
  return -1;
}

BOOL CDeskView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  if (nHitTest != HTCLIENT) return CScrollView::OnSetCursor(pWnd, nHitTest, message);
  CPoint at;
  ::GetCursorPos(&at);
  ScreenToClient(&at);
  const bool chair = HitTestChair(ToView(at)) >= 0;
  ::SetCursor(chair && m_handCursor ? m_handCursor : ::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

// ---------------------------------------------------------------- clicks

void CDeskView::OnLButtonDown(UINT nFlags, CPoint point) {
  SetFocus();
  CHallRoomInfo* room = Room();
  if (!room || room->GetDeskServer() || (g_pHallGlobal && g_pHallGlobal->m_nHallState == kHallStateInMatchQueue))
    return;
  const int chair = HitTestChair(ToView(point));
  const int chairs = static_cast<int>(room->GetChairsPerDesk());
  CHallDeskInfo* desk = chair >= 0 && chairs > 0 ? room->GetDesk(chair / chairs) : nullptr;
  if (desk) {
    CRoomPlayer* seated = desk->m_seated[chair % chairs];
    const WORD number = static_cast<WORD>(chair);
    if (!seated) {
      if (room->CheckDesk(chair / chairs, TRUE)) {
        room->SendSitRequest(number, 1, nullptr);
        m_waitCursor = true;
      }
    } else if (seated == room->GetOwnPlayer()) {
      if (desk->m_playing) {
        room->SendSitRequest(number, 0, nullptr);
        HideReadyButton();
        m_waitCursor = true;
      } else {
        HideReadyButton();
        if (!room->GetRoom() || room->GetRoom()->matchId == 0) SendToRoom(MSG_RS_STAND_UP, 0);
      }
    } else if (desk->m_playing) {
      room->SendSitRequest(number, 0, nullptr);
      HideReadyButton();
      m_waitCursor = true;
    }
    if (m_waitCursor) ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  }
  CScrollView::OnLButtonDown(nFlags, point);
}

void CDeskView::OnReadyButton() {
  HideReadyButton();
  if (Room()) SendToRoom(MSG_RS_READY, 0);
}

void CDeskView::OnJoinButton() {
  if (CHallRoomInfo* room = Room()) room->SendSitRequest(0, 1, nullptr);
}

void CDeskView::HideReadyButton() {
  if (m_readyButton.GetSafeHwnd()) m_readyButton.ShowWindow(SW_HIDE);
}

void CDeskView::EndWaitCursor() {
  if (!m_waitCursor) return;
  m_waitCursor = false;
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

// ---------------------------------------------------------------- the player menu

void CDeskView::OnRButtonUp(UINT nFlags, CPoint point) {
  CHallRoomInfo* room = Room();
  if (!IsHallMainWindow() || !room) return;
  const int chair = HitTestChair(ToView(point));
  const int chairs = static_cast<int>(room->GetChairsPerDesk());
  CHallDeskInfo* desk = chair >= 0 && chairs > 0 ? room->GetDesk(chair / chairs) : nullptr;
  CRoomPlayer* target = desk ? desk->m_seated[chair % chairs] : nullptr;
  if (target) ShowPlayerMenu(target);
  CScrollView::OnRButtonUp(nFlags, point);
}

void CDeskView::ShowPlayerMenu(CRoomPlayer* target) {
  CHallRoomInfo* room = Room();
  CRoomPlayer* own = room->GetOwnPlayer();
  const uint32_t targetUin = target->m_info.uin;
  m_menuTarget = targetUin;
  if (IRoomWindows* windows = GetRoomWindows()) windows->SelectListPlayer(targetUin);

  RegisterPlayerMenus();
  const bool admin = own && own->m_info.userKind == 3;
  if (!m_playerMenu.LoadMenuA(admin ? IDR_DESK_ADMIN_MENU : IDR_DESK_PLAYER_MENU)) return;
  const int index = room->m_scoringUnit == 0 ? kMenuWithoutMoney : room->m_scoringUnit == 1 ? kMenuWithoutBonus : kMenuAll;
  CMenu* menu = m_playerMenu.GetSubMenu(index);
  if (!menu) return;

  // The figures.
  const std::string name = GetPlayerName(target);
  const BYTE kind = target->m_info.userKind;
  std::string line = Format("%s(%d)", name.c_str(), static_cast<int>(targetUin));
  if (kind == 2) line += " VIP会员";
  menu->ModifyMenu(ID_DESK_NAME, MF_BYCOMMAND | MF_STRING, ID_DESK_NAME, line.c_str());
  const int64_t silver = target->m_info.silver;
  const int32_t points = target->m_info.points;
  const uint32_t wins = target->m_info.wins, losses = target->m_info.losses, draws = target->m_info.draws;
  const uint32_t charm = target->m_info.charm, experience = target->m_info.experience;
  const uint32_t games = wins + losses + draws;
  const double winRate = games ? wins * 100.0 / games : 0.0;
  const std::pair<UINT, std::string> figures[] = {
      {ID_DESK_MONEY, Format("财富等级:%s, 银子:%lld", room->GetMoneyLevelString(silver).c_str(),
                             static_cast<long long>(silver))},
      {ID_DESK_BONUS, Format("积分等级:%s, 积分:%d", room->GetBonusLevelString(points).c_str(), points)},
      {ID_DESK_FLEE, Format("断线率:%4.2f%%", static_cast<double>(GetPlayerFleeRate(target)))},
      {ID_DESK_WIN_DRAW_LOST, Format("赢:%d, 输:%d, 和:%d, 胜率:%4.2f%%", static_cast<int>(wins),
                                     static_cast<int>(losses), static_cast<int>(draws), winRate)},
      {ID_DESK_CHARM, Format("魅力值:%d", static_cast<int>(charm))},
      {ID_DESK_EXPERIENCE, Format("经验等级: %d级 经验值: %d", LevelOfExperience(experience), static_cast<int>(experience))},
  };
  for (const auto& [id, text] : figures)
    if (menu->GetMenuState(id, MF_BYCOMMAND) != static_cast<UINT>(-1))
      menu->ModifyMenu(id, MF_BYCOMMAND | MF_STRING, id, text.c_str());

  // Kicking from the own desk.
  const bool self = target == own;
  std::string kick;
  bool kickable = false;
  if (!room->m_firstVipSeated)
    kick = LobbyString(IDS_DESK_KICK_FIRST_VIP, kDeskKickFirstVipText);
  else if (self)
    kick = kDeskKickSelfText;
  else if (kind == 2)
    kick = kDeskKickVipText;
  else if (!own || !own->m_pDesk || target->m_pDesk != own->m_pDesk)
    kick = kDeskKickOtherDeskText;
  else
    kick = LobbyString(IDS_DESK_KICK, kDeskKickText), kickable = true;
  menu->ModifyMenu(ID_DESK_KICK, MF_BYCOMMAND | MF_STRING | (kickable ? 0u : MF_GRAYED), ID_DESK_KICK, kick.c_str());
  if (admin) {
    menu->ModifyMenu(ID_DESK_GM_KICK, MF_BYCOMMAND | MF_STRING, ID_DESK_GM_KICK,
                     Format(LobbyString(IDS_DESK_GM_KICK, kDeskGmKickText).c_str(), name.c_str()).c_str());
    menu->ModifyMenu(ID_DESK_GM_BAN, MF_BYCOMMAND | MF_STRING, ID_DESK_GM_BAN,
                     Format(LobbyString(IDS_DESK_GM_BAN, kDeskGmBanText).c_str(), name.c_str()).c_str());
  }

  // The social and present items.
  menu->EnableMenuItem(ID_DESK_ADD_FRIEND, MF_BYCOMMAND | MF_ENABLED);
  menu->EnableMenuItem(ID_DESK_BLACKLIST, MF_BYCOMMAND | MF_ENABLED);
  if (self) {
    for (UINT id : {ID_DESK_ADD_FRIEND, ID_DESK_BLACKLIST, ID_DESK_INVITE, ID_DESK_CALL, ID_DESK_CHAT,
                    ID_DESK_ASK_PASSWORD, ID_DESK_PRESENT, ID_DESK_ROSE_11, ID_DESK_ROSE_22, ID_DESK_ROSE_99,
                    ID_DESK_ROSE_365, ID_DESK_EGG, ID_DESK_ROSE_MORE})
      menu->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
  } else {
    menu->EnableMenuItem(ID_DESK_PRESENT, MF_BYCOMMAND | MF_DISABLED);
    const FriendRecord* buddy = g_pCharServerConnection ? g_pCharServerConnection->FindFriend(targetUin) : nullptr;
    if (buddy && buddy->kind == 0) {
      menu->EnableMenuItem(ID_DESK_BLACKLIST, MF_BYCOMMAND | MF_GRAYED);
      menu->EnableMenuItem(ID_DESK_ADD_FRIEND, MF_BYCOMMAND | MF_GRAYED);
    } else if (own && !CRoomPlayer::IsRequestAllowed(own->m_addFriendTimes, targetUin)) {
      menu->EnableMenuItem(ID_DESK_ADD_FRIEND, MF_BYCOMMAND | MF_GRAYED);
    }
    if (g_pCharServerConnection && g_pCharServerConnection->IsEnemy(targetUin))
      menu->CheckMenuItem(ID_DESK_BLACKLIST, MF_BYCOMMAND | MF_CHECKED);
  }
  if (own && !CRoomPlayer::IsRequestAllowed(own->m_invitationTimes, targetUin))
    menu->EnableMenuItem(ID_DESK_INVITE, MF_BYCOMMAND | MF_GRAYED);
  if (own && !CRoomPlayer::IsRequestAllowed(own->m_deskPasswordTimes, targetUin))
    menu->EnableMenuItem(ID_DESK_ASK_PASSWORD, MF_BYCOMMAND | MF_GRAYED);
  if (admin && self) {
    menu->EnableMenuItem(ID_DESK_GM_KICK, MF_BYCOMMAND | MF_GRAYED);
    menu->EnableMenuItem(ID_DESK_GM_BAN, MF_BYCOMMAND | MF_GRAYED);
  }

  m_playerMenu.MakeOwnerDrawn(FALSE);
  const DWORD pos = ::GetMessagePos();
  menu->TrackPopupMenu(TPM_RIGHTBUTTON, static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)), this);
}

LRESULT CDeskView::OnMeasureItem(WPARAM, LPARAM lParam) {
  auto* measure = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
  if (!measure || measure->CtlType != ODT_MENU) return Default();
  CSkinMenu::OnMeasureItem(measure);
  return TRUE;
}

// ---------------------------------------------------------------- menu commands

CRoomPlayer* CDeskView::MenuPlayer() {
  CHallRoomInfo* room = Room();
  return room && m_menuTarget ? room->FindPlayer(m_menuTarget) : nullptr;
}

void CDeskView::SendToRoom(WORD id, uint32_t uin) {
  CHallRoomInfo* room = Room();
  if (!room) return;
  // The socket writes the header in place: aligned storage for it.
  uint32_t buffer[2] = {0, uin};
  room->SendMessageA(reinterpret_cast<msg_header*>(buffer), id, uin || id == MSG_RS_CALL_PLAYER ? 8 : 4);
}

void CDeskView::ChatLine(const std::string& text) {
  if (CHallRoomInfo* room = Room()) room->PostNotice(MSG_LOCAL_CHAT_TEXT, const_cast<char*>(text.c_str()));
}

void CDeskView::PlayActionSound() {
  PlayLobbySound(IDW_LOBBY_ACTION, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP | SND_NOWAIT);
}

void CDeskView::OnCallPlayer() {
  CRoomPlayer* target = MenuPlayer();
  if (!target) return;
  const std::string name = GetPlayerName(target);
  SendToRoom(MSG_RS_CALL_PLAYER, m_menuTarget);
  ChatLine(Format("您正在呼叫 %s.\n", name.c_str()));
  PlayActionSound();
}

void CDeskView::OnInvite() {
  CRoomPlayer* target = MenuPlayer();
  CImMessage* bridge = ImBridge();
  CHallRoomInfo* room = Room();
  if (!target || !bridge || !room || !room->GetOwnPlayer()) return;
  CRoomPlayer* own = room->GetOwnPlayer();
  const uint32_t ownUin = own->m_info.uin;
  const uint32_t targetUin = m_menuTarget;
  const std::string line = Format("%s 正在邀请 %s\r\n", GetPlayerName(own).c_str(), GetPlayerName(target).c_str());
  bridge->SendInvite(static_cast<int>(ownUin), static_cast<int>(targetUin));
  ChatLine(line);
  PlayActionSound();
  if (Room() == room) own->StampInvitation(targetUin);
}

void CDeskView::OnAskDeskPassword() {
  CRoomPlayer* target = MenuPlayer();
  CHallRoomInfo* room = Room();
  if (!target || !target->m_pDesk || !room || !room->GetOwnPlayer()) return;
  CRoomPlayer* own = room->GetOwnPlayer();
  const uint32_t targetUin = m_menuTarget;
  const std::string line = Format("%s 询问 %s 桌子密码.\r\n", GetPlayerName(own).c_str(), GetPlayerName(target).c_str());
  SendToRoom(MSG_RS_ASK_DESK_PASSWORD, targetUin);
  ChatLine(line);
  PlayActionSound();
  if (Room() == room) own->m_deskPasswordTimes[targetUin] = ::GetTickCount();
}

void CDeskView::OnAddFriend() {
  CRoomPlayer* target = MenuPlayer();
  CHallRoomInfo* room = Room();
  if (!target || !room || !room->GetOwnPlayer()) return;
  const uint32_t targetUin = m_menuTarget;
  const FriendRecord* buddy = g_pCharServerConnection ? g_pCharServerConnection->FindFriend(targetUin) : nullptr;
  if (buddy && buddy->kind == 0) return;
  CImMessage* bridge = ImBridge();
  if (!bridge) return;
  const std::string line = Format("您要加 %s 为好友.\r\n", GetPlayerName(target).c_str());
  bridge->SendAddFriend(static_cast<int>(targetUin));
  ChatLine(line);
  PlayActionSound();
  if (Room() == room) room->GetOwnPlayer()->StampAddFriend(targetUin);
}

void CDeskView::OnChat() {
  if (!Room() || !m_menuTarget) return;
  const FriendRecord* buddy = g_pCharServerConnection ? g_pCharServerConnection->FindFriend(m_menuTarget) : nullptr;
  if (buddy) {
    if (CImMessage* bridge = ImBridge()) bridge->SendOpenChat(static_cast<int>(m_menuTarget));
    return;
  }
  if (IRoomWindows* windows = GetRoomWindows()) windows->OpenFriendChat(m_menuTarget);
}

void CDeskView::OnBlacklist() {
  CRoomPlayer* target = MenuPlayer();
  CHallRoomInfo* room = Room();
  if (!target || !room || !room->GetOwnPlayer() || !g_pCharServerConnection) return;
  const uint32_t targetUin = m_menuTarget;
  const int ownUin = static_cast<int>(room->GetOwnPlayer()->m_info.uin);
  CImMessage* bridge = ImBridge();
  std::string line;
  // The lobby's own enemy list follows each change, so the menu's tick and
  // the next command agree with what the IM client was told.
  if (g_pCharServerConnection->IsEnemy(targetUin)) {
    if (bridge) bridge->Send(IMMSG_ENEMY_REMOVED, ownUin, static_cast<int>(targetUin), "");
    if (!g_pCharServerConnection) return;
    g_pCharServerConnection->RemoveEnemy(targetUin);
    line = "您取消了设置.\r\n";
  } else {
    if (g_pCharServerConnection->EnemyCount() > kMaxBlacklist) {
      AfxMessageBox(kBlacklistFullText);
      return;
    }
    line = Format("您不欢迎 %s.\r\n", GetPlayerName(target).c_str());
    if (bridge) bridge->Send(IMMSG_ENEMY_ADDED, ownUin, static_cast<int>(targetUin), "");
    if (!g_pCharServerConnection) return;
    g_pCharServerConnection->SetEnemy(targetUin);
  }
  if (Room() != room) return;
  ChatLine(line);
  if (Room() != room) return;
  room->PostNotice(MSG_LOCAL_PLAYER_LIST_CHANGED, nullptr);
  PlayActionSound();
}

void CDeskView::OnKickFromDesk() {
  if (Room() && m_menuTarget) SendToRoom(MSG_RS_DESK_KICK, m_menuTarget);
}

void CDeskView::OnGmKick() {
  if (Room() && m_menuTarget) SendToRoom(MSG_RS_GM_KICK, m_menuTarget);
}

void CDeskView::OnGmBan() {
  OnGmKick();
  if (!m_menuTarget || !g_pCharServerConnection) return;
  uint32_t buffer[2] = {0, m_menuTarget};
  g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(buffer), MSG_CS_GM_BAN, 8);
}

void CDeskView::OnModifyRoomConfig() {
  const LobbyServices& services = GetLobbyServices();
  if (Room() && services.runModifyRoomConfigDlg) services.runModifyRoomConfigDlg(this);
}

void CDeskView::OnPresentRose(UINT command) {
  CRoomPlayer* target = MenuPlayer();
  CHallRoomInfo* room = Room();
  const LobbyServices& services = GetLobbyServices();
  if (!target || !room || !services.runPresentRose) return;
  const UINT count = command == ID_DESK_ROSE_11 ? 11 : command == ID_DESK_ROSE_22 ? 22 : command == ID_DESK_ROSE_99 ? 99 : 365;
  const BOOL vip = room->GetOwnPlayer() && room->GetOwnPlayer()->m_info.userKind == 2;
  services.runPresentRose(vip, kRoseItem, count, m_menuTarget, GetPlayerName(target), this);
}

void CDeskView::OnPresentRoseMore() {
  CRoomPlayer* target = MenuPlayer();
  CHallRoomInfo* room = Room();
  const LobbyServices& services = GetLobbyServices();
  if (!target || !room || !services.runAskPresentNum) return;
  const BOOL vip = room->GetOwnPlayer() && room->GetOwnPlayer()->m_info.userKind == 2;
  services.runAskPresentNum(vip, kRoseItem, m_menuTarget, GetPlayerName(target), this);
}

void CDeskView::OnPresentEgg() {
  CRoomPlayer* target = MenuPlayer();
  CHallRoomInfo* room = Room();
  const LobbyServices& services = GetLobbyServices();
  if (!target || !room || !services.runAskPresentNum) return;
  const BOOL vip = room->GetOwnPlayer() && room->GetOwnPlayer()->m_info.userKind == 2;
  services.runAskPresentNum(vip, kEggItem, m_menuTarget, GetPlayerName(target), this);
}

// ---------------------------------------------------------------- room notices

void CDeskView::OnRecievedMessage(msg_header* msg, int size, void* a, void* b) {
  CHallRoomInfo* room = Room();
  if (!room || !msg || size < static_cast<int>(tavolex::kMsgHeaderSize)) return;
  const intptr_t p1 = reinterpret_cast<intptr_t>(a);
  const intptr_t p2 = reinterpret_cast<intptr_t>(b);
  tavolex::MsgReader r(reinterpret_cast<const BYTE*>(msg), size);
  const WORD id = r.U16(2);
  std::vector<int> redraw;
  switch (id) {
    case MSG_RS_PLAYER_SIT:
      OnPlayerSitNotice(msg, size, p1, p2, redraw);
      if (Room() != room) return;
      break;
    case MSG_RS_KICKED_FROM_DESK:
      OnKickedNotice(msg, size);
      return;
    case MSG_RS_PLAYER_READY: {
      CRoomPlayer* own = room->GetOwnPlayer();
      if (size >= 8 && own && r.U32(4) == own->m_info.uin) HideReadyButton();
      break;
    }
    case MSG_LOCAL_LOCATE_PLAYER: {
      if (m_currentDesk != -1) {
        redraw.push_back(m_currentDesk);
        m_currentDesk = -1;
      }
      CRoomPlayer* player = room->FindPlayer(static_cast<uint32_t>(p1));
      if (!player) break;
      if (!player->m_pDesk) return;
      const int desk = GetPlayerDeskIndex(player);
      ShowDesk(desk);
      redraw.push_back(desk);
      break;
    }
    case MSG_LOCAL_DESK_CHANGED: {
      const int d = static_cast<int>(p1);
      ShowDesk(d);
      if (d != -1) redraw.push_back(d);
      break;
    }
    case MSG_LOCAL_DESK_PLAYER_CHANGED: {
      const int d = static_cast<int>(p1);
      if (d == m_currentDesk) m_currentDesk = -1;
      if (d == -1) break;
      const int perRow = std::max(1, m_desksPerRow);
      const int count = room->GetDeskCount();
      redraw.push_back(d);
      redraw.push_back(d - perRow);
      if (d + perRow < count) redraw.push_back(d + perRow);
      if (d % perRow > 0) redraw.push_back(d - 1);
      if (d + 1 < count) redraw.push_back(d + 1);
      break;
    }
    case MSG_LOCAL_DESK_ITEM_CHANGED:
      if (static_cast<int>(p1) != -1) redraw.push_back(static_cast<int>(p1));
      break;
    default:
      return;
  }
  RedrawDesks(redraw);
}

void CDeskView::OnPlayerSitNotice(msg_header* msg, int size, intptr_t p1, intptr_t p2, std::vector<int>& redraw) {
  CHallRoomInfo* room = Room();
  if (p2 != 0) {
    const int desk = static_cast<int>(p1) - 1;
    if (!room->m_quickStart && m_readyButton.GetSafeHwnd()) {
      CPoint pos = GetReadyButtonPos(desk);
      CClientDC dc(this);
      OnPrepareDC(&dc);
      dc.LPtoDP(&pos);
      CRect rect;
      m_readyButton.GetWindowRect(&rect);
      m_readyButton.MoveWindow(pos.x, pos.y, rect.Width(), rect.Height());
      m_readyButton.ShowWindow(SW_SHOW);
      m_readyButton.EnableWindow(TRUE);
    }
    EndWaitCursor();
    redraw.push_back(desk);
    return;
  }
  EndWaitCursor();
  tavolex::MsgReader r(reinterpret_cast<const BYTE*>(msg), size);
  const int code = size > 4 ? r.U8(4) : 0;
  const BYTE seated = size > 6 ? r.U8(6) : 0;
  const WORD chair = size > 8 ? r.U16(7) : 0;
  if (code == 0) {
    if (g_pHallGlobal) g_pHallGlobal->m_nHallState = kHallStateSeated;
    const int chairs = static_cast<int>(room->GetChairsPerDesk());
    if (chairs > 0) redraw.push_back(chair / chairs);
    return;
  }
  std::weak_ptr<bool> alive = room->Liveness();
  if (code == 1) {
    CHallInputDeskPassword dlg(this);
    const INT_PTR answer = dlg.DoModal();
    const std::string password = dlg.GetPassword();
    if (answer == IDOK && !alive.expired() && password.size() <= static_cast<size_t>(kDeskPasswordSize)) {
      BYTE buffer[kDeskPasswordSize] = {};
      std::memcpy(buffer, password.data(), password.size());
      room->SendSitRequest(chair, seated, buffer);
    }
  } else {
    const SitText text = SitResultText(code);
    if (text.text)
      AfxMessageBox(text.text, text.style);
    else
      AfxMessageBox(Format(kSitSystemErrorText, code).c_str(), MB_OK);
  }
  if (alive.expired() || Room() != room) return;
  HideReadyButton();
}

void CDeskView::OnKickedNotice(msg_header* msg, int size) {
  if (size != 8) return;
  HideReadyButton();
  if (m_readyButton.GetSafeHwnd()) m_readyButton.EnableWindow(FALSE);
  tavolex::MsgReader r(reinterpret_cast<const BYTE*>(msg), size);
  CHallRoomInfo* room = Room();
  CRoomPlayer* kicker = room ? room->FindPlayer(r.U32(4)) : nullptr;
  if (!kicker || !kicker->m_pDesk) return;
  const std::string text = Format(kKickedFromDeskText, GetPlayerDeskIndex(kicker) + 1, GetPlayerName(kicker).c_str(),
                                  static_cast<int>(kicker->m_info.uin));
  MessageBox(text.c_str(), "Xolvane - 提示", MB_ICONINFORMATION);
}
