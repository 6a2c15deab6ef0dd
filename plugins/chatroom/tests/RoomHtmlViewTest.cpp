// The room's HTML view base in the kit's web view: its own blank page from the
// plug-in module, the body it writes, and peers' lines that must not bring
// elements or handlers of their own into the page.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Snapshot.h"
#include "plugins/chatroom/ChatLineFormatter.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/MoreHtmlView.h"
#include "testing/common/WaitFor.h"

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own objects through a base without a virtual
// destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
// One process for the engine's pages: the page tests start much faster.
const bool kOneProcess = [] {
  // Set only when the caller has not chosen flags already. The lambda runs as this constant is
  // initialised, so the variable is in place before a test creates the first web view.
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

namespace {

using testing_support::WaitFor;
constexpr int kLoadMs = 30000;

class CountingView : public IMPTPChat::CMoreHtmlView {
 public:
  int completed = 0;

 protected:
  // The base handles the completed page first. Once the count rises, whatever the view takes from
  // that page has been taken, so a test can tell a refused page from one still on its way.
  void OnDocumentComplete(LPCTSTR url) override {
    IMPTPChat::CMoreHtmlView::OnDocumentComplete(url);
    ++completed;
  }
};

std::string S(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The attribute names of the start tag of an element's serialised HTML.
std::vector<std::string> AttributeNames(const std::string& outer) {
  std::vector<std::string> names;
  // Starts behind the opening bracket and steps over the tag name. A tag such as DIV id="a"
  // onclick="b" then yields id and onclick.
  size_t p = 1;
  while (p < outer.size() && !std::isspace(static_cast<unsigned char>(outer[p])) && outer[p] != '>') ++p;
  for (;;) {
    while (p < outer.size() && std::isspace(static_cast<unsigned char>(outer[p]))) ++p;
    if (p >= outer.size() || outer[p] == '>' || outer[p] == '/') return names;
    const size_t start = p;
    while (p < outer.size() && outer[p] != '=' && outer[p] != '>' &&
           !std::isspace(static_cast<unsigned char>(outer[p])))
      ++p;
    names.push_back(Lower(outer.substr(start, p - start)));
    // Relies on serialised HTML putting values in double quotes and escaping quotes inside them,
    // so the next quote ends the value. Text inside a value is thus not taken for a name or for
    // the end of the tag.
    if (p < outer.size() && outer[p] == '=' && p + 1 < outer.size() && outer[p + 1] == '"') {
      const size_t end = outer.find('"', p + 2);
      // The caller hands over only the first 400 bytes of an element, which may end within a
      // value; the names found so far still count.
      if (end == std::string::npos) return names;
      p = end + 1;
    }
  }
}

class RoomHtmlView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "room", WS_POPUP | WS_VISIBLE, CRect(0, 0, 480, 360), nullptr, 0));
    parent_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(view_.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 480, 360), &parent_, 2016));
    // The handle doubles as the HINSTANCE from which the page is loaded. RTLD_NOW makes an
    // unresolved symbol fail here rather than at a later call.
    module_ = ::dlopen(SALLIVO_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << ::dlerror();
  }
  void TearDown() override {
    // The global points at a member of this fixture, so it is cleared before the fixture goes; the
    // child window is then destroyed ahead of its parent.
    IMPTPChat::g_pPlugin = nullptr;
    view_.DestroyWindow();
    parent_.DestroyWindow();
    // Null when SetUp stopped early, since TearDown runs even then.
    if (module_) ::dlclose(module_);
  }
  void LoadOwnPage() {
    // LoadResourcePage does nothing without g_pPlugin, so the plug-in gets its module handle and
    // is published before the load starts.
    plugin_.SetModulHandle(static_cast<HINSTANCE>(module_));
    IMPTPChat::g_pPlugin = &plugin_;
    view_.LoadResourcePage();
    ASSERT_TRUE(WaitFor([&] { return view_.HasDocument() != FALSE; }, kLoadMs));
  }

  CWnd parent_;
  CountingView view_;
  IMPTPChat::IMPTPChatPlugin plugin_;
  void* module_ = nullptr;
};

TEST_F(RoomHtmlView, WithoutItsOwnPageNoDocumentIsTaken) {
  view_.LoadResourcePage();  // no plug-in object: nothing happens
  EXPECT_FALSE(view_.IsOwnPage());
  EXPECT_TRUE(view_.GetResourcePageUrl().IsEmpty());
  // Another page of the program loads, but the view takes nothing of it.
  plat::html::RegisterResourcePage("RoomHtmlViewTest", 1, "<HTML><BODY>other</BODY></HTML>");
  ASSERT_TRUE(view_.Navigate2(plat::html::ResourcePageUrl("RoomHtmlViewTest", 1).c_str()));
  // Waiting for the load to finish gives the next check its meaning: without it HasDocument could
  // be false merely because nothing had arrived yet.
  ASSERT_TRUE(WaitFor([&] { return view_.completed > 0; }, kLoadMs));
  EXPECT_FALSE(view_.HasDocument());
  std::string text = "<b>x</b>";
  // The view is given a bare pointer, so the string is a named variable that outlives the
  // SetBodyHtml call.
  view_.m_pBodyText = text.c_str();
  view_.SetBodyHtml();  // no document: nothing
  EXPECT_FALSE(view_.HasDocument());
}

