// The custom emoticon manager over a scratch data root, with the host's real
// per-user store (record files of the account folder), the file dialog and
// the boxes answered by the kit's answerer and the help page caught by the
// recording shell.
#include "client/chatui/controls/ExpressManaDlg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "client/chatui/controls/Emotions.h"
#include "client/chatui/controls/FormatBar.h"
#include "client/chatui/controls/MsgEdit.h"
#include "client/chatui/controls/PictureEx.h"
#include "client/chatui/controls/QVImageSelector.h"
#include "client/core/Records.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/UserStores.h"
#include "include/hostadd/IMBase.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/image/CutImage.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dib.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace fs = std::filesystem;

namespace {

// The account number; it also names the account's folder under the scratch root and appears in the
// help address.
constexpr DWORD kUin = 10001;
const char kKey[] = "5e55k3y";
const char kCounterOne[] = "当前共有1个自定义表情!";
const char kAddedBox[] = "添加表情完成";
const char kAlready[] = "已经添加过此表情!";
const char kTooLarge[] = "所要添加的表情文件太大,添加不成功!";
const char kFailed[] = "添加表情失败!";
const char kTooMany[] = "表情个数超过最大限定";
const char kNote[] = "注意";

// A file that cannot be opened reads as empty text.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A null window gives empty text, so the result of a failed GetDlgItem can be passed straight in.
std::string TextOf(const CWnd* w) {
  CString text;
  if (w) w->GetWindowText(text);
  return std::string(text);
}

// The number is padded to three digits: 7 gives Emotion007.gif.
std::string EmotionGif(int n) {
  char name[64];
  std::snprintf(name, sizeof name, "/face/Emotion/Emotion%03d.gif", n);
  return plat::ProgramFolder() + name;
}

// The host services the manager asks, over the scratch data root; the custom
// emoticons go to the host's own per-user store.
class TestHost : public IMBase {
 public:
  // Installs itself as the one process-wide host, and the destructor takes it out again. The host
  // must therefore exist before a manager opens and stay until it has closed.
  explicit TestHost(std::string root) : m_root(std::move(root)) { IMBase::SetIMInstance(this); }
  ~TestHost() override { IMBase::SetIMInstance(nullptr); }
  bool GetConfigString(std::string key, std::string* value) override {
    // ROOTDIR is the only key answered. Its value ends in a slash, which is why the stored paths
    // contain "/\" after the root.
    if (key != "ROOTDIR") return false;
    *value = m_root + "/";
    return true;
  }
  void GetMyInfo(IMContact* out) override { out->number = kUin; }
  CString GetServiceHost(CString kind) override { return kind == CString("www") ? "127.0.0.1" : ""; }
  CString GetSessionKey() override { return kKey; }
  void AddCustomEmotion(DWORD id, CString file, CString source, CString extension) override {
    // Goes to the same store that Records() reads, so the tests see what the manager really saved.
    userstores::AddCustomEmotion(id, std::string(file), std::string(source), std::string(extension));
  }
  DWORD FindCustomEmotion(CString path) override { return userstores::FindCustomEmotion(std::string(path)); }
  void DeleteCustomEmotion(DWORD id) override { userstores::DeleteCustomEmotion(id); }
  std::list<NuqUserExpress*> GetCustomEmotionList() override { return userstores::GetCustomEmotionList(); }

