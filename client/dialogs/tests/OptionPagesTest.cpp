// The general, reply and sound pages of the preferences over the option
// record of a main window: what each page shows, how its controls follow one
// another, and what OK writes (and what it leaves alone).
#include <filesystem>
#include <string>
#include <vector>

#include "client/core/ReplyList.h"
#include "client/dialogs/OptionGeneralDlg.h"
#include "client/dialogs/OptionReplyDlg.h"
#include "client/dialogs/OptionSoundDlg.h"
#include "client/dialogs/tests/PrefsWorld.h"
#include "platform/media/PlaySound.h"
#include "platform/media/SoundDevices.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "testing/common/TypeInto.h"
#include "testing/common/WaitFor.h"

namespace {

using prefs_test::FileBytes;
using prefs_test::PrefsWorld;
using prefs_test::WriteFile;

// Tests fill main_->options or the reply files, edit one page through EditAndConfirm, and compare
// options and files after OK. Pages are addressed by index: 0 general, 1 replies, 2 sounds. What
// the controls show is copied into locals inside the callback and mostly checked after the dialog
// has ended. The refused OK is the exception: it calls Open directly, because it has to press OK
// twice and look at the dialog in between.
class OptionPagesTest : public PrefsWorld {
 protected:
  // Opens at `page`, lets `act` work on the shown page, then presses OK.
  void EditAndConfirm(int page, const std::function<void(CSAPrefsDialog*, CWnd*)>& act) {
    const INT_PTR result = Open(page, [&](CSAPrefsDialog* dlg) {
      act(dlg, dlg->GetPageRecord(page)->page);
      // OK is pressed even when an ASSERT inside `act` fails, because that returns from `act`
      // alone.
      Click(dlg, IDOK);
    });
    EXPECT_EQ(IDOK, result);
  }
  static CComboBox* Combo(CWnd* page, UINT id) { return static_cast<CComboBox*>(page->GetDlgItem(id)); }
  // The entry `index` of a list, chosen with the keys: the first, then down.
  static void Pick(CWnd* page, UINT id, int index) {
    Focus(page, id);
    Keys(page, "{Home}");
    // The keys pass through every entry on the way: index 2 selects 0, then 1, then 2. A page that
    // saves or loads text on a change of selection does so at each stop.
    for (int i = 0; i < index; ++i) Keys(page, "{Down}");
    EXPECT_EQ(index, Combo(page, id)->GetCurSel()) << id;
  }
  static bool Enabled(CWnd* page, UINT id) { return page->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
};

// ---------------------------------------------------------------- general

TEST_F(OptionPagesTest, TheGeneralPageWritesItsBitsBackAndLeavesTheOthers) {
  // Bits 3 and 4 (shown disabled), 12 (the host's "Enter sends") and 17 to
  // 31 set or clear in turn.
  const DWORD words[] = {0x00000000, 0x00000018, 0xFFFE1000, 0xFFFE1FFF, 0x00011A45, 0x00001BE7};
  // Each word makes two rounds, one with no edit and one with a single click. Bits 13 to 15 are
  // clear in all six words, so this test does not cover keeping them when set.
  for (DWORD word : words) {
    main_->options.flags = word;
    // Modifiers go in the high word and the virtual key in the low word: Ctrl is 2 and 'K' is
    // 0x4B, giving 0x0002004B.
    main_->options.hotKey = (HOTKEYF_CONTROL << 16) | 'K';
    bool disabled = false;
    EditAndConfirm(0, [&](CSAPrefsDialog*, CWnd* page) {
      disabled = !Enabled(page, IDC_GENERAL_DETECT_NETWORK) && !Enabled(page, IDC_GENERAL_COLOUR_URLS);
    });
    EXPECT_TRUE(disabled);
    EXPECT_EQ(word, main_->options.flags) << std::hex << word;
    EXPECT_EQ((HOTKEYF_CONTROL << 16) | 'K', main_->options.hotKey);

    // The second round starts from the same word, since the first had to write it back unchanged.
    EditAndConfirm(0, [&](CSAPrefsDialog*, CWnd* page) {
      const UINT now = page->IsDlgButtonChecked(IDC_GENERAL_ONLINE_ONLY);
      Click(page, IDC_GENERAL_ONLINE_ONLY);
      EXPECT_NE(now, page->IsDlgButtonChecked(IDC_GENERAL_ONLINE_ONLY));
    });
    // XOR expects exactly one bit to differ: a word of 0 must become OF_ONLINE_ONLY alone.
    EXPECT_EQ(word ^ OF_ONLINE_ONLY, main_->options.flags) << std::hex << word;
  }
}

TEST_F(OptionPagesTest, TheHotKeyControlFollowsTheChoiceAndIsStoredWhicheverIsChosen) {
  // With OF_DEFAULT_HOTKEY clear, the page opens on the custom choice and the key control is
  // enabled.
  main_->options.flags = OF_USE_HOTKEY;  // the user's own key
  main_->options.hotKey = ((HOTKEYF_CONTROL | HOTKEYF_ALT) << 16) | 'Q';
  std::string shownKey;
  bool customEnabled = false, disabledByDefault = true, followsUse = true;
  EditAndConfirm(0, [&](CSAPrefsDialog*, CWnd* page) {
    shownKey = Text(page, IDC_GENERAL_HOTKEY);
    customEnabled = Enabled(page, IDC_GENERAL_HOTKEY);
    // Without "使用热键" neither choice nor the key can be changed.
    // The person's click takes the check off, and the next puts it back.
    EXPECT_EQ(BST_CHECKED, page->IsDlgButtonChecked(IDC_GENERAL_USE_HOTKEY));
    Click(page, IDC_GENERAL_USE_HOTKEY);
    // All three controls must go grey together; the result is kept in one flag and extended after
    // the check is put back.
    followsUse = page->IsDlgButtonChecked(IDC_GENERAL_USE_HOTKEY) == BST_UNCHECKED &&
                 !Enabled(page, IDC_GENERAL_DEFAULT_HOTKEY) && !Enabled(page, IDC_GENERAL_CUSTOM_HOTKEY) &&
                 !Enabled(page, IDC_GENERAL_HOTKEY);
    Click(page, IDC_GENERAL_USE_HOTKEY);
    followsUse = followsUse && Enabled(page, IDC_GENERAL_HOTKEY);
    // The dynamic cast gives null if the control is of another class, so the assertion stops the
    // callback before SetHotKey is called on it.
    auto* key = dynamic_cast<CHotKeyCtrl*>(page->GetDlgItem(IDC_GENERAL_HOTKEY));
    ASSERT_NE(nullptr, key);
    // The new key is set while the custom choice is still active. Choosing the default afterwards
    // disables the control but must not drop the key.
    key->SetHotKey(VK_F5, HOTKEYF_SHIFT);
    Click(page, IDC_GENERAL_DEFAULT_HOTKEY);
    disabledByDefault = !Enabled(page, IDC_GENERAL_HOTKEY);
  });
  EXPECT_EQ("Ctrl + Alt + Q", shownKey);
  EXPECT_TRUE(customEnabled);
  EXPECT_TRUE(followsUse);
  EXPECT_TRUE(disabledByDefault);
  EXPECT_EQ(OF_USE_HOTKEY | OF_DEFAULT_HOTKEY, main_->options.flags);
  // Shift is 1 and F5 is 0x74, so the stored value is 0x00010074, although the default key is the
  // one in use.
  EXPECT_EQ((static_cast<DWORD>(HOTKEYF_SHIFT) << 16) | VK_F5, main_->options.hotKey);
}

// ---------------------------------------------------------------- replies

TEST_F(OptionPagesTest, DeletingTheOnlyAutomaticReplyEmptiesTheListAndTheCurrentReply) {
  SaveAutoReplies({"只有这一条"});
  main_->options.flags = OF_AUTO_REPLY;
  main_->options.autoReplyText = "只有这一条";
  // These start at values the checks below reject, so a callback that ends early cannot pass.
  int before = -1, after = -1;
  std::string shown;
  bool editEnabled = false, editAfter = true, deleteAfter = true;
  EditAndConfirm(1, [&](CSAPrefsDialog*, CWnd* page) {
    before = Combo(page, IDC_REPLY_AUTO_LIST)->GetCount();
    shown = Text(page, IDC_REPLY_AUTO_TEXT);
    editEnabled = Enabled(page, IDC_REPLY_AUTO_TEXT);
    Click(page, IDC_REPLY_AUTO_DELETE);
    after = Combo(page, IDC_REPLY_AUTO_LIST)->GetCount();
    editAfter = Enabled(page, IDC_REPLY_AUTO_TEXT);
    deleteAfter = Enabled(page, IDC_REPLY_AUTO_DELETE);
  });
  EXPECT_EQ(1, before);
  EXPECT_EQ("只有这一条", shown);
  EXPECT_TRUE(editEnabled);
  EXPECT_EQ(0, after);
  EXPECT_FALSE(editAfter);
  EXPECT_FALSE(deleteAfter);
  EXPECT_EQ("", main_->options.autoReplyText);
  // An empty list gives zero bytes, unlike a list holding one empty reply, which gives a line
  // ending.
  EXPECT_EQ("", FileBytes(AccountFile("autoreply.txt")));
}

TEST_F(OptionPagesTest, AnAddedReplyLeftEmptyIsWrittenAsAnEmptyLine) {
  // The file must not exist beforehand, or the entry read at position 0 might be an older one.
  ASSERT_FALSE(std::filesystem::exists(AccountFile("autoreply.txt")));
  std::string item;
  bool editEnabled = false;
  EditAndConfirm(1, [&](CSAPrefsDialog*, CWnd* page) {
    Click(page, IDC_REPLY_AUTO_ADD);
    CString s;
    Combo(page, IDC_REPLY_AUTO_LIST)->GetLBText(0, s);
    item = s.str();
    editEnabled = Enabled(page, IDC_REPLY_AUTO_TEXT);
  });
  // Entries are listed by number, counted from 1, not by their text.
  EXPECT_EQ("1", item);
  EXPECT_TRUE(editEnabled);
  // The reply files are text files: each line ends with CR LF.
  EXPECT_EQ("\r\n", FileBytes(AccountFile("autoreply.txt")));
  std::vector<std::string> lines;
  LoadAutoReplies(lines);
  // Reading back must give one empty entry, not none: the lone line ending counts as a reply.
  EXPECT_EQ(std::vector<std::string>{""}, lines);
}

TEST_F(OptionPagesTest, TheListsShowNumbersAndKeepEachEntrysTextAcrossSelectionAddAndDelete) {
  SaveAutoReplies({"一", "二", "三"});
  SaveQuickReplies({"快"});
  main_->options.flags = OF_AUTO_REPLY;
  // The current reply matches the second entry, so the page opens with position 1 selected. The
  // quick reply below matches nothing in its list.
  main_->options.autoReplyText = "二";
  main_->options.quickReplyText = "不在列表里";
  std::vector<std::string> items;
  int firstSel = -1, afterDeleteSel = -1;
  std::string firstText, quickText, backText, afterDelete;
  EditAndConfirm(1, [&](CSAPrefsDialog*, CWnd* page) {
    CComboBox* list = Combo(page, IDC_REPLY_AUTO_LIST);
    for (int i = 0; i < list->GetCount(); ++i) {
      CString s;
      list->GetLBText(i, s);
      items.push_back(s.str());
    }
    firstSel = list->GetCurSel();
    firstText = Text(page, IDC_REPLY_AUTO_TEXT);
    quickText = Text(page, IDC_REPLY_QUICK_TEXT);
    // The edit exists only in the page at this point. Moving to entry 0 and back must bring it up
    // again, which shows that the page keeps each entry's text when the selection changes.
    EXPECT_EQ("", testing_support::TypeInto(page, IDC_REPLY_AUTO_TEXT, "二改"));
    Pick(page, IDC_REPLY_AUTO_LIST, 0);
    Pick(page, IDC_REPLY_AUTO_LIST, 1);
    backText = Text(page, IDC_REPLY_AUTO_TEXT);
    // Deleting entry 2 of 3 leaves two items and shows the one before it.
    Click(page, IDC_REPLY_AUTO_DELETE);
    afterDeleteSel = list->GetCurSel();
    afterDelete = Text(page, IDC_REPLY_AUTO_TEXT);
    // The quick list has had no selection made by the user, yet typing must change its first
    // entry.
    EXPECT_EQ("", testing_support::TypeInto(page, IDC_REPLY_QUICK_TEXT, "快改"));
  });
  EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), items);
  EXPECT_EQ(1, firstSel);
  EXPECT_EQ("二", firstText);
  EXPECT_EQ("快", quickText);  // no entry is the current one: the first shows
  EXPECT_EQ("二改", backText);
  EXPECT_EQ(0, afterDeleteSel);
  EXPECT_EQ("一", afterDelete);
  // The edited second reply went with its entry, so neither its old nor its new text is written.
  EXPECT_EQ("一\r\n三\r\n", FileBytes(AccountFile("autoreply.txt")));
  EXPECT_EQ("快改\r\n", FileBytes(AccountFile("quickreply.txt")));
  // The current reply follows the selection at OK: after the deletion that is entry 0.
  EXPECT_EQ("一", main_->options.autoReplyText);
  EXPECT_EQ("快改", main_->options.quickReplyText);
}

