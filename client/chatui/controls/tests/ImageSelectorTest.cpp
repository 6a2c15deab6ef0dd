#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/chatui/controls/Emotions.h"
#include "client/core/AppImageLists.h"
#include "client/chatui/controls/FormatBar.h"
#include "client/chatui/controls/MsgEdit.h"
#include "client/chatui/controls/QVImageSelector.h"
#include "client/chatui/controls/RichEditCtrlEx.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/image/CutImage.h"
#include "platform/sys/Path.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

std::string EmotionFile(int index) {
  char name[64];
  std::snprintf(name, sizeof name, "/face/Emotion/Emotion%03d.gif", index + 1);
  return plat::ProgramFolder() + name;
}

// The host's emoticon pictures (the application's own list, loaded from the
// strip the program is given, as the client loads it), custom emoticons and
// root folder.
class FakeEmotionSource : public IChatEmotionSource {
 public:
  FakeEmotionSource() : app(plat::ProgramFolder() + "\\") {
    plat::ui::RegisterResourceFile(AfxGetInstanceHandle(), plat::ui::ResourceType::Bitmap, IDB_EMOTIONS,
                                   plat::ProgramFolder() + "/face/emotions.bmp");
    app.LoadImageLists();  // its gift lists play no part here
    SetChatEmotionSource(this);
  }
  ~FakeEmotionSource() override { SetChatEmotionSource(nullptr); }
  CImageList* GetEmotionImageList() override { return &images; }
  std::vector<CustomEmotionInfo> GetCustomEmotionList() override {
    ++listReads;
    return customs;
  }
  bool GetRootFolder(std::string* folder) override {
    *folder = root;
    return true;
  }
  CAppImageLists app;
  CImageList& images = app.m_emotionImageList;
  std::vector<CustomEmotionInfo> customs;
  std::string root = plat::ProgramFolder() + "\\";
  int listReads = 0;
};

struct Result {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::string text;  // the path of a custom emoticon
};

// The picker's owner, recording what it is sent.
class RecordingOwner : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND || (message >= WM_IM_INSERTCUSTOMFACE && message <= WM_IM_PICKERRESERVED2)) {
      std::string text;
      if (message == WM_IM_INSERTCUSTOMFACE && lParam) text = reinterpret_cast<const char*>(lParam);
      results.push_back({message, wParam, lParam, text});
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<Result> results;
};

class ImageSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
    const RECT screen{0, 0, 1280, 1024};
    const RECT work{0, 0, 1280, 1000};
    plat::ui::SetScreenForTests(&screen, &work);
    source_ = std::make_unique<FakeEmotionSource>();
    ASSERT_EQ(source_->images.GetImageCount(), EMOTION_COUNT) << "the data tool wrote every emoticon";
    ASSERT_TRUE(owner_.CreateEx(0, nullptr, "owner", WS_OVERLAPPED, CRect(0, 0, 300, 200), nullptr, 0));
    owner_.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    if (picker_ && ::IsWindow(pickerWnd_)) picker_->DestroyWindow();
    owner_.DestroyWindow();
    source_.reset();
    plat::ui::SetScreenForTests(nullptr, nullptr);
    CIMImageLink::DestoryPlaceResource();
    CIMImageLink::DestoryCommResource();
  }

  void Open(int x = 100, int y = 100) {
    picker_ = new QVImageSelector(&source_->images, EmotionNames, x, y, 15, &owner_);
    pickerWnd_ = picker_->GetSafeHwnd();
    ASSERT_TRUE(::IsWindow(pickerWnd_));
  }
  bool Open_() const { return ::IsWindow(pickerWnd_) != FALSE; }
  // The centre of cell `index`.
  CPoint Cell(int index) const {
    const int w = picker_->CellWidth(), h = picker_->CellHeight();
    return CPoint((index % 15) * w + w / 2, (index / 15) * h + h / 2);
  }
  // A person's mouse over cell `index`, and a click there. The mouse comes
  // from beside the centre: a move to where the pointer already is (a picker
  // opened at the same place as the last one) is no move to the toolkit.
  void MoveTo(int index) {
    const CPoint at = Cell(index);
    ASSERT_EQ("", plat::ui::UserMove(picker_, at.x - 1, at.y)) << index;
    ASSERT_EQ("", plat::ui::UserMove(picker_, at.x, at.y)) << index;
  }
  void ClickAt(int index) {
    const CPoint at = Cell(index);
    ASSERT_EQ("", plat::ui::UserClick(picker_, at.x, at.y)) << index;
  }
  // The input under its format bar, as the message window has them; the
  // bar's emoticon button opens the picker.
  void MakeBar(CFormatBar& bar, CMsgEdit& edit) {
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, IDB_FORMAT_BAR,
                                   plat::ProgramFolder() + "/res/talvo/bitmap577.bmp");
    ASSERT_TRUE(bar.Create(&owner_));
    bar.SetOwner(&edit);
    bar.MoveWindow(0, 0, 300, 26);
    edit.formatBar = &bar;
  }
  std::string ClickEmoticonButton(CFormatBar& bar) {
    CRect button;
    bar.GetItemRect(bar.CommandToIndex(ID_FORMAT_EMOTION), &button);
    return plat::ui::UserClick(&bar, button.CenterPoint().x, button.CenterPoint().y);
  }
  // Custom emoticons 1..n, each a small picture file of its own colour.
  void AddCustoms(int n, const std::vector<int>& broken = {}) {
    for (int i = 1; i <= n; ++i) {
      CustomEmotionInfo info;
      info.number = static_cast<DWORD>(i);
      info.extension = "png";
      info.file = dir_.filePath(QString("%1.png").arg(i)).toStdString();
      if (std::find(broken.begin(), broken.end(), i) == broken.end()) {
        QImage image(30 + i % 3 * 10, 20 + i % 2 * 20, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
        image.save(QString::fromStdString(info.file), "PNG");
      }
      source_->customs.push_back(info);
    }
  }
  // Whether the frame colour runs along the top edge of cell `index`.
  bool Framed(int index) {
    const QImage shot = plat::ui::RenderToImage(picker_).convertToFormat(QImage::Format_RGB32);
    const CRect cell = picker_->CellRect(index);
    CRect client;
    picker_->GetClientRect(&client);
    CRect window;
    picker_->GetWindowRect(&window);
    const int border = (window.Width() - client.Width()) / 2;
    const QRgb frame = qRgb(0x83, 0x9D, 0xD6);
    return (shot.pixel(border + cell.left + cell.Width() / 2, border + cell.top) & 0xFFFFFF) == (frame & 0xFFFFFF);
  }

  QTemporaryDir dir_;
  std::unique_ptr<FakeEmotionSource> source_;
  RecordingOwner owner_;
  QVImageSelector* picker_ = nullptr;
  HWND pickerWnd_ = nullptr;
};

TEST_F(ImageSelectorTest, SizeAndPlaceInsideTheWorkArea) {
  Open(100, 100);
  CRect r;
  picker_->GetWindowRect(&r);
  EXPECT_EQ(picker_->CellWidth(), 28);
  EXPECT_EQ(picker_->CellHeight(), 28);
  EXPECT_EQ(r, CRect(100, 100, 520, 341));
  picker_->DestroyWindow();

  // Near the work area's bottom it opens above the point, 22 pixels higher.
  Open(1100, 900);
  picker_->GetWindowRect(&r);
  EXPECT_EQ(r.top, 900 - 241 - 22);
  EXPECT_EQ(r.left, 1280 - 420);
  EXPECT_EQ(r.Height(), 241);
}

TEST_F(ImageSelectorTest, ButtonsAndTipsOfTheFirstPage) {
  Open();
  CWnd* manager = picker_->GetDlgItem(QVImageSelector::ID_FACE_MANAGER);
  CWnd* up = picker_->GetDlgItem(QVImageSelector::ID_PAGE_UP);
  CWnd* down = picker_->GetDlgItem(QVImageSelector::ID_PAGE_DOWN);
  ASSERT_TRUE(manager && up && down);
  CIMImage& upPicture = CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_PAGE_UP];
  CIMImage& managerPicture = CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_EXP_MANA];
  CIMImageHelper upLock(&upPicture);
  CIMImageHelper managerLock(&managerPicture);
  const int w1 = upPicture.GetWidth() / 5, w3 = managerPicture.GetWidth() / 5, h = upPicture.GetHeight();
  ASSERT_GT(w1, 0);
  CRect r;
  up->GetWindowRect(&r);
  picker_->ScreenToClient(&r);
  EXPECT_EQ(r, CRect(420 - 2 * w1 - 20, 241 - h - 5, 420 - w1 - 20, 241 - 5));
  down->GetWindowRect(&r);
  picker_->ScreenToClient(&r);
  EXPECT_EQ(r.left, 420 - w1 - 20);
  manager->GetWindowRect(&r);
  picker_->ScreenToClient(&r);
  EXPECT_EQ(r.left, 420 - 2 * w1 - w3 - 23);
  EXPECT_EQ(r.Width(), w3);

  CToolTipCtrl& tips = picker_->ToolTip();
  EXPECT_EQ(tips.GetToolCount(), 90);
  EXPECT_EQ(tips.GetTipTextColor(), QVImageSelector::kTipTextColor);
  // A move over cell 16 picks the tool 1016.
  MoveTo(16);
  EXPECT_STREQ(tips.GetActiveToolText().GetString(), EmotionNames[16]);
}

