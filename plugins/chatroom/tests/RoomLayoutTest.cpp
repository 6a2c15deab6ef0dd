// The room window's layout for both room types at two sizes, its size rules
// (compact limits, minimise and restore, close while minimised, command
// 2001), the buttons that switch panes, and its painted background. The
// expected places are worked out by hand from the default skin's sizes: the
// room header 30 high, the ten-room slot picture 176 x 194, the big room's
// video panel 200 x 180, the tab buttons 64 x 24 a frame, the send-mode
// button 16 x 24 a frame.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <typeinfo>
#include <string>
#include <utility>
#include <functional>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/GiftSelectDlg.h"
#include "plugins/chatroom/GiftStage.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/ManaListFrame.h"
#include "plugins/chatroom/MicListFrame.h"
#include "plugins/chatroom/SystemBroadDlg.h"
#include "plugins/chatroom/TenGiftSelDlg.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/UserListFrame.h"
#include "plugins/chatroom/VideoAdjust.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/pluginhost/RecordingHost.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine behind the room's logs frees some of its own objects through
// a base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

using IMPTPChat::CIMPTPChatDlg;
using IMPTPChat::IMPTPChatPlugin;

constexpr int kHm = 30;   // room header
constexpr int kWs = 176;  // ten-room slot
constexpr int kHs = 194;
constexpr int kWp = 200;  // big-room video panel
constexpr int kHp = 180;
constexpr UINT kPushed = 0x0004;  // BST_PUSHED

struct ScreenForTest {
  ScreenForTest(int w, int h, int workW, int workH) {
    const RECT screen{0, 0, w, h};
    const RECT work{0, 0, workW, workH};
    plat::ui::SetScreenForTests(&screen, &work);
  }
  ~ScreenForTest() { plat::ui::SetScreenForTests(nullptr, nullptr); }
};

bool Has(const std::vector<std::string>& calls, const std::string& line) {
  return std::find(calls.begin(), calls.end(), line) != calls.end();
}

class RoomLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    host.SetRootDir(dir.path().toStdString() + "/");
    IMContact me;
    me.number = 10001;
    me.nickname = "me";
    host.SetMyInfo(me);
    module = ::dlopen(SALLIVO_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    plugin.SetModulHandle(static_cast<HINSTANCE>(module));
    plugin.m_MyUin = me.number;
    IMPTPChat::g_pPlugin = &plugin;
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  }
  void TearDown() override {
    for (DWORD id : {5u, 6u})
      if (HWND h = host.FindPluginWindow("IMPTPCHAT", id)) ::SendMessage(h, WM_CLOSE, 0, 0);
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
    IMPTPChat::g_pPlugin = nullptr;
    if (module != nullptr) ::dlclose(module);
  }
  CIMPTPChatDlg* Open(WORD type, DWORD id) {
    plugin.OpenRoomWindow(type, id);
    return dynamic_cast<CIMPTPChatDlg*>(CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", id)));
  }
  // A person's click on a button the room draws on its own title bar
  // (CloseRect, MaxRect, MinRect: places in the whole window).
  static std::string ClickCaption(CIMPTPChatDlg* room, const CRect& (CLoadFileBmp::*button)() const) {
    if (!testing_support::WaitFor([&] { return !(room->*button)().IsRectEmpty(); }, 10000)) return "no button";
    const CPoint middle = (room->*button)().CenterPoint();
    return plat::ui::UserClickFrame(room, middle.x, middle.y);
  }
  // Sizes the window so that its client area is W x H.
  static void SizeClient(CIMPTPChatDlg* room, int w, int h) {
    CRect window, client;
    room->GetWindowRect(&window);
    room->GetClientRect(&client);
    room->MoveWindow(window.left, window.top, w + window.Width() - client.Width(),
                     h + window.Height() - client.Height());
    room->GetClientRect(&client);
    ASSERT_EQ(client.Width(), w);
    ASSERT_EQ(client.Height(), h);
  }
  // A child's place in the room's client area.
  static CRect Where(CIMPTPChatDlg* room, CWnd* child) {
    if (child == nullptr || child->GetSafeHwnd() == nullptr) return CRect(-1, -1, -1, -1);
    CRect r;
    child->GetWindowRect(&r);
    room->ScreenToClient(&r);
    return r;
  }
  static CRect Item(CIMPTPChatDlg* room, UINT id) { return Where(room, room->GetDlgItem(id)); }
  static CRect At(int x, int y, int w, int h) { return CRect(x, y, x + w, y + h); }
  static QImage Shot(CIMPTPChatDlg* room, const char* name) {
    QImage shot = plat::ui::RenderToImage(room);
    QDir().mkpath(QString::fromUtf8(SALLIVO_ARTEFACTS));
    shot.save(QString::fromStdString(sallivo_test::ArtefactPath(name)));
    return shot;
  }
  // Erases the room's background into a picture of the client size and
  // compares it with the skinned background alone: the points on the frames
  // differ from it, the points apart from them do not, and nothing is left
  // unpainted.
  static constexpr COLORREF kUnpainted = RGB(255, 0, 255);
  // Draws into a picture of w x h first filled with kUnpainted, then reads
  // the points asked for.
  static std::vector<COLORREF> Drawn(CIMPTPChatDlg* room, int w, int h, const std::function<void(CDC&)>& draw,
                                     const std::vector<CPoint>& points) {
    CClientDC screen(room);
    CDC mem;
    mem.CreateCompatibleDC(&screen);
    CBitmap picture;
    picture.CreateCompatibleBitmap(&screen, w, h);
    CBitmap* old = mem.SelectObject(&picture);
    mem.FillSolidRect(0, 0, w, h, kUnpainted);
    draw(mem);
    mem.SelectClipRgn(nullptr);
    std::vector<COLORREF> pixels;
    for (const CPoint& p : points) pixels.push_back(mem.GetPixel(p.x, p.y));
    mem.SelectObject(old);
    return pixels;
  }
  static void Erase(CIMPTPChatDlg* room, CDC& dc) {
    EXPECT_NE(room->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0), 0);
  }
  // Erases the room's background into a picture of the client size and
  // compares it with the skinned background alone: the points on the frames
  // differ from it, the points apart from them do not, and nothing is left
  // unpainted.
  static void ExpectFramedOnly(CIMPTPChatDlg* room, int w, int h, const std::vector<CPoint>& framed,
                               const std::vector<CPoint>& apart) {
    const auto erase = [room](CDC& dc) { Erase(room, dc); };
    const auto back = [room, w, h](CDC& dc) { room->DrawBackFace(&dc, 0, 0, w, h); };
    const std::vector<COLORREF> erasedFramed = Drawn(room, w, h, erase, framed);
    const std::vector<COLORREF> backFramed = Drawn(room, w, h, back, framed);
    size_t differ = 0;
    for (size_t i = 0; i < framed.size(); ++i) {
      EXPECT_NE(erasedFramed[i], kUnpainted);
      if (erasedFramed[i] != backFramed[i]) ++differ;
    }
    EXPECT_GE(differ * 4, framed.size() * 3) << differ << " of " << framed.size();
    const std::vector<COLORREF> erasedApart = Drawn(room, w, h, erase, apart);
    const std::vector<COLORREF> backApart = Drawn(room, w, h, back, apart);
    for (size_t i = 0; i < apart.size(); ++i) {
      EXPECT_NE(erasedApart[i], kUnpainted);
      EXPECT_EQ(erasedApart[i], backApart[i]) << apart[i].x << ", " << apart[i].y;
    }
  }
  // Erasing only a part of the room (its context clipped there, as when a
  // child repaints a strip) gives that part the pixels a whole erase gives it,
  // and leaves the rest untouched.
  static void ExpectPartErasedAsTheWhole(CIMPTPChatDlg* room, int w, int h, const CRect& part) {
    std::vector<CPoint> grid;
    for (int y = 0; y < h; y += 3)
      for (int x = 0; x < w; x += 3) grid.emplace_back(x, y);
    const std::vector<COLORREF> whole = Drawn(room, w, h, [room](CDC& dc) { Erase(room, dc); }, grid);
    const std::vector<COLORREF> partly = Drawn(
        room, w, h,
        [room, &part](CDC& dc) {
          dc.IntersectClipRect(part.left, part.top, part.right, part.bottom);
          Erase(room, dc);
        },
        grid);
    size_t inside = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
      if (part.PtInRect(grid[i])) {
        ++inside;
        EXPECT_EQ(partly[i], whole[i]) << grid[i].x << ", " << grid[i].y;
      } else {
        EXPECT_EQ(partly[i], kUnpainted) << grid[i].x << ", " << grid[i].y;
      }
    }
    EXPECT_GT(inside, 0u);
  }
  // What a person sees of the room, read from its window tree: every shown
  // child of the room, and every shown control of the panes listed, lies
  // wholly inside the room's client area and inside its parent, no shown
  // sibling stacked above it overlaps it, and a person's click at its
  // middle reaches it; every shown button carries a caption or a picture
  // with marks on it.
  static void ExpectUsable(CIMPTPChatDlg* room, const std::vector<CWnd*>& panes) {
    QWidget* top = room->GetWidget();
    CRect client;
    room->GetClientRect(&client);
    std::vector<CWnd*> parents{room};
    for (CWnd* pane : panes)
      if (pane != nullptr && pane->GetSafeHwnd() != nullptr && pane->IsWindowVisible()) parents.push_back(pane);
    for (CWnd* parentWnd : parents) {
      QWidget* parent = parentWnd->GetWidget();
      const QObjectList stack = parent->children();  // lowest first
      std::vector<std::pair<QWidget*, CWnd*>> shown;
      for (CWnd* child : parentWnd->GetChildren()) {
        QWidget* w = child != nullptr && child->GetSafeHwnd() != nullptr ? child->GetWidget() : nullptr;
        if (w != nullptr && !w->isWindow() && w->isVisible() && w->parentWidget() == parent) shown.emplace_back(w, child);
      }
      std::sort(shown.begin(), shown.end(),
                [&stack](const auto& a, const auto& b) { return stack.indexOf(a.first) < stack.indexOf(b.first); });
      for (size_t i = 0; i < shown.size(); ++i) {
        QWidget* w = shown[i].first;
        CWnd* wnd = shown[i].second;
        const std::string name = std::to_string(wnd->GetDlgCtrlID()) + " " + typeid(*wnd).name();
        const CRect inRoom = Where(room, wnd);
        EXPECT_TRUE(inRoom.left >= 0 && inRoom.top >= 0 && inRoom.right <= client.Width() &&
                    inRoom.bottom <= client.Height())
            << name << " at " << inRoom.left << "," << inRoom.top << " " << inRoom.Width() << "x" << inRoom.Height();
        EXPECT_TRUE(parent->rect().contains(w->geometry())) << name << " leaves its parent";
        for (size_t j = i + 1; j < shown.size(); ++j)
          EXPECT_FALSE(w->geometry().intersects(shown[j].first->geometry()))
              << name << " is covered by " << shown[j].second->GetDlgCtrlID();
        if (w->width() > 0 && w->height() > 0) {
          const QPoint middle = w->mapTo(top, QPoint(w->width() / 2, w->height() / 2));
          QWidget* hit = top->childAt(middle);
          EXPECT_TRUE(hit == w || w->isAncestorOf(hit)) << name << ": a click at its middle misses it";
        }
        if (auto* button = dynamic_cast<CButton*>(wnd); button != nullptr && w->width() >= 8 && w->height() >= 8) {
          const UINT kind = button->GetButtonStyle() & 0x0F;
          if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)
            continue;
          EXPECT_GE(testing_support::MarkPixels(plat::ui::RenderToImage(button)), 10) << name << " shows no caption";
        }
      }
    }
  }
  static bool Pushed(CIMPTPChatDlg* room, UINT id) {
    auto* button = dynamic_cast<CButton*>(room->GetDlgItem(id));
    return button != nullptr && (button->GetState() & kPushed) != 0;
  }

  ScreenForTest screen{1280, 1024, 1280, 994};
  QTemporaryDir dir;
  RecordingHost host;
  IMPTPChatPlugin plugin;
  void* module = nullptr;
};

