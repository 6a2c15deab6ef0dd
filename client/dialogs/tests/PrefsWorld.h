// A main window of the tests' own for the preferences: the skin and
// resources loaded, a scratch data root with the account folder of 10001,
// the preferences' opener installed, and plug-ins the test adds. The
// preferences open modally; the test acts on them through the kit's
// answerer and reads the option record the pages wrote.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "client/app/TalvoApp.h"
#include "client/core/UserDB.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/dialogs/SAPrefsDialog.h"
#include "client/mainwnd/MainRoomEx.h"
#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMOptionDlg.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"

namespace prefs_test {

class PrefsMainRoom : public CMainRoomEx {
 public:
  void AddPlugin(HostAddin* plugin) { m_Plugins.push_back(plugin); }
};

// Every byte of a file; empty when it is missing.
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class PrefsWorld : public ::testing::Test {
 protected:
  static constexpr DWORD kOwnUin = 10001;

  void SetUp() override {
    namespace fs = std::filesystem;
    std::string templ = (fs::temp_directory_path() / "talvo-prefs-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(templ.data()));
    scratch_ = templ;
    fs::create_directories(scratch_ + "/data/config");
    fs::create_directories(scratch_ + "/data/10001");
    fs::create_directories(scratch_ + "/program/plugins");
    plat::SetDataRoot(scratch_ + "/data");
    setenv("TALVO_SOUND", "null", 1);
    VernizoInit(AfxGetInstanceHandle(), 0, 0, 0);
    ASSERT_NE(0, VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()));
    CIMImageLink::InitCommResource(nullptr);
    CIMImageLink::InitPlaceResource(nullptr);
    RegisterClientResources();
    talvo::RegisterClientTemplates();

    app_ = std::make_unique<CTalvoApp>();
    app_->m_strPath = scratch_ + "/program\\";
    ASSERT_TRUE(top_.CreateEx(0, nullptr, "frame", WS_OVERLAPPED, CRect(0, 0, 300, 600), nullptr, 0));
    main_ = new PrefsMainRoom;
    ASSERT_TRUE(main_->Create(IDD_MAINROOM, &top_));
    SetDataFolder((scratch_ + "/data/10001/").c_str());
    main_->ownUser.uin = kOwnUin;
    CSAPrefsDialog::InstallOpener(main_->Openers());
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
    std::error_code ec;
    std::filesystem::remove_all(scratch_, ec);
  }

  // Opens the preferences as the main window does, at `page`, and hands the
  // open dialog to `act` (which ends it or leaves it running: then it is
  // cancelled). Returns what the opener returned.
  INT_PTR Open(int page, const std::function<void(CSAPrefsDialog*)>& act) {
    SettingsDialogPages pages;
    pages.builtInCaptions = {"参数设置", "回复设置", "声音设置", "音频设置", "视频设置"};
    pages.caption = title;
    pages.startPage = page;
    pages.pluginPages = pluginPages;
    answers_.QueueDialog([&act](CDialog* d) {
      auto* dlg = dynamic_cast<CSAPrefsDialog*>(d);
      ASSERT_NE(nullptr, dlg);
      act(dlg);
      if (dlg->IsWindow() && dlg->IsWindowVisible()) Click(dlg, IDCANCEL);
    });
    return main_->Openers().systemSettings(pages);
  }

  // The client's page of record `index`, once shown.
  template <typename Page>
  static Page* PageOf(CSAPrefsDialog* dlg, int index) {
    const COptionPageHost::PageRecord* record = dlg->GetPageRecord(index);
    return record ? dynamic_cast<Page*>(record->page) : nullptr;
  }
  // A person's click on the centre of a control of `wnd`.
  static void Click(CWnd* wnd, UINT id) { EXPECT_EQ("", plat::ui::UserClickItem(wnd, static_cast<int>(id))) << id; }
  // A person's keys into the focus of `wnd`'s window.
  static void Keys(CWnd* wnd, const char* keys) { EXPECT_EQ("", plat::ui::UserKey(wnd, keys)) << keys; }
  // The focus to a control of `wnd`, as a person clicking into it.
  static void Focus(CWnd* wnd, UINT id) { EXPECT_EQ("", plat::ui::UserFocus(wnd, static_cast<int>(id))) << id; }
  static std::string Text(CWnd* wnd, UINT id) {
    CString s;
    wnd->GetDlgItemText(static_cast<int>(id), s);
    return s.str();
  }
  static void Render(CWnd* wnd, const std::string& file) {
    const std::string path = testing_support::ArtefactPath("dialogs", file);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(plat::ui::RenderToPng(wnd, path.c_str())) << file;
  }
  std::string AccountFile(const char* name) const { return scratch_ + "/data/10001/" + name; }

  std::string scratch_;
  std::unique_ptr<CTalvoApp> app_;
  CWnd top_;
  PrefsMainRoom* main_ = nullptr;
  plat::ui::RecordingAnswerer answers_;
  std::vector<IMOptionDlg*> pluginPages;
  std::string title = "系统设置(程序版本:2.0.1.8)";  // empty: the version was unknown
};

}  // namespace prefs_test
