// The HTML chat control: its link, colour and decoding texts, its picture
// downloads against the web host double (webhostd on 127.0.0.1), saving and
// keeping pictures as custom emoticons through a test host over a temporary
// user folder, and the mouse and links of a real page.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <regex>
#include <string>
#include <vector>

#include "client/chatui/controls/HTMLCtrl.h"
#include "client/chatui/tests/WebHostProcess.h"
#include "client/core/Records.h"
#include "include/hostadd/IMBase.h"
#include "platform/sys/Path.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own objects through a base without a virtual
// destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
// One process for the engine's pages: the page tests start much faster.
const bool kOneProcess = [] {
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

using Sallivo::CHTMLCtrl;
using testing_support::WaitFor;

namespace {

constexpr int kLoadMs = 30000;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Bytes that are no text: every value, over and over.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

// Answers every prompt and remembers what was asked.
class Prompts : public plat::ui::PromptAnswerer {
 public:
  Prompts() { plat::ui::SetPromptAnswerer(this); }
  ~Prompts() override { plat::ui::SetPromptAnswerer(nullptr); }
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override {
    boxes.emplace_back(std::string(r.text), std::string(r.caption));
    return IDOK;
  }
  bool AnswerFileDialog(const plat::ui::FileDialogRequest& r, CString* path) override {
    files.push_back(r);
    if (savePath.empty()) return false;
    *path = savePath.c_str();
    return true;
  }
  UINT AnswerPopupMenu(const plat::ui::MenuRequest& r) override {
    menus.push_back(r);
    return 0;
  }
  std::string LastText() const { return boxes.empty() ? std::string() : boxes.back().first; }
  std::vector<std::pair<std::string, std::string>> boxes;
  std::vector<plat::ui::FileDialogRequest> files;
  std::vector<plat::ui::MenuRequest> menus;
  std::string savePath;
};

// The host services the control asks, over a temporary user folder.
class TestHost : public IMBase {
 public:
  explicit TestHost(std::string root) : m_root(std::move(root)) { IMBase::SetIMInstance(this); }
  ~TestHost() override { IMBase::SetIMInstance(nullptr); }
  bool GetConfigString(std::string key, std::string* value) override {
    if (key != "ROOTDIR") return false;
    *value = m_root + "/";
    return true;
  }
  void GetMyInfo(IMContact* out) override { out->number = 12345; }
  void AddCustomEmotion(DWORD id, CString file, CString source, CString extension) override {
    records.push_back({id, std::string(file), std::string(source), std::string(extension)});
  }
  DWORD FindCustomEmotion(CString path) override {
    DWORD top = 0;
    for (const Record& r : records) {
      if (r.source == std::string(path)) return 0;
      top = std::max(top, r.id);
    }
    return top + 1;
  }
  std::list<NuqUserExpress*> GetCustomEmotionList() override {
    std::list<NuqUserExpress*> out;
    for (const Record& r : records) {
      auto* e = new NuqUserExpress;
      e->id = r.id;
      e->file = r.file;
      out.push_back(e);
    }
    return out;
  }
  struct Record {
    DWORD id;
    std::string file, source, extension;
  };
  std::vector<Record> records;

 private:
  std::string m_root;
};

// Reaches what the page's owner and the view would.
class TestCtrl : public CHTMLCtrl {
 public:
  using CHTMLCtrl::OnBeforeNavigate2;
};

// ------------------------------------------------------------------ texts

TEST(HtmlCtrlText, WebLinks) {
  const std::string c = "\xD6\xD0";  // a Chinese character
  struct Case {
    std::string text, prefix, expected;
  };
  const Case cases[] = {
      {"see http://a.cn/x end", "http://",
       "see <a style=\"color:#0000a8\" href=\"http://a.cn/x\"  target=_blank>http://a.cn/x</a> end"},
      {"http://a.cn", "http://", "<a style=\"color:#0000a8\" href=\"http://a.cn\"  target=_blank>http://a.cn</a>"},
      {"xhttp://a.cn", "http://", "xhttp://a.cn"},
      {"go www.a.cn now", "www",
       "go <a style=\"color:#0000a8\" href=\"http://www.a.cn\" target=_blank>www.a.cn</a> now"},
      {"http://a.cn\r\nnext", "http://",
       "<a style=\"color:#0000a8\" href=\"http://a.cn\"  target=_blank>http://a.cn</a>\r\nnext"},
      {"http://a.cn" + c, "http://",
       "<a style=\"color:#0000a8\" href=\"http://a.cn\"  target=_blank>http://a.cn</a>" + c},
      {c + "http://a.cn", "http://",
       c + "<a style=\"color:#0000a8\" href=\"http://a.cn\"  target=_blank>http://a.cn</a>"},
      // An address inside a tag or an anchor already made stays as it is.
      {"<IMG SRC=\"http://h/1.jpg\"> http://b.cn", "http://",
       "<IMG SRC=\"http://h/1.jpg\"> <a style=\"color:#0000a8\" href=\"http://b.cn\"  target=_blank>http://b.cn</a>"},
      {"<a style=\"color:#0000a8\" href=\"http://www.a.cn\"  target=_blank>http://www.a.cn</a>", "www",
       "<a style=\"color:#0000a8\" href=\"http://www.a.cn\"  target=_blank>http://www.a.cn</a>"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(std::string(CHTMLCtrl::MakeUrlLinks(k.text, k.prefix)), k.expected);
  }
}

TEST(HtmlCtrlText, MailLinks) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"mail a.b@c.cn now", "mail <a style=\"color:#0000a8\" href=\"mailto:a.b@c.cn\" >a.b@c.cn</a> now"},
      {"x@y", "<a style=\"color:#0000a8\" href=\"mailto:x@y\" >x@y</a>"},
      {"@start", "@start"},
      {"end@", "end@"},
      {"a @b", "a @b"},
      {"a@ b", "a@ b"},
      {"\xD6\xD0@b", "\xD6\xD0@b"},
      // A line break ends the address.
      {"a@b\r\nnext", "<a style=\"color:#0000a8\" href=\"mailto:a@b\" >a@b</a>\r\nnext"},
      // An earlier "@" that made no link does not leave its bytes twice.
      {"@a@b", "@<a style=\"color:#0000a8\" href=\"mailto:a@b\" >a@b</a>"},
      // Inside an anchor already made, nothing changes.
      {"<a style=\"color:#0000a8\" href=\"http://u@h.cn\"  target=_blank>http://u@h.cn</a>",
       "<a style=\"color:#0000a8\" href=\"http://u@h.cn\"  target=_blank>http://u@h.cn</a>"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(std::string(CHTMLCtrl::MakeMailLinks(k.text)), k.expected);
  }
}

TEST(HtmlCtrlText, ColoursAreRedGreenBlue) {
  EXPECT_EQ(std::string(CHTMLCtrl::ColorToHtml(0x000000FF)), "ff0000");
  EXPECT_EQ(std::string(CHTMLCtrl::ColorToHtml(0x00FF0000)), "0000ff");
  EXPECT_EQ(std::string(CHTMLCtrl::ColorToHtml(0x00123456)), "563412");
  EXPECT_EQ(std::string(ColorToHtmlHex(0x0000FF00)), "00ff00");
}

TEST(HtmlCtrlText, UrlDecodeInPlace) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"%20+", "  "}, {"%4a", "J"},     {"%4A", "J"},     {"ab%4", "ab%4"}, {"ab%", "ab%"},
      {"", ""},       {"a+b%2Fc", "a b/c"}, {"%e4%b8%ad", "\xE4\xB8\xAD"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.in);
    // Exactly as long as the text: a read past its end is the sanitizer's to see.
    std::vector<char> buffer(k.in, k.in + std::strlen(k.in) + 1);
    std::unique_ptr<char[]> exact(new char[buffer.size()]);
    std::memcpy(exact.get(), buffer.data(), buffer.size());
    UrlDecodeInPlace(exact.get());
    EXPECT_STREQ(exact.get(), k.out);
  }
}

