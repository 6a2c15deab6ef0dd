// The three settings pages and their tab sheet as a person uses them inside
// the settings dialog, and what they load from and write into a title.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <filesystem>
#include <fstream>

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/ScrollBar.h"
#include "plugins/mediaplayer/TitleFileList.h"
#include "testing/common/Pixels.h"
#include "plugins/mediaplayer/tests/TitleWindowFixture.h"

namespace {

using namespace titlecfg;
using TitlePages = TitleWindowTest;

// The middle of a part of a scroll bar as its style draws it (the channel
// right of the thumb, the arrows ...).
CPoint PartOf(CScrollBar* bar, QStyle::SubControl part) {
  // The style works out the parts from the option alone, so it needs the bar's range, position and
  // steps. With other values the thumb would be computed in another place, and the channel beside
  // it too.
  auto* w = qobject_cast<QScrollBar*>(bar->GetWidget());
  QStyleOptionSlider opt;
  opt.initFrom(w);
  opt.subControls = QStyle::SC_All;
  opt.orientation = w->orientation();
  opt.minimum = w->minimum();
  opt.maximum = w->maximum();
  opt.sliderPosition = w->sliderPosition();
  opt.sliderValue = w->value();
  opt.singleStep = w->singleStep();
  opt.pageStep = w->pageStep();
  opt.upsideDown = false;
  // The style reads the direction from this state flag as well as from the orientation.
  if (w->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
  // The rectangle is in the bar's own coordinates, so its centre can go straight into a click on
  // the bar.
  const QRect r = w->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, w);
  return CPoint(r.center().x(), r.center().y());
}

// Shows how the text of a file box becomes a list. Texts of fewer than two characters give
// nothing, so "x" is dropped like ";". Spaces around an entry are cut and those inside it stay. An
// empty entry between two semicolons is kept, as in " a b ; ;c", which gives three entries, while
// a closing ";" adds none.
TEST(TitleEntries, TextsSplitAtSemicolons) {
  struct Case {
    const char* text;
    std::vector<std::string> entries;
  } cases[] = {
      {"", {}},
      {"x", {}},
      {";", {}},
      {"x.wav", {"x.wav"}},  // the last character stays
      {"a.mp3;", {"a.mp3"}},
      {"a;b;", {"a", "b"}},
      {"a;b", {"a", "b"}},
      {" a b ; ;c", {"a b", "", "c"}},
      {"x.wav;/p/1.wav;/p/2.wav;", {"x.wav", "/p/1.wav", "/p/2.wav"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTitleEntries(c.text), c.entries) << c.text;
}

TEST_F(TitlePages, FileListsCopyOnlyIntoAnOpenTitle) {
  Put("outside\\a.wav", "wav");
  // No title is open yet. The first file does exist, so the empty result comes from the closed
  // title and not from a missing file.
  const std::vector<std::string> entries{root_ + "/outside/a.wav", "missing.wav", ""};
  EXPECT_TRUE(StoreTitleFileList(kKeySoundFiles, entries).empty());
  EXPECT_FALSE(Has("avtitle\\temp\\a.wav"));

  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "风景");
  Put("avtitle\\春天\\b.wav", "in place");
  // Five entries become three names. The outside file is copied in and listed as a.wav; the
  // missing and the empty one are dropped; b.wav is found in the title folder; and the full path
  // to that same file is shortened to b.wav. Duplicates are not merged, so b.wav is listed twice.
  const std::vector<std::string> more{root_ + "/outside/a.wav", "missing.wav", "", "b.wav",
                                      root_ + "/avtitle/春天/b.wav"};
  EXPECT_EQ(Joined(StoreTitleFileList(kKeySoundFiles, more)), "a.wav|b.wav|b.wav|");
  // The list handed back and the list stored under the key are the same.
  EXPECT_EQ(Values(kKeySoundFiles), "a.wav|b.wav|b.wav|");
  EXPECT_EQ(Get("avtitle\\春天\\a.wav"), "wav");
  EXPECT_EQ(Get("avtitle\\春天\\b.wav"), "in place") << "a file chosen inside the title stays as it is";
}

TEST_F(TitlePages, AudioPageLoadsKeepsOneSourceAndAppendsChosenFiles) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "风景");
  AddKey(kKeyPlayerAudio);
  // Of these two names only a.mp3 shows up in the player's box.
  AddKey(kKeyMediaFiles, {"a.mp3", "b.avi"});
  EXPECT_EQ(RunSettings([&](CSetTitleDlg* dlg) {
              PressTab(dlg, 1);
              CWnd* page = &dlg->m_audioPage;
              ASSERT_TRUE(page->IsWindowVisible());
              EXPECT_EQ(Text(page, IDC_AUDIO_PLAYER_TEXT), "a.mp3;");
              EXPECT_TRUE(Checked(page, IDC_AUDIO_MIC));
              // A text box and its browse button are enabled while their source is ticked. The
              // player is ticked here and the sound file is not.
              EXPECT_TRUE(Enabled(page, IDC_AUDIO_PLAYER_BROWSE));
              EXPECT_FALSE(Enabled(page, IDC_AUDIO_SOUNDFILE_BROWSE));
              EXPECT_FALSE(Enabled(page, IDC_AUDIO_SOUNDFILE_TEXT));

              // Unticking the player leaves the microphone; unticking that
              // too is undone.
              Click(page, IDC_AUDIO_PLAYER);
              EXPECT_FALSE(Enabled(page, IDC_AUDIO_PLAYER_TEXT));
              EXPECT_TRUE(BoxTexts().empty());
              // The microphone is now the last source, so the page ticks it again and says why.
              Click(page, IDC_AUDIO_MIC);
              EXPECT_TRUE(Checked(page, IDC_AUDIO_MIC));
              EXPECT_EQ(LastBox(), "至少应有一个音频输入源");
              Click(page, IDC_AUDIO_PLAYER);
              EXPECT_TRUE(Enabled(page, IDC_AUDIO_PLAYER_TEXT));

              // Two files chosen into a box holding one name without ";".
              ASSERT_EQ(plat::ui::UserFocus(page, IDC_AUDIO_PLAYER_TEXT), "");
              // Replaces the loaded name with one that has no ";" at its end. The page has to put
              // one in before it appends, or the old name and the first new path would run
              // together.
              ASSERT_EQ(plat::ui::UserKey(page, "{Ctrl+A}x.wav"), "");
              // The two paths, parted by a line break, stand for two files chosen in one dialog.
              answers_->QueueFile("/p/1.mp3\n/p/2.mp3");
              Click(page, IDC_AUDIO_PLAYER_BROWSE);
              EXPECT_EQ(Text(page, IDC_AUDIO_PLAYER_TEXT), "x.wav;/p/1.mp3;/p/2.mp3;");
              const auto asked = answers_->FileDialogs();
              // An ASSERT, because the next lines index the first entry.
              ASSERT_EQ(asked.size(), 1u);
              EXPECT_EQ(asked[0].filter.str(), "媒体文件(*.wav;*.mid;*.mp3)|*.wav;*.mid;*.mp3||");
              EXPECT_TRUE(asked[0].flags & OFN_ALLOWMULTISELECT);
              Click(dlg, IDCANCEL);
            }),
            IDCANCEL);
}

