/*
 * Builds and runs the panel on which the user picks a title, edits, imports or exports it, and
 * plays it into the audio and video device manager. The settings of the open title sit in the
 * shared CConfigMrg; starting a title reads its keys and turns them into video inputs, audio
 * inputs, a play list and image effects, and stopping deletes those objects again. A title can
 * start only while the preview is open, because the preview creates the loop-back object that
 * StartTitle requires. What is visible follows from a few state numbers that RefreshPanel turns
 * into buttons, windows and the panel's height. The panel deletes itself once its window is gone.
 */
#include "plugins/mediaplayer/AVPanelDialog.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>

#include "include/hostadd/IMBase.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOVideoCap.h"
#include "platform/sys/Path.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "plugins/call/AVIODemoCustom.h"
#include "plugins/mediaplayer/AVControlDlg.h"
#include "plugins/mediaplayer/AVIOAudioInputFromPlayer.h"
#include "plugins/mediaplayer/AVIOVideoInputFromPlayer.h"
#include "plugins/mediaplayer/AnimationVideoInput.h"
#include "plugins/mediaplayer/BitmapVideoInput.h"
#include "plugins/mediaplayer/ConfigMrg.h"
#include "plugins/mediaplayer/ImageEffects.h"
#include "plugins/mediaplayer/InputTitleNameDlg.h"
#include "plugins/mediaplayer/MediaPlayerDlg.h"
#include "plugins/mediaplayer/OutputTitleDlg.h"
#include "plugins/mediaplayer/SetTitleDlg.h"
#include "plugins/mediaplayer/TitleFile.h"
#include "plugins/mediaplayer/TitleResources.h"
#include "plugins/mediaplayer/WaveFileAuidoInput.h"

using namespace titlecfg;
namespace fs = std::filesystem;

namespace {

HINSTANCE Module() { return plat::ui::ModuleHandle("Cinemon"); }

// The once_flag makes repeated calls cheap, so both the constructor and each PanelString lookup
// may call this without registering anything twice.
void RegisterPanelResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    const struct {
      UINT id;
      const char* text;
    } strings[] = {
        {IDS_PANEL_DEVICES_OFF, "AVIO设备未启动，无法启动主题"},
        {IDS_PANEL_START, "开始"},
        {IDS_PANEL_OPEN_PREVIEW_FIRST, "请首先打开预览窗口"},
        {IDS_PANEL_NAME_EXISTS, "你输入的主题名称已经存在，请重新添加"},
        {IDS_PANEL_DELETE_ASK, "你是否真的要删除该主题"},
        {IDS_PANEL_PLAYER_SHOWN, "媒体播放>>"},
        {IDS_PANEL_PLAYER_HIDDEN, "媒体播放<<"},
        {IDS_PANEL_PREVIEW_OPEN, "预览窗口>>"},
        {IDS_PANEL_PREVIEW_CLOSED, "预览窗口<<"},
        {IDS_PANEL_DEVICES_BUSY, "AVIO设备正在使用,无法启动预览"},
        {IDS_PANEL_TITLE_FILES, "主题文件"},
        {IDS_PANEL_OVERWRITE, "存在，是否要覆盖?"},
        {IDS_PANEL_COPY_FAILED, "导入失败"},
    };
    for (const auto& s : strings) plat::ui::RegisterString(Module(), s.id, s.text);
    const std::string folder = plat::ProgramFolder() + "/res/cinemon/";
    plat::ui::RegisterResourceFile(Module(), plat::ui::ResourceType::Bitmap, IDB_PANEL_IMAGES,
                                   folder + "bitmap7056.bmp");

    // The id must stay the one the constructor and CreatePanel pass, as the window is built from
    // this template. The IDC_PANEL_PREVIEW_PLACE item only marks a spot: OnInitDialog reads its
    // top left corner and puts the preview there.
    DlgTemplate t;
    t.id = IDD_AVPANEL;
    t.caption = "语音视频主题制作";
    t.cx = 128;
    t.cy = 207;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.fontFace = "宋体";
    t.pointSize = 9;
    const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
    t.items = {
        // The title controls in their frame; the player and preview buttons
        // below it, the preview window below those.
        {IDC_PANEL_GROUP, "Button", "主题选择", 4, 2, 120, 84, BS_GROUPBOX, 0},
        {IDC_PANEL_TITLES, "ComboBox", "", 10, 14, 108, 100, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0},
        {IDC_PANEL_START, "Button", "开始", 10, 31, 52, 14, button, 0},
        {IDC_PANEL_SETTINGS, "Button", "设置", 66, 31, 52, 14, button, 0},
        {IDC_PANEL_ADD, "Button", "添加", 10, 49, 52, 14, button, 0},
        {IDC_PANEL_DELETE, "Button", "删除", 66, 49, 52, 14, button, 0},
        {IDC_PANEL_IMPORT, "Button", "导入", 10, 67, 52, 14, button, 0},
        {IDC_PANEL_EXPORT, "Button", "导出", 66, 67, 52, 14, button, 0},
        {IDC_PANEL_PREVIEW, "Button", "预览>>", 4, 90, 120, 14, button, 0},
        {IDC_PANEL_PLAYER, "Button", "播放>>", 4, 107, 120, 14, button, 0},
        {IDC_PANEL_PREVIEW_PLACE, "Static", "", 4, 124, 115, 80, SS_LEFT, 0, true},
        {IDOK, "Button", "OK", 4, 190, 40, 14, button, 0, true},
        {IDCANCEL, "Button", "Cancel", 50, 190, 40, 14, button, 0, true},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

// Registers first, so a text can be asked for before any panel has been constructed.
std::string PanelString(UINT id) {
  RegisterPanelResources();
  return LoadAVControlString(id);
}

// Takes the pointer by reference and nulls it, so deleting the same member twice does nothing and
// the "if (m_p...)" tests elsewhere stay true to what exists.
template <class T>
void Delete(T*& p) {
  delete p;
  p = nullptr;
}

CConfigMrg* Titles() { return CConfigMrg::GetInstance(); }

// Gives an empty string both for a key without values and for an empty first value; callers take
// either as "use the default".
std::string FirstValue(const char* key) {
  CStringList values;
  Titles()->GetValues(key, &values);
  return values.empty() ? std::string() : values.front().str();
}

std::vector<CString> FullPaths(const char* key) {
  CStringList values;
  Titles()->GetValues(key, &values);
  Titles()->MakeFullPaths(&values);
  return values;
}

// The blanks a list text carries ("图  片") are not part of the name.
std::string WithoutBlanks(const std::string& text) {
  // Working byte by byte cannot split a character: 0x20 is neither a lead nor a trail byte in GBK
  // or in UTF-8.
  std::string out;
  for (char c : text)
    if (c != ' ') out.push_back(c);
  return out;
}

// The last path component of a path chosen in the file dialog (either kind
// of separator; a GBK trail byte may be 0x5C, so the bytes are walked).
std::string FileNameOf(const std::string& path) {
  // For "C:\dir\a.tit" the last separator is at index 6, so start ends as 7 and "a.tit" is
  // returned. A path without separators comes back whole; one that ends in a separator gives an
  // empty name.
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    // A lead byte takes its trail byte along, so a 0x5C in second place is not seen as a
    // separator. A lead byte at the very end has no partner and is handled as a single byte.
    if (c >= 0x81 && c <= 0xFE && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '/' || c == '\\') start = i + 1;
  }
  return path.substr(start);
}

// Looks at the entry itself and does not follow a link, so a link whose target is gone still
// counts as existing, as does a folder. A path that cannot be translated counts as absent.
bool NativeExists(const std::string& winPath) {
  std::string native;
  std::error_code ec;
  return plat::NativeWritePath(winPath, native) && fs::exists(fs::symlink_status(native, ec));
}

// Copies `from` over `to` (both Windows-style or native); false when the
// copy failed, a folder standing at the target included.
bool CopyOver(const std::string& from, const std::string& to) {
  // Both paths are translated before anything on disk is touched, so a path that cannot be
  // translated leaves the target as it was.
  std::string source, target;
  if (!plat::NativePath(from, source) || !plat::NativeWritePath(to, target)) return false;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(target, ec))) {
    // An empty folder gives way; anything in it stays and the copy fails.
    if (!fs::remove(target, ec) || ec) return false;
  }
  // Without overwrite_existing a file already at the target would make the copy fail. Callers ask
  // the user about overwriting beforehand; nothing is asked here.
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

