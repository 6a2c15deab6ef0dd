// The browser wrapper, headless: made by its class name, showing page files,
// moving over its history, posting a form to the loopback web host, and
// failing by its results instead of throwing.
#include "libs/uicontrols/IEClass.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/htmlview/HtmlView.h"
#include "platform/ui/Snapshot.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/webhost/WebHostDouble.h"

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own objects through a base without a virtual
// destructor; the address sanitizer would stop there, in code not ours.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
// One process for the engine's pages: the tests start several times faster.
const bool kOneProcess = [] {
  // The flag is set only if the environment has none, so a caller's own choice wins. A
  // namespace-scope initialiser runs it before main, and so before a test can start the engine;
  // the constant exists just to trigger the call.
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

namespace {

using testing_support::WaitFor;

// Upper limit in milliseconds for one page load; a wait ends as soon as the page is complete.
constexpr int kLoadMs = 30000;

// Holds a visible parent window and a browser object made by name. SetUp does not give the browser
// a window, so a test can check the windowless answers first; the others begin with Create().
class IEClassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a value that is already in the environment.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 320), nullptr, 0));
    // The factory returns a plain CObject that the caller owns. The unique_ptr takes it over after
    // the cast, and a wrong or unknown class shows up as null in the check below.
    CObject* made = CRuntimeClass::CreateObject("CIEClass");
    browser_.reset(dynamic_cast<CIEClass*>(made));
    ASSERT_NE(browser_, nullptr);
  }
  void TearDown() override {
    // The browser goes first, while the parent of its window still exists.
    browser_.reset();
    parent_.DestroyWindow();
  }
  void Create() {
    // The corners (10,10) and (410,310) give a child of 400 x 300, the numbers that the geometry
    // test expects. A failed ASSERT here leaves only this helper, not the calling test.
    ASSERT_TRUE(browser_->Create(nullptr, "web", WS_CHILD | WS_VISIBLE, CRect(10, 10, 410, 310), &parent_, 1001,
                                 nullptr));
  }
  // A page file with a title and one element; its file: address.
  std::string Page(const char* name, const char* title, const char* id) {
    // The title fills both places marked %1, the title element and the heading, and the id fills
    // %2. The white background lets a pixel scan tell the red heading apart.
    const QString path = dir_.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<html><head><title>%1</title></head><body style='background:#fff'>"
                           "<h1 id='%2' style='color:#c00'>%1</h1></body></html>")
                .arg(QString::fromLatin1(title), QString::fromLatin1(id))
                .toUtf8());
    // Closing flushes the text to disk, so the page is whole before its address is handed out.
    f.close();
    return QUrl::fromLocalFile(path).toString().toStdString();
  }
  bool Shown() {
    // This relies on the ready state leaving COMPLETE as soon as a navigation starts. Otherwise a
    // wait after a second navigation would succeed at once on the old page.
    return WaitFor([&] { return browser_->get_ReadyState() == CIEClass::READYSTATE_COMPLETE; }, kLoadMs);
  }
  bool HasElement(const char* id) {
    // The document can be null while no page is loaded, so it is tested before the lookup.
    CHtmlDocument* doc = browser_->get_Document();
    return doc && !doc->GetElementById(id).IsNull();
  }

  // Members are destroyed in reverse order, so the folder with the page files outlasts the window
  // and the browser.
  QTemporaryDir dir_;
  CWnd parent_;
  std::unique_ptr<CIEClass> browser_;
};