TEST_F(RoomLayoutTest, LargeRoomPanesAndButtonsAtTwoSizes) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  // The room's own gift chooser and stage.
  ASSERT_NE(room->GiftChooserPane(), nullptr);
  ASSERT_NE(room->GiftStagePane(), nullptr);
  IMPTPChat::CGiftSelectDlg& chooser = *room->GiftChooserPane();
  chooser.ShowWindow(SW_SHOW);
  IMPTPChat::CGiftShowDlg& show = *room->GiftStagePane();
  show.ShowWindow(SW_SHOW);

  struct Size {
    int w, h;
    const char* png;
  } sizes[] = {{1024, 734, "room_layout_large_1024x734.png"}, {1280, 900, "room_layout_large_1280x900.png"}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.png);
    SizeClient(room, s.w, s.h);
    const int W = s.w, H = s.h, x0 = W - 210;
    EXPECT_EQ(Where(room, room->MicListPane()), At(x0, 22, 210, 120));
    EXPECT_EQ(Where(room, room->UserListPane()), At(x0, 161, 210, H - 518));
    EXPECT_EQ(Where(room, room->ManagerListPane()), At(x0, 161, 210, H - 518));
    EXPECT_EQ(Where(room, &chooser), At(x0, H - 355, 200, 295));
    EXPECT_EQ(Item(room, 2007), At(W - 208, H - 58, 102, 25));
    EXPECT_EQ(Item(room, 2008), At(W - 104, H - 58, 102, 25));
    EXPECT_EQ(Item(room, 2006), At(W - 208, H - 31, 102, 25));
    EXPECT_EQ(Item(room, 2009), At(W - 104, H - 31, 102, 25));
    EXPECT_EQ(Item(room, 2039), At(x0, 2, 100, 20));
    EXPECT_EQ(Item(room, 2038), At(W - 108, 2, 90, 20));
    EXPECT_EQ(Item(room, 2004), At(x0, 144, 100, 17));
    EXPECT_EQ(Item(room, 2003), At(W - 108, 144, 100, 17));
    EXPECT_TRUE(room->GetDlgItem(2004)->IsWindowVisible());
    EXPECT_TRUE(room->GetDlgItem(2003)->IsWindowVisible());
    EXPECT_EQ(Where(room, room->SlotPanel(0)), At(1, 2, kWp, kHp));
    EXPECT_EQ(Where(room, room->SlotPanel(1)), At(1, 2 + kHp + 2, kWp, kHp));
    EXPECT_EQ(Where(room, room->BroadcastPane()), At(1, 2 * kHp + 6, kWp, H - 2 * kHp - 14));
    EXPECT_EQ(Item(room, 229), At(kWp + 2, 2, W - (kWp + 2) - 212, 35));
    EXPECT_TRUE(room->GetDlgItem(229)->IsWindowVisible());
    EXPECT_EQ(Where(room, &show), At(kWp + 2, 39, x0 - kWp - 4, 225));
    EXPECT_EQ(room->m_GiftShowRect, At(kWp + 2, 39, x0 - kWp - 4, 225));
    EXPECT_EQ(Where(room, room->TextChatPane()).TopLeft(), CPoint(kWp + 2, 266));
    const QImage shot = Shot(room, s.png);
    EXPECT_FALSE(shot.isNull());
    // The take button shows before any microphone is asked for; the other
    // two wait for the microphone's state.
    EXPECT_TRUE(room->GetDlgItem(2005)->IsWindowVisible());
    EXPECT_FALSE(room->GetDlgItem(2040)->IsWindowVisible());
    EXPECT_FALSE(room->GetDlgItem(2041)->IsWindowVisible());
    for (UINT id : {352u, 2006u, 2007u, 2008u, 2009u, 2038u, 2039u})
      EXPECT_TRUE(room->GetDlgItem(static_cast<int>(id))->IsWindowVisible()) << id;
    ExpectUsable(room, {&chooser});
    // The erase: the background everywhere, a frame around the text area
    // and one just outside the broadcast pane.
    std::vector<CPoint> ring, apart;
    const int bottom = H - 7;
    for (int y = 2 * kHp + 10; y < bottom - 5; y += 10) ring.push_back({0, y}), ring.push_back({kWp + 1, y});
    for (int x = 5; x < kWp; x += 10) ring.push_back({x, 2 * kHp + 5}), ring.push_back({x, bottom - 1});
    for (int x = kWp + 10; x < W - 212; x += 20) ring.push_back({x, 42});
    apart = {{100, 100}, {W - 5, 5}, {W - 100, 150}, {W - 5, H - 5}, {kWp + 40, 20}};
    ExpectFramedOnly(room, W, H, ring, apart);
    // A strip across the frames and the panes' edges.
    ExpectPartErasedAsTheWhole(room, W, H, CRect(3, H / 2 - 20, W - 7, H / 2 + 21));
  }

  // The microphone buttons carry their pictures, each its own caption.
  std::vector<QImage> mics;
  for (UINT id : {2005u, 2040u, 2041u}) {
    mics.push_back(plat::ui::RenderToImage(room->GetDlgItem(id)));
    mics.back().save(QString::fromStdString(sallivo_test::ArtefactPath(("room_mic_" + std::to_string(id) + ".png").c_str())));
    EXPECT_GE(testing_support::MarkPixels(mics.back()), 15) << id;
  }
  EXPECT_GE(testing_support::MiddleDifferences(mics[0], mics[1]), 15);
  EXPECT_GE(testing_support::MiddleDifferences(mics[0], mics[2]), 15);
  EXPECT_GE(testing_support::MiddleDifferences(mics[1], mics[2]), 15);

  // A missing button leaves its place to the next.
  SizeClient(room, 1024, 734);
  room->GetDlgItem(2007)->DestroyWindow();
  room->RecalcLayout();
  EXPECT_EQ(Item(room, 2008), At(816, 676, 102, 25));
  EXPECT_EQ(Item(room, 2006), At(920, 676, 102, 25));
  EXPECT_EQ(Item(room, 2009), At(816, 703, 102, 25));
}

