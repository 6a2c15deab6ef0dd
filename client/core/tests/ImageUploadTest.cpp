// Picture upload end to end on loopback against the web host double: what
// the POST carries, how each kind of reply ends, the result document byte for
// byte, refused requests, and that neither the UI thread nor a vanished
// window is held up by a stalled host.
#include "client/core/ImageUpload.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"
#include "testing/webhost/WebHostDouble.h"

using testing_support::WaitFor;
using webhost::Reply;
using webhost::Request;
using webhost::WebHostDouble;

namespace {

// A message of the test's own. Getting it handled proves that the window's thread still processes
// messages.
constexpr UINT kPing = WM_USER + 7;

// Stands in for the window that asked for an upload. It collects each result document and counts
// pings, and has to be opened before it is passed on as a handle.
class ResultWindow : public CWnd {
 public:
  ResultWindow() {
    OnMessage(WM_IM_UPLOADRESULT, [this](WPARAM w, LPARAM l) -> LRESULT {
      EXPECT_EQ(w, 0u);
      // lParam points to the document text. It is copied while the message is handled, so the
      // results do not depend on the sender's buffer.
      results.emplace_back(reinterpret_cast<const char*>(l));
      return 0;
    });
    OnMessage(kPing, [this](WPARAM, LPARAM) -> LRESULT {
      ++pings;
      return 0;
    });
  }
  bool Open() { return CreateEx(0, nullptr, "uploads", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0) != FALSE; }
  std::vector<std::string> results;
  int pings = 0;
};

// Builds the expected document independently of BuildUploadResult. The ids are signed because the
// document shows them so. The url goes in unescaped, so it must not contain & or angle brackets.
std::string Doc(long uin, long roomId, int type, int code, const std::string& url) {
  std::string doc = "<?xml version=\"1.0\"?>\r\n<UPLOADIMAGE><UIN>" + std::to_string(uin) + "</UIN><ROOMID>" +
                    std::to_string(roomId) + "</ROOMID><TYPE>" + std::to_string(type) + "</TYPE><MSGCODE>" +
                    std::to_string(code) + "</MSGCODE>";
  doc += url.empty() ? "<IMAGEURL/>" : "<IMAGEURL>" + url + "</IMAGEURL>";
  return doc + "</UPLOADIMAGE>";
}

class ImageUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(m_host.Start());
    ASSERT_TRUE(m_window.Open());
    // Timeouts and avatar host are shared by all uploads in the process, so each test starts from
    // the defaults and TearDown puts them back.
    SetUploadTimeouts(kUploadConnectTimeoutMs, kUploadStallSeconds);
    SetAvatarUploadHost(kDefaultAvatarUploadHost);
  }
  void TearDown() override {
    m_host.Stop();  // ends any stalled upload
    // Waits until no upload is running before the settings change and the window and host are
    // destroyed.
    EXPECT_TRUE(WaitFor([] { return RunningImageUploads() == 0; }, 30000));
    SetUploadTimeouts(kUploadConnectTimeoutMs, kUploadStallSeconds);
    SetAvatarUploadHost(kDefaultAvatarUploadHost);
  }
  // Writes in binary mode so that the bytes compared with the posted ones are exactly those given.
  // Returns the full path.
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = m_dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Succeeds once at least n results are there. Tests that need an exact number check the size
  // themselves.
  bool WaitResult(size_t n = 1) { return WaitFor([&] { return m_window.results.size() >= n; }, 30000); }
  void Script(const Reply& reply) { m_host.SetReply("/upfile.aspx", reply); }

  QTemporaryDir m_dir;
  WebHostDouble m_host;
  ResultWindow m_window;
};

// A reply that leads to success. The last member tells whether the host stalls instead of
// answering.
const Reply kGood{200, "text/html", "<html><body>\nhttp://h/p.jpg\n</body></html>", false};

