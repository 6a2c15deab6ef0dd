/*
 * Serves HTTP and a small part of FTP on a loopback address, with replies, lengths and failures
 * that a test can script. Start and StartFtp launch accept threads, which give every connection a
 * thread running Serve or ServeFtp; Stop raises m_stop, which the waiting loops check about every
 * 50 ms, and joins them. An HTTP request is parsed from a buffer, recorded, then answered by a
 * scripted reply, the picture store, a sign-in redirect or a file, in that order. m_mutex guards
 * the scripts and records shared with the test's thread. StartFtp needs a successful Start first,
 * because it reuses its address.
 */
#include "testing/webhost/WebHostDouble.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>

namespace webhost {

namespace {

// Limits what is buffered while the end of an HTTP head or of an FTP command line is still
// missing.
constexpr size_t kMaxHead = 64 * 1024;
// Applies to a declared Content-Length, to a single chunk and to the raw bytes of an unfinished
// chunked body.
constexpr size_t kMaxBody = 64 * 1024 * 1024;

// The sizes are compared first, so a name that is merely a prefix of the other does not match.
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
  // The search starts behind the first semicolon, so the leading token, such as form-data, is not
  // taken for a parameter.
  size_t pos = 0;
  while ((pos = value.find(';', pos)) != std::string::npos) {
    ++pos;
    while (pos < value.size() && value[pos] == ' ') ++pos;
    const size_t eq = value.find('=', pos);
    if (eq == std::string::npos) return std::string();
    if (SameText(value.substr(pos, eq - pos), key)) {
      // eq + 2 is the first character inside the quotes. In `form-data; name="a"` eq is 15 and
      // close is 18, so one character from 17 is returned. A missing closing quote gives an empty
      // result.
      if (eq + 1 < value.size() && value[eq + 1] == '"') {
        const size_t close = value.find('"', eq + 2);
        if (close == std::string::npos) return std::string();
        return value.substr(eq + 2, close - eq - 2);
      }
      // An unquoted value, such as boundary=xyz, runs to the next semicolon or to the end of the
      // text.
      const size_t end = value.find(';', eq + 1);
      return Trim(value.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1));
    }
  }
  return std::string();
}

// Decodes a complete chunked body at `from`; false while it is incomplete.
// `bad` is set for a malformed one.
bool DecodeChunked(const std::string& buf, size_t from, std::string& body, size_t& consumed, bool& bad) {
  // Each call decodes again from `from`, so what an earlier, incomplete attempt appended has to
  // go.
  body.clear();
  size_t pos = from;
  while (true) {
    const size_t eol = buf.find("\r\n", pos);
    if (eol == std::string::npos) return false;
    char* end = nullptr;
    const std::string sizeText = buf.substr(pos, eol - pos);
    // Parsing stops at the first character that is not hexadecimal, so a chunk extension is
    // ignored: "1a;x=y" gives 26.
    const unsigned long size = std::strtoul(sizeText.c_str(), &end, 16);
    // An unmoved `end` means there were no digits. The size limit also keeps pos + size below from
    // wrapping, and it catches the maximum value that strtoul returns on overflow.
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
        // With trailers present, the body ends at the first CR LF CR LF, which closes the last
        // trailer and adds the empty line.
        const size_t blank = buf.find("\r\n\r\n", pos);
        if (blank == std::string::npos) return false;
        consumed = blank + 4 - from;
        return true;
      }
      // For "0\r\n\r\n" from 0, pos and last are both 3, so 5 bytes are consumed.
      consumed = last + 2 - from;
      return true;
    }
    // The extra 2 is the CR LF after the data. In "3\r\nabc\r\n" the data starts at 3, and 8 bytes
    // must be present before the chunk is taken.
    if (buf.size() < pos + size + 2) return false;
    body.append(buf, pos, size);
    pos += size + 2;
  }
}

// send may take just a part of the data, so the loop goes on from `done` until nothing is left or
// the connection fails.
bool SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the whole test process.
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    // SetStatus accepts other codes as well; they still need some text to make a full status line.
    default: return "Status";
  }
}

