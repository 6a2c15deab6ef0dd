// The main menu window, the status menu, the tray icon, the unread queue's
// openers, the restart, the system settings, upload results and web commands
// of the main window. Most run on a main window of their own with recording
// openers; the face upload runs signed in to the IM server double.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/app/TalvoApp.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/chatui/controls/GfxPopupMenu.h"
#include "client/core/NuqWindow.h"
#include "client/core/UdpSession.h"
#include "client/core/UserDB.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/mainwnd/LoginFlow.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/MenuWnd.h"
#include "client/mainwnd/tests/SessionWatch.h"
#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMOptionDlg.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMMsgDlg.h"
#include "platform/sys/Path.h"
#include "platform/ui/DoubleClick.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/TrayIcon.h"
#include "testing/common/Artefacts.h"
#include "testing/common/MenuClick.h"
#include "testing/common/WaitFor.h"

namespace fs = std::filesystem;
using testing_support::WaitFor;

namespace {

constexpr DWORD kOwnUin = 10001;
const std::string kDecl = "<?xml version=\"1.0\"?>\r\n";

// The chat-room plug-in: keeps the room documents it is handed.
class RecordingChatPlugin : public HostAddin {
 public:
  std::string GetPluginClassName() override { return "CLASS_IM_PTP_CHAT_5/1/2006 1:01"; }
  void OnRcvXMLMessage(const char* xml) override {
    std::string doc = xml ? xml : "";
    if (doc.rfind(kDecl, 0) == 0) doc.erase(0, kDecl.size());
    docs.push_back(doc);
  }
  std::vector<std::string> docs;
};

// An option page that says when it goes.
class CountedPage : public IMOptionDlg {
 public:
  explicit CountedPage(int* alive) : IMOptionDlg(9001, "测试页", nullptr), alive_(alive) { ++*alive_; }
  ~CountedPage() override { --*alive_; }

 private:
  int* alive_;
};

// A plug-in that offers a new page on every call.
class PagePlugin : public HostAddin {
 public:
  std::string GetPluginClassName() override { return "CLASS_TEST_PAGES"; }
  void GetIMOptionDlg(IMOptionDlg** page) override {
    if (page) *page = new CountedPage(&alive);
  }
  int alive = 0;
};

// A plug-in with a main-menu entry: counts its menu commands.
class MenuEntryPlugin : public HostAddin {
 public:
  void OnMenuCommand() override { ++commands; }
  int commands = 0;
};

class MenuMainRoom : public CMainRoomEx {
 public:
  void AddPlugin(HostAddin* plugin) { m_Plugins.push_back(plugin); }
  HICON GetContactFaceIcon(DWORD, int, int) override { return faceIcon; }
  void ShowEventNotice(const std::string& text) override { notices.push_back(text); }
  HICON faceIcon = nullptr;
  std::vector<std::string> notices;
};

// Answers pop-up menus with a queued command and keeps every line as it was
// while the menu showed: its text, command and image.
class MenuPeek : public plat::ui::PromptAnswerer {
 public:
  struct Line {
    UINT id;
    std::string text;
    int depth;
    int image;  // the owner-drawn line's image, -1 without
  };
  // Draws the owner-drawn line of `data` on a bitmap; set by the test.
  std::function<QImage(ULONG_PTR data, int w, int h)> draw;
  QImage sheet;

  MenuPeek() : previous_(plat::ui::GetPromptAnswerer()) { plat::ui::SetPromptAnswerer(this); }
  ~MenuPeek() override { plat::ui::SetPromptAnswerer(previous_); }
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override { return plat::ui::CancelAnswer(r.type); }
  UINT AnswerPopupMenu(const plat::ui::MenuRequest& request) override {
    ++menus;
    lines.clear();
    if (draw) {
      // Each level side by side, the lines as the menu draws them.
      sheet = QImage(2 * 170, 21 * static_cast<int>(request.entries.size()), QImage::Format_ARGB32);
      sheet.fill(Qt::white);
      QPainter p(&sheet);
      int row[2] = {0, 0};
      for (const plat::ui::MenuEntry& e : request.entries) {
        if (!(e.flags & MF_OWNERDRAW) || !e.data || e.depth > 1) continue;
        p.drawImage(e.depth * 170, 21 * row[e.depth]++, draw(e.data, 170, 21));
      }
    }
    for (const plat::ui::MenuEntry& e : request.entries) {
      Line line{e.id, e.text.str(), e.depth, -1};
      if ((e.flags & MF_OWNERDRAW) && e.data) {
        const auto* record = reinterpret_cast<const GfxMenuItemData*>(e.data);
        line.text = record->text;
        line.image = record->iconIndex;
      }
      lines.push_back(line);
    }
    return std::exchange(command, 0);
  }
  int menus = 0;
  UINT command = 0;
  std::vector<Line> lines;

