/*
 * Drives the lobby's left pane: it fills the game and room tree from server messages, answers
 * clicks and menus, and follows the room the user enters. Main-server messages come to OnMessage,
 * while a room's notices reach OnRecievedMessage through the notifier object, which is registered
 * when a room is entered. m_gameItems holds one tree item per group that lists a game and
 * m_matchItems one per match id, and later caption changes find their items through them. Entering
 * runs from ChooseItem, or from OnGameReady when the game had to be made ready first, through
 * EnterRoom to OnRoomEntered.
 */
#include "game/lobby/LeftViewEx.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/PlayerRecords.h"
#include "game/skinui/SplitterWndEx.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/LobbyConfig.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/GbkText.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessagePos.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinConst.h"

IMPLEMENT_DYNCREATE(CLeftViewEx, CLeftView)

namespace {

// The main-server ids the view takes, in the order it registers them.
constexpr WORD kServerIds[] = {MSG_CS_ROOM_LIST,          MSG_CS_ROOM_LIST_EX,  MSG_LOCAL_ROOM_PLAYERS_LOADED,
                               MSG_LOCAL_ROOM_ENTERED,    MSG_LOCAL_ROOM_EXITED, MSG_CS_ACTIVITY_LIST,
                               MSG_CS_ROOM_CHANGED,       MSG_CS_ROOM_STATE,     MSG_CS_ONLINE_COUNT_ACK,
                               MSG_CS_ROOM_COUNT};
// The room notices, in the order the view registers them on entering.
constexpr WORD kRoomIds[] = {MSG_RS_LOGIN_ACK, MSG_RS_DESK_GAME_STATE, MSG_RS_ITEM_INFO, MSG_RS_PLAYER_LEAVE,
                             MSG_LOCAL_PLAYER_LIST_CHANGED};

constexpr const char* kRootPage = "/client/index.aspx";
constexpr const char* kGamePage = "/client/game.aspx?id=%d";
constexpr const char* kLeaveRoomToUpdate = "温馨提示：请退出房间，再更新本游戏";
constexpr const char* kClickAgain = "请您重新点击加入房间";
constexpr const char* kRegionalArea = "Velmora棋牌";
// The lobby's icon of a web activity.
constexpr WORD kActivityIcon = 159;

// A count of 12 is appended to the name as "(12人)".
CString Counted(const std::string& name, WORD count) {
  CString text;
  text.Format("%s(%d人)", name.c_str(), static_cast<int>(count));
  return text;
}

// Tree item data is packed by bytes: the kind in bits 0-7, the game id in 8-15, the room id in
// 16-23, and in 24-31 the activity's key or the low byte of a match id. Data 0x00050300 plus a
// kind gives game 3 and room 5.
BYTE GameOf(DWORD_PTR data) { return static_cast<BYTE>((data >> 8) & 0xFF); }
BYTE RoomOf(DWORD_PTR data) { return static_cast<BYTE>((data >> 16) & 0xFF); }

}  // namespace

// ---- notifier ----

void CLeftViewExMessageNotifier::OnRecievedMessage(msg_header* msg, int size, void* a, void* b) {
  if (m_owner) m_owner->OnRecievedMessage(msg, size, a, b);
}

// FALSE as soon as the owner's window is gone, even if the view object itself still exists.
BOOL CLeftViewExMessageNotifier::IsAlive() { return m_owner && ::IsWindow(m_owner->GetSafeHwnd()) ? TRUE : FALSE; }

// ---- construction ----