TEST_F(ImageSelectorTest, WithoutCustomsOnlyStandardCellsAreFramed) {
  Open();
  MoveTo(5);
  EXPECT_EQ(picker_->HoverRow(), 0);
  EXPECT_EQ(picker_->HoverColumn(), 5);
  EXPECT_TRUE(Framed(5));
  MoveTo(90);
  EXPECT_EQ(picker_->HoverRow(), 6);
  EXPECT_FALSE(Framed(90));
  EXPECT_FALSE(Framed(5)) << "the old frame is gone";
  MoveTo(104);
  EXPECT_FALSE(Framed(104));
  // Nothing to preview there either, and a click sends nothing.
  ClickAt(104);
  EXPECT_FALSE(Open_());
  EXPECT_TRUE(owner_.results.empty());
}

TEST_F(ImageSelectorTest, PreviewOfStandardEmoticonsMovesAwayFromThePointer) {
  Open();
  CPictureEx& preview = picker_->Preview();
  EXPECT_FALSE(preview.IsWindowVisible());
  MoveTo(0);
  EXPECT_NE(picker_->PreviewPath().find("face\\Emotion\\Emotion001.gif"), std::string::npos) << picker_->PreviewPath();
  EXPECT_TRUE(preview.IsWindowVisible());
  EXPECT_TRUE(preview.IsAnimation());
  CRect r;
  preview.GetWindowRect(&r);
  picker_->ScreenToClient(&r);
  EXPECT_EQ(r, CRect(15 * 28 - 84, 2, 15 * 28 - 84 + 80, 82));
  MoveTo(89);
  EXPECT_NE(picker_->PreviewPath().find("Emotion090.gif"), std::string::npos) << picker_->PreviewPath();
  preview.GetWindowRect(&r);
  picker_->ScreenToClient(&r);
  EXPECT_EQ(r, CRect(2, 2, 82, 82));
  // Columns in the middle leave it where it is.
  MoveTo(22);
  EXPECT_NE(picker_->PreviewPath().find("Emotion023.gif"), std::string::npos);
  preview.GetWindowRect(&r);
  picker_->ScreenToClient(&r);
  EXPECT_EQ(r.left, 2);
}

// The picture a person picks in the grid is the first frame of the animated
// picture the message carries (the file of the same index, which the
// transcript shows and the peer receives).
TEST_F(ImageSelectorTest, ThePickedCellShowsTheFaceThatIsSent) {
  Open();
  const QImage grid = plat::ui::RenderToImage(picker_).convertToFormat(QImage::Format_RGB32);
  grid.save(QString::fromStdString(testing_support::ArtefactPath("chatcontrols", "emoticon-picker.png")));
  // The render holds the frame: client point (0, 0) lies inside it.
  CRect window;
  picker_->GetWindowRect(&window);
  CPoint client(0, 0);
  picker_->ClientToScreen(&client);
  const int ox = client.x - window.left, oy = client.y - window.top;
  for (int i = 0; i < EMOTION_COUNT; ++i) {
    CCutImage gif;
    ASSERT_TRUE(gif.Load(EmotionFile(i).c_str())) << i;
    const QImage sent = gif.Image().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(sent.size(), QSize(22, 22)) << i;
    const CRect cell = picker_->CellRect(i);
    int opaque = 0, differing = 0;
    std::string first;
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < 22; ++x) {
        const QRgb want = sent.pixel(x, y);
        const QRgb got = grid.pixel(ox + cell.left + 3 + x, oy + cell.top + 3 + y);
        // Where the sent picture is clear, the grid shows its white.
        const QRgb expected = qAlpha(want) == 0 ? qRgb(255, 255, 255) : (want | 0xFF000000u);
        opaque += qAlpha(want) != 0;
        if ((got | 0xFF000000u) != expected && differing++ == 0) {
          char text[96];
          std::snprintf(text, sizeof text, "first at %d,%d: %08x, sent %08x", x, y, got, want);
          first = text;
        }
      }
    EXPECT_GT(opaque, 100) << i;
    EXPECT_EQ(differing, 0) << "emoticon " << i << ", " << first;
  }
  // A person picks face 37: the owner is told that index, whose file is sent.
  MoveTo(37);
  const CRect cell = picker_->CellRect(37);
  EXPECT_EQ("", plat::ui::UserClick(picker_, cell.CenterPoint().x, cell.CenterPoint().y));
  ASSERT_EQ(owner_.results.size(), 1u);
  EXPECT_EQ(owner_.results[0].wParam, MAKEWPARAM(10037, 0));
}

