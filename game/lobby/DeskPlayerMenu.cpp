#include "game/lobby/DeskPlayerMenu.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/DeskView.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/ImLoginDlg.h"
#include "game/lobby/ImMessage.h"
#include "game/lobby/ItemShop.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LobbySound.h"
#include "game/lobby/MessageHandleDlg.h"
#include "game/lobby/PlayerRecords.h"
#include "game/lobby/RoomWindows.h"
#include "include/tavolex/MessageIds.h"
#include "platform/media/PlaySound.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePos.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"

std::string DeskFormat(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

namespace {

// The sub-menus of both player menus, by the room's currency.
constexpr int kMenuAll = 0;
constexpr int kMenuWithoutMoney = 1;
constexpr int kMenuWithoutBonus = 2;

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
    item(ID_DESK_SERVER_CONFIG, "大厅滚动字幕");
    item(ID_DESK_SYSTEM_MESSAGE, "所有房间GM公告");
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
    // The menus' texts, as the program's string resources.
    plat::ui::RegisterString(nullptr, IDS_DESK_KICK, kDeskKickText);
    plat::ui::RegisterString(nullptr, IDS_DESK_KICK_FIRST_VIP, kDeskKickFirstVipText);
    plat::ui::RegisterString(nullptr, IDS_DESK_GM_KICK, kDeskGmKickText);
    plat::ui::RegisterString(nullptr, IDS_DESK_GM_BAN, kDeskGmBanText);
  });
}

// The sit result texts and their styles, by result code.
CImMessage* ImBridge() {
  auto* main = dynamic_cast<ILoginMainWindow*>(AfxGetMainWnd());
  return main ? main->ImBridge() : nullptr;
}

CHallRoomInfo* Room() { return g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr; }

}  // namespace

const std::vector<UINT>& CDeskPlayerMenu::Commands() {
  static const std::vector<UINT> commands = {
      ID_DESK_CALL,    ID_DESK_CHAT,    ID_DESK_INVITE,  ID_DESK_ADD_FRIEND, ID_DESK_BLACKLIST, ID_DESK_ASK_PASSWORD,
      ID_DESK_KICK,    ID_DESK_GM_KICK, ID_DESK_GM_BAN,  ID_DESK_ROOM_CONFIG, ID_DESK_PRESENT,  ID_DESK_ROSE_11,
      ID_DESK_ROSE_22, ID_DESK_ROSE_99, ID_DESK_ROSE_365, ID_DESK_ROSE_MORE, ID_DESK_EGG,
      ID_DESK_SERVER_CONFIG, ID_DESK_SYSTEM_MESSAGE};
  return commands;
}

void CDeskPlayerMenu::Run(UINT command) {
  switch (command) {
    case ID_DESK_CALL: return OnCallPlayer();
    case ID_DESK_CHAT: return OnChat();
    case ID_DESK_INVITE: return OnInvite();
    case ID_DESK_ADD_FRIEND: return OnAddFriend();
    case ID_DESK_BLACKLIST: return OnBlacklist();
    case ID_DESK_ASK_PASSWORD: return OnAskDeskPassword();
    case ID_DESK_KICK: return OnKickFromDesk();
    case ID_DESK_GM_KICK: return OnGmKick();
    case ID_DESK_GM_BAN: return OnGmBan();
    case ID_DESK_ROOM_CONFIG: return OnModifyRoomConfig();
    case ID_DESK_SERVER_CONFIG:
    case ID_DESK_SYSTEM_MESSAGE: return OnGmDialog(command);
    case ID_DESK_ROSE_11:
    case ID_DESK_ROSE_22:
    case ID_DESK_ROSE_99:
    case ID_DESK_ROSE_365: return OnPresentRose(command);
    case ID_DESK_ROSE_MORE: return OnPresentRoseMore();
    case ID_DESK_EGG: return OnPresentEgg();
    default: return;  // the present item's title line does nothing by itself
  }
}

