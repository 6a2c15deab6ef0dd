// The face rich edit as a person uses it: faces put in, keys typed through
// the kit's input path, and the face list checked after each edit; the
// inserted face's picture checked in a render.
#include "game/lobby/FaceRichEditCtrl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <filesystem>
#include <map>
#include <string>

#include "include/tavolex/ImageDataObject.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"

namespace {

constexpr UINT IDD_FACE_HOST = 9461;
constexpr int IDC_FACE_INPUT = 2028;
constexpr int kSmile = 28210;  // 1.gif
constexpr int kWink = 28211;
constexpr int kFrown = 28212;

void RegisterHost() {
  DlgTemplate t;
  t.id = IDD_FACE_HOST;
  t.caption = "faces";
  t.cx = 220;
  t.cy = 120;
  t.style = WS_POPUP | WS_CAPTION;
  t.items = {{IDC_FACE_INPUT, "RichEdit20A", "", 5, 5, 210, 100, ES_MULTILINE | WS_VSCROLL, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

// An owner that does its duties: selection and change reports go to the
// control's bookkeeping.
class CFaceHost : public CDialog {
 public:
  CFaceHost() : CDialog(IDD_FACE_HOST) {
    RegisterHost();
    OnNotify(IDC_FACE_INPUT, EN_SELCHANGE, [this](NMHDR*, LRESULT*) { m_edit.OwnerSelChange(); });
    OnControl(IDC_FACE_INPUT, EN_CHANGE, [this] { m_edit.OwnerChange(); });
  }
  CFaceRichEditCtrl m_edit;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_FACE_INPUT, m_edit); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_edit.SetEventMask(m_edit.GetEventMask() | ENM_SELCHANGE | ENM_CHANGE);
    return TRUE;
  }
};

using Faces = std::map<uint32_t, int32_t>;

class FaceRichEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetProgramFolder("");
    plat::SetDataRoot("");
    // The game side finds its pictures from the working folder, which the
    // lobby makes its program folder.
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(plat::ProgramFolder());
    ASSERT_TRUE(host_.Create(IDD_FACE_HOST));
    host_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.GetWidget()));
    ASSERT_EQ(plat::ui::UserFocus(&host_, IDC_FACE_INPUT), "");
  }
  void TearDown() override {
    host_.DestroyWindow();
    std::filesystem::current_path(cwd_);
  }

  CFaceRichEditCtrl& Edit() { return host_.m_edit; }
  // Text typed by the person at a caret put there by the program.
  void TypeAt(long start, long end, const char* keys) {
    Edit().SetSel(start, end);
    ASSERT_EQ(plat::ui::UserKey(&Edit(), keys), "") << keys;
  }
  void PickFace(LONG start, LONG end, int face) { Edit().InsertPickedFace(CHARRANGE{start, end}, face); }
  std::string Text() {
    CString t;
    Edit().GetWindowText(t);
    return std::string(t);
  }
  // The user values of the control's pictures, by position.
  Faces Pictures() {
    Faces out;
    IRichEditOle* ole = Edit().GetIRichEditOle();
    for (LONG i = 0; ole && i < ole->GetObjectCount(); ++i) {
      REOBJECT reo;
      ole->GetObject(i, &reo, 0);
      out[static_cast<uint32_t>(reo.cp)] = static_cast<int32_t>(reo.dwUser);
    }
    return out;
  }

  CFaceHost host_;
  std::filesystem::path cwd_;
};