// The native file for `path` (a URL path or an FTP name, '/'-separated) under
// `root`; false for "..", for anything but a regular file (or a folder when
// `folder`), or without a root.
bool ResolveUnder(const std::string& root, const std::string& path, std::string& native, bool folder = false) {
  // With an empty root the joined path would begin at the root of the file system.
  if (root.empty()) return false;
  std::string out = root;
  size_t pos = 0;
  // The last part sets pos to size + 1, which ends the loop. "/a//b" splits into "", "a", "" and
  // "b", and becomes root/a/b.
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(pos, end - pos);
    // A parent step is refused outright, even where it would stay below the root, as in "a/../b".
    if (part == "..") return false;
    if (!part.empty() && part != ".") out += "/" + part;
    pos = end + 1;
  }
  struct stat st {};
  if (::stat(out.c_str(), &st) != 0) return false;
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
  // Written on success alone, so a caller's variable keeps its value after a failure.
  native = out;
  return true;
}

bool ReadWhole(const std::string& native, std::string& bytes) {
  std::ifstream in(native, std::ios::binary);
  if (!in) return false;
  // An empty file leaves `bytes` empty and still counts as read.
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// "bytes=A-B", "bytes=A-" or "bytes=-N" against a body of `size` bytes: true
// with the first and last byte when it parses (first may lie past the end);
// false for anything else, which is then ignored.
bool ParseRange(const std::string& value, size_t size, size_t& first, size_t& last) {
  // A list of several ranges counts as not parsed, so the caller sends the whole body.
  if (value.compare(0, 6, "bytes=") != 0 || value.find(',') != std::string::npos) return false;
  const std::string span = Trim(value.substr(6));
  const size_t dash = span.find('-');
  if (dash == std::string::npos) return false;
  const std::string a = span.substr(0, dash), b = span.substr(dash + 1);
  // Accepts digits alone, which rules out signs and blanks. Up to 18 digits fit in 64 bits, so the
  // conversion cannot overflow.
  auto number = [](const std::string& t, size_t& out) {
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 18) return false;
    out = static_cast<size_t>(std::strtoull(t.c_str(), nullptr, 10));
    return true;
  };
  size_t x = 0, y = 0;
  // The suffix form asks for the last N bytes: of 10 bytes, "bytes=-3" gives 7 to 9, and
  // "bytes=-20" gives all, 0 to 9.
  if (a.empty()) {
    if (!number(b, y) || y == 0) return false;
    first = y >= size ? 0 : size - y;
    last = size ? size - 1 : 0;
    return true;
  }
  if (!number(a, x)) return false;
  if (b.empty()) {
    y = size ? size - 1 : 0;
  } else if (!number(b, y) || y < x) {
    return false;
  }
  first = x;
  // An end past the body is pulled back: "bytes=2-99" of 10 bytes gives 2 to 9. With a first
  // beyond the end, last may be the smaller one, so the caller has to test first before using
  // both.
  last = size && y >= size ? size - 1 : y;
  return true;
}

// A listening socket on `address` at `port`; -1 on failure. `port` is set to
// the port taken.
int Listen(const in_addr& addr, uint16_t& port) {
  // SOCK_CLOEXEC keeps programs started by the test from inheriting the socket and holding the
  // port.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // SO_REUSEADDR lets a fixed port be bound again while connections of an earlier run linger in
  // TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr = addr;
  sa.sin_port = htons(port);
  socklen_t len = sizeof sa;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    ::close(fd);
    return -1;
  }
  // For a requested port 0 this is the one the system chose, read back by getsockname.
  port = ntohs(sa.sin_port);
  return fd;
}

}  // namespace

// The first header of that name wins, whatever its letter case. An absent header and an empty one
// both give an empty string; HasHeader tells them apart.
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