CLeftViewEx::CLeftViewEx() : m_pNotifier(std::make_unique<CLeftViewExMessageNotifier>(this)) {
  CWnd::OnMessage(WM_SKINTREE_CLICK, &CLeftViewEx::OnTreeClick);
  CWnd::OnMessage(WM_SKINTREE_DBLCLK, &CLeftViewEx::OnTreeDblClick);
  CWnd::OnMessage(WM_SKINTREE_RCLICK, &CLeftViewEx::OnTreeRClick);
  CWnd::OnMessage(WM_LEFTVIEW_GAME_READY, &CLeftViewEx::OnGameReady);
  CWnd::OnMessage(WM_LEFTVIEW_ROOM_ENTERED, &CLeftViewEx::OnRoomEntered);
  CWnd::OnCommand(ID_LEFTVIEW_DOWNLOAD_GAME, &CLeftViewEx::OnDownloadGame);
  CWnd::OnCommand(ID_LEFTVIEW_GAME_RULES, &CLeftViewEx::OnGameRules);
  // Rules and ranking share one handler, which opens the game's page for both.
  CWnd::OnCommand(ID_LEFTVIEW_GAME_RANKING, &CLeftViewEx::OnGameRules);
  // The room's player list and its menu.
  CWnd::OnMessage(WM_SKINLIST_RCLICK, &CLeftViewEx::OnListRClick);
  CWnd::OnMessage(WM_SKINLIST_COLUMNCLICK, &CLeftViewEx::OnListColumnClick);
  CWnd::OnNotify(IDC_LEFTVIEW_PLAYER_LIST, LVN_COLUMNCLICK, &CLeftViewEx::OnListNotifyColumnClick);
  CWnd::OnMessage(WM_LEFTVIEW_CHAT_CLOSED, &CLeftViewEx::OnChatClosed);
  CWnd::OnMessage(WM_MEASUREITEM, &CLeftViewEx::OnMeasureMenu);
  CWnd::OnMessage(WM_DRAWITEM, &CLeftViewEx::OnDrawMenu);
  CWnd::OnCommand(ID_LIST_VIEW_DESK, &CLeftViewEx::OnViewDesk);
  CWnd::OnCommand(ID_LIST_CALL, &CLeftViewEx::OnCallPlayer);
  CWnd::OnCommand(ID_LIST_CHAT, &CLeftViewEx::OnChatPlayer);
  CWnd::OnCommand(ID_LIST_INVITE, &CLeftViewEx::OnInvitePlayer);
  CWnd::OnCommand(ID_LIST_ADD_FRIEND, &CLeftViewEx::OnAddFriend);
  CWnd::OnCommand(ID_LIST_BLACKLIST, &CLeftViewEx::OnBlacklist);
  CWnd::OnCommand(ID_LIST_GM_KICK, &CLeftViewEx::OnGmKickPlayer);
  CWnd::OnCommand(ID_LIST_GM_BAN, &CLeftViewEx::OnGmBanAccount);
  CWnd::OnCommand(ID_LIST_GM_NOTICE, &CLeftViewEx::OnGmNoticeAllRooms);
  CWnd::OnCommand(ID_LIST_GM_CAPTION, &CLeftViewEx::OnGmHallCaption);
  CWnd::OnCommand(ID_LIST_ROOM_CONFIG, &CLeftViewEx::OnModifyRoomConfig);
  // The id is captured by value, so each handler keeps its own id after the loop has moved on.
  for (UINT id : {ID_LIST_ROSE_11, ID_LIST_ROSE_22, ID_LIST_ROSE_99, ID_LIST_ROSE_365, ID_LIST_ROSE_MORE, ID_LIST_EGG})
    CWnd::OnCommand(id, [this, id] { OnPresent(id); });
  // The pane's faces and the item buttons of items 2 to 7, 10 and 11.
  CWnd::OnMessage(WM_LEFTVIEW_SHOW_ROOM, &CLeftViewEx::OnShowRoom);
  CWnd::OnMessage(WM_HALL_ROOMTOHALL, &CLeftViewEx::OnShowHall);
  // Swallows the message without painting, so no frame is drawn here.
  CWnd::OnMessage(WM_NCPAINT, [](WPARAM, LPARAM) -> LRESULT { return 0; });
  for (UINT id : {6u, 7u, 8u, 9u, 10u, 11u, 14u, 15u}) CWnd::OnCommand(id, [this, id] { OnBuyItem(id); });
}

CLeftViewEx::~CLeftViewEx() {
  const LobbyServices& services = GetLobbyServices();
  // Buttons and chat windows are deleted through the service hooks; without a hook only the
  // pointer is dropped.
  for (CWnd*& button : m_itemButtons) {
    if (button && services.deleteItemButton) services.deleteItemButton(button);
    button = nullptr;
  }
  std::map<uint32_t, CChatDlg*> chats;
  // The map is emptied before its windows are deleted, so whatever a deletion does to m_chatDlgs
  // cannot disturb the loop below.
  chats.swap(m_chatDlgs);
  for (auto& [uin, chat] : chats)
    if (chat && services.deleteChatDlg) services.deleteChatDlg(chat);
  // The notifier holds a pointer back to this view, so it leaves the registries before it is
  // freed.
  if (m_pNotifier) m_pNotifier->UnregisterAll();
  m_pNotifier.reset();
  UnregisterAll();
}

void CLeftViewEx::OnInitialUpdate() {
  LoadSkinPictures();
  CreatePlayerList();
  CLeftView::OnInitialUpdate();
  SetUpPlayerList();
  // Without the list's header picture the view stays a bare tree.
  if (!InsertPlayerColumns()) return;
  LoadFonts();
  LoadPanelLayout();
  // Registration and the timer come after the early return above, so a view without its columns
  // neither takes these messages nor asks for counts.
  for (WORD id : kServerIds) RegisterMessage(id);
  AttachListPictures();
  SetTimer(kLeftViewCountTimer, kLeftViewCountMs, nullptr);
}

void CLeftViewEx::ApplyAreaName() {
  // Any other area name leaves the root's caption as it is, and so does a tree that has no root
  // yet.
  if (m_areaName == kRegionalArea && GetRootItemOfTree()) GetSkinTree().SetItemText(GetRootItemOfTree(), kRegionalArea);
}

void CLeftViewEx::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kLeftViewCountTimer) {
    if (g_pCharServerConnection) {
      // The request is a bare header; its answer comes later to OnMessage as
      // MSG_CS_ONLINE_COUNT_ACK. The group captions do not wait for it, since they are built from
      // the player counts the connection already holds.
      msg_header request{tavolex::kMsgHeaderSize, MSG_CS_ONLINE_COUNT};
      g_pCharServerConnection->SendMessageA(&request, MSG_CS_ONLINE_COUNT, tavolex::kMsgHeaderSize);
      UpdateGroupCaptions(0);
    }
    return;
  }
  CLeftView::OnTimer(nIDEvent);
}

// ---- main-server messages ----