TEST_F(RoomLayoutTest, LargeRoomAtTheCompactClientSizeMatchesTheFixedPlaces) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  ASSERT_NE(room->GiftChooserPane(), nullptr);
  IMPTPChat::CGiftSelectDlg& chooser = *room->GiftChooserPane();
  SizeClient(room, 1024, 734);
  EXPECT_EQ(Where(room, room->MicListPane()), CRect(814, 22, 1024, 142));
  EXPECT_EQ(Where(room, room->UserListPane()), CRect(814, 161, 1024, 377));
  EXPECT_EQ(Where(room, room->ManagerListPane()), CRect(814, 161, 1024, 377));
  EXPECT_EQ(Where(room, &chooser), CRect(814, 379, 1014, 674));
  EXPECT_EQ(Item(room, 2007).TopLeft(), CPoint(816, 676));
  EXPECT_EQ(Item(room, 2008).TopLeft(), CPoint(920, 676));
  const CRect text = Where(room, room->TextChatPane());
  EXPECT_EQ(text.TopLeft(), CPoint(202, 266));
}

TEST_F(RoomLayoutTest, TenRoomSlotsAndPanesAtTwoSizesAndTheSidePaneTabs) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_TEN, 6);
  ASSERT_NE(room, nullptr);
  // The room's own video adjust bar and ten-person gift chooser.
  ASSERT_NE(room->VideoBar(), nullptr);
  ASSERT_NE(room->TenGiftChooserPane(), nullptr);
  IMPTPChat::CVideoAdjust& bar = *room->VideoBar();
  bar.ShowWindow(SW_SHOW);
  IMPTPChat::CTenGiftSelDlg& gifts = *room->TenGiftChooserPane();
  gifts.ShowWindow(SW_HIDE);

  struct Size {
    int w, h;
    const char* png;
  } sizes[] = {{1024, 734, "room_layout_ten_1024x734.png"}, {1270, 960, "room_layout_ten_1270x960.png"}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.png);
    SizeClient(room, s.w, s.h);
    const int W = s.w, H = s.h;
    const int top = kHm + 7;
    const int gap = (W - 10 * kWs / 2 + 2) / 6;
    for (int i = 0; i < 10; ++i) {
      const int x = gap + (i % 5) * (gap + kWs);
      const int y = i < 5 ? top : top + kHs + 2;
      EXPECT_EQ(Where(room, room->SlotShow(i)), At(x, y, kWs, kHs)) << "slot " << i;
    }
    const int y0 = kHm + 2 * kHs + 11;
    EXPECT_EQ(Where(room, room->UserListPane()), At(4, y0, kWs, H - y0 - 5));
    EXPECT_EQ(Where(room, room->TextChatPane()).TopLeft(), CPoint(kWs + 8, y0 + 1));
    EXPECT_EQ(Item(room, 229).TopLeft(), CPoint(365, 5));
    EXPECT_EQ(Item(room, 352), At(W - 158 - 78, H - 30, 68, 25));
    EXPECT_EQ(Item(room, 509).TopLeft(), CPoint(W - 150, y0 - 1));
    EXPECT_EQ(Item(room, 510).TopLeft(), CPoint(W - 150 + 64 + 4, y0 - 1));
    EXPECT_EQ(Where(room, &bar).TopLeft(), CPoint(W - 150, y0 + 17));
    EXPECT_EQ(Where(room, &gifts).TopLeft(), CPoint(W - 156, y0 + 20));
    EXPECT_FALSE(Shot(room, s.png).isNull());
    for (UINT id : {2005u, 2040u, 2041u, 2039u, 2038u})
      EXPECT_FALSE(room->GetDlgItem(static_cast<int>(id))->IsWindowVisible()) << id;
    EXPECT_TRUE(room->GetDlgItem(352)->IsWindowVisible());
    ExpectUsable(room, {&bar});
    // The side panes switched: the gift chooser in the same place.
    bar.ShowWindow(SW_HIDE);
    gifts.ShowWindow(SW_SHOW);
    ExpectUsable(room, {&gifts});
    {
      // The money label holds its whole text.
      CWnd* money = gifts.GetDlgItem(IMPTPChat::IDC_TENGIFT_MONEY);
      money->SetWindowText("4321虚拟币");
      CClientDC dc(money);
      CFont* old = dc.SelectObject(money->GetFont());
      const CSize text = dc.GetTextExtent(CString("4321虚拟币"));
      dc.SelectObject(old);
      CRect label;
      money->GetClientRect(&label);
      EXPECT_GE(label.Width(), text.cx);
      // A grid lower than its three rows scrolls to the last one; a
      // person's click there chooses its gift.
      IMPTPChat::CTenAllGiftDlg& grid = gifts.m_AllGift;
      CRect inView;
      grid.GetClientRect(&inView);
      if (grid.ContentHeight() > inView.Height()) {
        EXPECT_EQ("", plat::ui::UserWheel(&grid, grid.CellWidth() / 2, inView.Height() / 2, -2));
        EXPECT_EQ(grid.ScrollY(), grid.ContentHeight() - inView.Height());
      }
      const int lastRowMiddle = 2 * grid.CellHeight() + grid.CellHeight() / 2 - grid.ScrollY();
      ASSERT_LT(lastRowMiddle, inView.Height());
      EXPECT_EQ("", plat::ui::UserClick(&grid, grid.CellWidth() / 2, lastRowMiddle));
      EXPECT_EQ(gifts.m_nSelected, 8);
      grid.ScrollTo(0);
    }
    gifts.ShowWindow(SW_HIDE);
    bar.ShowWindow(SW_SHOW);
    // A frame around the text area and one over the header strip.
    std::vector<CPoint> framed;
    for (int x = kWs + 12; x < W - 160; x += 20) framed.push_back({x, y0}), framed.push_back({x, H - 2});
    for (int y = y0 + 10; y < H - 5; y += 20) framed.push_back({kWs + 8, y}), framed.push_back({W - 159, y});
    for (int x = 370; x < W - 12; x += 20) framed.push_back({x, 1});
    ExpectFramedOnly(room, W, H, framed, {{100, 100}, {W - 5, H - 5}, {100, H - 3}, {200, 10}});
    ExpectPartErasedAsTheWhole(room, W, H, CRect(5, 2, W - 2, 40));
  }

  // The side-pane tabs: the pane changes only with the value; the pressed
  // tab is the chosen one.
  EXPECT_EQ(room->m_SidePane, 1);
  ASSERT_EQ("", plat::ui::UserClickItem(room, 510));
  EXPECT_EQ(room->m_SidePane, 2);
  EXPECT_TRUE(gifts.IsWindowVisible());
  EXPECT_FALSE(bar.IsWindowVisible());
  EXPECT_TRUE(Pushed(room, 510));
  EXPECT_FALSE(Pushed(room, 509));
  bar.ShowWindow(SW_SHOW);  // shown by someone else: a second 510 leaves it alone
  ASSERT_EQ("", plat::ui::UserClickItem(room, 510));
  EXPECT_TRUE(bar.IsWindowVisible());
  ASSERT_EQ("", plat::ui::UserClickItem(room, 509));
  EXPECT_EQ(room->m_SidePane, 1);
  EXPECT_TRUE(bar.IsWindowVisible());
  EXPECT_FALSE(gifts.IsWindowVisible());
  EXPECT_TRUE(Pushed(room, 509));
  EXPECT_FALSE(Pushed(room, 510));

  // Each tab carries its caption.
  const QImage adjust = plat::ui::RenderToImage(room->GetDlgItem(509));
  const QImage gift = plat::ui::RenderToImage(room->GetDlgItem(510));
  adjust.save(QString::fromStdString(sallivo_test::ArtefactPath("room_tab_509.png")));
  gift.save(QString::fromStdString(sallivo_test::ArtefactPath("room_tab_510.png")));
  EXPECT_GE(testing_support::MarkPixels(adjust), 15);
  EXPECT_GE(testing_support::MarkPixels(gift), 15);
  EXPECT_GE(testing_support::MiddleDifferences(adjust, gift), 15);
}