TEST_F(FaceRichEditTest, TableOfEdits) {
  struct Row {
    const char* what;
    const char* text;             // before the faces go in
    std::vector<std::pair<LONG, int>> faces;  // put in, in order, at these carets
    LONG selStart, selEnd;
    const char* keys;             // typed; null: a face picked over the selection
    Faces after;
  } rows[] = {
      {"one character typed before a face at 3", "abcde", {{3, kSmile}}, 3, 3, "x", {{4, kSmile}}},
      {"two characters selected before it and one typed", "abcde", {{3, kSmile}}, 0, 2, "x", {{2, kSmile}}},
      {"Backspace right after a face", "abcde", {{3, kSmile}, {6, kWink}}, 4, 4, "{Backspace}", {{5, kWink}}},
      {"Backspace after a Chinese character", "中ab", {{4, kSmile}}, 2, 2, "{Backspace}", {{2, kSmile}}},
      {"Delete of a face before another", "abcde", {{1, kSmile}, {4, kWink}}, 1, 1, "{Delete}", {{3, kWink}}},
      {"Backspace at the start deletes nothing, typing still counts", "ab", {{1, kSmile}}, 0, 0, "{Backspace}x",
       {{2, kSmile}}},
      {"a face over three characters holding a face", "abcde", {{2, kSmile}, {6, kWink}}, 1, 4, nullptr,
       {{1, kFrown}, {4, kWink}}},
      {"a face after two Chinese characters", "中文", {}, 4, 4, nullptr, {{4, kFrown}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Edit().SetWindowText(row.text);
    Edit().m_faces.clear();
    for (const auto& [at, face] : row.faces) PickFace(at, at, face);
    if (row.keys)
      TypeAt(row.selStart, row.selEnd, row.keys);
    else
      PickFace(row.selStart, row.selEnd, kFrown);
    EXPECT_EQ(Edit().m_faces, row.after);
    EXPECT_EQ(Pictures(), row.after) << "the pictures stand where the list says";
  }
}

TEST_F(FaceRichEditTest, CopyAndPasteCarryTheFaces) {
  Edit().SetWindowText("abcdefghijkl");
  PickFace(2, 2, kSmile);
  PickFace(5, 5, kWink);
  ASSERT_EQ(Edit().m_faces, (Faces{{2, kSmile}, {5, kWink}}));
  TypeAt(1, 7, "{Ctrl+C}");
  EXPECT_TRUE(Edit().m_bFacesCopied);
  EXPECT_EQ(Edit().m_copiedOffset, 1u);
  EXPECT_EQ(Edit().m_copiedLength, 6u);

  TypeAt(10, 10, "{Ctrl+V}");
  const Faces pasted{{2, kSmile}, {5, kWink}, {11, kSmile}, {14, kWink}};
  EXPECT_EQ(Edit().m_faces, pasted);
  EXPECT_EQ(Pictures(), pasted);
  EXPECT_EQ(Text(), "ab cd efghb cd eijkl");
  long start = 0, end = 0;
  Edit().GetSel(start, end);
  EXPECT_EQ(start, 16);

  // Over a selection, while faces are copied: nothing.
  TypeAt(0, 3, "{Ctrl+V}");
  EXPECT_EQ(Edit().m_faces, pasted);
  EXPECT_EQ(Text(), "ab cd efghb cd eijkl");

  // Cut and undo do nothing.
  TypeAt(0, 3, "{Ctrl+X}");
  EXPECT_EQ(Text(), "ab cd efghb cd eijkl");
  TypeAt(20, 20, "z{Ctrl+Z}");
  EXPECT_EQ(Text(), "ab cd efghb cd eijklz");
  EXPECT_EQ(Edit().m_faces, pasted);

  // Copied without faces: the control's own paste of the text.
  TypeAt(6, 9, "{Ctrl+C}");
  EXPECT_FALSE(Edit().m_bFacesCopied);
  TypeAt(21, 21, "{Ctrl+V}");
  EXPECT_EQ(Text(), "ab cd efghb cd eijklzefg");
  EXPECT_EQ(Edit().m_faces, pasted);

  // Ctrl went up while the focus was elsewhere: letters type again.
  Edit().m_bCtrlHeld = true;
  TypeAt(24, 24, "zx");
  EXPECT_EQ(Text(), "ab cd efghb cd eijklzefgzx");
}

TEST_F(FaceRichEditTest, BackspaceInAReadOnlyControlChangesNothing) {
  Edit().SetWindowText("abc");
  PickFace(2, 2, kSmile);
  Edit().SetReadOnly(TRUE);
  TypeAt(3, 3, "{Backspace}");
  EXPECT_EQ(Text(), "ab c");
  EXPECT_EQ(Edit().m_faces, (Faces{{2, kSmile}}));
}

TEST_F(FaceRichEditTest, FaceCodesAndPictures) {
  EXPECT_EQ(FaceCodeOf(28210), "//fs28210//fd");
  EXPECT_EQ(FacePictureOf(28210), "Share/image/Face/1.gif");
  EXPECT_EQ(FacePictureOf(28209), "Share/image/Face/0.gif");
}

TEST_F(FaceRichEditTest, Face28210ShowsPictureOne) {
  Edit().SetBackgroundColor(FALSE, RGB(255, 255, 255));
  PickFace(0, 0, kSmile);
  IRichEditOle* ole = Edit().GetIRichEditOle();
  ASSERT_NE(ole, nullptr);
  ASSERT_EQ(ole->GetObjectCount(), 1);
  REOBJECT reo;
  ASSERT_EQ(ole->GetObject(0, &reo, 0), S_OK);
  EXPECT_EQ(reo.dwUser, 28210u);

  const QImage gif(QString::fromStdString(plat::ProgramFolder() + "/Share/image/Face/1.gif"));
  ASSERT_FALSE(gif.isNull()) << "the generated faces are installed";
  EXPECT_EQ(gif.size(), QSize(24, 24));
  const QColor colour = gif.pixelColor(12, 12);
  EXPECT_NE(colour, QColor(255, 255, 255));

  const QImage img = plat::ui::RenderToImage(&Edit());
  const std::string path = testing_support::ArtefactPath("lobby", "face_rich_edit.png");
  if (!path.empty()) img.save(QString::fromStdString(path));
  // The picture's place: the first line's start; its middle shows the colour.
  int hits = 0;
  for (int y = 0; y < 40 && y < img.height(); ++y)
    for (int x = 0; x < 40 && x < img.width(); ++x) hits += img.pixelColor(x, y) == colour;
  EXPECT_GE(hits, 20 * 20) << "a face-sized patch of the GIF's colour at the text's start";
  int elsewhere = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 60; x < img.width(); ++x) elsewhere += img.pixelColor(x, y) == colour;
  EXPECT_EQ(elsewhere, 0);
}

TEST_F(FaceRichEditTest, AMissingPictureStillTakesItsPlace) {
  Edit().SetWindowText("ab");
  PickFace(1, 1, 1000000);
  EXPECT_EQ(Text(), "a b");
  EXPECT_EQ(Pictures(), (Faces{{1, 1000000}}));
}

}  // namespace
