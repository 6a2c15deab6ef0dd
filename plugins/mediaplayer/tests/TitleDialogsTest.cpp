// The settings, name and export dialogs as a person meets them: what they
// refuse, what they give back, what they write, and how they look.
#include <gtest/gtest.h>

#include <filesystem>

#include "plugins/call/PathDialog.h"
#include "plugins/mediaplayer/InputTitleNameDlg.h"
#include "plugins/mediaplayer/OutputTitleDlg.h"
#include "plugins/mediaplayer/TitleFile.h"
#include "plugins/mediaplayer/tests/TitleWindowFixture.h"

namespace {

using namespace titlecfg;
using TitleDialogs = TitleWindowTest;

// The config.txt of a new title "春天" of category "风景", written by hand.
std::string DefaultConfig() {
  // A new title starts with camera and microphone ticked, so those two lines stand under their
  // sections and the other sections are bare. The text is compared byte for byte, so the indents
  // and the \r\n line ends count as much as the words. The adjacent literals join into one string.
  return "$$  1000_说明:春天*风景\r\n"
         "$$  1010_视频输入\r\n"
         "   &&  1011_摄像头\r\n"
         "$$  1020_音频输入\r\n"
         "   &&  1021_麦克风\r\n"
         "$$  1030_文件输入\r\n"
         "$$  1040_视频效果\r\n"
         "$$  1050_音频效果\r\n";
}

// Runs dlg modally and plays the part of the person in act. DoModal does not return while the
// dialog is open, so act has to be queued first and runs from inside it. The return value is the
// dialog's own result, which tells IDOK from IDCANCEL. Callers name Dialog explicitly, because a
// lambda cannot be deduced as a std::function.
template <class Dialog>
INT_PTR RunModal(Dialog& dlg, plat::ui::RecordingAnswerer& answers, const std::function<void(Dialog*)>& act) {
  // The callback holds act by reference, which works because DoModal below runs it before this
  // function returns. The cast relies on dlg being the next dialog to open, so nothing else may be
  // waiting in the queue ahead of it.
  answers.QueueDialog([&](CDialog* shown) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
    // An ASSERT that fails inside act returns from act alone. Control comes back here and reaches
    // the cancel, so a failed check does not leave DoModal waiting.
    act(static_cast<Dialog*>(shown));
    shown->PostMessage(WM_COMMAND, IDCANCEL, 0);  // ends a dialog a failed check left open
  });
  return dlg.DoModal();
}

