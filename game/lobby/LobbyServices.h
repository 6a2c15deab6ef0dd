// The lobby's seam to its services (item shop, bank, matches, friend chat,
// downloads, administrator tools): one table with an entry per service class
// the lobby creates or calls. The services install the real classes at
// start-up; tests install recording fakes. A caller finds an entry empty when
// the service is not installed and skips what it would have opened or called.
//
// Lives on the UI thread; the table is process-wide and owned here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Wnd.h"
#include "platform/wintypes.h"

// The player's item box: a modeless dialog of the services, known to the
// lobby only by pointer. Whoever closes the lobby destroys it.
class CMyItemDlg;
// The game download tip: a modeless dialog of the services that the
// main-server connection opens for a game that is missing or out of date.
class CDownLoadTipDlg;
// The bank dialog (the player's safe box for silver): a modeless dialog of
// the services.
class CBankDlg;
class CHallRoomInfo;
struct RoomRecord;
// The show-picture updater: brings the player-show pictures the players
// around wear onto the disk. Known to the lobby only by pointer.
class CShowUpdater;
// The friend chat window: a modeless dialog of the services.
class CChatDlg;
struct ItemRecord;
namespace tavolex {
struct PlayerShowNumbers;
}
// The match queue window: a modeless dialog of the services.
class CMatchQueueDlg;
// The incoming-message pop-up and the GM message window of the services.
class CFriendMessagePopupDlg;
class CShowGMMessageDlg;

struct LobbyServices {
  // Makes a new item box and creates its window from `templateId` with
  // `parent` (null: the desktop) as parent; null when that fails.
  std::function<CMyItemDlg*(UINT templateId, CWnd* parent)> createMyItemDlg;
  // Clears the list the box shows and asks the main server for a fresh one.
  std::function<void(CMyItemDlg* box)> requestItemList;
  // Shows the box with `showCommand` and brings it to the top.
  std::function<void(CMyItemDlg* box, int showCommand)> showMyItemDlg;
  // The box's view after a purchase: `count` units of the item, each valid
  // `extra` days, added to its cell or as a new cell.
  std::function<void(CMyItemDlg* box, int itemId, int count, int extra)> showNewItems;
  // The box's view: one unit of item `kind` was used up.
  std::function<void(CMyItemDlg* box, int kind)> reloadItems;
  // Destroys the box's window and deletes it (the lobby closes).
  std::function<void(CMyItemDlg* box)> deleteMyItemDlg;

  // The download tip: made with new, given its values through the setters,
  // created from `templateId` without parent and shown; the opener destroys
  // its window before opening another and deletes it at the end.
  std::function<CDownLoadTipDlg*()> newDownLoadTip;
  std::function<void(CDownLoadTipDlg* tip, int mode)> setTipMode;
  std::function<void(CDownLoadTipDlg* tip, const std::string& module)> setTipModule;
  std::function<void(CDownLoadTipDlg* tip, const std::string& name)> setTipGameName;
  std::function<void(CDownLoadTipDlg* tip, int value1, int value2)> setTipValues;
  std::function<void(CDownLoadTipDlg* tip, RoomRecord* room)> setTipRoom;
  std::function<BOOL(CDownLoadTipDlg* tip, UINT templateId, CWnd* parent)> createDownLoadTip;
  std::function<void(CDownLoadTipDlg* tip, int showCommand)> showDownLoadTip;
  std::function<void(CDownLoadTipDlg* tip)> destroyDownLoadTip;
  std::function<void(CDownLoadTipDlg* tip)> deleteDownLoadTip;

  // The bank dialog: made with its option byte and its opened-from-game
  // flag; its window created from `templateId` with `parent` (null: the
  // desktop), placed top-most at its own position and size, shown, with its
  // maximise button hidden and its minimise button in that place.
  std::function<CBankDlg*(BYTE option, BYTE fromGame)> newBankDlg;
  std::function<BOOL(CBankDlg* bank, UINT templateId, CWnd* parent)> openBankDlg;
  std::function<BOOL(CBankDlg* bank)> isBankDlgVisible;
  // Destroys its window and deletes it.
  std::function<void(CBankDlg* bank)> deleteBankDlg;