LRESULT CDeskPlayerMenu::OnMeasureItem(CWnd* owner, LPARAM lParam) {
  auto* measure = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
  if (!measure || measure->CtlType != ODT_MENU) return owner->Default();
  CSkinMenu::OnMeasureItem(measure);
  return TRUE;
}

LRESULT CDeskPlayerMenu::OnDrawItem(CWnd* owner, LPARAM lParam) {
  auto* draw = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
  // Buttons paint themselves; only the menu's lines are the owner's.
  if (!draw || draw->CtlType != ODT_MENU) return owner->Default();
  CSkinMenu::OnDrawItem(draw);
  return TRUE;
}

void CDeskPlayerMenu::Show(CRoomPlayer* target, CWnd* owner) {
  CHallRoomInfo* room = Room();
  if (!room || !target) return;
  CRoomPlayer* own = room->GetOwnPlayer();
  const uint32_t targetUin = target->m_info.uin;
  m_target = targetUin;
  m_owner = owner;
  if (IRoomWindows* windows = GetRoomWindows()) windows->SelectListPlayer(targetUin);

  RegisterPlayerMenus();
  const bool admin = own && own->m_info.userKind == 3;
  if (!m_menu.LoadMenuA(admin ? IDR_DESK_ADMIN_MENU : IDR_DESK_PLAYER_MENU)) return;
  const int index = room->m_scoringUnit == 0 ? kMenuWithoutMoney : room->m_scoringUnit == 1 ? kMenuWithoutBonus : kMenuAll;
  CMenu* menu = m_menu.GetSubMenu(index);
  if (!menu) return;

  // The figures.
  const std::string name = GetPlayerName(target);
  const BYTE kind = target->m_info.userKind;
  std::string line = DeskFormat("%s(%d)", name.c_str(), static_cast<int>(targetUin));
  if (kind == 2) line += " VIP会员";
  menu->ModifyMenu(ID_DESK_NAME, MF_BYCOMMAND | MF_STRING, ID_DESK_NAME, line.c_str());
  const int64_t silver = target->m_info.silver;
  const int32_t points = target->m_info.points;
  const uint32_t wins = target->m_info.wins, losses = target->m_info.losses, draws = target->m_info.draws;
  const uint32_t charm = target->m_info.charm, experience = target->m_info.experience;
  const uint32_t games = wins + losses + draws;
  const double winRate = games ? wins * 100.0 / games : 0.0;
  const std::pair<UINT, std::string> figures[] = {
      {ID_DESK_MONEY, DeskFormat("财富等级:%s, 银子:%lld", room->GetMoneyLevelString(silver).c_str(),
                             static_cast<long long>(silver))},
      {ID_DESK_BONUS, DeskFormat("积分等级:%s, 积分:%d", room->GetBonusLevelString(points).c_str(), points)},
      {ID_DESK_FLEE, DeskFormat("断线率:%4.2f%%", static_cast<double>(GetPlayerFleeRate(target)))},
      {ID_DESK_WIN_DRAW_LOST, DeskFormat("赢:%d, 输:%d, 和:%d, 胜率:%4.2f%%", static_cast<int>(wins),
                                     static_cast<int>(losses), static_cast<int>(draws), winRate)},
      {ID_DESK_CHARM, DeskFormat("魅力值:%d", static_cast<int>(charm))},
      {ID_DESK_EXPERIENCE, DeskFormat("经验等级: %d级 经验值: %d", LevelOfExperience(experience), static_cast<int>(experience))},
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
                     DeskFormat(LobbyString(IDS_DESK_GM_KICK, kDeskGmKickText).c_str(), name.c_str()).c_str());
    menu->ModifyMenu(ID_DESK_GM_BAN, MF_BYCOMMAND | MF_STRING, ID_DESK_GM_BAN,
                     DeskFormat(LobbyString(IDS_DESK_GM_BAN, kDeskGmBanText).c_str(), name.c_str()).c_str());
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

  m_menu.MakeOwnerDrawn(FALSE);
  const DWORD pos = ::GetMessagePos();
  menu->TrackPopupMenu(TPM_RIGHTBUTTON, static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)), owner);
}

