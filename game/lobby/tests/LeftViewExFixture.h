// The lobby main window signed in on the main-server double, with room
// doubles to enter, for the tests of the left pane (tree and room face).
#pragma once

#include "game/lobby/LeftViewEx.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/ItemShop.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/MessageHistory.h"
#include "game/lobby/WaitConnectRoomDlg.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/SignedInWindow.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/Tick.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"

using testing_support::PumpFor;
using testing_support::WaitFor;

namespace leftviewtest {

// Shared by the account that SetUp adds and the values Start hands out. Both read the same
// constants, so the sign-in keeps matching when one is changed.
constexpr uint32_t kUin = 10001;
constexpr char kPassword[] = "0123456789abcdef0123456789abcdef";
constexpr BYTE kMachineId[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
// Held without a trailing slash; SetUp adds one when it writes the site to config.ini. It is a
// loopback host, so requests to it stay on this machine.
constexpr char kSite[] = "http://127.0.158.250";

using Bytes = std::vector<uint8_t>;

// Stores the low `width` bytes of v, lowest first, and grows the buffer with zeros when the field
// ends past it: 0x1234 with width 2 at offset 4 puts 34 at 4 and 12 at 5. Keep width at 4 or less,
// because v has only 32 bits to shift.
inline void PutLe(Bytes& b, size_t at, uint32_t v, int width) {
  if (b.size() < at + width) b.resize(at + width, 0);
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Writes no terminator and does not clip. The text ends in a zero only if the byte after it is
// still zero, and a text longer than its field runs into the next one.
inline void PutText(Bytes& b, size_t at, const std::string& text) {
  if (b.size() < at + text.size()) b.resize(at + text.size(), 0);
  std::copy(text.begin(), text.end(), b.begin() + static_cast<long>(at));
}
// A message of `size` bytes with its header.
inline Bytes Msg(uint16_t id, size_t size) {
  Bytes b(size, 0);
  // The length counts the header itself and has two bytes, so size must be from 4 to 65535.
  PutLe(b, 0, static_cast<uint32_t>(size), 2);
  PutLe(b, 2, id, 2);
  return b;
}

// A 234-byte web activity: caption, address, group.
inline Bytes Activity(const std::string& caption, const std::string& address, uint32_t group) {
  Bytes r(kActivityRecordSize, 0);
  // The caption has bytes 0 to 29, the address 30 to 229 and the group 230 to 233. A caption of at
  // most 29 bytes keeps a zero before the address.
  PutText(r, 0, caption);
  PutText(r, 30, address);
  PutLe(r, 230, group, 4);
  return r;
}
// The flags take bytes 4 to 7 and the records follow from 8, so `bytes` can be several Activity
// results joined together. One record gives a message of 8 + 234 = 242 bytes.
inline Bytes ActivityPart(uint32_t flags, const Bytes& bytes) {
  Bytes m = Msg(MSG_CS_ACTIVITY_LIST, 8 + bytes.size());
  PutLe(m, 4, flags, 4);
  std::copy(bytes.begin(), bytes.end(), m.begin() + 8);
  return m;
}

// Counts pixels whose red, green and blue add up to less than 450. The red icon from Install (200
// + 30 + 30 = 260) counts, a grey of 150 each does not. QRect's bottom and right are inclusive,
// hence the <= in both loops.
inline int Dark(const QImage& img, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      n += c.red() + c.green() + c.blue() < 450;
    }
  return n;
}

class LeftViewExTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    // The build's given files (skins, the click wave); the cases' own files
    // and what the lobby writes in the scratch folder.
    plat::SetProgramFolder("");
    // A fixed screen keeps the layout independent of the machine that runs the tests; TearDown
    // lifts it again.
    const RECT screen{0, 0, 1100, 760};
    plat::ui::SetScreenForTests(&screen, &screen);
    skin_.Load();
    Write("Lobby/config.ini", std::string("[Web]\r\nSite=") + kSite + "/\r\n");
    connection_ = std::make_unique<CCharServerConnection>();
    connection_->SetMacAddress(kMachineId);
    // One store is shared by the main double and each room double, so the account added here is
    // known to them all.
    accounts_ = std::make_shared<gameserver::AccountStore>();
    gameserver::Account a;
    a.uin = kUin;
    a.password = kPassword;
    a.nickname = "小明";
    accounts_->Add(a);
  }
  void TearDown() override {
    // The services and the flag below are global and outlive the fixture, so they are reset here
    // to keep one case from affecting the next.
    GetLobbyServices() = LobbyServices{};
    g_bItemDlgOpened = false;
    for (auto& room : rooms_) room->Stop();
    // Null when a case never called StartDouble.
    if (double_) double_->Stop();
    connection_.reset();
    plat::ui::SetScreenForTests(nullptr, nullptr);
    LobbyScratch::TearDown();
  }