// The host's root folder is the data root, elsewhere than the program folder
// and without the emoticons: the preview still shows the one given with the
// program.
TEST_F(ImageSelectorTest, PreviewShowsWhenTheDataRootIsElsewhere) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  plat::SetDataRoot(data.path().toStdString());
  struct Restore {
    ~Restore() { plat::SetDataRoot(""); }
  } restore;
  source_->root = data.path().toStdString() + "\\";
  Open();
  MoveTo(0);
  EXPECT_EQ(picker_->PreviewPath(), source_->root + "face\\Emotion\\Emotion001.gif");
  CPictureEx& preview = picker_->Preview();
  ASSERT_TRUE(preview.IsWindowVisible());
  EXPECT_TRUE(preview.IsAnimation());
  // The face fills the preview's middle: its pixels are not the white ground.
  const QImage shot = plat::ui::RenderToImage(picker_).convertToFormat(QImage::Format_RGB32);
  CRect r;
  preview.GetWindowRect(&r);
  picker_->ScreenToClient(&r);
  int coloured = 0;
  for (int y = r.top + 20; y < r.bottom - 20; ++y)
    for (int x = r.left + 20; x < r.right - 20; ++x) coloured += (shot.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(coloured, 150);  // the 22 x 22 face, less its clear corners
}

TEST_F(ImageSelectorTest, ClickWithoutMoveClosesAndSendsNothing) {
  Open();
  // No person's press comes without the pointer arriving over the cell
  // first (which picks it): the press alone is sent, for the guard.
  picker_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Cell(5).x, Cell(5).y));
  EXPECT_FALSE(Open_());
  EXPECT_TRUE(owner_.results.empty());
}

