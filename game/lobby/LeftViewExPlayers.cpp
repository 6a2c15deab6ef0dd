// The left pane's room player list: its columns by the room's currency, a
// player's row, the order of the rows, their colours, the room notices it
// follows, and the player menu with its commands.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/DeskPlayerMenu.h"
#include "game/lobby/DeskView.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/ImMessage.h"
#include "game/lobby/ItemShop.h"
#include "game/lobby/LeftViewEx.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LobbySound.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/MessageHandleDlg.h"
#include "game/lobby/PlayerRecords.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/GbkText.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/MessagePos.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinConst.h"

namespace {

// One column of the silver set as the list is made: string id, text, width.
struct ColumnText {
  UINT id;
  const char* text;
  int width;
};
// The order here fixes the column numbers used elsewhere: 0 to 2 hold pictures, 3 the name, 4 the
// player's number, 5 and 6 the currency and its level, 10 and 11 the points and their level.
// FindPlayerRow, SwitchColumns, FillPlayerRow and ComparePlayers use these numbers as literals, so
// a column moved here must be moved there too.
const ColumnText kColumns[] = {
    {266, " ", 20},        {267, " ", 20},        {268, " ", 20},         {30063, "昵称", 65},   {262, "游戏ID", 55},
    {30065, "银子", 40},   {30064, "财富等级", 65}, {30062, "状态", 40},   {32894, "经验等级", 60}, {32895, "魅力值", 65},
    {30067, "积分", 40},   {1032, "积分等级", 60},  {30071, "桌号", 40},   {30068, "对局次数", 60}, {30072, "赢", 40},
    {30073, "输", 40},     {30074, "和", 40},      {30075, "胜率", 60},   {30069, "断线率", 60}};
// SwitchColumns puts these headings in directly, without the string id lookup that
// InsertPlayerColumns makes for the first set.
constexpr const char* kSilverText = "银子";
constexpr const char* kWealthText = "财富等级";
constexpr const char* kPointsText = "积分";
constexpr const char* kPointsLevelText = "积分等级";
constexpr const char* kStarsText = "星豆";
constexpr const char* kStarsLevelText = "星豆等级";

// The list's pictures.
constexpr int kNoPicture = -1;
// The last of the twelve pictures in the strip, counted from 0.
constexpr int kFlagPicture = 11;

// The number put in here is counted from 1, so callers add 1 to the desk index.
constexpr const char* kViewDeskText = "查看所在桌子【第 %d 桌】";
constexpr const char* kWanderingText = "正在房间里游荡...";

// Null without a server connection, so callers test the result before each use.
CHallRoomInfo* CurrentRoom() { return g_pCharServerConnection ? g_pCharServerConnection->PeekRoomConnection() : nullptr; }

// The search starts at the parent, so a main window passed in itself is not found. Null when no
// ancestor is the main window, for instance when the view is hosted elsewhere.
CLudoraDlg* MainOf(CWnd* w) {
  for (CWnd* p = w ? w->GetParent() : nullptr; p; p = p->GetParent())
    if (auto* main = dynamic_cast<CLudoraDlg*>(p)) return main;
  return nullptr;
}

// A record alone does not make a friend: its kind must be 0. Players with a record of another kind
// are treated here like strangers.
bool IsLobbyFriend(uint32_t uin) {
  const FriendRecord* buddy = g_pCharServerConnection ? g_pCharServerConnection->FindFriend(uin) : nullptr;
  return buddy && buddy->kind == 0;
}

// Kinds 2 and 12 share picture 7; a kind not listed gets no picture at all.
int VipPicture(BYTE kind) {
  if (kind == 2 || kind == 12) return 7;
  if (kind == 22) return 8;
  if (kind == 32) return 9;
  return kNoPicture;
}

// The title's place in the table plus one is the picture: "副董事长" gives 1 and "玉帝" gives 6. A title
// not in the table gives picture 0, not an empty cell, so the texts must match those of
// GetMoneyLevelString exactly.
int WealthPicture(const std::string& title) {
  static const char* const kTitles[] = {"副董事长", "董事长", "赌王", "赌圣", "赌神", "玉帝"};
  for (int i = 0; i < 6; ++i)
    if (title == kTitles[i]) return i + 1;
  return 0;
}

// Each bound belongs to the higher step: 9999999 gives picture 0 and 10000000 gives picture 1.
// Below 5000000 the cell stays without a picture. The steps must stay in rising order because the
// first match wins.
int StarsPicture(int64_t silver) {
  if (silver < 5000000) return kNoPicture;
  if (silver < 10000000) return 0;
  if (silver < 30000000) return 1;
  if (silver < 60000000) return 2;
  if (silver < 100000000) return 3;
  if (silver < 300000000) return 4;
  if (silver < 500000000) return 5;
  return 6;
}

std::string Number(long long value) { return std::to_string(value); }

// Without games the rate is 0.00%, which avoids a division by zero. Multiplying by 100.0 first
// makes the sum a floating one: 3 of 8 games gives "37.50%".
std::string Rate(uint32_t part, uint32_t games) {
  char text[32];
  std::snprintf(text, sizeof text, "%4.2f%%", games ? part * 100.0 / games : 0.0);
  return text;
}

// Whole percentage points: rates less than one point apart within the same
// point compare equal, and the order stays a strict weak one.
long long RatePoints(uint32_t part, uint32_t games) {
  // The cast cuts off the fraction: 2 of 3 and 199 of 300 both give 66 and compare equal, though
  // the cells show 66.67% and 66.33%. A tolerance between two raw rates would not be transitive,
  // which a sort needs.
  return games ? static_cast<long long>(part * 100.0 / games) : 0;
}

// Needs only operator<, and compares instead of subtracting, so unsigned numbers cannot wrap
// around to the wrong sign.
template <class T>
int Compare(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// strcasecmp promises only the sign of its result, so it is brought to -1, 0 or 1, the same range
// as Compare. ComparePlayers can then negate either result alike.
int CompareText(const std::string& a, const std::string& b) {
  const int r = ::strcasecmp(a.c_str(), b.c_str());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// The order of the tests matters: somebody at a desk without a seat is a watcher, and shows "看"
// even while that desk is playing. The ready mark counts only when neither desk case applies.
std::string StateText(const CRoomPlayer* p) {
  if (p->m_pDesk && p->m_info.seated == 0) return "看";
  if (p->m_pDesk && p->m_pDesk->m_playing) return "玩";
  if (p->m_info.ready) return "等";
  return "";
}

// Desks are counted from 0 inside and from 1 on screen, so index 0 shows "1". A player without a
// desk gets an empty cell.
std::string DeskText(const CRoomPlayer* p) {
  return p->m_pDesk ? Number(static_cast<long long>(GetPlayerDeskIndex(p)) + 1) : std::string();
}

// Registers both menus once per process, however often a menu is opened. The "name" and "position"
// entries are placeholders whose texts OnListRClick replaces for the chosen player.
void RegisterListMenus() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Id 0 marks an entry that sends no command of its own; this one becomes the submenu whose ids
    // OnPresent handles.
    MenuItemTemplate presents{0, "使用道具", 0, {}};
    for (const auto& [id, text] : std::vector<std::pair<UINT, const char*>>{{ID_LIST_PRESENT, "赠送玫瑰："},
                                                                             {ID_LIST_ROSE_11, "11朵：一心一意"},
                                                                             {ID_LIST_ROSE_22, "22朵：双双对对"},
                                                                             {ID_LIST_ROSE_99, "99朵：天长地久"},
                                                                             {ID_LIST_ROSE_365, "365朵：想你的365天"},
                                                                             {ID_LIST_ROSE_MORE, "更多选择。。。"},
                                                                             {ID_LIST_EGG, "扔鸡蛋：糗死你"}})
      presents.items.push_back({id, text, 0, {}});
    MenuItemTemplate players{0, "players", 0, {}};
    players.items = {{ID_LIST_NAME, "name", 0, {}},        {ID_LIST_VIEW_DESK, "position", 0, {}},
                     {ID_LIST_CALL, "呼叫", 0, {}},         {ID_LIST_CHAT, "聊天", 0, {}},
                     {ID_LIST_INVITE, "邀请加入", 0, {}},   presents,
                     {ID_LIST_ADD_FRIEND, "加为好友", 0, {}}, {ID_LIST_BLACKLIST, "加入黑名单", 0, {}}};
    // The chat entry here has its own id, ID_LIST_GM_CHAT, and there is no present submenu. Code
    // that changes entries by id in OnListRClick therefore meets ids that this menu lacks.
    MenuItemTemplate gm{0, "gm", 0, {}};
    gm.items = {{ID_LIST_NAME, "name", 0, {}},
                {ID_LIST_VIEW_DESK, "position", 0, {}},
                {ID_LIST_GM_NOTICE, "所有房间GM公告", 0, {}},
                {ID_LIST_GM_KICK, "踢掉该玩家", 0, {}},
                {ID_LIST_GM_BAN, "封该玩家帐号", 0, {}},
                {ID_LIST_GM_CAPTION, "大厅滚动字幕", 0, {}},
                {ID_LIST_ROOM_CONFIG, "修改房间配置", 0, {}},
                {ID_LIST_CALL, "呼叫", 0, {}},
                {ID_LIST_GM_CHAT, "聊天", 0, {}},
                {ID_LIST_INVITE, "邀请加入", 0, {}},
                {ID_LIST_ADD_FRIEND, "加为好友", 0, {}},
                {ID_LIST_BLACKLIST, "加入黑名单", 0, {}}};
    plat::ui::RegisterMenuTemplate(nullptr, IDR_LEFTVIEW_PLAYER_MENU, {players});
    plat::ui::RegisterMenuTemplate(nullptr, IDR_LEFTVIEW_GM_MENU, {gm});
  });
}