TEST_F(OptionPagesTest, TheStatusListMapsItsEntriesAndLeavesAnUnknownStatus) {
  struct Case {
    DWORD stored;
    int shown;     // the selection on opening
    int pick;      // -1: none
    DWORD result;
  };
  // Statuses 2, 3 and 1 sit at positions 0, 1 and 2, so position and value must not be mixed up. 7
  // and 0 have no entry: 7 is left untouched, while 0 becomes 3 once position 1 is picked. In the
  // last case a known status is replaced, 2 by 1.
  const Case cases[] = {{2, 0, -1, 2}, {3, 1, -1, 3}, {1, 2, -1, 1}, {7, -1, -1, 7}, {0, -1, 1, 3}, {2, 0, 2, 1}};
  for (const Case& c : cases) {
    main_->options.flags = OF_IDLE_STATUS;
    main_->options.idleStatus = c.stored;
    main_->options.idleMinutes = 10;
    // -1 is a valid result here, meaning no selection, so -2 marks a value that was never read.
    int shown = -2;
    std::vector<std::string> texts;
    EditAndConfirm(1, [&](CSAPrefsDialog*, CWnd* page) {
      CComboBox* list = Combo(page, IDC_REPLY_IDLE_STATUS);
      shown = list->GetCurSel();
      for (int i = 0; i < list->GetCount(); ++i) {
        CString s;
        list->GetLBText(i, s);
        texts.push_back(s.str());
      }
      if (c.pick >= 0) {
        EXPECT_EQ("", testing_support::ChooseByKeys(page, IDC_REPLY_IDLE_STATUS, c.pick));
      }
    });
    EXPECT_EQ(c.shown, shown) << c.stored;
    EXPECT_EQ((std::vector<std::string>{"离开状态", "隐身状态", "离线状态"}), texts);
    EXPECT_EQ(c.result, main_->options.idleStatus) << c.stored;
    EXPECT_EQ(10u, main_->options.idleMinutes);
  }
}