 private:
  plat::ui::PromptAnswerer* previous_;
};

class MainRoomMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "mainroom-menu-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(templ.data()));
    scratch_ = templ;
    fs::create_directories(scratch_ + "/data/config");
    fs::create_directories(scratch_ + "/data/10001");
    plat::SetDataRoot(scratch_ + "/data");
    setenv("TALVO_DATA_ROOT", (scratch_ + "/data").c_str(), 1);
    VernizoInit(AfxGetInstanceHandle(), 0, 0, 0);
    ASSERT_NE(0, VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()));
    CIMImageLink::InitCommResource(nullptr);
    CIMImageLink::InitPlaceResource(nullptr);
    RegisterClientResources();

    app_ = std::make_unique<CTalvoApp>();
    // A program folder of its own whose plug-ins folder is empty: the only
    // plug-ins are the ones the tests add.
    fs::create_directories(scratch_ + "/program/plugins");
    app_->m_strPath = scratch_ + "/program\\";
    ASSERT_TRUE(top_.CreateEx(0, nullptr, "frame", WS_OVERLAPPED, CRect(0, 0, 300, 600), nullptr, 0));
    main_ = new MenuMainRoom;
    ASSERT_TRUE(main_->Create(IDD_MAINROOM, &top_));
    SetDataFolder((scratch_ + "/data/10001/").c_str());
    main_->ownUser.uin = kOwnUin;
    main_->ownUser.nickname = "me";
    main_->ownUser.face = 3;
    main_->ownUser.status = 0;
    main_->faceIcon = main_->m_StatusIcons[2];
    RegisterSignInStrings();
    InitContactFolders(main_->m_ContactList);
    chat_ = new RecordingChatPlugin;
    main_->AddPlugin(chat_);
    MainRoomOpeners& o = main_->Openers();
    o.systemSettings = [this](const SettingsDialogPages& pages) {
      settingsShown.push_back(pages);
      // The pages go once the dialog has ended: their captions are read now.
      for (IMOptionDlg* page : pages.pluginPages) pageCaptions.push_back(page->GetCaption().str());
      return settingsAnswer;
    };
    o.viewPerson = [this](DWORD uin, CWnd*) { opened.push_back("profile " + std::to_string(uin)); };
    o.messageWindow = [this](NuqContact* contact, int mode, CWnd*) -> NuqWindow* {
      opened.push_back("chat " + std::to_string(contact->uin) + " " + std::to_string(mode));
      return nullptr;
    };
    o.enterBigRoom = [this](DWORD roomId, int type, CWnd*) {
      opened.push_back("big " + std::to_string(roomId) + " " + std::to_string(type));
    };
    o.enterMiniRoom = [this](DWORD roomId, CWnd*) { opened.push_back("mini " + std::to_string(roomId)); };
  }

  void TearDown() override {
    if (main_) {
      main_->DestroyWindow();
      delete main_;
    }
    if (top_.m_hWnd) top_.DestroyWindow();
    if (app_) app_->ExitInstance();
    app_.reset();
    plat::SetDataRoot("");
    unsetenv("TALVO_DATA_ROOT");
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  // A contact of folder `folder` (0 friends, 1 strangers, 2 blacklist).
  NuqContact* AddContact(DWORD uin, int folder) {
    main_->AddContactToList(uin, folder);
    return main_->findContact(uin, 0xFFFFFFFF);
  }
  void QueueFrom(DWORD peer, BYTE type) {
    auto* msg = new NuqMsg;
    msg->peer = peer;
    msg->type = type;
    msg->text = "hi";
    main_->QueueUnreadMessage(msg);
  }
  static CSize StateSize(int ubb) {
    CIMImage& picture = CIMImageLink::m_UBBResource.m_Image[ubb];
    CIMImageHelper lock(&picture);
    return CSize(picture.GetWidth() / 5, picture.GetHeight());
  }
  bool TrayIcon(NOTIFYICONDATA* out) { return plat::ui::GetTrayIcon(main_->GetSafeHwnd(), TRAY_ICON_ID, out); }

  std::string scratch_;
  std::unique_ptr<CTalvoApp> app_;
  CWnd top_;
  MenuMainRoom* main_ = nullptr;
  RecordingChatPlugin* chat_ = nullptr;
  std::vector<SettingsDialogPages> settingsShown;
  std::vector<std::string> pageCaptions;
  INT_PTR settingsAnswer = IDCANCEL;
  std::vector<std::string> opened;
};

// COLORREF 0x00BBGGRR as the image's red, green and blue.
bool SameColour(QRgb pixel, COLORREF c) {
  return qRed(pixel) == int(c & 0xFF) && qGreen(pixel) == int((c >> 8) & 0xFF) && qBlue(pixel) == int((c >> 16) & 0xFF);
}

