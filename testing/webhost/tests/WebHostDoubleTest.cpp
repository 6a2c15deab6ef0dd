// The web host double against requests written out by hand on a raw socket:
// what it records (path, headers, multipart fields in order, bytes exact),
// how it answers from its script, and that a stalled request stays
// unanswered without holding up Stop. Then the files of a root folder with
// Range, the misbehaviour switches, and the FTP listener, each driven by hand.
#include "testing/webhost/WebHostDouble.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/common/WaitFor.h"

using testing_support::WaitFor;
using webhost::FormField;
using webhost::Reply;
using webhost::Request;
using webhost::WebHostDouble;

namespace {

// Sends hand-written requests to a WebHostDouble over raw sockets and compares the replies,
// largely byte for byte. Conn gathers what arrives in one buffer: ReadUntil appends and returns
// the whole of it, while Response cuts one reply off the front, so replies on a kept-alive
// connection can be read in turn. FtpConn instead leaves the buffer whole and remembers how far it
// has read, and Retrieve opens a second Conn for the data. Tests start the double first, because
// its port is known only then, and use small builders for requests, file bytes and a scratch
// folder.
class Conn {
 public:
  Conn(uint16_t port, const char* address = "127.0.0.1") {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &sa.sin_addr);
    m_ok = ::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  ~Conn() { ::close(m_fd); }
  bool Ok() const { return m_ok; }
  // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE could end
  // the whole test program. The ASSERT leaves only this method, so the calling test runs on after
  // a failure.
  void Send(const std::string& bytes) { ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size()); }
  // Reads until `done(received)` holds or the time runs out.
  std::string ReadUntil(const std::function<bool(const std::string&)>& done, int ms = 10000) {
    // The deadline is fixed once and each poll gets what is left of it, so a peer that trickles
    // bytes cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done(m_in)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[65536];
      const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
      // 0 means the peer closed and a negative value an error; both end the read. A predicate that
      // is never true therefore collects everything up to the close, or up to the deadline if none
      // comes.
      if (n <= 0) break;
      m_in.append(buf, static_cast<size_t>(n));
    }
    return m_in;
  }
  // One whole response (head and Content-Length body), taken off the input.
  std::string Response(int ms = 10000) {
    auto complete = [](const std::string& s) {
      const size_t head = s.find("\r\n\r\n");
      if (head == std::string::npos) return false;
      const size_t cl = s.find("Content-Length: ");
      // A match beyond the head belongs to the body and is no header. Without a length the reply
      // counts as complete at its blank line, which suits "100 Continue".
      if (cl == std::string::npos || cl > head) return true;
      // 4 is the blank line's CR LF CR LF and 16 the length of "Content-Length: "; stoul stops at
      // the CR after the digits.
      return s.size() >= head + 4 + std::stoul(s.substr(cl + 16));
    };
    ReadUntil(complete, ms);
    // An unfinished reply gives "" and stays in the buffer, so a comparison fails without showing
    // the partial bytes.
    if (!complete(m_in)) return std::string();
    const size_t head = m_in.find("\r\n\r\n");
    const size_t cl = m_in.find("Content-Length: ");
    // An absent header gives npos, which is greater than head, so it counts as length 0. "HTTP/1.1
    // 100 Continue" has 21 characters, so head is 21 and total 25.
    const size_t total = head + 4 + (cl < head ? std::stoul(m_in.substr(cl + 16)) : 0);
    std::string one = m_in.substr(0, total);
    m_in.erase(0, total);
    return one;
  }

 private:
  int m_fd = -1;
  bool m_ok = false;
  std::string m_in;
};

// A file part whose bytes hold every byte value, CR LF and a dash run that
// looks like the start of a delimiter but is not one.
std::string FileBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // Here "-n" follows the boundary name, neither CR LF nor "--", so a parser that matches only the
  // prefix would cut the file short at this point.
  bytes += "\r\n--XyZ-not-the-boundary\r\n";
  // Appended on its own because += on a literal stops at its first NUL. The result has 256 + 26 +
  // 1 = 283 bytes.
  bytes.push_back('\0');
  return bytes;
}