// Failures are dropped silently, and a folder with that name is left alone.
void RemoveFile(const std::string& winPath) {
  std::string path;
  std::error_code ec;
  if (plat::NativeWritePath(winPath, path) && !fs::is_directory(fs::symlink_status(path, ec))) fs::remove(path, ec);
}

}  // namespace

// The index in kNames is the position number handed to the inputs, so the order of the names must
// not change: "左上方" gives 0, "中间" gives 8. The match is exact, and an unknown name gives 3, lower
// right.
int TitleVideoPosition(const std::string& name) {
  static const char* const kNames[9] = {"左上方", "左下方", "右上方", "右下方", "左方", "右方", "上方", "下方", "中间"};
  for (int i = 0; i < 9; ++i)
    if (name == kNames[i]) return i;
  return 3;
}

// The tag is looked for exactly as spelled here, in the raw value, because it holds a blank of its
// own that WithoutBlanks would remove. "MIAN VIDEO:图  片" has the tag and becomes "MIAN VIDEO:图片"
// without its blanks, so it yields true; without the tag the answer is false whatever follows.
bool TitleMainIsInput(const std::string& value) {
  if (value.find("MIAN VIDEO:") == std::string::npos) return false;
  const std::string bare = WithoutBlanks(value);
  for (const char* input : {"图片", "动画", "视频输入", "媒体播放器"})
    if (bare.find(input) != std::string::npos) return true;
  return false;
}

CAVPanelDialog::CAVPanelDialog(std::string name, DWORD key, CWnd* pParent)
    : TalvoDialog(IDD_AVPANEL, std::move(name), key, pParent, CinemonDialogOptions()) {
  // Both resource sets are registered here so that they are in place before CreatePanel builds the
  // window.
  RegisterPanelResources();
  RegisterTitleResources();
  // Without a host m_me keeps its initial values, and OnInitDialog then sets up the preview with
  // those.
  if (IMBase* host = IMBase::GetIMInstance()) host->GetMyInfo(&m_me);
  OnControl(IDC_PANEL_TITLES, CBN_SELCHANGE, &CAVPanelDialog::OnTitleChange);
  OnCommand(IDC_PANEL_START, &CAVPanelDialog::OnStart);
  OnCommand(IDC_PANEL_SETTINGS, &CAVPanelDialog::OnSettings);
  OnCommand(IDC_PANEL_ADD, &CAVPanelDialog::OnAdd);
  OnCommand(IDC_PANEL_DELETE, &CAVPanelDialog::OnDelete);
  OnCommand(IDC_PANEL_IMPORT, &CAVPanelDialog::OnImport);
  OnCommand(IDC_PANEL_EXPORT, &CAVPanelDialog::OnExport);
  OnCommand(IDC_PANEL_PLAYER, &CAVPanelDialog::OnPlayer);
  OnCommand(IDC_PANEL_PREVIEW, &CAVPanelDialog::OnPreview);
}