 private:
  std::string m_root;
};

struct Record {
  DWORD id;
  std::string file, source, extension;
  // Comparing all fields at once lets a test check a whole record with a single EXPECT_EQ.
  bool operator==(const Record&) const = default;
};

// Copies the store's list into plain values and frees the list before returning, so callers own
// nothing from the store. The store's tip field comes back as `source` and its shortcut field as
// `extension`.
std::vector<Record> Records() {
  std::list<NuqUserExpress*> list = userstores::GetCustomEmotionList();
  std::vector<Record> out;
  for (NuqUserExpress* r : list) out.push_back({r->id, r->file, r->tip, r->shortcut});
  userstores::FreeList(list);
  return out;
}

class ExpressManaDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
    const RECT screen{0, 0, 1280, 1024};
    const RECT work{0, 0, 1280, 1000};
    // A fixed screen and work area keep window placement independent of the machine; TearDown
    // takes them away again.
    plat::ui::SetScreenForTests(&screen, &work);
    char tmpl[] = "/tmp/expressmana-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ + "/" + std::to_string(kUin));
    fs::create_directories(root_ + "/pictures");
    // The per-user store works in this folder, so it is set before any test adds a record or opens
    // a manager.
    SetDataFolder((root_ + "/" + std::to_string(kUin) + "/").c_str());
    host_ = std::make_unique<TestHost>(root_);
  }
  void TearDown() override {
    // Clean-up of a manager the case left open.
    if (dlg_ && ::IsWindow(hwnd_)) dlg_->SendMessage(WM_COMMAND, IDOK, 0);
    dlg_ = nullptr;
    // The host goes only after the manager has been closed above, because the manager asks it for
    // its services.
    host_.reset();
    SetDataFolder("");
    plat::ui::SetScreenForTests(nullptr, nullptr);
    // Released in the reverse order of SetUp: place resources first, then the common ones.
    CIMImageLink::DestoryPlaceResource();
    CIMImageLink::DestoryCommResource();
    fs::remove_all(root_);
  }

  // The constructor already creates the window. The object is not deleted here because it goes
  // away with its window, so hwnd_ is kept apart: it can still be tested when dlg_ no longer
  // points to anything.
  void Open() {
    dlg_ = new CExpressManaDlg(nullptr);
    hwnd_ = dlg_->GetSafeHwnd();
    ASSERT_TRUE(::IsWindow(hwnd_));
  }
  // Closed by its OK button, as a person closes it.
  void Close() {
    // The handle is checked as well as the pointer, since dlg_ may be left over from a manager
    // that has already gone.
    if (dlg_ && ::IsWindow(hwnd_)) {
      EXPECT_EQ("", plat::ui::UserClickItem(dlg_, IDOK));
    }
    EXPECT_FALSE(::IsWindow(hwnd_));
    dlg_ = nullptr;
  }
  // A source picture under the scratch folder: a copy of emoticon `n` of the
  // data tool, or the given bytes.
  std::string Picture(const std::string& name, int n) {
    const std::string path = root_ + "/pictures/" + name;
    // Overwriting lets a test ask for the same picture name twice, as the full-list test does with
    // a.gif.
    fs::copy_file(EmotionGif(n), path, fs::copy_options::overwrite_existing);
    return path;
  }
  std::string PictureBytes(const std::string& name, const std::string& bytes) {
    const std::string path = root_ + "/pictures/" + name;
    Write(path, bytes);
    return path;
  }
  // Adds `path` through the button, answering the file dialog.
  void Add(plat::ui::RecordingAnswerer& answers, const std::string& path) {
    // The answer must be queued before the click, because the file dialog is opened by the click
    // itself.
    answers.QueueFile(path.c_str());
    EXPECT_EQ("", plat::ui::UserClickItem(dlg_, CExpressManaDlg::IDC_EXPRESS_ADD));
  }
  std::string Counter() {
    return TextOf(dlg_->GetDlgItem(CExpressManaDlg::IDC_EXPRESS_COUNT));
  }
  // The path in the form the record holds it, with the root's slash followed by backslashes:
  // <root>/\10001\UserFace\1.gif. StoredNative gives the same file in the form the standard file
  // functions can open.
  std::string Stored(DWORD n, const char* ext) {
    return root_ + "/\\" + std::to_string(kUin) + "\\UserFace\\" + std::to_string(n) + "." + ext;
  }
  std::string StoredNative(DWORD n, const char* ext) {
    return root_ + "/" + std::to_string(kUin) + "/UserFace/" + std::to_string(n) + "." + ext;
  }
  // Clicks the row's number, as a person picks it.
  void ClickRow(int row) {
    CSortListCtrl& list = dlg_->List();
    CRect cell;
    // Column 1 holds the number; clicking the middle of its cell selects the row.
    ASSERT_TRUE(list.GetSubItemRect(row, 1, LVIR_LABEL, cell));
    ASSERT_EQ("", plat::ui::UserClick(&list, cell.CenterPoint().x, cell.CenterPoint().y));
  }

  std::string root_;
  std::unique_ptr<TestHost> host_;
  CExpressManaDlg* dlg_ = nullptr;
  HWND hwnd_ = nullptr;
};