  // The match revive dialogs (the second for anti-cheat matches): run
  // modally for the room connection with the connect wait dialog as parent.
  // IDOK when the user confirmed; `password` then holds what he typed.
  std::function<INT_PTR(CHallRoomInfo* room, CWnd* waitDlg, std::string& password)> runMatchReSignDlg;
  std::function<INT_PTR(CHallRoomInfo* room, CWnd* waitDlg, std::string& password)> runAntiMatchReSignDlg;

  // The show-picture updater: made with its finish flag (TRUE for an update
  // of a room's pictures, whose end makes the server's index the local one;
  // FALSE for the start-up pass) and no server chosen yet; freed with
  // deleteShowUpdater (DeleteShowUpdater below). Each step returns FALSE to
  // tell the caller to stop.
  std::function<CShowUpdater*(BOOL finish)> newShowUpdater;
  std::function<BOOL(CShowUpdater* updater)> loadShowServerList;
  std::function<BOOL(CShowUpdater* updater)> fetchShowFileInfo;
  // Called with a copy of the room's players' show numbers.
  std::function<BOOL(CShowUpdater* updater, const std::vector<tavolex::PlayerShowNumbers>& shows)> fetchShowPictures;
  std::function<BOOL(CShowUpdater* updater)> fetchShowUpdateList;
  // Copies the downloaded pictures into place; at start-up only those whose
  // copy failed before.
  std::function<BOOL(CShowUpdater* updater, BOOL atStartup)> runShowUpdater;
  std::function<void(CShowUpdater* updater)> deleteShowUpdater;

  // The match sign-up dialogs (the second for anti-cheat matches): run
  // modally for the match's room connection with `parent`, given the
  // finished connect wait dialog whose kept reply holds the accepted match
  // entry.
  std::function<INT_PTR(CHallRoomInfo* room, CWnd* parent, CWnd* waitDlg)> runMatchSignDlg;
  std::function<INT_PTR(CHallRoomInfo* room, CWnd* parent, CWnd* waitDlg)> runAntiMatchSignDlg;
  // The match queue window: made for the current room connection with
  // `parent` and created modeless from `templateId`; restarted with its
  // counter 0, its exit countdown 10 s, the room connection and `text`, and
  // shown; hidden and deleted.
  std::function<CMatchQueueDlg*(CHallRoomInfo* room, CWnd* parent, UINT templateId)> newMatchQueueDlg;
  std::function<void(CMatchQueueDlg* queue, CHallRoomInfo* room, const std::string& text)> restartMatchQueueDlg;
  std::function<void(CMatchQueueDlg* queue)> deleteMatchQueueDlg;

  // The friend chat window with `owner` as owner, created modeless with the
  // desktop as parent for the friend `name`; null when that fails. Freed
  // with deleteChatDlg, which destroys its window first.
  std::function<CChatDlg*(CWnd* owner, uint32_t uin, const std::string& name)> newChatDlgForFriend;
  std::function<void(CChatDlg* chat)> deleteChatDlg;
  // Has a chat window destroyed and deleted once the message being handled
  // has returned: for the keepers told of its close by the window itself.
  std::function<void(CChatDlg* chat)> deleteChatDlgLater;
  // The open chat window of player `uin`, whichever pane keeps it; null when
  // none.
  std::function<CChatDlg*(uint32_t uin)> findChatDlg;
  // The chat window for a message of player `uin`, who need not be a friend,
  // shown under `name`; made like newChatDlgForFriend.
  std::function<CChatDlg*(CWnd* owner, uint32_t uin, const std::string& name)> newChatDlgForMessage;