// The list's twelve pictures live in the program folder's res/ludora/.
void RegisterListPictures() {
  // An early return also uses up the once flag, so a folder whose path has no GBK form is not
  // tried a second time.
  static std::once_flag once;
  std::call_once(once, [] {
    std::string folder;
    if (!plat::Utf8ToGbk(plat::ProgramFolder() + "/res/ludora/", folder)) return;
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, IDB_LEFTVIEW_PLAYER_PICTURES,
                                   folder + std::to_string(IDB_LEFTVIEW_PLAYER_PICTURES) + ".bmp");
  });
}

// "RGB(r,g,b)" of [LeftResIn2ndHall] `key` of the skin file; false when
// missing or unreadable.
bool SkinRgb(const char* key, COLORREF* colour) {
  // Without a skin, or when fewer than three numbers are read, *colour is left untouched, so the
  // caller may set a default beforehand.
  if (!g_pHallSkin) return false;
  char text[128] = {};
  ::GetPrivateProfileStringA("LeftResIn2ndHall", key, "", text, sizeof text, g_pHallSkin->GetSkinIniPath().c_str());
  int r = 0, g = 0, b = 0;
  if (std::sscanf(text, "RGB(%d,%d,%d)", &r, &g, &b) != 3) return false;
  *colour = RGB(r, g, b);
  return true;
}

}  // namespace

// ---- set-up ----

void CLeftViewEx::CreatePlayerList() {
  // The 10 by 10 rectangle is only a start size, and the list is hidden straight after creation.
  // It has to exist before SetUpPlayerList and InsertPlayerColumns work on it.
  m_playerList.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, CRect(0, 0, 10, 10), this,
                      IDC_LEFTVIEW_PLAYER_LIST);
  m_playerList.ShowWindow(SW_HIDE);
  if (g_pHallSkin) {
    char text[128] = {};
    ::GetPrivateProfileStringA("LeftResIn2ndHall", "PlayerListRect", "", text, sizeof text,
                               g_pHallSkin->GetSkinIniPath().c_str());
    // Margins that the skin does not give keep their former values, since sscanf writes only the
    // fields it could read: "4,8" changes the first two and leaves the others.
    std::sscanf(text, "%d,%d,%d,%d", &m_listMargins[0], &m_listMargins[1], &m_listMargins[2], &m_listMargins[3]);
  }
}

// Each colour is set only if the skin names it; otherwise the list keeps what it had.
void CLeftViewEx::SetUpPlayerList() {
  COLORREF colour = 0;
  if (SkinRgb("PlayerListBkColor", &colour)) m_playerList.SetBkColor(colour);
  if (SkinRgb("PlayerListTextBkColor", &colour)) {
    // The class-qualified call sets the colour in the underlying control, while the field below
    // holds it for the skinned list. Both must change together.
    m_playerList.CListCtrl::SetTextBkColor(colour);
    m_playerList.m_clrTextBk = colour;
  }
  if (SkinRgb("PlayerListTextColor", &colour)) {
    m_playerList.CListCtrl::SetTextColor(colour);
    m_playerList.m_clrText = colour;
  }
  if (SkinRgb("HighLightTextColor", &colour)) m_playerList.m_clrHighlightText = colour;
  if (SkinRgb("HighLightTextBkColor", &colour)) m_playerList.m_clrHighlightTextBk = colour;
  if (g_pHallSkin) m_listScrollBar.Initialize(g_pHallSkin->GetSkinPath().c_str());
  m_playerList.SetScrollBar(&m_listScrollBar);
}