TEST_F(ExpressManaDlgTest, StartsWithTheColumnsAndAnEmptyCount) {
  Open();
  EXPECT_EQ(TextOf(dlg_), "表情管理");
  CSortListCtrl& list = dlg_->List();
  ASSERT_EQ(list.GetColumnCount(), 3);
  // The columns are, in order, the thumbnail, the emoticon's number and the stored file's path.
  EXPECT_EQ(list.GetColumnWidth(0), 90);
  EXPECT_EQ(list.GetColumnWidth(1), 50);
  EXPECT_EQ(list.GetColumnWidth(2), 108);
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(Counter(), "当前共有0个自定义表情!");
  EXPECT_TRUE(dlg_->IsWindowVisible());
  // Escape closes it, and the object goes with its window.
  ASSERT_EQ("", plat::ui::UserKey(dlg_, "{Escape}"));
  EXPECT_FALSE(::IsWindow(hwnd_));
  // The object is already gone, so the pointer is cleared to keep TearDown and Close away from it.
  dlg_ = nullptr;
}

TEST_F(ExpressManaDlgTest, AddingAGifCopiesItRecordsItAndCountsIt) {
  plat::ui::RecordingAnswerer answers;
  Open();
  const std::string source = Picture("a.gif", 1);
  Add(answers, source);

  ASSERT_EQ(answers.FileDialogs().size(), 1u);
  const plat::ui::FileDialogRequest fd = answers.FileDialogs()[0];
  EXPECT_TRUE(fd.open);
  EXPECT_EQ(std::string(fd.defaultExt), "jpg|gif");
  EXPECT_EQ(fd.flags, 0x804u);
  EXPECT_EQ(std::string(fd.filter), "表情文件 (*.jpg)|*.jpg|表情文件 (*.gif)|*.gif|表情文件 (*.bmp)|*.bmp||");

  // The copy is byte for byte; the picture is not encoded again.
  EXPECT_EQ(Bytes(StoredNative(1, "gif")), Bytes(source));
  EXPECT_EQ(Records(), (std::vector<Record>{{1, Stored(1, "gif"), source, "gif"}}));
  EXPECT_EQ(Counter(), kCounterOne);
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].text), kAddedBox);
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].caption), kNote);
  CSortListCtrl& list = dlg_->List();
  ASSERT_EQ(list.GetItemCount(), 1);
  // The first column has no text, only an image, whose index is checked below.
  EXPECT_EQ(std::string(list.GetItemText(0, 0)), "");
  EXPECT_EQ(std::string(list.GetItemText(0, 1)), "1");
  EXPECT_EQ(std::string(list.GetItemText(0, 2)), Stored(1, "gif"));
  EXPECT_EQ(list.GetItemImage(0), 0);
  EXPECT_EQ(dlg_->Thumbnails().GetImageCount(), 1);
}

