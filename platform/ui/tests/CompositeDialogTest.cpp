// One dialog made from a template with every kind of drawing the windows mix:
// an owner-drawn list box with rows of two heights, a static coloured through
// WM_CTLCOLORSTATIC (its colour picked from a menu loaded by id), a rich edit
// with two pictures and a link, and an HTML view placed as a child. The whole
// dialog is rendered to one PNG and checked at known pixels.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/htmlview/HtmlView.h"
#include "platform/sys/Path.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/RichEdit.h"
#include "platform/ui/Snapshot.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own objects through a base without a virtual
// destructor; only the program's own definition of these options counts.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
// The engine's pages in this process too: the test starts much faster. Not
// under the sanitizer, where the page's libraries would report what they keep.
const bool kOneProcess = [] {
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

using testing_support::WaitFor;

namespace {

constexpr UINT IDD_ALL = 9701;
constexpr UINT IDR_COLOURS = 9702;
constexpr int IDC_ROWS = 1701;
constexpr int IDC_NOTE = 1702;
constexpr int IDC_TEXT = 1703;
constexpr int IDC_PAGE = 1704;  // placeholder the HTML view takes the place of
constexpr UINT ID_GREEN = 41001;
constexpr UINT ID_ORANGE = 41002;
constexpr UINT kBlankPage = 212;

constexpr COLORREF kEvenRow = RGB(220, 40, 40);
constexpr COLORREF kOddRow = RGB(30, 60, 200);
constexpr COLORREF kGreen = RGB(0, 160, 80);
constexpr COLORREF kOrange = RGB(250, 140, 0);
constexpr int kLine = 18;
constexpr int kLoadMs = 30000;

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QImage Solid(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

void RegisterResources() {
  DlgTemplate t;
  t.id = IDD_ALL;
  t.caption = "全部";
  t.cx = 320;
  t.cy = 180;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.items = {
      {IDC_ROWS, "ListBox", "", 7, 7, 100, 90,
       LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL, 0},
      {IDC_NOTE, "Static", "注意 note", 7, 110, 100, 30, SS_LEFT, 0},
      {IDC_TEXT, "RichEdit20A", "", 115, 7, 200, 60, ES_MULTILINE | ES_READONLY | WS_VSCROLL, WS_EX_CLIENTEDGE},
      {IDC_PAGE, "Static", "", 115, 75, 200, 95, SS_LEFT, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
  plat::ui::RegisterMenuTemplate(
      nullptr, IDR_COLOURS,
      {{0, "颜色", MF_POPUP, {{ID_GREEN, "绿", 0, {}}, {ID_ORANGE, "橙", 0, {}}}}});
}

class CAllDlg : public CDialog {
 public:
  CAllDlg() : CDialog(IDD_ALL) {
    OnMessage(WM_MEASUREITEM, &CAllDlg::OnMeasure);
    OnMessage(WM_DRAWITEM, &CAllDlg::OnDraw);
    OnMessage(WM_CTLCOLORSTATIC, &CAllDlg::OnCtlColor);
    OnMessage(WM_INITMENUPOPUP, &CAllDlg::OnInitMenu);
    OnCommand(ID_GREEN, &CAllDlg::OnGreen);
    OnCommand(ID_ORANGE, &CAllDlg::OnOrange);
  }
  ~CAllDlg() override { view.DestroyWindow(); }

  CHtmlView view;
  std::vector<UINT> commands;
  int menuInits = 0;
  COLORREF note = kGreen;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    auto* rows = static_cast<CListBox*>(GetDlgItem(IDC_ROWS));
    rows->AddString("one line");
    rows->AddString("two\r\nlines");
    rows->AddString("one again");
    // The view takes the placeholder's place, as the chat windows put theirs.
    CWnd* place = GetDlgItem(IDC_PAGE);
    CRect r;
    place->GetWindowRect(&r);
    ScreenToClient(&r);
    place->DestroyWindow();
    view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, r, this, IDC_PAGE);
    return TRUE;
  }
  LRESULT OnMeasure(WPARAM, LPARAM l) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
    const std::string text = reinterpret_cast<const char*>(mis->itemData);
    mis->itemHeight = kLine * (text.find("\r\n") == std::string::npos ? 1 : 2);
    return TRUE;
  }
  LRESULT OnDraw(WPARAM, LPARAM l) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, (dis->itemID % 2) ? kOddRow : kEvenRow);
    return TRUE;
  }
  LRESULT OnCtlColor(WPARAM w, LPARAM l) {
    if (CWnd::FromHandle(reinterpret_cast<HWND>(l)) != GetDlgItem(IDC_NOTE)) return 0;
    CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(w));
    dc->SetTextColor(RGB(255, 255, 255));
    dc->SetBkMode(TRANSPARENT);
    brush_.DeleteObject();
    brush_.CreateSolidBrush(note);
    return reinterpret_cast<LRESULT>(static_cast<HBRUSH>(brush_));
  }
  LRESULT OnInitMenu(WPARAM w, LPARAM) {
    ++menuInits;
    // The current colour is ticked before anyone sees the menu.
    CMenu* m = CMenu::FromHandle(reinterpret_cast<HMENU>(w));
    m->CheckMenuItem(ID_GREEN, MF_BYCOMMAND | (note == kGreen ? MF_CHECKED : MF_UNCHECKED));
    m->CheckMenuItem(ID_ORANGE, MF_BYCOMMAND | (note == kOrange ? MF_CHECKED : MF_UNCHECKED));
    return 0;
  }
  void OnGreen() { Pick(ID_GREEN, kGreen); }
  void OnOrange() { Pick(ID_ORANGE, kOrange); }
  void Pick(UINT id, COLORREF c) {
    commands.push_back(id);
    note = c;
    GetDlgItem(IDC_NOTE)->Invalidate();
  }

 private:
  CBrush brush_;
};