TEST_F(OptionPagesTest, IdleMinutesThatAreNotANumberKeepThePreferencesOpenOnTheReplyPage) {
  main_->options.flags = OF_IDLE_STATUS | OF_AUTO_REPLY;
  main_->options.idleMinutes = 10;
  bool stayed = false;
  int current = -1;
  size_t boxes = 0;
  const INT_PTR result = Open(1, [&](CSAPrefsDialog* dlg) {
    CWnd* page = dlg->GetPageRecord(1)->page;
    // TypeInto returns an empty string on success and a reason otherwise, so the box is emptied
    // here and the "disabled" below is an expected refusal.
    EXPECT_EQ("", testing_support::TypeInto(page, IDC_REPLY_IDLE_MINUTES, ""));
    // No automatic reply is stored, so its text box is out of a person's
    // reach: nothing can be typed there.
    EXPECT_EQ("disabled", testing_support::TypeInto(page, IDC_REPLY_AUTO_TEXT, "不该写"));
    // Leaving the reply page first makes the later check on the current page meaningful: the
    // refused OK has to switch back to page 1 by itself.
    Click(dlg, IDC_PREFS_GENERAL);
    Click(dlg, IDOK);
    stayed = dlg->IsWindowVisible() != FALSE;
    current = dlg->GetCurrentPage();
    // The boxes are counted between the two OK clicks, so the count belongs to the refusal alone.
    boxes = answers_.MessageBoxes().size();
    EXPECT_EQ("", testing_support::TypeInto(page, IDC_REPLY_IDLE_MINUTES, "25"));
    Click(dlg, IDOK);
  });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(1, current);
  EXPECT_EQ(1u, boxes);  // the refusal is shown
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(25u, main_->options.idleMinutes);
}