TEST_F(RoomHtmlView, LoadsThePluginModulesPageAndReplacesTheBody) {
  LoadOwnPage();
  const std::string file = IMPTPChat::ModuleFilePath(static_cast<HINSTANCE>(module_));
  ASSERT_NE(file.find("libimSallivo.so"), std::string::npos) << file;
  EXPECT_EQ(S(view_.GetResourcePageUrl()), "res://" + file + "/8213");
  EXPECT_TRUE(view_.IsOwnPage());
  ASSERT_TRUE(WaitFor([&] { return view_.completed > 0; }, kLoadMs));
  EXPECT_EQ(S(view_.GetHtmlDocument()->GetElementsByTagName("TITLE").size() == 1 ? "title" : ""), "title");

  std::string body = "<div id=one>你好</div>";
  view_.m_pBodyText = body.c_str();
  view_.SetBodyHtml();
  EXPECT_EQ(S(view_.GetHtmlDocument()->GetElementById("one").GetInnerText()), "你好");
  body = "<div id=two>x</div>";
  // Assigning to body may move its buffer, so the pointer is taken anew.
  view_.m_pBodyText = body.c_str();
  view_.SetBodyHtml();
  EXPECT_TRUE(view_.GetHtmlDocument()->GetElementById("one").IsNull());
  EXPECT_FALSE(view_.GetHtmlDocument()->GetElementById("two").IsNull());
}

TEST_F(RoomHtmlView, PeersLinesBringNoElementsOrHandlersOfTheirOwn) {
  LoadOwnPage();
  constexpr DWORD kOwn = 801;
  const std::string root = "C:\\talvo\\";
  const std::string t1 = "AUTOSTART=TRUE LOOP=FALSE CONTROLS=FALSE ALIGN=\"ABSBOTTOM\"></EMBED>";
  // Each peer line carries its attempt in just one of text, face or name. The last line comes from
  // kOwn itself and is the only one whose picture may show.
  struct Line {
    std::string text, face, name;
    DWORD sender;
  } lines[] = {
      {"<IMG SRC=http://x onerror=y></IMG>", "宋体", "a", 7},
      {"<EMBED SRC=http://x\"><script>y</script> " + t1, "宋体", "a", 7},
      {"<EMBED SRC=http://x/onload=y>", "宋体", "a", 7},
      {"face", "x';}<script>", "a", 7},
      {"face", "x\" onmouseover=\"y", "a", 7},
      {"name", "宋体", "a onmouseover=y", 7},
      {"http://x\tonmouseover=y", "宋体", "a", 7},
      {"<USE SRC=\"file:///etc/passwd\"></IMG>", "宋体", "a", 7},
      {"<USE SRC=\"file:///" + root + "ScreenBmp\\3001.jpg\"></IMG>", "宋体", "me", kOwn},
  };
  std::vector<CString> sources;
  IMPTPChat::ChatLineFormatter formatter(kOwn, CString(root), sources);
  formatter.SetRoomSettings(IMPTPChat::RoomSettingsRecord{});  // media shown
  std::string html;
  for (const Line& l : lines) {
    IMPTPChat::ChatTextFormat m;
    m.text = CString(l.text);
    m.face = CString(l.face);
    m.size = 10;
    m.sender = l.sender;
    m.senderName = CString(l.name);
    m.receiverName = "b";
    html += S(formatter.FormatChatLine(m, "12:00:00", 0));
    html += S(formatter.FormatStageChatLine(m, "12:00:00"));
  }
  view_.m_pBodyText = html.c_str();
  view_.SetBodyHtml();
  CHtmlDocument* doc = view_.GetHtmlDocument();
  ASSERT_NE(doc, nullptr);
  // Nine lines in two forms make 18, so at least that many DIV elements must be there before the
  // page is searched; an earlier look could pass on a half-built body.
  ASSERT_TRUE(WaitFor([&] { return doc->GetElementsByTagName("DIV").size() >= 2 * std::size(lines); }, kLoadMs));

  // The page's own blank SCRIPT in the head is the only one.
  EXPECT_EQ(doc->GetElementsByTagName("SCRIPT").size(), 1u);
  for (const char* tag : {"EMBED", "OBJECT", "IFRAME", "STYLE"})
    EXPECT_TRUE(doc->GetElementsByTagName(tag).empty()) << tag;
  for (const CHtmlElement& e : doc->GetAll()) {
    const std::string outer = S(e.GetOuterHTML());
    // Only the start tag matters, so a prefix of the element is enough. rfind with position 0
    // gives 0 just when the name begins with "on".
    for (const std::string& name : AttributeNames(outer.substr(0, 400)))
      EXPECT_NE(name.rfind("on", 0), 0u) << name << " in " << outer.substr(0, 200);
  }
  std::vector<std::string> pictures;
  for (const CHtmlElement& img : doc->GetElementsByTagName("IMG")) {
    const std::string src = S(img.GetAttribute("src"));
    // Notify.gif images are left out, so that what remains is pictures asked for by the lines.
    if (src.find("Notify.gif") == std::string::npos) pictures.push_back(src);
  }
  ASSERT_EQ(pictures.size(), 2u);  // the own echo, in both kinds of line
  EXPECT_NE(pictures[0].find("ScreenBmp"), std::string::npos) << pictures[0];
  EXPECT_NE(pictures[0].find("3001.jpg"), std::string::npos) << pictures[0];
  std::filesystem::create_directories(SALLIVO_ARTEFACTS);
  EXPECT_TRUE(plat::ui::RenderToPng(&parent_, (std::string(SALLIVO_ARTEFACTS) + "/room_html_lines.png").c_str()));
}

}  // namespace