// Walks from delimiter to delimiter and returns the parts completed so far when the body is
// malformed or ends early. A part with no delimiter after it is dropped. Without a boundary
// parameter the result is empty.
std::vector<FormField> ParseMultipart(const std::string& contentType, const std::string& body) {
  std::vector<FormField> fields;
  const std::string boundary = Parameter(contentType, "boundary");
  if (boundary.empty()) return fields;
  const std::string delimiter = "--" + boundary;
  size_t pos = body.find(delimiter);
  if (pos == std::string::npos) return fields;
  pos += delimiter.size();
  while (true) {
    // pos is at most body.size() here because it follows a delimiter that was found; compare
    // accepts that position and would throw beyond it.
    if (body.compare(pos, 2, "--") == 0) return fields;  // the closing delimiter
    if (body.compare(pos, 2, "\r\n") != 0) return fields;
    pos += 2;
    const size_t headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string::npos) return fields;
    FormField field;
    size_t line = pos;
    while (line < headEnd) {
      // The last header line ends exactly at headEnd, where CR LF CR LF begins, so `line` then
      // moves past headEnd and the loop stops.
      size_t eol = body.find("\r\n", line);
      if (eol == std::string::npos || eol > headEnd) eol = headEnd;
      const std::string header = body.substr(line, eol - line);
      const size_t colon = header.find(':');
      // Other headers of the part, such as Content-Type, are skipped.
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
      // The CR LF before a delimiter belongs to the delimiter. In "xy\r\n--b--" with boundary b
      // the part's bytes are "xy". For an empty part the match is at dataStart itself.
      next = body.find("\r\n" + delimiter, next);
      if (next == std::string::npos) return fields;
      const size_t after = next + 2 + delimiter.size();
      if (body.compare(after, 2, "--") == 0 || body.compare(after, 2, "\r\n") == 0) break;
      ++next;
    }
    field.bytes = body.substr(dataStart, next - dataStart);
    fields.push_back(std::move(field));
    // Lands right behind the delimiter, where the top of the loop expects "--" or CR LF.
    pos = next + 2 + delimiter.size();
  }
}

// Stop joins the threads, which use this object's members and would otherwise outlive them.
WebHostDouble::~WebHostDouble() { Stop(); }

bool WebHostDouble::Start(uint16_t port, const std::string& address) {
  in_addr addr{};
  // inet_pton takes numeric IPv4 text alone; a host name such as localhost makes Start fail.
  if (::inet_pton(AF_INET, address.c_str(), &addr) != 1) return false;
  if ((ntohl(addr.s_addr) >> 24) != 127) return false;  // loopback only
  m_listen = Listen(addr, port);
  if (m_listen < 0) return false;
  m_port = port;
  m_address = address;
  // Must be cleared before the thread starts: after an earlier Stop it is still true, and
  // AcceptLoop would leave at once.
  m_stop = false;
  Touch();
  m_acceptThread = std::thread([this] { AcceptLoop(m_listen, false); });
  return true;
}

bool WebHostDouble::StartFtp(uint16_t port) {
  in_addr addr{};
  // Fails before Start, on a second call and for an address that does not parse. A negative
  // descriptor stands for no listener throughout the class.
  if (m_listen < 0 || m_ftpListen >= 0 || ::inet_pton(AF_INET, m_address.c_str(), &addr) != 1) return false;
  m_ftpListen = Listen(addr, port);
  if (m_ftpListen < 0) return false;
  m_ftpPort = port;
  m_ftpThread = std::thread([this] { AcceptLoop(m_ftpListen, true); });
  return true;
}

void WebHostDouble::Stop() {
  if (m_listen < 0) return;
  m_stop = true;
  // The accept threads go first: once they have ended, nothing can add to m_connections after the
  // swap below.
  if (m_acceptThread.joinable()) m_acceptThread.join();
  if (m_ftpThread.joinable()) m_ftpThread.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Taken out under the lock but joined without it, because a connection thread locks m_mutex on
    // its way out and the join would otherwise deadlock.
    connections.swap(m_connections);
  }
  for (std::thread& t : connections) t.join();
  ::close(m_listen);
  // The listeners are closed after the threads polling them have ended. Recorded requests and
  // scripted replies stay in place for the test to read or reuse.
  m_listen = -1;
  if (m_ftpListen >= 0) ::close(m_ftpListen);
  m_ftpListen = -1;
}

std::string WebHostDouble::HostPort() const { return m_address + ":" + std::to_string(m_port); }

// The key is the path without its query, since Serve cuts the request path at '?' before the
// lookup. A second call for the same path replaces the reply.
void WebHostDouble::SetReply(const std::string& path, const Reply& reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_replies[path] = reply;
}