bool CLeftViewEx::InsertPlayerColumns() {
  const std::string header = g_pHallSkin ? g_pHallSkin->GetSkinFilePath("PlayerListHeader.bmp") : "PlayerListHeader.bmp";
  std::string native, path;
  // If either conversion of the path fails, the unconverted path is tried as it stands.
  if (!plat::NativePath(header, native) || !plat::Utf8ToGbk(native, path)) path = header;
  // Without the header picture the set-up stops here, before a column is made, and
  // SetUpPlayerListOnly passes the failure on.
  if (!m_headerBitmap.LoadFromFile(path.c_str())) return false;
  m_playerList.SetHeaderBitmap(&m_headerBitmap);
  // Inserts the full silver set of 19 columns. SwitchColumns later edits this layout in place, so
  // m_columnSet has to say silver while it stands.
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
    m_playerList.InsertColumn(i, LobbyString(kColumns[i].id, kColumns[i].text).c_str(), LVCFMT_LEFT, kColumns[i].width);
  DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES;
  // When no main window is found, the system counts as XP or later and double buffering is turned
  // on.
  if (CLudoraDlg* main = MainOf(this); !main || main->IsWindowsXPOrLater()) extended |= LVS_EX_DOUBLEBUFFER;
  m_playerList.SetExtendedStyle(extended);
  m_playerList.ModifyStyle(0, LVS_SHOWSELALWAYS);
  // The static callback gets this view back as its first argument, so the pointer must stay valid
  // for as long as the list draws rows.
  m_playerList.SetRowColourCallback(&CLeftViewEx::GetRowColourCallback, this);
  m_playerList.ShowWindow(SW_HIDE);
  return true;
}

void CLeftViewEx::AttachListPictures() {
  RegisterListPictures();
  CBitmap strip;
  // A missing strip only leaves the list without pictures; the set-up still counts as successful.
  if (!strip.LoadBitmap(IDB_LEFTVIEW_PLAYER_PICTURES)) return;
  m_listPictures.DeleteImageList();
  if (!m_listPictures.Create(16, 16, ILC_COLOR24 | ILC_MASK, 12, 0)) return;
  // Magenta is the colour that turns transparent; the strip is cut into pictures of 16 by 16.
  m_listPictures.Add(&strip, RGB(255, 0, 255));
  m_playerList.SetImageList(&m_listPictures, LVSIL_SMALL);
}

// The order is fixed: the window first, then its colours and scroll bar, then the columns, then
// the pictures. False means that the header picture could not be loaded, and the list then has no
// columns.
bool CLeftViewEx::SetUpPlayerListOnly() {
  CreatePlayerList();
  SetUpPlayerList();
  if (!InsertPlayerColumns()) return false;
  AttachListPictures();
  return true;
}

// ---- columns ----

void CLeftViewEx::SwitchColumns(int set) {
  CSkinListCtrl& list = m_playerList;
  const int from = m_columnSet;
  if (set == from) return;
  if (set == kColumnSetSilver) {
    // Removing column 5 moves column 6 into its place, so deleting 5 twice removes the pair.
    list.DeleteColumn(5);
    list.DeleteColumn(5);
    list.InsertColumn(5, kSilverText, LVCFMT_LEFT, 60);
    list.InsertColumn(6, kWealthText, LVCFMT_LEFT, 65);
    // Once the currency pair is back at 5 and 6, the places 10 and 11 lie just after "魅力值", where
    // the silver set keeps its points.
    list.InsertColumn(10, kPointsText, LVCFMT_LEFT, 60);
    list.InsertColumn(11, kPointsLevelText, LVCFMT_LEFT, 65);
  } else if (set == kColumnSetPoints) {
    if (from == kColumnSetSilver) {
      list.InsertColumn(5, kPointsText, LVCFMT_LEFT, 60);
      list.InsertColumn(6, kPointsLevelText, LVCFMT_LEFT, 65);
      // The two insertions pushed the silver pair from 5 and 6 to 7 and 8, so it is removed at 7.
      list.DeleteColumn(7);
      list.DeleteColumn(7);
      // With the silver pair gone, the old points pair is back at 10 and 11; it goes because
      // points now stand at 5 and 6.
      list.DeleteColumn(10);
      list.DeleteColumn(10);
    } else {
      list.DeleteColumn(5);
      list.DeleteColumn(5);
      list.InsertColumn(5, kPointsText, LVCFMT_LEFT, 60);
      list.InsertColumn(6, kPointsLevelText, LVCFMT_LEFT, 65);
    }
  } else {
    list.DeleteColumn(5);
    list.DeleteColumn(5);
    list.InsertColumn(5, kStarsText, LVCFMT_LEFT, 60);
    list.InsertColumn(6, kStarsLevelText, LVCFMT_LEFT, 65);
    if (from == kColumnSetSilver) {
      // Stars replaced silver one for one, so the points pair still stands at 10 and 11. Coming
      // from the points set there is no such pair, and these deletions would hit the desk and
      // games columns.
      list.DeleteColumn(10);
      list.DeleteColumn(10);
    }
  }
  // Recorded last, since the branches above depend on the former set; ComparePlayers reads it to
  // find the key of a column.
  m_columnSet = set;
}

// ---- rows ----

int CLeftViewEx::FindPlayerRow(uint32_t uin) {
  const CString number(Number(uin).c_str());
  for (int row = 0; row < m_playerList.GetItemCount(); ++row)
    if (m_playerList.GetItemText(row, 4) == number) return row;
  return -1;
}

int CLeftViewEx::RemovePlayerRow(uint32_t uin) {
  // The number always formats to a text; the empty case stays for callers.
  const int row = FindPlayerRow(uin);
  // A player without a row is no error: the result is 0 either way.
  if (row >= 0) m_playerList.DeleteItem(row);
  return 0;
}