TEST_F(TitlePages, AudioPageCopiesAnOutsideSoundAndDropsMissingNames) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "风景");
  // Writes config.txt from the keys of the new title before the dialog is run.
  mrg->ResetOrSave(0);
  Put("outside\\铃声.wav", "RIFF-sound");
  const std::string outside = root_ + "/outside/铃声.wav";
  EXPECT_EQ(RunSettings([&](CSetTitleDlg* dlg) {
              PressTab(dlg, 1);
              CWnd* page = &dlg->m_audioPage;
              Click(page, IDC_AUDIO_SOUNDFILE);
              ASSERT_TRUE(Enabled(page, IDC_AUDIO_SOUNDFILE_BROWSE));
              answers_->QueueFile(CString(outside));
              Click(page, IDC_AUDIO_SOUNDFILE_BROWSE);
              // Until OK the box holds the full path of the chosen file. The copy into the title
              // folder and the shortening to a bare name belong to saving.
              EXPECT_EQ(Text(page, IDC_AUDIO_SOUNDFILE_TEXT), outside + ";");
              EXPECT_EQ(answers_->FileDialogs().back().filter.str(), "声音文件(*.wav)|*.wav||");
              Click(dlg, IDOK);
            }),
            IDOK);
  EXPECT_EQ(Values(kKeySoundFiles), "铃声.wav|");
  EXPECT_TRUE(mrg->HasKey(kKeySoundFile));
  EXPECT_EQ(Get("avtitle\\春天\\铃声.wav"), "RIFF-sound");
  // Checks the file itself and not just the manager's memory. A value line is indented by six
  // spaces and marked "@@".
  EXPECT_NE(Get("avtitle\\春天\\config.txt").find("      @@  铃声.wav\r\n"), std::string::npos);

  // The copy gone from the title folder: the next save drops its name.
  std::filesystem::remove(Native("avtitle\\春天\\铃声.wav"));
  EXPECT_EQ(RunSettings([&](CSetTitleDlg* dlg) {
              PressTab(dlg, 1);
              // Loading shows the stored name without looking for the file, so the missing file
              // has no effect until OK is clicked.
              EXPECT_EQ(Text(&dlg->m_audioPage, IDC_AUDIO_SOUNDFILE_TEXT), "铃声.wav;");
              Click(dlg, IDOK);
            }),
            IDOK);
  // With no name left the list key goes away altogether. The key for the tick is separate and
  // stays, so the source is still chosen but has no file.
  EXPECT_FALSE(mrg->HasKey(kKeySoundFiles));
  EXPECT_TRUE(mrg->HasKey(kKeySoundFile));
}