CRoomPlayer* CDeskPlayerMenu::MenuPlayer() {
  CHallRoomInfo* room = Room();
  return room && m_target ? room->FindPlayer(m_target) : nullptr;
}

void CDeskPlayerMenu::SendToRoom(WORD id, uint32_t uin) {
  CHallRoomInfo* room = Room();
  if (!room) return;
  // The socket writes the header in place: aligned storage for it.
  uint32_t buffer[2] = {0, uin};
  room->SendMessageA(reinterpret_cast<msg_header*>(buffer), id, uin ? 8 : 4);
}

void CDeskPlayerMenu::ChatLine(const std::string& text) {
  if (CHallRoomInfo* room = Room()) room->PostNotice(MSG_LOCAL_CHAT_TEXT, const_cast<char*>(text.c_str()));
}

void CDeskPlayerMenu::PlayActionSound() {
  PlayLobbySound(IDW_LOBBY_ACTION, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP | SND_NOWAIT);
}

void CDeskPlayerMenu::OnCallPlayer() {
  CRoomPlayer* target = MenuPlayer();
  if (!target) return;
  const std::string name = GetPlayerName(target);
  SendToRoom(MSG_RS_CALL_PLAYER, m_target);
  ChatLine(DeskFormat("您正在呼叫 %s.\n", name.c_str()));
  PlayActionSound();
}

void CDeskPlayerMenu::OnInvite() {
  CRoomPlayer* target = MenuPlayer();
  CImMessage* bridge = ImBridge();
  CHallRoomInfo* room = Room();
  if (!target || !bridge || !room || !room->GetOwnPlayer()) return;
  CRoomPlayer* own = room->GetOwnPlayer();
  const uint32_t ownUin = own->m_info.uin;
  const uint32_t targetUin = m_target;
  const std::string line = DeskFormat("%s 正在邀请 %s\r\n", GetPlayerName(own).c_str(), GetPlayerName(target).c_str());
  bridge->SendInvite(static_cast<int>(ownUin), static_cast<int>(targetUin));
  ChatLine(line);
  PlayActionSound();
  if (Room() == room) own->StampInvitation(targetUin);
}

void CDeskPlayerMenu::OnAskDeskPassword() {
  CRoomPlayer* target = MenuPlayer();
  CHallRoomInfo* room = Room();
  if (!target || !target->m_pDesk || !room || !room->GetOwnPlayer()) return;
  CRoomPlayer* own = room->GetOwnPlayer();
  const uint32_t targetUin = m_target;
  const std::string line = DeskFormat("%s 询问 %s 桌子密码.\r\n", GetPlayerName(own).c_str(), GetPlayerName(target).c_str());
  SendToRoom(MSG_RS_ASK_DESK_PASSWORD, targetUin);
  ChatLine(line);
  PlayActionSound();
  if (Room() == room) own->m_deskPasswordTimes[targetUin] = ::GetTickCount();
}

void CDeskPlayerMenu::OnAddFriend() {
  CRoomPlayer* target = MenuPlayer();
  CHallRoomInfo* room = Room();
  if (!target || !room || !room->GetOwnPlayer()) return;
  const uint32_t targetUin = m_target;
  const FriendRecord* buddy = g_pCharServerConnection ? g_pCharServerConnection->FindFriend(targetUin) : nullptr;
  if (buddy && buddy->kind == 0) return;
  CImMessage* bridge = ImBridge();
  if (!bridge) return;
  const std::string line = DeskFormat("您要加 %s 为好友.\r\n", GetPlayerName(target).c_str());
  bridge->SendAddFriend(static_cast<int>(targetUin));
  ChatLine(line);
  PlayActionSound();
  if (Room() == room) room->GetOwnPlayer()->StampAddFriend(targetUin);
}

