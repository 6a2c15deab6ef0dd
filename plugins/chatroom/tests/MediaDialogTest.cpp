// The media dialog with its history files, and the media favourites.
#include <gtest/gtest.h>

#include "include/hostadd/IMBase.h"

#include "platform/ui/MessageBox.h"
#include "plugins/chatroom/MediaFavDlg.h"
#include "plugins/chatroom/MediaHistory.h"
#include "plugins/chatroom/SendMedia.h"
#include "plugins/chatroom/tests/RoomExtrasFixture.h"
#include "testing/common/WaitFor.h"

namespace {

using namespace IMPTPChat;
using namespace roomextras_test;

// A person types `text` into the box `id` of `dlg` over what it holds.
void TypeInto(CWnd* dlg, int id, const std::string& text) {
  // The order matters: focus first, then select all and delete, then type. Without the deletion
  // the text would be added to whatever the box already holds.
  ASSERT_EQ("", plat::ui::UserFocus(dlg, id)) << id;
  ASSERT_EQ("", plat::ui::UserKey(dlg->GetDlgItem(id), "{Ctrl+A}{Backspace}")) << id;
  ASSERT_EQ("", plat::ui::UserKey(dlg->GetDlgItem(id), text.c_str())) << text;
}

// What a caller of the dialog gets back: the DoModal result, the address and the kind, read after
// the dialog has ended.
struct Sent {
  int result;
  std::string address;
  int kind;
};

class MediaDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test points the host at a scratch directory, and the history files are looked for in
    // its config folder.
    root_ = ScratchDir("media");
    host_->SetRootDir(root_ + "/");
  }

  // Runs the dialog; `act` drives it once it is up and usually ends it.
  Sent Run(const std::function<void(CSendMedia&)>& act) {
    CSendMedia dlg(nullptr);
    // Must be queued before DoModal, which does not return until the dialog ends; `act` runs from
    // inside that call.
    answerer_.QueueDialog([&](CDialog*) { act(dlg); });
    const int r = static_cast<int>(dlg.DoModal());
    // The object outlives its window, so address and kind can still be read here.
    return {r, dlg.GetAddress().str(), dlg.GetKind()};
  }
  // The address put in, then OK clicked.
  Sent Send(const std::string& address) {
    return Run([&](CSendMedia& d) {
      TypeInto(&d, IDC_MEDIA_ADDRESS, address);
      Click(&d, IDOK);
    });
  }
  std::string File(const char* name) { return ReadFile(root_ + "/config/" + name); }
  // Reads the drop-down list of the address box, where the dialog shows the stored history of the
  // current kind.
  static std::vector<std::string> ListOf(CSendMedia& d) {
    auto* combo = static_cast<CComboBox*>(d.GetDlgItem(IDC_MEDIA_ADDRESS));
    std::vector<std::string> out;
    for (int i = 0; i < combo->GetCount(); ++i) {
      CString s;
      combo->GetLBText(i, s);
      out.push_back(s.str());
    }
    return out;
  }
  static void ClickRadio(CSendMedia& d, int id) { EXPECT_EQ("", plat::ui::UserClick(d.GetDlgItem(id), 6, 6)) << id; }
  // A person's right click on row `row` of the favourites pop-up, whose menu
  // is answered with `command`.
  void RowMenu(CMediaFavDlg* popup, int row, UINT command) {
    // Queued before the click, since the menu opens as a result of the click and needs its answer
    // ready.
    answerer_.QueueMenuCommand(command);
    // Row n starts at n * kRowHeight, and five more pixels land inside it: row 0 is hit at y = 5.
    EXPECT_EQ("", plat::ui::UserClick(&popup->m_List, 5, row * CFavList::kRowHeight + 5, true)) << row;
  }

  std::string root_;
  // Held by pointer so that a test can remove the host before it opens the dialog.
  std::unique_ptr<ExtrasHost> host_ = std::make_unique<ExtrasHost>();
  plat::ui::RecordingAnswerer answerer_;
};