TEST_F(MainRoomMenuTest, TheMainMenuIsDrawnWithTheSkinAndItsSystemItemOpensTheSettings) {
  CMenuWnd* menu = main_->MenuWnd();
  ASSERT_NE(nullptr, menu);
  EXPECT_FALSE(menu->IsWindowVisible());
  main_->UpdateMenuOwner();
  EXPECT_EQ("me", menu->Nick().str());

  CRect client;
  menu->GetClientRect(&client);
  EXPECT_EQ(188, client.Width());
  EXPECT_EQ(260, client.Height());
  const QImage image = plat::ui::RenderToImage(menu);
  ASSERT_FALSE(image.isNull());
  image.save(QString::fromStdString(testing_support::ArtefactPath("mainroom-menu", "main-menu.png")));
  EXPECT_TRUE(SameColour(image.pixel(0, 0), CMenuWnd::kFillColour));
  bool nickDrawn = false;
  for (int y = 8; y < 22 && !nickDrawn; ++y)
    for (int x = 50; x < 70 && !nickDrawn; ++x) nickDrawn = SameColour(image.pixel(x, y), CMenuWnd::kTextColour);
  EXPECT_TRUE(nickDrawn);

  // The places follow from the sizes of the skin's pictures.
  const CSize item = StateSize(CAFCUBBResource::IMG_MENU_BT_STAT2);
  const CSize exit = StateSize(CAFCUBBResource::IMG_MENU_BT_EXIT);
  ASSERT_GT(item.cx, 0);
  ASSERT_GT(exit.cy, 0);
  const int w1 = item.cx, h1 = item.cy, w2 = exit.cx, h2 = exit.cy;
  const struct {
    UINT id;
    int x, y, cx, cy;
  } places[] = {
      {1515, 2, 240 - 3 * h1 - h2, w1, h1},        {1501, 2, 242 - 2 * h1 - h2, w1, h1},
      {1503, 2, 244 - h1 - h2, w1, h1},            {1505, 2, 258 - h2, w2, h2},
      {1511, 186 - w1, 236 - 5 * h1 - h2, w1, h1}, {1507, 186 - w1, 238 - 4 * h1 - h2, w1, h1},
      {1508, 186 - w1, 240 - 3 * h1 - h2, w1, h1}, {1509, 186 - w1, 242 - 2 * h1 - h2, w1, h1},
      {1510, 186 - w1, 248 - h1 - h2, w1, h1},     {1506, 186 - w2, 258 - h2, w2, h2},
  };
  for (const auto& p : places) {
    CNormalBitmapButtonEx* button = menu->Button(p.id);
    ASSERT_NE(nullptr, button) << p.id;
    CRect r;
    button->GetWindowRect(&r);
    menu->ScreenToClient(&r);
    EXPECT_EQ(CRect(p.x, p.y, p.x + p.cx, p.y + p.cy), r) << p.id;
  }
  EXPECT_EQ(nullptr, menu->Button(1504));
  EXPECT_EQ(4444u, CMenuWnd::MessageOf(1504));

  // From the tray it opens above the cursor; the focus going to one of its
  // own buttons keeps it, going anywhere else hides it.
  POINT cursor{};
  ::GetCursorPos(&cursor);
  main_->ShowMainMenuAtCursor();
  EXPECT_TRUE(menu->IsWindowVisible());
  CRect placed;
  menu->GetWindowRect(&placed);
  EXPECT_EQ(cursor.y - 260, placed.top);
  if (cursor.x + 188 < ::GetSystemMetrics(SM_CXSCREEN)) {
    EXPECT_EQ(cursor.x, placed.left);
  }
  // The kit's picture buttons take no focus, so no person can move it to
  // one; the focus change is sent as the desktop's buttons would make it.
  menu->SendMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(menu->Button(1507)->GetSafeHwnd()), 0);
  EXPECT_TRUE(menu->IsWindowVisible());
  // A click on another window beside it takes the focus away.
  CWnd elsewhere;
  const int besideX = placed.right + 110 < ::GetSystemMetrics(SM_CXSCREEN) ? placed.right + 10 : placed.left - 110;
  ASSERT_TRUE(elsewhere.CreateEx(0, nullptr, "elsewhere", WS_POPUP | WS_VISIBLE,
                                 CRect(besideX, placed.top, besideX + 100, placed.top + 100), nullptr, 0));
  EXPECT_EQ("", plat::ui::UserClick(&elsewhere, 50, 50));
  EXPECT_FALSE(menu->IsWindowVisible());
  elsewhere.DestroyWindow();

  // Shown from the menu button, a click hides it and opens the settings.
  main_->ShowMainMenu();
  EXPECT_TRUE(menu->IsWindowVisible());
  menu->GetWindowRect(&placed);
  EXPECT_EQ(cursor.y - 260, placed.top);
  EXPECT_EQ("", plat::ui::UserClickItem(menu, 1508));
  EXPECT_FALSE(menu->IsWindowVisible());
  ASSERT_EQ(1u, settingsShown.size());
  EXPECT_EQ(0, settingsShown[0].startPage);
}

