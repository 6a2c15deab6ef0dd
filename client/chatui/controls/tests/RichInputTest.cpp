/*
 * Drives the chat message input, its format bar and the read-only message view through simulated
 * clicks, keys and window messages, then checks what they insert, send back and ask for. A fake
 * emoticon source is registered globally before the windows exist, and a recording owner window
 * stands in for the message window by logging pictures, notices and screenshot requests. Most
 * checks read the result in two forms: the picture objects by user value, and the message text in
 * which pictures are written as codes or tags. Program folder, data folder, clipboard and emoticon
 * source are shared by the whole process, so their order of setup and restoring matters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextEdit>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/chatui/controls/Emotions.h"
#include "client/chatui/controls/FormatBar.h"
#include "client/chatui/controls/MsgEdit.h"
#include "client/chatui/controls/RichEditCtrlEx.h"
#include "client/core/NuqMsg.h"
#include "client/core/NuqOption.h"
#include "client/core/ReplyList.h"
#include "client/core/UserDB.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/image/CutImage.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

// GBK texts used below.
const char kChinese[] = "\xD6\xD0\xCE\xC4";  // 中文
const char kHao[] = "\xBA\xC3";              // 好
const char kSongTi[] = "\xCB\xCE\xCC\xE5";   // 宋体

// Asked afresh on each call, so a path built after SetProgramFolder follows the new folder.
std::string Bin() { return plat::ProgramFolder(); }

// Indexes count from 0 but the files count from 1: index 0 gives Emotion001.gif and index 89 gives
// Emotion090.gif.
std::string EmotionFile(int index) {
  char name[64];
  std::snprintf(name, sizeof name, "/face/Emotion/Emotion%03d.gif", index + 1);
  return Bin() + name;
}

// The emoticon image list and custom emoticons the host would give.
class FakeEmotionSource : public IChatEmotionSource {
 public:
  // Fills the image list so that position i holds emoticon i, then registers the object as the
  // process-wide source.
  FakeEmotionSource() {
    images.Create(22, 22, ILC_COLOR24 | ILC_MASK, 90, 0);
    for (int i = 0; i < EMOTION_COUNT; ++i) {
      // A file that fails to load is skipped, which would move every later emoticon down one
      // position. The fixture's count check catches that.
      CCutImage gif;
      if (!gif.Load(EmotionFile(i).c_str())) continue;
      QImage frame = gif.Image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
      CBitmap bitmap;
      bitmap.Attach(plat::ui::BitmapFromImage(frame));
      // White is the mask colour, so white pixels of the frame become see-through in the list.
      images.Add(&bitmap, RGB(255, 255, 255));
    }
    SetChatEmotionSource(this);
  }
  // Unregisters before the members are destroyed, so no control is left with a pointer to a dead
  // source.
  ~FakeEmotionSource() override { SetChatEmotionSource(nullptr); }
  CImageList* GetEmotionImageList() override { return &images; }
  // Returned by value from a public field, so a test can change customs between two calls and the
  // next lookup sees the change.
  std::vector<CustomEmotionInfo> GetCustomEmotionList() override { return customs; }
  CImageList images;
  std::vector<CustomEmotionInfo> customs;
};

// One call of ShowMessage. The text is copied into a string, so it stays valid whatever the caller
// does with its buffer.
struct Notice {
  std::string text;
  COLORREF color;
  int mode;
};

// The message window as the input sees it, recording what it is asked.
class RecordingOwner : public CWnd, public IMsgEditOwner {
 public:
  bool IsContactOnline() override { return online; }
  // The number of keys is what the input takes as pictures already held. Tests free the slot by
  // emptying keys.
  int GetPictureCount() override { return static_cast<int>(keys.size()); }
  // Only the keys go; kinds and sizes keep growing as a history. After a discard their indexes no
  // longer line up with those of keys.
  void DiscardPictures() override {
    keys.clear();
    ++discards;
  }
  void AddPicture(DWORD key, ChatPictureKind kind, const CCutImage& picture) override {
    keys.push_back(key);
    kinds.push_back(kind);
    sizes.push_back(QSize(picture.GetWidth(), picture.GetHeight()));
  }
  // Takes no picture, only counts, so a refused request shows as a count that stays put.
  void StartScreenshot() override { ++screenshots; }
  void ShowMessage(const char* text, COLORREF color, int mode) override { notices.push_back({text, color, mode}); }
  NuqOption* GetOptions() override { return &options; }

  bool online = true;
  std::vector<DWORD> keys;
  std::vector<ChatPictureKind> kinds;
  std::vector<QSize> sizes;
  int discards = 0;
  int screenshots = 0;
  std::vector<Notice> notices;
  NuqOption options;
};

// Builds an owner window with the input as its child for each test. The format bar is made only by
// tests that call ShowWithBar, so bar_ may be null.
class RichInputTest : public ::testing::Test {
 protected:
  // The program folder is set before the source is made, because the source's constructor builds
  // its file paths from it. A failed assertion here keeps the test body from running.
  void SetUp() override {
    plat::SetProgramFolder("");
    source_ = std::make_unique<FakeEmotionSource>();
    // An equal count proves that no file was skipped, and so that list positions and emoticon
    // indexes agree.
    ASSERT_EQ(source_->images.GetImageCount(), EMOTION_COUNT) << "the data tool wrote every emoticon";
    ASSERT_TRUE(owner_.CreateEx(0, nullptr, "owner", WS_OVERLAPPED, CRect(0, 0, 320, 200), nullptr, 0));
    // The child id 1001 is what Type and the paste helper use to give the input the focus.
    ASSERT_TRUE(edit_.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 30, 320, 200), &owner_, 1001));
    // A rich edit control reports changes and mouse events only when its event mask asks for them.
    // The bits are added to the mask already there, so what the control set itself is kept.
    edit_.SetEventMask(edit_.GetEventMask() | ENM_CHANGE | ENM_MOUSEEVENTS);
  }
  // Windows go from the inside out: the bar, then the input once its pointer to the bar is
  // cleared, then their parent. The emoticon source goes last, when no window is left to ask for
  // it.
  void TearDown() override {
    if (bar_) bar_->DestroyWindow();
    edit_.formatBar = nullptr;
    edit_.DestroyWindow();
    owner_.DestroyWindow();
    source_.reset();
  }
  // The input under its format bar, shown, as the message window has them.
  void ShowWithBar() {
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, IDB_FORMAT_BAR,
                                   Bin() + "/res/talvo/bitmap577.bmp");
    bar_ = std::make_unique<CFormatBar>();
    ASSERT_TRUE(bar_->Create(&owner_));
    // The bar's parent is the owner window, but its commands go to the window set here. Without
    // this line a button click would not reach the input.
    bar_->SetOwner(&edit_);
    bar_->MoveWindow(0, 0, 320, 26);
    edit_.formatBar = bar_.get();
    owner_.ShowWindow(SW_SHOW);
  }
  // A person's click on the bar's button for `command`.
  std::string ClickBar(UINT command) {
    // Finds the button by its command rather than by position, then clicks its centre. The result
    // is an empty string on success, which callers assert.
    CRect button;
    bar_->GetItemRect(bar_->CommandToIndex(command), &button);
    return plat::ui::UserClick(bar_.get(), button.CenterPoint().x, button.CenterPoint().y);
  }
  // Typed by a person into the input, which has the focus; a double-byte
  // character comes whole, as an input method commits it.
  void Type(const char* text) {
    // Keys need a visible, focused window, so both are arranged first. Names in braces, such as
    // {Ctrl+A}, are pressed as keys. A failed assertion here leaves only this helper, not the
    // calling test.
    if (!owner_.IsWindowVisible()) owner_.ShowWindow(SW_SHOW);
    ASSERT_EQ("", plat::ui::UserFocus(&owner_, 1001));
    ASSERT_EQ("", plat::ui::UserKey(&edit_, text)) << text;
  }
  // Picture user values in order.
  std::vector<DWORD> Pictures() {
    // Walks the embedded objects in index order. The user value tells them apart: an emoticon has
    // its index, custom face 7 has 2007, and screenshots have 3000 or more.
    std::vector<DWORD> out;
    IRichEditOle* ole = edit_.GetIRichEditOle();
    for (LONG i = 0; i < ole->GetObjectCount(); ++i) {
      REOBJECT o;
      // Flags of 0 ask for the object's data without its interfaces, so there is nothing to
      // release for each object.
      ole->GetObject(i, &o, 0);
      out.push_back(o.dwUser);
    }
    return out;
  }
  // The plain window text, in which a picture reads as a single space. GetMessageText is the form
  // that keeps the codes and tags.
  std::string Text() {
    CString t;
    edit_.GetWindowText(t);
    return t.GetString();
  }
  // Writes PNG data whatever the name's extension, into a folder that is removed with the fixture.
  // The default 30 by 20 size is checked later against what the owner is given.
  std::string WriteCustom(const char* name, QColor colour, QSize size = QSize(30, 20)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QString path = dir_.filePath(name);
    image.save(path, "PNG");
    return path.toStdString();
  }
  // What the emoticon picker tells the input when a custom face is picked
  // (the picker's own message to it).
  void InsertCustom(int number, const std::string& path) {
    // The path travels as a bare pointer. That works because SendMessage returns only after the
    // input has handled the message, while the string is still alive.
    edit_.SendMessage(WM_IM_INSERTCUSTOMFACE, static_cast<WPARAM>(number), reinterpret_cast<LPARAM>(path.c_str()));
  }

  QTemporaryDir dir_;
  std::unique_ptr<FakeEmotionSource> source_;
  RecordingOwner owner_;
  CMsgEdit edit_;
  std::unique_ptr<CFormatBar> bar_;
};

// Pins the table's order, since the index is also the picture's user value and the number of its
// file. A code matches as a prefix, so "/:wxyz" gives 0. The first byte need not be a slash, so
// "x:wx" gives 0 too, while "//:wx" gives -1.
TEST(EmotionTableTest, CodesNamesAndLookup) {
  EXPECT_STREQ(EmotionCodes[0], "/:wx");
  EXPECT_STREQ(EmotionCodes[8], "/:shui");
  EXPECT_STREQ(EmotionCodes[89], "/:hd");
  EXPECT_STREQ(EmotionNames[0], "\xCE\xA2\xD0\xA6");  // 微笑
  EXPECT_STREQ(EmotionNames[88], "NO");
  struct Case {
    const char* text;
    int index;
  } cases[] = {{"/:wx", 0},  {"/:wxyz", 0},  {"/:shuai!", 36}, {"/:shui", 8}, {"/:sh", -1},
               {"/:w", -1},  {"x:wx", 0},    {"/:aini", 87},   {"/:bu", 88},  {"//:wx", -1}};
  for (const Case& c : cases) EXPECT_EQ(FindEmotionCode(c.text), c.index) << c.text;
  // A text that ends before the code does not match.
  EXPECT_EQ(FindEmotionCode("/:wx", 3), -1);
}

// Checks each file for size and movement and draws a contact sheet for a person to look at. A cell
// is 140 by 70 and holds two frames of 66, three times 22. Emoticon 17 lands in column 2 of row 1,
// at x 280 and y 70, with its second frame at x 348.
TEST(EmotionFilesTest, NinetyAnimatedGifsInTheProgramFolder) {
  plat::SetProgramFolder("");
  // A sheet of every emoticon's first two frames, three times enlarged.
  QImage sheet(15 * 2 * 70, 6 * 70, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int i = 0; i < EMOTION_COUNT; ++i) {
    QImageReader reader(QString::fromStdString(EmotionFile(i)), "gif");
    ASSERT_TRUE(reader.canRead()) << i;
    EXPECT_GE(reader.imageCount(), 2) << i;
    EXPECT_EQ(reader.size(), QSize(22, 22)) << i;
    // Each read moves the reader on by one frame, so the two calls give the first and second
    // frames in order.
    QImage first = reader.read();
    QImage second = reader.read();
    ASSERT_FALSE(second.isNull()) << i;
    EXPECT_NE(first, second) << "frame 2 of emoticon " << i << " moves";
    painter.drawImage(QRect((i % 15) * 140, (i / 15) * 70, 66, 66), first);
    painter.drawImage(QRect((i % 15) * 140 + 68, (i / 15) * 70, 66, 66), second);
  }
  // Painting must be finished before the image is saved.
  painter.end();
  std::string png = testing_support::ArtefactPath("chatcontrols", "emoticons.png");
  ASSERT_FALSE(png.empty());
  EXPECT_TRUE(sheet.save(QString::fromStdString(png)));
}

// The code in the middle becomes one object, while the lone slash before c stays text. Reading the
// message back gives the inserted string again.
TEST_F(RichInputTest, InsertedTextTurnsCodesIntoPictures) {
  edit_.InsertTextWithEmotions("a/:wxb/c");
  EXPECT_EQ(Pictures(), std::vector<DWORD>{0});
  EXPECT_EQ(Text(), "a b/c");
  EXPECT_EQ(std::string(edit_.GetMessageText()), "a/:wxb/c");
}

// Conversion happens at the keystroke that completes a code, by looking back from the caret. The
// text is cleared between cases so each starts with no pictures.
TEST_F(RichInputTest, TypedCodeBecomesThePictureWhenItsLastLetterArrives) {
  Type("/:w");
  EXPECT_TRUE(Pictures().empty());
  EXPECT_EQ(Text(), "/:w");
  Type("x");
  EXPECT_EQ(Pictures(), std::vector<DWORD>{0});
  EXPECT_EQ(Text(), " ");

  edit_.SetWindowText("");
  // Double-byte characters directly before the code neither stop the search nor get damaged by the
  // replacement.
  Type((std::string(kChinese) + "/:wx").c_str());
  EXPECT_EQ(Pictures(), std::vector<DWORD>{0});
  EXPECT_EQ(std::string(edit_.GetMessageText()), std::string(kChinese) + "/:wx");

  edit_.SetWindowText("");
  Type("ab /:pz");
  EXPECT_EQ(Pictures(), std::vector<DWORD>{1}) << "a code right after a space converts";

  edit_.SetWindowText("");
  Type("/: wx");
  EXPECT_TRUE(Pictures().empty()) << "a space between the slash and the caret stops the search";
}

TEST_F(RichInputTest, TaggedTextOfEmoticonsCustomPicturesAndScreenshots) {
  // Each entry pairs a custom face number with its file extension. The tag takes the number as
  // user value minus 2000, so 2007 becomes 7, and looks its extension up here.
  source_->customs = {{7, "jpg"}, {1500, "gif"}};
  Type("hi");
  edit_.InsertEmotion(0);
  QImage pic(10, 10, QImage::Format_RGB32);
  pic.fill(Qt::green);
  edit_.InsertBitmap(plat::ui::BitmapFromImage(pic), 2007, ChatPictureKind::CustomEmotion);
  edit_.InsertBitmap(plat::ui::BitmapFromImage(pic), 3500, ChatPictureKind::Screenshot);
  EXPECT_EQ(std::string(edit_.GetMessageText()), "hi/:wx<USE SRC=http://7.jpg></IMG><USE SRC=http://3500.jpg></IMG>");

  // Nothing in the input changes, only the list, and the tag changes with it: the extension is
  // looked up when the message is read. A number missing from the list falls back to gif, while
  // the screenshot stays jpg.
  source_->customs.clear();
  EXPECT_EQ(std::string(edit_.GetMessageText()), "hi/:wx<USE SRC=http://7.gif></IMG><USE SRC=http://3500.jpg></IMG>");

  // Custom emoticon 1500 has user value 3500 too; its kind keeps it a custom
  // emoticon.
  source_->customs = {{7, "jpg"}, {1500, "gif"}};
  edit_.SetWindowText("");
  edit_.InsertBitmap(plat::ui::BitmapFromImage(pic), 3500, ChatPictureKind::CustomEmotion);
  EXPECT_EQ(std::string(edit_.GetMessageText()), "<USE SRC=http://1500.gif></IMG>");

  // Two-byte characters on both sides of a picture check that the tag lands between them and
  // splits neither.
  edit_.SetWindowText("");
  edit_.ReplaceSel(kChinese);
  edit_.InsertBitmap(plat::ui::BitmapFromImage(pic), 2007, ChatPictureKind::CustomEmotion);
  edit_.ReplaceSel(kHao);
  EXPECT_EQ(std::string(edit_.GetMessageText()), std::string(kChinese) + "<USE SRC=http://7.jpg></IMG>" + kHao);

  // The line break must come back as both of its bytes with the tag directly after it, so a break
  // must not shift the picture's place.
  edit_.SetWindowText("");
  edit_.ReplaceSel("x\r\n");
  edit_.InsertBitmap(plat::ui::BitmapFromImage(pic), 2007, ChatPictureKind::CustomEmotion);
  edit_.ReplaceSel("y");
  EXPECT_EQ(std::string(edit_.GetMessageText()), "x\r\n<USE SRC=http://7.jpg></IMG>y");
}

// A picture pasted into the input (Ctrl+V) is a picture: the window keeps it
// as it keeps a screenshot, and it reads back as one, never as emoticon 0.
// The screenshot's rules hold for it.
TEST_F(RichInputTest, APastedPictureIsKeptAndSentAsAScreenshot) {
  QImage pic(24, 18, QImage::Format_RGB32);
  pic.fill(QColor(200, 10, 30));
  QApplication::clipboard()->setImage(pic);
  owner_.ShowWindow(SW_SHOW);
  // Pastes through the keyboard, so the input's own key handling is what runs. A failed assertion
  // leaves only the lambda.
  auto paste = [&] {
    ASSERT_EQ("", plat::ui::UserFocus(&owner_, 1001));
    ASSERT_EQ("", plat::ui::UserKey(&edit_, "{Ctrl+V}"));
  };

  // While the contact is offline the paste inserts nothing and leaves exactly one notice.
  owner_.online = false;
  paste();
  EXPECT_TRUE(Pictures().empty());
  ASSERT_EQ(owner_.notices.size(), 1u);
  EXPECT_EQ(owner_.notices[0].text, kMsgOfflineScreenshot);

  owner_.online = true;
  Type("see ");
  paste();
  ASSERT_EQ(owner_.keys.size(), 1u);
  EXPECT_EQ(owner_.kinds[0], ChatPictureKind::Screenshot);
  EXPECT_EQ(owner_.sizes[0], QSize(24, 18));
  // The input picks the key itself, so the test knows only its range. It reads the key from the
  // owner and builds the expected tag from it.
  const DWORD key = owner_.keys[0];
  EXPECT_GE(key, 3000u);
  EXPECT_EQ(Pictures(), std::vector<DWORD>{key});
  EXPECT_EQ(std::string(edit_.GetMessageText()), "see <USE SRC=http://" + std::to_string(key) + ".jpg></IMG>");

  // A second picture in the same message is refused as a second screenshot is.
  paste();
  EXPECT_EQ(owner_.keys.size(), 1u);
  EXPECT_EQ(Pictures().size(), 1u);
  EXPECT_EQ(owner_.notices.back().text, kMsgOneScreenshot);
  // The clipboard belongs to the whole application, and an image left there would reach later
  // tests.
  QApplication::clipboard()->clear();
}

// Runs four refusals in a fixed order: custom face and screenshot while offline, then both again
// while one picture is held. The notices are later compared by position, so the order of the calls
// matters.
TEST_F(RichInputTest, RefusedPicturesAreRedNoticesAndDeletingThePictureFreesTheSlot) {
  ShowWithBar();
  std::string red = WriteCustom("7.png", Qt::red);
  owner_.online = false;
  InsertCustom(7, red);
  ASSERT_EQ("", ClickBar(ID_FORMAT_SCREENSHOT));
  owner_.online = true;
  // The one accepted picture. It fills the slot that causes the next two refusals.
  InsertCustom(7, red);
  ASSERT_EQ(owner_.keys, std::vector<DWORD>{2007});
  EXPECT_EQ(owner_.kinds[0], ChatPictureKind::CustomEmotion);
  EXPECT_EQ(owner_.sizes[0], QSize(30, 20));
  InsertCustom(8, red);
  ASSERT_EQ("", ClickBar(ID_FORMAT_SCREENSHOT));
  // Still zero: the input turns both clicks down itself and never asks the window for a
  // screenshot.
  EXPECT_EQ(owner_.screenshots, 0);
  ASSERT_EQ(owner_.notices.size(), 4u);
  const char* expected[] = {kMsgOfflineCustomFace, kMsgOfflineScreenshot, kMsgTooManyPictures, kMsgOneScreenshot};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(owner_.notices[i].text, expected[i]) << i;
    // A COLORREF keeps red in its lowest byte, so 0x0000FF is pure red.
    EXPECT_EQ(owner_.notices[i].color, 0x0000FFu);
    EXPECT_EQ(owner_.notices[i].mode, 1);
  }
  EXPECT_STREQ(kMsgOfflineCustomFace, "\xD3\xC3\xBB\xA7\xB2\xBB\xD4\xDA\xCF\xDF\xA3\xAC\xB2\xBB\xC4\xDC\xB7\xA2\xCB\xCD"
                                      "\xD7\xD4\xB6\xA8\xD2\xE5\xB1\xED\xC7\xE9!");

  // The user deletes the only picture: the window forgets it and takes the next.
  Type("{Ctrl+A}{Backspace}");
  // The test does not touch the keys here. They are empty because the input called DiscardPictures
  // once its last picture was gone.
  EXPECT_EQ(owner_.discards, 1);
  EXPECT_TRUE(owner_.keys.empty());
  InsertCustom(9, WriteCustom("9.png", Qt::blue));
  EXPECT_EQ(owner_.keys, std::vector<DWORD>{2009});
  EXPECT_EQ(Pictures(), std::vector<DWORD>{2009});

  // A file that is no picture inserts nothing and says nothing.
  owner_.keys.clear();
  edit_.SetWindowText("");
  QFile junk(dir_.filePath("junk.gif"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("nothing");
  junk.close();
  size_t before = owner_.notices.size();
  InsertCustom(10, junk.fileName().toStdString());
  EXPECT_TRUE(owner_.keys.empty());
  EXPECT_TRUE(Pictures().empty());
  EXPECT_EQ(owner_.notices.size(), before);

  // The screenshot is the window's to take.
  ASSERT_EQ("", ClickBar(ID_FORMAT_SCREENSHOT));
  // Online and with a free slot, the same click that was refused before is now passed on to the
  // window, once.
  EXPECT_EQ(owner_.screenshots, 1);
}

// Checks the whole path of a quick reply: loaded from disk, shortened for the menu, chosen,
// inserted with its code converted, and saved as the current one. The folders point into the
// temporary directory so that no real settings are written; the emoticons were already loaded in
// SetUp.
TEST_F(RichInputTest, QuickRepliesAreCutForTheMenuChosenInsertedAndSaved) {
  std::filesystem::path root = std::filesystem::path(dir_.path().toStdString()) / "prog";
  std::filesystem::create_directories(root / "10001");
  plat::SetProgramFolder(root.string());
  SetDataFolder("\\10001\\");
  std::string twenty(20, 'q');
  // One byte over the limit of 20, so the menu shows the first 20 and three dots. The reply of
  // exactly 20 is shown whole.
  std::string twentyOne = std::string(20, 'r') + "s";
  // 19 bytes and then a Chinese character that would straddle byte 20.
  std::string straddle = std::string(19, 't') + kHao;
  SaveQuickReplies({twenty, twentyOne, straddle, "ok /:wx"});
  // The current reply is the one that carries the check mark in the menu.
  owner_.options.quickReplyText = twenty;

  plat::ui::RecordingAnswerer answerer;
  // Menu ids run from 1000 in list order, so 1003 is the fourth reply, "ok /:wx". The choice must
  // be queued before the command opens the menu.
  answerer.QueueMenuCommand(1003);
  // No control offers the quick replies (the format bar has no button for
  // them, nor any window a menu line): their command is sent as it is.
  edit_.SendMessage(WM_COMMAND, ID_MSGEDIT_QUICKREPLY, 0);
  ASSERT_EQ(answerer.Menus().size(), 1u);
  // Kept in a local because items refers into it.
  const auto menus = answerer.Menus();
  const auto& items = menus[0].entries;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(std::string(items[0].text), twenty);
  EXPECT_TRUE(items[0].flags & MF_CHECKED);
  EXPECT_EQ(std::string(items[1].text), std::string(20, 'r') + "...");
  EXPECT_FALSE(items[1].flags & MF_CHECKED);
  // The cut at 20 bytes would take half of the last character, so the whole character is dropped
  // and 19 bytes remain.
  EXPECT_EQ(std::string(items[2].text), std::string(19, 't') + "...");
  EXPECT_EQ(items[4].id, 1004u);
  EXPECT_EQ(std::string(items[4].text), "\xBD\xF8\xD0\xD0\xBF\xEC\xBD\xDD\xBB\xD8\xB8\xB4\xC9\xE8\xD6\xC3...");

  EXPECT_EQ(Pictures(), std::vector<DWORD>{0});
  EXPECT_EQ(std::string(edit_.GetMessageText()), "ok /:wx");
  NuqOption back;
  // Reads the record from disk into a fresh object, which proves that the choice was saved and not
  // just held in memory.
  ASSERT_TRUE(LoadOptionRecord(back));
  EXPECT_EQ(back.quickReplyText, "ok /:wx");

  // The settings item and no choice change nothing.
  answerer.QueueMenuCommand(1004);
  edit_.SendMessage(WM_COMMAND, ID_MSGEDIT_QUICKREPLY, 0);
  edit_.SendMessage(WM_COMMAND, ID_MSGEDIT_QUICKREPLY, 0);
  EXPECT_EQ(std::string(edit_.GetMessageText()), "ok /:wx");
  // Both folders are process-wide and would otherwise lead later tests to the temporary directory.
  SetDataFolder("");
  plat::SetProgramFolder("");
}

// Applying a format adds effects to those already there, a colour command touches only the colour,
// and the font dialog replaces the face and decides bold. Later steps rely on the format left by
// earlier ones.
TEST_F(RichInputTest, FontDialogColoursAndFormatsKeepWhatTheyDoNotName) {
  CHARFORMAT base;
  base.dwMask = CFM_ALL;
  std::strcpy(base.szFaceName, kSongTi);
  // Heights are in twips, twenty to a point, so 200 is 10 points.
  base.yHeight = 200;
  base.crTextColor = RGB(0, 0, 0);
  base.dwEffects = CFE_ITALIC;
  edit_.ApplyCharFormat(base);

  // Bold and underline on top leave italic as it was.
  CHARFORMAT more = base;
  more.dwEffects = CFE_BOLD | CFE_UNDERLINE;
  edit_.ApplyCharFormat(more);
  EXPECT_EQ(more.dwEffects, static_cast<DWORD>(CFE_BOLD | CFE_UNDERLINE)) << "the caller's effects come back";
  CHARFORMAT now;
  edit_.GetDefaultCharFormat(now);
  EXPECT_EQ(now.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE),
            static_cast<DWORD>(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE));

  // Colour 1009 changes only the colour. No palette of the program offers
  // the colour commands: they are sent as they are.
  edit_.SendMessage(WM_COMMAND, 1009, 0);
  edit_.GetDefaultCharFormat(now);
  EXPECT_EQ(now.crTextColor, RGB(255, 0, 0));
  EXPECT_TRUE(now.dwEffects & CFE_BOLD);
  EXPECT_EQ(std::string(now.szFaceName), kSongTi);

  // The font dialog, from the bar's font button.
  ShowWithBar();
  // Only a weight of exactly 700 gives bold. Bold is on before the first case and again before the
  // third, so 600 and 800 also show that it is taken away.
  struct Case {
    LONG weight;
    bool bold;
  } cases[] = {{600, false}, {700, true}, {800, false}, {400, false}};
  for (const Case& c : cases) {
    // A new answerer for each case, so the dialog count starts at zero and must be one after the
    // click.
    plat::ui::RecordingAnswerer answerer;
    LOGFONT lf{};
    std::strcpy(lf.lfFaceName, "Arial");
    lf.lfHeight = -16;
    lf.lfWeight = c.weight;
    answerer.QueueFont(lf);
    ASSERT_EQ("", ClickBar(ID_FORMAT_FONT)) << c.weight;
    ASSERT_EQ(answerer.FontDialogCount(), 1);
    edit_.GetDefaultCharFormat(now);
    EXPECT_EQ((now.dwEffects & CFE_BOLD) != 0, c.bold) << c.weight;
    EXPECT_EQ(std::string(now.szFaceName), "Arial");
  }
}

TEST_F(RichInputTest, AppendMessageShowsTheMessageFontInAReadOnlyView) {
  CRichEditCtrlEx view;
  ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, CRect(0, 0, 300, 100), &owner_, 1002));
  // Size 0 keeps the view's own format.
  CHARFORMAT before;
  view.GetDefaultCharFormat(before);
  NuqMsg plain;
  plain.text = "c";
  plain.fontFace = kSongTi;
  plain.fontSize = 0;
  plain.fontColor = RGB(0, 255, 0);
  view.AppendMessage(plain);
  CHARFORMAT cf;
  // Selects the one character that was appended, so the format read is the text's own. With size 0
  // the message's face and colour are ignored as well as its size.
  view.SetSel(0, 1);
  view.GetSelectionCharFormat(cf);
  EXPECT_EQ(cf.crTextColor, before.crTextColor);
  EXPECT_EQ(cf.yHeight, before.yHeight);
  EXPECT_EQ(std::string(cf.szFaceName), std::string(before.szFaceName));
  EXPECT_TRUE(view.GetStyle() & ES_READONLY);
  // Empties the view so that the positions used below count from the start of the second message.
  view.SetWindowText("");

  NuqMsg msg;
  msg.text = "a/:wxb";
  msg.fontFace = kSongTi;
  // In points; the view holds it as 12 times 20, or 240 twips.
  msg.fontSize = 12;
  msg.fontColor = RGB(0, 0, 255);
  msg.fontStyle = MSG_FONT_BOLD;
  view.AppendMessage(msg);
  CString text;
  view.GetWindowText(text);
  EXPECT_EQ(std::string(text), "a b");
  EXPECT_EQ(view.GetMessageText(), CString("a/:wxb"));
  EXPECT_TRUE(view.GetStyle() & ES_READONLY);
  // Position 0 is the a, 1 the picture and 2 the b. Reading the b shows that the message font also
  // covers text after a picture.
  view.SetSel(2, 3);
  view.GetSelectionCharFormat(cf);
  EXPECT_EQ(std::string(cf.szFaceName), kSongTi);
  EXPECT_EQ(cf.yHeight, 240);
  EXPECT_EQ(cf.crTextColor, RGB(0, 0, 255));
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);

  EXPECT_TRUE(view.GetStyle() & ES_READONLY);
  view.DestroyWindow();
}

// Ids 1000 to 1015 name sixteen fixed colours. The neighbours 999 and 1016 check both ends:
// outside the range the system's window text colour is returned.
TEST(PaletteTest, ColourCommands) {
  struct Case {
    UINT id;
    COLORREF colour;
  } cases[] = {{1000, RGB(0, 0, 0)},       {1001, RGB(128, 0, 0)},     {1006, RGB(0, 128, 128)},
               {1007, RGB(128, 128, 128)}, {1008, RGB(192, 192, 192)}, {1009, RGB(255, 0, 0)},
               {1012, RGB(0, 0, 255)},     {1015, RGB(255, 255, 255)}};
  for (const Case& c : cases) EXPECT_EQ(GetPaletteColor(c.id), c.colour) << c.id;
  EXPECT_EQ(GetPaletteColor(1016), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(GetPaletteColor(999), GetSysColor(COLOR_WINDOWTEXT));
}

// A person's click on the first character of the view's text. Only what the
// view shows as a link opens; "/usr/bin/xterm" and "javascript:x" are no links
// to it, the others are.
TEST(LinkTest, OnlyWebAndMailAddressesOpen) {
  struct Case {
    const char* text;
    const char* opened;
  } cases[] = {{"http://a.b", "http://a.b"},
               {"www.a.b", "http://www.a.b"},
               {"mailto:x@y", "mailto:x@y"},
               {"HTTPS://a.b/c", "HTTPS://a.b/c"},
               {"ftp://f.g", "ftp://f.g"},
               {"file:///etc/passwd", nullptr},
               {"/usr/bin/xterm", nullptr},
               {"javascript:x", nullptr}};
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "links", WS_OVERLAPPED, CRect(0, 0, 300, 100), nullptr, 0));
  parent.ShowWindow(SW_SHOW);
  for (const Case& c : cases) {
    CRichEditCtrlEx view;
    ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, CRect(0, 0, 300, 100), &parent, 7));
    ASSERT_TRUE(view.SetAutoUrlDetect(true));
    view.SetWindowText(c.text);
    // Made anew for each case, so the requests counted are those of this click alone.
    plat::ui::RecordingShell shell;
    ASSERT_EQ("", plat::ui::UserClick(&view, 8, 8)) << c.text;
    auto requests = shell.Requests();
    if (c.opened) {
      ASSERT_EQ(requests.size(), 1u) << c.text;
      EXPECT_EQ(std::string(requests[0].file), c.opened);
      EXPECT_EQ(std::string(requests[0].verb), "open");
    } else {
      EXPECT_TRUE(requests.empty()) << c.text;
    }
    view.DestroyWindow();
  }
  parent.DestroyWindow();
}

TEST_F(RichInputTest, FormatBarUnderTheInputRendersOnTheSkin) {
  // The skin library starts first, then the skin is loaded, then the shared images. The images are
  // released in reverse order at the end.
  ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
  ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
  ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
  ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, IDB_FORMAT_BAR,
                                 Bin() + "/res/talvo/bitmap577.bmp");
  // A local bar instead of the fixture's bar_, which stays null, so this test destroys the window
  // itself.
  CFormatBar bar;
  ASSERT_TRUE(bar.Create(&owner_));
  bar.SetOwner(&edit_);
  bar.MoveWindow(0, 0, 320, 26);
  edit_.formatBar = &bar;
  ASSERT_EQ(bar.GetCount(), 3);
  EXPECT_EQ(bar.GetItemID(0), ID_FORMAT_FONT);
  EXPECT_EQ(bar.GetItemID(1), ID_FORMAT_EMOTION);
  EXPECT_EQ(bar.GetItemID(2), ID_FORMAT_SCREENSHOT);
  ASSERT_EQ(bar.Images().GetImageCount(), 3);
  // The light grey of the strip is see-through; each picture has its own colours.
  QImage face = bar.Images().Image(1);
  EXPECT_EQ(qAlpha(face.pixel(0, 0)), 0);
  // Only the low 24 bits are compared, which leaves alpha out of the check.
  EXPECT_EQ(QColor(face.pixel(8, 3)).rgb() & 0xFFFFFF, qRgb(255, 210, 0) & 0xFFFFFF);

  Type("Hello ");
  edit_.InsertEmotion(0);
  edit_.InsertEmotion(13);
  // A flat colour that is easy to find again: the rendered window is searched for exactly this
  // blue.
  InsertCustom(3, WriteCustom("3.png", QColor(40, 120, 220), QSize(40, 30)));
  Type(" there");

  // Clicking the screenshot button reaches the input, and through it the window.
  owner_.ShowWindow(SW_SHOW);
  CRect button;
  bar.GetItemRect(2, &button);
  ASSERT_EQ("", plat::ui::UserClick(&bar, button.CenterPoint().x, button.CenterPoint().y));
  EXPECT_EQ(owner_.notices.size(), 1u) << "one picture is already held";

  std::string png = testing_support::ArtefactPath("chatcontrols", "msgedit_formatbar.png");
  ASSERT_FALSE(png.empty());
  ASSERT_TRUE(plat::ui::RenderToPng(&owner_, png.c_str()));
  QImage shot(QString::fromStdString(png));
  ASSERT_FALSE(shot.isNull());
  // The custom picture's blue and the emoticons' face colours are in the input.
  bool blue = false, emoticon = false;
  // Starts below the bar, which is 26 high. Its emoticon button contains yellow such as 255, 210,
  // 0, which would pass the test for a face colour even if the input showed none.
  for (int y = 26; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      QColor c = shot.pixelColor(x, y);
      if (c == QColor(40, 120, 220)) blue = true;
      // A range rather than one colour, since faces are shaded. White fails it because its blue is
      // too high.
      if (c.red() > 200 && c.green() > 150 && c.blue() < 140) emoticon = true;
    }
  EXPECT_TRUE(blue);
  EXPECT_TRUE(emoticon);
  // The bar's skin differs from the plain window colour behind the buttons.
  EXPECT_NE(shot.pixelColor(300, 10), QColor(212, 208, 200));
  bar.DestroyWindow();
  CIMImageLink::DestoryPlaceResource();
  CIMImageLink::DestoryCommResource();
}

TEST_F(RichInputTest, EditMenuGreysWhatCannotBeDoneAndFormatNotificationsReachTheInput) {
  CMsgEdit& edit = edit_;
  Type("abc");
  // No choice is queued, so each menu is recorded and then closed without a command.
  plat::ui::RecordingAnswerer answerer;
  // A person's right click on the input opens its edit menu.
  ASSERT_EQ("", plat::ui::UserClick(&edit, 100, 80, true));
  // The only difference between the two menus is this selection, so any change in the grey flags
  // comes from it.
  edit.SetSel(0, 2);
  ASSERT_EQ("", plat::ui::UserClick(&edit, 100, 80, true));
  const auto menus = answerer.Menus();
  ASSERT_EQ(menus.size(), 2u);
  auto flagsOf = [](const plat::ui::MenuRequest& m, UINT id) {
    for (const auto& e : m.entries)
      if (e.id == id) return e.flags;
    // All bits set includes the grey flag, so an item absent from the second menu fails the checks
    // that it is not grey.
    return static_cast<UINT>(0xFFFFFFFF);
  };
  EXPECT_TRUE(flagsOf(menus[0], 57635) & MF_GRAYED);
  EXPECT_TRUE(flagsOf(menus[0], 57634) & MF_GRAYED);
  EXPECT_FALSE(flagsOf(menus[1], 57635) & MF_GRAYED);
  EXPECT_FALSE(flagsOf(menus[1], 57634) & MF_GRAYED);
  EXPECT_FALSE(flagsOf(menus[1], 32813) & MF_GRAYED);

  // The bar asks for the selection's format and sets the default one.
  NMCHARFORMAT get;
  get.hdr.idFrom = AFX_IDW_TOOLBAR;
  get.hdr.code = FBN_GETFORMAT;
  get.cf.dwMask = CFM_ALL;
  // The result of 1 tells the bar that the input handled the notification and filled in the
  // format.
  EXPECT_EQ(edit.SendMessage(WM_NOTIFY, AFX_IDW_TOOLBAR, reinterpret_cast<LPARAM>(&get)), 1);
  EXPECT_NE(get.cf.yHeight, 0);
  NMCHARFORMAT set = get;
  set.hdr.code = FBN_SETFORMAT;
  // The mask limits the change to the colour; the other fields copied from the reply are ignored.
  set.cf.dwMask = CFM_COLOR;
  // The automatic-colour effect is governed by the same mask bit as the colour. Left set, it would
  // make the control ignore crTextColor.
  set.cf.dwEffects = 0;
  set.cf.crTextColor = RGB(0, 128, 0);
  EXPECT_EQ(edit.SendMessage(WM_NOTIFY, AFX_IDW_TOOLBAR, reinterpret_cast<LPARAM>(&set)), 1);
  CHARFORMAT now;
  edit.GetDefaultCharFormat(now);
  EXPECT_EQ(now.crTextColor, RGB(0, 128, 0));
}

}  // namespace