// Makes nearly the same changes twice, first cancelled and then accepted, and compares the whole
// config.txt after each run.
TEST_F(TitleDialogs, SettingsCancelKeepsTheFileAndOkRewritesItWhole) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "风景");
  // Creating the title has already written its file. This is an ASSERT because both comparisons
  // further down start from this content.
  ASSERT_EQ(Get("avtitle\\春天\\config.txt"), DefaultConfig());
  // Changes made and cancelled leave the file alone, byte for byte.
  EXPECT_EQ(RunSettings([&](CSetTitleDlg* dlg) {
              Click(&dlg->m_videoPage, IDC_VIDEO_PICTURE);
              // Tabs count from 0: video, audio, effects. The effects page has to be brought up
              // before its boxes can be clicked.
              PressTab(dlg, 2);
              Click(&dlg->m_effectPage, IDC_EFFECT_GRAY);
              Click(dlg, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(Get("avtitle\\春天\\config.txt"), DefaultConfig());

  // This run also shows that the cancelled one left nothing in memory. A click toggles a box, so a
  // picture tick kept from before would be cleared here and its lines would be absent from the
  // file.
  EXPECT_EQ(RunSettings([&](CSetTitleDlg* dlg) {
              Click(&dlg->m_videoPage, IDC_VIDEO_PICTURE);
              PressTab(dlg, 2);
              Click(&dlg->m_effectPage, IDC_EFFECT_GRAY);
              Click(&dlg->m_effectPage, IDC_EFFECT_BLUR);
              Click(dlg, IDOK);
            }),
            IDOK);
  // Picture brings its default rate 2. Camera and picture together are two sources, so a
  // combination mode comes in as well, with its defaults: camera as main video, position top left.
  // Gray has no value line, while blur carries its level "1 " with the trailing space. Keys stand
  // under their own section, whatever order they were clicked in.
  EXPECT_EQ(Get("avtitle\\春天\\config.txt"),
            "$$  1000_说明:春天*风景\r\n"
            "$$  1010_视频输入\r\n"
            "   &&  1011_摄像头\r\n"
            "   &&  1012_图片\r\n"
            "      @@  2\r\n"
            "   &&  1015_部分\r\n"
            "      @@  MIAN VIDEO:摄像头\r\n"
            "      @@  VIDEO POSITION:左上方\r\n"
            "$$  1020_音频输入\r\n"
            "   &&  1021_麦克风\r\n"
            "$$  1030_文件输入\r\n"
            "$$  1040_视频效果\r\n"
            "   &&  1041_黑白\r\n"
            "   &&  1045_模糊\r\n"
            "      @@  1 \r\n"
            "$$  1050_音频效果\r\n");
}

// A title made, edited, packed with its folder removed and opened again by a
// fresh manager, in a root under the build folder.
TEST_F(TitleDialogs, ATitleOnDiskComesBackAsSaved) {
  // This root lies in a named folder under the build tree, so titles from an earlier run may still
  // be there.
  const std::string root = testing_support::ArtefactFolder("cinemon_titles/disk_root");
  ASSERT_FALSE(root.empty());
  // Clears the titles before the root is put to use, so that the title below is made from nothing.
  // The picture outside avtitle is simply written again.
  std::filesystem::remove_all(root + "/avtitle");
  UseRoot(root);
  Put("pictures\\sun.bmp", "BM-sun");
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("夏日", "风景");
  EXPECT_EQ(RunSettings([&](CSetTitleDlg* dlg) {
              CWnd* video = &dlg->m_videoPage;
              Click(video, IDC_VIDEO_PICTURE);
              // The answer must be queued before the click, because the file dialog opens and is
              // answered while the click is being handled.
              answers_->QueueFile(CString(root + "/pictures/sun.bmp"));
              Click(video, IDC_VIDEO_PICTURE_BROWSE);
              // The modes can be chosen because camera and picture are both ticked by now. With
              // one source they are disabled.
              Click(video, IDC_VIDEO_MODE_TRANSPARENT);
              PressTab(dlg, 1);
              Click(&dlg->m_audioPage, IDC_AUDIO_PLAYER);
              PressTab(dlg, 2);
              Click(&dlg->m_effectPage, IDC_EFFECT_MIRROR_V);
              Click(&dlg->m_effectPage, IDC_EFFECT_SHARPEN);
              Click(dlg, IDOK);
            }),
            IDOK);
  // Closing packs the title into its .tit file and removes the folder. The folder can go entirely
  // because it holds just config.txt and the listed picture.
  mrg->CloseTitle();
  EXPECT_FALSE(Has("avtitle\\夏日"));
  ASSERT_TRUE(Has("avtitle\\夏日.tit"));
  // Drops the manager with everything it holds in memory, so what the new one shows below must
  // have come from the package.
  CConfigMrg::ReleaseInstance();

  mrg = CConfigMrg::GetInstance();
  mrg->OpenTitle("夏日");
  // The picture was chosen from outside the title. Accepting the dialog copied it into the title
  // folder, and so it travelled in the package.
  EXPECT_EQ(Get("avtitle\\夏日\\sun.bmp"), "BM-sun");
  EXPECT_EQ(RunSettings([&](CSetTitleDlg* dlg) {
              CWnd* video = &dlg->m_videoPage;
              EXPECT_TRUE(Checked(video, IDC_VIDEO_CAMERA));
              EXPECT_TRUE(Checked(video, IDC_VIDEO_PICTURE));
              // The config keeps the bare file name, not the path that was chosen, and the box
              // shows a ";" after the entry.
              EXPECT_EQ(Text(video, IDC_VIDEO_PICTURE_TEXT), "sun.bmp;");
              // Modes are numbered -1 for none, 0 for part, 1 for overlap and 2 for transparent.
              // The scroll bar was not touched before saving, so the label shows the default of
              // 50.
              EXPECT_EQ(dlg->m_videoPage.m_nMode, 2);
              EXPECT_EQ(Text(video, IDC_VIDEO_TRANSPARENCY_LABEL), "透明度:50");
              EXPECT_TRUE(Checked(&dlg->m_audioPage, IDC_AUDIO_MIC));
              EXPECT_TRUE(Checked(&dlg->m_audioPage, IDC_AUDIO_PLAYER));
              EXPECT_TRUE(Checked(&dlg->m_effectPage, IDC_EFFECT_MIRROR_V));
              EXPECT_FALSE(Checked(&dlg->m_effectPage, IDC_EFFECT_GRAY));
              EXPECT_TRUE(Checked(&dlg->m_effectPage, IDC_EFFECT_SHARPEN));
              EXPECT_EQ(Selected(&dlg->m_effectPage, IDC_EFFECT_SHARPEN_LEVEL), "1 ");
              Click(dlg, IDCANCEL);
            }),
            IDCANCEL);
  // Packs the title again, so the root is left with the .tit file and not an open folder.
  mrg->CloseTitle();
}

// Runs the dialog twice, first with no known categories and then with two. A refusal shows a
// message box and leaves the dialog open, so one run can go through several refusals before the OK
// that is accepted.
TEST_F(TitleDialogs, NameDialogRefusals) {
  // No categories: a new one is typed, the list is off.
  CInputTitleNameDlg fresh;
  EXPECT_EQ(RunModal<CInputTitleNameDlg>(fresh, *answers_,
                                    [&](CInputTitleNameDlg* dlg) {
                                      EXPECT_TRUE(Checked(dlg, IDC_NAME_CHOICE_NEW));
                                      EXPECT_FALSE(Checked(dlg, IDC_NAME_CHOICE_EXISTING));
                                      EXPECT_FALSE(Enabled(dlg, IDC_NAME_CATEGORIES));
                                      EXPECT_TRUE(Enabled(dlg, IDC_NAME_NEW_CATEGORY));
                                      // The title box is still empty here, which has a message of
                                      // its own, different from the one for unusable names.
                                      Click(dlg, IDOK);
                                      EXPECT_EQ(LastBox(), "你输入的主题名称不能为空，请输入主题名称");
                                      // Names the title manager refuses.
                                      for (const char* bad : {"..", "a/b", "temp", "a:b"}) {
                                        ASSERT_EQ(plat::ui::UserFocus(dlg, IDC_NAME_TITLE), "");
                                        // {Ctrl+A} selects the old text so that typing replaces
                                        // it. Without it the second name would be tested as
                                        // "..a/b" and not as "a/b".
                                        ASSERT_EQ(plat::ui::UserKey(dlg, (std::string("{Ctrl+A}") + bad).c_str()), "");
                                        Click(dlg, IDOK);
                                        EXPECT_EQ(LastBox(), "该主题名称不可用，请重新输入") << bad;
                                      }
                                      ASSERT_EQ(plat::ui::UserFocus(dlg, IDC_NAME_TITLE), "");
                                      ASSERT_EQ(plat::ui::UserKey(dlg, "{Ctrl+A}xia"), "");
                                      Click(dlg, IDOK);  // an empty new category is taken
                                    }),
            IDOK);
  // One box for the empty name and four for the unusable ones. The accepted "xia" adds none, which
  // shows that an empty new category passes without a message.
  EXPECT_EQ(BoxTexts().size(), 5u);
  EXPECT_EQ(fresh.m_strTitleName.str(), "xia");
  EXPECT_EQ(fresh.m_strCategory.str(), "");

  CInputTitleNameDlg named;
  // The categories are handed over before the dialog opens, because they decide which of the two
  // choices it starts with.
  named.m_categories = List({"风景", "人物"});
  EXPECT_EQ(RunModal<CInputTitleNameDlg>(named, *answers_,
                                    [&](CInputTitleNameDlg* dlg) {
                                      EXPECT_TRUE(Checked(dlg, IDC_NAME_CHOICE_EXISTING));
                                      EXPECT_TRUE(Enabled(dlg, IDC_NAME_CATEGORIES));
                                      EXPECT_FALSE(Enabled(dlg, IDC_NAME_NEW_CATEGORY));
                                      ASSERT_EQ(plat::ui::UserFocus(dlg, IDC_NAME_TITLE), "");
                                      ASSERT_EQ(plat::ui::UserKey(dlg, "spring"), "");
                                      Click(dlg, IDC_NAME_CHOICE_NEW);
                                      EXPECT_FALSE(Enabled(dlg, IDC_NAME_CATEGORIES));
                                      ASSERT_EQ(plat::ui::UserFocus(dlg, IDC_NAME_NEW_CATEGORY), "");
                                      // The typed category is the first of the two known ones, so
                                      // OK refuses it as a duplicate and empties the box.
                                      ASSERT_EQ(plat::ui::UserKey(dlg, "风景"), "");
                                      Click(dlg, IDOK);
                                      EXPECT_EQ(LastBox(), "你输入的主题分类已经存在，请重新输入");
                                      EXPECT_EQ(Text(dlg, IDC_NAME_NEW_CATEGORY), "");
                                      Click(dlg, IDC_NAME_CHOICE_EXISTING);
                                      auto* list = dynamic_cast<CListBox*>(dlg->GetDlgItem(IDC_NAME_CATEGORIES));
                                      CRect item;
                                      // Index 1 is the second category, "人物". The rectangle is in
                                      // the list's own coordinates, which is what the click on the
                                      // list takes.
                                      list->GetItemRect(1, &item);
                                      ASSERT_EQ(plat::ui::UserClick(list, item.CenterPoint().x, item.CenterPoint().y), "");
                                      Click(dlg, IDOK);
                                    }),
            IDOK);
  // The title typed before the refusal survived it, as well as the change from one choice to the
  // other and back.
  EXPECT_EQ(named.m_strTitleName.str(), "spring");
  EXPECT_EQ(named.m_strCategory.str(), "人物");
}

// Follows an export from opening the dialog to reading its result, with two refusals and one trip
// through the folder browser on the way.
TEST_F(TitleDialogs, ExportDialogChecksTheFolderFirst) {
  // The dialog fills its list from this shared index. The path must be set before titles are
  // added, since adding with an empty path does nothing.
  CTitleFile::GetInstance()->SetPath(root_ + "/avtitle\\title.inf");
  std::filesystem::create_directories(Native("avtitle"));
  CTitleFile::GetInstance()->AddTitle("春天", "风景");
  CTitleFile::GetInstance()->AddTitle("夏日", "风景");
  CTitleFile::GetInstance()->AddTitle("秋风", "人物");
  // Creates both "out" and "out/new". The "missing" folder typed further down is left uncreated on
  // purpose, so that the folder check has something to refuse.
  std::filesystem::create_directories(root_ + "/out/new");

  COutputTitleDlg dlg;
  EXPECT_EQ(RunModal<COutputTitleDlg>(dlg, *answers_,
                                 [&](COutputTitleDlg* shown) {
                                   // The folder box starts at the user's home directory.
                                   EXPECT_EQ(Text(shown, IDC_OUTPUT_FOLDER), std::getenv("HOME"));
                                   std::vector<std::string> titles;
                                   auto* list = dynamic_cast<CListBox*>(shown->GetDlgItem(IDC_OUTPUT_TITLES));
                                   for (int i = 0; i < list->GetCount(); ++i) {
                                     CString t;
                                     list->GetText(i, t);
                                     titles.push_back(t.str());
                                   }
                                   // The titles of every category appear in one list, in the order
                                   // of the index. The clicks by position further down rely on
                                   // this order.
                                   EXPECT_EQ(titles, (std::vector<std::string>{"春天", "夏日", "秋风"}));
                                   // A missing folder, nothing selected: the folder is refused first.
                                   ASSERT_EQ(plat::ui::UserFocus(shown, IDC_OUTPUT_FOLDER), "");
                                   ASSERT_EQ(plat::ui::UserKey(shown, ("{Ctrl+A}" + root_ + "/missing").c_str()), "");
                                   Click(shown, IDOK);
                                   EXPECT_EQ(LastBox(), "无效的导出路径,请重新选择");
                                   ASSERT_EQ(plat::ui::UserFocus(shown, IDC_OUTPUT_FOLDER), "");
                                   // This folder exists, so the folder check passes and the next
                                   // message is about the empty selection.
                                   ASSERT_EQ(plat::ui::UserKey(shown, ("{Ctrl+A}" + root_ + "/out").c_str()), "");
                                   Click(shown, IDOK);
                                   EXPECT_EQ(LastBox(), "请至少选择一个主题");

                                   // "..." runs the folder browser with its strings.
                                   answers_->QueueDialog([&](CDialog* browser) {
                                     EXPECT_TRUE(QTest::qWaitForWindowExposed(browser->GetWidget()));
                                     CString caption;
                                     browser->GetWindowText(caption);
                                     EXPECT_EQ(caption.str(), "目录选择");
                                     EXPECT_EQ(Text(browser, IDC_PATHDIALOG_TITLE), "选择导出主题的目录");
                                     // The browser opens at the folder now standing in the export
                                     // dialog, not at the home directory.
                                     EXPECT_EQ(Text(browser, IDC_PATHDIALOG_PATH), root_ + "/out");
                                     ASSERT_EQ(plat::ui::UserFocus(browser, IDC_PATHDIALOG_PATH), "");
                                     ASSERT_EQ(plat::ui::UserKey(browser, ("{Ctrl+A}" + root_ + "/out/new").c_str()), "");
                                     Click(browser, IDOK);
                                   });
                                   Click(shown, IDC_OUTPUT_BROWSE);
                                   // Accepting the browser puts its path into the box in place of
                                   // the old one.
                                   EXPECT_EQ(Text(shown, IDC_OUTPUT_FOLDER), root_ + "/out/new");

                                   CRect item;
                                   // The last title is clicked first, then the first one. The
                                   // second click adds to the selection and does not replace it.
                                   list->GetItemRect(2, &item);
                                   ASSERT_EQ(plat::ui::UserClick(list, item.CenterPoint().x, item.CenterPoint().y), "");
                                   list->GetItemRect(0, &item);
                                   ASSERT_EQ(plat::ui::UserClick(list, item.CenterPoint().x, item.CenterPoint().y), "");
                                   Click(shown, IDOK);
                                 }),
            IDOK);
  CStringList chosen;
  dlg.GetSelectedTitles(&chosen);
  // The titles come back in list order, not in the order of the clicks. They are read after the
  // dialog has closed, so it must have kept the selection itself.
  EXPECT_EQ(Joined(chosen), "春天|秋风|");
  CString folder;
  dlg.GetExportFolder(&folder);
  EXPECT_EQ(folder.str(), root_ + "/out/new");
  // The two refusals above, one for the folder and one for the selection. The accepted OK shows no
  // box.
  EXPECT_EQ(BoxTexts().size(), 2u);
}

// Draws each window to an image and checks that its controls can be seen there. The images go to
// files, so the look can also be judged by eye.
TEST_F(TitleDialogs, EachWindowShowsItsControlsWhole) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "风景");
  // A picture next to the camera, with a transparency of 40, opens the video page with a mode
  // chosen and not with its mode controls disabled. The keys must be in place before the dialog
  // loads them.
  AddKey(kKeyPictures, {"2"});
  AddKey(kKeyTransparent, {"40"});
  EXPECT_EQ(RunSettings([&](CSetTitleDlg* dlg) {
              const char* files[] = {"settings_video.png", "settings_audio.png", "settings_effect.png"};
              // The order follows the tab numbers, so i picks the tab, the page and the file name
              // together. A page added to the sheet has to be added to both arrays and to the loop
              // limit.
              CDialog* pages[] = {&dlg->m_videoPage, &dlg->m_audioPage, &dlg->m_effectPage};
              for (int i = 0; i < 3; ++i) {
                PressTab(dlg, i);
                ASSERT_TRUE(pages[i]->IsWindowVisible());
                const QImage img = RenderTo(dlg, files[i]);
                const QPoint origin(0, 0);
                // The dialog, the tab sheet and the page are three separate parents of controls,
                // so each is checked by itself. They share one image and one origin, because the
                // picture is of the whole dialog.
                ExpectControlsSeen(dlg, dlg, img, origin);
                ExpectControlsSeen(dlg, &dlg->m_sheet, img, origin);
                ExpectControlsSeen(dlg, pages[i], img, origin);
              }
              Click(dlg, IDCANCEL);
            }),
            IDCANCEL);

  CInputTitleNameDlg name;
  name.m_categories = List({"风景", "人物"});
  // The result is not compared here, since this run is about the picture. The cancel just ends the
  // dialog.
  RunModal<CInputTitleNameDlg>(name, *answers_, [&](CInputTitleNameDlg* dlg) {
    const QImage img = RenderTo(dlg, "name_dialog.png");
    ExpectControlsSeen(dlg, dlg, img, QPoint(0, 0));
    Click(dlg, IDCANCEL);
  });
  COutputTitleDlg output;
  RunModal<COutputTitleDlg>(output, *answers_, [&](COutputTitleDlg* dlg) {
    const QImage img = RenderTo(dlg, "export_dialog.png");
    ExpectControlsSeen(dlg, dlg, img, QPoint(0, 0));
    Click(dlg, IDCANCEL);
  });
}

}  // namespace