TEST_F(RoomLayoutTest, ListTabsSwitchBetweenManagersAndMembers) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  ASSERT_EQ("", plat::ui::UserClickItem(room, 2003));
  EXPECT_TRUE(room->ManagerListPane()->IsWindowVisible());
  EXPECT_FALSE(room->UserListPane()->IsWindowVisible());
  EXPECT_TRUE(Pushed(room, 2003));
  EXPECT_FALSE(Pushed(room, 2004));
  ASSERT_EQ("", plat::ui::UserClickItem(room, 2004));
  EXPECT_FALSE(room->ManagerListPane()->IsWindowVisible());
  EXPECT_TRUE(room->UserListPane()->IsWindowVisible());
  EXPECT_TRUE(Pushed(room, 2004));
  EXPECT_FALSE(Pushed(room, 2003));
}

TEST_F(RoomLayoutTest, CompactWindowKeepsItsLeastSizeWithTheFarEdgeFixed) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  ASSERT_FALSE(room->m_Compact);
  // Outside compact mode the rectangle is left as it is.
  RECT free{300, 200, 900, 600};
  room->SendMessage(WM_SIZING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&free));
  EXPECT_EQ(CRect(free), CRect(300, 200, 900, 600));

  room->ToggleCompactSize();
  ASSERT_TRUE(room->m_Compact);
  CRect window;
  room->GetWindowRect(&window);
  EXPECT_EQ(window.Width(), 1024);
  EXPECT_EQ(window.Height(), 734);

  struct Case {
    UINT side;
    RECT in;
    CRect out;
  } cases[] = {
      {WMSZ_LEFT, {400, 100, 1000, 834}, CRect(375, 100, 1000, 834)},
      {WMSZ_RIGHT, {100, 100, 724, 834}, CRect(100, 100, 725, 834)},
      {WMSZ_TOP, {100, 400, 1124, 800}, CRect(100, 294, 1124, 800)},
      {WMSZ_BOTTOMRIGHT, {100, 100, 600, 505}, CRect(100, 100, 725, 606)},
      {WMSZ_TOPLEFT, {100, 100, 725, 606}, CRect(100, 100, 725, 606)},
  };
  for (Case& c : cases) {
    room->SendMessage(WM_SIZING, c.side, reinterpret_cast<LPARAM>(&c.in));
    EXPECT_EQ(CRect(c.in), c.out) << c.side;
    // A corrected rectangle is applied at once; the last case needs none and
    // finds the window where the one before left it.
    room->GetWindowRect(&window);
    EXPECT_EQ(window, c.out) << c.side;
  }
}