// `extraHeaders` is pasted between two header lines, so it must consist of whole lines that each
// end in CR LF.
std::string MultipartRequest(const std::string& path, const std::string& extraHeaders = std::string()) {
  const std::string body =
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"uin\"\r\n\r\n"
      "-1\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"roomid\"\r\n\r\n"
      "77\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"upfile\"; filename=\"a.jpg\"\r\n"
      "Content-Type: image/jpeg\r\n\r\n" +
      FileBytes() +
      "\r\n"
      "--XyZ--\r\n";
  // The length is taken from the finished body; whoever edits the body afterwards must correct
  // this header too.
  return "POST " + path + " HTTP/1.1\r\n"
         "Host: 127.0.0.1\r\n"
         "User-Agent: test agent\r\n"
         "Pragma: no-cache\r\n" +
         extraHeaders +
         "Content-Type: multipart/form-data; boundary=XyZ\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(WebHostDouble, RecordsMultipartFieldsInOrderAndAnswersFromTheScript) {
  WebHostDouble host;
  ASSERT_TRUE(host.Start());
  Reply reply;
  reply.body = "<html><body>x</body></html>";
  host.SetReply("/upfile.aspx", reply);

  Conn c(host.Port());
  ASSERT_TRUE(c.Ok());
  c.Send(MultipartRequest("/upfile.aspx"));
  EXPECT_EQ(c.Response(),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 27\r\n"
            "Connection: keep-alive\r\n\r\n<html><body>x</body></html>");

  // The count is read without waiting, so this relies on a request being recorded before its reply
  // goes out.
  ASSERT_EQ(host.RequestCount(), 1u);
  const Request r = host.Requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/upfile.aspx");
  EXPECT_EQ(r.Header("user-agent"), "test agent");
  EXPECT_EQ(r.Header("PRAGMA"), "no-cache");
  EXPECT_FALSE(r.HasHeader("Cache-Control"));
  // Lookup by name ignores case, as the checks above show, but the stored list keeps the order and
  // spelling that were sent.
  EXPECT_EQ(r.headers[0].first, "Host");
  ASSERT_EQ(r.fields.size(), 3u);
  EXPECT_EQ(r.fields[0].name, "uin");
  EXPECT_EQ(r.fields[0].fileName, "");
  EXPECT_EQ(r.fields[0].bytes, "-1");
  EXPECT_EQ(r.fields[1].name, "roomid");
  EXPECT_EQ(r.fields[1].bytes, "77");
  EXPECT_EQ(r.fields[2].name, "upfile");
  EXPECT_EQ(r.fields[2].fileName, "a.jpg");
  EXPECT_EQ(r.fields[2].bytes, FileBytes());
}