TEST_F(ExpressManaDlgTest, RefusalsComeInOrderAndLeaveNoRecord) {
  plat::ui::RecordingAnswerer answers;
  Open();
  const std::string first = Picture("a.gif", 1);
  Add(answers, first);
  ASSERT_EQ(Records().size(), 1u);
  fs::create_directories(root_ + "/pictures/UserFace");
  // The size limit itself, 524288 bytes. With one byte more the picture is refused, and at exactly
  // this length it is taken further down.
  const std::string exact(524288, 'x');
  struct Case {
    std::string path;
    const char* box;  // null: no box at all
  };
  // In turn: a source already recorded; a file never added but lying in a folder called UserFace,
  // which gets the same answer; one byte over the limit; a file that does not exist; and a type
  // that is not accepted, which ends without a box.
  const Case cases[] = {
      {first, kAlready},
      {Picture("UserFace/b.gif", 2), kAlready},
      {PictureBytes("big.gif", exact + "x"), kTooLarge},
      {root_ + "/pictures/missing.gif", kFailed},
      {PictureBytes("p.png", "not a picture of ours"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Boxes pile up in the answerer over the whole test, so each case is measured against the
    // count before it.
    const size_t boxes = answers.MessageBoxes().size();
    Add(answers, c.path);
    if (c.box) {
      ASSERT_EQ(answers.MessageBoxes().size(), boxes + 1);
      EXPECT_EQ(std::string(answers.MessageBoxes().back().text), c.box);
      EXPECT_EQ(std::string(answers.MessageBoxes().back().caption), kNote);
    } else {
      EXPECT_EQ(answers.MessageBoxes().size(), boxes);
    }
    EXPECT_EQ(Records().size(), 1u);
    EXPECT_EQ(dlg_->List().GetItemCount(), 1);
  }
  // Exactly the limit goes in; an upper-case ".JPEG" is stored as "jpg".
  Add(answers, PictureBytes("limit.bmp", exact));
  Add(answers, Picture("P.JPEG", 3));
  // The new records get numbers 2 and 3, so the refused attempts used up none.
  const std::vector<Record> records = Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1], (Record{2, Stored(2, "bmp"), root_ + "/pictures/limit.bmp", "bmp"}));
  EXPECT_EQ(records[2], (Record{3, Stored(3, "jpg"), root_ + "/pictures/P.JPEG", "jpg"}));
  EXPECT_EQ(fs::file_size(StoredNative(2, "bmp")), 524288u);
  EXPECT_EQ(Counter(), "当前共有3个自定义表情!");
  // A cancelled file dialog ends the command quietly.
  const size_t boxes = answers.MessageBoxes().size();
  // No file is queued for this click, so the dialog comes back as cancelled.
  ASSERT_EQ("", plat::ui::UserClickItem(dlg_, CExpressManaDlg::IDC_EXPRESS_ADD));
  EXPECT_EQ(answers.MessageBoxes().size(), boxes);
}

TEST_F(ExpressManaDlgTest, AFullListRefusesBeforeTheFileDialog) {
  // Fills the store directly, up to the limit of 885. The file names point to nothing, yet each
  // record still gets its row. This has to happen before Open, since the manager reads the store
  // when it starts.
  for (DWORD id = 1; id <= 885; ++id) {
    userstores::AddCustomEmotion(id, "f" + std::to_string(id), "s" + std::to_string(id), "gif");
  }
  plat::ui::RecordingAnswerer answers;
  Open();
  EXPECT_EQ(Counter(), "当前共有885个自定义表情!");
  EXPECT_EQ(dlg_->List().GetItemCount(), 885);
  Add(answers, Picture("a.gif", 1));
  // The limit is checked first, so the person is not made to choose a file that would be refused
  // anyway.
  EXPECT_TRUE(answers.FileDialogs().empty());
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].text), kTooMany);
  EXPECT_EQ(Records().size(), 885u);
  // 884 still admit one more.
  userstores::DeleteCustomEmotion(885);
  // The record was removed from the store while the manager stayed open, so the number of
  // emoticons must be looked up at the click and not remembered from the start.
  Add(answers, Picture("a.gif", 1));
  EXPECT_EQ(answers.FileDialogs().size(), 1u);
  EXPECT_EQ(Records().size(), 885u);
  // The highest number left is 884, so the new one gets 885 again.
  EXPECT_EQ(Records().back().id, 885u);
}