// Records are 120 bytes each. The second one here has no NUL and is read whole, and the 4 bytes
// behind it are too few for a record and are skipped.
TEST(MediaHistoryFileTest, ReadsRecordsUpToTheirFirstNulAndFullRecordsWhole) {
  const std::string dir = ScratchDir("history-file");
  const std::string full(120, 'x');
  // Two whole records and a 4-byte tail that is no record.
  WriteFile(dir + "/music.db", Record120("http://a/1.mp3") + full + std::string("tail", 4));
  MediaHistoryFile file;
  ASSERT_TRUE(file.Open(dir + "/music.db"));
  EXPECT_EQ((std::vector<std::string>{"http://a/1.mp3", full}), file.ReadAll());
  // One byte more than a record holds is refused and, as the final comparison shows, nothing of it
  // is written.
  EXPECT_FALSE(file.Append(std::string(121, 'y')));
  EXPECT_TRUE(file.Append("http://b/2.mp3"));
  file.Close();
  // The new record goes to the end of the file, behind the tail: 120 + 120 + 4 = 244 bytes stand
  // before it.
  EXPECT_EQ(Record120("http://a/1.mp3") + full + "tail" + Record120("http://b/2.mp3"), ReadFile(dir + "/music.db"));
}

TEST_F(MediaDialogTest, AnAddressIsStoredOnceAndNeitherItsBeginningNorAnotherCaseAgain) {
  EXPECT_EQ(IDOK, Send("http://h/a.mp3").result);
  EXPECT_EQ(Record120("http://h/a.mp3"), File("music.db"));
  for (const char* again : {"http://h/a.mp3", "http://h/a", "HTTP://H/A.MP3"}) {
    const Sent s = Send(again);
    EXPECT_EQ(IDOK, s.result);
    // The caller gets the address exactly as typed, not the stored spelling it matched.
    EXPECT_EQ(again, s.address);
    EXPECT_EQ(0, s.kind);
  }
  EXPECT_EQ(Record120("http://h/a.mp3"), File("music.db"));

  // The list shows the stored address when the dialog opens again.
  std::vector<std::string> shown;
  // A second dialog reads the file anew, so this checks what was stored and not what the first one
  // kept in memory.
  Run([&](CSendMedia& d) {
    shown = ListOf(d);
    SavePng(&d, "send_media.png");
    Click(&d, IDCANCEL);
  });
  EXPECT_EQ(std::vector<std::string>{"http://h/a.mp3"}, shown);
}

// Clearing empties the visible list at once and also the file: after sending, neither old record
// is left in front of the new one.
TEST_F(MediaDialogTest, ClearingTheHistoryThenSendingLeavesOneRecord) {
  WriteFile(root_ + "/config/music.db", Record120("http://h/old1.mp3") + Record120("http://h/old2.mp3"));
  const Sent s = Run([&](CSendMedia& d) {
    Click(&d, IDC_MEDIA_CLEAR);
    EXPECT_TRUE(ListOf(d).empty());
    TypeInto(&d, IDC_MEDIA_ADDRESS, "http://h/new.mp3");
    Click(&d, IDOK);
  });
  EXPECT_EQ(IDOK, s.result);
  EXPECT_EQ(Record120("http://h/new.mp3"), File("music.db"));
  // The last music history stays beside the pictures for a look.
  WriteFile(Artefacts() + "/music.db", File("music.db"));
}

TEST_F(MediaDialogTest, TooShortAndTooLongAddressesAreReturnedButNotStored) {
  // The prefix has 9 characters, so 112 more make 121, one over the record size, and 111 below
  // make exactly 120.
  const std::string longAddress = "http://h/" + std::string(112, 'z');
  ASSERT_EQ(121u, longAddress.size());
  const std::string exact = "http://h/" + std::string(111, 'q');
  ASSERT_EQ(120u, exact.size());
  // Being unfit for the history does not stop the sending: both addresses come back with IDOK.
  for (const std::string& address : {std::string("ab.mp"), longAddress}) {
    const Sent s = Send(address);
    EXPECT_EQ(IDOK, s.result);
    EXPECT_EQ(address, s.address);
  }
  EXPECT_EQ("", File("music.db"));
  // 120 bytes fill a record without a NUL.
  Send(exact);
  EXPECT_EQ(exact, File("music.db"));
}