// Walks through the video sources in one dialog. The step from one source to two switches the
// modes on, and the step back switches them off.
TEST_F(TitlePages, VideoPageModesFollowTheSources) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "风景");  // camera and microphone
  EXPECT_EQ(RunSettings([&](CSetTitleDlg* dlg) {
              CWnd* page = &dlg->m_videoPage;
              ASSERT_TRUE(page->IsWindowVisible());
              // The camera alone leaves nothing to combine, so the mode is -1 and its buttons are
              // disabled.
              EXPECT_EQ(dlg->m_videoPage.m_nMode, -1);
              EXPECT_FALSE(Enabled(page, IDC_VIDEO_MODE_PART));
              EXPECT_EQ(Selected(page, IDC_VIDEO_PICTURE_RATE), "2");

              Click(page, IDC_VIDEO_PICTURE);
              // A second source picks mode 0 by itself, with the camera as main video and the top
              // left corner as position.
              EXPECT_EQ(dlg->m_videoPage.m_nMode, 0);
              EXPECT_TRUE(Checked(page, IDC_VIDEO_MODE_PART));
              for (int id : {IDC_VIDEO_MODE_PART, IDC_VIDEO_MODE_OVERLAP, IDC_VIDEO_MODE_TRANSPARENT})
                EXPECT_TRUE(Enabled(page, id)) << id;
              EXPECT_TRUE(Enabled(page, IDC_VIDEO_MAIN));
              EXPECT_EQ(Selected(page, IDC_VIDEO_MAIN), "摄像头");
              EXPECT_EQ(Selected(page, IDC_VIDEO_POSITION), "左上方");

              Click(page, IDC_VIDEO_PICTURE);
              // Back to one source, the mode is cleared and not merely greyed out.
              EXPECT_EQ(dlg->m_videoPage.m_nMode, -1);
              EXPECT_FALSE(Enabled(page, IDC_VIDEO_MODE_OVERLAP));
              EXPECT_FALSE(Enabled(page, IDC_VIDEO_MAIN));

              // Camera and picture with "重叠": the animation is refused, and
              // the mode starts again at "组合".
              Click(page, IDC_VIDEO_PICTURE);
              Click(page, IDC_VIDEO_MODE_OVERLAP);
              EXPECT_EQ(dlg->m_videoPage.m_nMode, 1);
              EXPECT_TRUE(Enabled(page, IDC_VIDEO_MASK_BROWSE));
              // A third source of the same group as the picture. The refusal unticks the new one
              // and leaves the earlier picture ticked.
              Click(page, IDC_VIDEO_ANIMATION);
              EXPECT_EQ(LastBox(), "图片、动画和视媒体中至多选择一个");
              EXPECT_FALSE(Checked(page, IDC_VIDEO_ANIMATION));
              EXPECT_TRUE(Checked(page, IDC_VIDEO_PICTURE));
              EXPECT_EQ(dlg->m_videoPage.m_nMode, 0);
              EXPECT_TRUE(Checked(page, IDC_VIDEO_MODE_PART));

              // Unticking every source is undone.
              Click(page, IDC_VIDEO_PICTURE);
              // The picture went with the click before, so the camera is the last source and is
              // ticked again.
              Click(page, IDC_VIDEO_CAMERA);
              EXPECT_EQ(LastBox(), "至少应有一个视频输入源");
              EXPECT_TRUE(Checked(page, IDC_VIDEO_CAMERA));
              Click(dlg, IDCANCEL);
            }),
            IDCANCEL);
}