BOOL CLeftViewEx::OnMessage(msg_header* msg, int size, int a, int) {
  // FALSE is returned only when there is no main-server connection. An unknown id or a message its
  // reader refuses still returns TRUE and changes nothing.
  if (!g_pCharServerConnection) return FALSE;
  if (!msg) return TRUE;
  const tavolex::MsgReader r(msg, size);
  switch (r.Id()) {
    case MSG_CS_ROOM_LIST:
    case MSG_CS_ROOM_LIST_EX: {
      RoomListMessage entry;
      if (ReadRoomListMessage(msg, size, entry)) OnRoomListEntry(entry);
      break;
    }
    case MSG_CS_ROOM_CHANGED: {
      RoomChangedMessage change;
      if (ReadRoomChangedMessage(msg, size, change)) OnRoomChanged(change);
      break;
    }
    case MSG_CS_ROOM_STATE: {
      RoomStateMessage state;
      if (ReadRoomStateMessage(msg, size, state)) OnRoomState(state);
      break;
    }
    case MSG_CS_ACTIVITY_LIST:
      OnActivityPart(msg, size);
      break;
    case MSG_CS_ONLINE_COUNT_ACK:
      if (r.Fits(4, 4)) m_onlineCount = r.U32(4);
      break;
    case MSG_CS_ROOM_COUNT: {
      RoomCountMessage count;
      if (ReadRoomCountMessage(msg, size, count)) {
        // The count is stored first because UpdateRoomCount builds its captions from what the
        // connection holds, not from this message.
        g_pCharServerConnection->SetRoomPlayerCount(count.gameId, count.roomId, count.count);
        UpdateRoomCount(count.gameId, count.roomId);
      }
      break;
    }
    // The local notices carry (game id << 8) | room id.
    case MSG_LOCAL_ROOM_PLAYERS_LOADED:
      // For a = 0x0305 this is game 3, room 5.
      UpdateRoomCount(static_cast<BYTE>((a >> 8) & 0xFF), static_cast<BYTE>(a & 0xFF));
      break;
    case MSG_LOCAL_ROOM_ENTERED:
      SetRoomBold(static_cast<BYTE>((a >> 8) & 0xFF), static_cast<BYTE>(a & 0xFF), true);
      break;
    case MSG_LOCAL_ROOM_EXITED:
      SetRoomBold(static_cast<BYTE>((a >> 8) & 0xFF), static_cast<BYTE>(a & 0xFF), false);
      break;
    default:
      break;
  }
  return TRUE;
}

// Adds the room to the connection's list, then to the tree under each item of its game. The game's
// items must exist before the rooms are inserted: AddGameItem creates one under the recent games,
// if the game is among them, and one under its group, and returns the present item when there
// already is one.
void CLeftViewEx::OnRoomListEntry(const RoomListMessage& message) {
  // Byte 12 of the entry is the room kind; kind 0 is not listed.
  if (message.entry.size() < static_cast<size_t>(kRoomEntrySize) || message.entry[12] == 0) return;
  RoomRecord* room = g_pCharServerConnection->AddRoomFromList(message.entry.data());
  if (!room || !g_pHallGlobal) return;
  const BYTE game = room->gameId;
  const CString caption(g_pCharServerConnection->GetRoomCaption(game, room->roomId).c_str());
  CSkinTreeCtrl& tree = GetSkinTree();
  if (g_pHallGlobal->GetRecentGameIndex(game) != 0) {
    AddGameItem(room, GetItemRecentPlayGame());
    tree.Expand(GetItemRecentPlayGame(), TVE_EXPAND);
  }
  const BYTE group = g_pHallGlobal->FindGame(game)->group;
  HTREEITEM groupItem = nullptr;
  // Groups below 5 share the hot games branch, and 5 and 6 have their own. With any higher group
  // the game gets no item here beyond the recent one.
  if (group < 5)
    groupItem = GetItemHotGame();
  else if (group == 5)
    groupItem = GetItemEnterGame();
  else if (group == 6)
    groupItem = GetItemVelmoraGame();
  if (groupItem) {
    AddGameItem(room, groupItem);
    tree.Expand(groupItem, TVE_EXPAND);
  }
  // Takes in every item of the game, those from earlier entries as well as those just added.
  auto [first, last] = m_gameItems.equal_range(game);
  for (auto it = first; it != last; ++it) InsertTreeItemRoom(&tree, game, room->roomId, caption, it->second);

  // Must be set before GetMatchItem, which looks the item up by the room's match id. The plain
  // form of the message resets it to 0.
  room->matchId = message.withMatch ? message.matchId : 0;
  if (message.withMatch) {
    if (HTREEITEM match = GetMatchItem(room)) {
      InsertTreeItemRoom(&tree, game, room->roomId, caption, match);
      tree.Expand(match, TVE_EXPAND);
      tree.Expand(GetRootItemOfTree(), TVE_EXPAND);
    }
  }
  UpdateRoomCount(game, room->roomId);
  UpdateGroupCaptions(0);
}