TEST_F(IEClassTest, MadeByNameItShowsAPageFileAndMovesOverItsHistory) {
  const CRuntimeClass* rc = browser_->GetRuntimeClass();
  EXPECT_STREQ(rc->m_lpszClassName, "CIEClass");
  // 0xFFFF is the schema number MFC gives to classes that can be created by name but not
  // serialized.
  EXPECT_EQ(rc->m_wSchema, 0xFFFFu);
  EXPECT_EQ(plat::GuidToString(CIEClass::GetClsid()), "{8856F961-340A-11D0-A96B-00C04FD705A2}");
  // Without a window every member answers with a failure.
  EXPECT_FALSE(browser_->Navigate("about:blank"));
  EXPECT_EQ(browser_->GetLastResult(), E_HANDLE);
  EXPECT_EQ(browser_->get_ReadyState(), 0);

  Create();
  EXPECT_EQ(browser_->get_ReadyState(), CIEClass::READYSTATE_UNINITIALIZED);
  const std::string first = Page("first.html", "First", "one");
  ASSERT_TRUE(browser_->Navigate(first.c_str()));
  // Navigate only starts the load and returns; the state is already LOADING before events are
  // handled, which is what makes Shown() reliable.
  EXPECT_EQ(browser_->get_ReadyState(), CIEClass::READYSTATE_LOADING);
  EXPECT_TRUE(browser_->get_Busy());
  ASSERT_TRUE(Shown());
  EXPECT_FALSE(browser_->get_Busy());
  EXPECT_EQ(std::string(browser_->get_LocationURL()), first);
  EXPECT_EQ(std::string(browser_->get_LocationName()), "First");
  EXPECT_TRUE(HasElement("one"));
  // The page fills the window: its red heading shows inside it once painted.
  auto redHeading = [&] {
    const QImage shot = plat::ui::RenderToImage(&parent_);
    // The scan covers the upper left part of the browser, which starts at (10,10) in the parent.
    // The heading colour #c00 has red 204 and green 0, so it passes both limits, while the white
    // background fails on green 255.
    for (int y = 10; y < 120; ++y) {
      for (int x = 10; x < 200; ++x) {
        if (qRed(shot.pixel(x, y)) > 150 && qGreen(shot.pixel(x, y)) < 80) return true;
      }
    }
    return false;
  };
  // A page can be complete before its pixels arrive, so the picture is polled instead of being
  // checked once.
  EXPECT_TRUE(WaitFor(redHeading, 15000));
  plat::ui::RenderToImage(&parent_).save(
      QString::fromStdString(testing_support::ArtefactPath("widgetry", "browser.png")));

  const std::string second = Page("second.html", "Second", "two");
  // Navigate2 takes its address as a pointer to a VARIANT, so the string needs a named object.
  VARIANT url(second.c_str());
  ASSERT_TRUE(browser_->Navigate2(&url));
  ASSERT_TRUE(Shown());
  EXPECT_EQ(std::string(browser_->get_LocationURL()), second);
  EXPECT_TRUE(HasElement("two"));

  // The history is now first, second. Going back moves the position without dropping the later
  // entry, which GoForward needs below.
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(Shown());
  EXPECT_EQ(std::string(browser_->get_LocationURL()), first);
  EXPECT_TRUE(HasElement("one"));
  // A refused move leaves the position alone, so the step forward afterwards still reaches the
  // second page.
  EXPECT_FALSE(browser_->GoBack());  // nothing before the first page
  EXPECT_EQ(browser_->GetLastResult(), E_FAIL);

  ASSERT_TRUE(browser_->GoForward());
  ASSERT_TRUE(Shown());
  EXPECT_EQ(std::string(browser_->get_LocationName()), "Second");
  EXPECT_FALSE(browser_->GoForward());

  ASSERT_TRUE(browser_->Refresh());
  ASSERT_TRUE(Shown());
  EXPECT_EQ(std::string(browser_->get_LocationURL()), second);

  // GoHome adds about:blank after the second page, so one step back lands on the second page and
  // not on the first.
  ASSERT_TRUE(browser_->GoHome());
  ASSERT_TRUE(Shown());
  EXPECT_EQ(std::string(browser_->get_LocationURL()), "about:blank");
  ASSERT_TRUE(browser_->GoBack());  // home is a page of the history like any other
  ASSERT_TRUE(Shown());
  EXPECT_EQ(std::string(browser_->get_LocationURL()), second);
}