// These headers are sent just for a path that also has a SetReply entry; Serve looks them up after
// finding one.
void WebHostDouble::SetReplyHeaders(const std::string& path,
                                    std::vector<std::pair<std::string, std::string>> headers) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_replyHeaders[path] = std::move(headers);
}

void WebHostDouble::SetRoot(const std::string& folder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // ResolveUnder adds a '/' before each part, so trailing ones are removed here; a root of "/"
  // alone is kept.
  m_root = folder;
  while (m_root.size() > 1 && m_root.back() == '/') m_root.pop_back();
}

void WebHostDouble::SetPictureHost(const std::string& folder) {
  // SetRoot locks m_mutex itself, and the mutex is not recursive, so this call has to come before
  // the lock below.
  SetRoot(folder);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pictureHost = true;
}

std::vector<std::string> WebHostDouble::StoredPictures() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_stored;
}

std::string SignedInUrl(const Request& request) {
  // "QOMR: id$..&mask$..&sign0$..&signex$..&url$'ADDRESS'": the site signs
  // the player in and shows ADDRESS.
  const std::string qomr = request.Header("QOMR");
  // The marker is 6 characters long, hence at + 6. A value ending in `&url$'ADDRESS'` gives
  // ADDRESS; without the marker or the final quote the result is empty, and Serve goes on to look
  // for a file.
  const size_t at = qomr.find("&url$'");
  if (at == std::string::npos) return {};
  std::string url = qomr.substr(at + 6);
  if (url.empty() || url.back() != '\'') return {};
  url.pop_back();
  return url;
}

// Runs on a connection's thread with m_mutex free, locking it briefly to read the root and to
// record the name, so the disk write does not hold up other threads.
Reply WebHostDouble::StorePicture(const Request& request) {
  Reply reply;
  const FormField* part = nullptr;
  for (const FormField& field : request.fields) {
    // A field called upfile without a file name is passed over, so an ordinary text field does not
    // count as the picture.
    if (field.name == "upfile" && !field.fileName.empty()) {
      part = &field;
      break;
    }
  }
  if (part == nullptr) {
    reply.status = 400;
    reply.contentType = "text/plain";
    reply.body = "no upfile";
    return reply;
  }
  // The sender's file name only lends its extension, and only a plain one:
  // the stored name is always ours, so nothing lands outside the folder.
  std::string extension;
  // The last dot decides: "a.tar.gz" lends ".gz". A name with no dot, or with a tail that is too
  // long or not alphanumeric, is stored without an extension.
  const size_t dot = part->fileName.rfind('.');
  if (dot != std::string::npos) {
    const std::string tail = part->fileName.substr(dot + 1);
    bool plain = !tail.empty() && tail.size() <= 5;
    for (char c : tail) plain = plain && std::isalnum(static_cast<unsigned char>(c));
    if (plain) extension = "." + tail;
  }
  std::string name;
  std::string root;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts from 1: with two pictures stored, a PNG upload becomes picture3.png.
    name = "picture" + std::to_string(m_stored.size() + 1) + extension;
    root = m_root;
  }
  std::ofstream out(root + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(part->bytes.data(), static_cast<std::streamsize>(part->bytes.size()));
  // Closing flushes the buffer, so the test below also sees a write that fails at that point. A
  // file that could not be opened ends there too.
  out.close();
  if (!out) {
    reply.status = 500;
    reply.contentType = "text/plain";
    reply.body = "cannot store";
    return reply;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Added after the write succeeded, so a failed upload neither shows up in StoredPictures nor
    // uses up a number.
    m_stored.push_back(name);
  }
  // The file lies under the root, so a GET of this address is answered by FileReply.
  reply.body = "<html><body>\nhttp://" + HostPort() + "/" + name + "\n</body></html>";
  return reply;
}

void WebHostDouble::SetIgnoreRange(bool ignore) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ignoreRange = ignore;
}

void WebHostDouble::SetStatus(const std::string& path, int status) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Status 0 removes the override, and the path gets its normal answer again.
  if (status)
    m_statuses[path] = status;
  else
    m_statuses.erase(path);
}

