// The bridge to the IM client: the documents it writes and reads, and what it
// does with a target that is no window; the main window's side of command 101.
#include "game/lobby/ImMessage.h"

#include <gtest/gtest.h>

#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LudoraDlg.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinConst.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;

namespace {

TEST(ImMessageTest, DocumentsCarryTheCommandAndSignedUserNumbers) {
  // User numbers are written as signed 32-bit values: 3000000000 minus 4294967296 is -1294967296.
  const std::string text = CImMessage::BuildXml(8, static_cast<int>(3000000000u), 10002, nullptr);
  // Searching backwards from position 0 can match at the very start alone, which makes this a test
  // for a prefix.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << text;
  EXPECT_NE(text.find("<MSG ver=\"1\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<FROMUIN>-1294967296</FROMUIN>"), std::string::npos) << text;
  CImMessage read;
  ASSERT_TRUE(read.ParseXml(text.c_str()));
  EXPECT_EQ(read.m_nCommand, 8);
  EXPECT_EQ(read.m_nFrom, -1294967296);
  EXPECT_EQ(read.m_nDestination, 10002);
  // A null parameter is read back as an empty text.
  EXPECT_EQ(read.m_param, "");
}

TEST(ImMessageTest, ReadingKeepsTheLastMsgAndEmptiesWhatIsMissing) {
  // One reader is used for all the documents, so a value left over from an earlier one would show
  // up.
  CImMessage read;
  // Null is refused, whereas text without a document, further down, is accepted and resets the
  // command to 0.
  EXPECT_FALSE(read.ParseXml(nullptr));
  ASSERT_TRUE(read.ParseXml("<MSG><CMD>1</CMD><PARAM1>old</PARAM1></MSG>"));
  EXPECT_EQ(read.m_param, "old");
  ASSERT_TRUE(read.ParseXml("<MSG><CMD>5</CMD><DESTUIN>7</DESTUIN></MSG>"));
  EXPECT_EQ(read.m_nCommand, 5);
  EXPECT_EQ(read.m_param, "") << "a document without PARAM1 leaves it empty";
  // Of two MSG elements in one text the later one decides both command and parameter.
  ASSERT_TRUE(read.ParseXml("<MSG><CMD>2</CMD></MSG><MSG><CMD>101</CMD><PARAM1>x</PARAM1></MSG>"));
  EXPECT_EQ(read.m_nCommand, 101);
  EXPECT_EQ(read.m_param, "x");
  EXPECT_TRUE(read.ParseXml("no document at all"));
  EXPECT_EQ(read.m_nCommand, 0);
}

TEST(ImMessageTest, ATargetThatIsNoWindowGetsNothing) {
  CWnd gone;
  ASSERT_TRUE(gone.CreateEx(0, nullptr, "gone", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  // Keeps the handle of a window that is then destroyed, a target that was once valid; the loop
  // tries it beside a null one.
  const HWND handle = gone.GetSafeHwnd();
  gone.DestroyWindow();
  for (HWND target : {static_cast<HWND>(nullptr), handle}) {
    CImMessage bridge(target);
    EXPECT_FALSE(bridge.SendLoginOk(handle));
    EXPECT_FALSE(bridge.SendInvite(1, 2));
    EXPECT_FALSE(bridge.SendAddFriend(2));
    EXPECT_FALSE(bridge.SendOpenChat(2));
    EXPECT_FALSE(bridge.Send(IMMSG_ENEMY_ADDED, 1, 2, ""));
  }
  CImMessage bridge(handle);
  EXPECT_FALSE(bridge.SendToClient(nullptr));
}

// The main window reads the client's documents; 101 closes the lobby.
TEST(LudoraDlgBridgeTest, CommandOneHundredAndOneClosesTheLobby) {
  CHallGlobal global;
  CHallSkin skin;
  skin.Load();
  plat::ui::RecordingAnswerer answers;
  CLudoraDlg dlg;
  // Leaves out the login, so the set-up proceeds as if the user were already signed in.
  dlg.SetRunLogin(false);
  std::vector<std::string> seen;
  auto send = [&dlg](const std::string& text) {
    // COPYDATASTRUCT takes a non-const pointer, so the text is copied into a local. SendMessage
    // returns after the message has been handled, so the copy lives long enough and the effects
    // can be checked directly.
    std::string copy = text;
    COPYDATASTRUCT cds;
    cds.dwData = copy.size() + 1;
    cds.cbData = static_cast<DWORD>(copy.size() + 1);
    cds.lpData = copy.data();
    return ::SendMessage(dlg.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  };
  bool closed = false;
  // Queued so that it runs in the dialog's own loop, once DoModal has created the window.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        EXPECT_EQ(global.m_nHallState, kHallStateInHall) << "the set-up went on as signed in";
        send(CImMessage::BuildXml(5, 0, 10002, ""));
        EXPECT_EQ(dlg.GetImMessage()->m_nCommand, 5);
        EXPECT_EQ(global.m_nHallState, kHallStateInHall) << "other commands are only kept";
        send(CImMessage::BuildXml(IMMSG_CLOSE_LOBBY, 0, 0, ""));
        EXPECT_EQ(global.m_nHallState, kHallStateClosing);
        closed = true;
      },
      Qt::QueuedConnection);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Guards against a dialog that ended before the queued checks had run.
  EXPECT_TRUE(closed);
}

}  // namespace