TEST_F(TitlePages, VideoPageTransparencyAndMaskColour) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "风景");
  // With the camera of the new title this makes two sources, so the transparent key is loaded as
  // mode 2 with its value of 97.
  AddKey(kKeyPictures, {"3"});
  AddKey(kKeyTransparent, {"97"});
  EXPECT_EQ(RunSettings([&](CSetTitleDlg* dlg) {
              CWnd* page = &dlg->m_videoPage;
              EXPECT_EQ(dlg->m_videoPage.m_nMode, 2);
              EXPECT_EQ(Selected(page, IDC_VIDEO_PICTURE_RATE), "3");
              auto* bar = dynamic_cast<CScrollBar*>(page->GetDlgItem(IDC_VIDEO_TRANSPARENCY));
              ASSERT_NE(bar, nullptr);
              EXPECT_TRUE(bar->IsWindowEnabled());
              EXPECT_EQ(bar->GetScrollPos(), 97);
              EXPECT_EQ(Text(page, IDC_VIDEO_TRANSPARENCY_LABEL), "透明度:97");
              // A page to the right of the thumb: 100, not 103.
              const CPoint channel = PartOf(bar, QStyle::SC_ScrollBarAddPage);
              ASSERT_EQ(plat::ui::UserClick(bar, channel.x, channel.y), "");
              // The scroll may take effect after the click has returned, so the test waits up to
              // five seconds for the position.
              ASSERT_TRUE(QTest::qWaitFor([&] { return bar->GetScrollPos() == 100; }, 5000));
              // The label has brackets after scrolling and loses them at the next refresh of the
              // page.
              EXPECT_EQ(Text(page, IDC_VIDEO_TRANSPARENCY_LABEL), "(透明度:100)");
              Click(page, IDC_VIDEO_MODE_TRANSPARENT);  // a refresh
              EXPECT_EQ(Text(page, IDC_VIDEO_TRANSPARENCY_LABEL), "透明度:100");
              // The arrow on the left: one down.
              const CPoint arrow = PartOf(bar, QStyle::SC_ScrollBarSubLine);
              ASSERT_EQ(plat::ui::UserClick(bar, arrow.x, arrow.y), "");
              ASSERT_TRUE(QTest::qWaitFor([&] { return bar->GetScrollPos() == 99; }, 5000));

              // The mask colour: chosen, then painted in the swatch.
              Click(page, IDC_VIDEO_MODE_OVERLAP);
              answers_->QueueColor(RGB(200, 30, 40));
              Click(page, IDC_VIDEO_MASK_BROWSE);
              EXPECT_EQ(dlg->m_videoPage.m_maskColour, RGB(200, 30, 40));
              // The colour dialog was opened with the middle grey the page held before the choice.
              EXPECT_EQ(answers_->ColorDialogs().back().color, RGB(128, 128, 128));
              const QImage img = plat::ui::RenderToImage(page);
              CRect swatch;
              page->GetDlgItem(IDC_VIDEO_MASK_SWATCH)->GetWindowRect(&swatch);
              // The image shows the page, so the swatch's screen rectangle has to be moved into
              // page coordinates before it is used on the image.
              page->ScreenToClient(&swatch);
              // Goes three pixels in from every side, which keeps the outline out of the count.
              // Every pixel inside must then be within 6 of the chosen colour.
              const QRect middle(swatch.left + 3, swatch.top + 3, swatch.Width() - 6, swatch.Height() - 6);
              EXPECT_EQ(testing_support::PixelsNear(img, middle, qRgb(200, 30, 40), 6), middle.width() * middle.height());
              // A strip one pixel wide down the left edge, two pixels short at the top and the
              // bottom, must be black for its whole height.
              EXPECT_EQ(testing_support::PixelsNear(img, QRect(swatch.left, swatch.top + 2, 1, swatch.Height() - 4),
                                                    qRgb(0, 0, 0), 20),
                        swatch.Height() - 4)
                  << "its outline";
              Click(dlg, IDOK);
            }),
            IDOK);
  // The colour is stored as one decimal number. With red in the lowest byte, as Windows packs it,
  // 200 + 30 * 256 + 40 * 65536 gives 2629320.
  EXPECT_EQ(Values(kKeyOverlap), std::to_string(RGB(200, 30, 40)) + "|");
  EXPECT_FALSE(mrg->HasKey(kKeyTransparent));
  EXPECT_EQ(Values(kKeyPictures), "3|");
}