TEST(HtmlCtrlText, GuidText) {
  const std::string a = CHTMLCtrl::MakeGuidString();
  const std::string b = CHTMLCtrl::MakeGuidString();
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_TRUE(std::regex_match(b, form)) << b;
  EXPECT_NE(a, b);
}

// ------------------------------------------------------------------ downloads

class HtmlCtrlFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString();
    web_ = root_ + "/web";
    std::filesystem::create_directories(web_);
    plat::SetDataRoot(root_);
    WriteFile(web_ + "/pic.jpg", Bytes(70000));
    WriteFile(web_ + "/cut.jpg", Bytes(5000));
    WriteFile(web_ + "/nolen.jpg", Bytes(3000));
    WriteFile(web_ + "/exact.gif", Bytes(524288));
    WriteFile(web_ + "/over.gif", Bytes(524289));
    host_ = std::make_unique<WebHostProcess>(QStringList{"--root", QString::fromStdString(web_), "--short", "/cut.jpg",
                                                         "1000", "--no-length", "/nolen.jpg"});
    ASSERT_FALSE(host_->HostPort().empty());
  }
  void TearDown() override {
    host_.reset();
    plat::SetDataRoot("");
  }
  int Download(const std::string& path, const std::string& to) {
    HCHATINTERNET session = ChatInternetOpen("Agent1", INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY);
    const int r = CHTMLCtrl::DownloadFile(session, host_->Url(path).c_str(), to.c_str(), nullptr, 0, 0);
    ChatInternetClose(session);
    return r;
  }

  QTemporaryDir dir_;
  std::string root_, web_;
  std::unique_ptr<WebHostProcess> host_;
};