TEST_F(ExpressManaDlgTest, DeletingTheClickedRowKeepsItsFileAndItsNumber) {
  plat::ui::RecordingAnswerer answers;
  Open();
  for (int n = 1; n <= 7; ++n) Add(answers, Picture("e" + std::to_string(n) + ".gif", n));
  ASSERT_EQ(Records().size(), 7u);
  CSortListCtrl& list = dlg_->List();
  int row = -1;
  // The row is found by its number, so the test does not depend on the order in which the list
  // shows the emoticons.
  for (int i = 0; i < list.GetItemCount(); ++i) {
    if (std::string(list.GetItemText(i, 1)) == "5") row = i;
  }
  ASSERT_GE(row, 0);
  // Delete before any click does nothing.
  ASSERT_EQ("", plat::ui::UserClickItem(dlg_, CExpressManaDlg::IDC_EXPRESS_DELETE));
  EXPECT_EQ(Records().size(), 7u);

  ClickRow(row);
  EXPECT_EQ(dlg_->Selected(), row);
  EXPECT_TRUE(dlg_->Preview()->IsWindowVisible());
  ASSERT_EQ("", plat::ui::UserClickItem(dlg_, CExpressManaDlg::IDC_EXPRESS_DELETE));
  // After a delete no row is selected, so an old row index cannot be applied to the shortened
  // list.
  EXPECT_EQ(dlg_->Selected(), -1);
  std::vector<DWORD> ids;
  for (const Record& r : Records()) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<DWORD>{1, 2, 3, 4, 6, 7}));
  // Only the record goes; the copied picture stays on disk.
  EXPECT_TRUE(fs::exists(StoredNative(5, "gif")));
  EXPECT_EQ(Counter(), "当前共有6个自定义表情!");
  EXPECT_EQ(list.GetItemCount(), 6);
  for (int i = 0; i < list.GetItemCount(); ++i) EXPECT_NE(std::string(list.GetItemText(i, 1)), "5");

  Add(answers, Picture("e8.gif", 8));
  // The next number follows the highest in use, 7, and does not fill the gap. With 5.gif still on
  // disk, using 5 again would meet the old file.
  EXPECT_EQ(Records().back().id, 8u);
  EXPECT_EQ(Counter(), "当前共有7个自定义表情!");
}

TEST_F(ExpressManaDlgTest, HelpOpensTheSignedInPageMaximised) {
  // Catches the request to open the page, so no browser starts; it must exist before the click.
  plat::ui::RecordingShell shell;
  Open();
  ASSERT_EQ("", plat::ui::UserClickItem(dlg_, CExpressManaDlg::IDC_EXPRESS_HELP));
  const std::vector<plat::ui::ShellRequest> requests = shell.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(std::string(requests[0].verb), "open");
  // The address is put together from the host's answers: the www service host, the account number
  // and the session key.
  EXPECT_EQ(std::string(requests[0].file), std::string("http://127.0.0.1/help.asp?myuin=10001&myskey=") + kKey);
  EXPECT_EQ(requests[0].show, SW_SHOWMAXIMIZED);
  // The key is for the page only: the window never shows it.
  for (UINT id : {CExpressManaDlg::IDC_EXPRESS_COUNT, CExpressManaDlg::IDC_EXPRESS_HINT}) {
    EXPECT_EQ(TextOf(dlg_->GetDlgItem(id)).find(kKey), std::string::npos);
  }
}

TEST_F(ExpressManaDlgTest, SeveralManagersLiveAndCloseOnTheirOwn) {
  Open();
  CExpressManaDlg* first = dlg_;
  const HWND firstWnd = hwnd_;
  // This one is not held in dlg_, so TearDown would not close it; the test has to do so itself.
  auto* second = new CExpressManaDlg(nullptr);
  const HWND secondWnd = second->GetSafeHwnd();
  EXPECT_TRUE(::IsWindow(firstWnd));
  EXPECT_TRUE(::IsWindow(secondWnd));
  // Closing the second must not take the first one with it, which the next two checks show.
  ASSERT_EQ("", plat::ui::UserClickItem(second, IDOK));
  EXPECT_FALSE(::IsWindow(secondWnd));
  EXPECT_TRUE(::IsWindow(firstWnd));
  // The desktop's close box (the window manager's own) closes the first: the
  // close request goes through the window system's platform window, as the
  // box's does.
  QWindow* frame = first->GetWidget()->window()->windowHandle();
  ASSERT_NE(frame, nullptr);
  frame->close();
  // Checked at once, without waiting: the window has to be gone by the time close() returns.
  EXPECT_FALSE(::IsWindow(firstWnd));
  dlg_ = nullptr;
}