// The dialog opens on music. Choosing flash reloads the list from flash.db, and the address sent
// afterwards is added to that file with kind 1, while music.db keeps its single record.
TEST_F(MediaDialogTest, SwitchingKindsShowsOnlyThatKindsHistory) {
  WriteFile(root_ + "/config/music.db", Record120("http://h/song.mp3"));
  WriteFile(root_ + "/config/flash.db", Record120("http://h/anim.swf"));
  std::vector<std::string> music, flash;
  const Sent s = Run([&](CSendMedia& d) {
    music = ListOf(d);
    ClickRadio(d, IDC_MEDIA_FLASH);
    flash = ListOf(d);
    TypeInto(&d, IDC_MEDIA_ADDRESS, "http://h/other.swf");
    Click(&d, IDOK);
  });
  EXPECT_EQ(std::vector<std::string>{"http://h/song.mp3"}, music);
  EXPECT_EQ(std::vector<std::string>{"http://h/anim.swf"}, flash);
  EXPECT_EQ(1, s.kind);
  EXPECT_EQ(Record120("http://h/anim.swf") + Record120("http://h/other.swf"), File("flash.db"));
  EXPECT_EQ(Record120("http://h/song.mp3"), File("music.db"));
}

TEST_F(MediaDialogTest, APickedFavouriteIsSentAtOnceWithItsKindIntoItsOwnHistory) {
  // The two entries differ in key and kind, so the checks can tell which one was picked. Key 4
  // shows as the first row and key 9 as the second.
  host_->favorites[4] = {0, "http://h/tune.mp3", "tune"};
  host_->favorites[9] = {3, "http://h/pic.jpg", "photo"};
  // An ASSERT inside the lambda leaves only the lambda. This pointer, tested at the end, shows
  // that the pop-up was really reached; it is only compared, not used, once the dialog is gone.
  CWnd* popup = nullptr;
  const Sent s = Run([&](CSendMedia& d) {
    Click(&d, IDC_MEDIA_FAVORITES);
    ASSERT_NE(nullptr, d.Favorites());
    popup = d.Favorites();
    CFavList& list = d.Favorites()->m_List;
    ASSERT_EQ(2, list.GetCount());
    CString second;
    list.GetText(1, second);
    // A row's text is the label of its kind in brackets, a dash and the description.
    EXPECT_EQ("[图片]-photo", second.str());
    SavePng(d.Favorites(), "media_favorites.png");
    // A click on the second row: no further question, the dialog ends.
    EXPECT_EQ("", plat::ui::UserClick(&list, 5, CFavList::kRowHeight + 5));
  });
  EXPECT_EQ(IDOK, s.result);
  EXPECT_EQ("http://h/pic.jpg", s.address);
  EXPECT_EQ(3, s.kind);
  // The record goes to the file of the favourite's kind 3, although the dialog itself was still on
  // music.
  EXPECT_EQ(Record120("http://h/pic.jpg"), File("picinfo.db"));
  EXPECT_EQ("", File("music.db"));
  EXPECT_NE(nullptr, popup);
}

TEST_F(MediaDialogTest, WithoutAHostTheListIsEmptyOkIsReturnedAndNoFileIsWritten) {
  // Starts with an entry so that the later check for an empty list fails if the lambda never ran.
  std::vector<std::string> shown{"x"};
  Sent s;
  // Removing the host before the dialog opens covers the whole run without one: no list is read,
  // no history written, yet the address is still returned.
  host_.reset();
  ASSERT_EQ(nullptr, IMBase::GetIMInstance());
  s = Run([&](CSendMedia& d) {
    shown = ListOf(d);
    TypeInto(&d, IDC_MEDIA_ADDRESS, "http://h/none.mp3");
    Click(&d, IDOK);
  });
  EXPECT_EQ(IDOK, s.result);
  EXPECT_EQ("http://h/none.mp3", s.address);
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(std::filesystem::exists(root_ + "/config"));
}