TEST_F(HtmlCtrlFiles, DownloadResults) {
  struct Case {
    const char* path;
    int result;
  };
  const Case cases[] = {
      {"/pic.jpg", HTML_DOWNLOAD_DONE},
      {"/missing.jpg", HTML_DOWNLOAD_OPEN_FAILED},  // 404: the error page is no picture
      {"/cut.jpg", HTML_DOWNLOAD_READ_FAILED},
      {"/nolen.jpg", HTML_DOWNLOAD_NO_FILE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    const std::string to = root_ + "/got" + std::string(k.path).substr(1);
    EXPECT_EQ(Download(k.path, to), k.result);
  }
  EXPECT_EQ(ReadFile(root_ + "/gotpic.jpg"), Bytes(70000));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/gotmissing.jpg"));
  // Nothing but the web: another scheme is never opened.
  HCHATINTERNET session = ChatInternetOpen("Agent1", 4);
  EXPECT_EQ(CHTMLCtrl::DownloadFile(session, ("file://" + web_ + "/pic.jpg").c_str(), (root_ + "/f.jpg").c_str(),
                                    nullptr, 0, 0),
            HTML_DOWNLOAD_OPEN_FAILED);
  ChatInternetClose(session);
  DWORD flags = 0xFF;
  EXPECT_TRUE(ChatInternetGetConnectedState(&flags));
  EXPECT_EQ(flags, INTERNET_CONNECTION_LAN);
}

TEST_F(HtmlCtrlFiles, SavePicture) {
  Prompts prompts;
  TestCtrl ctrl;
  struct Case {
    const char* path;
    const char* message;
  };
  const Case cases[] = {
      {"/pic.jpg", "图片保存完成!"},
      {"/missing.jpg", "图片保存不成功!"},
      {"/cut.jpg", "图片保存不成功!"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    prompts.savePath = root_ + "/saved" + std::string(k.path).substr(1);
    ctrl.m_pictureSource = host_->Url(k.path).c_str();
    ctrl.OnSavePicture();
    ASSERT_FALSE(prompts.boxes.empty());
    EXPECT_EQ(prompts.boxes.back(), std::make_pair(std::string(k.message), std::string("提示")));
  }
  EXPECT_EQ(ReadFile(root_ + "/savedpic.jpg"), Bytes(70000));
  ASSERT_EQ(prompts.files.size(), 3u);
  EXPECT_FALSE(prompts.files[0].open);
  EXPECT_EQ(prompts.files[0].flags, static_cast<DWORD>(0x804));
  EXPECT_TRUE(std::regex_match(std::string(prompts.files[0].fileName), std::regex("\\{[-0-9A-Fa-f]{36}\\}\\.jpg")))
      << prompts.files[0].fileName;

  // A local picture is copied.
  prompts.savePath = root_ + "/copy.gif";
  ctrl.m_pictureSource = ("file:///" + web_ + "/exact.gif").c_str();
  ctrl.OnSavePicture();
  EXPECT_EQ(prompts.LastText(), "图片保存完成!");
  EXPECT_EQ(ReadFile(root_ + "/copy.gif"), Bytes(524288));

  // The filter follows the address, whatever its case; cancelling saves nothing.
  prompts.savePath.clear();
  const size_t boxes = prompts.boxes.size();
  for (const char* source : {"http://h/a.JPG", "http://h/a.gif"}) {
    ctrl.m_pictureSource = source;
    ctrl.OnSavePicture();
  }
  ASSERT_GE(prompts.files.size(), 2u);
  EXPECT_EQ(std::string(prompts.files[prompts.files.size() - 2].filter), "Image File (*.jpg)|*.jpg||");
  EXPECT_EQ(std::string(prompts.files[prompts.files.size() - 2].defaultExt), "jpg");
  EXPECT_EQ(std::string(prompts.files.back().filter), "Image File (*.gif)|*.gif||");
  EXPECT_EQ(prompts.boxes.size(), boxes);
}

TEST_F(HtmlCtrlFiles, AddCustomEmotion) {
  Prompts prompts;
  TestHost host(root_);
  TestCtrl ctrl;
  const std::string folder = root_ + "/12345/UserFace/";

  // A web picture of the largest size is kept, in the user's folder.
  ctrl.m_pictureSource = host_->Url("/exact.gif").c_str();
  ctrl.OnAddCustomEmotion();
  EXPECT_EQ(prompts.boxes.back(), std::make_pair(std::string("添加表情完成!"), std::string("注意")));
  ASSERT_EQ(host.records.size(), 1u);
  EXPECT_EQ(host.records[0].id, 1u);
  EXPECT_EQ(host.records[0].source, host_->Url("/exact.gif"));
  EXPECT_EQ(host.records[0].extension, "gif");
  EXPECT_EQ(ReadFile(folder + "1.gif"), Bytes(524288));

  // The same source again is known.
  ctrl.OnAddCustomEmotion();
  EXPECT_EQ(prompts.LastText(), "已经添加过此表情!");

  // One byte more: the file stays, no record.
  ctrl.m_pictureSource = host_->Url("/over.gif").c_str();
  ctrl.OnAddCustomEmotion();
  EXPECT_EQ(prompts.LastText(), "所要添加的表情文件太大,添加不成功!");
  EXPECT_EQ(host.records.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(folder + "2.gif"));

  // A download that fails adds nothing.
  ctrl.m_pictureSource = host_->Url("/missing.jpg").c_str();
  ctrl.OnAddCustomEmotion();
  EXPECT_EQ(prompts.LastText(), "添加表情不成功!");

  // Local pictures (addressed as the page has them): the largest size
  // passes, one byte more does not.
  ctrl.m_pictureSource = ("file://" + web_ + "/exact.gif").c_str();
  ctrl.OnAddCustomEmotion();
  EXPECT_EQ(prompts.LastText(), "添加表情完成!");
  ASSERT_EQ(host.records.size(), 2u);
  EXPECT_EQ(host.records[1].source, web_.substr(1) + "/exact.gif");
  ctrl.m_pictureSource = ("file://" + web_ + "/over.gif").c_str();
  ctrl.OnAddCustomEmotion();
  EXPECT_EQ(prompts.LastText(), "所要添加的表情文件太大,添加不成功!");
  ctrl.m_pictureSource = ("file://" + web_ + "/none.gif").c_str();
  ctrl.OnAddCustomEmotion();
  EXPECT_EQ(prompts.LastText(), "添加表情失败!");
  ctrl.m_pictureSource = host_->Url("/pic.png").c_str();
  ctrl.OnAddCustomEmotion();
  EXPECT_EQ(prompts.LastText(), "添加表情失败!");

  // Standard and custom emoticons, and no picture at all, are already there.
  for (const char* source : {"file:///prog/face/Emotion/Emotion001.gif", "file:///prog\\face\\Emotion\\Emotion001.gif",
                             "file:///r/12345/UserFace/1.gif", "file:///r\\12345\\UserFace\\1.gif", ""}) {
    SCOPED_TRACE(source);
    ctrl.m_pictureSource = source;
    ctrl.OnAddCustomEmotion();
    EXPECT_EQ(prompts.LastText(), "已经添加过此表情!");
  }
  // A picture whose source has no closing quote leaves the source empty.
  ctrl.ShowPictureMenu("<IMG src=\"http://h/1.gif>");
  EXPECT_TRUE(ctrl.m_pictureSource.IsEmpty());
  ctrl.OnAddCustomEmotion();
  EXPECT_EQ(prompts.LastText(), "已经添加过此表情!");

  // 884 emoticons admit one more; 885 refuse.
  host.records.clear();
  for (DWORD i = 1; i <= 884; ++i) host.records.push_back({i, "f", "s" + std::to_string(i), "gif"});
  ctrl.m_pictureSource = host_->Url("/pic.jpg").c_str();
  ctrl.OnAddCustomEmotion();
  EXPECT_EQ(prompts.LastText(), "添加表情完成!");
  EXPECT_EQ(host.records.size(), 885u);
  EXPECT_EQ(host.records.back().id, 885u);
  EXPECT_EQ(host.records.back().extension, "jpg");
  ctrl.m_pictureSource = host_->Url("/exact.gif").c_str();
  ctrl.OnAddCustomEmotion();
  EXPECT_EQ(prompts.LastText(), "表情个数超过最大限定");
  EXPECT_EQ(host.records.size(), 885u);
}

// ------------------------------------------------------------------ the page

class HtmlCtrlPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "chat", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 320), nullptr, 0));
    ASSERT_TRUE(placeholder_.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 410, 310), &parent_, 1001));
    parent_.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    ctrl_.DestroyWindow();
    parent_.DestroyWindow();
  }
  void Open() {
    ASSERT_TRUE(ctrl_.CreateFromStatic(1001, &parent_));
    ASSERT_TRUE(WaitFor([&] { return ctrl_.m_bReady != 0; }, kLoadMs));
  }
  CWnd parent_;
  CStatic placeholder_;
  TestCtrl ctrl_;
};

