/*
 * Runs the login dialog modally against a scratch data root, with a callback playing the user, and
 * checks what it leaves behind. Tests that need known accounts store them with RememberAccount
 * first. The callback is queued before DoModal, runs while the dialog is open, and types and
 * clicks through the toolkit's input path. Once the dialog has closed, the tests read its result
 * from the members of the CLoginDlg object, the login mode of the application object and the
 * account list on disk. Controls are gone by then, so whatever concerns them is copied out inside
 * the callback.
 */
#include "client/dialogs/LoginDlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "client/app/TalvoApp.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/core/AccountList.h"
#include "client/core/MD5.h"
#include "client/dialogs/ClientTemplates.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"

namespace {

// Adds an application object to the base fixture's scratch world. Its data root points into that
// world, so account folders and the recent list stay apart from real ones.
class LoginDlgTest : public talvo_test::TalvoFixture {
 protected:
  void SetUp() override {
    StartWorld(nullptr);
    LoadSkinAndResources();
    app_ = std::make_unique<CTalvoApp>();
    app_->m_strDataRoot = root_ + "\\";
  }
  void TearDown() override {
    // The application object goes first, while the world it was made in still stands.
    app_.reset();
    TalvoFixture::TearDown();
  }
  // Runs the dialog with `act` playing the user; returns DoModal's result.
  int Run(CLoginDlg& dlg, std::function<void(CDialog*)> act) {
    // The answerer has to live until DoModal returns. DoModal blocks until the dialog ends, so act
    // must finish by closing it unless the dialog closes by itself.
    plat::ui::RecordingAnswerer answers;
    answers.QueueDialog(std::move(act));
    return static_cast<int>(dlg.DoModal());
  }
  static std::vector<uint32_t> Accounts() {
    std::vector<uint32_t> list;
    // Reads the stored list afresh, so a test sees what was saved and not what the combo box
    // shows. The account used last comes first.
    LoadRecentAccounts(list);
    return list;
  }
  std::unique_ptr<CTalvoApp> app_;
};

CComboBox* Combo(CDialog* dlg) { return static_cast<CComboBox*>(dlg->GetDlgItem(IDC_LOGIN_ACCOUNT)); }

// The person's keys and clicks, through the toolkit's input path.
void Keys(CDialog* d, const char* keys) { EXPECT_EQ("", plat::ui::UserKey(d, keys)) << keys; }
void Press(CDialog* d, int id) { EXPECT_EQ("", plat::ui::UserClickItem(d, id)) << id; }
// The account box replaced by `account` and the password box by `password`,
// typed.
void TypeAccountAndPassword(CDialog* d, const char* account, const char* password) {
  // A failed ASSERT leaves this helper but not its caller, which then goes on with the old
  // contents of the boxes.
  ASSERT_EQ("", plat::ui::UserFocus(d, IDC_LOGIN_ACCOUNT));
  // The box may open with a remembered number in it. Without clearing it first, the typed digits
  // would be mixed with the old ones.
  Keys(d, "{Ctrl+A}{Backspace}");
  Keys(d, account);
  // Reaches the password box by Tab, so this relies on it following the account box in the tab
  // order.
  Keys(d, "{Tab}{Ctrl+A}{Backspace}");
  Keys(d, password);
}

TEST_F(LoginDlgTest, TypedPasswordsDigestTheirFirstTwentyCharacters) {
  struct Case {
    const char* typed;
    const char* digestOf;
  } cases[] = {
      {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst"},  // 25 characters
      {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
      {"demo1", "demo1"},
  };
  // Of the 25 characters typed, the last five, "uvwxy", must not count. The second case sits
  // exactly at the limit of 20, and "demo1" must be digested as its five characters without
  // padding.
  for (const Case& c : cases) {
    CLoginDlg dlg;
    ASSERT_EQ(IDOK, Run(dlg, [&](CDialog* d) {
                TypeAccountAndPassword(d, "10001", c.typed);
                Press(d, IDOK);
              }));
    // MD5 by hand from the RFC's own routine, over the cut text.
    MD5_CTX ctx;
    // The length comes from strlen, so the closing zero byte is not digested: "demo1" feeds five
    // bytes. The context is made new for each case, since MD5Final ends a computation.
    ctx.MD5Update(reinterpret_cast<const BYTE*>(c.digestOf), static_cast<UINT>(std::strlen(c.digestOf)));
    BYTE digest[16];
    ctx.MD5Final(digest);
    EXPECT_EQ(MD5DigestText(digest), dlg.m_strPasswordDigest.str()) << c.typed;
  }
}

TEST_F(LoginDlgTest, TheSecondAccountChosenMovesToTheFront) {
  // Flags of 0 keep no password, so the dialog needs one typed. The order of the two calls
  // matters: the later one goes to the front, which leaves 10002 second.
  RememberAccount(10002, "demo2", 0);
  RememberAccount(10001, "demo1", 0);  // now first in talvo.cfg
  ASSERT_EQ((std::vector<uint32_t>{10001, 10002}), Accounts());
  CLoginDlg dlg;
  ASSERT_EQ(IDOK, Run(dlg, [](CDialog* d) {
              // The second account chosen with the arrow key in the list.
              ASSERT_EQ("", plat::ui::UserFocus(d, IDC_LOGIN_ACCOUNT));
              // The dialog opens on 10001, so one Down selects 10002. Tab then leaves the list for
              // the password box.
              Keys(d, "{Down}{Tab}{Ctrl+A}{Backspace}demo2");
              Press(d, IDOK);
            }));
  // Mode 0 stands for a number chosen from the remembered list; a number that is not in it gives
  // 1, as the next test shows.
  EXPECT_EQ(0, dlg.m_nAccountMode);
  EXPECT_EQ(10002u, dlg.m_nUin);
  EXPECT_EQ((std::vector<uint32_t>{10002, 10001}), Accounts());
  EXPECT_EQ(0, app_->GetLoginMode());
}

TEST_F(LoginDlgTest, AnUnknownNumberIsAccountModeOneAndTheListStays) {
  RememberAccount(10001, "demo1", 0);
  CLoginDlg dlg;
  ASSERT_EQ(IDOK, Run(dlg, [](CDialog* d) {
              TypeAccountAndPassword(d, "20002", "x");
              Press(d, IDOK);
            }));
  EXPECT_EQ(1, dlg.m_nAccountMode);
  EXPECT_EQ(20002u, dlg.m_nUin);
  // Confirming the dialog does not add an unknown number to the list.
  EXPECT_EQ((std::vector<uint32_t>{10001}), Accounts());
}

TEST_F(LoginDlgTest, NumbersThatDoNotReadAndEmptyPasswordsKeepTheDialogOpen) {
  CLoginDlg dlg;
  plat::ui::RecordingAnswerer answers;
  bool stillOpen1 = false;
  bool stillOpen2 = false;
  // Queued here and not through Run, because the message boxes are read from the answerer after
  // the dialog has closed.
  answers.QueueDialog([&](CDialog* d) {
    TypeAccountAndPassword(d, "abc", "x");
    Press(d, IDOK);
    // Read before the next step, since after the final cancel the window would be gone in any
    // case.
    stillOpen1 = d->IsWindowVisible();
    TypeAccountAndPassword(d, "10001", "");
    Press(d, IDOK);
    stillOpen2 = d->IsWindowVisible();
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_TRUE(stillOpen1);
  EXPECT_TRUE(stillOpen2);
  // Two refusals but one box: "abc" keeps the dialog open without a message, and the empty
  // password is what brings up the box.
  ASSERT_EQ(1u, answers.MessageBoxes().size());
  EXPECT_EQ("密码不能为空", answers.MessageBoxes()[0].text.str());
  EXPECT_EQ("提示", answers.MessageBoxes()[0].caption.str());
}

TEST_F(LoginDlgTest, ARememberedPasswordShowsStarsAndHandsOnTheStoredDigest) {
  RememberAccount(10001, "demo1", OF_REMEMBER_PASSWORD | OF_LOGIN_INVISIBLE);
  CLoginDlg dlg;
  CString shown;
  ASSERT_EQ(IDOK, Run(dlg, [&](CDialog* d) {
              d->GetDlgItemText(IDC_LOGIN_PASSWORD, shown);
              Press(d, IDOK);
            }));
  // Six stars for the five characters of "demo1": the box shows a fixed filler and not the
  // password's length. The digest below must be the stored one, not a digest of the stars.
  EXPECT_EQ("******", shown.str());
  EXPECT_EQ(PasswordDigestText("demo1"), dlg.m_strPasswordDigest.str());
  EXPECT_EQ(1u, dlg.m_bRememberPassword);
  EXPECT_EQ(1u, dlg.m_bHiddenLogin);
  EXPECT_EQ(0, dlg.m_nAccountMode);
  // The account's folder was made and became the current data folder.
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/10001"));
  EXPECT_EQ(root_ + "\\10001\\", GetDataFolder());

  // Typing the same password again digests it afresh, to the same digest.
  CLoginDlg again;
  ASSERT_EQ(IDOK, Run(again, [](CDialog* d) {
              ASSERT_EQ("", plat::ui::UserFocus(d, IDC_LOGIN_PASSWORD));
              Keys(d, "{Ctrl+A}{Backspace}demo1");
              Press(d, IDOK);
            }));
  EXPECT_EQ(PasswordDigestText("demo1"), again.m_strPasswordDigest.str());
}

TEST_F(LoginDlgTest, AutomaticLoginConfirmsOnlyAKeptPasswordAtTheFirstPrompt) {
  struct Case {
    DWORD flags;
    DWORD relogin;
    int expected;
  } cases[] = {
      {OF_REMEMBER_PASSWORD | OF_AUTO_LOGIN, 0, IDOK},
      {OF_REMEMBER_PASSWORD | OF_AUTO_LOGIN, 1, IDCANCEL},  // change of user, refused password
      {OF_AUTO_LOGIN, 0, IDCANCEL},                         // no password kept
      {OF_REMEMBER_PASSWORD, 0, IDCANCEL},
  };
  for (const Case& c : cases) {
    // Stores the same account again with this case's flags, replacing those of the pass before.
    RememberAccount(10001, "demo1", c.flags);
    CLoginDlg dlg;
    dlg.m_nRelogin = c.relogin;
    bool autoShown = false;
    // What the dialog posted itself runs first; the user cancels one that
    // is still waiting.
    EXPECT_EQ(c.expected, Run(dlg, [&](CDialog* d) {
                // Read before events are processed, because an automatic login may close the
                // dialog there.
                autoShown = d->IsDlgButtonChecked(IDC_LOGIN_AUTO) == BST_CHECKED;
                QCoreApplication::processEvents();
                // Tells the cases apart. A dialog that confirmed itself is no longer visible and
                // returns IDOK; one still waiting is cancelled, so DoModal returns IDCANCEL.
                if (d->IsWindowVisible()) Press(d, IDCANCEL);
              }))
        << c.flags << " " << c.relogin;
    // The box follows the stored flag even where no automatic login takes place, as with relogin
    // 1.
    EXPECT_EQ((c.flags & OF_AUTO_LOGIN) != 0, autoShown) << c.flags;
    if (c.expected == IDOK) {
      EXPECT_EQ(PasswordDigestText("demo1"), dlg.m_strPasswordDigest.str());
      EXPECT_EQ(10001u, dlg.m_nUin);
      EXPECT_EQ(0, dlg.m_nAccountMode);
      EXPECT_EQ(1u, dlg.m_bAutoLogin);
    }
  }
}

TEST_F(LoginDlgTest, DeletingTheOnlyAccountEmptiesTheListAndItsFolder) {
  RememberAccount(10001, "demo1");
  plat::ui::RecordingAnswerer answers;
  // Queued ahead of time, because the question appears inside the click on the delete button and
  // blocks until it is answered.
  answers.QueueAnswer(IDYES);
  // Starts at -1 so that a callback that never ran cannot pass for an empty list.
  int left = -1;
  CLoginDlg dlg;
  answers.QueueDialog([&](CDialog* d) {
    Press(d, IDC_LOGIN_DELETE);
    left = Combo(d)->GetCount();
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_EQ(0, left);
  ASSERT_EQ(1u, answers.MessageBoxes().size());
  EXPECT_EQ("是否确定删除用户[10001]信息及其聊天资料?", answers.MessageBoxes()[0].text.str());
  EXPECT_TRUE(Accounts().empty());
  EXPECT_FALSE(std::filesystem::exists(root_ + "/10001"));
}

TEST_F(LoginDlgTest, DeletingAnAccountNeverFollowsALink) {
  // The account's folder is a link to a folder of someone else's files.
  const std::string elsewhere = scratch_ + "/precious";
  std::filesystem::create_directories(elsewhere);
  std::ofstream(elsewhere + "/keep.txt") << "keep";
  RememberAccount(10001, "demo1");
  // The real folder has to go first, since a link cannot be created over an existing path.
  std::filesystem::remove_all(root_ + "/10001");
  std::filesystem::create_directory_symlink(elsewhere, root_ + "/10001");
  DeleteAccountFolder(root_ + "\\10001\\");
  EXPECT_TRUE(std::filesystem::exists(elsewhere + "/keep.txt"));
  // A real folder: its files go, a sub-folder stays and so the folder too.
  std::filesystem::remove(root_ + "/10001");
  std::filesystem::create_directories(root_ + "/10001/sub");
  std::ofstream(root_ + "/10001/user.db") << "x";
  DeleteAccountFolder(root_ + "\\10001\\");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/10001/user.db"));
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/10001/sub"));
}

TEST_F(LoginDlgTest, RecoveryButtonsOpenTheServicePagesMaximised) {
  // Takes the open requests in place of the desktop, and must exist before the buttons are
  // pressed.
  plat::ui::RecordingShell shell;
  CLoginDlg dlg;
  Run(dlg, [](CDialog* d) {
    Press(d, IDC_LOGIN_FIND_PASSWORD);
    Press(d, IDC_LOGIN_FIND_ID);
    Press(d, IDCANCEL);
  });
  const auto requests = shell.Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("http://www.xolva.example/Main/FindPassword.aspx", requests[0].target);
  EXPECT_EQ(SW_SHOWMAXIMIZED, requests[0].show);
  EXPECT_EQ("http://www.xolva.example/Service/help.aspx", requests[1].target);
}

TEST_F(LoginDlgTest, SignUpAndGuestEndWithTheirOwnResultsAndModes) {
  struct Case {
    int button;
    int mode;
  } cases[] = {{IDC_LOGIN_SIGNUP, 0}, {IDC_LOGIN_GUEST, 1}};
  for (const Case& c : cases) {
    // A value neither case expects, so that the 0 or 1 checked below must have been set by the
    // dialog.
    app_->SetLoginMode(7);
    CLoginDlg dlg;
    EXPECT_EQ(c.button, Run(dlg, [&](CDialog* d) {
                // The guest button stays hidden: no person can press it, and
                // its command is sent as the window's own.
                if (c.button == IDC_LOGIN_GUEST) {
                  // The driver returns the reason it could not click. This checks that the button
                  // really is out of the user's reach before its command is sent directly.
                  EXPECT_EQ("hidden", plat::ui::UserClickItem(d, c.button));
                  d->SendMessage(WM_COMMAND, static_cast<WPARAM>(c.button), 0);
                } else {
                  Press(d, c.button);
                }
              }));
    EXPECT_EQ(c.mode, app_->GetLoginMode());
  }
}

TEST_F(LoginDlgTest, TheLoginDialogLooksRight) {
  RememberAccount(10001, "demo1");
  CLoginDlg dlg;
  QImage image;
  bool topmost = false;
  bool hiddenStay = false;
  CRect deleteButton;
  Run(dlg, [&](CDialog* d) {
    d->GetDlgItem(IDC_LOGIN_DELETE)->GetClientRect(&deleteButton);
    image = plat::ui::RenderToImage(d);
    topmost = d->IsTopmost();
    // Hidden does not mean unused: the automatic login box still carries the stored flag, which
    // another test reads from it.
    hiddenStay = !d->GetDlgItem(IDC_LOGIN_AUTO)->IsWindowVisible() && !d->GetDlgItem(IDC_LOGIN_GUEST)->IsWindowVisible();
    Press(d, IDCANCEL);
  });
  image.save(QString::fromStdString(testing_support::ArtefactPath("talvo", "login-remembered.png")));
  EXPECT_TRUE(topmost);
  EXPECT_TRUE(hiddenStay);
  // The skinned buttons keep the size the template gives them.
  EXPECT_EQ(CRect(plat::ui::DialogUnitsToPixels(0, 0, 48, 13)).Width(), deleteButton.Width());
  // The skin's background, not the plain dialog face, in a corner.
  EXPECT_NE(QColor(0xF0, 0xF0, 0xF0), image.pixelColor(2, image.height() - 3));
}

}  // namespace