// ---------------------------------------------------------------- sounds

TEST_F(OptionPagesTest, EachEventKeepsItsEditedFileUntilOk) {
  main_->options.flags = OF_SOUNDS;
  const std::string stored[4] = {"a.wav", "b.wav", "c.wav", "d.wav"};
  // The array index is the event's position in the list.
  for (int i = 0; i < 4; ++i) main_->options.soundFiles[i] = stored[i];
  std::vector<std::string> events;
  std::string first, third, back;
  bool midwayUnchanged = false;
  EditAndConfirm(2, [&](CSAPrefsDialog*, CWnd* page) {
    CComboBox* list = Combo(page, IDC_SOUND_EVENT);
    for (int i = 0; i < list->GetCount(); ++i) {
      CString s;
      list->GetLBText(i, s);
      events.push_back(s.str());
    }
    first = Text(page, IDC_SOUND_FILE);
    EXPECT_EQ("", testing_support::TypeInto(page, IDC_SOUND_FILE, "x.wav"));
    // The keys pass over event 1 on the way to 2, so "b.wav" must survive being selected without
    // an edit.
    Pick(page, IDC_SOUND_EVENT, 2);
    third = Text(page, IDC_SOUND_FILE);
    EXPECT_EQ("", testing_support::TypeInto(page, IDC_SOUND_FILE, "y.wav"));
    Pick(page, IDC_SOUND_EVENT, 0);
    back = Text(page, IDC_SOUND_FILE);
    // This is read while the dialog is still open: the edits must be held by the page and not yet
    // be in the options.
    midwayUnchanged = main_->options.soundFiles[0] == "a.wav" && main_->options.soundFiles[2] == "c.wav";
  });
  EXPECT_EQ((std::vector<std::string>{"新上线", "客户消息", "系统消息", "组"}), events);
  EXPECT_EQ("a.wav", first);
  EXPECT_EQ("c.wav", third);
  EXPECT_EQ("x.wav", back);
  EXPECT_TRUE(midwayUnchanged);
  const std::string expected[4] = {"x.wav", "b.wav", "y.wav", "d.wav"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(expected[i], main_->options.soundFiles[i]) << i;
  EXPECT_EQ(OF_SOUNDS, main_->options.flags);
}

TEST_F(OptionPagesTest, SoundsOffDisablesTheFileControlsAndTheChoiceIsWrittenToBit13) {
  // Every bit but OF_SOUNDS is set, so after the one click the whole word must be ones. A page
  // that rebuilt the flags from its own controls would lose bits and fail.
  main_->options.flags = 0xFFFFFFFF & ~OF_SOUNDS;
  std::vector<bool> off, on;
  const UINT ids[] = {IDC_SOUND_EVENT, IDC_SOUND_FILE, IDC_SOUND_PLAY, IDC_SOUND_BROWSE};
  EditAndConfirm(2, [&](CSAPrefsDialog*, CWnd* page) {
    for (UINT id : ids) off.push_back(Enabled(page, id));
    Click(page, IDC_SOUND_ON);
    for (UINT id : ids) on.push_back(Enabled(page, id));
  });
  EXPECT_EQ(std::vector<bool>(4, false), off);
  EXPECT_EQ(std::vector<bool>(4, true), on);
  EXPECT_EQ(0xFFFFFFFFu, main_->options.flags);
}

// A RIFF WAVE file of PCM samples: 8 kHz, mono, 16 bits, built field by field.
std::string WaveBytes(size_t samples) {
  std::string b;
  // Numbers are written lowest byte first, as RIFF requires: 8000 is 0x1F40 and becomes 40 1F 00
  // 00.
  auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&b](uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
  };
  // Two bytes per sample, so 800 samples make 1600 bytes.
  const uint32_t data = static_cast<uint32_t>(samples * 2);
  b += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes, hence 36, and 800
  // samples give 1636 for a file of 1644.
  u32(36 + data);
  b += "WAVEfmt ";
  // Length of the format fields that follow, up to "data"; adding a field means changing this and
  // the 36 above.
  u32(16);
  u16(1);          // PCM
  u16(1);          // mono
  u32(8000);       // samples a second
  u32(16000);      // bytes a second
  u16(2);          // block
  u16(16);         // bits
  b += "data";
  u32(data);
  // A rising ramp, so the sound is not silence. The cast wraps past 65535: sample 676 would be
  // 65572 and becomes 36.
  for (size_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>(i * 97));
  return b;
}