TEST_F(TitlePages, VideoPageStoresTheFirstAnimationAndADefaultPosition) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "风景");
  Put("avtitle\\春天\\a.gif", "GIF89a-a");
  Put("avtitle\\春天\\b.gif", "GIF89a-b");
  AddKey(kKeyAnimation);
  AddKey(kKeyAnimationFiles, {"a.gif", "b.gif"});
  // Part mode with values other than the defaults, to show that both are loaded. The main video's
  // name has two spaces inside, which must match the entry in the list exactly.
  AddKey(kKeyPart, {"MIAN VIDEO:动  画", "VIDEO POSITION:右下方"});
  EXPECT_EQ(RunSettings([&](CSetTitleDlg* dlg) {
              CWnd* page = &dlg->m_videoPage;
              EXPECT_EQ(Text(page, IDC_VIDEO_ANIMATION_TEXT), "a.gif;b.gif;");
              EXPECT_EQ(dlg->m_videoPage.m_nMode, 0);
              EXPECT_EQ(Selected(page, IDC_VIDEO_MAIN), "动  画");
              EXPECT_EQ(Selected(page, IDC_VIDEO_POSITION), "右下方");
              // No position chosen (set up: a drop-down list keeps one).
              dynamic_cast<CComboBox*>(page->GetDlgItem(IDC_VIDEO_POSITION))->SetCurSel(-1);
              Click(dlg, IDOK);
            }),
            IDOK);
  // Both animations were shown in the box, but saving keeps the first.
  EXPECT_EQ(Values(kKeyAnimationFiles), "a.gif|");
  // With nothing selected the position is saved as the default, top left. The "右下方" loaded earlier
  // does not come back, while the main video is kept.
  EXPECT_EQ(Values(kKeyPart), "MIAN VIDEO:动  画|VIDEO POSITION:左上方|");
}

