// CMessageHandleDlg: the base of the lobby's request dialogs. A skinned
// dialog that is also a main-server message processor: it sends a request
// (to the room server while the player is in a room, else to the main
// server), then waits for the reply in a modal wait window whose countdown
// ends the wait, and the dialog, after 30 seconds.
//
// CCommonWaitDlg: that wait window, a frameless picture with the wait text,
// the seconds left, an animated progress strip and the skin's desk picture.
// Only code ends it: Enter, Escape and the close box do nothing.
//
// Both live on the UI thread. The request dialog owns its wait window and
// deletes it; the wait window exists as a window only while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/MessageReceivers.h"
#include "game/skinui/BaseHallDialog.h"
#include "include/tavolex/SkinDraw.h"

class CMessageHandleDlg;

constexpr UINT IDD_COMMON_WAIT = 247;
constexpr UINT IDC_WAIT_TEXT = 30274;
constexpr UINT IDC_WAIT_SECONDS = 30591;
// The countdown (every second) and the progress animation (every 100 ms).
constexpr UINT_PTR kWaitCountdownTimer = 103;
constexpr UINT kWaitCountdownMs = 1000;
constexpr UINT_PTR kWaitAnimationTimer = 104;
constexpr UINT kWaitAnimationMs = 100;
// Seconds a request waits for its reply.
constexpr DWORD kRequestTimeOut = 30;

constexpr UINT IDS_WAIT_SENDING = 30284;
inline constexpr char kWaitSendingText[] = "正在向服务器发送您的请求,请稍候......";
inline constexpr char kTimedOutText[] = "对不起，连接服务器超时";

// The text of string `id`, or `fallback` when the program registered none.
std::string LobbyString(UINT id, const char* fallback);

class CCommonWaitDlg : public CBaseHallDialog {
 public:
  // Called once when the countdown reaches 0, with the owner's liveness token.
  using TimeOutCall = void (*)(CMessageHandleDlg* owner, std::weak_ptr<bool> ownerAlive, DWORD argument);

  explicit CCommonWaitDlg(CWnd* parent);
  ~CCommonWaitDlg() override;

  void SetText(const CString& text);
  void StartTimeout(int seconds, CMessageHandleDlg* owner, std::weak_ptr<bool> ownerAlive, DWORD argument);
  // The countdown of a wait window that is its own request: `call` runs once
  // when `seconds` have passed. Set before the window runs, the countdown
  // starts with the window.
  void SetTimeOut(int seconds, std::function<void()> call);
  // Stops the countdown and ends the window.
  void CloseWait();

  const CString& GetText() const { return m_text; }
  int GetSeconds() const { return m_seconds; }
  int GetFrameCounter() const { return m_frame; }

  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  BOOL OnSetCursor(CWnd*, UINT, UINT) override { return TRUE; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnTimer(UINT_PTR nIDEvent) override;
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // Reads the controls into the members, runs `change`, writes them back.
  template <class F>
  void Exchange(F change);

  CString m_text;
  int m_seconds = 0;
  TimeOutCall m_callback = nullptr;
  CMessageHandleDlg* m_owner = nullptr;
  std::weak_ptr<bool> m_ownerAlive;
  DWORD m_argument = 0;
  std::function<void()> m_ownTimeOut;
  std::unique_ptr<CMaskBitmap> m_progress;
  int m_progressX = 0, m_progressY = 0;
  int m_frame = 10000;
  int m_progressWidth = 0;
  std::unique_ptr<CMaskBitmap> m_background;
  int m_backgroundWidth = 0, m_backgroundHeight = 0;
  RECT m_logo{0, 0, 0, 0};
};

class CMessageHandleDlg : public CBaseHallDialog, public CTypedMessageProcessor<CMessageHandleDlg> {
 public:
  CMessageHandleDlg(UINT nIDTemplate, CWnd* pParent);
  ~CMessageHandleDlg() override;

  // Shows `text` (NULL: string 30284) in the wait window and restarts its
  // countdown. The first call runs the wait window modally and returns when
  // it ends; a call while it runs returns at once.
  void BeginWait(const char* text, DWORD argument);
  void BeginWaitFormat(DWORD argument, UINT stringId, ...);
  // Ends a running wait (the reply has come).
  void EndWait();
  virtual void OnTimeOut(DWORD argument);
  // Through the room connection with `roomId` while there is one, else
  // through the main-server connection with `mainId`.
  BOOL SendRequest(msg_header* msg, int size, WORD mainId, WORD roomId);

  BOOL IsAlive() override;
  // The request just sent is answered by one of `replyIds` (its main-server
  // and room-server forms): from now until that reply comes or the wait
  // times out, that reply is taken, no other.
  void ExpectReply(std::initializer_list<WORD> replyIds);
  // TRUE, once, for the reply the request in flight awaits: the request is
  // answered then. Any other reply (none asked for, one that came after the
  // time-out, a repeat) is logged and FALSE: the handler drops it.
  BOOL TakeReply(WORD id);
  BOOL AwaitsReply() const { return !m_awaited.empty(); }
  // The wait window's time-out call: nothing when the dialog has gone.
  static void GuardedTimeOut(CMessageHandleDlg* owner, std::weak_ptr<bool> ownerAlive, DWORD argument);

  CCommonWaitDlg* GetWaitDlg() { return m_pWaitDlg.get(); }
  DWORD m_dwTimeOut = kRequestTimeOut;
  DWORD m_bTimedOut = 0;

 private:
  std::unique_ptr<CCommonWaitDlg> m_pWaitDlg;
  // The reply ids of the request in flight; empty when none is.
  std::vector<WORD> m_awaited;
  // Cleared by the destructor: a countdown that ends after the dialog has
  // gone calls nothing.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