TEST_F(HtmlCtrlPage, TakesThePlaceholdersPlaceAndWritesPagesOnceReady) {
  TestCtrl early;
  EXPECT_TRUE(early.SetHtml("<p>held</p>"));  // not ready: the text waits
  EXPECT_FALSE(ctrl_.CreateFromStatic(999, &parent_));
  Open();
  EXPECT_EQ(parent_.GetDlgItem(1001), &ctrl_);
  CRect rect;
  ctrl_.GetWindowRect(&rect);
  parent_.ScreenToClient(&rect);
  EXPECT_EQ(rect, CRect(10, 10, 410, 310));
  CHtmlDocument* doc = ctrl_.GetHtmlDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(std::string(doc->GetURL()).find("/212"), std::string::npos);
  EXPECT_FALSE(ctrl_.SetHtml("<BODY><p id=x>one</p></BODY>"));
  EXPECT_EQ(std::string(doc->GetElementById("x").GetInnerText()), "one");
  EXPECT_FALSE(ctrl_.SetHtml("<BODY><p id=x>two</p></BODY>"));
  EXPECT_EQ(std::string(doc->GetElementById("x").GetInnerText()), "two");
}

TEST_F(HtmlCtrlPage, RightClickMenusAndLeftClickHint) {
  Prompts prompts;
  Open();
  QTemporaryDir dir;
  const QString pic = dir.path() + "/red.png";
  QImage red(40, 40, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(pic));
  const std::string src = "file://" + pic.toStdString();
  ctrl_.SetHtml(("<BODY id=b style=\"margin:0\"><IMG id=p src=\"" + src + "\"><p>text</p></BODY>").c_str());
  ASSERT_TRUE(WaitFor([&] { return ctrl_.GetHtmlDocument()->ElementFromPoint(20, 20).GetTagName() == CString("IMG"); },
                      15000));
  // The body writes down the button of each press the page sees (the
  // control's pages run no scripts of their own).
  ctrl_.GetHtmlDocument()->ExecScript(
      "document.body.addEventListener('mousedown',function(e){document.body.title+=e.button;});");

  // A right click on the picture: its menu, and the page never sees it.
  ASSERT_EQ("", plat::ui::UserClick(&ctrl_, 20, 20, true));
  ASSERT_TRUE(WaitFor([&] { return prompts.menus.size() == 1u; }, 5000));
  std::vector<UINT> ids;
  for (const auto& item : prompts.menus[0].items) ids.push_back(item.first);
  EXPECT_EQ(ids, (std::vector<UINT>{32788, 32787, 32771, 32772}));
  EXPECT_EQ(std::string(prompts.menus[0].items[3].second), "添加为自定义表情");
  EXPECT_EQ(std::string(ctrl_.m_pictureSource), src);
  // The highlight is gone once the menu has closed.
  EXPECT_EQ(std::string(ctrl_.GetHtmlDocument()->GetElementById("p").GetAttribute("style")).find("groove"),
            std::string::npos);

  ASSERT_EQ("", plat::ui::UserClick(&ctrl_, 200, 200, true));  // on the page's text area
  ASSERT_TRUE(WaitFor([&] { return prompts.menus.size() == 2u; }, 5000));
  ids.clear();
  for (const auto& item : prompts.menus[1].items) ids.push_back(item.first);
  EXPECT_EQ(ids, (std::vector<UINT>{32788, 32787}));

  // A left click on the picture: the hint, and the page sees the click too.
  ASSERT_EQ("", plat::ui::UserClick(&ctrl_, 20, 20));
  ASSERT_TRUE(WaitFor([&] { return prompts.menus.size() == 3u; }, 5000));
  ASSERT_EQ(prompts.menus[2].items.size(), 1u);
  EXPECT_EQ(prompts.menus[2].items[0].first, 32829u);
  EXPECT_EQ(std::string(prompts.menus[2].items[0].second), "点击右键添加表情或图片收藏");
  // On the text no hint; the page sees that click as well, and neither right
  // click before (button 2) reached it.
  ASSERT_EQ("", plat::ui::UserClick(&ctrl_, 200, 200));
  auto presses = [&] { return std::string(ctrl_.GetHtmlDocument()->GetElementById("b").GetAttribute("title")); };
  ASSERT_TRUE(WaitFor([&] { return presses().size() >= 2; }, 5000)) << presses();
  EXPECT_EQ("00", presses());
  EXPECT_EQ(prompts.menus.size(), 3u);
}