int CLeftViewEx::HasPlayerRow(uint32_t uin) { return FindPlayerRow(uin) >= 0 ? 1 : 0; }

void CLeftViewEx::DeleteAllPlayerItems() {
  // The list window may not exist yet or no longer, and then there is nothing to delete.
  if (m_playerList.GetSafeHwnd()) m_playerList.DeleteAllItems();
}

// Refreshes the player's row, or adds one and sorts the list. Null is accepted, so the result of a
// failed FindPlayer can be passed straight in.
void CLeftViewEx::UpdatePlayerItem(CRoomPlayer* player) {
  if (!player || !m_playerList.GetSafeHwnd()) return;
  // Each update also widens columns narrower than 16 to 20, so that a column dragged shut can be
  // seen again.
  for (int col = 0; col < m_playerList.GetColumnCount(); ++col)
    if (m_playerList.GetColumnWidth(col) < 16) m_playerList.SetColumnWidth(col, 20);
  const int row = FindPlayerRow(player->m_info.uin);
  if (row >= 0) {
    // An existing row is rewritten where it stands and not sorted again, so changed values do not
    // move it until the next sort.
    FillPlayerRow(row, player, true);
    return;
  }
  FillPlayerRow(0, player, false);
  // The list sorts again by the last clicked column, in the direction of the
  // last sort: the handler flips the direction back.
  m_descending = !m_descending;
  NMLISTVIEW nm;
  nm.hdr.hwndFrom = m_playerList.GetSafeHwnd();
  nm.hdr.idFrom = IDC_LEFTVIEW_PLAYER_LIST;
  nm.hdr.code = LVN_COLUMNCLICK;
  nm.iSubItem = m_sortColumn;
  // SendMessage returns only after the handler has run, so the structure on the stack lives long
  // enough.
  SendMessage(WM_NOTIFY, IDC_LEFTVIEW_PLAYER_LIST, reinterpret_cast<LPARAM>(&nm));
}

// Writes a player's cells for the room's currency. With update false the row argument is ignored
// and a new row is made at the top; with update true the row must be one that FindPlayerRow
// returned.
void CLeftViewEx::FillPlayerRow(int row, CRoomPlayer* player, bool update) {
  if (!player) return;
  CSkinListCtrl& list = m_playerList;
  const user_full_info& info = player->m_info;
  if (!update) {
    row = list.InsertItem(0, "", VipPicture(info.userKind));
    if (row < 0) return;
    // The sort gets this item data, not the row index, so ComparePlayers can look the player up by
    // number wherever his row stands.
    list.SetItemData(row, info.uin);
  } else {
    list.SetItemText(row, 0, "");
  }
  CHallRoomInfo* room = CurrentRoom();
  // Outside a room the value is -1, which matches no set and leads to the short row below.
  const int set = room ? room->m_scoringUnit : -1;
  if (set != kColumnSetPoints && set != kColumnSetSilver && set != kColumnSetStars) {
    // Without a known currency the row still carries the player's number,
    // so that the next update finds it instead of adding another row.
    list.SetItemText(row, 4, Number(info.uin).c_str());
    return;
  }
  // The layout has to match the room before the cells are written, because the texts below are
  // placed by column number alone.
  if (set != m_columnSet) SwitchColumns(set);

  // Puts a picture and an empty text into a cell in one call. The const_cast is there because
  // pszText is not const.
  auto picture = [&](int col, int image) {
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = col;
    item.pszText = const_cast<LPSTR>("");
    item.iImage = image;
    list.SetItem(&item);
  };
  if (info.listIcon)
    picture(1, kFlagPicture);
  else
    list.SetItemText(row, 1, "");
  if (set == kColumnSetSilver)
    picture(2, WealthPicture(room->GetMoneyLevelString(info.silver)));
  else if (set == kColumnSetPoints)
    list.SetItemText(row, 2, "");
  else
    picture(2, StarsPicture(info.silver));

  // Draws count as games too, so they lower the win rate: 5 wins, 3 losses and 2 draws give
  // 50.00%.
  const uint32_t games = info.wins + info.losses + info.draws;
  char level[32];
  std::snprintf(level, sizeof level, "%d级", GetPlayerLevel(player));
  // The texts are collected in column order starting at column 3, so each push must follow the
  // order that SwitchColumns made. The silver set yields 16 texts for columns 3 to 18, the other
  // two yield 14 for columns 3 to 16.
  std::vector<std::string> texts = {GetPlayerName(player), Number(info.uin)};
  if (set == kColumnSetSilver) {
    texts.push_back(Number(info.silver));
    texts.push_back(room->GetMoneyLevelString(info.silver));
  } else if (set == kColumnSetPoints) {
    texts.push_back(Number(info.points));
    texts.push_back(room->GetBonusLevelString(info.points));
  } else {
    // In the stars set the amount comes from m_tokens, while the level and the picture in column 2
    // are worked out from the silver.
    texts.push_back(Number(player->m_tokens));
    texts.push_back(room->GetMoneyLevelString(info.silver));
  }
  texts.push_back(StateText(player));
  texts.push_back(level);
  texts.push_back(Number(info.charm));
  if (set == kColumnSetSilver) {
    texts.push_back(Number(info.points));
    texts.push_back(room->GetBonusLevelString(info.points));
  }
  texts.push_back(DeskText(player));
  texts.push_back(Number(games));
  texts.push_back(Number(info.wins));
  texts.push_back(Number(info.losses));
  texts.push_back(Number(info.draws));
  texts.push_back(Rate(info.wins, games));
  texts.push_back(Rate(info.disconnects, games));
  // The 3 skips the picture columns, which were filled above.
  for (size_t i = 0; i < texts.size(); ++i) list.SetItemText(row, static_cast<int>(i) + 3, texts[i].c_str());
}

// ---- order ----