TEST_F(ImageSelectorTest, StandardEmoticonGoesToTheOwnerAsACommand) {
  Open();
  MoveTo(5);
  ClickAt(5);
  ASSERT_EQ(owner_.results.size(), 1u);
  EXPECT_EQ(owner_.results[0].message, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(owner_.results[0].wParam, MAKEWPARAM(10005, 0));
  EXPECT_EQ(owner_.results[0].lParam, reinterpret_cast<LPARAM>(pickerWnd_));
  EXPECT_FALSE(Open_());
}

TEST_F(ImageSelectorTest, CustomEmoticonGoesToTheOwnerWithItsFile) {
  AddCustoms(3);
  Open();
  EXPECT_EQ(picker_->FilledSlots(), 3);
  MoveTo(90);
  EXPECT_TRUE(Framed(90));
  EXPECT_EQ(picker_->PreviewPath(), source_->customs[0].file);
  EXPECT_FALSE(picker_->Preview().IsAnimation());
  ClickAt(90);
  ASSERT_EQ(owner_.results.size(), 1u);
  EXPECT_EQ(owner_.results[0].message, WM_IM_INSERTCUSTOMFACE);
  EXPECT_EQ(owner_.results[0].wParam, 1u);
  EXPECT_EQ(owner_.results[0].text, source_->customs[0].file);
  EXPECT_FALSE(Open_());
}

TEST_F(ImageSelectorTest, DeletedCustomEmoticonSendsNothing) {
  AddCustoms(2);
  Open();
  MoveTo(91);
  source_->customs.pop_back();
  ClickAt(91);
  EXPECT_TRUE(owner_.results.empty());
  EXPECT_FALSE(Open_());
}

TEST_F(ImageSelectorTest, ThirtyOneCustomsMakeASecondPage) {
  AddCustoms(31);
  Open();
  EXPECT_EQ(picker_->Page(), 0);
  EXPECT_EQ(picker_->FilledSlots(), 30);
  EXPECT_EQ("", plat::ui::UserClickItem(picker_, QVImageSelector::ID_PAGE_DOWN));
  EXPECT_TRUE(Open_());
  EXPECT_EQ(picker_->Page(), 1);
  ASSERT_EQ(picker_->FilledSlots(), 1);
  EXPECT_EQ(picker_->SlotFile(0), source_->customs[30].file);
  EXPECT_EQ("", plat::ui::UserClickItem(picker_, QVImageSelector::ID_PAGE_DOWN));
  EXPECT_EQ(picker_->Page(), 1);
  EXPECT_EQ(picker_->FilledSlots(), 1);
  // On page 1 cell 0 is the 31st record, cell 1 holds nothing.
  MoveTo(1);
  EXPECT_FALSE(Framed(1));
  MoveTo(0);
  EXPECT_TRUE(Framed(0));
  EXPECT_EQ("", plat::ui::UserClickItem(picker_, QVImageSelector::ID_PAGE_UP));
  EXPECT_EQ(picker_->Page(), 0);
  EXPECT_EQ(picker_->FilledSlots(), 30);
  EXPECT_EQ("", plat::ui::UserClickItem(picker_, QVImageSelector::ID_PAGE_UP));
  EXPECT_EQ(picker_->Page(), 0);
  EXPECT_TRUE(owner_.results.empty());
}

TEST_F(ImageSelectorTest, EachRecordBelongsToOnePage) {
  // Record 4 has no picture: the first page shows 29, and the 31st record
  // is only on the second page.
  AddCustoms(31, {4});
  Open();
  ASSERT_EQ(picker_->FilledSlots(), 29);
  for (int k = 0; k < 29; ++k) EXPECT_NE(picker_->SlotFile(k), source_->customs[30].file);
  EXPECT_EQ("", plat::ui::UserClickItem(picker_, QVImageSelector::ID_PAGE_DOWN));
  ASSERT_EQ(picker_->FilledSlots(), 1);
  EXPECT_EQ(picker_->SlotFile(0), source_->customs[30].file);
}

TEST_F(ImageSelectorTest, ManagerAndReservedCommandsGoToTheOwnerAndClose) {
  const struct {
    UINT command, message;
  } cases[] = {{QVImageSelector::ID_FACE_MANAGER, WM_IM_OPENFACEMANAGER},
               {QVImageSelector::ID_PICKER_RESERVED1, WM_IM_PICKERRESERVED1},
               {QVImageSelector::ID_PICKER_RESERVED2, WM_IM_PICKERRESERVED2}};
  for (const auto& c : cases) {
    owner_.results.clear();
    Open();
    if (c.command == QVImageSelector::ID_FACE_MANAGER) {
      ASSERT_EQ("", plat::ui::UserClickItem(picker_, c.command));
    } else {
      // No button carries the reserved commands: they are sent as they are.
      EXPECT_EQ(picker_->GetDlgItem(c.command), nullptr) << c.command;
      picker_->SendMessage(WM_COMMAND, c.command, 0);
    }
    ASSERT_EQ(owner_.results.size(), 1u) << c.command;
    EXPECT_EQ(owner_.results[0].message, c.message);
    EXPECT_EQ(owner_.results[0].wParam, 0u);
    EXPECT_EQ(owner_.results[0].lParam, 0);
    EXPECT_FALSE(Open_()) << c.command;
  }
}

TEST_F(ImageSelectorTest, FocusToItsButtonsKeepsItOpenElsewhereClosesIt) {
  Open();
  ASSERT_TRUE(testing_support::WaitFor([&] { return CWnd::GetFocus() == picker_; }, 2000))
      << "a new picker has the focus";
  // The page button takes the focus as it is pressed and hands it back.
  ASSERT_EQ("", plat::ui::UserFocus(picker_, QVImageSelector::ID_PAGE_DOWN));
  testing_support::PumpFor(20);
  EXPECT_TRUE(Open_());
  ASSERT_EQ("", plat::ui::UserClickItem(picker_, QVImageSelector::ID_PAGE_DOWN));
  testing_support::PumpFor(20);
  EXPECT_TRUE(Open_());
  EXPECT_EQ(CWnd::GetFocus(), picker_);
  // A click on another window takes the focus away.
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_OVERLAPPED, CRect(600, 600, 700, 700), nullptr, 0));
  other.ShowWindow(SW_SHOW);
  ASSERT_EQ("", plat::ui::UserClick(&other, 20, 20));
  EXPECT_TRUE(testing_support::WaitFor([&] { return !Open_(); }, 2000));
  EXPECT_TRUE(owner_.results.empty());
  other.DestroyWindow();
}

