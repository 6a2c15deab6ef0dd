// A main window of the client's own for the tests of the dialogs it opens:
// the skin and resources loaded, a scratch data root and program folder, the
// window made on a plain top-level frame, and the host calls that the
// dialogs make (leaving and closing rooms, notices) recorded.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/app/TalvoApp.h"
#include "client/chatui/MsgDlg.h"
#include "client/core/NuqWindow.h"
#include "client/core/UpdateCheck.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/mainwnd/MainRoomEx.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowIpc.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace dialogs_test {

// The notice boxes open now: their texts, and each one closed.
inline std::vector<std::string> CloseNoticeBoxes() {
  std::vector<std::string> texts;
  // Each round looks the caption up again and destroys the box it found. The loop ends because a
  // destroyed box is no longer found, so the destroy must stay in the loop.
  while (HWND h = ::FindWindow(nullptr, GetBrandCaption())) {
    CWnd* box = CWnd::FromHandle(h);
    if (!box) break;
    CString text;
    // A box without the text item still adds an empty string, so the number of texts equals the
    // number of boxes closed.
    if (CWnd* item = box->GetDlgItem(CMsgDlg::IDC_MSG_TEXT)) item->GetWindowText(text);
    texts.push_back(text.str());
    box->DestroyWindow();
  }
  // Waits up to 2000 ms for the dialog objects to go after their windows. Running out of time is
  // not reported to the caller.
  testing_support::WaitFor([] { return CMsgDlg::LiveCount() == 0; }, 2000);
  return texts;
}

// Leaves a picture of the window with the test's artefacts.
inline void RenderDialog(CWnd* wnd, const std::string& file) {
  const std::string path = testing_support::ArtefactPath("dialogs", file);
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(plat::ui::RenderToPng(wnd, path.c_str())) << file;
}

// Replaces the notice and lobby calls altogether, so nothing opens for them. Leaving and closing a
// room are recorded and then carried out by the real window.
class RecordingMainRoom : public CMainRoomEx {
 public:
  void ShowEventNotice(const std::string& text) override { notices.push_back(text); }
  void ExitRoom(DWORD roomId) override {
    // Noted before the base call, so the record keeps the order in which calls began, even if one
    // leads to another.
    calls.push_back("ExitRoom " + std::to_string(roomId));
    CMainRoomEx::ExitRoom(roomId);
  }
  void CloseRoom(DWORD roomId) override {
    calls.push_back("CloseRoom " + std::to_string(roomId));
    CMainRoomEx::CloseRoom(roomId);
  }
  void StartGameHall(int roomType) override { calls.push_back("StartGameHall " + std::to_string(roomType)); }
  std::vector<std::string> notices;
  std::vector<std::string> calls;
};

// Tests derive from this and act on main_. It is a child of top_, so it is taken down before the
// frame.
class MainRoomWorld : public ::testing::Test {
 protected:
  static constexpr DWORD kOwnUin = 10001;

  void SetUp() override {
    namespace fs = std::filesystem;
    std::string templ = (fs::temp_directory_path() / "talvo-dialogs-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in templ in place, so templ holds the real folder name
    // afterwards.
    ASSERT_NE(nullptr, ::mkdtemp(templ.data()));
    scratch_ = templ;
    fs::create_directories(scratch_ + "/data/config");
    fs::create_directories(scratch_ + "/program/plugins");
    plat::SetDataRoot(scratch_ + "/data");
    setenv("TALVO_SOUND", "null", 1);
    VernizoInit(AfxGetInstanceHandle(), 0, 0, 0);
    ASSERT_NE(0, VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()));
    CIMImageLink::InitCommResource(nullptr);
    CIMImageLink::InitPlaceResource(nullptr);
    RegisterClientResources();
    // Has to precede main_->Create, which builds the window from the template IDD_MAINROOM.
    talvo::RegisterClientTemplates();

    app_ = std::make_unique<CTalvoApp>();
    app_->m_strPath = scratch_ + "/program\\";
    ASSERT_TRUE(top_.CreateEx(0, nullptr, "frame", WS_OVERLAPPED, CRect(0, 0, 300, 600), nullptr, 0));
    // Owned by the fixture through a raw pointer; TearDown deletes it.
    main_ = new RecordingMainRoom;
    ASSERT_TRUE(main_->Create(IDD_MAINROOM, &top_));
    main_->ownUser.uin = kOwnUin;
    main_->ownUser.nickname = "me";
  }

  void TearDown() override {
    CloseNotices();
    // TearDown also runs after SetUp stopped at a failed ASSERT, and main_ may still be null then.
    if (main_) {
      for (DWORD type : {NW_ENTER_BIG_ROOM, NW_ENTER_MINI_ROOM}) {
        // Searches afresh after each removal and relies on a destroyed or deleted window leaving
        // the main window's list. An entry without a live window has nothing to destroy and is
        // deleted directly.
        while (NuqWindow* w = main_->findWindow(type, 0, 0)) {
          if (auto* wnd = dynamic_cast<CWnd*>(w); wnd && wnd->GetSafeHwnd())
            wnd->DestroyWindow();
          else
            delete w;
        }
      }
      // The window is destroyed before its object, and after the entry dialogs, which were looked
      // up through it.
      main_->DestroyWindow();
      delete main_;
    }
    if (top_.m_hWnd) top_.DestroyWindow();
    if (app_) app_->ExitInstance();
    app_.reset();
    plat::SetDataRoot("");
    std::error_code ec;
    // The error_code form does not throw, so a file that cannot be removed does not break the
    // teardown.
    std::filesystem::remove_all(scratch_, ec);
  }

  std::vector<std::string> CloseNotices() { return CloseNoticeBoxes(); }

  static std::string Text(CWnd* dlg, UINT id) {
    CString s;
    // A missing item gives an empty string, the same as an item without text.
    if (CWnd* item = dlg->GetDlgItem(id)) item->GetWindowText(s);
    return s.str();
  }
  static std::string Caption(CWnd* dlg) {
    CString s;
    dlg->GetWindowText(s);
    return s.str();
  }
  static void Render(CWnd* wnd, const std::string& file) { RenderDialog(wnd, file); }

  std::string scratch_;
  std::unique_ptr<CTalvoApp> app_;
  CWnd top_;
  RecordingMainRoom* main_ = nullptr;
};

}  // namespace dialogs_test