  // The game table (before the window loads it) and the main double.
  void StartDouble(const char* ip, const std::string& games) {
    // A failed assertion below leaves only this method: the server list is then not written and
    // the calling test runs on unless it checks for the failure.
    Write("Lobby/game.ini", "[GameInfo]\r\n" + games);
    double_ = std::make_unique<gameserver::MainServerDouble>(accounts_);
    ASSERT_TRUE(double_->Start(ip));
    Write("Lobby/serverlist.ini", std::string("[ServerList]\r\nServer_Name_0=a\r\nServer_Address_0=") + ip + "\r\n");
  }

  // Call StartDouble first, since the room is registered with double_. The fixture owns the room;
  // the returned pointer stays good when more rooms are added, because the vector moves only the
  // unique_ptrs. A failed start is reported but the pointer is still returned.
  gameserver::RoomServerDouble* StartRoom(const char* ip, BYTE game, BYTE room, const std::string& name,
                                          uint16_t version, uint32_t matchId = 0, uint8_t scoringUnit = 0) {
    gameserver::RoomConfig config;
    config.matchId = matchId;
    config.scoringUnit = scoringUnit;
    config.gameId = game;
    config.roomId = room;
    config.name = name;
    config.desks = 2;
    config.chairs = 4;
    config.requiredVersion = version;
    rooms_.push_back(std::make_unique<gameserver::RoomServerDouble>(accounts_, config));
    EXPECT_TRUE(rooms_.back()->Start(ip));
    double_->AddRoom(*rooms_.back());
    return rooms_.back().get();
  }

  // The stamped module as game `module` (version 3).
  void Install(const std::string& module) {
    // The module name is used for the folder, the library, the ini and the picture alike: "abc"
    // gives abc/libabc.so, abc/abc.ini and abc/abc.png. Installing the same name twice overwrites
    // the files.
    std::filesystem::create_directories(root_ / module);
    std::filesystem::copy_file(STAMPED_GAME_MODULE, root_ / module / ("lib" + module + ".so"),
                               std::filesystem::copy_options::overwrite_existing);
    Write(module + "/" + module + ".ini", "[Game]\r\n");
    // The picture the tree shows for the installed game.
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(200, 30, 30));
    ASSERT_TRUE(icon.save(QString::fromStdString((root_ / module / (module + ".png")).string()), "PNG"));
  }

  GameStartValues Start() {
    GameStartValues s;
    s.uin = kUin;
    s.password = kPassword;
    return s;
  }

  // Runs the window modally; `body` runs once it shows signed in and ends it.
  INT_PTR Run(CLudoraDlg& dlg, const std::function<void(CLudoraDlg&)>& body) {
    return lobbytest::RunSignedIn(dlg, global_, body, true);
  }

  // Direct children only, in sibling order; empty when the item has none.
  std::vector<HTREEITEM> Children(CLeftViewEx* view, HTREEITEM parent) {
    std::vector<HTREEITEM> items;
    CSkinTreeCtrl& tree = view->GetSkinTree();
    for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c)) items.push_back(c);
    return items;
  }
  std::string Text(CLeftViewEx* view, HTREEITEM item) { return std::string(view->GetSkinTree().GetItemText(item)); }

  // A person's click (or double-click) on an item's label.
  std::string ClickItem(CLeftViewEx* view, HTREEITEM item, bool twice = false, bool right = false) {
    CSkinTreeCtrl& tree = view->GetSkinTree();
    // Scrolls to the item and opens its parents first, as an item out of view has no usable
    // rectangle to click.
    tree.EnsureVisible(item);
    CRect r;
    if (!tree.GetItemRect(item, &r, TRUE)) return "not shown";
    // Four pixels in from the label's left edge, at mid-height, lands on the text and not on the
    // icon or expander. UserClick takes `right` before `twice`, the reverse of this method's own
    // order.
    return plat::ui::UserClick(&tree, r.left + 4, r.CenterPoint().y, right, twice);
  }

  // Copies the texts of the message boxes answers_ has recorded so far, in its order, so a case
  // can compare them as a whole.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : answers_.MessageBoxes()) texts.emplace_back(b.text);
    return texts;
  }

  CHallGlobal global_;
  CHallSkin skin_;
  std::unique_ptr<CCharServerConnection> connection_;
  std::shared_ptr<gameserver::AccountStore> accounts_;
  std::unique_ptr<gameserver::MainServerDouble> double_;
  std::vector<std::unique_ptr<gameserver::RoomServerDouble>> rooms_;
  plat::ui::RecordingAnswerer answers_;
};

}  // namespace leftviewtest
