// What the desk logic asks of the game window: the chat output, the player
// list, the desk drawing, audio/video signalling and the few pop-ups the
// desk's notices open (through the window's handle). The table window implements it; tests give a
// recording one.
//
// Called on the game's UI thread. The desk that is bound to a window owns it
// until the binding is cleared (SendPlayerLeave, the window's close).
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

class CGamePlayerInfo;

class IDeskWindow {
 public:
  virtual ~IDeskWindow() = default;

  // Creates the window (modeless, template id, the desktop as parent) and
  // places it not topmost, neither moved nor sized.
  virtual BOOL CreateDeskWindow(UINT templateId) = 0;
  // Destroys the window: the game ends with it.
  virtual void DestroyDeskWindow() = 0;
  virtual void SetSkinPath(const char* path) = 0;

  // Lines of the chat output; the texts are formats.
  virtual void InsertGameMessage(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual void InsertSysMessage(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual void InsertChatMessage(CGamePlayerInfo* speaker, const char* format, ...)
      __attribute__((format(printf, 3, 4))) = 0;
  virtual void InsertBigSpeakerMessage(DWORD sender, const char* name, const char* format, ...)
      __attribute__((format(printf, 4, 5))) = 0;
  virtual void InsertPresentRoseOrEgg(DWORD kind, DWORD count, DWORD giver, const char* giverName, DWORD receiver,
                                      const char* receiverName) = 0;
  virtual void WelcomeVipPlayerJoinRoom(const void* record, int size) = 0;
  virtual void WelcomeRichCharmPlayerJoinRoom(const void* record, int size) = 0;
  // Shows the chat output window without activating it.
  virtual void ShowChatOutput() = 0;
  // The system text's rich edit: URL detection on or off, and RTF streamed in
  // at the end replacing the selection.
  virtual void SetAutoUrlDetect(BOOL on) = 0;
  virtual void StreamRtfAtEnd(const char* text, int length) = 0;

  // Player list and information panel.
  virtual void UpdatePlayerList(CGamePlayerInfo* player, int kind) = 0;
  virtual void DeletePlayerListLine(CGamePlayerInfo* player) = 0;
  virtual void InvalidatePlayerInfo(BOOL erase) = 0;

  // Desk drawing.
  virtual BOOL IsShowModle() = 0;
  virtual RECT GetCurDesk() = 0;
  virtual RECT GetDeskRect() = 0;
  virtual void InvalidateDesk(const RECT& rc, BOOL erase) = 0;
  virtual void OnPlayAnim(int chair, int anim) = 0;
  virtual void OnPlaySound(int sound) = 0;

  // Audio and video.
  virtual void SetSignal(DWORD sender, const void* data, int length) = 0;
  virtual void InitAVWindowInQuickStart(int chair) = 0;
  virtual void SetPlayerShow(int chair, void* show, void* rect) = 0;

  // The window's handle: the parent of the desk's pop-ups and dialogs.
  virtual HWND GetSafeHwnd() const = 0;
};