TEST_F(HtmlCtrlPage, LinksGoToTheDesktopAndTheViewStays) {
  plat::ui::RecordingShell shell;
  Open();
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"http://a.cn/x", true},  {"https://a.cn", true},     {"mailto:a@b.cn", true},
      {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"roomurl:1", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.url);
    const size_t before = shell.Requests().size();
    BOOL cancel = FALSE;
    ctrl_.OnBeforeNavigate2(k.url, &cancel);
    EXPECT_TRUE(cancel);
    const auto requests = shell.Requests();
    ASSERT_EQ(requests.size(), before + (k.opened ? 1 : 0));
    if (k.opened) {
      EXPECT_EQ(std::string(requests.back().file), k.url);
    }
  }
  BOOL cancel = FALSE;
  ctrl_.OnBeforeNavigate2(ctrl_.GetResourcePageUrl(), &cancel);
  EXPECT_FALSE(cancel);

  // A link clicked in the page reaches the desktop the same way.
  ctrl_.SetHtml("<BODY style=\"margin:0\"><a id=l href=\"mailto:u@h.cn\" style=\"display:block;height:50px\">m</a></BODY>");
  ASSERT_TRUE(WaitFor([&] { return ctrl_.GetHtmlDocument()->ElementFromPoint(10, 25).GetTagName() == CString("A"); },
                      15000));
  ASSERT_EQ("", plat::ui::UserClick(&ctrl_, 10, 25));
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& r : shell.Requests())
      if (std::string(r.file) == "mailto:u@h.cn") return true;
    return false;
  }, 10000));
  EXPECT_NE(std::string(ctrl_.GetHtmlDocument()->GetURL()).find("/212"), std::string::npos);
}

}  // namespace