// ---------------------------------------------------------------- favourites

class FavoritesTest : public MediaDialogTest {
 protected:
  // Runs the add dialog (add mode) and fills it through `act`.
  int RunAdd(const std::function<void(CAddFavoriteDlg&)>& act) {
    CAddFavoriteDlg dlg(nullptr);
    answerer_.QueueDialog([&](CDialog*) { act(dlg); });
    return static_cast<int>(dlg.DoModal());
  }
  // A kindId of 0 leaves the kind buttons alone, which the refusal test needs in order to have no
  // kind chosen.
  static void Fill(CAddFavoriteDlg& d, const char* address, const char* description, int kindId) {
    TypeInto(&d, IDC_FAV_ADDRESS, address);
    TypeInto(&d, IDC_FAV_DESCRIPTION, description);
    if (kindId) {
      EXPECT_EQ("", plat::ui::UserClickItem(&d, kindId)) << kindId;
    }
  }
};

// With no entries the new key is 1; with 3 and 7 present it is 7 + 1 = 8, so the gaps below the
// largest key are not filled.
TEST_F(FavoritesTest, NewFavouritesTakeOneMoreThanTheLargestKey) {
  struct Case {
    std::vector<DWORD> present;
    DWORD expected;
  };
  for (const Case& c : {Case{{}, 1}, Case{{3, 7}, 8}}) {
    // Both rows share one host, so the entry added by the first would otherwise raise the key
    // expected in the second.
    host_->favorites.clear();
    for (DWORD k : c.present) host_->favorites[k] = {1, "http://h/x.swf", "x"};
    EXPECT_EQ(IDOK, RunAdd([](CAddFavoriteDlg& d) {
                Fill(d, "http://h/new.flv", "new film", IDC_MEDIA_MOVIE);
                Click(&d, IDC_FAV_OK);
              }));
    // Looked up with count first, because operator[] on a missing key would create an empty entry
    // and change the size checked below.
    ASSERT_EQ(1u, host_->favorites.count(c.expected));
    EXPECT_EQ(2u, host_->favorites[c.expected].kind);
    EXPECT_EQ("http://h/new.flv", host_->favorites[c.expected].address);
    EXPECT_EQ("new film", host_->favorites[c.expected].description);
    EXPECT_EQ(c.present.size() + 1, host_->favorites.size());
  }
}

// Each round fills one field more than the last, and the same dialog stays open after every
// refusal. The first OK has all three missing but reports just the address, so a single message
// comes up per click.
TEST_F(FavoritesTest, TheAddDialogRefusesEmptyAddressDescriptionAndKindInThatOrder) {
  const int r = RunAdd([&](CAddFavoriteDlg& d) {
    SavePng(&d, "add_favorite.png");
    Click(&d, IDC_FAV_OK);
    Fill(d, "http://h/a.mp3", "", 0);
    Click(&d, IDC_FAV_OK);
    Fill(d, "http://h/a.mp3", "song", 0);
    Click(&d, IDC_FAV_OK);
    Click(&d, IDC_FAV_CANCEL);
  });
  EXPECT_EQ(IDCANCEL, r);
  const auto boxes = answerer_.MessageBoxes();
  ASSERT_EQ(3u, boxes.size());
  EXPECT_EQ("请选输入链接地址", boxes[0].text.str());
  EXPECT_EQ("请输入媒体描述", boxes[1].text.str());
  EXPECT_EQ("请选择收藏类型", boxes[2].text.str());
  for (const auto& b : boxes) EXPECT_EQ("温馨提示", b.caption.str());
  // None of the refused attempts reached the host's list.
  EXPECT_TRUE(host_->favorites.empty());
}