// The picker's emoticon pictures, as the host would give them.
class PickerSource : public IChatEmotionSource {
 public:
  // Builds the picker's strip of 22x22 pictures with white as the transparent colour. A file that
  // does not load is skipped, so the pictures after it move down by one index. The source is
  // registered only at the end, when the strip is complete.
  PickerSource() {
    images.Create(22, 22, ILC_COLOR24 | ILC_MASK, 90, 0);
    for (int i = 1; i <= EMOTION_COUNT; ++i) {
      CCutImage gif;
      if (!gif.Load(EmotionGif(i).c_str())) continue;
      CBitmap bitmap;
      bitmap.Attach(plat::ui::BitmapFromImage(gif.Image().convertToFormat(QImage::Format_ARGB32_Premultiplied)));
      images.Add(&bitmap, RGB(255, 255, 255));
    }
    SetChatEmotionSource(this);
  }
  // Unregistered before `images` is destroyed, so nobody can fetch a strip that is going away.
  ~PickerSource() override { SetChatEmotionSource(nullptr); }
  CImageList* GetEmotionImageList() override { return &images; }
  std::vector<CustomEmotionInfo> GetCustomEmotionList() override { return {}; }
  bool GetRootFolder(std::string*) override { return false; }
  CImageList images;
};

TEST_F(ExpressManaDlgTest, PickersManageButtonOpensAManagerThroughTheInput) {
  // Declared first so that it is destroyed last, after the input and the bar that open the picker.
  PickerSource source;
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPED, CRect(0, 0, 300, 200), nullptr, 0));
  owner.ShowWindow(SW_SHOW);
  {
    CMsgEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 30, 300, 200), &owner, 1001));
    // The input under its format bar, as the message window has them: the
    // bar's emoticon button opens the picker.
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, IDB_FORMAT_BAR,
                                   plat::ProgramFolder() + "/res/talvo/bitmap577.bmp");
    CFormatBar bar;
    ASSERT_TRUE(bar.Create(&owner));
    // Sends the bar's commands to the input and not to the parent window, so the emoticon button
    // reaches the code that opens the picker.
    bar.SetOwner(&edit);
    bar.MoveWindow(0, 0, 300, 26);
    // `bar` is declared after `edit` and so destroyed before it; the pointer is cleared at the end
    // of the block so the input does not keep a dead bar.
    edit.formatBar = &bar;
    CRect button;
    bar.GetItemRect(bar.CommandToIndex(ID_FORMAT_EMOTION), &button);
    ASSERT_EQ("", plat::ui::UserClick(&bar, button.CenterPoint().x, button.CenterPoint().y));
    ASSERT_TRUE(testing_support::WaitFor(
        [&] { return dynamic_cast<QVImageSelector*>(CWnd::GetFocus()) != nullptr; }, 2000));
    // The picker takes the focus when it opens, which is how the test gets hold of it. The cast
    // gives null for any other window.
    auto* picker = dynamic_cast<QVImageSelector*>(CWnd::GetFocus());
    ASSERT_EQ("", plat::ui::UserClickItem(picker, QVImageSelector::ID_FACE_MANAGER));
    ASSERT_NE(edit.lastManager, nullptr);
    dlg_ = dynamic_cast<CExpressManaDlg*>(edit.lastManager);
    ASSERT_NE(dlg_, nullptr);
    // From here the fixture treats this manager like one made by Open, so Close works on it and
    // TearDown closes it if the test stops early.
    hwnd_ = dlg_->GetSafeHwnd();
    EXPECT_TRUE(::IsWindow(hwnd_));
    EXPECT_EQ(TextOf(dlg_), "表情管理");
    // The manager is not the input's child: it outlives the input.
    edit.formatBar = nullptr;
  }
  // The input and its bar are gone here, yet the manager's window must still be there.
  EXPECT_TRUE(::IsWindow(hwnd_));
  Close();
  owner.DestroyWindow();
}