TEST_F(MainRoomMenuTest, PluginEntriesStandAboveTheLeftColumnWithTheirPicturesAndGrowTheMenuWhenMany) {
  CMenuWnd* menu = main_->MenuWnd();
  ASSERT_NE(nullptr, menu);
  EXPECT_EQ(0u, menu->PluginItemCount());
  const CSize item = StateSize(CAFCUBBResource::IMG_MENU_BT_STAT2);
  const CSize exit = StateSize(CAFCUBBResource::IMG_MENU_BT_EXIT);
  const int w1 = item.cx, h1 = item.cy, h2 = exit.cy;
  ASSERT_GT(h1, 0);

  // Pictures of one colour each on the key grey, which stays out.
  const QRgb colours[] = {qRgb(220, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 220)};
  auto picture = [](QRgb colour) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter p(&image);
    p.fillRect(QRect(3, 3, 10, 10), QColor(colour));
    p.end();
    auto bitmap = std::make_unique<CBitmap>();
    bitmap->Attach(plat::ui::BitmapFromImage(image));
    return bitmap;
  };
  std::vector<MenuEntryPlugin*> plugins;
  auto addPlugin = [&](const char* caption, QRgb colour) {
    auto* plugin = new MenuEntryPlugin;
    main_->AddPlugin(plugin);
    plugins.push_back(plugin);
    auto bitmap = picture(colour);
    main_->AddPluginMenuItem(caption, plugin, 1, bitmap.get(), RGB(192, 192, 192));
  };
  addPlugin("视频特效", colours[0]);
  addPlugin("语音视频聊天", colours[1]);
  // Asked again (texts reloaded): still one entry, with the first picture.
  main_->AddPluginMenuItem("again", plugins[0], 1, picture(colours[2]).get(), RGB(192, 192, 192));
  ASSERT_EQ(2u, menu->PluginItemCount());

  // Two fit in the column: the menu keeps its size and its own items.
  main_->ShowMainMenu();
  CRect client;
  menu->GetClientRect(&client);
  EXPECT_EQ(CSize(188, 260), client.Size());
  auto placeOf = [&](CWnd* button) {
    CRect r;
    button->GetWindowRect(&r);
    menu->ScreenToClient(&r);
    return r;
  };
  const char* captions[] = {"视频特效", "语音视频聊天"};
  for (size_t i = 0; i < 2; ++i) {
    CString caption;
    menu->PluginButton(i)->GetWindowText(caption);
    EXPECT_EQ(captions[i], caption.str());
    const int y = 44 + static_cast<int>(i) * (h1 + 2);
    EXPECT_EQ(CRect(2, y, 2 + 182 - w1, y + h1), placeOf(menu->PluginButton(i))) << i;
  }
  EXPECT_EQ(CRect(2, 240 - 3 * h1 - h2, 2 + w1, 240 - 2 * h1 - h2), placeOf(menu->Button(1515)));
  const QImage image = plat::ui::RenderToImage(menu);
  ASSERT_FALSE(image.isNull());
  image.save(QString::fromStdString(testing_support::ArtefactPath("mainroom-menu", "main-menu-plugins.png")));
  EXPECT_EQ(QSize(188, 260), image.size());
  // Each picture at the entry's left, its caption beside it.
  for (size_t i = 0; i < 2; ++i) {
    const CRect r = placeOf(menu->PluginButton(i));
    const QRgb seen = image.pixel(r.left + 6 + 8, r.top + r.Height() / 2);
    EXPECT_EQ(colours[i], qRgb(qRed(seen), qGreen(seen), qBlue(seen))) << i;
    // The caption's strokes in the menu's text colour (smoothed at their edges).
    int strokes = 0;
    for (int x = r.left + 29; x < r.right - 4; ++x) {
      for (int y = r.top + 2; y < r.bottom - 2; ++y) {
        const QRgb p = image.pixel(x, y);
        const COLORREF c = CMenuWnd::kTextColour;
        strokes += std::abs(qRed(p) - int(c & 0xFF)) < 40 && std::abs(qGreen(p) - int((c >> 8) & 0xFF)) < 40 &&
                   std::abs(qBlue(p) - int((c >> 16) & 0xFF)) < 40;
      }
    }
    EXPECT_GT(strokes, 20) << i;
  }

  // A click hides the menu and reaches the entry's plug-in alone.
  EXPECT_EQ("", plat::ui::UserClickItem(menu, static_cast<int>(ID_PLUGIN_MENU_FIRST + 1)));
  EXPECT_FALSE(menu->IsWindowVisible());
  EXPECT_EQ(0, plugins[0]->commands);
  EXPECT_EQ(1, plugins[1]->commands);

  // More than the column holds: the menu grows by what they lack, and its
  // own items move down with its foot.
  for (int i = 0; i < 5; ++i) addPlugin("more", colours[2]);
  ASSERT_EQ(7u, menu->PluginItemCount());
  const int lack = std::max(0, 7 * (h1 + 2) - (236 - 3 * h1 - h2 - 44));
  ASSERT_GT(lack, 0);
  menu->GetClientRect(&client);
  EXPECT_EQ(CSize(188, 260 + lack), client.Size());
  EXPECT_EQ(CRect(2, 240 - 3 * h1 - h2 + lack, 2 + w1, 240 - 2 * h1 - h2 + lack), placeOf(menu->Button(1515)));
  EXPECT_LE(placeOf(menu->PluginButton(6)).bottom, 236 - 3 * h1 - h2 + lack);
  EXPECT_EQ(260 + lack, plat::ui::RenderToImage(menu).height());
  // Shown from the menu button it stands with its foot at the cursor.
  POINT cursor{};
  ::GetCursorPos(&cursor);
  main_->ShowMainMenu();
  CRect placed;
  menu->GetWindowRect(&placed);
  EXPECT_EQ(cursor.y - 260 - lack, placed.top);
}

