// The world of the find-contact wizard's and the delete dialog's tests: the
// client signed in as 10001 to the IM server double, run as the user runs
// it, and small helpers that drive the windows through the window kit.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <ctime>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/app/tests/TalvoFixture.h"
#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"
#include "client/dialogs/SearchWizardDlg.h"
#include "client/mainwnd/MainRoomIds.h"
#include "client/mainwnd/tests/SessionWatch.h"
#include "platform/core/Tick.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace search_test {

using talvo_test::SessionWatch;
using testing_support::WaitFor;

inline void Render(CWnd* wnd, const std::string& file) {
  const std::string path = testing_support::ArtefactPath("dialogs", file);
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(plat::ui::RenderToPng(wnd, path.c_str())) << file;
}

inline std::string Text(CWnd* dlg, UINT id) {
  CString s;
  if (CWnd* item = dlg->GetDlgItem(static_cast<int>(id))) item->GetWindowText(s);
  return s.str();
}

inline bool Enabled(CWnd* dlg, UINT id) {
  CWnd* item = dlg->GetDlgItem(static_cast<int>(id));
  return item && item->IsWindowEnabled();
}

inline bool Visible(CWnd* dlg, UINT id) {
  CWnd* item = dlg->GetDlgItem(static_cast<int>(id));
  return item && item->IsWindowVisible();
}

// A person's keys ("{Escape}", "{Down}" ...) into `target`, which takes the
// focus first.
inline void Key(CWnd* target, const char* keys) {
  if (CWnd* parent = target->GetParent(); parent && !(target->GetWidget() && target->GetWidget()->isWindow())) {
    ASSERT_EQ("", plat::ui::UserFocus(parent, target->GetDlgCtrlID()));
  }
  EXPECT_EQ("", plat::ui::UserKey(target, keys)) << keys;
}

// A person's click on the centre of a control of `dlg`.
inline void Click(CWnd* dlg, UINT id) { EXPECT_EQ("", plat::ui::UserClickItem(dlg, static_cast<int>(id))) << id; }

// A person's text in a box of `wnd`, replacing what it held.
inline void TypeInto(CWnd* wnd, UINT id, const char* text) {
  ASSERT_EQ("", plat::ui::UserFocus(wnd, static_cast<int>(id))) << id;
  EXPECT_EQ("", plat::ui::UserKey(wnd, "{Ctrl+A}{Backspace}"));
  EXPECT_EQ("", plat::ui::UserKey(wnd, text)) << text;
}

// The entry `index` of a list, chosen with the keys: the first, then down.
inline void Select(CWnd* page, UINT comboId, int index) {
  ASSERT_EQ("", plat::ui::UserFocus(page, static_cast<int>(comboId))) << comboId;
  EXPECT_EQ("", plat::ui::UserKey(page, "{Home}"));
  for (int i = 0; i < index; ++i) EXPECT_EQ("", plat::ui::UserKey(page, "{Down}"));
}

inline void ChooseMode(CSearchWizardDlg* wizard, UINT radio) { Click(&wizard->ModePage(), radio); }

// The main window's "查找" button.
inline CSearchWizardDlg* OpenWizard() {
  Click(g_pMainRoom, IDC_MAIN_FIND);
  return CSearchWizardDlg::FromWindow(theLink->findWindow(NW_SEARCH_WIZARD, 0, 0));
}

inline int WizardCount() {
  int n = 0;
  for (NuqWindow* w : theLink->windows)
    if (w && w->type == NW_SEARCH_WIZARD) ++n;
  return n;
}

inline std::vector<std::string> Column(CListCtrl& list, int column) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(list.GetItemText(i, column).str());
  return out;
}

inline void SelectRow(CListCtrl& list, DWORD uin) {
  for (int i = 0; i < list.GetItemCount(); ++i)
    if (list.GetItemText(i, 0).str() == std::to_string(uin)) list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
}

