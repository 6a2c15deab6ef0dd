// The desk logic every game module derives its desk from: the standard
// handling of the room server's notices that every game shares (players
// sitting down and leaving, ready, calls, watch and exit requests, rewards,
// system and chat texts, presents, audio/video signals), the senders of the
// standard requests, and the binding to the game window.
//
// Lives on the game's UI thread. The game host creates it with the mapped
// desk state; the window's final destruction deletes it, and it deletes a
// window still bound to it.
#pragma once

#include <vector>

#include <cstdint>
#include <string>

#include "game/tablebase/DeskWindow.h"
#include "include/tavolex/BaseGameDeskClient.h"
#include "platform/ui/String.h"

// Dialog template of the game window.
constexpr UINT IDD_GAME_DESK_WINDOW = 6000;
// What UpdatePlayerList is told about a player.
constexpr int kPlayerListAdded = 0;
constexpr int kPlayerListValues = 2;
// Present kinds.
constexpr int kPresentRose = 4;
constexpr int kPresentEgg = 5;
// The "calling you" sound.
constexpr int kSoundCalled = 10;

class CBaseGameDesk : public CBaseGameDeskClient {
 public:
  CBaseGameDesk(void* data, int size);
  ~CBaseGameDesk() override;

  // The dispatcher of the room server's notices; size is not used (the
  // header's size counts). Returns 0: the desk is never destroyed here.
  virtual int ProcessSingleMessage(msg_header* msg, int size);
  using CBaseGameDeskClient::ProcessSingleMessage;
  // Connects, binds the window, gives it its skin folder and creates it.
  virtual BOOL Initialize(IDeskWindow* dlg);
  using CBaseGameDeskClient::Initialize;
  virtual bool ProcessPlayerJoinDeskMessage(CGamePlayerInfo* player);
  virtual void ProcessVipKickSpectator(msg_header* msg);
  virtual void ProcessPlayerReady(DWORD chair);
  virtual void ProcessPlayerCall(msg_header* msg);
  virtual void ProcessPlayerLeave(DWORD userId, int flag);
  virtual void ProcessMatchPlayerLeave(DWORD userId, int flag);
  virtual void ProcessPlayerResponseExitInfo(msg_header* msg);
  virtual void ProcessPlayerReplyAgreeExit(msg_header* msg);

  void SetInGameStart(BOOL start);
  BOOL IsInGameStart() const { return m_bInGameStart; }
  BOOL IsInLobbyStart() const { return m_bInLobbyStart; }
  void SetGameOverDlgShow(BOOL show) { m_bGameOverDlgShow = show; }
  BOOL IsGameOverDlgShow() const { return m_bGameOverDlgShow; }
  void UpdateDeskDraw(RECT* rc);
  void ProcessPlayAnim(DWORD userId, int anim);
  IDeskWindow* GetGameDlg() const { return m_pGameDlg; }
  // The spectators of a chair (none for a chair beyond the desk's), and the
  // players of a big desk, in the order they came.
  std::vector<CGamePlayerInfo*> GetSpectators(int chair) const {
    if (chair < 0 || chair >= GetPlayerPerDesk() || chair >= tavolex::kMaxDeskChairs) return {};
    return m_SpectatorList[chair];
  }
  const std::vector<CGamePlayerInfo*>& GetCommonPlayers() const { return m_CommonPlayerList; }

  // Senders of the standard requests.
  void SendPlayerReady();
  void SendPlayerLeave();
  void SendPlayeRequestExit(CString reason);
  void SendPlayerAskforSpectaor();
  static void SendAllowLook(DWORD userId, void* desk);
  void SendAddFriend(DWORD userId);
  void SendAddBlackList(DWORD userId);
  void SendAntiCheating();
  void SendPresentRose(DWORD userId);
  void SendPresentEgg(DWORD userId);

  // Removes every line break after the third from the NUL-terminated text
  // (with a '\r' right before it); returns the text's new length.
  static int DeleteEnterChar(char* text, int length, int start, int newlines);
  // Grade 1-100 of an experience value.
  static int GetGradeByExp(int exp);

  IDeskWindow* m_pGameDlg = nullptr;
  BOOL m_bInGameStart = FALSE;
  BOOL m_bInLobbyStart = TRUE;
  BOOL m_bGameOverDlgShow = TRUE;
  DWORD m_dwLastExitRequestTick = 0;

 protected:
  // Ends the game by destroying the bound window, else as the client does.
  void EndGame() override;

 private:
  struct Handler;
  static const Handler kHandlers[];

  void OnPlayerSit(msg_header* msg, const tavolex::MsgReader& r);
  void OnPlayerStand(msg_header* msg, const tavolex::MsgReader& r);
  void OnDeskClosed(msg_header* msg, const tavolex::MsgReader& r);
  void OnGameMessage(msg_header* msg, const tavolex::MsgReader& r);
  void OnPlayerCall(msg_header* msg, const tavolex::MsgReader& r);
  void OnWatchAsk(msg_header* msg, const tavolex::MsgReader& r);
  void OnVipKickSpectator(msg_header* msg, const tavolex::MsgReader& r);
  void OnSystemMessage(msg_header* msg, const tavolex::MsgReader& r);
  void OnMoneyOverflow(msg_header* msg, const tavolex::MsgReader& r);
  void OnRichWelcome(msg_header* msg, const tavolex::MsgReader& r);
  void OnBigSpeaker(msg_header* msg, const tavolex::MsgReader& r);
  void OnPresentBroadcast(msg_header* msg, const tavolex::MsgReader& r);
  void OnPlayAnim(msg_header* msg, const tavolex::MsgReader& r);
  void OnPasswordResult(msg_header* msg, const tavolex::MsgReader& r);
  void OnOnlineReward(msg_header* msg, const tavolex::MsgReader& r);
  void OnReadyNotice(msg_header* msg, const tavolex::MsgReader& r);
  void OnAvSignal(msg_header* msg, const tavolex::MsgReader& r);
  void OnReliefMoney(msg_header* msg, const tavolex::MsgReader& r);
  void OnExitInfo(msg_header* msg, const tavolex::MsgReader& r);
  void OnAgreeExit(msg_header* msg, const tavolex::MsgReader& r);
  void OnRoundReward(msg_header* msg, const tavolex::MsgReader& r);
  void OnItemNotice(msg_header* msg, const tavolex::MsgReader& r);
  void OnPlayerAmount(msg_header* msg, const tavolex::MsgReader& r);
  void OnVipWelcome(msg_header* msg, const tavolex::MsgReader& r);

  void ProcessMoneyOverflowBroadcast(msg_header* msg);
  void SendPresent(DWORD userId, int kind);
  void SendHeaderOnly(WORD id);
  void SendUserId(WORD id, DWORD userId);
  BOOL IsSelfSeated() const;
  BOOL IsSelf(const CGamePlayerInfo* p) const;
  // The player's removal from the desk and its views.
  void RemovePlayer(DWORD userId);
  // A message box owned by the foreground window.
  int Box(const char* text, const char* caption, UINT type);
};