CAVPanelDialog::~CAVPanelDialog() {
  // Deleted while its window still exists (a test, the plug-in's end): the
  // same end as a destroyed window, without deleting itself again.
  m_bEnded = true;
  // On this path the inputs and the loop-back object, which were given this window's handle, are
  // released while the window still exists. After PostNcDestroy has run "delete this", CloseEnd is
  // entered a second time and finds the object pointers null and the process id flag cleared.
  CloseEnd();
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CAVPanelDialog::CreatePanel(const RECT& rect) {
  // Must be stored before Create, since OnInitDialog runs inside Create and reads it. Only left
  // and top are used; the size comes from the template and later from RefreshPanel.
  m_rcPlace = rect;
  return Create(IDD_AVPANEL, nullptr);
}

BOOL CAVPanelDialog::OnInitDialog() {
  TalvoDialog::OnInitDialog();
  // The flag pairs this with a single WriteProcessID(0), written by OnClose or CloseEnd, whichever
  // comes first.
  CAVControlDlg::WriteProcessID(1);
  m_bHoldsProcessId = true;
  SetWindowPos(nullptr, m_rcPlace.left, m_rcPlace.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  FillTitleList();

  m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 8);
  const QImage strip =
      plat::ui::LoadResourceImage(Module(), plat::ui::ResourceType::Bitmap, MAKEINTRESOURCE(IDB_PANEL_IMAGES));
  // If the bitmap cannot be loaded the image list stays empty and the panel opens all the same.
  if (!strip.isNull()) {
    CBitmap bitmap;
    bitmap.Attach(plat::ui::BitmapFromImage(strip));
    // The colour 192,192,192 in the strip becomes the transparent part of each image.
    m_images.Add(&bitmap, RGB(192, 192, 192));
  }
  m_preview.SetSkin("SkinVideo", 1);
  m_preview.LoadDefaultPicture(m_me.face);
  m_preview.SetImageList(&m_images);
  CRect place;
  // The marker's rectangle comes in screen coordinates and has to be turned into client ones
  // before a child is placed by it. Its size is ignored in favour of the preview constants.
  if (CWnd* marker = GetDlgItem(IDC_PANEL_PREVIEW_PLACE)) {
    marker->GetWindowRect(&place);
    ScreenToClient(&place);
  }
  m_preview.Create(CRect(place.left, place.top, place.left + kPanelPreviewWidth, place.top + kPanelPreviewHeight),
                   this, 0);
  m_preview.SetInfo(1, 0, m_me.number, m_me.nickname.c_str(), 1);
  m_preview.ShowWindow(SW_SHOW);

  // For both pairs 0 means shown, 2 hidden, and 1 not available. The chosen values hold what the
  // user asked for with the buttons. These starting values give a disabled player button and a
  // closed preview, and must be set before RefreshPanel reads them.
  m_nPlayerState = 1;
  m_nChosenPlayerState = 2;
  m_nChosenPreviewState = 2;
  m_nPreviewState = 2;
  RefreshPanel();
  return TRUE;
}

void CAVPanelDialog::EnableItem(int id, bool enable) {
  if (CWnd* item = GetDlgItem(id)) item->EnableWindow(enable ? TRUE : FALSE);
}

void CAVPanelDialog::EnableItems(std::initializer_list<int> ids, bool enable) {
  for (int id : ids) EnableItem(id, enable);
}

void CAVPanelDialog::SetCaption(int id, UINT stringId) { SetDlgItemText(id, PanelString(stringId).c_str()); }

// The button's text is the only record of whether a title is running: OnStart and OnPreview
// compare it with the IDS_PANEL_START text. Setting another caption therefore changes what the
// next press does.
std::string CAVPanelDialog::StartCaption() const {
  CString text;
  GetDlgItemText(IDC_PANEL_START, text);
  return text.str();
}

// Empty when nothing is selected, which callers use as the sign for "no title".
std::string CAVPanelDialog::SelectedTitle() const {
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_PANEL_TITLES));
  CString text;
  if (list && list->GetCurSel() >= 0) list->GetLBText(list->GetCurSel(), text);
  return text.str();
}

std::string CAVPanelDialog::TitleIndexPath() const { return Titles()->GetTitleRoot() + "\\title.inf"; }

// ----------------------------------------------------------------- refresh