void WebHostDouble::SetBodyLength(const std::string& path, BodyLength mode, size_t missing) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // kTold is what Serve assumes for a path without an entry, so setting it just erases the entry.
  if (mode == BodyLength::kTold)
    m_lengths.erase(path);
  else
    m_lengths[path] = {mode, missing};
}

void WebHostDouble::SetRequestCut(size_t after) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requestCut = after;
}

void WebHostDouble::SetBodyCut(const BodyCut& cut) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_cut = cut;
}

void WebHostDouble::SetRefuseRest(bool refuse) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_refuseRest = refuse;
}

std::vector<std::string> WebHostDouble::FtpCommands() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ftpCommands;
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

// Locks m_mutex, so code that already holds it sets m_lastActivity directly instead of calling
// this.
void WebHostDouble::Touch() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastActivity = std::chrono::steady_clock::now();
}

void WebHostDouble::AcceptLoop(int listenFd, bool ftp) {
  while (!m_stop) {
    pollfd p{listenFd, POLLIN, 0};
    // The 50 ms time-out bounds how long a raised m_stop goes unnoticed; a blocking accept would
    // keep Stop waiting.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastActivity = std::chrono::steady_clock::now();
    // Counted before the connection's thread exists and under the lock that thread needs to count
    // down, so the number cannot drop first. Finished threads stay in m_connections until Stop
    // joins them.
    ++m_open;
    if (ftp)
      m_connections.emplace_back([this, fd] { ServeFtp(fd); });
    else
      m_connections.emplace_back([this, fd] { Serve(fd); });
  }
}

// Checks in a fixed order: a missing file gives 404, then a method other than GET gives 405, then
// a status set for the path applies, and the Range header comes last. The shared settings are
// copied under the lock so that the file is read without it.
Reply WebHostDouble::FileReply(const Request& request, const std::string& path,
                               std::vector<std::pair<std::string, std::string>>& headers) {
  std::string root;
  bool ignoreRange;
  int status = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    root = m_root;
    ignoreRange = m_ignoreRange;
    auto it = m_statuses.find(path);
    if (it != m_statuses.end()) status = it->second;
  }
  Reply reply;
  std::string native;
  if (!ResolveUnder(root, path, native) || !ReadWhole(native, reply.body)) {
    reply.status = 404;
    reply.contentType = "text/plain";
    reply.body = "not found";
    return reply;
  }
  reply.contentType = "application/octet-stream";
  if (request.method != "GET") {
    reply.status = 405;
    reply.contentType = "text/plain";
    reply.body = "GET only";
    return reply;
  }
  // The override keeps the file's contents as the body and ignores Range. It does not reach a
  // missing file, which has already been answered with 404.
  if (status) {
    reply.status = status;
    return reply;
  }
  const std::string range = request.Header("Range");
  size_t first = 0, last = 0;
  if (ignoreRange || range.empty() || !ParseRange(range, reply.body.size(), first, last)) return reply;
  const size_t size = reply.body.size();
  // An empty file has size 0, so any range that parses ends here. The header then tells the client
  // the real size.
  if (first >= size) {
    reply.status = 416;
    reply.body.clear();
    headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return reply;
  }
  reply.status = 206;
  // Both ends are inclusive: "bytes=2-5" of 10 bytes sends 4 bytes, labelled "bytes 2-5/10".
  reply.body = reply.body.substr(first, last - first + 1);
  headers.emplace_back("Content-Range",
                       "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
  return reply;
}