TEST_F(FavoritesTest, DeletingAsksWithTheEntrysTextAndRemovesOnlyThatEntry) {
  host_->favorites[2] = {0, "http://h/a.mp3", "desc"};
  host_->favorites[5] = {2, "http://h/b.flv", "film"};
  Run([&](CSendMedia& d) {
    Click(&d, IDC_MEDIA_FAVORITES);
    CMediaFavDlg* popup = d.Favorites();
    ASSERT_NE(nullptr, popup);
    // The delete line of the first row's menu, asked and refused, then
    // asked and agreed.
    answerer_.QueueAnswer(IDCANCEL);
    // The refused question must leave both rows in place. It is asked first so that the same entry
    // can then be deleted in the second round.
    RowMenu(popup, 0, ID_FAVORITE_DELETE);
    // The question may appear only after the click has returned, so the count of boxes is polled
    // before the list is checked.
    EXPECT_TRUE(testing_support::WaitFor([&] { return answerer_.MessageBoxes().size() == 1u; }, 5000));
    EXPECT_EQ(2, popup->m_List.GetCount());
    // The question took the focus from the list, which hides the pop-up: the
    // person opens it again.
    EXPECT_TRUE(testing_support::WaitFor([&] { return popup->IsWindowVisible() == FALSE; }, 5000));
    Click(&d, IDC_MEDIA_FAVORITES);
    answerer_.QueueAnswer(IDOK);
    RowMenu(popup, 0, ID_FAVORITE_DELETE);
    // The pop-up updates its own list after the deletion, without being opened again.
    EXPECT_TRUE(testing_support::WaitFor([&] { return popup->m_List.GetCount() == 1; }, 5000));
    Click(&d, IDCANCEL);
  });
  const auto boxes = answerer_.MessageBoxes();
  ASSERT_EQ(2u, boxes.size());
  // The second box is the one that was agreed to. It names the entry by its row text, "[音乐]-desc",
  // so the user sees which one will go.
  EXPECT_EQ("确定删除【[音乐]-desc】", boxes[1].text.str());
  EXPECT_EQ("删除提示", boxes[1].caption.str());
  EXPECT_EQ(0u, host_->favorites.count(2));
  EXPECT_EQ(1u, host_->favorites.count(5));
}

// Saving a change writes back under key 3 and does not take a new one, so the host still has two
// entries. Only the description was typed; address and kind come through unchanged.
TEST_F(FavoritesTest, ModifyingKeepsTheKeyAndRetiresThePopup) {
  host_->favorites[3] = {0, "http://h/a.mp3", "old"};
  host_->favorites[6] = {1, "http://h/b.swf", "other"};
  bool popupGone = false;
  Run([&](CSendMedia& d) {
    Click(&d, IDC_MEDIA_FAVORITES);
    // Waits in the queue for the dialog which the menu command opens, so it has to be set up
    // before RowMenu.
    answerer_.QueueDialog([](CDialog* dlg) {
      auto* add = static_cast<CAddFavoriteDlg*>(dlg);
      EXPECT_TRUE(add->m_bModify);
      TypeInto(add, IDC_FAV_DESCRIPTION, "renamed");
      Click(add, IDC_FAV_OK);
    });
    // The modify line of the first row's menu.
    RowMenu(d.Favorites(), 0, ID_FAVORITE_MODIFY);
    // The pop-up is given up after a change and Favorites() turns null. It is asked for anew in
    // each poll, as a pointer kept from before could not be used any more.
    popupGone = testing_support::WaitFor([&] { return d.Favorites() == nullptr; }, 5000);
    Click(&d, IDCANCEL);
  });
  EXPECT_TRUE(popupGone);
  ASSERT_EQ(2u, host_->favorites.size());
  EXPECT_EQ("renamed", host_->favorites[3].description);
  EXPECT_EQ("http://h/a.mp3", host_->favorites[3].address);
  EXPECT_EQ(0u, host_->favorites[3].kind);
}

}  // namespace