void CDeskPlayerMenu::OnChat() {
  if (!Room() || !m_target) return;
  const FriendRecord* buddy = g_pCharServerConnection ? g_pCharServerConnection->FindFriend(m_target) : nullptr;
  if (buddy) {
    if (CImMessage* bridge = ImBridge()) bridge->SendOpenChat(static_cast<int>(m_target));
    return;
  }
  if (IRoomWindows* windows = GetRoomWindows()) windows->OpenFriendChat(m_target);
}

void CDeskPlayerMenu::OnBlacklist() {
  CRoomPlayer* target = MenuPlayer();
  CHallRoomInfo* room = Room();
  if (!target || !room || !room->GetOwnPlayer() || !g_pCharServerConnection) return;
  const uint32_t targetUin = m_target;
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
    line = DeskFormat("您不欢迎 %s.\r\n", GetPlayerName(target).c_str());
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

void CDeskPlayerMenu::OnKickFromDesk() {
  if (Room() && m_target) SendToRoom(MSG_RS_DESK_KICK, m_target);
}

void CDeskPlayerMenu::OnGmKick() {
  if (Room() && m_target) SendToRoom(MSG_RS_GM_KICK, m_target);
}

void CDeskPlayerMenu::OnGmBan() {
  OnGmKick();
  if (!m_target || !g_pCharServerConnection) return;
  uint32_t buffer[2] = {0, m_target};
  g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(buffer), MSG_CS_GM_BAN, 8);
}

void CDeskPlayerMenu::OnModifyRoomConfig() {
  const LobbyServices& services = GetLobbyServices();
  if (Room() && services.runModifyRoomConfigDlg) services.runModifyRoomConfigDlg(m_owner);
}

void CDeskPlayerMenu::OnGmDialog(UINT command) {
  const LobbyServices& services = GetLobbyServices();
  const auto& run =
      command == ID_DESK_SERVER_CONFIG ? services.runModifyCharServerConfigDlg : services.runSendSystemMessageDlg;
  if (run) run();
}

void CDeskPlayerMenu::OnPresentRose(UINT command) {
  CRoomPlayer* target = MenuPlayer();
  CHallRoomInfo* room = Room();
  const LobbyServices& services = GetLobbyServices();
  if (!target || !room || !services.runPresentRose) return;
  const UINT count = command == ID_DESK_ROSE_11 ? 11 : command == ID_DESK_ROSE_22 ? 22 : command == ID_DESK_ROSE_99 ? 99 : 365;
  const BOOL vip = room->GetOwnPlayer() && room->GetOwnPlayer()->m_info.userKind == 2;
  services.runPresentRose(vip, kRoseItem, count, m_target, GetPlayerName(target), m_owner);
}

void CDeskPlayerMenu::OnPresentRoseMore() {
  CRoomPlayer* target = MenuPlayer();
  CHallRoomInfo* room = Room();
  const LobbyServices& services = GetLobbyServices();
  if (!target || !room || !services.runAskPresentNum) return;
  const BOOL vip = room->GetOwnPlayer() && room->GetOwnPlayer()->m_info.userKind == 2;
  services.runAskPresentNum(vip, kRoseItem, m_target, GetPlayerName(target), m_owner);
}

void CDeskPlayerMenu::OnPresentEgg() {
  CRoomPlayer* target = MenuPlayer();
  CHallRoomInfo* room = Room();
  const LobbyServices& services = GetLobbyServices();
  if (!target || !room || !services.runAskPresentNum) return;
  const BOOL vip = room->GetOwnPlayer() && room->GetOwnPlayer()->m_info.userKind == 2;
  services.runAskPresentNum(vip, kEggItem, m_target, GetPlayerName(target), m_owner);
}

