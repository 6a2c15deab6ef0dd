/*
 * Resolves host names on detached threads and posts the outcome to a window. The state both sides
 * need sits in a block held by shared_ptr, so a worker can finish after its CHostLookup is gone.
 * Start draws a handle and makes it the current one; a worker that comes back and finds another
 * handle there, under the same lock, leaves the buffer alone and posts nothing.
 */
#include "client/mainwnd/HostLookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/ui/Wnd.h"

namespace {
std::atomic<CHostLookup::Resolver> g_resolver{nullptr};
}

struct CHostLookup::Shared {
  std::mutex lock;
  WPARAM current = 0;  // the handle of the lookup whose outcome counts
  WPARAM next = 0;
  char buffer[HOST_LOOKUP_BUFFER] = {};
};

void CHostLookup::SetResolver(Resolver resolver) { g_resolver = resolver; }

int CHostLookup::SystemResolver(const std::string& host, std::vector<DWORD>& out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return 1;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || !a->ai_addr) continue;
    const DWORD address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    // getaddrinfo names an address once per socket type it could serve.
    bool seen = false;
    for (DWORD d : out) seen = seen || d == address;
    if (!seen) out.push_back(address);
  }
  ::freeaddrinfo(found);
  return out.empty() ? 1 : 0;
}

CHostLookup::CHostLookup() : m_shared(std::make_shared<Shared>()) {}

CHostLookup::~CHostLookup() {
  // A worker still running posts nothing once its lookup no longer counts.
  std::lock_guard<std::mutex> hold(m_shared->lock);
  m_shared->current = 0;
}

WPARAM CHostLookup::Start(HWND window, UINT message, const std::string& host) {
  WPARAM handle;
  {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    handle = ++m_shared->next;
    // After a wrap-around 0 is skipped, because the destructor stores 0 as current to mean that no
    // lookup counts.
    if (handle == 0) handle = ++m_shared->next;
    m_shared->current = handle;
  }
  std::shared_ptr<Shared> shared = m_shared;
  std::thread([shared, window, message, host, handle] {
    std::vector<DWORD> addresses;
    Resolver resolver = g_resolver.load();
    const int failed = resolver ? resolver(host, addresses) : SystemResolver(host, addresses);
    // Held through the post, so a newer Start cannot take over between the check and the message.
    std::lock_guard<std::mutex> hold(shared->lock);
    if (shared->current != handle) return;
    WORD bytes = 0;
    if (!failed) {
      for (DWORD address : addresses) {
        // There is room for 256 addresses: at 1024 bytes a further 4 would make 1028, so the rest
        // is dropped.
        if (bytes + sizeof address > HOST_LOOKUP_BUFFER) break;
        std::memcpy(shared->buffer + bytes, &address, sizeof address);
        bytes = static_cast<WORD>(bytes + sizeof address);
      }
    }
    const WORD error = (failed || bytes == 0) ? HOST_LOOKUP_FAILED : 0;
    ::PostMessage(window, message, handle, MAKELPARAM(bytes, error));
  }).detach();
  return handle;
}

const char* CHostLookup::Buffer() const { return m_shared->buffer; }

DWORD CHostLookup::FirstAddress(LPARAM lParam) const {
  std::lock_guard<std::mutex> hold(m_shared->lock);
  return FirstAddress(m_shared->buffer, lParam);
}

DWORD CHostLookup::FirstAddress(const char* buffer, LPARAM lParam) {
  // Two addresses found give a low half of 8 and pass; a failure carries 11001 in the high half
  // and yields LOOKUP_NO_ADDRESS.
  if (HIWORD(lParam) != 0 || LOWORD(lParam) < sizeof(DWORD) || !buffer) return LOOKUP_NO_ADDRESS;
  DWORD address;
  std::memcpy(&address, buffer, sizeof address);
  return address;
}