class SearchWizardTest : public talvo_test::TalvoFixture {
 protected:
  // The client signed in as 10001; `script` runs once the first log-in of
  // the account on this computer has settled (its own profile fetched).
  void RunSignedIn(const std::function<void()>& script) {
    LoadSkinAndResources();
    plat::ui::RecordingShell shell;
    answers_ = std::make_unique<plat::ui::RecordingAnswerer>();
    CTalvoApp app;
    answers_->QueueDialog([](CDialog*) {});  // the session frame runs
    answers_->QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });
    bool running = false;
    SessionWatch watch(app, [&] {
      // The script pumps events itself; the watch must not start it twice.
      if (running) return false;
      if (!g_pMainRoom || g_pMainRoom->ownUser.status != STATUS_ONLINE) return false;
      if (RequestsOf(imserver::kGetMyInfo).empty()) return false;
      running = true;
      script();
      return true;
    }, 180000);
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance();
    EXPECT_FALSE(watch.timedOut());
    const std::string log = server_ ? server_->RequestLog() : std::string();
    testing_support::ArtefactFolder("dialogs");
    if (FILE* f = std::fopen(testing_support::ArtefactPath("dialogs", logName_).c_str(), "w")) {
      std::fputs(log.c_str(), f);
      std::fclose(f);
    }
    answers_.reset();
  }

  bool Boxed(const char* text, const char* caption) {
    for (const auto& box : answers_->MessageBoxes())
      if (box.text.str() == text && box.caption.str() == caption) return true;
    return false;
  }

  // Waits for one more request of the command than `before`; its log fields.
  std::string NextRequest(uint16_t command, size_t before) {
    if (!WaitFor([&] { return RequestsOf(command).size() > before; }, 10000)) return "(none)";
    return RequestsOf(command)[before].fields;
  }

  void AddSearchable(uint32_t uin, const std::string& nickname, const imserver::SearchFields& fields) {
    server_->AddAccount(imserver::Account(uin, "pw", nickname));
    server_->SetSearchFields(uin, fields);
  }

  std::unique_ptr<plat::ui::RecordingAnswerer> answers_;
  std::string logName_ = "search-requests.log";
};

inline imserver::SearchFields Fields(uint8_t online, uint8_t face, uint8_t gender, uint8_t age, const char* city,
                              const char* email = "") {
  imserver::SearchFields f;
  f.online = online;
  f.face = face;
  f.gender = gender;
  f.age = age;
  f.province = "北京";
  f.city = city;
  f.email = email;
  f.video = 1;
  f.wealth = 2500;
  return f;
}


// testing/imclient signed in as another user, as its own process; what it
// printed so far.
class Peer {
 public:
  Peer(const std::string& server, uint32_t uin, const std::string& password, const std::string& dataDir) {
    const QString program = QCoreApplication::applicationDirPath() + "/imclient";
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, {"--server", QString::fromStdString(server + ":8000"), "--uin", QString::number(uin),
                              "--password", QString::fromStdString(password), "--data",
                              QString::fromStdString(dataDir)});
  }
  ~Peer() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  bool Saw(const std::string& part, int ms = 15000) {
    return WaitFor(
        [&] {
          m_out += m_process.readAllStandardOutput().toStdString();
          return m_out.find(part) != std::string::npos;
        },
        ms);
  }
  const std::string& Output() const { return m_out; }

 private:
  QProcess m_process;
  std::string m_out;
};

// Runs the session's resends on a clock the test moves until `done` holds
// or the session must have given up; the test clock is installed meanwhile.
inline bool RunOutResends(const std::function<bool()>& done) {
  plat::ScopedTestClock clock(0, std::time(nullptr));
  for (int i = 0; i < 10 && !done(); ++i) {
    plat::TestClock::Advance(4000);
    if (g_pMainRoom && g_pMainRoom->session) g_pMainRoom->session->checkSendQueue();
    testing_support::PumpFor(20);
  }
  return done();
}

}  // namespace search_test