// Gives the index of the game's icon in the tree's image list. kNotInstalledImage stands in when
// the installed version differs from the one the room requires, or when no icon can be had. The
// icon handle belongs to this method, which destroys it once it has been added.
int CLeftViewEx::GameImage(RoomRecord* room) {
  const BYTE game = room->gameId;
  if (g_pCharServerConnection->GetInstalledGameVersion(game, room->requiredVersion) != room->requiredVersion)
    return kNotInstalledImage;
  HICON icon = g_pCharServerConnection->GetGameIcon(game);
  if (!icon) return kNotInstalledImage;
  int index = 0;
  AddIconInImageList(icon, index);
  ::DestroyIcon(icon);
  return index;
}

// Returns the game's item under this group and creates it if there is none, so a repeated call
// makes no duplicate. A new item is recorded in m_gameItems, where the caption updates find it.
// Null means the tree refused the insertion.
HTREEITEM CLeftViewEx::AddGameItem(RoomRecord* room, HTREEITEM group) {
  CSkinTreeCtrl& tree = GetSkinTree();
  const BYTE game = room->gameId;
  auto [first, last] = m_gameItems.equal_range(game);
  for (auto it = first; it != last; ++it)
    if (tree.GetParentItem(it->second) == group) return it->second;

  const CString caption = Counted(g_pCharServerConnection->GetGameName(game), g_pCharServerConnection->CountGamePlayers(game));
  const int image = GameImage(room);

  // The new item goes behind the last sibling that ranks before it, or to the front if there is
  // none. Among recent indexes 1, 2 and 4, a game with index 3 stops at 4 and is placed after 2.
  HTREEITEM after = TVI_FIRST;
  if (group == GetItemRecentPlayGame()) {
    const int mine = g_pHallGlobal->GetRecentGameIndex(game);
    for (HTREEITEM c = tree.GetChildItem(group); c; c = tree.GetNextSiblingItem(c)) {
      const int index = g_pHallGlobal->GetRecentGameIndex(GameOf(tree.GetItemData(c)));
      // Index 0 means the game is not among the recent ones, so such an item ends the search too.
      if (index == 0 || index >= mine) break;
      after = c;
    }
  } else if (group == GetItemHotGame() && g_pHallGlobal->FindGame(game)->group < 5) {
    const int mine = g_pHallGlobal->FindGame(game)->order;
    for (HTREEITEM c = tree.GetChildItem(group); c; c = tree.GetNextSiblingItem(c)) {
      // The comparison includes equality, so a game with the same order as a present one is placed
      // in front of it.
      if (g_pHallGlobal->FindGame(GameOf(tree.GetItemData(c)))->order >= mine) break;
      after = c;
    }
  }
  HTREEITEM item = tree.InsertItem(caption, image, image, group, after);
  if (!item) return nullptr;
  tree.SetItemData(item, (static_cast<DWORD_PTR>(game) << 8) | kTreeKindGame);
  m_gameItems.emplace(game, item);
  return item;
}

// Finds or creates the item of the room's match. The match record must already be known, because
// it supplies the caption; without it the result is null and the caller leaves the room out of the
// match branch.
HTREEITEM CLeftViewEx::GetMatchItem(RoomRecord* room) {
  auto found = m_matchItems.find(room->matchId);
  if (found != m_matchItems.end()) return found->second;
  if (!g_pHallGlobal) return nullptr;
  MatchRecord* match = g_pHallGlobal->FindMatchRecord(static_cast<int>(room->matchId));
  if (!match) return nullptr;
  const CString caption(match->Name().c_str());
  const int image = GameImage(room);
  CSkinTreeCtrl& tree = GetSkinTree();
  HTREEITEM item = tree.InsertItem(caption, image, image, GetItemMatchGame(), TVI_FIRST);
  if (!item) return nullptr;
  // Only the low byte of the match id fits here: id 0x0105 is stored as 5. The full id is the key
  // in m_matchItems.
  tree.SetItemData(item, (static_cast<DWORD_PTR>(room->matchId & 0xFF) << 24) |
                             (static_cast<DWORD_PTR>(room->gameId) << 8) | kTreeKindMatch);
  m_matchItems[room->matchId] = item;
  return item;
}

// A game can stand under several groups, so the new captions go to each of its items and to the
// room below each one. The texts are fetched once, before the loop.
void CLeftViewEx::UpdateRoomCount(BYTE gameId, BYTE roomId) {
  if (!g_pCharServerConnection) return;
  m_captionsChanged = true;
  CSkinTreeCtrl& tree = GetSkinTree();
  const CString gameCaption =
      Counted(g_pCharServerConnection->GetGameName(gameId), g_pCharServerConnection->CountGamePlayers(gameId));
  const CString roomCaption(g_pCharServerConnection->GetRoomCaption(gameId, roomId).c_str());
  auto [first, last] = m_gameItems.equal_range(gameId);
  for (auto it = first; it != last; ++it) {
    tree.SetItemText(it->second, gameCaption);
    if (HTREEITEM room = FindTreeItemRoom(gameId, roomId, it->second)) tree.SetItemText(room, roomCaption);
  }
}