TEST_F(RoomLayoutTest, FirstTitleBarRestoreAfterMinimisingOnlyRestores) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  ASSERT_EQ("", ClickCaption(room, &CLoadFileBmp::MinRect));
  EXPECT_TRUE(room->m_Minimized);
  EXPECT_TRUE(room->IsIconic());
  // The minimised window shows no title bar of ours to click: its restore
  // comes as the title bar's (lParam not 0), as the task bar gives it.
  EXPECT_EQ("hidden", ClickCaption(room, &CLoadFileBmp::MaxRect));
  room->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 1);
  EXPECT_FALSE(room->m_Minimized);
  EXPECT_FALSE(room->m_Compact);
  EXPECT_FALSE(room->IsIconic());
  ASSERT_EQ("", ClickCaption(room, &CLoadFileBmp::MaxRect));
  EXPECT_TRUE(room->m_Compact);
  CRect window;
  room->GetWindowRect(&window);
  EXPECT_EQ(window.Width(), 1024);
  EXPECT_EQ(window.Height(), 734);
  // The title bar's maximise goes back to the full-screen size; from the
  // system (lParam 0) it is the default handling.
  ASSERT_EQ("", ClickCaption(room, &CLoadFileBmp::MaxRect));
  EXPECT_FALSE(room->m_Compact);
  room->GetWindowRect(&window);
  EXPECT_EQ(window.Width(), GetSystemMetrics(SM_CXFULLSCREEN));
  EXPECT_EQ(window.Height(), GetSystemMetrics(SM_CYMAXIMIZED) - 8);
  room->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(room->m_Compact);
}

