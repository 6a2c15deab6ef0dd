// A loopback stand-in for the web hosts the client talks HTTP and FTP to, for
// tests and for trying uploads and downloads by hand. It listens on 127.0.0.N
// only, reads HTTP/1.1 requests (Content-Length or chunked bodies, "Expect:
// 100-continue" answered), records each request with its headers and its
// multipart form fields in order, and answers from a script kept per path: a
// status, a content type and a body, or a stall (the request is read and never
// answered until the client gives up or the double stops). With a root folder
// it also serves that folder's files by GET, honouring "Range: bytes=A-B"
// with 206 and Content-Range (416 past the end). Switches make it misbehave
// the ways a real host does: Range ignored, a fixed status for a path, a body
// cut short by closing or by falling silent after N bytes. Paths with neither
// a script nor a file get 404.
//
// In picture-host mode it also stands in for the host the client uploads
// pictures to: a POST of "/upfile.aspx" keeps the "upfile" part under a new
// name in the folder and answers the picture's address in the page the
// client reads it from; a GET of that address serves the stored bytes.
//
// StartFtp adds a passive-mode FTP listener on the same address serving the
// same folder (USER, PASS, SYST, PWD, CWD, TYPE, PASV, EPSV, SIZE, REST, RETR,
// NOOP, QUIT), recording every command line; REST can be refused.
//
// One accepting thread per listener and one thread per connection; every
// public call is thread-safe.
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
  std::string head;  // request line and header lines as received, CR LF kept, blank line not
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

// Cuts the body of responses short: after `after` bytes of the body the
// connection is closed (kClose) or held open without another byte until the
// client leaves or the double stops (kStall). `times` counts the responses it
// still applies to; -1 is every one.
struct BodyCut {
  enum Mode { kNone, kClose, kStall };
  Mode mode = kNone;
  size_t after = 0;
  int times = -1;
};

// How a reply tells its length: in Content-Length (the usual way); not at all,
// the body ending when the connection closes; or a Content-Length the body
// falls short of, the connection closing `missing` bytes before its end.
enum class BodyLength { kTold, kUntold, kShort };

// Splits a multipart/form-data body by the boundary named in `contentType`.
// Fields keep their order; a body that does not parse gives what was read
// up to the fault.
std::vector<FormField> ParseMultipart(const std::string& contentType, const std::string& body);

// ADDRESS of a request's "QOMR" header ending in "&url$'ADDRESS'"; "" when
// there is none.
std::string SignedInUrl(const Request& request);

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
  // Headers sent with the scripted reply of `path`, after Content-Type.
  void SetReplyHeaders(const std::string& path, std::vector<std::pair<std::string, std::string>> headers);

  // Serves the files under `folder` (a native path) by GET at the paths below
  // "/"; a path with a ".." component is never served.
  void SetRoot(const std::string& folder);
  // Picture-host mode: `folder` (a native path) becomes the root, and a POST
  // of "/upfile.aspx" with an "upfile" part stores the part there as
  // "pictureN.EXT" (the extension of the part's file name when it is a plain
  // one) and answers text/html "<html><body>\nhttp://ADDRESS:PORT/NAME\n</body></html>";
  // without an "upfile" part it answers 400. A scripted reply for the path
  // still wins.
  void SetPictureHost(const std::string& folder);
  // The names stored so far, in order.
  std::vector<std::string> StoredPictures() const;

  // Answers every Range request with the whole file and 200.
  void SetIgnoreRange(bool ignore);
  // Answers the file at `path` with `status` (its bytes as the body, Range
  // not looked at); 0 removes the switch.
  void SetStatus(const std::string& path, int status);
  void SetBodyCut(const BodyCut& cut);
  // Closes every connection whose request body has reached `after` bytes,
  // before the body is complete, as a host that drops an upload; nothing is
  // recorded for it. 0 removes the switch.
  void SetRequestCut(size_t after);
  // How the replies at `path` (scripted or files) tell their length; kTold
  // removes the switch.
  void SetBodyLength(const std::string& path, BodyLength mode, size_t missing = 0);

  // Listens for FTP on the address of Start at `port` (0: a free one). Call
  // after Start.
  bool StartFtp(uint16_t port = 0);
  uint16_t FtpPort() const { return m_ftpPort; }
  // Every command line received, in order, without CR LF.
  std::vector<std::string> FtpCommands() const;
  // REST answered with 502 instead of 350.
  void SetRefuseRest(bool refuse);
  // Called on the connection's thread with each command line. Set before StartFtp.
  void OnFtpCommand(std::function<void(const std::string&)> hook) { m_onFtpCommand = std::move(hook); }
  // Called on the connection's thread with each request once it is read,
  // before it is recorded and answered (a hook that waits holds back both).
  // Set before Start.
  void OnRequest(std::function<void(const Request&)> hook) { m_onRequest = std::move(hook); }
  std::vector<Request> Requests() const;
  size_t RequestCount() const;
  // Connections accepted so far, and those still open.
  size_t OpenConnections() const;
  std::chrono::steady_clock::time_point LastActivity() const;

 private:
  void AcceptLoop(int listenFd, bool ftp);
  void Serve(int fd);
  void ServeFtp(int fd);
  void Touch();
  // The reply for a request no script answers.
  Reply StorePicture(const Request& request);
  Reply FileReply(const Request& request, const std::string& path,
                  std::vector<std::pair<std::string, std::string>>& headers);

  int m_listen = -1;
  uint16_t m_port = 0;
  std::string m_address;
  std::atomic<bool> m_stop{false};
  std::thread m_acceptThread;
  int m_ftpListen = -1;
  uint16_t m_ftpPort = 0;
  std::thread m_ftpThread;
  std::function<void(const std::string&)> m_onFtpCommand;
  mutable std::mutex m_mutex;
  std::vector<std::thread> m_connections;
  size_t m_open = 0;
  std::function<void(const Request&)> m_onRequest;
  std::map<std::string, Reply> m_replies;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> m_replyHeaders;
  std::vector<Request> m_requests;
  std::string m_root;
  bool m_pictureHost = false;
  std::vector<std::string> m_stored;
  bool m_ignoreRange = false;
  std::map<std::string, int> m_statuses;
  BodyCut m_cut;
  size_t m_requestCut = 0;
  std::map<std::string, std::pair<BodyLength, size_t>> m_lengths;
  bool m_refuseRest = false;
  std::vector<std::string> m_ftpCommands;
  std::chrono::steady_clock::time_point m_lastActivity = std::chrono::steady_clock::now();
};

}  // namespace webhost