// Group 0 refreshes all captions; another value refreshes its own group's. The recent games are
// recounted on every call, since they can come from any group.
void CLeftViewEx::UpdateGroupCaptions(int group) {
  if (!g_pCharServerConnection) return;
  CSkinTreeCtrl& tree = GetSkinTree();
  auto groupCount = [](BYTE g) {
    // Starts at 0 so that a group for which nothing is written counts as empty.
    WORD n = 0;
    g_pCharServerConnection->CountGroupPlayers(g, &n);
    return n;
  };
  WORD recent = 0;
  if (g_pHallGlobal) g_pHallGlobal->CountRecentGamePlayers(&recent);
  if (GetItemRecentPlayGame()) tree.SetItemText(GetItemRecentPlayGame(), Counted("最近玩过的游戏", recent));
  if (group == 0 || group < 5) {
    WORD hot = 0;
    // The hot games caption is the sum of groups 1 to 4: counts of 10, 0, 5 and 7 show as 22.
    for (BYTE g = 1; g <= 4; ++g) hot = static_cast<WORD>(hot + groupCount(g));
    if (GetItemHotGame()) tree.SetItemText(GetItemHotGame(), Counted("热门棋牌", hot));
  }
  if ((group == 0 || group == 5) && GetItemEnterGame())
    tree.SetItemText(GetItemEnterGame(), Counted("休闲游戏", groupCount(5)));
  if ((group == 0 || group == 6) && GetItemVelmoraGame())
    tree.SetItemText(GetItemVelmoraGame(), Counted("Velmora游戏", groupCount(6)));
}

void CLeftViewEx::OnRoomChanged(const RoomChangedMessage& message) {
  if (!g_pHallGlobal) return;
  const uint32_t previous = message.previousMatchId;
  const uint32_t next = static_cast<uint32_t>(message.record.Id());
  g_pHallGlobal->RemoveMatchRecord(static_cast<int>(previous));
  g_pHallGlobal->AddMatchRecord(message.record);
  if (RoomRecord* room = g_pCharServerConnection->FindRoomByServerId(previous)) room->matchId = next;
  auto it = m_matchItems.find(previous);
  // The match records are already replaced at this point; a match without a tree item needs
  // nothing more.
  if (it == m_matchItems.end()) return;
  HTREEITEM item = it->second;
  GetSkinTree().SetItemText(item, CString(message.record.Name().c_str()));
  // The tree item stays and only its key changes, so the rooms below it keep their place. The
  // handle was copied out above because erasing ends the iterator.
  m_matchItems.erase(it);
  m_matchItems[next] = item;
}

void CLeftViewEx::OnRoomState(const RoomStateMessage& message) {
  CSkinTreeCtrl& tree = GetSkinTree();
  const CString caption(message.caption.c_str());
  auto [first, last] = m_gameItems.equal_range(message.gameId);
  for (auto it = first; it != last; ++it)
    if (HTREEITEM room = FindTreeItemRoom(message.gameId, message.roomId, it->second)) tree.SetItemText(room, caption);
  // The room may also be listed under a match, whose item is not in m_gameItems, so that branch is
  // looked up separately. Match id 0 means the room belongs to no match.
  RoomRecord* record = g_pCharServerConnection->FindRoom(message.gameId, message.roomId);
  if (!record || record->matchId == 0) return;
  auto match = m_matchItems.find(record->matchId);
  if (match == m_matchItems.end()) return;
  if (HTREEITEM room = FindTreeItemRoom(message.gameId, message.roomId, match->second)) tree.SetItemText(room, caption);
}

void CLeftViewEx::OnActivityPart(msg_header* msg, int size) {
  std::vector<ActivityRecord> records;
  // Earlier parts only fill the assembly; the stored activities stay untouched until the last part
  // completes the new list.
  if (!m_activityParts.AddPart(msg, size, records)) return;
  m_activities.clear();
  // The key is the record's position in the list, counted from 0. It goes into the tree item, and
  // OnTreeClick uses it to find the address again.
  for (size_t i = 0; i < records.size(); ++i) m_activities[static_cast<int>(i)] = records[i];
  // LoadIcon returns a shared icon, so it is not destroyed here, unlike the game icons.
  HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(kActivityIcon));
  bool hot = false, ktv = false;
  // Records of a group other than 0 or 1 stay in the map but get no tree item.
  for (const auto& [key, record] : m_activities) {
    HTREEITEM group = nullptr;
    if (record.group == 0) {
      group = GetItemHotActivity();
      hot = true;
    } else if (record.group == 1) {
      group = GetItemQoEnterKtv();
      ktv = true;
    }
    if (group) InsertTreeItemNetActivityInfo(CString(record.caption.c_str()), key, icon, group);
  }
  // Expanded once after the loop, when the branch has its children.
  if (hot) GetSkinTree().Expand(GetItemHotActivity(), TVE_EXPAND);
  if (ktv) GetSkinTree().Expand(GetItemQoEnterKtv(), TVE_EXPAND);
}

// Marks the room under each item of its game. The mask limits the change to the bold bit, so the
// item's other states survive.
void CLeftViewEx::SetRoomBold(BYTE gameId, BYTE roomId, bool bold) {
  CSkinTreeCtrl& tree = GetSkinTree();
  auto [first, last] = m_gameItems.equal_range(gameId);
  for (auto it = first; it != last; ++it)
    if (HTREEITEM room = FindTreeItemRoom(gameId, roomId, it->second))
      tree.SetItemState(room, bold ? TVIS_BOLD : 0, TVIS_BOLD);
}

// ---- game icons ----

void CLeftViewEx::RefreshGameIconAt(const CPoint& point) {
  UINT flags = 0;
  HTREEITEM item = GetSkinTree().HitTest(point, &flags);
  if (item && (flags & TVHT_ONITEM)) RefreshGameIcon(item, GameOf(GetSkinTree().GetItemData(item)));
}

