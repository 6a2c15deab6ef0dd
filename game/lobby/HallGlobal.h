// The lobby's global data: what it reads from its local configuration files
// (the game table, the recent games, the areas with their local games, the
// login expansion id), the match and item tables that server messages fill,
// the shared lobby state and the single item box.
//
// One instance per process: the start-up creates it before the main window
// and deletes it at exit; the constructor sets g_pHallGlobal and the
// destructor clears it. Lives on the UI thread; no locking.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "include/tavolex/GameMessage.h"
#include "platform/wintypes.h"

class CMyItemDlg;

// The lobby state values.
constexpr int kHallStateNotLoggedIn = 0;
constexpr int kHallStateClosing = 1;     // the main window closes without questions
constexpr int kHallStateInHall = 2;
constexpr int kHallStateInMatchQueue = 3;
constexpr int kHallStateQueueReply = 4;  // set by the match queue window
constexpr int kHallStateSeated = 5;      // a sit succeeded

constexpr BYTE kNoGameId = 255;
constexpr UINT kMyItemDlgTemplate = 31001;

// The lobby's files, relative to the lobby folder.
inline constexpr char kGameIniFile[] = "Lobby/game.ini";
inline constexpr char kLocalInfoFile[] = "lobby/LocalInfo.ini";
inline constexpr char kLocalAreaFile[] = "lobby/LocalArea.ini";

struct GameRecord {
  BYTE id = 0;
  std::string name;
  std::string module;  // game folder under the lobby folder and module name
  std::string folder;  // module + "/"
  int order = 0;       // the game tree lists games by ascending order
  BYTE group = 0;
};

// A match as carried behind the room id of MSG_CS_ROOM_CHANGED, kept as its
// byte image: u32 match id, u8, char[40] name (GBK, NUL-terminated), u8.
struct MatchRecord {
  static constexpr int kSize = 46;
  std::array<uint8_t, kSize> bytes{};

  // The record at `offset` of a message; false (and a zeroed record) when it
  // is not wholly inside.
  bool Read(const tavolex::MsgReader& reader, int offset);
  int Id() const { return tavolex::MsgReader(bytes.data(), kSize).I32(0); }
  std::string Name() const { return tavolex::MsgReader(bytes.data(), kSize).Text(5, 40); }
};

// A shop item as carried in the room message 0x3133, kept as its byte image
// for the item dialogs: the first u32 is the item id.
struct ItemRecord {
  static constexpr int kSize = 236;
  std::array<uint8_t, kSize> bytes{};

  bool Read(const tavolex::MsgReader& reader, int offset);
  int Id() const { return tavolex::MsgReader(bytes.data(), kSize).I32(0); }
};

class CHallGlobal {
 public:
  CHallGlobal();
  virtual ~CHallGlobal();
  CHallGlobal(const CHallGlobal&) = delete;
  CHallGlobal& operator=(const CHallGlobal&) = delete;

  void LoadLocalInfo();
  void LoadGameInfo();
  void LoadExpandInfo();

  // Never null: an id not in the table gives the entry 255.
  GameRecord* FindGame(BYTE id);
  // 1-based position in the recent games, 0 when absent.
  int GetRecentGameIndex(BYTE id) const;
  // 1-based position among the games of the current area, 0 when absent.
  int GetLocalGameIndex(BYTE id) const;
  // Puts the id first in the recent games and mirrors the first three in
  // Lobby/game.ini; returns the id that dropped off the list, or 255.
  BYTE AddRecentGame(BYTE id);
  // Players in all rooms of the recent games; 0 without a main-server
  // connection.
  void CountRecentGamePlayers(WORD* total) const;

  // A record already present under the key stays as it is.
  void AddMatchRecord(const MatchRecord& record);
  void RemoveMatchRecord(int key);
  MatchRecord* FindMatchRecord(int key);
  void AddItemRecord(const ItemRecord& record);
  ItemRecord* FindItemRecord(int id);
  bool HasItemRecords() const { return !m_items.empty(); }

  // Creates the item box on first use, else asks it for a fresh list; then
  // shows it on top. The box is never deleted here.
  void OpenMyItemDlg();
  // Both do nothing while the item box has never been opened.
  void RefreshMyItemView(int itemId, int count, int extra);
  void ReloadMyItemView(int kind);
  // Destroys and deletes the item box, when there is one (the lobby closes).
  void DeleteMyItemDlg();

  int m_nHallState = kHallStateNotLoggedIn;

  const std::map<BYTE, GameRecord>& Games() const { return m_games; }
  const std::vector<BYTE>& RecentGames() const { return m_recentGames; }
  const std::map<int, std::string>& Areas() const { return m_areas; }
  const std::multimap<int, int>& AreaGames() const { return m_areaGames; }
  int CurrentArea() const { return m_currentArea; }
  BYTE ExpandUse() const { return m_expandUse; }
  // NUL-terminated, at most 19 bytes, never a split double-byte character.
  const char* ExpandId() const { return m_expandId; }
  CMyItemDlg* MyItemDlg() const { return m_myItemDlg; }

 private:
  std::map<BYTE, GameRecord> m_games;
  std::vector<BYTE> m_recentGames;
  std::map<int, std::string> m_areas;
  std::multimap<int, int> m_areaGames;
  int m_currentArea = 0;
  std::map<int, MatchRecord> m_matches;
  std::map<int, ItemRecord> m_items;
  CMyItemDlg* m_myItemDlg = nullptr;
  BYTE m_expandUse = 0;
  char m_expandId[20] = {};
};

extern CHallGlobal* g_pHallGlobal;

// The leading decimal number of a text (an optional sign, then digits), 0
// without one; the way every number of the lobby's files is read.
int LeadingNumber(const std::string& text);

// The longest head of a GBK text within `maxBytes` bytes that does not end
// inside a double-byte character.
std::string CutGbk(const std::string& text, size_t maxBytes);