  // The item shop: the buy dialog for a catalogue entry (says so and
  // returns -1 while another buy dialog is open), and the rose and egg
  // presents (kind 4 or 5) with the count asked, or with a fixed count.
  // `roomFlag` is set in a room of kind 2. DoModal's results.
  std::function<INT_PTR(const ItemRecord& item, CWnd* parent)> openItemBuyDlg;
  std::function<INT_PTR(BOOL roomFlag, UINT kind, UINT receiverId, const std::string& receiverName, CWnd* parent)>
      runAskPresentNum;
  std::function<INT_PTR(BOOL roomFlag, UINT kind, UINT count, UINT receiverId, const std::string& receiverName,
                        CWnd* parent)>
      runPresentRose;

  // The main window's message dialog for `name` ("所有玩家": a big-speaker
  // message), in compose mode or not.
  std::function<void(const std::string& name, BOOL compose)> openChatMessageDlg;
  // The administrator's dialog that changes the current room's settings,
  // run modally with `parent`.
  std::function<INT_PTR(CWnd* parent)> runModifyRoomConfigDlg;
  // Shows a friend chat window with `showCommand`.
  std::function<void(CChatDlg* chat, int showCommand)> showChatDlg;

  // ---- what the main window's server messages reach ----
  // A friend chat line received from `sender` for his chat window; the main
  // window then shows the window and flashes it once.
  std::function<void(CChatDlg* chat, uint32_t sender, const std::string& text)> insertChatLine;
  std::function<void(CChatDlg* chat)> flashChatDlg;
  // Audio/video signalling for the chat window's session, the peer's
  // audio/video state and a video invitation (shown and flashed).
  std::function<void(CChatDlg* chat, uint32_t sender, const uint8_t* data, uint32_t length)> chatAvSignal;
  std::function<void(CChatDlg* chat, uint32_t state)> chatPeerAvState;
  std::function<void(CChatDlg* chat)> chatVideoInvite;
  // The incoming-message pop-up: made, given its text and its sender and
  // popped with `main` as parent; null when that fails. When it is
  // destroyed it calls the main window's RemoveMessagePopup(sender).
  std::function<CFriendMessagePopupDlg*(CWnd* main, uint32_t sender, const std::string& text)> popFriendMessage;
  // The GM message window: made on first use with the desktop as parent;
  // the text streamed in under the sender's name, and the window shown;
  // destroyed and deleted when the main window goes.
  std::function<CShowGMMessageDlg*()> newGmMessageDlg;
  std::function<void(CShowGMMessageDlg* dlg, const std::string& text, const std::string& sender)> showGmMessage;
  std::function<void(CShowGMMessageDlg* dlg)> deleteGmMessageDlg;
  // The item buy button of a catalogue entry: its picture
  // "lobby/Skins/ShareInHall/Items/BtnItem<id>.bmp", created as a child of
  // `parent` with command `id` at (x, y) of it; null when that fails. The
  // parent deletes it with deleteItemButton.
  std::function<CWnd*(const ItemRecord& item, CWnd* parent, UINT id, int x, int y)> createItemButton;
  std::function<void(CWnd* button)> deleteItemButton;
  // The administrators' dialogs for a notice to every room and for the
  // hall's caption and server settings, run modally without parent.
  std::function<INT_PTR()> runSendSystemMessageDlg;
  std::function<INT_PTR()> runModifyCharServerConfigDlg;
};

LobbyServices& GetLobbyServices();

// A new show-picture updater, or null when the service is not installed.
CShowUpdater* NewShowUpdater(BOOL finish);
// Frees an updater made by NewShowUpdater; null does nothing. Any thread: an
// update runs on a desk view's worker.
void DeleteShowUpdater(CShowUpdater* updater);

// Puts the item shop's dialogs into the table.
void InstallItemShopServices();
// Puts the item box into the table (MyItemDlg.cpp).
void InstallMyItemServices();
// Puts the match dialogs into the table (MatchDlgs.cpp).
void InstallMatchServices();
// Puts the friend chat window into the table (ChatDlg.cpp).
void InstallChatServices();