TEST(WebHostDouble, PictureHostKeepsTheUploadAndServesItAtTheAddressItAnswers) {
  // The process id keeps test runs at the same time apart, and remove_all clears what an earlier
  // run under the same id may have left.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("webhost-pictures-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  WebHostDouble host;
  host.SetPictureHost(folder.string());
  ASSERT_TRUE(host.Start(0, "127.0.0.1"));
  // Built after Start, since the free port is chosen there and becomes part of the address the
  // page must contain.
  const std::string base = "http://127.0.0.1:" + std::to_string(host.Port()) + "/";

  Conn c(host.Port());
  ASSERT_TRUE(c.Ok());
  c.Send(MultipartRequest("/upfile.aspx"));
  const std::string page = "<html><body>\n" + base + "picture1.jpg\n</body></html>";
  // The page's length depends on how many digits the port has, so it is computed and not written
  // out.
  EXPECT_EQ(c.Response(), "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              std::to_string(page.size()) + "\r\nConnection: keep-alive\r\n\r\n" + page);
  EXPECT_EQ(host.StoredPictures(), std::vector<std::string>{"picture1.jpg"});

  c.Send("GET /picture1.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  const std::string got = c.Response();
  EXPECT_NE(got.find("Content-Length: " + std::to_string(FileBytes().size()) + "\r\n"), std::string::npos) << got;
  ASSERT_GE(got.size(), FileBytes().size());
  // The body ends the reply, so its last 283 bytes must be the upload, including the NUL at the
  // end.
  EXPECT_EQ(got.substr(got.size() - FileBytes().size()), FileBytes());

  // The sender's name lends no path and no odd extension; a request without
  // the picture part stores nothing.
  const struct {
    std::string fileName;
    // The number rises with each stored part, whatever its name. ".gif" is kept although a path
    // precedes it, while the slash in "j/pg" and the missing dot in "noext" leave the stored name
    // without an extension.
    std::string stored;
  } names[] = {{"../../evil.gif", "picture2.gif"}, {"a.j/pg", "picture3"}, {"noext", "picture4"}};
  for (const auto& n : names) {
    std::string request = MultipartRequest("/upfile.aspx");
    request.replace(request.find("a.jpg"), 5, n.fileName);
    const size_t length = request.find("Content-Length: ") + 16;
    const size_t end = request.find("\r\n", length);
    // The file name lies inside the body, so the length must change with it: "../../evil.gif" has
    // 14 characters for the 5 of "a.jpg", which adds 9. With the old length, the last 9 bytes
    // would be read as the start of the next request.
    const size_t bodySize = std::stoul(request.substr(length, end - length)) + n.fileName.size() - 5;
    request.replace(length, end - length, std::to_string(bodySize));
    c.Send(request);
    // Searching up to "\n</body>" pins the end of the name, so "picture3.x" would not pass for
    // "picture3".
    EXPECT_NE(c.Response().find(base + n.stored + "\n</body>"), std::string::npos) << n.fileName;
    EXPECT_TRUE(std::filesystem::exists(folder / n.stored)) << n.stored;
  }
  // The seven bytes are just the closing delimiter, so the body yields no parts at all and no
  // "upfile".
  c.Send("POST /upfile.aspx HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
         "Content-Length: 7\r\n\r\n--XyZ--");
  EXPECT_EQ(c.Response().substr(0, 24), "HTTP/1.1 400 Bad Request");
  // One upload at the start and three from the loop; the refused request added none.
  EXPECT_EQ(host.StoredPictures().size(), 4u);
  // Stopping first keeps the double from serving out of a folder that is being removed.
  host.Stop();
  std::filesystem::remove_all(folder);
}

TEST(WebHostDouble, AnswersEachScriptedReplyKind) {
  struct Case {
    const char* path;
    Reply reply;
    bool scripted;
    const char* expected;
  };
  const Case cases[] = {
      {"/a", {500, "text/html", "oops", false}, true,
       "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: 4\r\n"
       "Connection: keep-alive\r\n\r\noops"},
      {"/b", {200, "image/png", std::string("\x89PNG\0", 5), false}, true,
       "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 5\r\n"
       "Connection: keep-alive\r\n\r\n\x89PNG"},
      {"/unknown", {}, false,
       "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
       "Connection: keep-alive\r\n\r\nnot found"},
  };
  WebHostDouble host;
  ASSERT_TRUE(host.Start());
  for (const Case& k : cases)
    if (k.scripted) host.SetReply(k.path, k.reply);
  // All on one kept-alive connection, a query string ignored for the script.
  Conn c(host.Port());
  ASSERT_TRUE(c.Ok());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    c.Send(std::string("GET ") + k.path + "?q=1 HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string expected = k.expected;
    // `expected` comes from a C string, which ends before the NUL that is the fifth byte of this
    // body, so the NUL is put back here.
    if (std::string(k.path) == "/b") expected.push_back('\0');
    EXPECT_EQ(c.Response(), expected);
  }
  ASSERT_EQ(host.RequestCount(), 3u);
  // The script was found by the path without "?q=1", yet the record keeps the query.
  EXPECT_EQ(host.Requests()[2].path, "/unknown?q=1");
  EXPECT_EQ(host.Requests()[0].method, "GET");
}

TEST(WebHostDouble, RepliesWithoutALengthOrShortOfItEndByClosing) {
  struct Case {
    webhost::BodyLength mode;
    size_t missing;
    const char* expected;
  };
  const Case cases[] = {
      {webhost::BodyLength::kUntold, 0,
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n0123456789"},
      {webhost::BodyLength::kShort, 4,
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\nConnection: close\r\n\r\n012345"},
  };
  for (const Case& k : cases) {
    WebHostDouble host;
    ASSERT_TRUE(host.Start());
    host.SetReply("/p", {200, "text/plain", "0123456789", false});
    // With 4 missing, the head still promises 10 bytes but only "012345" is sent; with kUntold the
    // count has no part in the result.
    host.SetBodyLength("/p", k.mode, k.missing);
    Conn c(host.Port());
    ASSERT_TRUE(c.Ok());
    c.Send("GET /p HTTP/1.1\r\nHost: x\r\n\r\n");
    // Everything up to the close: the reader stops when the host hangs up.
    EXPECT_EQ(c.ReadUntil([](const std::string&) { return false; }, 5000), k.expected);
    // Back to the usual answer once the switch is off.
    host.SetBodyLength("/p", webhost::BodyLength::kTold);
    // A new connection is needed, as the first reply ended by closing its own.
    Conn again(host.Port());
    again.Send("GET /p HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(again.Response(),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\nConnection: keep-alive\r\n\r\n"
              "0123456789");
  }
}

TEST(WebHostDouble, ReadsChunkedBodiesAndAnswersExpectContinue) {
  WebHostDouble host;
  ASSERT_TRUE(host.Start());
  host.SetReply("/upfile.aspx", Reply{200, "text/plain", "ok", false});
  Conn c(host.Port());
  ASSERT_TRUE(c.Ok());
  // Only the head is sent at first; the body waits for the interim reply, as a client that sends
  // "Expect: 100-continue" does.
  c.Send("POST /upfile.aspx HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
         "Transfer-Encoding: chunked\r\nContent-Type: multipart/form-data; boundary=\"b\"\r\n\r\n");
  const std::string cont = "HTTP/1.1 100 Continue\r\n\r\n";
  EXPECT_EQ(c.Response(), cont);
  // One field split over two chunks, then the last chunk.
  c.Send("1b\r\n--b\r\nContent-Disposition: f\r\n"
         "19\r\norm-data; name=\"k\"\r\n\r\nv\r\n\r\n"
         "7\r\n--b--\r\n\r\n"
         "0\r\n\r\n");
  const std::string response = c.Response();
  EXPECT_EQ(response,
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok");
  ASSERT_EQ(host.RequestCount(), 1u);
  const Request r = host.Requests()[0];
  // The chunk sizes are hexadecimal: 1b is 27 bytes, up to the "f" of "form-data", 19 is 25 and 7
  // is the closing delimiter with its CR LF. The recorded body must join them with no size lines
  // left in, or the header split between two chunks would not parse.
  EXPECT_EQ(r.body, "--b\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n--b--\r\n");
  ASSERT_EQ(r.fields.size(), 1u);
  EXPECT_EQ(r.fields[0].name, "k");
  EXPECT_EQ(r.fields[0].bytes, "v");
}

TEST(WebHostDouble, AStalledRequestIsRecordedButNeverAnswered) {
  WebHostDouble host;
  ASSERT_TRUE(host.Start());
  Reply stall;
  stall.stall = true;
  host.SetReply("/upfile.aspx", stall);
  {
    Conn c(host.Port());
    ASSERT_TRUE(c.Ok());
    c.Send(MultipartRequest("/upfile.aspx"));
    // Waiting for the record first makes the silence below mean something: the request has been
    // read, not merely sent.
    ASSERT_TRUE(WaitFor([&] { return host.RequestCount() == 1; }));
    EXPECT_EQ(c.ReadUntil([](const std::string& s) { return !s.empty(); }, 300), "");
    EXPECT_EQ(host.OpenConnections(), 1u);
  }
  // The client leaving ends the stalled connection.
  EXPECT_TRUE(WaitFor([&] { return host.OpenConnections() == 0; }));

  // Stop ends a connection that is still stalled.
  Conn again(host.Port());
  again.Send(MultipartRequest("/upfile.aspx"));
  // The count covers the double's whole life, so the second stalled request brings it to 2.
  ASSERT_TRUE(WaitFor([&] { return host.RequestCount() == 2; }));
  // Stop returns although the connection never finishes its request.
  std::atomic<bool> stopped{false};
  // Stop runs on its own thread so that a hang shows up as a failed wait and does not block the
  // test program.
  std::thread stopper([&] {
    host.Stop();
    stopped = true;
  });
  const bool returned = WaitFor([&] { return stopped.load(); });
  // Destroying a thread that is still joinable calls std::terminate, so it is let go before the
  // ASSERT below leaves the test.
  if (!returned) stopper.detach();  // the test fails; the wait never ends
  ASSERT_TRUE(returned) << "Stop waits for the stalled connection";
  stopper.join();
  // The predicate never holds, so this reads until Stop closes the connection; "" shows that no
  // late reply slipped out first.
  EXPECT_EQ(again.ReadUntil([](const std::string&) { return false; }, 2000), "");
}

TEST(WebHostDouble, ListensOnLoopbackOnly) {
  struct Case {
    const char* address;
    bool listens;
  };
  // Another 127.0.0.N address is accepted, but the wildcard, an outside address and even the name
  // "localhost" are turned down, because the address must be given in numbers.
  const Case cases[] = {{"127.0.0.1", true}, {"127.0.0.2", true}, {"0.0.0.0", false},
                        {"10.0.0.1", false}, {"localhost", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.address);
    WebHostDouble host;
    EXPECT_EQ(host.Start(0, k.address), k.listens);
    if (!k.listens) continue;
    EXPECT_EQ(host.HostPort(), std::string(k.address) + ":" + std::to_string(host.Port()));
    host.SetReply("/", Reply{200, "text/plain", "hi", false});
    Conn c(host.Port(), k.address);
    ASSERT_TRUE(c.Ok());
    // The client asks for the close, and the reply is expected to say "Connection: close" where
    // the other tests see keep-alive.
    c.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(c.Response(), "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi");
  }
}

TEST(WebHostDouble, ParseMultipartCases) {
  struct Case {
    const char* name;
    std::string contentType;
    std::string body;
    size_t fields;
  };
  // A part counts once the delimiter after it is found: in "cut short" the part "c" has none, so 1
  // field remains. An empty value still makes a field, as the preamble case shows, and without a
  // boundary even a well-formed body gives 0.
  const Case cases[] = {
      {"no boundary", "multipart/form-data", "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--b--", 0},
      {"unquoted boundary", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=a\r\n\r\nx\r\n--b--\r\n", 1},
      {"preamble skipped", "multipart/form-data; boundary=b",
       "junk\r\n--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n\r\n--b--", 1},
      {"cut short", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--b\r\nContent-Disposition: form-data; name=\"c\"\r\n\r\ny",
       1},
      {"empty", "multipart/form-data; boundary=b", "", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<FormField> fields = webhost::ParseMultipart(k.contentType, k.body);
    ASSERT_EQ(fields.size(), k.fields);
    if (k.fields) {
      EXPECT_EQ(fields[0].name, "a");
    }
  }
}

// A scratch folder holding "pics/f.bin" with the sixteen bytes below.
class RootFolder {
 public:
  RootFolder() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/webhost-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    m_path = made ? made : "";
    std::filesystem::create_directories(m_path + "/pics");
    std::ofstream(m_path + "/pics/f.bin", std::ios::binary) << kBytes;
    // Lies beside "pics", so it is outside the root when a test serves "pics" and inside when it
    // serves the whole folder.
    std::ofstream(m_path + "/secret.txt", std::ios::binary) << "secret";
  }
  ~RootFolder() {
    // The error_code overload reports failure without throwing, which matters in a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::string& Path() const { return m_path; }
  static constexpr const char* kBytes = "0123456789abcdef";

 private:
  std::string m_path;
};

// `extra` holds whole header lines with their CR LF; the last CR LF added here is the blank line
// that ends the head.
std::string Get(const std::string& path, const std::string& extra = std::string()) {
  return "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

TEST(WebHostDouble, ServesRootFilesWithRanges) {
  RootFolder root;
  WebHostDouble host;
  ASSERT_TRUE(host.Start());
  // The trailing slash is deliberate variety: other tests give the folder without it, and both
  // forms must work.
  host.SetRoot(root.Path() + "/pics/");
  struct Case {
    const char* range;
    const char* expected;
  };
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 16\r\n"
                         "Connection: keep-alive\r\n\r\n0123456789abcdef";
  // Positions count from 0 and include the end, so 4-6 is 3 bytes. An end past the file is pulled
  // back to 15, so 10-99 gives 6 bytes; "-3" means the last three, 13-15; a start of 16 equals the
  // size and gets 416. A null range sends no header.
  const Case cases[] = {
      {nullptr, ok.c_str()},
      {"bytes=4-",
       "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes 4-15/16\r\n"
       "Content-Length: 12\r\nConnection: keep-alive\r\n\r\n456789abcdef"},
      {"bytes=4-6",
       "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes 4-6/16\r\n"
       "Content-Length: 3\r\nConnection: keep-alive\r\n\r\n456"},
      {"bytes=10-99",
       "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes 10-15/16\r\n"
       "Content-Length: 6\r\nConnection: keep-alive\r\n\r\nabcdef"},
      {"bytes=-3",
       "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes 13-15/16\r\n"
       "Content-Length: 3\r\nConnection: keep-alive\r\n\r\ndef"},
      {"bytes=16-",
       "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes */16\r\n"
       "Content-Length: 0\r\nConnection: keep-alive\r\n\r\n"},
      // What does not parse is ignored, as a server does.
      {"bytes=6-2", ok.c_str()},
      {"bytes=1-2,5-6", ok.c_str()},
      {"items=1-", ok.c_str()},
  };
  Conn c(host.Port());
  ASSERT_TRUE(c.Ok());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.range ? k.range : "no range");
    c.Send(Get("/f.bin", k.range ? std::string("Range: ") + k.range + "\r\n" : std::string()));
    // The cases share one connection, so a reply whose body does not match its stated length would
    // also upset the next case.
    EXPECT_EQ(c.Response(), k.expected);
  }
  // Each request is recorded with its raw head, spacing kept.
  c.Send(Get("/f.bin", "User-Agent:  two spaces\r\n"));
  EXPECT_EQ(c.Response(), ok);
  const Request last = host.Requests().back();
  // The raw head keeps both spaces and ends with the last header's CR LF, without the blank line,
  // while Header() below gives the value without leading spaces.
  EXPECT_EQ(last.head, "GET /f.bin HTTP/1.1\r\nHost: x\r\nUser-Agent:  two spaces\r\n");
  EXPECT_EQ(last.Header("User-Agent"), "two spaces");

  // Range ignored: the whole file with 200.
  host.SetIgnoreRange(true);
  c.Send(Get("/f.bin", "Range: bytes=4-\r\n"));
  EXPECT_EQ(c.Response(), ok);
}

TEST(WebHostDouble, RootServesNothingOutsideItsFolder) {
  RootFolder root;
  WebHostDouble host;
  ASSERT_TRUE(host.Start());
  host.SetRoot(root.Path() + "/pics");
  // The paths cover ".." at the front, after "." and at the end, the folder itself and a name that
  // does not exist; each gets the same 404.
  const char* paths[] = {"/../secret.txt", "/./../secret.txt", "/..", "/", "/missing.bin", "/f.bin/.."};
  Conn c(host.Port());
  ASSERT_TRUE(c.Ok());
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    c.Send(Get(path));
    EXPECT_EQ(c.Response().substr(0, 22), "HTTP/1.1 404 Not Found");
  }
  // A scripted reply wins over a file of the same path; other methods are refused.
  host.SetReply("/f.bin", Reply{200, "text/plain", "scripted", false});
  c.Send(Get("/f.bin"));
  const std::string scripted = c.Response();
  EXPECT_EQ(scripted.substr(scripted.size() - 8), "scripted");
  // The root can be changed while the double runs. "/pics/f.bin" now names a file and has no
  // script, so the POST reaches the file handling, which refuses it with 405.
  host.SetRoot(root.Path());
  c.Send("POST /pics/f.bin HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(c.Response().substr(0, 31), "HTTP/1.1 405 Method Not Allowed");
}

TEST(WebHostDouble, StatusSwitchAnswersTheFileWithThatStatus) {
  RootFolder root;
  WebHostDouble host;
  ASSERT_TRUE(host.Start());
  host.SetRoot(root.Path() + "/pics");
  host.SetStatus("/f.bin", 500);
  Conn c(host.Port());
  ASSERT_TRUE(c.Ok());
  c.Send(Get("/f.bin", "Range: bytes=4-\r\n"));
  // The whole 16 bytes come back although the request asked for a range from 4, since the status
  // switch goes before Range.
  EXPECT_EQ(c.Response(), "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Length: 16\r\nConnection: keep-alive\r\n\r\n0123456789abcdef");
  // Repeating the same request without the switch gives 206, which shows that the Range header
  // itself was good.
  host.SetStatus("/f.bin", 0);
  c.Send(Get("/f.bin", "Range: bytes=4-\r\n"));
  EXPECT_EQ(c.Response().substr(0, 12), "HTTP/1.1 206");
}

TEST(WebHostDouble, BodyCutClosesOrFallsSilentForTheGivenResponses) {
  RootFolder root;
  WebHostDouble host;
  ASSERT_TRUE(host.Start());
  host.SetRoot(root.Path() + "/pics");
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 16\r\n"
                           "Connection: keep-alive\r\n\r\n";
  // Cut after 5 bytes, for one response only. The head is left as it was, so it still promises 16
  // bytes.
  host.SetBodyCut(webhost::BodyCut{webhost::BodyCut::kClose, 5, 1});
  {
    Conn c(host.Port());
    ASSERT_TRUE(c.Ok());
    c.Send(Get("/f.bin"));
    // Closed after five bytes of the body.
    EXPECT_EQ(c.ReadUntil([](const std::string&) { return false; }, 5000), head + "01234");
  }
  {
    // Used up: the next response is whole.
    Conn c(host.Port());
    ASSERT_TRUE(c.Ok());
    c.Send(Get("/f.bin"));
    EXPECT_EQ(c.Response(), head + RootFolder::kBytes);
  }
  // This replaces the used-up cut with one that has no limit on the number of responses.
  host.SetBodyCut(webhost::BodyCut{webhost::BodyCut::kStall, 3, -1});
  Conn c(host.Port());
  ASSERT_TRUE(c.Ok());
  c.Send(Get("/f.bin"));
  // The predicate asks for a byte beyond the third, so in the good case the wait runs its full 500
  // ms, and a byte sent too many would show.
  EXPECT_EQ(c.ReadUntil([&](const std::string& s) { return s.size() > head.size() + 3; }, 500), head + "012");
  EXPECT_EQ(host.OpenConnections(), 1u);
  // Stop ends the silent connection.
  host.Stop();
  // The buffer still holds the earlier bytes, so an unchanged text means Stop closed the
  // connection without sending more.
  EXPECT_EQ(c.ReadUntil([](const std::string&) { return false; }, 2000), head + "012");
}

// An FTP control connection driven line by line.
class FtpConn {
 public:
  FtpConn(uint16_t port, const char* address) : m_control(port, address) {}
  bool Ok() const { return m_control.Ok(); }
  // The next reply line (without CR LF); "" when none came.
  std::string Line() {
    // The buffer also holds the replies already returned, so the search for a line end starts at
    // m_used.
    const std::string got =
        m_control.ReadUntil([&](const std::string& s) { return s.find("\r\n", m_used) != std::string::npos; });
    const size_t eol = got.find("\r\n", m_used);
    if (eol == std::string::npos) return std::string();
    const std::string line = got.substr(m_used, eol - m_used);
    // Steps over the CR LF as well: the 24 characters of the greeting "220 webhost double ready"
    // move m_used from 0 to 26.
    m_used = eol + 2;
    return line;
  }
  // Returns one reply line. RETR sends a second one after the data, which the caller must fetch
  // with Line() or it is taken for the reply to the next command.
  std::string Command(const std::string& line) {
    m_control.Send(line + "\r\n");
    return Line();
  }

 private:
  Conn m_control;
  size_t m_used = 0;
};

uint16_t PassivePort(const std::string& reply) {
  const size_t epsv = reply.find("(|||");
  // An EPSV reply holds "(|||PORT|)": the digits start 4 characters on, and stoul stops at the
  // closing bar.
  if (epsv != std::string::npos) return static_cast<uint16_t>(std::stoul(reply.substr(epsv + 4)));
  // 227 ... (h1,h2,h3,h4,p1,p2)
  const size_t open = reply.find('(');
  if (open == std::string::npos) return 0;
  unsigned v[6] = {};
  if (std::sscanf(reply.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return 0;
  // The port comes as two bytes, high one first: 195,80 means 195 * 256 + 80 = 50000. The four
  // address numbers are read only to reach it.
  return static_cast<uint16_t>(v[4] * 256 + v[5]);
}

// Runs PASV or EPSV, RETR `name`, and gives what came on the data connection
// (empty when no data connection was made), with the replies in `replies`.
std::string Retrieve(FtpConn& ftp, const char* passive, const std::string& name, std::vector<std::string>& replies) {
  const std::string pasv = ftp.Command(passive);
  replies.push_back(pasv);
  const uint16_t port = PassivePort(pasv);
  if (!port) return std::string();
  // The address is fixed, so the double must have been started on 127.0.0.2. The connection is
  // made before RETR, since in passive mode the server waits for the client to connect.
  Conn data(port, "127.0.0.2");
  if (!data.Ok()) return std::string();
  replies.push_back(ftp.Command("RETR " + name));
  // A refusal such as 551 is the whole answer: no data and no closing line follow, so `replies`
  // ends with two entries.
  if (replies.back().rfind("150 ", 0) != 0) return std::string();
  // Until the double closes the data connection.
  std::string bytes = data.ReadUntil([](const std::string&) { return false; }, 10000);
  // The closing reply is read once the data has been drained to its end, so a large file could not
  // leave both sides waiting.
  replies.push_back(ftp.Line());
  return bytes;
}

TEST(WebHostDouble, FtpListenerServesTheRootFromARestartPoint) {
  RootFolder root;
  WebHostDouble host;
  ASSERT_TRUE(host.Start(0, "127.0.0.2"));
  host.SetRoot(root.Path());
  // Comes after Start, whose address the FTP listener shares.
  ASSERT_TRUE(host.StartFtp());
  FtpConn ftp(host.FtpPort(), "127.0.0.2");
  ASSERT_TRUE(ftp.Ok());
  EXPECT_EQ(ftp.Line(), "220 webhost double ready");
  const std::pair<const char*, const char*> dialogue[] = {
      {"USER anonymous", "331 Password please"},
      {"PASS guest", "230 Logged in"},
      {"PWD", "257 \"/\" is the current folder"},
      {"TYPE I", "200 OK"},
      {"SIZE pics/f.bin", "213 16"},
      {"SIZE /pics/../secret.txt", "550 No such file"},
      {"SIZE pics/missing", "550 No such file"},
      {"CWD nowhere", "550 No such folder"},
      {"CWD pics", "250 Folder changed"},
      {"PWD", "257 \"/pics\" is the current folder"},
      {"SIZE f.bin", "213 16"},
      {"MKD x", "502 Not implemented"},
      {"REST 10", "350 Restarting at 10"},
  };
  // The steps build on each other: "SIZE f.bin" works only after "CWD pics", and the final "REST
  // 10" leaves a restart point for the transfer below.
  for (const auto& step : dialogue) EXPECT_EQ(ftp.Command(step.first), step.second) << step.first;

  std::vector<std::string> replies;
  // The restart point outlives the EPSV sent between REST and RETR, so 16 - 10 = 6 bytes arrive.
  EXPECT_EQ(Retrieve(ftp, "EPSV", "f.bin", replies), "abcdef");
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].rfind("229 Entering Extended Passive Mode (|||", 0), 0u) << replies[0];
  EXPECT_EQ(replies[1], "150 Sending 6 bytes");
  EXPECT_EQ(replies[2], "226 Transfer complete");
  // The restart point is used once.
  replies.clear();
  // The name starts with "/", so it is taken from the root although the current folder is "/pics".
  EXPECT_EQ(Retrieve(ftp, "PASV", "/pics/f.bin", replies), RootFolder::kBytes);
  EXPECT_EQ(replies[0].rfind("227 Entering Passive Mode (127,0,0,2,", 0), 0u) << replies[0];
  // From "/pics" this would name a file that exists inside the root, yet the ".." alone is enough
  // to refuse it.
  EXPECT_EQ(ftp.Command("RETR ../secret.txt"), "550 No such file");
  // REST names no file, so 17 is accepted here; only RETR can compare it with the 16 bytes of
  // f.bin and answer 551.
  EXPECT_EQ(ftp.Command("REST 17"), "350 Restarting at 17");
  replies.clear();
  EXPECT_EQ(Retrieve(ftp, "EPSV", "f.bin", replies), "");
  EXPECT_EQ(replies[1], "551 Restart point past the end");

  // REST refused on request, and every command line recorded as sent.
  host.SetRefuseRest(true);
  EXPECT_EQ(ftp.Command("REST 100"), "502 REST not implemented");
  EXPECT_EQ(ftp.Command("QUIT"), "221 Bye");
  const std::vector<std::string> commands = host.FtpCommands();
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[0], "USER anonymous");
  // A refused command is recorded like the others, just before QUIT.
  EXPECT_EQ(commands[commands.size() - 2], "REST 100");
  EXPECT_EQ(commands.back(), "QUIT");
  // The connection's thread ends on its own time after the "221" reply, so the count is waited for
  // and not read once.
  EXPECT_TRUE(WaitFor([&] { return host.OpenConnections() == 0; }));
}

}  // namespace