// Takes the item of a room and changes the icon of its parent, the game's item. It acts only while
// the parent still shows kNotInstalledImage, so a game that already has its icon is not added to
// the image list again.
void CLeftViewEx::RefreshGameIcon(HTREEITEM item, BYTE gameId) {
  if (!item || !g_pCharServerConnection) return;
  CSkinTreeCtrl& tree = GetSkinTree();
  // The handle may have been kept since an earlier click, and the tree item may have been deleted
  // in the meantime, as OnDeskGameState does with a recent game.
  if (!tree.IsValid(item)) return;
  HTREEITEM parent = tree.GetParentItem(item);
  if (!parent) return;
  int image = 0, selected = 0;
  if (!tree.GetItemImage(parent, image, selected) || image != kNotInstalledImage) return;
  HICON icon = g_pCharServerConnection->GetGameIcon(gameId);
  if (!icon) return;
  int index = 0;
  AddIconInImageList(icon, index);
  ::DestroyIcon(icon);
  tree.SetItemImage(parent, index, index);
}

// ---- clicks ----

HTREEITEM CLeftViewEx::ItemAtMessage(CPoint* client) {
  // Uses the position stored with the message being handled, not the cursor's present one, which
  // may have moved on. `client` receives the point even when no item is hit.
  const DWORD pos = ::GetMessagePos();
  // The halves are signed: on a screen left of the main one x can be 0xFFF6, which must become -10
  // and not 65526.
  CPoint pt(static_cast<short>(pos & 0xFFFF), static_cast<short>(pos >> 16));
  CSkinTreeCtrl& tree = GetSkinTree();
  tree.ScreenToClient(&pt);
  if (client) *client = pt;
  UINT flags = 0;
  HTREEITEM item = tree.HitTest(pt, &flags);
  // HitTest can return an item for a point beside its text, so the flag is checked as well.
  return item && (flags & TVHT_ONITEM) ? item : nullptr;
}

CTreeViewEx* CLeftViewEx::RightView() {
  auto* splitter = dynamic_cast<CSplitterWndEx*>(GetParent());
  return splitter ? dynamic_cast<CTreeViewEx*>(splitter->GetSplitterWndInfo(1)) : nullptr;
}

// Does nothing when the view is not in a splitter with a web pane on the right, or when no site is
// configured.
void CLeftViewEx::NavigateRight(const std::string& path) {
  CTreeViewEx* right = RightView();
  const std::string site = tavolex::GetLobbyWebSite();
  if (right && !site.empty()) right->NavigateWebInMain(site + path);
}

LRESULT CLeftViewEx::OnTreeClick(WPARAM, LPARAM lParam) {
  // The flags ask for the sound to play in the background and to leave one that is already playing
  // alone.
  PlayLobbySound(IDW_LOBBY_CLICK, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP | SND_NOWAIT);
  if (lParam == 0) return 0;
  HTREEITEM item = ItemAtMessage();
  if (!item) return 0;
  CSkinTreeCtrl& tree = GetSkinTree();
  if (item == GetRootItemOfTree()) {
    NavigateRight(kRootPage);
    return 0;
  }
  const DWORD_PTR data = tree.GetItemData(item);
  const DWORD kind = static_cast<DWORD>(data & 0xFF);
  char page[64];
  std::snprintf(page, sizeof page, kGamePage, static_cast<int>(GameOf(data)));
  if (kind == kTreeKindGame) {
    tree.Expand(item, TVE_TOGGLE);
    NavigateRight(page);
  } else if (kind == kTreeKindRoom) {
    NavigateRight(page);
  } else if ((kind >= 3 && kind <= 8) || kind == 10) {
    // Items of these kinds have no page of their own; a click just opens or closes them.
    tree.Expand(item, TVE_TOGGLE);
  } else if (kind == kTreeKindActivity) {
    // The activity's key comes back from the top byte of the item data.
    auto it = m_activities.find(static_cast<int>((data >> 24) & 0xFF));
    CTreeViewEx* right = RightView();
    if (it != m_activities.end() && right) right->NavigateWebInMain(it->second.address);
  }
  return 0;
}

LRESULT CLeftViewEx::OnTreeDblClick(WPARAM, LPARAM) {
  CPoint client;
  HTREEITEM item = ItemAtMessage(&client);
  if (item) ChooseItem(item, client);
  return 0;
}

void CLeftViewEx::SelectGame(const CPoint& point) {
  UINT flags = 0;
  HTREEITEM item = GetSkinTree().HitTest(point, &flags);
  if (item && (flags & TVHT_ONITEM)) ChooseItem(item, point);
}