int CLeftViewEx::ComparePlayers(uint32_t a, uint32_t b, int column) {
  CHallRoomInfo* room = CurrentRoom();
  if (!room) return 0;
  CRoomPlayer* pa = room->FindPlayer(a);
  CRoomPlayer* pb = room->FindPlayer(b);
  // Rows of players who left compare equal to every other row: an answer
  // that favoured one side both ways would let the sort run off its rows.
  if (!pa || !pb) return 0;
  const CRoomPlayer* own = room->GetOwnPlayer();
  // Stays 0 while the own player is unknown, so no player with a real number is moved to the top.
  const uint32_t self = own ? own->m_info.uin : 0;
  if (a == self || b == self) return a == b ? 0 : (a == self ? -1 : 1);
  const bool fa = IsLobbyFriend(a), fb = IsLobbyFriend(b);
  if (fa != fb) return fa ? -1 : 1;
  const BYTE va = GetPlayerVipType(pa), vb = GetPlayerVipType(pb);
  if ((va == 2) != (vb == 2)) return va == 2 ? -1 : 1;
  // The tests above have returned unless both players agree on friendship and on type 2, so
  // looking at a alone speaks for both. Among friends the higher VIP type comes first.
  if (fa || va == 2) {
    if (va != vb) return va > vb ? -1 : 1;
  }
  int key = 0;
  // Keys are counted from the name column, so column 3 is key 0 and the picture columns become
  // negative and reach the default.
  const int c = column - 3;
  const user_full_info& ia = pa->m_info;
  const user_full_info& ib = pb->m_info;
  const uint32_t ga = ia.wins + ia.losses + ia.draws, gb = ib.wins + ib.losses + ib.draws;
  // In the stars set no case is reached and the key stays 0, so there only the fixed groups order
  // the rows.
  if (m_columnSet == kColumnSetSilver || m_columnSet == kColumnSetPoints) {
    const bool silver = m_columnSet == kColumnSetSilver;
    // The points set has no points columns after "魅力值": its keys from
    // there on are those of the silver set two places on.
    const int k = (!silver && c >= 7) ? c + 2 : c;
    switch (k) {
      case 0: key = CompareText(GetPlayerName(pa), GetPlayerName(pb)); break;
      case 1: key = Compare(ia.uin, ib.uin); break;
      case 2: key = silver ? Compare(ia.silver, ib.silver) : Compare(ia.points, ib.points); break;
      case 3:
        // Levels are compared by their titles as text, not by the amounts behind them.
        key = silver ? CompareText(room->GetMoneyLevelString(ia.silver), room->GetMoneyLevelString(ib.silver))
                     : CompareText(room->GetBonusLevelString(ia.points), room->GetBonusLevelString(ib.points));
        break;
      case 7: key = Compare(ia.points, ib.points); break;
      case 8: key = CompareText(room->GetBonusLevelString(ia.points), room->GetBonusLevelString(ib.points)); break;
      case 9: key = Compare(GetPlayerDeskIndex(pa), GetPlayerDeskIndex(pb)); break;
      case 10: key = Compare(ga, gb); break;
      case 11: key = Compare(ia.wins, ib.wins); break;
      case 12: key = Compare(ia.losses, ib.losses); break;
      case 13: key = Compare(ia.draws, ib.draws); break;
      case 14: key = Compare(RatePoints(ia.wins, ga), RatePoints(ib.wins, gb)); break;
      case 15: key = Compare(RatePoints(ia.disconnects, ga), RatePoints(ib.disconnects, gb)); break;
      default: key = 0; break;  // the picture columns, state, level and charm have no key
    }
  }
  // The keys are -1, 0 or 1, so negating them cannot overflow, and ties stay ties.
  return m_descending ? -key : key;
}

// a and b are the item data that FillPlayerRow stored, the players' numbers; view is the pointer
// that SortPlayers handed over.
int CLeftViewEx::ComparePlayerRows(LPARAM a, LPARAM b, LPARAM view) {
  return reinterpret_cast<CLeftViewEx*>(view)->ComparePlayers(static_cast<uint32_t>(a), static_cast<uint32_t>(b),
                                                              reinterpret_cast<CLeftViewEx*>(view)->m_sortColumn);
}

// The column must be stored before the sort, because ComparePlayerRows reads it from the view.
void CLeftViewEx::SortPlayers(int column) {
  m_sortColumn = column;
  m_playerList.SortItems(&CLeftViewEx::ComparePlayerRows, reinterpret_cast<DWORD_PTR>(this));
  // Turned round after each sort, so the next click runs the other way, even on another column.
  // Starting from false, the first click sorts upwards and the second downwards. The field thus
  // holds the direction of the next sort, not of the last one.
  m_descending = !m_descending;
}

// Here the notification structure arrives in wParam.
LRESULT CLeftViewEx::OnListColumnClick(WPARAM wParam, LPARAM) {
  const auto* nm = reinterpret_cast<const NMLISTVIEW*>(wParam);
  if (nm) SortPlayers(nm->iSubItem);
  return 0;
}

// Takes the same click as a WM_NOTIFY handler; only iSubItem is read, which is why
// UpdatePlayerItem can fill in so little of the structure.
void CLeftViewEx::OnListNotifyColumnClick(NMHDR* hdr, LRESULT* result) {
  const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
  if (nm) SortPlayers(nm->iSubItem);
  if (result) *result = 0;
}

// ---- colours ----

BOOL CLeftViewEx::GetRowColour(int row, bool* own, COLORREF* colour) {
  CHallRoomInfo* room = CurrentRoom();
  if (!room || !g_pCharServerConnection) return FALSE;
  const uint32_t uin = static_cast<uint32_t>(std::strtoul(m_playerList.GetItemText(row, 4).GetString(), nullptr, 10));
  // Only ever set to true, and even when the result is FALSE, so the caller must clear it first.
  if (own && room->GetOwnPlayer() && room->GetOwnPlayer()->m_info.uin == uin) *own = true;
  CLudoraDlg* main = MainOf(this);
  if (!main) return FALSE;
  // The blacklist is asked before the friends, so a player on both lists gets the enemy colour.
  if (g_pCharServerConnection->IsEnemy(uin)) {
    if (colour) *colour = main->GetSkinColor("EnemyColor");
    return TRUE;
  }
  if (IsLobbyFriend(uin)) {
    if (colour) *colour = main->GetSkinColor("FriendColor");
    return TRUE;
  }
  return FALSE;
}

// The list calls a plain function, so the view travels as a void pointer; a null one means normal
// colours.
BOOL CLeftViewEx::GetRowColourCallback(void* view, int row, bool* own, COLORREF* colour) {
  return view ? static_cast<CLeftViewEx*>(view)->GetRowColour(row, own, colour) : FALSE;
}

// ---- room notices ----