TEST_F(OptionPagesTest, BrowseTakesAWaveFileAndPlayPlaysItOnTheSoundDevice) {
  const std::string out = scratch_ + "/sound-out";
  std::filesystem::create_directories(out);
  // This backend writes what is played into files in `out`, which is how the test can tell that
  // something was played.
  ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + out));
  const std::string ring = scratch_ + "/ring.wav";
  WriteFile(ring, WaveBytes(800));
  main_->options.flags = OF_SOUNDS;
  // The answer has to be queued before Browse is clicked, because the file dialog takes it from
  // there.
  answers_.QueueFile(ring.c_str());
  std::string chosen;
  bool played = false;
  EditAndConfirm(2, [&](CSAPrefsDialog*, CWnd* page) {
    Click(page, IDC_SOUND_BROWSE);
    chosen = Text(page, IDC_SOUND_FILE);
    Click(page, IDC_SOUND_PLAY);
    // The output file may appear some time after the click returns, so the folder is polled up to
    // a limit.
    played = testing_support::WaitFor([&] {
      for (const auto& e : std::filesystem::directory_iterator(out)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("out-", 0) == 0 && e.path().extension() == ".wav") return true;
      }
      return false;
    }, 5000);
  });
  // A null sound stops whatever is still playing, before the backend is changed under it.
  PlaySound(nullptr, nullptr, 0);
  // Puts the null backend back, so later tests do not write into this test's scratch folder.
  plat::media::SetSoundBackend("null");
  EXPECT_EQ(ring, chosen);
  EXPECT_TRUE(played);
  const std::vector<plat::ui::FileDialogRequest> asked = answers_.FileDialogs();
  ASSERT_EQ(1u, asked.size());
  EXPECT_TRUE(asked[0].open);
  EXPECT_EQ("wav", asked[0].defaultExt.str());
  EXPECT_EQ("*.wav|*.wav||", asked[0].filter.str());
  EXPECT_NE(0u, asked[0].flags & OFN_HIDEREADONLY);
  // No event was picked, so the file goes to the first one.
  EXPECT_EQ(ring, main_->options.soundFiles[0]);
}

}  // namespace