void CAVPanelDialog::PlacePlayer() {
  // Docks the player directly under the panel with left edges aligned, in screen coordinates. Does
  // nothing until the player window exists, so it may be called at any time.
  if (!m_pPlayerDlg || !m_pPlayerDlg->GetSafeHwnd()) return;
  CRect own;
  GetWindowRect(&own);
  m_pPlayerDlg->SetWindowPos(nullptr, own.left, own.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAVPanelDialog::RefreshPanel() {
  // A state of 1 stays until other code changes it; any other value is replaced by the user's
  // choice. So when StartTitle sets the player to 0 while the choice is still 2, the result is 2:
  // the player window is created but hidden, and its button is enabled.
  if (m_nPlayerState != 1) m_nPlayerState = m_nChosenPlayerState;
  if (m_nPreviewState != 1) m_nPreviewState = m_nChosenPreviewState;

  EnableItem(IDC_PANEL_PLAYER, m_nPlayerState != 1);
  SetCaption(IDC_PANEL_PLAYER, m_nPlayerState == 2 ? IDS_PANEL_PLAYER_HIDDEN : IDS_PANEL_PLAYER_SHOWN);
  // The player window is created here, on the first refresh whose state is not 1. StartTitle
  // depends on this, because ApplyMediaFiles can hand over a play list only once the window
  // exists.
  if (m_nPlayerState != 1 && !m_pPlayerDlg) {
    auto* player = new (std::nothrow) CMediaPlayerDlg(0, nullptr);
    if (player) {
      player->Create(this);
      m_pPlayerDlg = player;
      PlacePlayer();
    }
  }
  if (m_pPlayerDlg && m_nPlayerState != 1) m_pPlayerDlg->ShowWindow(m_nPlayerState == 0 ? SW_SHOW : SW_HIDE);

  CWnd* previewButton = GetDlgItem(IDC_PANEL_PREVIEW);
  if (m_nPreviewState == 1) {
    if (previewButton) previewButton->ShowWindow(SW_HIDE);
    m_preview.ShowWindow(SW_HIDE);
  } else {
    if (previewButton) previewButton->ShowWindow(SW_SHOW);
    m_preview.ShowWindow(m_nPreviewState == 0 ? SW_SHOW : SW_HIDE);
    SetCaption(IDC_PANEL_PREVIEW, m_nPreviewState == 0 ? IDS_PANEL_PREVIEW_OPEN : IDS_PANEL_PREVIEW_CLOSED);
  }

  CRect player;
  if (CWnd* button = GetDlgItem(IDC_PANEL_PLAYER)) {
    button->GetWindowRect(&player);
    ScreenToClient(&player);
  }
  // The panel's height is worked out from the bottom of the player button. With that at 200, y is
  // 205 and the window becomes 240 high; an open preview adds kPanelPreviewHeight in between.
  int y = player.bottom + 5;
  if (m_nPreviewState == 0) {
    m_preview.SetWindowPos(nullptr, player.left, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    y += kPanelPreviewHeight;
  }
  CRect own;
  GetWindowRect(&own);
  SetWindowPos(nullptr, 0, 0, own.Width(), y + 35, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Comes after the resize, because the player is placed at the panel's new bottom edge.
  PlacePlayer();
}

void CAVPanelDialog::FillTitleList() {
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_PANEL_TITLES));
  if (!list) return;
  // Rebuilds the list from nothing, so the earlier selection is lost and the first title becomes
  // the current one, also after an import.
  list->ResetContent();
  CStringList titles;
  Titles()->ListTitles(&titles, 1);
  for (const CString& title : titles)
    if (!title.IsEmpty()) list->AddString(title);
  SetCaption(IDC_PANEL_START, IDS_PANEL_START);
  if (list->GetCount() == 0) {
    m_strTitle.clear();
    EnableItems({IDC_PANEL_START, IDC_PANEL_DELETE, IDC_PANEL_SETTINGS, IDC_PANEL_EXPORT}, false);
    EnableItems({IDC_PANEL_ADD, IDC_PANEL_IMPORT}, true);
    return;
  }
  // Selecting from code sends no CBN_SELCHANGE, so OnTitleChange does not run; the title has to be
  // remembered and opened by hand here.
  list->SetCurSel(0);
  m_strTitle = SelectedTitle();
  Titles()->OpenTitle(m_strTitle);
  EnableItems({IDC_PANEL_START, IDC_PANEL_SETTINGS, IDC_PANEL_ADD, IDC_PANEL_DELETE, IDC_PANEL_IMPORT,
               IDC_PANEL_EXPORT},
              true);
}

// ----------------------------------------------------------------- buttons

void CAVPanelDialog::OnTitleChange() {
  const std::string text = SelectedTitle();
  if (text != m_strTitle) {
    // Only the caption and the open title change. Objects of a title still running live on until
    // the next press of the button, where OnStart releases them.
    m_strTitle = text;
    SetCaption(IDC_PANEL_START, IDS_PANEL_START);
    Titles()->OpenTitle(text);
  } else {
    SetCaption(IDC_PANEL_START, IDS_AVC_STOP);
  }
}

void CAVPanelDialog::OnStart() {
  // One button does both jobs, told apart by its caption. If StartTitle refuses, the function
  // returns before the caption changes, so the next press tries again.
  if (StartCaption() == PanelString(IDS_PANEL_START)) {
    ReleaseTitleObjects();
    if (!StartTitle()) return;
    SetCaption(IDC_PANEL_START, IDS_AVC_STOP);
    // While a title runs, the buttons that change or copy titles are off; the title list itself
    // stays usable.
    EnableItems({IDC_PANEL_DELETE, IDC_PANEL_ADD, IDC_PANEL_SETTINGS, IDC_PANEL_EXPORT, IDC_PANEL_IMPORT}, false);
    RefreshPanel();
    return;
  }
  ReleaseTitleObjects();
  SetCaption(IDC_PANEL_START, IDS_PANEL_START);
  EnableItems({IDC_PANEL_DELETE, IDC_PANEL_SETTINGS, IDC_PANEL_ADD, IDC_PANEL_IMPORT, IDC_PANEL_EXPORT}, true);
  // ReleaseTitleObjects has just deleted the player window, and state 1 keeps RefreshPanel from
  // creating it anew. The preview's 2 is only provisional: the refresh replaces it with the user's
  // choice, so an open preview stays open.
  m_nPlayerState = 1;
  m_nPreviewState = 2;
  RefreshPanel();
}

void CAVPanelDialog::OnPreview() {
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  if (m_nChosenPreviewState == 2) {
    // A status other than 0 means the devices are already running for someone else, so the preview
    // does not take them over.
    if (manager.GetStatus() != 0) {
      MessageBox(PanelString(IDS_PANEL_DEVICES_BUSY).c_str(), nullptr, MB_OK);
    } else {
      manager.SetMainWnd(GetSafeHwnd());
      manager.SetVideoQuality(100);
      manager.SetVideoSize(2);
      manager.SetAudioCodec("SPEEXSTEREO", nullptr);
      // This object is what StartTitle checks for. Both its picture and its sound are directed to
      // the preview window, so the user sees and hears the title as it would be sent.
      m_pDemo = new (std::nothrow) CAVIODemoCustom(kPanelLoopBackId);
      if (m_pDemo) {
        m_pDemo->SetMainWnd(GetSafeHwnd());
        m_pDemo->SetRemoteVideoRcvWnd(m_preview.GetSafeHwnd());
        m_pDemo->SetRemoteAudioRcvWnd(m_preview.GetSafeHwnd());
        m_pDemo->Start(CAVIODemoCustom::Codecs::kEndpointOnly);
      }
      // If the button already reads as running, the title is started now that m_pDemo exists, and
      // the editing buttons stay off to match.
      const bool running = StartCaption() != PanelString(IDS_PANEL_START);
      if (running) StartTitle();
      EnableItems({IDC_PANEL_DELETE, IDC_PANEL_ADD, IDC_PANEL_SETTINGS, IDC_PANEL_EXPORT, IDC_PANEL_IMPORT}, !running);
      m_nChosenPreviewState = 0;
    }
  } else {
    // Closing the preview also ends the running title, since a title cannot run without m_pDemo.
    // That is why the caption, the player state and the buttons return to their idle values as
    // well.
    ReleaseTitleObjects();
    if (m_pDemo) {
      m_pDemo->Stop();
      Delete(m_pDemo);
    }
    EnableItems({IDC_PANEL_DELETE, IDC_PANEL_ADD, IDC_PANEL_SETTINGS, IDC_PANEL_START, IDC_PANEL_EXPORT,
                 IDC_PANEL_IMPORT},
                true);
    m_nChosenPreviewState = 2;
    SetCaption(IDC_PANEL_START, IDS_PANEL_START);
    m_nPlayerState = 1;
    m_nPreviewState = 2;
  }
  // The branches above enable buttons without looking at the list, so those that need a selected
  // title are switched off again when there is none.
  if (SelectedTitle().empty()) EnableItems({IDC_PANEL_START, IDC_PANEL_DELETE, IDC_PANEL_SETTINGS}, false);
  RefreshPanel();
}

void CAVPanelDialog::OnPlayer() {
  // Flips only the user's choice; RefreshPanel carries it into the real state. The button is
  // disabled in state 1, so it can be pressed only when the running title uses the player.
  if (m_nChosenPlayerState == 2) {
    m_nChosenPlayerState = 0;
    if (m_pPlayerDlg) m_pPlayerDlg->ShowWindow(SW_SHOW);
  } else {
    m_nChosenPlayerState = 2;
    if (m_pPlayerDlg) m_pPlayerDlg->ShowWindow(SW_HIDE);
  }
  RefreshPanel();
}

void CAVPanelDialog::OnSettings() {
  const std::string selected = SelectedTitle();
  // Opens the selected title again first, so the dialog works on the title the user sees in the
  // list.
  if (!selected.empty()) Titles()->OpenTitle(selected);
  CSetTitleDlg dialog(this);
  if (dialog.DoModal() == IDOK) {
    SetCaption(IDC_PANEL_START, IDS_PANEL_START);
    Titles()->SaveTitle("");
  }
  RefreshPanel();
}

void CAVPanelDialog::OnAdd() {
  CInputTitleNameDlg dialog(this);
  // The second argument picks what is listed: 0 fills the dialog's categories here, 1 gives the
  // titles in FillTitleList.
  Titles()->ListTitles(&dialog.m_categories, 0);
  if (dialog.DoModal() != IDOK) return;
  const std::string name = dialog.m_strTitleName.str();
  const std::string category = dialog.m_strCategory.str();
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_PANEL_TITLES));
  if (!list) return;
  // The names of all categories share this one list, so a name may be used only once overall. The
  // check runs before anything is stored, so a refusal leaves list, package and index unchanged.
  for (int i = 0; i < list->GetCount(); ++i) {
    CString item;
    list->GetLBText(i, item);
    if (item.str() == name) {
      MessageBox(PanelString(IDS_PANEL_NAME_EXISTS).c_str(), nullptr, MB_OK);
      return;
    }
  }
  list->AddString(name.c_str());
  Titles()->NewTitle(name, category);
  // Taking the last entry as the new one relies on the combo box having no CBS_SORT style, so
  // AddString appends. With sorting, another title could end up selected.
  list->SetCurSel(list->GetCount() - 1);
  Titles()->SaveTitle("");
  CTitleFile* index = CTitleFile::GetInstance();
  // The index object is shared, so its path is set before each use.
  index->SetPath(TitleIndexPath());
  index->AddTitle(name, category);
  m_strTitle = SelectedTitle();
  SetCaption(IDC_PANEL_START, IDS_PANEL_START);
  EnableItems({IDC_PANEL_START, IDC_PANEL_DELETE, IDC_PANEL_SETTINGS, IDC_PANEL_ADD, IDC_PANEL_EXPORT,
               IDC_PANEL_IMPORT},
              true);
  RefreshPanel();
}