void CLeftViewEx::OnPlayerNotice(msg_header* msg, int size) {
  const tavolex::MsgReader r(msg, size);
  switch (r.Id()) {
    case MSG_RS_LOGIN_ACK: {
      if (!r.Fits(8, 4)) return;
      const uint32_t uin = r.U32(8);
      // Two values are no players but brackets: 0 stops redrawing before a run of players and
      // 0xFFFFFFFF starts it again. This spares a repaint for every row added in between.
      if (uin == 0) {
        m_playerList.SetRedraw(FALSE);
      } else if (uin == 0xFFFFFFFFu) {
        m_playerList.SetRedraw(TRUE);
      } else if (CHallRoomInfo* room = CurrentRoom()) {
        UpdatePlayerItem(room->FindPlayer(uin));
      }
      return;
    }
    case MSG_RS_PLAYER_LEAVE:
      // In this message the number stands right behind the four-byte header, not at offset 8.
      if (r.Fits(4, 4)) RemovePlayerRow(r.U32(4));
      return;
    case MSG_LOCAL_PLAYER_LIST_CHANGED:
      // No row changes here. A repaint is enough after a blacklist change, because GetRowColour
      // looks up the enemies and friends itself.
      m_playerList.Invalidate(TRUE);
      m_playerList.UpdateWindow();
      return;
    default:
      return;
  }
}

// ---- the player menu ----

LRESULT CLeftViewEx::OnMeasureMenu(WPARAM, LPARAM lParam) { return CDeskPlayerMenu::OnMeasureItem(this, lParam); }
LRESULT CLeftViewEx::OnDrawMenu(WPARAM, LPARAM lParam) { return CDeskPlayerMenu::OnDrawItem(this, lParam); }

// Opens the menu for the selected row: finds the player, loads the GM or the normal menu, fills in
// its texts, greys what does not apply and shows it. Returns 0 when a menu was shown and 1 when
// there was nothing to show it for.
LRESULT CLeftViewEx::OnListRClick(WPARAM, LPARAM) {
  const int row = m_playerList.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0 || !g_pCharServerConnection) return 1;
  const uint32_t uin = static_cast<uint32_t>(std::strtoul(m_playerList.GetItemText(row, 4).GetString(), nullptr, 10));
  CHallRoomInfo* room = g_pCharServerConnection->GetRoomConnection();
  CRoomPlayer* target = room ? room->FindPlayer(uin) : nullptr;
  // The row can outlast the player, so a number that the room no longer knows opens no menu.
  if (!target) return 1;
  const bool gm = room->IsSelfGm();
  RegisterListMenus();
  if (!m_playerMenu.LoadMenuA(gm ? IDR_LEFTVIEW_GM_MENU : IDR_LEFTVIEW_PLAYER_MENU)) return 1;
  CMenu* menu = m_playerMenu.GetSubMenu(0);
  if (!menu) return 1;
  auto text = [menu](UINT id, const std::string& t) {
    // GetMenuState gives -1 for an id that the menu lacks. The same calls can so serve both menus:
    // ID_LIST_CHAT, for one, is skipped in the GM menu.
    if (menu->GetMenuState(id, MF_BYCOMMAND) != static_cast<UINT>(-1))
      menu->ModifyMenu(id, MF_BYCOMMAND | MF_STRING, id, t.c_str());
  };
  const std::string name = GetPlayerName(target);
  text(ID_LIST_NAME, DeskFormat("%s(%d)", name.c_str(), static_cast<int>(uin)));
  const bool atDesk = target->m_pDesk != nullptr;
  // Desk index 4 reads "第 5 桌"; without a desk the wandering text stands here and the entry is
  // greyed below.
  text(ID_LIST_VIEW_DESK, atDesk ? DeskFormat(kViewDeskText, GetPlayerDeskIndex(target) + 1) : kWanderingText);
  text(ID_LIST_CALL, "呼 叫");
  text(ID_LIST_CHAT, "聊 天");
  text(ID_LIST_INVITE, "邀请加入");
  text(ID_LIST_ADD_FRIEND, "加为好友");
  text(ID_LIST_BLACKLIST, "加入黑名单");
  if (gm) {
    text(ID_LIST_GM_KICK, "踢掉该玩家");
    text(ID_LIST_GM_BAN, "封掉该玩家帐号");
    text(ID_LIST_ROOM_CONFIG, "修改房间配置");
  }
  if (!g_pCharServerConnection) return 1;
  if (!atDesk) menu->EnableMenuItem(ID_LIST_VIEW_DESK, MF_BYCOMMAND | MF_GRAYED);
  menu->EnableMenuItem(ID_LIST_ADD_FRIEND, MF_BYCOMMAND | MF_ENABLED);
  menu->EnableMenuItem(ID_LIST_BLACKLIST, MF_BYCOMMAND | MF_ENABLED);
  CRoomPlayer* own = room->GetOwnPlayer();
  const bool self = own && own->m_info.uin == uin;
  if (self) {
    // On the own row nothing can be done to oneself, so chats, presents and requests are all
    // greyed.
    for (UINT id : {ID_LIST_ADD_FRIEND, ID_LIST_BLACKLIST, ID_LIST_INVITE, ID_LIST_CALL, ID_LIST_CHAT, ID_LIST_PRESENT,
                    ID_LIST_ROSE_11, ID_LIST_ROSE_22, ID_LIST_ROSE_99, ID_LIST_ROSE_365, ID_LIST_EGG, ID_LIST_ROSE_MORE})
      menu->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
  } else {
    // This entry is the heading above the roses: it is disabled but not greyed.
    menu->EnableMenuItem(ID_LIST_PRESENT, MF_BYCOMMAND | MF_DISABLED);
    // A friend can be neither added again nor blacklisted from here. For others the entry depends
    // on the request times that OnAddFriend stamps.
    if (IsLobbyFriend(uin)) {
      menu->EnableMenuItem(ID_LIST_BLACKLIST, MF_BYCOMMAND | MF_GRAYED);
      menu->EnableMenuItem(ID_LIST_ADD_FRIEND, MF_BYCOMMAND | MF_GRAYED);
    } else if (own && !CRoomPlayer::IsRequestAllowed(own->m_addFriendTimes, uin)) {
      menu->EnableMenuItem(ID_LIST_ADD_FRIEND, MF_BYCOMMAND | MF_GRAYED);
    }
    // The check mark shows that the command will now take the player off the blacklist, since
    // OnBlacklist works as a toggle.
    if (g_pCharServerConnection->IsEnemy(uin)) menu->CheckMenuItem(ID_LIST_BLACKLIST, MF_BYCOMMAND | MF_CHECKED);
    menu->SetDefaultItem(ID_LIST_CHAT);
  }
  // Uses the times that OnInvitePlayer stamps for each invited player.
  if (own && !CRoomPlayer::IsRequestAllowed(own->m_invitationTimes, uin))
    menu->EnableMenuItem(ID_LIST_INVITE, MF_BYCOMMAND | MF_GRAYED);
  if (gm && self) {
    for (UINT id : {ID_LIST_GM_CHAT, ID_LIST_GM_KICK, ID_LIST_GM_BAN}) menu->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
  }
  // Must be set before the menu is shown: the command handlers know their player only through this
  // field.
  m_menuTarget = uin;
  // Done after all ModifyMenu calls, because MF_STRING would turn an entry back into an ordinary
  // text one.
  m_playerMenu.MakeOwnerDrawn(FALSE);
  const DWORD pos = ::GetMessagePos();
  // The halves of the position are signed: on a screen left of the main one the low word 65526
  // means -10, and without the cast the menu would open far to the right.
  menu->TrackPopupMenu(TPM_RIGHTBUTTON, static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)), this);
  return 0;
}

