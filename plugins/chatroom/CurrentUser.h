// The member the user last clicked or right-clicked in any list pane of any
// room, and the windows that follow that choice. One subject per process,
// made on first use through Instance and deleted when a closing room leaves
// its observer list empty. Observers are listed until their room window
// closes. UI thread only; no locking.
#pragma once

#include <list>

#include "platform/ui/Wnd.h"
#include "platform/wintypes.h"
#include "plugins/chatroom/PlgPacket.h"

namespace IMPTPChat {

class SALLIVO_EXPORT CCurrentUserObserver {
 public:
  virtual void OnCurrentUserChanged(CWnd* sender, DWORD uin) = 0;
  virtual ~CCurrentUserObserver() = default;

  // The room the observer belongs to: the room window hands its panes and
  // dialogs one token per room, and only that room's choices reach them.
  const void* m_RoomKey = nullptr;
};

class SALLIVO_EXPORT CCurrentUser {
 public:
  static CCurrentUser* Instance();

  virtual ~CCurrentUser();
  CCurrentUser(const CCurrentUser&) = delete;
  CCurrentUser& operator=(const CCurrentUser&) = delete;

  // Appends to the tail of the list.
  void AddObserver(CCurrentUserObserver* observer);
  // Keeps the uin and tells the observers of `roomKey`, head to tail.
  void SetCurrentUser(CWnd* sender, DWORD uin, const void* roomKey);
  // Takes the observers of a closing room off the list. When none is left
  // the subject deletes itself: the caller goes through Instance again.
  void RemoveObservers(const void* roomKey);

  DWORD m_Uin = 0;

 private:
  CCurrentUser() = default;

  std::list<CCurrentUserObserver*> m_Observers;
  static CCurrentUser* s_pInstance;
};

}  // namespace IMPTPChat