void CAVPanelDialog::OnDelete() {
  if (MessageBox(PanelString(IDS_PANEL_DELETE_ASK).c_str(), nullptr, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_PANEL_TITLES));
  if (!list || list->GetCurSel() < 0) return;
  const int index = list->GetCurSel();
  const std::string name = SelectedTitle();
  CString inside, category;
  // Must come before DeleteTitle, while the package is still there to be read. Only the category
  // is used.
  Titles()->ReadPackageInfo(name, &inside, &category);
  CTitleFile* titles = CTitleFile::GetInstance();
  titles->SetPath(TitleIndexPath());
  // The list shows the package's file name, which is the name title.inf
  // keeps; the name recorded inside the package may differ.
  std::string from = category.str();
  if (from.empty()) {
    // A package that cannot be read: the category that lists the name.
    CStringList categories;
    titles->GetCategories(&categories);
    for (const CString& c : categories) {
      CStringList names;
      titles->GetTitles(c.str(), &names);
      // The search does not stop at a hit: if several categories list the name, the last one is
      // used. If none does, the category stays empty.
      if (std::find(names.begin(), names.end(), CString(name.c_str())) != names.end()) from = c.str();
    }
  }
  titles->RemoveTitle(name, from);
  Titles()->DeleteTitle(name);
  list->DeleteString(static_cast<UINT>(index));
  SetCaption(IDC_PANEL_START, IDS_PANEL_START);
  if (list->GetCount() == 0) {
    list->SetCurSel(-1);
    m_strTitle.clear();
    list->SetWindowText("");
    EnableItems({IDC_PANEL_ADD, IDC_PANEL_IMPORT}, true);
    EnableItems({IDC_PANEL_DELETE, IDC_PANEL_SETTINGS, IDC_PANEL_START, IDC_PANEL_EXPORT}, false);
  } else {
    // Selects the entry that moved into the gap, or the new last one: deleting index 2 of three
    // titles leaves two, and min(2, 1) selects index 1.
    list->SetCurSel(std::min(index, list->GetCount() - 1));
    m_strTitle = SelectedTitle();
    Titles()->OpenTitle(m_strTitle);
    EnableItems({IDC_PANEL_DELETE, IDC_PANEL_ADD, IDC_PANEL_SETTINGS, IDC_PANEL_EXPORT, IDC_PANEL_IMPORT}, true);
  }
  RefreshPanel();
}