TEST_F(MainRoomMenuTest, TheStatusMenuListsTheRepliesCutAndMarksTheOneInUse) {
  const std::string twenty = "12345678901234567890";
  std::string replies = twenty + "\r\n" + twenty + "X\r\n";
  for (int i = 2; i < 11; ++i) replies += "reply " + std::to_string(i) + "\r\n";
  std::ofstream(scratch_ + "/data/10001/autoreply.txt", std::ios::binary) << replies;
  main_->options.flags |= OF_AUTO_REPLY;
  main_->options.autoReplyText = "reply 2";

  MenuPeek peek;
  peek.draw = [this](ULONG_PTR data, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    CBitmap bitmap;
    bitmap.Attach(plat::ui::BitmapFromImage(image));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_MENU;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = 0;
    dis.hDC = dc.m_hDC;
    dis.rcItem = CRect(0, 0, w, h);
    dis.itemData = data;
    main_->SendMessage(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    dc.SelectObject(old);
    return static_cast<HBITMAP>(bitmap.GetSafeHandle())->image.copy();
  };
  main_->ShowStatusMenu(100, 100, TPM_BOTTOMALIGN);
  ASSERT_EQ(1, peek.menus);
  peek.sheet.save(QString::fromStdString(testing_support::ArtefactPath("mainroom-menu", "status-menu.png")));
  peek.draw = nullptr;
  std::vector<std::pair<UINT, std::string>> top, away;
  std::vector<int> awayImages;
  for (const MenuPeek::Line& line : peek.lines) {
    if (line.depth == 0) top.emplace_back(line.id, line.text);
    if (line.depth == 1) {
      away.emplace_back(line.id, line.text);
      awayImages.push_back(line.image);
    }
  }
  ASSERT_EQ(7u, top.size());
  const char* topTexts[] = {"上线", " 离开", "隐身", "离线", "个人设定", "用户网络选择", "退出"};
  const UINT topIds[] = {32808, 0, 32806, 32807, 32792, 32825, 57665};
  for (size_t i = 0; i < top.size(); ++i) {
    EXPECT_EQ(topTexts[i], top[i].second) << i;
    if (i != 1) {
      EXPECT_EQ(topIds[i], top[i].first) << i;
    }
  }
  ASSERT_EQ(13u, away.size());
  EXPECT_EQ(std::make_pair(40000u, twenty), away[0]);
  EXPECT_EQ(std::make_pair(40001u, twenty + "..."), away[1]);
  EXPECT_EQ(std::make_pair(40010u, std::string("reply 10")), away[10]);
  EXPECT_EQ(std::make_pair(32805u, std::string("无消息回复")), away[11]);
  EXPECT_EQ(std::make_pair(32804u, std::string("自定义")), away[12]);
  // The reply in use has its own mark, the others and "no reply" another,
  // "custom" none.
  EXPECT_NE(awayImages[2], awayImages[0]);
  EXPECT_GE(awayImages[2], 0);
  for (int i : {0, 1, 3, 10, 11}) EXPECT_EQ(awayImages[0], awayImages[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(-1, awayImages[12]);

  // Without automatic replies on, "no reply" carries the mark of the one in use.
  main_->options.flags &= ~OF_AUTO_REPLY;
  main_->ShowStatusMenu(100, 100, TPM_BOTTOMALIGN);
  std::vector<int> images;
  for (const MenuPeek::Line& line : peek.lines)
    if (line.depth == 1) images.push_back(line.image);
  ASSERT_EQ(13u, images.size());
  EXPECT_NE(images[0], images[11]);
  EXPECT_EQ(images[0], images[2]);

  // The eleventh reply shows but does nothing when chosen.
  main_->options.flags |= OF_AUTO_REPLY;
  peek.command = 40010;
  main_->ShowStatusMenu(100, 100, TPM_BOTTOMALIGN);
  testing_support::PumpFor(50);
  EXPECT_EQ("reply 2", main_->options.autoReplyText);
  EXPECT_EQ(0u, main_->ownUser.status);
}

TEST_F(MainRoomMenuTest, TheTrayIconFollowsItsOptionAndShowsTheNumber) {
  main_->options.flags &= ~OF_TASKBAR_ICON;
  main_->ApplyTrayAndListOptions();
  NOTIFYICONDATA data;
  EXPECT_FALSE(TrayIcon(&data));
  main_->UpdateTrayIcon();
  EXPECT_FALSE(TrayIcon(&data));
  // Animation and blink have nothing to change.
  main_->TrayAnimateTick();
  main_->TrayBlinkTick();
  EXPECT_FALSE(TrayIcon(&data));

  main_->options.flags |= OF_TASKBAR_ICON;
  main_->ApplyTrayAndListOptions();
  ASSERT_TRUE(TrayIcon(&data));
  EXPECT_STREQ("Xolva 10001", data.szTip);
  EXPECT_EQ(WM_IM_TRAYNOTIFY, data.uCallbackMessage);
  EXPECT_EQ(main_->m_StatusIcons[0], data.hIcon);

  // The connecting animation runs through the first three status pictures.
  std::vector<HICON> frames;
  for (int i = 0; i < 4; ++i) {
    main_->TrayAnimateTick();
    ASSERT_TRUE(TrayIcon(&data));
    frames.push_back(data.hIcon);
  }
  EXPECT_EQ(frames[0], frames[3]);
  EXPECT_NE(frames[0], frames[1]);
  EXPECT_NE(frames[1], frames[2]);

  // Before a log-in there is none.
  main_->ownUser.uin = 0;
  main_->UpdateTrayIcon();
  EXPECT_FALSE(TrayIcon(&data));
}

TEST_F(MainRoomMenuTest, TheBlinkAlternatesTheSendersFaceAndTheBlankIcon) {
  main_->options.flags |= OF_TASKBAR_ICON;
  main_->ApplyTrayAndListOptions();
  AddContact(10002, 0);
  QueueFrom(10002, 0);
  NOTIFYICONDATA data;
  std::vector<HICON> shown;
  for (int i = 0; i < 4; ++i) {
    main_->TrayBlinkTick();
    ASSERT_TRUE(TrayIcon(&data));
    shown.push_back(data.hIcon);
  }
  ASSERT_NE(nullptr, main_->faceIcon);
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_EQ(shown[0], shown[2]);
  EXPECT_EQ(shown[1], shown[3]);
  for (HICON icon : shown) EXPECT_TRUE(icon == main_->faceIcon || icon == main_->m_BlankIcon);

  // A sender that is no contact: no icon at all.
  main_->pendingMessages.front()->peer = 55555;
  main_->TrayBlinkTick();
  ASSERT_TRUE(TrayIcon(&data));
  EXPECT_EQ(nullptr, data.hIcon);
}

TEST_F(MainRoomMenuTest, ATrayDoubleClickOpensTheNextUnreadAndNeverTheStatusMenu) {
  MenuPeek peek;
  AddContact(10002, 0);
  QueueFrom(10002, 0);
  main_->SendMessage(WM_IM_TRAYNOTIFY, TRAY_ICON_ID, WM_LBUTTONDOWN);
  EXPECT_EQ(1, main_->SendMessage(WM_IM_TRAYNOTIFY, TRAY_ICON_ID, WM_LBUTTONDBLCLK));
  ASSERT_EQ(1u, opened.size());
  EXPECT_EQ("chat 10002 0", opened[0]);
  EXPECT_FALSE(WaitFor([&] { return peek.menus > 0; }, ::GetDoubleClickTime() + 300));

  // A single press opens the status menu once a double click can no longer come.
  main_->SendMessage(WM_IM_TRAYNOTIFY, TRAY_ICON_ID, WM_LBUTTONDOWN);
  EXPECT_TRUE(WaitFor([&] { return peek.menus == 1; }, ::GetDoubleClickTime() + 3000));

  // Other icons, and any icon before the own number is known, are ignored.
  EXPECT_EQ(0, main_->SendMessage(WM_IM_TRAYNOTIFY, 77, WM_LBUTTONDBLCLK));
  main_->ownUser.uin = 0;
  EXPECT_EQ(0, main_->SendMessage(WM_IM_TRAYNOTIFY, TRAY_ICON_ID, WM_LBUTTONDBLCLK));
  EXPECT_EQ(1u, opened.size());
}

TEST_F(MainRoomMenuTest, OpeningAConversationFollowsTheFolderShown) {
  NuqContact* friendly = AddContact(10002, 0);
  NuqContact* blocked = AddContact(10003, 2);
  ASSERT_TRUE(friendly && blocked);

  // A type-6 message of a friend goes and nothing opens.
  main_->m_ContactList.SetSelFolder(0);
  QueueFrom(10002, 6);
  main_->OpenConversation(friendly);
  EXPECT_TRUE(main_->pendingMessages.empty());
  EXPECT_TRUE(opened.empty());

  // A friend's message opens the conversation with it.
  QueueFrom(10002, 0);
  main_->OpenConversation(friendly);
  ASSERT_EQ(1u, opened.size());
  EXPECT_EQ("chat 10002 0", opened[0]);
  EXPECT_EQ(friendly, main_->m_pSelectedContact);

  // From the blacklist folder the profile opens, the message stays queued.
  main_->m_ContactList.SetSelFolder(2);
  QueueFrom(10003, 0);
  main_->OpenConversation(blocked);
  ASSERT_EQ(2u, opened.size());
  EXPECT_EQ("profile 10003", opened[1]);
  EXPECT_EQ(1u, main_->pendingMessages.size());

  // A system message that came before the profile was opened is found behind
  // the message put back at the front.
  for (NuqMsg* msg : main_->pendingMessages) delete msg;
  main_->pendingMessages.clear();
  main_->Openers().systemMessage = [this](NuqMsg* msg, CWnd*) {
    opened.push_back("system " + std::to_string(msg->peer));
    delete msg;
  };
  QueueFrom(SYSTEM_UIN, 0);
  QueueFrom(10003, 0);
  main_->OpenConversation(blocked);
  ASSERT_EQ(3u, opened.size());
  ASSERT_EQ(2u, main_->pendingMessages.size());
  EXPECT_EQ(10003u, main_->pendingMessages.front()->peer);
  main_->OpenNextUnread();
  ASSERT_EQ(4u, opened.size());
  EXPECT_EQ("system " + std::to_string(SYSTEM_UIN), opened[3]);
  ASSERT_EQ(1u, main_->pendingMessages.size());
  EXPECT_EQ(10003u, main_->pendingMessages.front()->peer);

  // Nothing unread: the next-unread opener shows the main window instead.
  for (NuqMsg* msg : main_->pendingMessages) delete msg;
  main_->pendingMessages.clear();
  main_->OpenNextUnread();
  EXPECT_EQ(4u, opened.size());
}

TEST_F(MainRoomMenuTest, RestartAsksOnceThenStartsTheProgramAgain) {
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  bool confirmationOpen = false;
  answers.QueueDialog([&](CDialog* dlg) {
    confirmationOpen = main_->ExitConfirmation() != nullptr;
    main_->ConfirmRestart();  // already asking: nothing more
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDOK));
  });
  // The main menu's restart picture, the menu opened by its button.
  top_.ShowWindow(SW_SHOW);
  main_->ShowWindow(SW_SHOW);
  auto restart = [&] {
    ASSERT_EQ("", plat::ui::UserClickItem(main_, IDC_MAIN_MENU));
    ASSERT_NE(nullptr, main_->MenuWnd());
    ASSERT_EQ("", plat::ui::UserClickItem(main_->MenuWnd(), 1506));
  };
  restart();
  EXPECT_TRUE(confirmationOpen);
  EXPECT_EQ(nullptr, main_->ExitConfirmation());
  ASSERT_EQ(1u, answers.Dialogs().size());
  EXPECT_EQ(CIMMsgDlg::kTemplateId, answers.Dialogs()[0]);
  ASSERT_EQ(1u, shell.Requests().size());
  const plat::ui::ShellRequest run = shell.Requests()[0];
  EXPECT_EQ("open", run.verb.str());
  EXPECT_EQ(fs::canonical("/proc/self/exe").string(), run.target);
  EXPECT_EQ(SW_SHOWNORMAL, run.show);

  // "No" does nothing more.
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)); });
  restart();
  EXPECT_EQ(2u, answers.Dialogs().size());
  EXPECT_EQ(1u, shell.Requests().size());
}