// ---- the menu's commands ----

CRoomPlayer* CLeftViewEx::MenuPlayer(CHallRoomInfo** room) {
  CHallRoomInfo* current = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
  if (room) *room = current;
  return current && m_menuTarget ? current->FindPlayer(m_menuTarget) : nullptr;
}

void CLeftViewEx::ChatLine(CHallRoomInfo* room, const std::string& text) {
  if (room) room->PostNotice(MSG_LOCAL_CHAT_TEXT, const_cast<char*>(text.c_str()));
}

void CLeftViewEx::SendTarget(CHallRoomInfo* room, WORD id, uint32_t uin) {
  // The socket writes the header in place: aligned storage for it.
  uint32_t buffer[2] = {0, uin};
  if (room) room->SendMessageA(reinterpret_cast<msg_header*>(buffer), id, 8);
}

namespace {
// SND_NOSTOP lets a sound that is already playing finish and drops this one; SND_ASYNC keeps the
// command from waiting for it.
void ActionSound() { PlayLobbySound(IDW_LOBBY_ACTION, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP | SND_NOWAIT); }
CImMessage* BridgeOf(CWnd* view) {
  CLudoraDlg* main = MainOf(view);
  return main ? main->ImBridge() : nullptr;
}
}  // namespace

void CLeftViewEx::OnViewDesk() {
  CHallRoomInfo* room = nullptr;
  MenuPlayer(&room);
  // The number alone is enough here, so the player himself is not required. It travels as the
  // pointer's value and must not be dereferenced by the receiver.
  if (room && m_menuTarget)
    room->PostNotice(MSG_LOCAL_LOCATE_PLAYER, reinterpret_cast<void*>(static_cast<uintptr_t>(m_menuTarget)));
}

void CLeftViewEx::OnCallPlayer() {
  CHallRoomInfo* room = nullptr;
  CRoomPlayer* target = MenuPlayer(&room);
  if (!target) return;
  // The line is made before anything is sent, while the player found above is still at hand.
  const std::string line = DeskFormat("您正在呼叫 %s.\n", GetPlayerName(target).c_str());
  SendTarget(room, MSG_RS_CALL_PLAYER, m_menuTarget);
  ChatLine(room, line);
  ActionSound();
}

void CLeftViewEx::OnChatPlayer() {
  CHallRoomInfo* room = nullptr;
  CRoomPlayer* target = MenuPlayer(&room);
  if (!target) return;
  // Friends are reached through the message bridge, and the command ends there even without one;
  // only other players get a lobby chat window.
  if (IsLobbyFriend(m_menuTarget)) {
    if (CImMessage* bridge = BridgeOf(this)) bridge->SendOpenChat(static_cast<int>(m_menuTarget));
    return;
  }
  CChatDlg* chat = GetChatDlg(m_menuTarget, CString(GetPlayerName(target).c_str()), true);
  const LobbyServices& services = GetLobbyServices();
  if (chat && services.showChatDlg) services.showChatDlg(chat, SW_SHOWNORMAL);
}

void CLeftViewEx::OnInvitePlayer() {
  CHallRoomInfo* room = nullptr;
  CRoomPlayer* target = MenuPlayer(&room);
  CImMessage* bridge = BridgeOf(this);
  // The own player is needed as well, because the invitation carries both numbers.
  if (!target || !bridge || !room->GetOwnPlayer()) return;
  CRoomPlayer* own = room->GetOwnPlayer();
  const uint32_t uin = m_menuTarget;
  const std::string line = DeskFormat("%s 正在邀请 %s\r\n", GetPlayerName(own).c_str(), GetPlayerName(target).c_str());
  bridge->SendInvite(static_cast<int>(own->m_info.uin), static_cast<int>(uin));
  ChatLine(room, line);
  ActionSound();
  // The stamp is made only if the room is still the current one, since own belongs to it.
  // OnListRClick reads it to decide whether the entry is greyed.
  if (CurrentRoom() == room) own->StampInvitation(uin);
}

void CLeftViewEx::OnAddFriend() {
  CHallRoomInfo* room = nullptr;
  CRoomPlayer* target = MenuPlayer(&room);
  // Friendship is asked again here, so a player who became a friend while the menu was open gets
  // no second request.
  if (!target || IsLobbyFriend(m_menuTarget)) return;
  CImMessage* bridge = BridgeOf(this);
  if (!bridge) return;
  const uint32_t uin = m_menuTarget;
  const std::string line = DeskFormat("您要加 %s 为好友.\r\n", GetPlayerName(target).c_str());
  bridge->SendAddFriend(static_cast<int>(uin));
  ChatLine(room, line);
  ActionSound();
  if (CurrentRoom() == room && room->GetOwnPlayer()) room->GetOwnPlayer()->StampAddFriend(uin);
}