TEST_F(IEClassTest, FailuresAreResultsNotExceptions) {
  // The window exists but no page has been loaded, so the history is empty and there is nothing to
  // refresh.
  Create();
  EXPECT_FALSE(browser_->GoBack());
  EXPECT_EQ(browser_->GetLastResult(), E_FAIL);
  EXPECT_FALSE(browser_->GoForward());
  EXPECT_FALSE(browser_->Refresh());
  EXPECT_FALSE(browser_->Navigate(""));
  EXPECT_EQ(browser_->GetLastResult(), E_INVALIDARG);
  EXPECT_FALSE(browser_->Navigate2(nullptr));
  EXPECT_EQ(browser_->get_Document(), nullptr);
  EXPECT_EQ(std::string(browser_->get_LocationName()), "");
  // Browser commands are not supported: executing one gives E_NOTIMPL, and asking for its status
  // gives 0.
  EXPECT_FALSE(browser_->ExecWB(1, 0, nullptr, nullptr));
  EXPECT_EQ(browser_->GetLastResult(), E_NOTIMPL);
  EXPECT_EQ(browser_->QueryStatusWB(1), 0);
  EXPECT_FALSE(browser_->ShowBrowserBar(nullptr, nullptr, nullptr));
  // The values come back unchanged because the wrapper counts no frame or bars around the page:
  // 300 x 200 stays 300 x 200.
  long cx = 300, cy = 200;
  EXPECT_TRUE(browser_->ClientToWindow(&cx, &cy));
  EXPECT_EQ(cx, 300);
  EXPECT_EQ(cy, 200);
  // Quit does not end the object; Stop and the property calls after it must still succeed.
  browser_->Quit();
  EXPECT_TRUE(browser_->Stop());

  // Named values come back as written; an unknown name is empty and a failure.
  EXPECT_TRUE(browser_->PutProperty("who", VARIANT("me")));
  EXPECT_EQ(browser_->GetProperty("who").Text(), "me");
  EXPECT_TRUE(browser_->GetProperty("nobody").IsEmpty());
  EXPECT_EQ(browser_->GetLastResult(), E_INVALIDARG);

  // Every other property keeps what is written.
  struct Flag {
    // Setter and getter are kept as a pair of member pointers, so one loop can check that each
    // flag starts false, accepts TRUE and returns it.
    BOOL (CIEClass::*put)(BOOL);
    BOOL (CIEClass::*get)();
  };
  const Flag flags[] = {{&CIEClass::put_StatusBar, &CIEClass::get_StatusBar},
                        {&CIEClass::put_MenuBar, &CIEClass::get_MenuBar},
                        {&CIEClass::put_FullScreen, &CIEClass::get_FullScreen},
                        {&CIEClass::put_Offline, &CIEClass::get_Offline},
                        {&CIEClass::put_Silent, &CIEClass::get_Silent},
                        {&CIEClass::put_RegisterAsBrowser, &CIEClass::get_RegisterAsBrowser},
                        {&CIEClass::put_RegisterAsDropTarget, &CIEClass::get_RegisterAsDropTarget},
                        {&CIEClass::put_TheaterMode, &CIEClass::get_TheaterMode},
                        {&CIEClass::put_AddressBar, &CIEClass::get_AddressBar},
                        {&CIEClass::put_Resizable, &CIEClass::get_Resizable}};
  for (const Flag& f : flags) {
    // The inner parentheses are required, since a call binds tighter than the ->* operator.
    EXPECT_FALSE((browser_.get()->*f.get)());
    EXPECT_TRUE((browser_.get()->*f.put)(TRUE));
    EXPECT_TRUE((browser_.get()->*f.get)());
  }
  // The tool bar value is a number and not a flag, so 3 must come back as 3 and not be reduced to
  // TRUE.
  EXPECT_TRUE(browser_->put_ToolBar(3));
  EXPECT_EQ(browser_->get_ToolBar(), 3);
  EXPECT_TRUE(browser_->put_StatusText("完成"));
  EXPECT_EQ(std::string(browser_->get_StatusText()), "完成");
  // The name is the window title passed to Create(), and the parent is the window given there.
  EXPECT_EQ(std::string(browser_->get_Name()), "web");
  EXPECT_EQ(browser_->get_Parent(), &parent_);
  EXPECT_FALSE(browser_->get_TopLevelContainer());
}