TEST_F(RoomLayoutTest, CloseWhileMinimisedLeavesTheRoom) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  ASSERT_EQ("", ClickCaption(room, &CLoadFileBmp::MinRect));
  ASSERT_TRUE(room->m_Minimized);
  host.ClearCalls();
  // Closed from the task bar's menu: the minimised window's own close box
  // cannot be clicked.
  EXPECT_EQ("hidden", ClickCaption(room, &CLoadFileBmp::CloseRect));
  room->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(host.FindPluginWindow("IMPTPCHAT", 5), nullptr);
  EXPECT_TRUE(Has(host.Calls(), "ExitRoom 5"));
}

TEST_F(RoomLayoutTest, CommandMaxRestoreTogglesOnlyTheBigRoom) {
  CIMPTPChatDlg* ten = Open(IMPTPChat::ROOM_TYPE_TEN, 6);
  ASSERT_NE(ten, nullptr);
  CRect before, after;
  ten->GetWindowRect(&before);
  // The skin's maximise/restore command: no control of the room offers it.
  EXPECT_EQ(nullptr, ten->GetDlgItem(2001));
  ten->SendMessage(WM_COMMAND, 2001, 0);
  ten->GetWindowRect(&after);
  EXPECT_FALSE(ten->m_Compact);
  EXPECT_EQ(before, after);
  ASSERT_EQ("", ClickCaption(ten, &CLoadFileBmp::CloseRect));
  ASSERT_TRUE(testing_support::WaitFor([&] { return host.FindPluginWindow("IMPTPCHAT", 6) == nullptr; }, 10000));

  CIMPTPChatDlg* large = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(large, nullptr);
  large->SendMessage(WM_COMMAND, 2001, 0);
  EXPECT_TRUE(large->m_Compact);
  large->GetWindowRect(&after);
  EXPECT_EQ(after.Width(), 1024);
  EXPECT_EQ(after.Height(), 734);
  large->SendMessage(WM_COMMAND, 2001, 0);
  EXPECT_FALSE(large->m_Compact);
}

TEST_F(RoomLayoutTest, MinimisingLeavesTheLayoutAlone) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  SizeClient(room, 1024, 734);
  const CRect text = Where(room, room->TextChatPane());
  room->m_GiftShowRect = CRect(1, 2, 3, 4);
  room->SendMessage(WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_TRUE(room->m_Minimized);
  EXPECT_EQ(Where(room, room->TextChatPane()), text);
  EXPECT_EQ(room->m_GiftShowRect, CRect(1, 2, 3, 4));
}

}  // namespace