// Answers requests on one connection until either side ends it. `buf` lives across requests: bytes
// read beyond one request are the start of the next. A request that is malformed or too large ends
// the connection without an answer.
void WebHostDouble::Serve(int fd) {
  std::string buf;
  // Reads more bytes into buf; false when the peer closed or the double stops.
  auto readMore = [&]() -> bool {
    while (!m_stop) {
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, 50);
      if (r < 0) return false;
      // Nothing arrived within 50 ms; going round again rechecks m_stop.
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
      // The cut at headEnd took the last line's CR LF away; it is put back so that every line of
      // the stored head is terminated.
      request.head = head + "\r\n";
      size_t eol = head.find("\r\n");
      const std::string requestLine = head.substr(0, eol);
      // The target lies between the first two spaces. In "GET /a?x=1 HTTP/1.1" they are at 3 and
      // 10, so path is "/a?x=1", with the query still in it.
      const size_t sp1 = requestLine.find(' ');
      const size_t sp2 = requestLine.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
      if (sp1 == std::string::npos || sp2 == std::string::npos) break;
      request.method = requestLine.substr(0, sp1);
      request.path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
      // A head without header lines has no CR LF, so the loop below is skipped.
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
    // A client that sends this header may hold its body back until it gets the interim reply, so
    // it has to go out before the body is read. The size check comes first, so a body over the
    // limit is not invited.
    if (SameText(request.Header("Expect"), "100-continue") && !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n")) break;

    if (chunked) {
      size_t consumed = 0;
      bool bad = false;
      // False means either incomplete or malformed; `bad` tells which, and more bytes are read
      // just for the former.
      while (!DecodeChunked(buf, 0, request.body, consumed, bad)) {
        if (bad || buf.size() > kMaxBody || !readMore()) {
          open = false;
          break;
        }
      }
      if (!open) break;
      buf.erase(0, consumed);
    } else {
      size_t cutAt = 0;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        cutAt = m_requestCut;
      }
      // A cut at or beyond the whole length would not cut anything and is dropped. A chunked body
      // does not come through here, so it is not cut.
      if (cutAt >= contentLength) cutAt = 0;
      while (buf.size() < contentLength) {
        // With a length of 1000 and a cut at 300, the connection ends once at least 300 body bytes
        // have arrived.
        if ((cutAt != 0 && buf.size() >= cutAt) || !readMore()) {
          open = false;
          break;
        }
      }
      // The whole body may already be in the buffer, and then the loop above does not run; this
      // makes the cut hold in that case. A request cut this way is not recorded.
      if (open && cutAt != 0) open = false;
      if (!open) break;
      request.body = buf.substr(0, contentLength);
      buf.erase(0, contentLength);
    }
    const std::string contentType = request.Header("Content-Type");
    // 19 is the length of the compared text. A prefix match is needed because the boundary
    // parameter follows it.
    if (contentType.size() >= 19 && ::strncasecmp(contentType.c_str(), "multipart/form-data", 19) == 0)
      request.fields = ParseMultipart(contentType, request.body);

    // Lookups use the path without its query, while the recorded request keeps the full one.
    std::string path = request.path;
    const size_t query = path.find('?');
    if (query != std::string::npos) path.erase(query);
    const bool closeAfter = SameText(request.Header("Connection"), "close");
    Reply reply;
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    bool scripted = false;
    bool picture = false;
    // Called without the lock, so it may use this object. It runs before the request is recorded
    // and the reply looked up, so it can still script the answer to this very request, but
    // RequestCount does not include it yet.
    if (m_onRequest) m_onRequest(request);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Recorded before the answer is sent, so a client that has its reply finds the request in
      // Requests.
      m_requests.push_back(request);
      m_lastActivity = std::chrono::steady_clock::now();
      auto it = m_replies.find(path);
      if (it != m_replies.end()) {
        reply = it->second;
        scripted = true;
        auto headers = m_replyHeaders.find(path);
        if (headers != m_replyHeaders.end()) extraHeaders = headers->second;
      }
      picture = !scripted && m_pictureHost && request.method == "POST" && path == "/upfile.aspx";
    }
    // A scripted reply rules out the other sources, even for the upload and sign-in paths. With no
    // content type, the redirect is sent without that header.
    std::string signedUrl;
    if (picture)
      reply = StorePicture(request);
    else if (!scripted && path == "/index.aspx" && !(signedUrl = SignedInUrl(request)).empty()) {
      reply.status = 302;
      reply.contentType.clear();
      extraHeaders.emplace_back("Location", signedUrl);
    } else if (!scripted)
      reply = FileReply(request, path, extraHeaders);
    if (reply.stall) {
      // Hold the connection without a word until the client leaves.
      while (readMore()) buf.clear();
      break;
    }
    BodyCut cut;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // A body no longer than `after` is left whole and uses up no turn. A negative `times` does
      // not run out, and a positive one drops to 0, which ends the cutting. Counting under the
      // lock keeps two connections from taking the same last turn.
      if (m_cut.mode != BodyCut::kNone && m_cut.times != 0 && m_cut.after < reply.body.size()) {
        cut = m_cut;
        if (m_cut.times > 0) --m_cut.times;
      }
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.empty()) out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& h : extraHeaders) out += h.first + ": " + h.second + "\r\n";
    std::pair<BodyLength, size_t> length{BodyLength::kTold, 0};
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_lengths.find(path);
      if (it != m_lengths.end()) length = it->second;
    }
    if (length.first != BodyLength::kTold) {
      // The body ends with the connection either way.
      if (length.first == BodyLength::kShort) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
      out += "Connection: close\r\n\r\n";
      size_t sent = reply.body.size();
      // The header announces the full size while the tail is held back: for a body of 100 with 30
      // missing, it says 100 and 70 are sent. Missing at least the whole body sends none of it.
      if (length.first == BodyLength::kShort) sent = length.second < sent ? sent - length.second : 0;
      out.append(reply.body, 0, sent);
      SendAll(fd, out);
      break;
    }
    // Announces the full length even when the body is cut below, so the client can tell that bytes
    // are missing.
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (cut.mode != BodyCut::kNone) {
      out += reply.body.substr(0, cut.after);
      if (!SendAll(fd, out)) break;
      // kStall keeps the connection open and discards what the client sends until it leaves or
      // Stop is called; the other cut closes at once.
      if (cut.mode == BodyCut::kStall)
        while (readMore()) buf.clear();
      break;
    }
    out += reply.body;
    if (!SendAll(fd, out) || closeAfter) break;
  }
  ::close(fd);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Counted down after the close, so when OpenConnections reaches 0 these sockets are already
  // closed.
  --m_open;
  m_lastActivity = std::chrono::steady_clock::now();
}

