// What the slot window tests share: the default skin loaded into the shared
// tables, a scratch registry for the device library, a face folder with
// large faces of known colours, and a room window that records what its slot
// windows send it (and, as the text chat pane, the chat-target actions).
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "include/vernizo/Vernizo.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"
#include "platform/ui/Wnd.h"
#include "plugins/chatroom/ChatLogItem.h"
#include "plugins/chatroom/SlotWindows.h"

namespace sallivo_test {

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  IMPTPChat::AVSwitchParam avSwitch;  // for WM_ROOM_AVSWITCH
};

class RecordingRoom : public CWnd, public IMPTPChat::ISlotWindowOwner {
 public:
  RecordingRoom() {
    using namespace IMPTPChat;
    for (UINT m : {WM_ROOM_CONFBUTTON, WM_ROOM_MEMBERMENU, WM_ROOM_SLOTPHOTO, WM_ROOM_SLOTCONTROLS,
                   WM_ROOM_AVSWITCH, WM_ROOM_MICREQUEST}) {
      OnMessage(m, [this, m](WPARAM w, LPARAM l) -> LRESULT {
        Received r{m, w, l, {}};
        if (m == WM_ROOM_AVSWITCH && l) r.avSwitch = *reinterpret_cast<AVSwitchParam*>(l);
        received.push_back(r);
        return 0;
      });
    }
    OnMessage(WM_CHATLOG_ACTION, [this](WPARAM w, LPARAM l) -> LRESULT {
      auto* action = reinterpret_cast<IMPTPChat::UserActionParam*>(l);
      actions.push_back({WM_CHATLOG_ACTION, w, action ? action->uin : -1, {}});
      if (action) {
        EXPECT_EQ(action->sourceRoomId, 0);
        EXPECT_TRUE(action->nickname.IsEmpty());
      }
      delete action;
      return 0;
    });
  }
  int GetRoomType() const override { return roomType; }
  DWORD GetMyUin() const override { return myUin; }
  int GetVideoChatState() const override { return videoChatState; }
  HWND GetChatPaneWnd() const override { return GetSafeHwnd(); }

  int roomType = IMPTPChat::ROOM_TYPE_BIG;
  DWORD myUin = 1000;
  int videoChatState = 0;
  std::vector<Received> received;
  std::vector<Received> actions;
};

class SlotWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    plat::SetRegistryRoot(scratch.path().toStdString() + "/reg");
    // Test programs are built into the program folder, where the skin is.
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
    // Large faces: face n is a flat picture of FaceColour(n).
    const QString large = scratch.path() + "/face/large";
    ASSERT_TRUE(QDir().mkpath(large));
    for (int n = 0; n < 4; ++n) {
      QImage face(40, 40, QImage::Format_RGB888);
      face.fill(FaceColour(n));
      ASSERT_TRUE(face.save(large + QString("/%1.bmp").arg(n + 1), "BMP"));
    }
    CIMLogoRes::m_szFacePath = scratch.path().toStdString() + "/";
    ASSERT_TRUE(room.CreateEx(0, nullptr, "room", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 300), nullptr, 0));
  }
  void TearDown() override {
    room.DestroyWindow();
    CIMLogoRes::m_szFacePath.clear();
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
    CAVIODevManager::Release();
    plat::SetRegistryRoot("");
  }
  static QColor FaceColour(int face) { return QColor::fromHsl(40 + face * 60, 200, 110); }

  QTemporaryDir scratch;
  RecordingRoom room;
};

inline LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }
inline LPARAM At(const CRect& r) { return At(r.CenterPoint().x, r.CenterPoint().y); }

inline bool Close(QRgb got, const QColor& want, int tolerance = 24) {
  return std::abs(qRed(got) - want.red()) <= tolerance && std::abs(qGreen(got) - want.green()) <= tolerance &&
         std::abs(qBlue(got) - want.blue()) <= tolerance;
}

// Pixels of `image` inside `r` that are near `colour`.
inline int CountNear(const QImage& image, const CRect& r, const QColor& colour, int tolerance = 40) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (Close(image.pixel(x, y), colour, tolerance)) ++n;
  return n;
}

}  // namespace sallivo_test
