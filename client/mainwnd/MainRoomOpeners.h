// The windows of the conversation and dialog subsystems that the main window
// opens, reached through one table of openers so that the main window does
// not depend on how each is built. Each window's own code installs its opener
// at start-up; tests install recorders. An opener left empty does nothing
// (and a modal one answers IDCANCEL). UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CWnd;
class IMOptionDlg;
class NuqContact;
class NuqMsg;
class NuqOption;
class NuqUser;
class NuqWindow;
struct MediaServerItem;
struct SearchResultRecord;

// What the system settings dialog shows: the built-in pages (general,
// replies, sounds, audio, video: indexes 0 to 4, with their captions), then
// the plug-ins' pages in load order. The main window keeps the plug-in pages
// and deletes them after the dialog ended.
struct SettingsDialogPages {
  std::vector<std::string> builtInCaptions;
  std::vector<IMOptionDlg*> pluginPages;
  std::string caption;  // the window title; empty when the version is unknown
  std::string heading;
  int startPage = 0;  // an index outside the pages leaves the first one selected
};

struct MainRoomOpeners {
  // The one-to-one message window of `contact` (CSendMsgDlg): made, shown and
  // registered with the link as window type 0; mode 1 when no unread message
  // waited, 0 otherwise. Returns its registration, or null.
  std::function<NuqWindow*(NuqContact* contact, int mode, CWnd* parent)> messageWindow;
  // Brings an open message window to the front.
  std::function<void(NuqWindow* window)> showMessageWindow;
  // Hands one received message to an open message window; the main window
  // frees the message afterwards.
  std::function<void(NuqWindow* window, NuqMsg* msg)> deliverMessage;
  // A profile viewer (CViewPersonDlg) for a number.
  std::function<void(DWORD uin, CWnd* parent)> viewPerson;
  // The user-information reply `record` to the request of the profile viewer `window`.
  std::function<void(NuqWindow* window, const NuqContact& record)> contactInfoArrived;
  // The friend-request window (CSysMsgDlg) that adds `contact` as a friend.
  std::function<void(NuqContact* contact, CWnd* parent)> addFriend;
  // The delete-friend dialog (CDelFriendDlg), modal; its result.
  std::function<INT_PTR(DWORD uin, CWnd* parent)> deleteFriend;
  // The personal-settings dialog (CSANewDialog) on the main window.
  std::function<void(CWnd* parent)> personalSettings;
  // The end of the own face's upload, handed to the open personal-settings
  // dialog (`dialog`, its registration); code 0 = success.
  std::function<void(NuqWindow* dialog, int code, const std::string& address)> faceUploaded;
  // The find-friend wizard (CSearchWizardDlg) in `mode`.
  std::function<void(int mode, CWnd* parent)> searchWizard;
  // The find-friend wizard (taken from the link's registered windows, or
  // made) in add mode for `uin`, on its add-friend step.
  std::function<void(DWORD uin, CWnd* parent)> addFriendWizard;
  // The find-friend wizard's share of the server's answers, for the open
  // wizard `wizard` (its registration): one page of search results; the
  // answer to its add-friend request, true when the wizard took it (it
  // showed its add-friend step); a verification code.
  std::function<void(NuqWindow* wizard, const std::vector<SearchResultRecord>& results)> searchResult;
  std::function<bool(NuqWindow* wizard, BYTE result)> wizardAddFriendReply;
  std::function<void(NuqWindow* wizard, WORD result, const std::string& code)> wizardVerifyCode;
  // The webcam photo dialog (CEmailDlg), modeless, without a parent.
  std::function<void()> photoDialog;
  // The give-money dialog (CSendMoneyDlg), modeless, with the own balance.
  std::function<void(ULONGLONG balance, DWORD uin, const std::string& name, CWnd* parent)> sendMoney;
  // The line-selection dialog (CPlaceSelectDlg), a child of the desktop.
  std::function<void(int selectedLine)> lineSelection;
  // The system-message history (CSysHistoryDlg).
  std::function<void(CWnd* parent)> systemHistory;
  // The conference invitation (CConfInviteDlg), modeless.
  std::function<void(DWORD inviter, DWORD room, CWnd* parent)> confInvite;
  // The media-server choice (CDetectServerDlg), modal, for a room whose
  // current server is `current` (dotted text); after IDOK `address` and `port`
  // name the chosen server. Its result.
  std::function<INT_PTR(DWORD roomId, const std::string& current, const std::vector<MediaServerItem>& servers,
                        CWnd* parent, std::string* address, WORD* port)>
      detectServer;
  // The system-message window (CSysMsgDlg) showing `msg`, which it takes.
  std::function<void(NuqMsg* msg, CWnd* parent)> systemMessage;
  // The broadcast window (CHalcyIMSysDlg) showing `msg`, which it takes.
  std::function<void(NuqMsg* msg, CWnd* parent)> broadcastMessage;
  // The server's answer to an add-friend request, handed to the open
  // system-message window (CSysMsgDlg) that asked.
  std::function<void(NuqWindow* window, BYTE result)> addFriendResult;
  // The room invitation dialog (CRoomInviteDlg), modeless; its window, or null.
  std::function<CWnd*(CWnd* parent, DWORD inviter, DWORD roomId, int value, WORD faceKind)> roomInvite;
  // The game invitation dialog (CGameInvitedDlg), modeless; its window, or null.
  std::function<CWnd*(DWORD inviter, CWnd* parent)> gameInvite;
  // The entry dialog of a big room (CEnterBigRoomDlg), modeless, registered
  // with the link as window type 22 under the room id while it is open.
  std::function<void(DWORD roomId, int roomType, CWnd* parent)> enterBigRoom;
  // The entry dialog of a ten-person room (CEnterMiniRoomDlg), modeless,
  // registered as window type 21 under the room id while it is open.
  std::function<void(DWORD roomId, CWnd* parent)> enterMiniRoom;
  // Closes an open entry dialog (posts WM_CLOSE to its window).
  std::function<void(NuqWindow* window)> closeEntryDialog;
  // The big-room password prompt (CRoomPassDlg), modal; after IDOK
  // `password` holds what the user typed. Its result.
  std::function<INT_PTR(int roomType, CWnd* parent, std::string* password)> roomPassword;
  // The system settings (CSAPrefsDialog) built from `pages`, modal and
  // without a parent; its end code (IDOK saves the options).
  std::function<INT_PTR(const SettingsDialogPages& pages)> systemSettings;
  // The sign-up wizard (CRegWizardDlg), modal. True when it made an account:
  // the account is then in `user` and `options` and `profileSyncMode` says
  // how the profile is synced after the first log-in.
  std::function<bool(CWnd* parent, NuqUser* user, NuqOption* options, int* profileSyncMode)> signUpWizard;

  // ---- game lobby
  // The friend picker of a game invitation (CGameInveite), modal. True when
  // it ended with OK; `picked` then holds the chosen numbers in order.
  std::function<bool(CWnd* parent, std::vector<DWORD>* picked)> gameFriendPicker;
};
