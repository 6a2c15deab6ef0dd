// Looks a server's host name up without blocking the window: the name is
// resolved on a worker thread of its own and the outcome posted to the
// window that asked, the way the main window learns where its IM server is
// when the options name it by host name.
//
// The outcome arrives as `message` with wParam the lookup's handle and lParam
// the number of bytes of addresses in the lookup's result buffer (low half)
// and the error (high half, 0 when the name was found). The buffer holds the
// IPv4 addresses found, 4 bytes each in network order, at most
// HOST_LOOKUP_BUFFER bytes. It is written before the message is posted and
// read on the window's thread when the message comes.
//
// Owned by the window that starts lookups; Start and the readers run on that
// window's thread. A worker that outlives its owner (the window closed while
// the name was still being looked up) keeps the shared result to itself and
// posts to a window that no longer exists, which the kit drops.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

constexpr size_t HOST_LOOKUP_BUFFER = 1024;
constexpr DWORD LOOKUP_NO_ADDRESS = 0xFFFFFFFF;
// The error a lookup reports when the name was not found.
constexpr WORD HOST_LOOKUP_FAILED = 11001;

class CHostLookup {
 public:
  // The name service: fills `out` with IPv4 addresses in network order and
  // returns 0, or returns non-zero when the name is unknown. getaddrinfo by
  // default; tests replace it so that no name query leaves the machine.
  using Resolver = int (*)(const std::string& host, std::vector<DWORD>& out);
  static void SetResolver(Resolver resolver);  // null: getaddrinfo again
  static int SystemResolver(const std::string& host, std::vector<DWORD>& out);

  CHostLookup();
  ~CHostLookup();
  CHostLookup(const CHostLookup&) = delete;
  CHostLookup& operator=(const CHostLookup&) = delete;

  // Starts looking `host` up; returns the lookup's handle (never 0). A new
  // lookup supersedes one still running: the older one posts nothing.
  WPARAM Start(HWND window, UINT message, const std::string& host);
  // The result buffer of the lookup last completed.
  const char* Buffer() const;
  // FirstAddress of this lookup's buffer, read under the lookup's lock.
  DWORD FirstAddress(LPARAM lParam) const;

  // The first address of a lookup's outcome: LOOKUP_NO_ADDRESS unless the high
  // half of lParam (the error) is 0 and the buffer holds an address.
  static DWORD FirstAddress(const char* buffer, LPARAM lParam);

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};
