#include "testing/webhost/WebHostDouble.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace webhost {

namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 64 * 1024 * 1024;

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// The value of `key` in a header value like `form-data; name="a"; filename="b"`.
std::string Parameter(const std::string& value, const std::string& key) {
  size_t pos = 0;
  while ((pos = value.find(';', pos)) != std::string::npos) {
    ++pos;
    while (pos < value.size() && value[pos] == ' ') ++pos;
    const size_t eq = value.find('=', pos);
    if (eq == std::string::npos) return std::string();
    if (SameText(value.substr(pos, eq - pos), key)) {
      if (eq + 1 < value.size() && value[eq + 1] == '"') {
        const size_t close = value.find('"', eq + 2);
        if (close == std::string::npos) return std::string();
        return value.substr(eq + 2, close - eq - 2);
      }
      const size_t end = value.find(';', eq + 1);
      return Trim(value.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1));
    }
  }
  return std::string();
}

// Decodes a complete chunked body at `from`; false while it is incomplete.
// `bad` is set for a malformed one.
bool DecodeChunked(const std::string& buf, size_t from, std::string& body, size_t& consumed, bool& bad) {
  body.clear();
  size_t pos = from;
  while (true) {
    const size_t eol = buf.find("\r\n", pos);
    if (eol == std::string::npos) return false;
    char* end = nullptr;
    const std::string sizeText = buf.substr(pos, eol - pos);
    const unsigned long size = std::strtoul(sizeText.c_str(), &end, 16);
    if (end == sizeText.c_str() || size > kMaxBody) {
      bad = true;
      return false;
    }
    pos = eol + 2;
    if (size == 0) {
      // Trailers end with an empty line.
      const size_t last = buf.find("\r\n", pos);
      if (last == std::string::npos) return false;
      if (last != pos) {
        const size_t blank = buf.find("\r\n\r\n", pos);
        if (blank == std::string::npos) return false;
        consumed = blank + 4 - from;
        return true;
      }
      consumed = last + 2 - from;
      return true;
    }
    if (buf.size() < pos + size + 2) return false;
    body.append(buf, pos, size);
    pos += size + 2;
  }
}

bool SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

std::string Request::Header(const std::string& name) const {
  for (const auto& h : headers)
    if (SameText(h.first, name)) return h.second;
  return std::string();
}

bool Request::HasHeader(const std::string& name) const {
  for (const auto& h : headers)
    if (SameText(h.first, name)) return true;
  return false;
}

std::vector<FormField> ParseMultipart(const std::string& contentType, const std::string& body) {
  std::vector<FormField> fields;
  const std::string boundary = Parameter(contentType, "boundary");
  if (boundary.empty()) return fields;
  const std::string delimiter = "--" + boundary;
  size_t pos = body.find(delimiter);
  if (pos == std::string::npos) return fields;
  pos += delimiter.size();
  while (true) {
    if (body.compare(pos, 2, "--") == 0) return fields;  // the closing delimiter
    if (body.compare(pos, 2, "\r\n") != 0) return fields;
    pos += 2;
    const size_t headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string::npos) return fields;
    FormField field;
    size_t line = pos;
    while (line < headEnd) {
      size_t eol = body.find("\r\n", line);
      if (eol == std::string::npos || eol > headEnd) eol = headEnd;
      const std::string header = body.substr(line, eol - line);
      const size_t colon = header.find(':');
      if (colon != std::string::npos && SameText(Trim(header.substr(0, colon)), "Content-Disposition")) {
        const std::string value = header.substr(colon + 1);
        field.name = Parameter(value, "name");
        field.fileName = Parameter(value, "filename");
      }
      line = eol + 2;
    }
    const size_t dataStart = headEnd + 4;
    // A delimiter counts only when "--" or CR LF follows it; the same bytes
    // inside a part are data.
    size_t next = dataStart;
    while (true) {
      next = body.find("\r\n" + delimiter, next);
      if (next == std::string::npos) return fields;
      const size_t after = next + 2 + delimiter.size();
      if (body.compare(after, 2, "--") == 0 || body.compare(after, 2, "\r\n") == 0) break;
      ++next;
    }
    field.bytes = body.substr(dataStart, next - dataStart);
    fields.push_back(std::move(field));
    pos = next + 2 + delimiter.size();
  }
}

WebHostDouble::~WebHostDouble() { Stop(); }

bool WebHostDouble::Start(uint16_t port, const std::string& address) {
  in_addr addr{};
  if (::inet_pton(AF_INET, address.c_str(), &addr) != 1) return false;
  if ((ntohl(addr.s_addr) >> 24) != 127) return false;  // loopback only
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen < 0) return false;
  int one = 1;
  ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr = addr;
  sa.sin_port = htons(port);
  socklen_t len = sizeof sa;
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(m_listen, 16) != 0 ||
      ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    ::close(m_listen);
    m_listen = -1;
    return false;
  }
  m_port = ntohs(sa.sin_port);
  m_address = address;
  m_stop = false;
  Touch();
  m_acceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