TEST_F(MainRoomMenuTest, TheSettingsShowTheBuiltInPagesThenThePluginsAndSaveOnlyOnOk) {
  const std::string sysCfg = scratch_ + "/data/config/sys.cfg";
  main_->ShowSettingsDialog(0);
  ASSERT_EQ(1u, settingsShown.size());
  const std::vector<std::string> builtIn = {"参数设置", "回复设置", "声音设置", "音频设置", "视频设置"};
  EXPECT_EQ(builtIn, settingsShown[0].builtInCaptions);
  EXPECT_TRUE(settingsShown[0].pluginPages.empty());
  EXPECT_EQ("系统设置(程序版本:2.0.1.8)", settingsShown[0].caption);
  EXPECT_EQ("设置", settingsShown[0].heading);
  // Cancelled: nothing saved.
  NuqOption stored;
  EXPECT_FALSE(LoadOptionRecord(stored));
  EXPECT_FALSE(fs::exists(sysCfg));

  auto* plugin = new PagePlugin;
  main_->AddPlugin(plugin);
  // "自定义..." chosen in the status menu a click on the status button opens:
  // the menu shows for real, its away line is clicked and then the last line
  // of the sub-menu that opens.
  top_.ShowWindow(SW_SHOW);
  main_->ShowWindow(SW_SHOW);
  {
    QMenu* status = nullptr;
    std::vector<std::string> clicks;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
      auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!shown || clicks.size() >= 2) return;
      if (!status) {
        status = shown;
        clicks.push_back(testing_support::ClickMenuLine(shown, 1));
      } else if (shown != status) {
        int lines = 0;
        for (QAction* a : shown->actions()) lines += !a->isSeparator() && a->isVisible();
        EXPECT_EQ(ID_AWAY_CUSTOM, shown->actions().back()->data().toUInt());
        clicks.push_back(testing_support::ClickMenuLine(shown, lines - 1));
      }
    });
    person.start(10);
    ASSERT_EQ("", plat::ui::UserClickItem(main_, IDC_MAIN_STATUS));
    EXPECT_EQ((std::vector<std::string>{"", ""}), clicks);
    // The line's command comes posted.
    ASSERT_TRUE(testing_support::WaitFor([&] { return settingsShown.size() == 2; }));
  }
  ASSERT_EQ(2u, settingsShown.size());
  EXPECT_EQ(1, settingsShown[1].startPage);
  ASSERT_EQ(1u, settingsShown[1].pluginPages.size());
  EXPECT_EQ(std::vector<std::string>{"测试页"}, pageCaptions);
  EXPECT_EQ(0, plugin->alive);  // deleted after a cancel

  settingsAnswer = IDOK;
  main_->options.flags = OF_TASKBAR_ICON | OF_SOUNDS;
  // "系统设置" of the main menu its button opens.
  ASSERT_EQ("", plat::ui::UserClickItem(main_, IDC_MAIN_MENU));
  ASSERT_EQ("", plat::ui::UserClickItem(main_->MenuWnd(), 1508));
  ASSERT_EQ(3u, settingsShown.size());
  EXPECT_EQ(0, settingsShown[2].startPage);
  EXPECT_EQ(0, plugin->alive);  // and after OK
  ASSERT_TRUE(LoadOptionRecord(stored));
  EXPECT_EQ(OF_TASKBAR_ICON | OF_SOUNDS, stored.flags);
  EXPECT_TRUE(fs::exists(sysCfg));
}