void CAVPanelDialog::OnImport() {
  const std::string filter = PanelString(IDS_PANEL_TITLE_FILES) + "(*.tit)|*.tit||";
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY,
                     filter.c_str(), this);
  if (dialog.DoModal() != IDOK) return;
  // Each chosen file is handled separately: a refusal or failure skips to the next one and does
  // not end the import.
  for (const CString& chosen : dialog.GetPathNames()) {
    if (chosen.IsEmpty()) continue;
    const std::string file = FileNameOf(chosen.str());
    // Cuts at the last dot only, so "a.b.tit" gives "a.b"; a name without a dot is used whole.
    const size_t dot = file.rfind('.');
    const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    Titles()->UpdatePaths();
    const std::string target = Titles()->GetTitleRoot() + "\\" + file;
    if (NativeExists(target) &&
        MessageBox((file + PanelString(IDS_PANEL_OVERWRITE)).c_str(), nullptr, MB_YESNO) != IDYES)
      continue;
    // A package that did not arrive is not listed: its title could never open.
    if (!CopyOver(chosen.str(), target)) {
      MessageBox((chosen.str() + PanelString(IDS_PANEL_COPY_FAILED)).c_str(), nullptr, MB_OK);
      continue;
    }
    CString inside, category;
    // The package is looked up by its title name, so it can be read only after it has been copied
    // into the title folder.
    if (!Titles()->ReadPackageInfo(stem, &inside, &category)) {
      // A package that cannot be unpacked (broken, or one that claims more
      // than the disk can spare) would fail again each time its title is
      // opened: it is not kept.
      RemoveFile(target);
      MessageBox((chosen.str() + PanelString(IDS_PANEL_COPY_FAILED)).c_str(), nullptr, MB_OK);
      continue;
    }
    CTitleFile* index = CTitleFile::GetInstance();
    index->SetPath(TitleIndexPath());
    // Listed under its file's name, by which the title opens.
    index->AddTitle(stem, category.str());
  }
  // Runs even if nothing was imported, and it opens the first title in the list, not the one just
  // brought in.
  FillTitleList();
  RefreshPanel();
}

void CAVPanelDialog::OnExport() {
  const std::string selected = SelectedTitle();
  // Saves before copying, because the export takes the .tit files from the title folder and not
  // the settings held in memory.
  if (!selected.empty()) Titles()->SaveTitle(selected);
  COutputTitleDlg dialog(this);
  if (dialog.DoModal() == IDOK) {
    CString folder;
    dialog.GetExportFolder(&folder);
    CStringList titles;
    dialog.GetSelectedTitles(&titles);
    for (const CString& title : titles) {
      const std::string source = Titles()->GetTitleRoot() + "\\" + title.str() + ".tit";
      const std::string target = folder.str() + "\\" + title.str() + ".tit";
      if (NativeExists(target) &&
          MessageBox((title.str() + PanelString(IDS_PANEL_OVERWRITE)).c_str(), nullptr, MB_YESNO) != IDYES)
        continue;
      // A failed copy is reported for that title only; the remaining titles are still exported.
      if (!CopyOver(source, target))
        MessageBox((title.str() + PanelString(IDS_PANEL_COPY_FAILED)).c_str(), nullptr, MB_OK);
    }
  }
  RefreshPanel();
}

// ----------------------------------------------------------------- a title

BOOL CAVPanelDialog::StartTitle() {
  // Checks that can refuse come before the release below, so a refused start leaves the current
  // objects and states alone.
  if (!m_pDemo) {
    MessageBox(PanelString(IDS_PANEL_OPEN_PREVIEW_FIRST).c_str(), nullptr, MB_OK);
    return FALSE;
  }
  if (CAVIODevManager::getInstance().GetStatus() == 0) {
    MessageBox(PanelString(IDS_PANEL_DEVICES_OFF).c_str(), "提示", MB_OK);
    return FALSE;
  }
  ReleaseTitleObjects();
  // A title without either player key gets 1, which keeps the player window from being created.
  // The 0 only stands for "available"; RefreshPanel swaps it for the user's choice.
  m_nPlayerState = Titles()->HasKey(kKeyPlayerVideo) || Titles()->HasKey(kKeyPlayerAudio) ? 0 : 1;
  m_nPreviewState = 2;
  // Has to run before ApplyMediaFiles, as this is where the player window comes into being.
  RefreshPanel();
  ApplyVideoInputs();
  ApplyAudioInputs();
  ApplyMediaFiles();
  ApplyEffects();
  m_strTitle = SelectedTitle();
  return TRUE;
}