TEST_F(ImageUploadTest, RoomPicturesPostUinRoomAndFileWithTheRequestHeaders) {
  Script(kGood);
  // The length is given so that the NUL does not end the text. The line break followed by dashes
  // resembles a multipart boundary, which must not cut the picture short. Ten bytes reach up to
  // the second carriage return.
  const std::string picture = std::string("\xFF\xD8\xFF\0\r\n--x\r\n", 10) + "jpeg";
  const std::string path = File("room.jpg", picture);
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    m_window.results.clear();
    // The host counts over the whole test, so each round compares with the count before it.
    const size_t before = m_host.RequestCount();
    EXPECT_TRUE(StartImageUpload(4294967295u, 77, type, m_host.HostPort().c_str(), path.c_str(), m_window, nullptr));
    ASSERT_TRUE(WaitResult());
    ASSERT_EQ(m_window.results.size(), 1u);
    // The uin is shown as a signed 32-bit number: 4294967295 becomes -1, here and in the posted
    // field below.
    EXPECT_EQ(m_window.results[0], Doc(-1, 77, type, 0, "http://h/p.jpg"));
    ASSERT_EQ(m_host.RequestCount(), before + 1);
    const Request r = m_host.Requests().back();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/upfile.aspx");
    EXPECT_EQ(r.Header("User-Agent"), "IM User Agent v1.0");
    EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
    EXPECT_EQ(r.Header("Pragma"), "no-cache");
    EXPECT_EQ(r.Header("Connection"), "Keep-Alive");
    // The order of the fields is checked too: uin, room, then the file with its name but without
    // its folder.
    ASSERT_EQ(r.fields.size(), 3u);
    EXPECT_EQ(r.fields[0].name, "uin");
    EXPECT_EQ(r.fields[0].bytes, "-1");
    EXPECT_EQ(r.fields[1].name, "roomid");
    EXPECT_EQ(r.fields[1].bytes, "77");
    EXPECT_EQ(r.fields[2].name, "upfile");
    EXPECT_EQ(r.fields[2].fileName, "room.jpg");
    EXPECT_EQ(r.fields[2].bytes, picture);
  }
}