TEST_F(TitlePages, EffectPageLevels) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "风景");
  // Two values under blur are not taken as a level. The effect still loads as ticked, the level
  // text stays empty and the list shows its first entry, "1 ".
  AddKey(kKeyBlur, {"4", "5"});
  EXPECT_EQ(RunSettings([&](CSetTitleDlg* dlg) {
              PressTab(dlg, 2);
              CWnd* page = &dlg->m_effectPage;
              ASSERT_TRUE(page->IsWindowVisible());
              EXPECT_EQ(dlg->m_effectPage.m_strBlurLevel.str(), "");
              EXPECT_EQ(Selected(page, IDC_EFFECT_BLUR_LEVEL), "1 ");
              EXPECT_TRUE(Enabled(page, IDC_EFFECT_BLUR_LEVEL));
              EXPECT_FALSE(Enabled(page, IDC_EFFECT_SHARPEN_LEVEL));
              // Off and on again: level "1 ", then two steps down to "3".
              Click(page, IDC_EFFECT_BLUR);
              EXPECT_FALSE(Enabled(page, IDC_EFFECT_BLUR_LEVEL));
              Click(page, IDC_EFFECT_BLUR);
              EXPECT_EQ(Selected(page, IDC_EFFECT_BLUR_LEVEL), "1 ");
              ASSERT_EQ(plat::ui::UserFocus(page, IDC_EFFECT_BLUR_LEVEL), "");
              // Two steps down from "1 " pass the second entry and end on "3". The first entry
              // carries a trailing space and this one does not.
              ASSERT_EQ(plat::ui::UserKey(page, "{Down}{Down}"), "");
              EXPECT_EQ(Selected(page, IDC_EFFECT_BLUR_LEVEL), "3");
              // Ticked and unticked again, so that saving has to leave its key out.
              Click(page, IDC_EFFECT_SHARPEN);
              EXPECT_EQ(Selected(page, IDC_EFFECT_SHARPEN_LEVEL), "1 ");
              Click(page, IDC_EFFECT_SHARPEN);
              Click(page, IDC_EFFECT_GRAY);
              Click(dlg, IDOK);
            }),
            IDOK);
  EXPECT_EQ(Values(kKeyBlur), "3|");
  EXPECT_FALSE(mrg->HasKey(kKeySharpen));
  EXPECT_TRUE(mrg->HasKey(kKeyGray));
}

TEST_F(TitlePages, TheSheetChangesPagesOnlyOnAMousePress) {
  CTabSheet spare;
  // One page more than the sheet can take. The extra one must be refused with false and must not
  // change the count.
  CDialog pages[CTabSheet::kMaxPages + 1];
  for (int i = 0; i < CTabSheet::kMaxPages; ++i) EXPECT_TRUE(spare.AddPage("p", &pages[i], 1));
  EXPECT_FALSE(spare.AddPage("p", &pages[CTabSheet::kMaxPages], 1));
  EXPECT_EQ(spare.GetPageCount(), CTabSheet::kMaxPages);

  CConfigMrg::GetInstance()->NewTitle("春天", "风景");
  EXPECT_EQ(RunSettings([&](CSetTitleDlg* dlg) {
              CTabSheet& sheet = dlg->m_sheet;
              EXPECT_EQ(sheet.GetItemCount(), 3);
              EXPECT_EQ(sheet.GetItemText(0).str(), "视频输入");
              EXPECT_EQ(sheet.GetItemText(1).str(), "音频输入");
              EXPECT_EQ(sheet.GetItemText(2).str(), "视频效果");
              ASSERT_EQ(plat::ui::UserFocus(dlg, IDC_SET_TITLE_TAB), "");
              // The arrow key moves the highlight to tab 1 but leaves page 0 on show, so the
              // selected tab and the shown page can differ. Code that needs the visible page has
              // to ask GetShownPage and not GetCurSel.
              ASSERT_EQ(plat::ui::UserKey(dlg, "{Right}"), "");
              EXPECT_EQ(sheet.GetCurSel(), 1) << "the highlight moves";
              EXPECT_EQ(sheet.GetShownPage(), 0);
              EXPECT_TRUE(dlg->m_videoPage.IsWindowVisible());
              EXPECT_FALSE(dlg->m_audioPage.IsWindowVisible());
              // A press with the mouse brings the two together again: tab 2 is highlighted, its
              // page is shown and the page before it is hidden.
              PressTab(dlg, 2);
              EXPECT_EQ(sheet.GetCurSel(), 2);
              EXPECT_EQ(sheet.GetShownPage(), 2);
              EXPECT_TRUE(dlg->m_effectPage.IsWindowVisible());
              EXPECT_FALSE(dlg->m_videoPage.IsWindowVisible());
              Click(dlg, IDCANCEL);
            }),
            IDCANCEL);
}

}  // namespace