namespace {

std::string Upper(std::string text) {
  // toupper is undefined for negative values, which a plain char can hold, hence the cast.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// An FTP name against the current folder: absolute from "/", else below `cwd`.
std::string FtpPath(const std::string& cwd, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  // The root is a special case so that the result has no double slash: "/" gives "/a", and "/pub"
  // gives "/pub/a".
  return cwd == "/" ? "/" + name : cwd + "/" + name;
}

// Waits for the client on a passive listener; -1 when none came or the double stops.
int AcceptData(int listenFd, const std::atomic<bool>& stop) {
  // 200 turns of 50 ms give the client about 10 seconds, and `stop` is checked on each turn.
  for (int waited = 0; !stop && waited < 10000; waited += 50) {
    pollfd p{listenFd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  return -1;
}

}  // namespace

// Runs one FTP control connection, one command line at a time. The current folder, the restart
// offset and the passive listener belong to this connection. A transfer needs PASV or EPSV first,
// and REST, if used, before RETR. `open` turns false when a reply cannot be sent, which ends the
// loop.
void WebHostDouble::ServeFtp(int fd) {
  std::string buf;
  std::string cwd = "/";
  unsigned long long rest = 0;
  int passive = -1;
  std::string root;
  auto reply = [&](const std::string& line) { return SendAll(fd, line + "\r\n"); };
  bool open = reply("220 webhost double ready");
  while (open && !m_stop) {
    // Lines already buffered are handled before more is read, so several commands arriving at once
    // are answered in turn.
    const size_t eol = buf.find("\r\n");
    if (eol == std::string::npos) {
      if (buf.size() > kMaxHead) break;
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, 50);
      if (r < 0) break;
      if (r == 0) continue;
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      buf.append(chunk, static_cast<size_t>(n));
      Touch();
      continue;
    }
    const std::string line = buf.substr(0, eol);
    buf.erase(0, eol + 2);
    bool refuseRest;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_ftpCommands.push_back(line);
      m_lastActivity = std::chrono::steady_clock::now();
      root = m_root;
      refuseRest = m_refuseRest;
    }
    // Called without the lock, so it may use this object; the command is already in FtpCommands by
    // then.
    if (m_onFtpCommand) m_onFtpCommand(line);
    const size_t space = line.find(' ');
    const std::string command = Upper(line.substr(0, space));
    const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
    std::string native;
    if (command == "USER") {
      open = reply("331 Password please");
    } else if (command == "PASS") {
      open = reply("230 Logged in");
    } else if (command == "SYST") {
      open = reply("215 UNIX Type: L8");
    } else if (command == "PWD") {
      open = reply("257 \"" + cwd + "\" is the current folder");
    } else if (command == "CWD") {
      const std::string to = FtpPath(cwd, argument);
      if (ResolveUnder(root, to, native, true)) {
        // The folder changes just when it exists below the root, so a failed CWD leaves the old
        // one in force.
        cwd = to;
        open = reply("250 Folder changed");
      } else {
        open = reply("550 No such folder");
      }
    } else if (command == "TYPE" || command == "NOOP") {
      open = reply("200 OK");
    } else if (command == "PASV" || command == "EPSV") {
      // A repeated PASV or EPSV replaces the earlier listener, which would otherwise leak.
      if (passive >= 0) ::close(passive);
      in_addr addr{};
      ::inet_pton(AF_INET, m_address.c_str(), &addr);
      uint16_t port = 0;
      passive = Listen(addr, port);
      if (passive < 0) {
        open = reply("425 No data port");
      } else if (command == "EPSV") {
        open = reply("229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)");
      } else {
        // PASV sends the address and port as six decimal bytes, high byte first: port 50000 is
        // sent as 195,80, since 195 * 256 + 80 = 50000. EPSV sends the port alone.
        const uint32_t host = ntohl(addr.s_addr);
        open = reply("227 Entering Passive Mode (" + std::to_string(host >> 24) + "," +
                     std::to_string((host >> 16) & 0xFF) + "," + std::to_string((host >> 8) & 0xFF) + "," +
                     std::to_string(host & 0xFF) + "," + std::to_string(port >> 8) + "," +
                     std::to_string(port & 0xFF) + ")");
      }
    } else if (command == "SIZE") {
      struct stat st {};
      if (ResolveUnder(root, FtpPath(cwd, argument), native) && ::stat(native.c_str(), &st) == 0)
        open = reply("213 " + std::to_string(st.st_size));
      else
        open = reply("550 No such file");
    } else if (command == "REST") {
      // A refused or non-numeric offset leaves `rest` as it was.
      if (refuseRest || argument.empty() || argument.find_first_not_of("0123456789") != std::string::npos) {
        open = reply("502 REST not implemented");
      } else {
        rest = std::strtoull(argument.c_str(), nullptr, 10);
        open = reply("350 Restarting at " + argument);
      }
    } else if (command == "RETR") {
      // The file, the listener and the offset are checked before waiting for a data connection, so
      // these failures answer at once and leave the listener open for another try. An offset equal
      // to the size is allowed and sends no bytes.
      std::string bytes;
      if (!ResolveUnder(root, FtpPath(cwd, argument), native) || !ReadWhole(native, bytes)) {
        open = reply("550 No such file");
      } else if (passive < 0) {
        open = reply("425 Use PASV or EPSV first");
      } else if (rest > bytes.size()) {
        open = reply("551 Restart point past the end");
      } else {
        const int data = AcceptData(passive, m_stop);
        ::close(passive);
        // One listener serves one transfer; the -1 makes the next RETR ask for PASV or EPSV again
        // and keeps the cleanup from closing it twice.
        passive = -1;
        if (data < 0) {
          open = reply("425 No data connection");
        } else {
          // 150 comes before the data. The data socket is closed before the final reply, because
          // that close marks the end of the file for the client.
          open = reply("150 Sending " + std::to_string(bytes.size() - rest) + " bytes");
          const bool sent = SendAll(data, bytes.substr(rest));
          ::close(data);
          if (open) open = reply(sent ? "226 Transfer complete" : "426 Transfer aborted");
        }
      }
      // The offset counts for one RETR, whether it succeeded or not, so the next one starts at
      // byte 0.
      rest = 0;
    } else if (command == "QUIT") {
      reply("221 Bye");
      break;
    } else {
      open = reply("502 Not implemented");
    }
  }
  // Covers a client that opened a passive port and left without a transfer.
  if (passive >= 0) ::close(passive);
  ::close(fd);
  std::lock_guard<std::mutex> lock(m_mutex);
  --m_open;
  m_lastActivity = std::chrono::steady_clock::now();
}

}  // namespace webhost