TEST_F(IEClassTest, PostedFormReachesTheWebHostAndItsAnswerIsShown) {
  webhost::WebHostDouble host;
  // Port 0 lets the system pick a free port, so the addresses must be built from HostPort() after
  // the start.
  ASSERT_TRUE(host.Start(0, "127.0.0.1"));
  // The last field is false for a normal answer. The /stall reply further down sets it to true and
  // is never answered.
  host.SetReply("/form", {200, "text/html",
                          "<html><head><title>Posted</title></head><body><p id='answer'>thanks</p></body></html>",
                          false});
  host.SetReply("/plain", {200, "text/html",
                           "<html><head><title>Plain</title></head><body><p id='plain'>hi</p></body></html>", false});
  Create();
  const std::string form = "http://" + host.HostPort() + "/form";
  // The body travels as raw bytes; the percent signs must reach the host unchanged and not be
  // encoded again.
  VARIANT post = VARIANT::Bytes("name=%D5%C5&age=7");
  // Extra headers form one string in which each line ends with CR LF.
  VARIANT headers("Content-Type: application/x-www-form-urlencoded\r\nX-Asked-By: test\r\n");
  ASSERT_TRUE(browser_->Navigate(form.c_str(), nullptr, nullptr, &post, &headers));
  EXPECT_TRUE(browser_->get_Busy());
  ASSERT_TRUE(Shown());
  EXPECT_EQ(std::string(browser_->get_LocationURL()), form);
  EXPECT_EQ(std::string(browser_->get_LocationName()), "Posted");
  EXPECT_TRUE(HasElement("answer"));
  // The view may send requests of its own afterwards, so the count is only a minimum, and the form
  // is checked as the first request.
  ASSERT_GE(host.RequestCount(), 1u);
  const webhost::Request r = host.Requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/form");
  EXPECT_EQ(r.body, "name=%D5%C5&age=7");
  EXPECT_EQ(r.Header("X-Asked-By"), "test");

  // A plain address is loaded by the view itself.
  const std::string plain = "http://" + host.HostPort() + "/plain";
  ASSERT_TRUE(browser_->Navigate(plain.c_str()));
  ASSERT_TRUE(Shown());
  EXPECT_TRUE(HasElement("plain"));
  EXPECT_EQ(std::string(browser_->get_LocationURL()), plain);

  // A host that never answers: Stop drops the fetch and the page shown stays.
  host.SetReply("/stall", {200, "text/html", "", true});
  const std::string stall = "http://" + host.HostPort() + "/stall";
  // Passing the post body again makes this a fetch by the wrapper, like the form above, and not a
  // load by the view.
  ASSERT_TRUE(browser_->Navigate(stall.c_str(), nullptr, nullptr, &post, nullptr));
  EXPECT_TRUE(browser_->get_Busy());
  // The view may ask for more than the pages (an icon, say): wait for the
  // stalled one itself.
  ASSERT_TRUE(WaitFor([&] {
    // Without this wait Stop could run before the request had left, and the test would not cover a
    // fetch in progress.
    for (const webhost::Request& asked : host.Requests()) {
      if (asked.path == "/stall") return true;
    }
    return false;
  }));
  EXPECT_TRUE(browser_->Stop());
  EXPECT_FALSE(browser_->get_Busy());
  EXPECT_TRUE(HasElement("plain"));
  host.Stop();
}

TEST_F(IEClassTest, ZeroWidthAndInvisibleHideIt) {
  Create();
  EXPECT_EQ(browser_->get_Left(), 10);
  EXPECT_EQ(browser_->get_Top(), 10);
  EXPECT_EQ(browser_->get_Width(), 400);
  EXPECT_EQ(browser_->get_Height(), 300);
  EXPECT_TRUE(browser_->get_Visible());
  // Zero is the smallest width allowed and really shrinks the window; -1 is refused below with
  // E_INVALIDARG.
  ASSERT_TRUE(browser_->put_Width(0));
  EXPECT_EQ(browser_->get_Width(), 0);
  CRect r;
  browser_->GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 0);
  ASSERT_TRUE(browser_->put_Visible(FALSE));
  EXPECT_FALSE(browser_->get_Visible());
  EXPECT_FALSE(browser_->IsWindowVisible());
  EXPECT_FALSE(browser_->put_Width(-1));
  EXPECT_EQ(browser_->GetLastResult(), E_INVALIDARG);
  // Width and position are changed while the browser is hidden, and both must still hold once it
  // is shown again.
  ASSERT_TRUE(browser_->put_Width(200));
  ASSERT_TRUE(browser_->put_Left(5));
  ASSERT_TRUE(browser_->put_Visible(TRUE));
  EXPECT_TRUE(browser_->IsWindowVisible());
  EXPECT_EQ(browser_->get_Left(), 5);
  EXPECT_EQ(browser_->get_Width(), 200);
}

}  // namespace