// Only the root and the rooms react to a double click. A room is entered at once if its game is
// ready; otherwise its item is remembered and OnGameReady finishes the work.
void CLeftViewEx::ChooseItem(HTREEITEM item, const CPoint& client) {
  if (item == GetRootItemOfTree()) {
    const std::string site = tavolex::GetLobbyWebSite();
    if (!site.empty()) CHelperMisc::OpenIE(site.c_str());
    return;
  }
  const DWORD_PTR data = GetSkinTree().GetItemData(item);
  if ((data & 0xFF) != kTreeKindRoom || !g_pCharServerConnection) return;
  const BYTE game = GameOf(data);
  const BYTE roomId = RoomOf(data);
  if (!g_pCharServerConnection->CheckRoomGame(game, roomId, TRUE, client.x, client.y)) {
    m_pendingRoomItem = item;
    return;
  }
  // The game has just passed the check, so a "not installed" icon on its item can now be replaced.
  RefreshGameIcon(item, game);
  RoomRecord* room = g_pCharServerConnection->FindRoom(game, roomId);
  // SendMessage returns only after OnRoomEntered has run, so the panes have been switched by then.
  if (EnterRoom(room)) SendMessage(WM_LEFTVIEW_ROOM_ENTERED, reinterpret_cast<WPARAM>(GetSafeHwnd()), reinterpret_cast<LPARAM>(room));
}

LRESULT CLeftViewEx::OnTreeRClick(WPARAM, LPARAM) {
  HTREEITEM item = ItemAtMessage();
  if (!item) return 0;
  const DWORD pos = ::GetMessagePos();
  const int x = static_cast<short>(pos & 0xFFFF), y = static_cast<short>(pos >> 16);
  CMenu menu;
  menu.CreatePopupMenu();
  const DWORD_PTR data = GetSkinTree().GetItemData(item);
  if (item == GetRootItemOfTree()) {
    // Clears the game left by an earlier menu, so that the game commands do not act on it.
    m_menuGameData = 0;
    menu.AppendMenu(MF_STRING, 32776, "官方网站");
    menu.AppendMenu(MF_STRING, 32778, "游戏商城");
    menu.AppendMenu(MF_STRING, 32780, "游戏充值");
    menu.AppendMenu(MF_SEPARATOR, 0, nullptr);
    menu.AppendMenu(MF_STRING, 32784, "保 险 箱");
    menu.AppendMenu(MF_STRING, 32787, "好友管理");
    menu.AppendMenu(MF_STRING, 32790, "个人设置");
  } else if ((data & 0xFF) == kTreeKindGame) {
    // Stored before the menu opens, because the command handlers get no item and read the game
    // from here.
    m_menuGameData = static_cast<DWORD>(data);
    menu.AppendMenu(MF_STRING, ID_LEFTVIEW_DOWNLOAD_GAME, "下载最新版本");
    menu.AppendMenu(MF_STRING | MF_GRAYED, ID_LEFTVIEW_KEEP_GAME, "收藏此游戏");
    menu.AppendMenu(MF_SEPARATOR, 0, nullptr);
    menu.AppendMenu(MF_STRING, ID_LEFTVIEW_GAME_RULES, "游戏规则");
    menu.AppendMenu(MF_STRING | MF_GRAYED, ID_LEFTVIEW_GAME_RANKING, "游戏排行");
  } else {
    return 0;
  }
  menu.TrackPopupMenu(TPM_RIGHTBUTTON, x, y, this);
  menu.DestroyMenu();
  return 0;
}

void CLeftViewEx::OnDownloadGame() {
  if (!g_pCharServerConnection) return;
  // A game is not updated while the user is in a room; the message asks them to leave it first.
  if (g_pCharServerConnection->GetRoomConnection()) {
    ::MessageBox(GetSafeHwnd(), kLeaveRoomToUpdate, nullptr, MB_OK);
    return;
  }
  if ((m_menuGameData & 0xFF) != kTreeKindGame) return;
  // Makes OnGameReady ignore the next ready message, because a download chosen from the menu is
  // not a wish to enter a room. It is set before the prompt, so it already holds if the message
  // comes during that call.
  m_retryRefused = true;
  g_pCharServerConnection->PromptGameDownload(GameOf(m_menuGameData), nullptr, 255, 255);
}

void CLeftViewEx::OnGameRules() {
  if ((m_menuGameData & 0xFF) != kTreeKindGame) return;
  char page[64];
  std::snprintf(page, sizeof page, kGamePage, static_cast<int>(GameOf(m_menuGameData)));
  NavigateRight(page);
}

// ---- entering a room ----

bool CLeftViewEx::EnterRoom(RoomRecord* room) {
  // Searches the parent chain for the main dialog, which does the entering, and needs the own
  // player for the user's number. False if either is missing, if there is no room, or if the
  // dialog refuses.
  if (!g_pCharServerConnection || !room) return false;
  CLudoraDlg* main = nullptr;
  for (CWnd* w = GetParent(); w && !main; w = w->GetParent()) main = dynamic_cast<CLudoraDlg*>(w);
  CRoomPlayer* own = g_pCharServerConnection->GetOwnPlayer();
  if (!main || !own) return false;
  return main->EnterRoom(own->m_info.uin, room);
}

LRESULT CLeftViewEx::OnGameReady(WPARAM, LPARAM lParam) {
  // The flag works once: this message is dropped, the next one is handled again.
  if (m_retryRefused) {
    m_retryRefused = false;
    return 0;
  }
  auto* room = reinterpret_cast<RoomRecord*>(lParam);
  // The icon is refreshed before the pending item is forgotten. The item may be null, which
  // RefreshGameIcon accepts.
  if (room) RefreshGameIcon(m_pendingRoomItem, room->gameId);
  m_pendingRoomItem = nullptr;
  if (!g_pCharServerConnection) {
    ::MessageBox(GetSafeHwnd(), kClickAgain, nullptr, MB_OK);
    return 0;
  }
  if (EnterRoom(room)) SendMessage(WM_LEFTVIEW_ROOM_ENTERED, reinterpret_cast<WPARAM>(GetSafeHwnd()), lParam);
  return 0;
}