TEST_F(MainRoomMenuTest, AScreenshotUploadReachesTheChatRoomPluginOfAnEnteredRoom) {
  auto* record = new RoomRecord;
  record->roomId = 4000123;
  record->roomType = 2;
  record->entered = 1;
  ASSERT_TRUE(main_->addRoomRecord(record));
  const std::string reply =
      "<?xml version=\"1.0\"?>\r\n<UPLOADIMAGE><UIN>10001</UIN><ROOMID>4000123</ROOMID><TYPE>2</TYPE>"
      "<MSGCODE>0</MSGCODE><IMAGEURL>http://127.0.0.1/up/a.jpg</IMAGEURL></UPLOADIMAGE>";
  EXPECT_EQ(0, main_->SendMessage(WM_IM_UPLOADRESULT, 0, reinterpret_cast<LPARAM>(reply.c_str())));
  ASSERT_EQ(1u, chat_->docs.size());
  EXPECT_EQ(
      "<SENDSCREENRESULT><RoomID>4000123</RoomID><MSGCODE>0</MSGCODE><UPURL>http://127.0.0.1/up/a.jpg</UPURL>"
      "</SENDSCREENRESULT>",
      chat_->docs[0].substr(0, chat_->docs[0].find_last_not_of("\r\n") + 1));

  // A room left meanwhile, an unknown type, a broken text, no text: dropped.
  const std::string others[] = {
      "<UPLOADIMAGE><ROOMID>77</ROOMID><TYPE>1</TYPE><IMAGEURL>x</IMAGEURL></UPLOADIMAGE>",
      "<UPLOADIMAGE><ROOMID>4000123</ROOMID><TYPE>5</TYPE><IMAGEURL>x</IMAGEURL></UPLOADIMAGE>",
      "<UPLOADIMAGE><ROOMID>4000123</ROOMID><TYPE>2</TYPE>",
  };
  for (const std::string& text : others)
    main_->SendMessage(WM_IM_UPLOADRESULT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  main_->SendMessage(WM_IM_UPLOADRESULT, 0, 0);
  EXPECT_EQ(1u, chat_->docs.size());
}

TEST_F(MainRoomMenuTest, AWebCommandEntersTheRoomItNames) {
  const struct {
    const char* doc;
    DWORD status;
    const char* entered;  // "" for nothing
  } cases[] = {
      {"<SERVERINFORMATION><AppType>IM</AppType><CommandType>bigstart</CommandType><RoomID>0</RoomID>"
       "</SERVERINFORMATION>", 0, ""},
      {"<SERVERINFORMATION><AppType>IM</AppType><CommandType>bigstart</CommandType><RoomID>123</RoomID>"
       "<RoomName>r</RoomName></SERVERINFORMATION>", 0, "big 123 2"},
      {"<S><AppType>IM</AppType><CommandType>tenstart</CommandType><RoomID>456</RoomID></S>", 2, "mini 456"},
      {"<S><AppType>im</AppType><CommandType>bigstart</CommandType><RoomID>123</RoomID></S>", 0, ""},
      {"<S><AppType>IM</AppType><CommandType>bigstart</CommandType><RoomID>123</RoomID></S>", 1, ""},
      {"<S><AppType>IM</AppType><CommandType>start</CommandType><RoomID>123</RoomID></S>", 0, ""},
      {"<S><AppType>IM</AppType><CommandType>bigstart</CommandType><RoomID>123</RoomID>", 0, ""},
  };
  for (const auto& c : cases) {
    opened.clear();
    main_->ownUser.status = c.status;
    main_->HandleWebCommand(c.doc, nullptr);
    EXPECT_EQ(c.doc, main_->LastWebCommand().str());
    const std::string got = opened.empty() ? "" : opened.front();
    EXPECT_EQ(c.entered, got) << c.doc;
    // Entry dialogs the recorders did not register leave nothing to close.
  }
}

TEST(ProductVersionTextTest, CommasBecomeDotsBlanksGoAndTheTextEndsAt29) {
  EXPECT_EQ("2.0.1.8", CMainRoomEx::FormatProductVersion("2, 0, 1, 8").str());
  EXPECT_EQ("1.2.0.5", CMainRoomEx::FormatProductVersion("1, 2, 0, 5").str());
  const std::string longOne = "1234567890, 1234567890, 1234567890, 1234567890";
  EXPECT_EQ("1234567890.1234567890.1234567", CMainRoomEx::FormatProductVersion(longOne).str());
  CString version;
  ASSERT_TRUE(CMainRoomEx::GetClientVersion(&version));
  EXPECT_EQ("2.0.1.8", version.str());
}

// Signed in: the own face's upload while the personal settings are closed.
class MainRoomFaceUploadTest : public talvo_test::TalvoFixture {
 protected:
  void SetUp() override { StartWorld("127.0.36.1"); }
  // The face value at the end of a profile update: its last two bytes before
  // the cipher's zero padding.
  static WORD FaceOf(const imserver::Request& update) {
    size_t end = update.body.size();
    while (end > 0 && update.body[end - 1] == 0) --end;
    if (end < 2) return 0;
    return static_cast<WORD>(update.body[end - 2] << 8 | update.body[end - 1]);
  }
};

TEST_F(MainRoomFaceUploadTest, ASuccessfulUploadMovesTheFaceOnAVersionAndTellsTheServer) {
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  talvo_test::LetTheFrameRun(answers);
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });
  std::vector<WORD> faces;
  int phase = 0;
  auto upload = [](int code) {
    const std::string reply = "<?xml version=\"1.0\"?>\r\n<UPLOADIMAGE><UIN>10001</UIN><ROOMID>0</ROOMID><TYPE>16</TYPE>"
                              "<MSGCODE>" + std::to_string(code) + "</MSGCODE><IMAGEURL>u</IMAGEURL></UPLOADIMAGE>";
    g_pMainRoom->SendMessage(WM_IM_UPLOADRESULT, 0, reinterpret_cast<LPARAM>(reply.c_str()));
  };
  talvo_test::SessionWatch watch(app, [&] {
    if (!g_pMainRoom || !g_pMainRoom->IsLoggedIn()) return false;
    if (phase == 0) {
      g_pMainRoom->ownUser.faceFlags = 4;
      upload(0);
      faces.push_back(g_pMainRoom->ownUser.faceFlags);
      upload(5);  // a failed upload changes nothing
      faces.push_back(g_pMainRoom->ownUser.faceFlags);
      phase = 1;
      return false;
    }
    if (phase == 1) {
      if (RequestsOf(UDP_UPDATE_MY_INFO).size() < 1) return false;
      g_pMainRoom->ownUser.faceFlags = 0xFFFF;
      upload(0);
      faces.push_back(g_pMainRoom->ownUser.faceFlags);
      phase = 2;
      return false;
    }
    return RequestsOf(UDP_UPDATE_MY_INFO).size() >= 2;
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut()) << "phase " << phase;
  EXPECT_EQ((std::vector<WORD>{7, 7, 1}), faces);
  const auto updates = RequestsOf(UDP_UPDATE_MY_INFO);
  ASSERT_EQ(2u, updates.size());
  EXPECT_EQ(7, FaceOf(updates[0]));
  EXPECT_EQ(1, FaceOf(updates[1]));
}

}  // namespace