TEST_F(ImageUploadTest, AMebibytePictureArrivesByteForByte) {
  Script(kGood);
  std::string picture(1024 * 1024, '\0');
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (char& c : picture) c = static_cast<char>(random());
  const std::string path = File("big.png", picture);
  StartImageUpload(10001, 3, 1, m_host.HostPort().c_str(), path.c_str(), m_window, nullptr);
  ASSERT_TRUE(WaitResult());
  EXPECT_EQ(m_window.results[0], Doc(10001, 3, 1, 0, "http://h/p.jpg"));
  ASSERT_EQ(m_host.RequestCount(), 1u);
  const Request r = m_host.Requests()[0];
  ASSERT_EQ(r.fields.size(), 3u);
  EXPECT_EQ(r.fields[2].bytes.size(), picture.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print a mebibyte of binary data. The
  // size check before it gives the readable hint.
  EXPECT_TRUE(r.fields[2].bytes == picture);
}

TEST_F(ImageUploadTest, AvatarsPostUinKeyAndFileToTheAvatarHost) {
  // The avatar host listens on another loopback address; the caller's host
  // names a place where nothing listens.
  WebHostDouble avatars;
  // With port 0 the system picks a free port; HostPort then tells which one it is.
  ASSERT_TRUE(avatars.Start(0, "127.0.0.2"));
  avatars.SetReply("/upfile.aspx", kGood);
  SetAvatarUploadHost(avatars.HostPort());
  const std::string path = File("face.bmp", "BMface");
  // Type 16 goes to the avatar host whatever host the caller names. The key takes the place of the
  // room in the request, and its bytes above 0x7F must arrive unchanged.
  StartImageUpload(2147483648u, 55, 16, "127.0.0.3:1", path.c_str(), m_window, "k3y-\xB5\xC7");
  ASSERT_TRUE(WaitResult());
  // The room id is not posted for an avatar but still comes back in the document. 2147483648 is
  // the first uin that turns negative.
  EXPECT_EQ(m_window.results[0], Doc(-2147483648L, 55, 16, 0, "http://h/p.jpg"));
  ASSERT_EQ(avatars.RequestCount(), 1u);
  const Request r = avatars.Requests()[0];
  EXPECT_EQ(r.path, "/upfile.aspx");
  ASSERT_EQ(r.fields.size(), 3u);
  EXPECT_EQ(r.fields[0].name, "uin");
  EXPECT_EQ(r.fields[0].bytes, "-2147483648");
  EXPECT_EQ(r.fields[1].name, "myskey");
  EXPECT_EQ(r.fields[1].bytes, "k3y-\xB5\xC7");
  EXPECT_EQ(r.fields[2].name, "upfile");
  EXPECT_EQ(r.fields[2].bytes, "BMface");
  // The fixture's own host must not have been asked.
  EXPECT_EQ(m_host.RequestCount(), 0u);
  avatars.Stop();
}

TEST_F(ImageUploadTest, EachKindOfReplyEndsAsExpected) {
  // Both long pages have the address near the start and differ only in length: about 20 KB is
  // still accepted, while over 1 MiB fails the whole upload although the address has long arrived.
  std::string padded = "<html><body>http://h/long.jpg</body>" + std::string(20 * 1024, 'x') + "</html>";
  std::string tooLong = "<html><body>http://h/huge.jpg</body>" + std::string(1024 * 1024, 'x') + "</html>";
  struct Case {
    const char* name;
    Reply reply;
    std::string url;  // empty: failure
  };
  // Success needs status 200, a text content type in either case and an address between the body
  // tags. A body tag at the very start of the page counts as not found.
  const Case cases[] = {
      {"line breaks around the address", kGood, "http://h/p.jpg"},
      {"body tag at position 0", {200, "text/html", "<body>http://h/p.jpg</body>", false}, ""},
      {"picture content type", {200, "image/png", "<html><body>http://h/p.jpg</body></html>", false}, ""},
      {"status 500", {500, "text/html", "<html><body>http://h/p.jpg</body></html>", false}, ""},
      {"no tags", {200, "text/html", "http://h/p.jpg", false}, ""},
      {"empty body", {200, "text/html", "<html><body> \r\n </body></html>", false}, ""},
      {"upper-case text type", {200, "TEXT/HTML; charset=gbk", "<p><body>http://h/x.gif</body>", false},
       "http://h/x.gif"},
      {"tags first, then 20 KB of padding", {200, "text/html", padded, false}, "http://h/long.jpg"},
      {"a reply over 1 MiB", {200, "text/html", tooLong, false}, ""},
      {"the host stalls", {200, "text/html", "", true}, ""},
  };
  // A stall limit of one second lets the stalling case end well within the 30 seconds WaitResult
  // allows.
  SetUploadTimeouts(2000, 1);
  const std::string path = File("p.gif", "GIF89a");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Script(k.reply);
    // Cleared each round, or WaitResult would return at once with the previous case's document.
    m_window.results.clear();
    StartImageUpload(9, 8, 2, m_host.HostPort().c_str(), path.c_str(), m_window, nullptr);
    ASSERT_TRUE(WaitResult());
    // A failure carries code 1 and no address, whatever its cause, so the receiver cannot tell the
    // causes apart.
    EXPECT_EQ(m_window.results[0], Doc(9, 8, 2, k.url.empty() ? 1 : 0, k.url));
  }
}

TEST_F(ImageUploadTest, AHostThatCannotBeReachedFails) {
  WebHostDouble closed;
  ASSERT_TRUE(closed.Start(0, "127.0.0.4"));
  // Starting and stopping a host yields an address with a real port on which nothing listens any
  // more. The text is taken while the host still runs.
  const std::string gone = closed.HostPort();
  closed.Stop();
  const std::string path = File("p.gif", "GIF89a");
  StartImageUpload(1, 2, 0, gone.c_str(), path.c_str(), m_window, nullptr);
  ASSERT_TRUE(WaitResult());
  EXPECT_EQ(m_window.results[0], Doc(1, 2, 0, 1, ""));
}