// Tells the main dialog first and the right pane second that the room is open, then starts
// listening to the room. Returns 1 when there is no room connection to work with.
LRESULT CLeftViewEx::OnRoomEntered(WPARAM, LPARAM lParam) {
  if (!g_pHallGlobal || !g_pCharServerConnection) return 1;
  CHallRoomInfo* connection = g_pCharServerConnection->GetRoomConnection();
  if (!connection) return 1;
  const WPARAM self = reinterpret_cast<WPARAM>(GetSafeHwnd());
  CWnd* main = nullptr;
  for (CWnd* w = GetParent(); w && !main; w = w->GetParent())
    if (dynamic_cast<CLudoraDlg*>(w)) main = w;
  if (main) main->SendMessage(WM_HALL_ROOMVIEW, self, lParam);
  if (CTreeViewEx* right = RightView()) right->SendMessage(WM_LOBBY_ROOM_ENTERED_PANE, self, lParam);
  // The pane's answers may have left the room meanwhile.
  connection = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
  if (!connection) return 0;
  // These ids go into the room connection's own registry, under the notifier and not the view,
  // which is why they arrive in OnRecievedMessage.
  for (WORD id : kRoomIds) m_pNotifier->RegisterMessage(id, connection->GetNotifierRegistry());
  if (RoomRecord* room = connection->GetRoom()) UpdateGroupCaptions(g_pHallGlobal->FindGame(room->gameId)->group);
  return 0;
}

// ---- room notices ----

void CLeftViewEx::OnRecievedMessage(msg_header* msg, int size, void* a, void*) {
  if (!msg) return;
  const tavolex::MsgReader r(msg, size);
  switch (r.Id()) {
    case MSG_RS_DESK_GAME_STATE:
      // For this notice the first extra argument is the desk; without one there is nothing to
      // update.
      if (a) OnDeskGameState(msg, size, static_cast<CHallDeskInfo*>(a));
      break;
    case MSG_RS_LOGIN_ACK:
    case MSG_RS_PLAYER_LEAVE:
    case MSG_LOCAL_PLAYER_LIST_CHANGED:
      OnPlayerNotice(msg, size);
      break;
    case MSG_RS_ITEM_INFO:
      OnItemInfo(msg, size);
      break;
    default:
      break;
  }
}

// Refreshes the list entry of each player at the desk. If the own player sits there and the state
// is 0 or 2, the game is also recorded as recently played and its item in the recent branch is
// rebuilt.
void CLeftViewEx::OnDeskGameState(msg_header* msg, int size, CHallDeskInfo* desk) {
  const tavolex::MsgReader r(msg, size);
  if (!r.Fits(5, 1) || !g_pCharServerConnection || !g_pHallGlobal) return;
  const BYTE state = r.U8(5);
  CRoomPlayer* own = g_pCharServerConnection->GetOwnPlayer();
  CSkinTreeCtrl& tree = GetSkinTree();
  // Bounded by the desk's own chair count and by kMaxChairs, so a larger count cannot run past the
  // seat array.
  for (DWORD chair = 0; chair < desk->m_chairs && chair < static_cast<DWORD>(CHallDeskInfo::kMaxChairs); ++chair) {
    CRoomPlayer* player = desk->m_seated[chair];
    if (!player) continue;
    UpdatePlayerItem(player);
    if (!(state == 0 || state == 2) || !own || player->m_info.uin != own->m_info.uin || player->m_info.seated != 1)
      continue;
    RoomRecord* room = desk->m_pRoom ? desk->m_pRoom->GetRoom() : nullptr;
    if (!room) continue;
    const BYTE game = room->gameId;
    g_pHallGlobal->AddRecentGame(game);
    HTREEITEM recent = GetItemRecentPlayGame();
    auto [first, last] = m_gameItems.equal_range(game);
    // `last` stands for "no item in the recent branch yet".
    auto old = last;
    for (auto it = first; it != last; ++it)
      if (tree.GetParentItem(it->second) == recent) old = it;
    HTREEITEM item = nullptr;
    if (old != last) {
      tree.DeleteItem(old->second);
      // The map entry must go together with the tree item. Otherwise AddGameItem would still come
      // across the deleted handle while looking for an existing item.
      m_gameItems.erase(old);
      // Inserted anew instead of kept, because AddRecentGame may have changed the game's index and
      // with it the item's place.
      item = AddGameItem(room, recent);
      tree.Expand(item, TVE_EXPAND);
    } else {
      item = AddGameItem(room, recent);
    }
    if (!item) continue;
    // The new item starts without children, so all known rooms of the game are inserted under it
    // again.
    auto [rf, rl] = g_pCharServerConnection->Rooms().equal_range(game);
    for (auto it = rf; it != rl; ++it)
      InsertTreeItemRoom(&tree, game, it->second->roomId,
                         CString(g_pCharServerConnection->GetRoomCaption(game, it->second->roomId).c_str()), item);
  }
}