void CAVPanelDialog::ApplyVideoInputs() {
  CConfigMrg* mrg = Titles();
  const bool camera = mrg->HasKey(kKeyCamera);
  const bool picture = mrg->HasKey(kKeyPictures);
  const bool animation = mrg->HasKey(kKeyAnimation);
  const bool player = mrg->HasKey(kKeyPlayerVideo);
  // The first key present wins, in the order part, overlap, transparent; with none of them the
  // title shows a single source. The number is also the one given to SetVideoInputMode in the
  // matching case.
  const int mode = mrg->HasKey(kKeyPart) ? 1 : mrg->HasKey(kKeyOverlap) ? 2 : mrg->HasKey(kKeyTransparent) ? 3 : 0;
  const std::vector<CString> pictures = FullPaths(kKeyPictureFiles);
  // Less than one picture a second (or none given) is one a second.
  const std::string rateText = FirstValue(kKeyPictures);
  const double rate = rateText.empty() ? 1.0 : std::atof(rateText.c_str());
  // The fraction is cut off: "2.7" gives 2. Text that is not a number is read as 0 and so becomes
  // 1.
  const int fps = rate < 1.0 ? 1 : static_cast<int>(rate);
  const std::vector<CString> gifs = FullPaths(kKeyAnimationFiles);
  // Only the first animation file is used. The path is empty when the title has none.
  const std::string gif = gifs.empty() ? std::string() : gifs.front().str();
  CAVIODevManager* manager = &CAVIODevManager::getInstance();
  const HWND window = GetSafeHwnd();

  // Each selected input with `type`, set up by `prepare` before it starts.
  auto makeInputs = [&](int type, const std::function<void(IAVIOVideoInputBase*)>& prepare) {
    // These are separate tests, not a chain, so one combined title may have several inputs of the
    // same type at once. Each is kept in its own member, where ReleaseTitleObjects finds it.
    if (picture) {
      m_pBitmapInput = new (std::nothrow) Cinemon::CBitmapVideoInput(manager, nullptr, type, window);
      if (m_pBitmapInput) {
        prepare(m_pBitmapInput);
        m_pBitmapInput->SetVideoInputFrame(fps);
        m_pBitmapInput->SetFileList(pictures);
      }
    }
    if (animation) {
      m_pAnimationInput = new (std::nothrow) CAnimationVideoInput(manager, gif.c_str(), type, window);
      if (m_pAnimationInput) {
        prepare(m_pAnimationInput);
        m_pAnimationInput->InitVideoInput();
      }
    }
    if (player) {
      m_pPlayerVideo = new (std::nothrow) CAVIOVideoInputFromPlayer(manager, gif.c_str(), type, window);
      if (m_pPlayerVideo) {
        prepare(m_pPlayerVideo);
        m_pPlayerVideo->InitVideoInput();
      }
    }
  };

  switch (mode) {
    case 0:
      // With a single source the first match wins: camera, picture, animation, player. The camera
      // needs no object here, as the manager goes back to its default input.
      if (camera) {
        manager->RestoreDefaultVideoInput();
        return;
      }
      if (picture) {
        manager->SetVideoInputMode(0);
        m_pBitmapInput = new (std::nothrow) Cinemon::CBitmapVideoInput(manager, nullptr, 0, window);
        if (m_pBitmapInput) {
          m_pBitmapInput->SetVideoInputFrame(fps);
          m_pBitmapInput->SetFileList(pictures);
        }
      } else if (animation) {
        m_pAnimationInput = new (std::nothrow) CAnimationVideoInput(manager, gif.c_str(), 0, window);
        if (m_pAnimationInput) m_pAnimationInput->InitVideoInput();
      } else if (player) {
        m_pPlayerVideo = new (std::nothrow) CAVIOVideoInputFromPlayer(manager, gif.c_str(), 0, window);
        if (m_pPlayerVideo) m_pPlayerVideo->InitVideoInput();
      }
      return;
    case 1: {
      CStringList values;
      mrg->GetValues(kKeyPart, &values);
      // The first value tells which source is the main one, the second where the small picture
      // goes. A missing value becomes empty and leads to the defaults: the camera as main picture,
      // position 3.
      const std::string main = values.size() > 0 ? values[0].str() : std::string();
      const std::string place = values.size() > 1 ? values[1].str() : std::string();
      const bool mainIsInput = TitleMainIsInput(main);
      int position = 3;
      const size_t at = place.find("VIDEO POSITION:");
      // The text after the tag is the position's name: "VIDEO POSITION:左上方" gives 0. Without the
      // tag the position stays 3.
      if (at != std::string::npos) position = TitleVideoPosition(place.substr(at + std::strlen("VIDEO POSITION:")));
      manager->SetVideoInputMode(1);
      // Type 0 is the main picture and type 1 the one laid over it. If the title's own input is
      // the main one, it takes 0 and a camera input of type 1 is added below; otherwise the
      // title's inputs take 1.
      makeInputs(mainIsInput ? 0 : 1, [position](IAVIOVideoInputBase* input) {
        input->SetVideoInputPos(position);
        input->SetVideoInputFactor(0.5);
      });
      if (mainIsInput) {
        m_pCameraInput = new (std::nothrow) CAVIOVideoCap(manager, 1, window);
        if (m_pCameraInput) {
          m_pCameraInput->SetVideoInputPos(position);
          m_pCameraInput->SetVideoInputFactor(0.5);
          m_pCameraInput->InitVideoInput();
        }
      }
      return;
    }
    case 2: {
      const std::string maskText = FirstValue(kKeyOverlap);
      // Read as a decimal number; an empty or unreadable value gives mask 0.
      const unsigned int mask = static_cast<unsigned int>(std::strtoul(maskText.c_str(), nullptr, 10));
      manager->SetVideoInputMode(2);
      makeInputs(1, [mask](IAVIOVideoInputBase* input) { input->SetVideoInputMaskColor(mask); });
      return;
    }
    default: {
      const std::string percentText = FirstValue(kKeyTransparent);
      int percent = percentText.empty() ? 50 : std::atoi(percentText.c_str());
      // A package may hold any number: the alpha stays within 0 ... 255.
      percent = std::clamp(percent, 0, 100);
      // Turns percent into alpha, with the fraction cut off: 50 gives 127.5 and so 127. That is
      // also the result when the title states no percentage.
      const int alpha = static_cast<int>(percent * 2.55);
      manager->SetVideoInputMode(3);
      makeInputs(1, [alpha](IAVIOVideoInputBase* input) { input->SetVideoInputAlpha(alpha); });
      return;
    }
  }
}

void CAVPanelDialog::ApplyAudioInputs() {
  CConfigMrg* mrg = Titles();
  const int mic = mrg->HasKey(kKeyMicrophone) ? 1 : 0;
  // A title that shows the player's picture gets its sound too, even without the audio key.
  const int player = mrg->HasKey(kKeyPlayerAudio) || mrg->HasKey(kKeyPlayerVideo) ? 1 : 0;
  const int file = mrg->HasKey(kKeySoundFile) ? 1 : 0;
  CAVIODevManager* manager = &CAVIODevManager::getInstance();
  // The sum is compared, not just the last term: microphone plus sound file is 2 and gives mode 1,
  // the microphone alone gives 0. The microphone only counts here; no object is made for it.
  manager->SetAudioInputMode(mic + player + file > 1 ? 1 : 0);
  if (file) {
    const std::vector<CString> sounds = FullPaths(kKeySoundFiles);
    if (!sounds.empty()) {
      // Only the first sound file is played, and the path is handed over in its full form.
      m_pWaveInput = new (std::nothrow) CWaveFileAuidoInput(manager, sounds.front().str().c_str(), GetSafeHwnd());
      if (m_pWaveInput) m_pWaveInput->InitAudioInput();
    }
  }
  if (player) {
    m_pPlayerAudio = new (std::nothrow) CAVIOAudioInputFromPlayer(manager, GetSafeHwnd());
    if (m_pPlayerAudio) m_pPlayerAudio->InitAudioInput();
  }
}