TEST_F(ExpressManaDlgTest, RendersThumbnailsAndThePreview) {
  {
    plat::ui::RecordingAnswerer answers;
    Open();
    Add(answers, Picture("smile.gif", 1));
    // Twice as wide as high, and the next picture is higher than wide, so the thumbnails have to
    // fit both shapes into a square.
    QImage wide(60, 30, QImage::Format_RGB32);
    wide.fill(QColor(200, 40, 40));
    const std::string jpg = root_ + "/pictures/wide.jpg";
    ASSERT_TRUE(wide.save(QString::fromStdString(jpg), "JPEG"));
    Add(answers, jpg);
    QImage tall(16, 40, QImage::Format_RGB32);
    tall.fill(QColor(30, 90, 200));
    const std::string bmp = root_ + "/pictures/tall.bmp";
    ASSERT_TRUE(tall.save(QString::fromStdString(bmp), "BMP"));
    Add(answers, bmp);
    ASSERT_EQ(Records().size(), 3u);
    Close();
  }
  // A new manager reads the three at start-up into its thumbnail strip.
  Open();
  CSortListCtrl& list = dlg_->List();
  ASSERT_EQ(list.GetItemCount(), 3);
  ASSERT_EQ(dlg_->Thumbnails().GetImageCount(), 3);
  // Row 1 is the wide red picture, the second one added; the preview checks at the end rely on
  // this choice.
  ClickRow(1);
  // Lets pending paint messages run, so that the pictures taken below show the clicked state.
  testing_support::PumpFor(50);
  const std::string png = testing_support::ArtefactPath("chatcontrols", "emotion_manager.png");
  ASSERT_FALSE(png.empty());
  ASSERT_TRUE(plat::ui::RenderToPng(dlg_, png.c_str()));

  const QImage shot = plat::ui::RenderToImage(&list).convertToFormat(QImage::Format_RGB32);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    // Each row uses the thumbnail with its own index, so the strip and the list must be filled in
    // the same order.
    EXPECT_EQ(list.GetItemImage(row), row);
    // The thumbnail itself: white only where the picture does not reach.
    const QImage thumb = dlg_->Thumbnails().Image(row);
    int coloured = 0;
    for (int y = 0; y < 20; ++y) {
      // The mask drops the alpha byte, so only the colour decides whether a pixel counts as white.
      for (int x = 0; x < 20; ++x) coloured += (thumb.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    }
    EXPECT_GT(coloured, 0);
    // And the list shows it in the picture column.
    CRect icon;
    ASSERT_TRUE(list.GetItemRect(row, &icon, LVIR_ICON));
    int shown = 0;
    for (int y = icon.top; y < icon.bottom; ++y) {
      for (int x = icon.left; x < icon.right; ++x) {
        // valid() skips the part of a cell that lies outside the rendered list, where pixel() must
        // not be called.
        if (shot.valid(x, y) && (shot.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++shown;
      }
    }
    EXPECT_GT(shown, 0);
  }
  // The wide red picture fills the width of its square and is centred.
  const QImage wide = dlg_->Thumbnails().Image(1);
  // Fitted into 20 pixels, 60x30 becomes 20x10 and lies at about rows 5 to 14: row 10 is red up to
  // the left edge, while row 1 is still white. The test is a threshold because JPEG does not keep
  // the exact colour.
  EXPECT_EQ(QColor(wide.pixel(0, 10)).red() > 150, true);
  EXPECT_EQ(wide.pixel(10, 1) & 0xFFFFFF, 0xFFFFFFu);
  // The preview shows the clicked (wide, red) picture.
  CPictureEx* preview = dlg_->Preview();
  ASSERT_TRUE(preview->IsWindowVisible());
  const QImage seen = plat::ui::RenderToImage(preview).convertToFormat(QImage::Format_RGB32);
  int red = 0;
  for (int y = 0; y < seen.height(); ++y) {
    for (int x = 0; x < seen.width(); ++x) {
      const QColor c(seen.pixel(x, y));
      // White also has a high red value, so the limit on blue is what keeps the background out of
      // the count.
      red += c.red() > 150 && c.blue() < 100;
    }
  }
  EXPECT_GT(red, 100);
  // Placed on the frame less 2 pixels on every side.
  CRect frame, placed;
  dlg_->GetDlgItem(CExpressManaDlg::IDC_EXPRESS_PREVIEW_FRAME)->GetWindowRect(&frame);
  preview->GetWindowRect(&placed);
  // Both rectangles are in screen coordinates, so after the frame is shrunk they can be compared
  // directly.
  frame.DeflateRect(2, 2);
  EXPECT_EQ(placed, frame);
}

}  // namespace