void WebHostDouble::Stop() {
  if (m_listen < 0) return;
  m_stop = true;
  if (m_acceptThread.joinable()) m_acceptThread.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    connections.swap(m_connections);
  }
  for (std::thread& t : connections) t.join();
  ::close(m_listen);
  m_listen = -1;
}

std::string WebHostDouble::HostPort() const { return m_address + ":" + std::to_string(m_port); }

void WebHostDouble::SetReply(const std::string& path, const Reply& reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_replies[path] = reply;
}

std::vector<Request> WebHostDouble::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

size_t WebHostDouble::RequestCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests.size();
}

size_t WebHostDouble::OpenConnections() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_open;
}

std::chrono::steady_clock::time_point WebHostDouble::LastActivity() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastActivity;
}

void WebHostDouble::Touch() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastActivity = std::chrono::steady_clock::now();
}

void WebHostDouble::AcceptLoop() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastActivity = std::chrono::steady_clock::now();
    ++m_open;
    m_connections.emplace_back([this, fd] { Serve(fd); });
  }
}

void WebHostDouble::Serve(int fd) {
  std::string buf;
  // Reads more bytes into buf; false when the peer closed or the double stops.
  auto readMore = [&]() -> bool {
    while (!m_stop) {
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, 50);
      if (r < 0) return false;
      if (r == 0) continue;
      char chunk[65536];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buf.append(chunk, static_cast<size_t>(n));
      Touch();
      return true;
    }
    return false;
  };

  bool open = true;
  while (open) {
    size_t headEnd;
    while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos) {
      if (buf.size() > kMaxHead || !readMore()) {
        open = false;
        break;
      }
    }
    if (!open) break;
    Request request;
    bool chunked = false;
    size_t contentLength = 0;
    {
      const std::string head = buf.substr(0, headEnd);
      size_t eol = head.find("\r\n");
      const std::string requestLine = head.substr(0, eol);
      const size_t sp1 = requestLine.find(' ');
      const size_t sp2 = requestLine.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
      if (sp1 == std::string::npos || sp2 == std::string::npos) break;
      request.method = requestLine.substr(0, sp1);
      request.path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
      size_t line = eol == std::string::npos ? head.size() : eol + 2;
      while (line < head.size()) {
        size_t end = head.find("\r\n", line);
        if (end == std::string::npos) end = head.size();
        const std::string text = head.substr(line, end - line);
        const size_t colon = text.find(':');
        if (colon != std::string::npos)
          request.headers.emplace_back(text.substr(0, colon), Trim(text.substr(colon + 1)));
        line = end + 2;
      }
    }
    buf.erase(0, headEnd + 4);
    chunked = request.Header("Transfer-Encoding").find("chunked") != std::string::npos;
    const std::string lengthText = request.Header("Content-Length");
    if (!lengthText.empty()) contentLength = std::strtoul(lengthText.c_str(), nullptr, 10);
    if (contentLength > kMaxBody) break;
    if (SameText(request.Header("Expect"), "100-continue") && !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n")) break;

    if (chunked) {
      size_t consumed = 0;
      bool bad = false;
      while (!DecodeChunked(buf, 0, request.body, consumed, bad)) {
        if (bad || buf.size() > kMaxBody || !readMore()) {
          open = false;
          break;
        }
      }
      if (!open) break;
      buf.erase(0, consumed);
    } else {
      while (buf.size() < contentLength) {
        if (!readMore()) {
          open = false;
          break;
        }
      }
      if (!open) break;
      request.body = buf.substr(0, contentLength);
      buf.erase(0, contentLength);
    }
    const std::string contentType = request.Header("Content-Type");
    if (contentType.size() >= 19 && ::strncasecmp(contentType.c_str(), "multipart/form-data", 19) == 0)
      request.fields = ParseMultipart(contentType, request.body);

    std::string path = request.path;
    const size_t query = path.find('?');
    if (query != std::string::npos) path.erase(query);
    const bool closeAfter = SameText(request.Header("Connection"), "close");
    Reply reply;
    bool scripted = false;
    if (m_onRequest) m_onRequest(request);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back(std::move(request));
      m_lastActivity = std::chrono::steady_clock::now();
      auto it = m_replies.find(path);
      if (it != m_replies.end()) {
        reply = it->second;
        scripted = true;
      }
    }
    if (!scripted) {
      reply.status = 404;
      reply.contentType = "text/plain";
      reply.body = "not found";
    }
    if (reply.stall) {
      // Hold the connection without a word until the client leaves.
      while (readMore()) buf.clear();
      break;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.empty()) out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    out += reply.body;
    if (!SendAll(fd, out) || closeAfter) break;
  }
  ::close(fd);
  std::lock_guard<std::mutex> lock(m_mutex);
  --m_open;
  m_lastActivity = std::chrono::steady_clock::now();
}

}  // namespace webhost