// Switches the player's blacklist state: an enemy is taken off, anyone else is put on. Either way
// the room server and the lobby server are both told, and the local list is changed along with
// them.
void CLeftViewEx::OnBlacklist() {
  CHallRoomInfo* room = nullptr;
  CRoomPlayer* target = MenuPlayer(&room);
  if (!target || !g_pCharServerConnection) return;
  const uint32_t uin = m_menuTarget;
  std::string line;
  if (g_pCharServerConnection->IsEnemy(uin)) {
    SendTarget(room, MSG_RS_ENEMY_REMOVE, uin);
    g_pCharServerConnection->RemoveEnemy(uin);
    uint32_t remove[2] = {0, uin};
    g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(remove), MSG_CS_FRIEND_DELETE, 8);
    // The entry is stored with the server as a friend record, so removing it takes the local
    // record away too.
    g_pCharServerConnection->RemoveFriend(uin);
    line = "您取消了设置.\r\n";
  } else {
    // Checked before anything is sent or recorded, so a refusal leaves both servers and the local
    // list unchanged.
    if (g_pCharServerConnection->EnemyCount() > kMaxBlacklist) {
      ::MessageBox(GetSafeHwnd(), kBlacklistFullText, nullptr, MB_OK);
      return;
    }
    line = DeskFormat("您不欢迎 %s.\r\n", GetPlayerName(target).c_str());
    SendTarget(room, MSG_RS_ENEMY_ADD, uin);
    g_pCharServerConnection->SetEnemy(uin);
    // The target, then a 20-byte text field left empty.
    uint32_t setting[7] = {0, uin, 0, 0, 0, 0, 0};
    g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(setting), MSG_CS_FRIEND_SETTING, 28);
  }
  // The room pointer is used again only while it is still the current one; the same test follows
  // the chat line, before the next notice.
  if (CurrentRoom() != room) return;
  ChatLine(room, line);
  if (CurrentRoom() != room) return;
  // OnPlayerNotice answers this by repainting the list, which gives the row its new colour.
  room->PostNotice(MSG_LOCAL_PLAYER_LIST_CHANGED, nullptr);
  ActionSound();
}

void CLeftViewEx::OnGmKickPlayer() {
  CHallRoomInfo* room = nullptr;
  MenuPlayer(&room);
  if (room && m_menuTarget) SendTarget(room, MSG_RS_GM_KICK, m_menuTarget);
}

void CLeftViewEx::OnGmBanAccount() {
  CHallRoomInfo* room = nullptr;
  MenuPlayer(&room);
  if (!room || !m_menuTarget) return;
  // The player is first put out of the room, then the ban goes to the lobby server over the other
  // connection.
  SendTarget(room, MSG_RS_GM_KICK, m_menuTarget);
  if (!g_pCharServerConnection) return;
  uint32_t ban[2] = {0, m_menuTarget};
  g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(ban), MSG_CS_GM_BAN, 8);
}

void CLeftViewEx::OnGmNoticeAllRooms() {
  CHallRoomInfo* room = nullptr;
  MenuPlayer(&room);
  const LobbyServices& services = GetLobbyServices();
  // The chosen player plays no part; a current room is enough. A dialog that was not set in the
  // services is skipped silently.
  if (room && services.runSendSystemMessageDlg) services.runSendSystemMessageDlg();
}

void CLeftViewEx::OnGmHallCaption() {
  CHallRoomInfo* room = nullptr;
  MenuPlayer(&room);
  const LobbyServices& services = GetLobbyServices();
  if (room && services.runModifyCharServerConfigDlg) services.runModifyCharServerConfigDlg();
}

void CLeftViewEx::OnModifyRoomConfig() {
  CHallRoomInfo* room = nullptr;
  MenuPlayer(&room);
  const LobbyServices& services = GetLobbyServices();
  if (room && services.runModifyRoomConfigDlg) services.runModifyRoomConfigDlg(this);
}

void CLeftViewEx::OnPresent(UINT command) {
  CHallRoomInfo* room = nullptr;
  CRoomPlayer* target = MenuPlayer(&room);
  if (!target) return;
  const LobbyServices& services = GetLobbyServices();
  // This is about the giver, not the receiver, and only kind 2 counts, although VipPicture shows
  // kind 12 with the same picture.
  const BOOL vip = room->GetOwnPlayer() && room->GetOwnPlayer()->m_info.userKind == 2;
  const std::string name = GetPlayerName(target);
  const uint32_t uin = m_menuTarget;
  switch (command) {
    case ID_LIST_ROSE_11:
    case ID_LIST_ROSE_22:
    case ID_LIST_ROSE_99:
    case ID_LIST_ROSE_365: {
      // The four fixed entries carry their number of roses in the command, so no dialog has to ask
      // for it; the "more" entry and the egg do ask.
      const UINT count = command == ID_LIST_ROSE_11 ? 11 : command == ID_LIST_ROSE_22 ? 22 : command == ID_LIST_ROSE_99 ? 99 : 365;
      if (services.runPresentRose) services.runPresentRose(vip, kRoseItem, count, uin, name, this);
      return;
    }
    case ID_LIST_ROSE_MORE:
      if (services.runAskPresentNum) services.runAskPresentNum(vip, kRoseItem, uin, name, this);
      return;
    case ID_LIST_EGG:
      if (services.runAskPresentNum) services.runAskPresentNum(vip, kEggItem, uin, name, this);
      return;
    default:
      return;
  }
}

// ---- chat windows ----

CChatDlg* CLeftViewEx::GetChatDlg(uint32_t uin, const CString& name, bool create) {
  auto it = m_chatDlgs.find(uin);
  if (it != m_chatDlgs.end()) return it->second;
  const LobbyServices& services = GetLobbyServices();
  // A window the main window opened for the same player serves here too:
  // one window per partner, so his lines and video reach one place.
  if (CChatDlg* open = services.findChatDlg ? services.findChatDlg(uin) : nullptr) return open;
  if (!create || !services.newChatDlgForMessage) return nullptr;
  CChatDlg* chat = services.newChatDlgForMessage(this, uin, std::string(name));
  // Only windows made here enter the map. One found through the services is not stored, and
  // OnChatClosed will not delete it.
  if (chat) m_chatDlgs[uin] = chat;
  return chat;
}

LRESULT CLeftViewEx::OnChatClosed(WPARAM wParam, LPARAM) {
  auto it = m_chatDlgs.find(static_cast<uint32_t>(wParam));
  // Returns 1 for a window that this view did not create, which is left alone.
  if (it == m_chatDlgs.end()) return 1;
  CChatDlg* chat = it->second;
  // Taken out of the map before the deletion, so GetChatDlg cannot hand out a window that is about
  // to go.
  m_chatDlgs.erase(it);
  // The window is still inside its own close: it goes once that returned.
  const LobbyServices& services = GetLobbyServices();
  if (chat && services.deleteChatDlgLater) services.deleteChatDlgLater(chat);
  return 0;
}
