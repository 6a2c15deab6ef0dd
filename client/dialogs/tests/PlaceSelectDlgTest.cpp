// The network-line dialog opened from the main window: what OK and Cancel do
// to the link's options and their saved record, and how a running probe
// holds Cancel back and is stopped.
#include "client/dialogs/PlaceSelectDlg.h"

#include <atomic>

#include "client/core/Records.h"
#include "client/core/UserDB.h"
#include "client/dialogs/ClientDialogOpeners.h"
#include "client/dialogs/tests/MainRoomWorld.h"
#include "platform/ui/WindowDriver.h"

namespace {

// The dialog is modeless: opening it returns at once, and the tests then find it by this caption
// and click its buttons from outside. No window with the caption means it has closed. The fixture
// keeps the options in memory different from the saved record, so each test can tell a change in
// memory from a save.
const char kCaption[] = "用户网络选择";

class PlaceSelectDlgTest : public dialogs_test::MainRoomWorld {
 protected:
  void SetUp() override {
    MainRoomWorld::SetUp();
    InstallClientDialogOpeners(main_->Openers());
    const std::string folder = scratch_ + "/data/10001/";
    std::filesystem::create_directories(folder);
    // The folder has to be set before the first save, as the record is kept in it.
    SetDataFolder(folder.c_str());
    main_->options.flags = 0x11;
    ASSERT_TRUE(SaveOptionRecord(main_->options));
    main_->options.networkLine = 7;
  }
  static CWnd* OpenDialog() {
    HWND h = ::FindWindow(nullptr, kCaption);
    return h ? CWnd::FromHandle(h) : nullptr;
  }
  static DWORD SavedFlags() {
    NuqOption saved;
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE(LoadOptionRecord(saved));
    return saved.flags;
  }
};

TEST_F(PlaceSelectDlgTest, CancelRightAfterOpeningClosesAndLeavesTheOptionsAlone) {
  main_->Openers().lineSelection(0);
  CWnd* dlg = OpenDialog();
  ASSERT_NE(nullptr, dlg);
  EXPECT_TRUE(dlg->IsWindowVisible());
  auto* tree = static_cast<CTreeCtrl*>(dlg->GetDlgItem(IDC_PLACE_TREE));
  EXPECT_EQ(nullptr, tree->GetRootItem()) << "a line nobody supplied";
  Render(dlg, "place-select.png");
  main_->options.flags = 0x22;  // would show in the record if it were saved
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL));
  EXPECT_EQ(nullptr, OpenDialog());
  EXPECT_EQ(7, main_->options.networkLine);
  EXPECT_EQ(0x11u, SavedFlags());
}

TEST_F(PlaceSelectDlgTest, OkStoresTheChosenLineOrNoneAndSavesTheOptions) {
  IMServerInfo line;
  line.lineId = 1;
  line.name = "中国电信";
  struct Case {
    bool choose;
    BYTE stored;
  } cases[] = {{false, 0}, {true, 1}};
  for (const Case& c : cases) {
    // 7 is neither expected result, so a dialog that stores nothing fails both cases.
    main_->options.networkLine = 7;
    // The flags differ in each round, 0x22 and then 0x33, so a record left by the first round
    // cannot pass for the second's save.
    main_->options.flags = c.choose ? 0x33 : 0x22;
    main_->Openers().lineSelection(7);
    CWnd* dlg = OpenDialog();
    ASSERT_NE(nullptr, dlg);
    if (c.choose) {
      auto* tree = static_cast<CTreeCtrl*>(dlg->GetDlgItem(IDC_PLACE_TREE));
      HTREEITEM item = tree->InsertItem("中国电信", 0, 3, TVI_ROOT, TVI_LAST);
      // The item carries a pointer to `line`, not a copy, so `line` is declared outside the loop
      // and outlives the dialog. Its lineId of 1 is the value OK stores.
      tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(&line));
      // The line a person clicks.
      CRect label;
      // TRUE asks for the label's rectangle alone, so the click lands on the text.
      ASSERT_TRUE(tree->GetItemRect(item, &label, TRUE));
      EXPECT_EQ("", plat::ui::UserClick(tree, label.CenterPoint().x, label.CenterPoint().y));
      EXPECT_EQ(item, tree->GetSelectedItem());
      Render(dlg, "place-select-chosen.png");
    }
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDOK)) << c.choose;
    EXPECT_EQ(nullptr, OpenDialog());
    EXPECT_EQ(c.stored, main_->options.networkLine) << c.choose;
    EXPECT_EQ(main_->options.flags, SavedFlags()) << c.choose;
  }
}

TEST_F(PlaceSelectDlgTest, ARunningProbeHoldsCancelBackAndStopsWhenAsked) {
  plat::ui::RecordingAnswerer answers;
  auto* dlg = new CPlaceSelectDlg(main_, 0);
  ASSERT_TRUE(dlg->Create(IDD_PLACE_SELECT, nullptr));
  dlg->ShowWindow(SW_SHOW);  // as its opener shows it
  // Atomic, because the probe sets it while the test reads it from its own thread.
  std::atomic<bool> sawStop{false};
  dlg->StartProbe([&](CPlaceSelectDlg::ProbeState& state) {
    for (;;) {
      {
        // The inner block releases the lock before the sleep, so whoever sets `stop` is not kept
        // waiting.
        std::lock_guard<std::mutex> lock(state.lock);
        if (state.stop) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sawStop = true;
  });
  EXPECT_FALSE(dlg->ProbeFinished());
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL));
  ASSERT_EQ(1u, answers.MessageBoxes().size());
  EXPECT_EQ("为了您正常使用本软件,请选择您的网络!", answers.MessageBoxes()[0].text.str());
  EXPECT_EQ("注意", answers.MessageBoxes()[0].caption.str());
  ASSERT_NE(nullptr, OpenDialog()) << "Cancel closed the dialog while its probe ran";

  EXPECT_TRUE(dlg->StopProbe());
  // Read with no wait in between: StopProbe must return only after the probe function has
  // finished. That also keeps `sawStop`, captured by reference, alive for as long as it is used.
  EXPECT_TRUE(sawStop);
  EXPECT_TRUE(dlg->ProbeFinished());
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL));
  EXPECT_EQ(nullptr, OpenDialog());
  // Still one box: the second Cancel closes the dialog without a warning.
  EXPECT_EQ(1u, answers.MessageBoxes().size());
}

}  // namespace