TEST_F(ImageSelectorTest, OwnerGoingTakesThePickerWithIt) {
  RecordingOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "short-lived", WS_OVERLAPPED, CRect(0, 0, 100, 100), nullptr, 0));
  picker_ = new QVImageSelector(&source_->images, EmotionNames, 10, 10, 15, &owner);
  pickerWnd_ = picker_->GetSafeHwnd();
  MoveTo(0);
  ASSERT_TRUE(picker_->Preview().IsPlaying());
  owner.DestroyWindow();
  EXPECT_FALSE(Open_());
  testing_support::PumpFor(20);
}

TEST_F(ImageSelectorTest, FirstPageWithThreeCustomsAndThePreview) {
  AddCustoms(3);
  Open();
  MoveTo(91);
  MoveTo(0);
  ASSERT_TRUE(picker_->Preview().IsWindowVisible());
  ASSERT_TRUE(testing_support::WaitFor([&] {
    const QImage frame = picker_->Preview().BackBuffer();
    return !frame.isNull() && frame.pixel(11, 11) != qRgb(255, 255, 255);
  }, 3000));
  testing_support::PumpFor(20);
  const std::string png = testing_support::ArtefactPath("chatcontrols", "emoticon_picker.png");
  ASSERT_FALSE(png.empty());
  ASSERT_TRUE(plat::ui::RenderToPng(picker_, png.c_str()));
  // The thumbnails stand in the cells after the 90 standard ones.
  const QImage shot = plat::ui::RenderToImage(picker_).convertToFormat(QImage::Format_RGB32);
  CRect client, window;
  picker_->GetClientRect(&client);
  picker_->GetWindowRect(&window);
  const int border = (window.Width() - client.Width()) / 2;
  const CRect cell = picker_->CellRect(91);
  const QColor thumb(shot.pixel(border + cell.left + 13, border + cell.top + 13));
  EXPECT_NE(thumb.rgb() & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ImageSelectorTest, MessageInputOpensThePickerAndTakesTheChoice) {
  CMsgEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 30, 300, 200), &owner_, 1001));
  CFormatBar bar;
  MakeBar(bar, edit);
  CWnd* before = CWnd::GetFocus();
  ASSERT_EQ("", ClickEmoticonButton(bar));
  ASSERT_TRUE(testing_support::WaitFor([&] { return dynamic_cast<QVImageSelector*>(CWnd::GetFocus()) != nullptr; },
                                       2000));
  EXPECT_NE(CWnd::GetFocus(), before);
  picker_ = dynamic_cast<QVImageSelector*>(CWnd::GetFocus());
  pickerWnd_ = picker_->GetSafeHwnd();
  // It opens below the button, at its left.
  CRect r, button;
  picker_->GetWindowRect(&r);
  bar.GetItemRect(bar.CommandToIndex(ID_FORMAT_EMOTION), &button);
  bar.ClientToScreen(&button);
  EXPECT_EQ(r.TopLeft(), CPoint(button.left, button.bottom));
  MoveTo(13);
  ClickAt(13);
  EXPECT_FALSE(Open_());
  IRichEditOle* ole = edit.GetIRichEditOle();
  ASSERT_EQ(ole->GetObjectCount(), 1);
  REOBJECT object;
  ole->GetObject(0, &object, 0);
  EXPECT_EQ(object.dwUser, 13u);
  edit.formatBar = nullptr;
  bar.DestroyWindow();
  edit.DestroyWindow();
}

}  // namespace