TEST_F(ImageUploadTest, RefusedRequestsAreAnsweredAtOnceOnTheCallingThread) {
  const std::string path = File("p.gif", "GIF89a");
  const std::string host = m_host.HostPort();
  const std::string missing = m_dir.filePath("missing.gif").toStdString();
  struct Case {
    const char* name;
    int type;
    const char* host;
    const char* file;
    // Whether a document is expected. Types outside 0, 1, 2 and 16 get none, even when the file is
    // missing as well.
    bool answered;
  };
  // A folder exists as a path but is not a file that can be uploaded.
  const std::string folder = m_dir.path().toStdString();
  const Case cases[] = {
      {"empty host", 0, "", path.c_str(), true},
      {"no host", 1, nullptr, path.c_str(), true},
      {"missing file", 2, host.c_str(), missing.c_str(), true},
      {"no file", 16, host.c_str(), nullptr, true},
      {"a folder", 0, host.c_str(), folder.c_str(), true},
      {"type 5", 5, host.c_str(), path.c_str(), false},
      {"type 3, missing file", 3, host.c_str(), missing.c_str(), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    m_window.results.clear();
    // No event is processed in between: the answer comes within the call.
    EXPECT_TRUE(StartImageUpload(5, 6, k.type, k.host, k.file, m_window, nullptr));
    if (k.answered) {
      ASSERT_EQ(m_window.results.size(), 1u);
      // The call returns TRUE even when it refuses, so this document is the caller's only sign of
      // failure.
      EXPECT_EQ(m_window.results[0], Doc(5, 6, k.type, 1, ""));
    } else {
      EXPECT_TRUE(m_window.results.empty());
    }
    // A refused request must not be counted as running, because the teardown waits for this count
    // to reach zero.
    EXPECT_EQ(RunningImageUploads(), 0);
  }
  EXPECT_EQ(m_host.RequestCount(), 0u);
}

TEST_F(ImageUploadTest, TheUiThreadKeepsHandlingMessagesWhileAHostStalls) {
  Script(Reply{200, "text/html", "", true});
  const std::string path = File("p.gif", "GIF89a");
  StartImageUpload(1, 2, 0, m_host.HostPort().c_str(), path.c_str(), m_window, nullptr);
  // Waits until the host has the request, so that the pings below really fall into the stall.
  ASSERT_TRUE(WaitFor([&] { return m_host.RequestCount() == 1; }));
  for (int i = 1; i <= 5; ++i) {
    m_window.PostMessage(kPing);
    // The next ping is posted only after this one was handled, so a blocked thread fails on the
    // very first round.
    ASSERT_TRUE(WaitFor([&] { return m_window.pings == i; }));
  }
  EXPECT_TRUE(m_window.results.empty());
  // Still running and without a result, which shows that the pings were handled during the upload
  // and not after it.
  EXPECT_EQ(RunningImageUploads(), 1);
  m_host.Stop();  // the upload fails once the host goes away
  ASSERT_TRUE(WaitResult());
  EXPECT_EQ(m_window.results[0], Doc(1, 2, 0, 1, ""));
}

TEST_F(ImageUploadTest, AWindowDestroyedBeforeTheReplyHarmsNothing) {
  Script(Reply{200, "text/html", "", true});
  const std::string path = File("p.gif", "GIF89a");
  // Held by pointer so that the window object itself can be freed while the upload is still
  // waiting.
  auto window = std::make_unique<ResultWindow>();
  ASSERT_TRUE(window->Open());
  StartImageUpload(1, 2, 0, m_host.HostPort().c_str(), path.c_str(), *window, nullptr);
  ASSERT_TRUE(WaitFor([&] { return m_host.RequestCount() == 1; }));
  // Destroys the window first and the object after it, so the upload is left with a handle that
  // leads nowhere.
  window->DestroyWindow();
  window.reset();
  Script(kGood);
  m_host.Stop();
  // The upload must run to its end and be counted off although there is nobody to tell.
  EXPECT_TRUE(WaitFor([] { return RunningImageUploads() == 0; }, 30000));
}

TEST(ImageUploadDocument, MatchesTheLayoutByteForByte) {
  struct Case {
    DWORD uin, roomId;
    int type, code;
    const char* url;
    const char* expected;
  };
  // Covers what Doc does not: the escaping of & and angle brackets in the address, and a null url,
  // which gives an empty element. Both ids wrap to signed, so 4294967294 is written as -2.
  const Case cases[] = {
      {10001, 77, 0, 0, "http://h/p.jpg",
       "<?xml version=\"1.0\"?>\r\n<UPLOADIMAGE><UIN>10001</UIN><ROOMID>77</ROOMID><TYPE>0</TYPE>"
       "<MSGCODE>0</MSGCODE><IMAGEURL>http://h/p.jpg</IMAGEURL></UPLOADIMAGE>"},
      {4294967295u, 4294967294u, 16, 1, nullptr,
       "<?xml version=\"1.0\"?>\r\n<UPLOADIMAGE><UIN>-1</UIN><ROOMID>-2</ROOMID><TYPE>16</TYPE>"
       "<MSGCODE>1</MSGCODE><IMAGEURL/></UPLOADIMAGE>"},
      {0, 0, 2, 0, "http://h/a?b=1&c=<2>",
       "<?xml version=\"1.0\"?>\r\n<UPLOADIMAGE><UIN>0</UIN><ROOMID>0</ROOMID><TYPE>2</TYPE>"
       "<MSGCODE>0</MSGCODE><IMAGEURL>http://h/a?b=1&amp;c=&lt;2&gt;</IMAGEURL></UPLOADIMAGE>"},
  };
  for (const Case& k : cases) EXPECT_EQ(BuildUploadResult(k.uin, k.roomId, k.type, k.code, k.url), k.expected);
}

TEST(ImageUploadDocument, SentOnlyForTheKnownTypes) {
  ResultWindow window;
  ASSERT_TRUE(window.Open());
  for (int type : {-1, 0, 1, 2, 3, 15, 16, 17}) PostUploadResult(1, 2, type, 1, nullptr, window);
  // Of the eight types only 0, 1, 2 and 16 give a document, so the last result belongs to 16.
  // Nothing waits in between: each document is delivered within the call.
  ASSERT_EQ(window.results.size(), 4u);
  EXPECT_EQ(window.results[0], Doc(1, 2, 0, 1, ""));
  EXPECT_EQ(window.results[3], Doc(1, 2, 16, 1, ""));
  // A handle whose window is gone.
  HWND gone = window;
  window.DestroyWindow();
  // A stale handle and a null one must both be passed over quietly.
  PostUploadResult(1, 2, 0, 1, nullptr, gone);
  PostUploadResult(1, 2, 0, 1, nullptr, nullptr);
}

TEST(ImageUrlExtraction, Cases) {
  struct Case {
    std::string page;
    std::string url;
  };
  // The tags are matched in lower case only, the opening one not at position 0 and the closing one
  // after it. Blanks and line breaks go from both ends but stay inside, so " a b " gives "a b",
  // and a second pair is ignored.
  const Case cases[] = {
      {"<html><body>\nhttp://h/p.jpg\n</body></html>", "http://h/p.jpg"},
      {"<html><body>\r\nhttp://h/p.jpg\r\n</body></html>", "http://h/p.jpg"},
      {"<html><body>http://h/p.jpg</body></html>", "http://h/p.jpg"},
      {"x<body>a</body>", "a"},
      {"x<body></body>", ""},
      {"<body>http://h/p.jpg</body>", ""},
      {"x</body><body>a", ""},
      {"x<body>a", ""},
      {"xa</body>", ""},
      {"", ""},
      {"x<BODY>a</BODY>", ""},
      {"x<body> a b </body> <body>c</body>", "a b"},
  };
  for (const Case& k : cases) EXPECT_EQ(ExtractImageUrl(k.page), k.url) << k.page;
}

}  // namespace
