/*
 * Builds the texts and dialog layouts of the title windows in code and hands them to the
 * platform's resource registry. The layout functions return a fresh template by value, put
 * together from the shared style constants; RegisterTitleResources passes these and the string
 * table on a single time. A window must have called it before its template can be opened by
 * number, while LoadTitleString makes that call itself. Positions and sizes are in dialog units,
 * so they scale with the template's font.
 */
#include "plugins/mediaplayer/TitleResources.h"

#include <mutex>

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ScrollBar.h"

namespace {

// Strings are registered and looked up under this one handle; the templates go in under a null
// module instead.
HINSTANCE CinemonModule() { return plat::ui::ModuleHandle("Cinemon"); }

struct Entry {
  UINT id;
  const char* text;  // GBK: the suite compiles its literals to GB18030
};

// Some texts are stored data as well as labels: the video page writes the camera, picture,
// animation and video input names into a title and finds them again by exact match. Rewording one,
// even the blanks inside it, makes titles saved earlier fall back to the first source in the list.
constexpr Entry kStrings[] = {
    {IDS_NEED_AUDIO_SOURCE, "至少应有一个音频输入源"},
    {IDS_SOUND_FILES, "声音文件"},
    {IDS_MEDIA_FILES, "媒体文件"},
    {IDS_PICTURE, "图  片"},
    {IDS_ANIMATION, "动  画"},
    {IDS_EMPTY_TITLE_NAME, "你输入的主题名称不能为空，请输入主题名称"},
    {IDS_CATEGORY_EXISTS, "你输入的主题分类已经存在，请重新输入"},
    {IDS_EMPTY_CATEGORY, "选择的主题分类不能为空，请重新选择\""},
    {IDS_BAD_EXPORT_FOLDER, "无效的导出路径,请重新选择"},
    {IDS_NO_TITLE_CHOSEN, "请至少选择一个主题"},
    {IDS_FOLDER_CAPTION, "目录选择"},
    {IDS_FOLDER_PROMPT, "选择导出主题的目录"},
    {IDS_PAGE_VIDEO_INPUT, "视频输入"},
    {IDS_PAGE_AUDIO_INPUT, "音频输入"},
    {IDS_PAGE_VIDEO_EFFECT, "视频效果"},
    {IDS_CAMERA, "摄像头"},
    {IDS_VIDEO_INPUT, "视频输入"},
    {IDS_TRANSPARENCY, "透明度:"},
    {IDS_NEED_VIDEO_SOURCE, "至少应有一个视频输入源"},
    {IDS_ONE_FILE_SOURCE, "图片、动画和视媒体中至多选择一个"},
    {IDS_ANIMATION_FILES, "动画文件"},
    {IDS_UNUSABLE_TITLE_NAME, "该主题名称不可用，请重新输入"},
};

// An auto check box flips before its click is reported, so the pages' handlers already read the
// new state.
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kGroup = BS_GROUPBOX;
// ES_AUTOHSCROLL lets the text run past the box's width, which a list of full paths soon does.
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
// A drop-down list takes no typed text, so its value is one of its items or nothing. The height
// given in the templates includes the opened list, which is why 80 or 100 stands beside edits of
// 12. Without CBS_SORT the items keep the order in which they are added.
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kLabel = SS_LEFT;
// A page is a child without a caption, shown inside the tab sheet; the popup style below is for
// windows that stand alone.
constexpr DWORD kPageStyle = WS_CHILD | DS_SETFONT;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// A page: a child window whose OK and Cancel stay hidden (its dialog has them).
DlgTemplate Page(UINT id, int cx, int cy) {
  DlgTemplate t;
  t.id = id;
  t.cx = cx;
  t.cy = cy;
  t.style = kPageStyle;
  t.fontFace = "宋体";
  t.pointSize = 9;
  return t;
}

// Appends to the items, so call it after the item list is assigned; an assignment afterwards would
// drop both buttons. Cancel starts 22 units right of OK: with x = 120, OK covers 120 to 140 and
// Cancel 142 to 162.
void AddHiddenButtons(DlgTemplate& t, int x, int y) {
  DlgItemTemplate ok{IDOK, "Button", "OK", x, y, 20, 10, BS_DEFPUSHBUTTON};
  ok.hidden = true;
  DlgItemTemplate cancel{IDCANCEL, "Button", "Cancel", x + 22, y, 20, 10, BS_PUSHBUTTON};
  cancel.hidden = true;
  t.items.push_back(ok);
  t.items.push_back(cancel);
}

// Control numbers need to be unique within one template only: 7143 and 7151 are the player's
// button and edit here, but the animation's on the video page.
DlgTemplate AudioPage() {
  DlgTemplate t = Page(IDD_AUDIO_INPUT_PAGE, 190, 122);
  t.items = {
      {IDC_TITLE_GROUP1, "Button", "来源", 4, 4, 182, 80, kGroup},
      {IDC_AUDIO_MIC, "Button", "麦克风", 12, 18, 54, 10, kCheck | WS_GROUP},
      {IDC_AUDIO_SOUNDFILE, "Button", "声音文件", 12, 38, 54, 10, kCheck},
      {IDC_AUDIO_SOUNDFILE_TEXT, "Edit", "", 70, 37, 92, 12, kEdit},
      {IDC_AUDIO_SOUNDFILE_BROWSE, "Button", "...", 164, 37, 16, 12, kButton},
      {IDC_AUDIO_PLAYER, "Button", "媒体播放器", 12, 58, 56, 10, kCheck},
      {IDC_AUDIO_PLAYER_TEXT, "Edit", "", 70, 57, 92, 12, kEdit},
      {IDC_AUDIO_PLAYER_BROWSE, "Button", "...", 164, 57, 16, 12, kButton},
  };
  AddHiddenButtons(t, 120, 100);
  return t;
}

// The three mode buttons must stay together and in this order. WS_GROUP on the first opens the
// radio group and WS_GROUP on the main video list closes it, and the page takes the button's place
// in the group as its mode: 0, 1 or 2. The mask swatch is an empty label that only marks where the
// page paints the colour.
DlgTemplate VideoPage() {
  DlgTemplate t = Page(IDD_VIDEO_INPUT_PAGE, 191, 152);
  t.items = {
      {IDC_TITLE_GROUP1, "Button", "来源", 3, 2, 185, 68, kGroup},
      {IDC_VIDEO_CAMERA, "Button", "摄像头", 8, 12, 54, 10, kCheck | WS_GROUP},
      {IDC_VIDEO_PICTURE, "Button", "图片", 8, 26, 54, 10, kCheck},
      {IDC_VIDEO_PICTURE_TEXT, "Edit", "", 64, 25, 52, 12, kEdit},
      {IDC_VIDEO_PICTURE_BROWSE, "Button", "...", 117, 25, 12, 12, kButton},
      {IDC_VIDEO_PICTURE_RATE, "ComboBox", "", 131, 25, 24, 80, kList},
      {IDC_VIDEO_RATE_LABEL, "Static", "(帧速)", 157, 27, 29, 10, kLabel},
      {IDC_VIDEO_ANIMATION, "Button", "动画", 8, 40, 54, 10, kCheck},
      {IDC_VIDEO_ANIMATION_TEXT, "Edit", "", 64, 39, 52, 12, kEdit},
      {IDC_VIDEO_ANIMATION_BROWSE, "Button", "...", 117, 39, 12, 12, kButton},
      {IDC_VIDEO_PLAYER, "Button", "媒体播放器", 8, 54, 56, 10, kCheck},
      {IDC_VIDEO_PLAYER_TEXT, "Edit", "", 64, 53, 52, 12, kEdit},
      {IDC_VIDEO_PLAYER_BROWSE, "Button", "...", 117, 53, 12, 12, kButton},
      {IDC_TITLE_GROUP2, "Button", "组合方式", 3, 72, 185, 77, kGroup},
      {IDC_VIDEO_MODE_PART, "Button", "组合", 10, 84, 40, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
      {IDC_VIDEO_MODE_OVERLAP, "Button", "重叠", 60, 84, 40, 10, BS_AUTORADIOBUTTON},
      {IDC_VIDEO_MODE_TRANSPARENT, "Button", "透明", 110, 84, 40, 10, BS_AUTORADIOBUTTON},
      {IDC_VIDEO_MAIN, "ComboBox", "", 10, 98, 48, 80, kList | WS_GROUP},
      {IDC_VIDEO_MAIN_LABEL, "Static", "(主视频)", 60, 100, 36, 10, kLabel},
      {IDC_VIDEO_POSITION, "ComboBox", "", 98, 98, 46, 100, kList},
      {IDC_VIDEO_POSITION_LABEL, "Static", "(组合位置)", 146, 100, 40, 10, kLabel},
      {IDC_VIDEO_MASK_SWATCH, "Static", "", 10, 118, 24, 11, kLabel},
      {IDC_VIDEO_MASK_BROWSE, "Button", "...", 38, 118, 14, 11, kButton},
      {IDC_VIDEO_MASK_LABEL, "Static", "(遮罩色)", 56, 119, 36, 10, kLabel},
      {IDC_VIDEO_TRANSPARENCY, "ScrollBar", "", 10, 134, 100, 10, SBS_HORZ | WS_TABSTOP},
      {IDC_VIDEO_TRANSPARENCY_LABEL, "Static", "(透明度:50)", 114, 134, 66, 10, kLabel},
  };
  AddHiddenButtons(t, 140, 118);
  return t;
}

DlgTemplate EffectPage() {
  DlgTemplate t = Page(IDD_VIDEO_EFFECT_PAGE, 190, 123);
  t.items = {
      {IDC_TITLE_GROUP1, "Button", "特效", 4, 4, 182, 84, kGroup},
      {IDC_EFFECT_GRAY, "Button", "黑白", 14, 18, 70, 10, kCheck | WS_GROUP},
      {IDC_EFFECT_NEGATIVE, "Button", "反显", 100, 18, 70, 10, kCheck},
      {IDC_EFFECT_MIRROR_H, "Button", "横向反转", 14, 36, 70, 10, kCheck},
      {IDC_EFFECT_MIRROR_V, "Button", "纵向反转", 100, 36, 70, 10, kCheck},
      {IDC_EFFECT_BLUR, "Button", "模糊", 14, 56, 38, 10, kCheck},
      {IDC_EFFECT_BLUR_LEVEL, "ComboBox", "", 54, 55, 34, 100, kList},
      {IDC_EFFECT_SHARPEN, "Button", "锐利", 100, 56, 38, 10, kCheck},
      {IDC_EFFECT_SHARPEN_LEVEL, "ComboBox", "", 140, 55, 34, 100, kList},
  };
  AddHiddenButtons(t, 120, 100);
  return t;
}

// WS_GROUP on the category edit ends the group of the two radio buttons before it, so choosing one
// clears just the other.
DlgTemplate NameDialog() {
  DlgTemplate t;
  t.id = IDD_INPUT_TITLE_NAME;
  t.caption = "输入新主题";
  t.cx = 200;
  t.cy = 134;
  t.style = kDialogStyle;
  t.fontFace = "宋体";
  t.items = {
      {IDC_TITLE_GROUP1, "Static", "新主题名称:", 8, 10, 52, 10, kLabel},
      {IDC_NAME_TITLE, "Edit", "", 62, 8, 130, 12, kEdit},
      {IDC_TITLE_GROUP2, "Button", "新主题分类", 6, 26, 188, 82, kGroup},
      {IDC_NAME_CHOICE_NEW, "Button", "输入新分类", 14, 40, 62, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
      {IDC_NAME_CHOICE_EXISTING, "Button", "选择已有分类", 14, 58, 64, 10, BS_AUTORADIOBUTTON},
      {IDC_NAME_NEW_CATEGORY, "Edit", "", 80, 39, 106, 12, kEdit | WS_GROUP},
      {IDC_NAME_CATEGORIES, "ListBox", "", 80, 57, 106, 46, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP},
      {IDOK, "Button", "确定", 44, 114, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
      {IDCANCEL, "Button", "取消", 106, 114, 50, 14, kButton},
  };
  return t;
}

// LBS_MULTIPLESEL makes a plain click switch one title on or off, so several can be exported
// without holding a key.
DlgTemplate OutputDialog() {
  DlgTemplate t;
  t.id = IDD_OUTPUT_TITLE;
  t.caption = "导出主题";
  t.cx = 200;
  t.cy = 160;
  t.style = kDialogStyle;
  t.fontFace = "宋体";
  t.items = {
      {IDC_TITLE_GROUP1, "Static", "导出路径：", 8, 10, 44, 10, kLabel},
      {IDC_OUTPUT_FOLDER, "Edit", "", 54, 8, 118, 12, kEdit},
      {IDC_OUTPUT_BROWSE, "Button", "...", 174, 8, 18, 12, kButton},
      {IDC_TITLE_GROUP2, "Static", "选择导出主题：", 8, 28, 80, 10, kLabel},
      {IDC_OUTPUT_TITLES, "ListBox", "", 8, 40, 184, 92, LBS_MULTIPLESEL | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
      {IDOK, "Button", "确定", 44, 140, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", "取消", 106, 140, 50, 14, kButton},
  };
  return t;
}

// The tab control's 198 by 180 units leave room for the largest page, 191 by 152, and the buttons
// below it serve all pages.
DlgTemplate SettingsDialog() {
  DlgTemplate t;
  t.id = IDD_SET_TITLE;
  t.caption = "设置";
  t.cx = 206;
  t.cy = 210;
  t.style = kDialogStyle;
  t.fontFace = "宋体";
  t.items = {
      {IDC_SET_TITLE_TAB, "SysTabControl32", "", 4, 4, 198, 180, WS_TABSTOP},
      {IDOK, "Button", "确定", 46, 190, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", "取消", 110, 190, 50, 14, kButton},
  };
  return t;
}

}  // namespace

// Later calls return at once. Should the registration throw, the flag stays unset and the next
// call runs it again from the start.
void RegisterTitleResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const Entry& e : kStrings) plat::ui::RegisterString(CinemonModule(), e.id, e.text);
    for (const DlgTemplate& t : {AudioPage(), VideoPage(), EffectPage(), NameDialog(), OutputDialog(), SettingsDialog()})
      plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

// Registers first, so it works before any title window exists. The text is cleared on failure, so
// a caller can join it to other text without a check.
std::string LoadTitleString(UINT id) {
  RegisterTitleResources();
  std::string text;
  if (!plat::ui::LoadStringResource(CinemonModule(), id, text)) text.clear();
  return text;
}
