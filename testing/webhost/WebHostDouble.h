// A loopback stand-in for the web hosts the client talks HTTP to, for tests
// and for trying uploads by hand. It listens on 127.0.0.N only, reads HTTP/1.1
// requests (Content-Length or chunked bodies, "Expect: 100-continue"
// answered), records each request with its multipart form fields in order,
// and answers from a script kept per path: a status, a content type and a
// body, or a stall (the request is read and never answered until the client
// gives up or the double stops). Paths without a script get 404.
//
// One accepting thread and one thread per connection; every public call is
// thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace webhost {

// One part of a multipart/form-data body.
struct FormField {
  std::string name;
  std::string fileName;  // empty for a plain field
  std::string bytes;
};

struct Request {
  std::string method;
  std::string path;  // as on the request line, query included
  std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
  std::string body;                                          // after any chunked coding
  std::vector<FormField> fields;                             // multipart bodies only

  // The first header of that name (compared without regard to case); "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

struct Reply {
  int status = 200;
  std::string contentType = "text/html";
  std::string body;
  bool stall = false;  // read the request, never answer
};

// Splits a multipart/form-data body by the boundary named in `contentType`.
// Fields keep their order; a body that does not parse gives what was read
// up to the fault.
std::vector<FormField> ParseMultipart(const std::string& contentType, const std::string& body);

class WebHostDouble {
 public:
  WebHostDouble() = default;
  ~WebHostDouble();
  WebHostDouble(const WebHostDouble&) = delete;
  WebHostDouble& operator=(const WebHostDouble&) = delete;

  // Listens on `address` (127.0.0.N only) at `port` (0: a free one).
  bool Start(uint16_t port = 0, const std::string& address = "127.0.0.1");
  void Stop();
  uint16_t Port() const { return m_port; }
  // "ADDRESS:PORT", as a client names this host.
  std::string HostPort() const;

  void SetReply(const std::string& path, const Reply& reply);
  // Called on the connection's thread with each request once it is recorded,
  // before it is answered. Set before Start.
  void OnRequest(std::function<void(const Request&)> hook) { m_onRequest = std::move(hook); }
  std::vector<Request> Requests() const;
  size_t RequestCount() const;
  // Connections accepted so far, and those still open.
  size_t OpenConnections() const;
  std::chrono::steady_clock::time_point LastActivity() const;

 private:
  void AcceptLoop();
  void Serve(int fd);
  void Touch();

  int m_listen = -1;
  uint16_t m_port = 0;
  std::string m_address;
  std::atomic<bool> m_stop{false};
  std::thread m_acceptThread;
  mutable std::mutex m_mutex;
  std::vector<std::thread> m_connections;
  size_t m_open = 0;
  std::function<void(const Request&)> m_onRequest;
  std::map<std::string, Reply> m_replies;
  std::vector<Request> m_requests;
  std::chrono::steady_clock::time_point m_lastActivity = std::chrono::steady_clock::now();
};

}  // namespace webhost