TEST(CompositeDialogTest, EveryKindOfDrawingRendersInOneDialog) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  plat::SetProgramFolder(dir.path().toStdString());
  ASSERT_TRUE(QDir(dir.path()).mkpath("Pics"));
  ASSERT_TRUE(Solid(30, 24, QColor(255, 0, 255)).save(dir.path() + "/Pics/Mark.png"));
  plat::html::RegisterResourcePage("CompositeTest", kBlankPage, "<HTML><HEAD></HEAD><BODY></BODY></HTML>");
  RegisterResources();

  CAllDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_ALL));
  dlg.ShowWindow(SW_SHOW);
  auto* rows = static_cast<CListBox*>(dlg.GetDlgItem(IDC_ROWS));
  auto* text = static_cast<CRichEditCtrl*>(dlg.GetDlgItem(IDC_TEXT));
  CWnd* note = dlg.GetDlgItem(IDC_NOTE);
  ASSERT_NE(rows, nullptr);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(note, nullptr);
  ASSERT_EQ(dlg.GetDlgItem(IDC_PAGE), &dlg.view);

  // The menu by its id: ticked by the dialog before the answerer sees it, the
  // pick arriving as WM_COMMAND.
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_COLOURS));
  {
    plat::ui::RecordingAnswerer answers;
    answers.QueueMenuCommand(ID_ORANGE);
    CRect r;
    note->GetWindowRect(&r);
    ASSERT_TRUE(menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, r.left, r.top, &dlg));
    ASSERT_TRUE(WaitFor([&] { return !dlg.commands.empty(); }, 5000));
    const std::vector<plat::ui::MenuRequest> menus = answers.Menus();
    ASSERT_EQ(menus.size(), 1u);
    std::vector<UINT> ticked;
    for (const auto& e : menus[0].entries) {
      if (e.flags & MF_CHECKED) ticked.push_back(e.id);
    }
    EXPECT_EQ(ticked, std::vector<UINT>{ID_GREEN});
  }
  EXPECT_EQ(dlg.menuInits, 1);
  EXPECT_EQ(dlg.commands, std::vector<UINT>{ID_ORANGE});
  EXPECT_EQ(dlg.note, kOrange);

  // Two pictures around a link.
  text->SetBackgroundColor(FALSE, RGB(255, 255, 240));
  ASSERT_TRUE(text->InsertPicture(Solid(20, 20, Qt::red), 1));
  text->ReplaceSel(" 见 www.example.cn ");
  ASSERT_TRUE(text->InsertPicture(Solid(20, 20, Qt::blue), 2));
  text->SetAutoURLDetect(TRUE);

  // The page: a yellow body with the program's picture by a backslash path.
  ASSERT_TRUE(dlg.view.Navigate(plat::html::ResourcePageUrl("CompositeTest", kBlankPage).c_str()));
  ASSERT_TRUE(WaitFor([&] { return dlg.view.GetHtmlDocument() != nullptr; }, kLoadMs));
  CHtmlDocument* doc = dlg.view.GetHtmlDocument();
  doc->Write("<BODY style=\"margin:0;background:#ffff00\"><img id=image0 src=\"\\pics\\mark.png\"></BODY>");
  doc->Close();

  CRect page;
  dlg.view.GetWindowRect(&page);
  dlg.ScreenToClient(&page);
  QImage shot;
  const QString png = QString::fromStdString(testing_support::ArtefactPath("kit", "composite_dialog.png"));
  // The engine paints on its own schedule: wait until the picture is in.
  ASSERT_TRUE(WaitFor(
      [&] {
        shot = plat::ui::RenderToImage(&dlg);
        return !shot.isNull() && shot.pixelColor(page.left + 10, page.top + 10) == QColor(255, 0, 255) &&
               shot.pixelColor(page.left + 60, page.top + 60) == QColor(255, 255, 0);
      },
      kLoadMs));
  ASSERT_TRUE(plat::ui::RenderToPng(&dlg, png.toLocal8Bit().constData()));
  shot = QImage(png);
  ASSERT_FALSE(shot.isNull());

  // Rows of 18 and 36 pixels, each drawn by the dialog.
  QWidget* inner = rows->GetWidget();
  if (auto* area = qobject_cast<QAbstractScrollArea*>(inner)) inner = area->viewport();
  auto inList = [&](int y) { return inner->mapTo(dlg.GetWidget(), QPoint(10, y)); };
  struct Probe {
    int y;
    COLORREF colour;
  } probes[] = {{1, kEvenRow}, {kLine - 1, kEvenRow}, {kLine, kOddRow}, {3 * kLine - 1, kOddRow},
                {3 * kLine, kEvenRow}, {4 * kLine - 1, kEvenRow}};
  for (const auto& p : probes) EXPECT_EQ(shot.pixelColor(inList(p.y)), Q(p.colour)) << "row y=" << p.y;
  EXPECT_NE(shot.pixelColor(inList(4 * kLine + 4)), Q(kEvenRow));

  // The static in the colour the menu picked, white text on it.
  CRect n;
  note->GetWindowRect(&n);
  dlg.ScreenToClient(&n);
  EXPECT_EQ(shot.pixelColor(n.right - 3, n.bottom - 3), Q(kOrange));
  int white = 0;
  for (int x = n.left; x < n.right; ++x)
    for (int y = n.top; y < n.bottom; ++y) white += shot.pixelColor(x, y).blue() > 200 ? 1 : 0;  // orange has no blue
  EXPECT_GT(white, 5);

  // The rich edit's pictures where its document puts them, the link blue between.
  QTextEdit* te = text->TextEdit();
  auto at = [&](int pos) {
    QTextCursor c(te->document());
    c.setPosition(pos);
    const QRect r = te->cursorRect(c);
    return te->viewport()->mapTo(dlg.GetWidget(), QPoint(r.x() + 10, r.bottom() - 10));
  };
  const QPoint red = at(0);
  const QPoint blue = at(static_cast<int>(te->document()->characterCount()) - 2);
  EXPECT_EQ(shot.pixelColor(red), QColor(Qt::red)) << red.x() << "," << red.y();
  EXPECT_EQ(shot.pixelColor(blue), QColor(Qt::blue)) << blue.x() << "," << blue.y();
  int linkBlue = 0;
  for (int x = red.x() + 12; x < blue.x() - 12; ++x)
    for (int y = red.y() - 12; y < red.y() + 12; ++y)
      if (shot.pixelColor(x, y).blue() > 180 && shot.pixelColor(x, y).red() < 120) ++linkBlue;
  EXPECT_GT(linkBlue, 10);

  // The page's picture at the view's top left, the page's colour beside it,
  // and the view's own element at the picture's centre.
  EXPECT_EQ(shot.pixelColor(page.left + 2, page.top + 2), QColor(255, 0, 255));
  EXPECT_EQ(shot.pixelColor(page.left + 29, page.top + 23), QColor(255, 0, 255));
  EXPECT_EQ(shot.pixelColor(page.left + 40, page.top + 5), QColor(255, 255, 0));
  CHtmlElement hit = doc->ElementFromPoint(15, 12);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.GetId(), CString("image0"));

  dlg.DestroyWindow();
  plat::SetProgramFolder("");
}

}  // namespace
