// What the channel library may ask the host from its own threads (the IM
// server's address, the NAT-help port, a contact's record) while the link
// changes on the UI thread: a copy the UI thread refreshes after every
// protocol event and that any thread reads under the copy's own lock. The
// UI thread itself answers from the link directly; this copy only serves the
// other threads, so they never touch the link's lists. Sends from other
// threads are handed to the UI thread, never waited for: the caller may hold
// a channel lock that the UI thread needs.
//
// The main window owns one. Refresh runs on the UI thread; the readers on any.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "include/hostadd/IMContact.h"
#include "platform/wintypes.h"

class NuqLink;

namespace hostsvc {

// Whether the calling thread is the window kit's (the application's) thread.
bool OnUiThread();
// Runs `task` later on the UI thread; false (nothing will run) without an
// application object.
bool PostToUiThread(std::function<void()> task);

class SessionSnapshot {
 public:
  // UI thread: takes the session's server address, the login reply's port
  // word and every contact's record from `link`.
  void Refresh(NuqLink& link);
  // Forgets everything (the session ended).
  void Clear();

  // Any thread. The address stays valid until the calling thread asks again.
  const char* ServerAddress() const;
  WORD LoginInfoWord() const;
  // False, `out` untouched, when `uin` was not a contact at the last refresh.
  bool ContactInfo(DWORD uin, IMContact* out) const;

 private:
  mutable std::mutex m_lock;
  std::string m_serverAddress;
  WORD m_loginWord = 0;
  std::map<DWORD, IMContact> m_contacts;
};

}  // namespace hostsvc