void CAVPanelDialog::ApplyMediaFiles() {
  std::vector<CString> files;
  // Without the key the list stays empty and is still handed to the player, if there is one.
  if (Titles()->HasKey(kKeyMediaFiles)) files = FullPaths(kKeyMediaFiles);
  if (m_pPlayerDlg) m_pPlayerDlg->SetPlayList(files);
}

void CAVPanelDialog::ApplyEffects() {
  CConfigMrg* mrg = Titles();
  CAVIODevManager* manager = &CAVIODevManager::getInstance();
  auto level = [&](const char* key) {
    const std::string text = FirstValue(key);
    // A key without a value means level 1; a value that is not a number is read as 0.
    return text.empty() ? 1 : std::atoi(text.c_str());
  };
  // Brings one effect in line with its key: creates it when the key is set and the object is
  // missing, deletes it when the key is gone. The member is passed by reference so it is updated
  // in place, and "make" runs only when an object is really needed.
  auto follow = [](bool on, auto*& effect, auto make) {
    if (on && !effect)
      effect = make();
    else if (!on && effect)
      Delete(effect);
  };
  follow(mrg->HasKey(kKeyGray), m_pGray, [&] { return new (std::nothrow) CImageGrayer(manager); });
  follow(mrg->HasKey(kKeyNegative), m_pNegative, [&] { return new (std::nothrow) CImageNegator(manager); });
  follow(mrg->HasKey(kKeyMirrorH), m_pMirrorH, [&] { return new (std::nothrow) CImageFlipper(manager, 1, 0); });
  follow(mrg->HasKey(kKeyMirrorV), m_pMirrorV, [&] { return new (std::nothrow) CImageFlipper(manager, 0, 1); });
  follow(mrg->HasKey(kKeyBlur), m_pBlur, [&] { return new (std::nothrow) CImageBlurrer(manager, level(kKeyBlur)); });
  follow(mrg->HasKey(kKeySharpen), m_pSharpen,
         [&] { return new (std::nothrow) CImageSharpener(manager, level(kKeySharpen)); });
}

// Safe to repeat, since each pointer is null after its first deletion. The preview's m_pDemo is
// left out on purpose of scope: it outlives a title and is ended by OnPreview or CloseEnd.
void CAVPanelDialog::ReleaseTitleObjects() {
  Delete(m_pCameraInput);
  if (m_pPlayerDlg) {
    // Playback is stopped while the dialog that owns the control still exists.
    if (CMediaPlayerCtrl* player = m_pPlayerDlg->Player()) player->stop();
    Delete(m_pPlayerDlg);
  }
  Delete(m_pBitmapInput);
  Delete(m_pAnimationInput);
  Delete(m_pPlayerAudio);
  Delete(m_pWaveInput);
  Delete(m_pPlayerVideo);
  Delete(m_pGray);
  Delete(m_pNegative);
  Delete(m_pMirrorH);
  Delete(m_pMirrorV);
  Delete(m_pBlur);
  Delete(m_pSharpen);
}

// ----------------------------------------------------------------- the end

void CAVPanelDialog::OnMove(int x, int y) {
  TalvoDialog::OnMove(x, y);
  // Keeps the player docked while the panel is dragged, and shows or hides it again according to
  // the current state.
  if (m_pPlayerDlg && m_pPlayerDlg->GetSafeHwnd()) {
    PlacePlayer();
    m_pPlayerDlg->ShowWindow(m_nPlayerState == 0 ? SW_SHOW : SW_HIDE);
  }
}

void CAVPanelDialog::OnClose() {
  if (m_bHoldsProcessId) {
    // Cleared along with the write, so CloseEnd, which runs later as the window is destroyed, does
    // not write the 0 a second time.
    m_bHoldsProcessId = false;
    CAVControlDlg::WriteProcessID(0);
  }
  TalvoDialog::OnClose();
}

void CAVPanelDialog::OnOK() {
  if (CConfigMrg::HasInstance()) CConfigMrg::GetInstance()->CloseTitle();
  CConfigMrg::ReleaseInstance();
  // The panel is modeless, so it is ended with DestroyWindow and not EndDialog. This leads to
  // PostNcDestroy, which deletes the object, so no member may be touched after this line.
  DestroyWindow();
}

void CAVPanelDialog::OnCancel() { OnOK(); }

void CAVPanelDialog::OnDestroy() {
  TalvoDialog::OnDestroy();
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  // The manager is cleared only if it still holds this window; another window that has registered
  // itself since then keeps its place.
  if (manager.GetMainWnd() == GetSafeHwnd()) manager.SetMainWnd(nullptr);
}

// The common end for both ways out, the destructor and PostNcDestroy. It uses no window of its
// own, so it also works after the handle is gone.
void CAVPanelDialog::CloseEnd() {
  if (m_pDemo) {
    m_pDemo->Stop();
    Delete(m_pDemo);
  }
  ReleaseTitleObjects();
  if (CConfigMrg::HasInstance()) CConfigMrg::GetInstance()->CloseTitle();
  CConfigMrg::ReleaseInstance();
  // A window that ended without WM_CLOSE still gives up the process id.
  if (m_bHoldsProcessId) {
    m_bHoldsProcessId = false;
    CAVControlDlg::WriteProcessID(0);
  }
}

void CAVPanelDialog::PostNcDestroy() {
  TalvoDialog::PostNcDestroy();
  if (m_bEnded) return;  // being deleted: the destructor ends it
  // Set before "delete this", so the object counts as ended when the destructor runs. Because of
  // that delete, the panel has to be created with new, and the delete must stay the last
  // statement.
  m_bEnded = true;
  CloseEnd();
  delete this;
}
