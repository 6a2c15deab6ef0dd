/*
 * Runs the control panel that feeds pictures, animations, player sound and video into the shared
 * CAVIODevManager and lays image effects and titles over them. The constructor registers the
 * resources and handlers and then creates the window, whose OnInitDialog sets up the controls.
 * Most buttons work as toggles on a member pointer: null means the feature is off, a live object
 * means it is running, and deleting the object ends it. Starting a title releases these objects
 * first. Every way of closing passes through Shutdown, which does its work once and gives back the
 * process id entry in the registry.
 */
#include "plugins/mediaplayer/AVControlDlg.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "include/hostadd/IMBase.h"
#include "libs/avdevices/AVIODevManager.h"
#include "platform/media/PlaySound.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Shell.h"
#include "plugins/mediaplayer/AVIOAudioInputFromPlayer.h"
#include "plugins/mediaplayer/AVIOVideoInputFromPlayer.h"
#include "plugins/mediaplayer/AnimationVideoInput.h"
#include "plugins/mediaplayer/BitmapVideoInput.h"
#include "plugins/mediaplayer/CinemonPlugin.h"
#include "plugins/mediaplayer/ConfigMrg.h"
#include "plugins/mediaplayer/ImageEffects.h"
#include "plugins/mediaplayer/MediaPlayerDlg.h"
#include "plugins/mediaplayer/TitleResources.h"
#include "plugins/taps/TapShared.h"

namespace {

// Strings, icons and the bitmap are registered under this handle and looked up under the same one,
// so both sides have to go through this function.
HINSTANCE Module() { return plat::ui::ModuleHandle("Cinemon"); }

// The eight effect boxes in the order of the members, with their level lists.
constexpr int kCheckIds[8] = {IDC_AVC_GRAY, IDC_AVC_NEGATIVE, IDC_AVC_MIRROR_H, IDC_AVC_MIRROR_V,
                              IDC_AVC_BLUR, IDC_AVC_SHARPEN,  IDC_AVC_EMBOSS,   IDC_AVC_CONE};
// Runs parallel to kInitialLevels: entry i of one belongs to entry i of the other. The order is
// that of the last four boxes in kCheckIds.
constexpr int kLevelIds[4] = {IDC_AVC_BLUR_LEVEL, IDC_AVC_SHARPEN_LEVEL, IDC_AVC_EMBOSS_LEVEL, IDC_AVC_CONE_LEVEL};
// List positions counted from 0, not the numbers shown. Position 4 is the entry "5", and 7 is the
// entry "8".
constexpr int kInitialLevels[4] = {4, 4, 2, 7};

// The skinned buttons with the strings of their captions.
struct ButtonText {
  int id;
  UINT text;
};
// Position i is the button that m_buttons[i] takes over in OnInitDialog, where the loop bound 12
// is written out, so a new row needs that bound and the member array changed too. Both animation
// buttons share one string.
constexpr ButtonText kButtons[12] = {
    {IDC_AVC_SNAP_LOCAL, IDS_AVC_LOCAL},         {IDC_AVC_SNAP_REMOTE, IDS_AVC_REMOTE},
    {IDC_AVC_SNAP_OPEN, IDS_AVC_OPEN},           {IDC_AVC_PICTURE, IDS_AVC_PICTURE},
    {IDC_AVC_ANIMATION, IDS_AVC_ANIMATION},      {IDC_AVC_MUSIC, IDS_AVC_MUSIC},
    {IDC_AVC_VIDEO, IDS_AVC_VIDEO},              {IDC_AVC_TITLE_ANIMATION, IDS_AVC_ANIMATION},
    {IDC_AVC_TITLE_MASK, IDS_AVC_MASK},          {IDC_AVC_TITLE_SCENE, IDS_AVC_SCENE},
    {IDC_AVC_TITLE_OTHER, IDS_AVC_OTHER},        {IDC_AVC_TITLE_STOP, IDS_AVC_STOP},
};

// The buttons message 1025 reaches, by its wParam 1 to 7.
constexpr int kEnableIds[8] = {0,
                               IDC_AVC_SNAP_LOCAL,
                               IDC_AVC_SNAP_REMOTE,
                               IDC_AVC_SNAP_OPEN,
                               IDC_AVC_PICTURE,
                               IDC_AVC_ANIMATION,
                               IDC_AVC_MUSIC,
                               IDC_AVC_VIDEO};

// Called from several entry points, because any of them may be the first to need a string or the
// template. The once_flag makes the later calls return without registering anything twice, also
// when threads race.
void RegisterResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    const struct {
      UINT id;
      const char* text;
    } strings[] = {
        {IDS_AVC_LOCAL, "本 地"},
        {IDS_AVC_REMOTE, "对 方"},
        {IDS_AVC_OPEN, "打 开"},
        {IDS_AVC_PICTURE, "图  片"},
        {IDS_AVC_ANIMATION, "动  画"},
        {IDS_AVC_MUSIC, "音  乐"},
        {IDS_AVC_VIDEO, "视  频"},
        {IDS_AVC_MASK, "面 具"},
        {IDS_AVC_SCENE, "场 景"},
        {IDS_AVC_OTHER, "其 他"},
        {IDS_AVC_STOP, "停 止"},
        {IDS_AVC_CLOSE, "关 闭"},
        {IDS_AVC_CATEGORY_ANIMATION, "动画主题"},
        {IDS_AVC_CATEGORY_MASK, "面具主题"},
        {IDS_AVC_CATEGORY_SCENE, "场景主题"},
        {IDS_AVC_CATEGORY_OTHER, "其他主题"},
        {IDS_CINEMON_NAME, "视频特效"},
        {IDS_CINEMON_ABOUT, "Talvo视频特效插件\n"},
    };
    for (const auto& s : strings) plat::ui::RegisterString(Module(), s.id, s.text);
    const std::string folder = plat::ProgramFolder() + "/res/cinemon/";
    plat::ui::RegisterResourceFile(Module(), plat::ui::ResourceType::Icon, IDI_CINEMON, folder + "icon7209.png");
    plat::ui::RegisterResourceFile(Module(), plat::ui::ResourceType::Icon, IDI_AVC_CHECKED, folder + "icon7110.png");
    plat::ui::RegisterResourceFile(Module(), plat::ui::ResourceType::Icon, IDI_AVC_UNCHECKED, folder + "icon7115.png");
    plat::ui::RegisterResourceFile(Module(), plat::ui::ResourceType::Bitmap, IDB_CINEMON_MENU,
                                   folder + "bitmap7080.bmp");

    DlgTemplate t;
    t.id = IDD_AVCONTROL;
    t.caption = "语音视频控制面板";
    t.cx = 162;
    t.cy = 173;
    // WS_VISIBLE is left out, so the window stays hidden until OnInitDialog has filled the
    // controls and shows it.
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.fontFace = "宋体";
    t.pointSize = 9;
    const DWORD button = BS_PUSHBUTTON | BS_OWNERDRAW | WS_TABSTOP;
    const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
    const DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    t.items = {
        // The media section: the four inputs, below them the snapshot row.
        {IDC_AVC_MEDIA_GROUP, "Button", "", 4, 2, 154, 56, BS_GROUPBOX, 0},
        {IDC_AVC_MEDIA_LABEL, "Static", "媒体播放", 10, 8, 40, 9, SS_LEFT, 0},
        {IDC_AVC_MUSIC, "Button", "音  乐", 10, 20, 33, 14, button, 0},
        {IDC_AVC_PICTURE, "Button", "图  片", 46, 20, 33, 14, button, 0},
        {IDC_AVC_VIDEO, "Button", "视  频", 82, 20, 33, 14, button, 0},
        {IDC_AVC_ANIMATION, "Button", "动  画", 118, 20, 33, 14, button, 0},
        {IDC_AVC_SNAP_LOCAL, "Button", "本 地", 10, 39, 33, 14, button, 0, true},
        {IDC_AVC_SNAP_REMOTE, "Button", "对 方", 46, 39, 33, 14, button, 0, true},
        {IDC_AVC_SNAP_OPEN, "Button", "打 开", 82, 39, 33, 14, button, 0, true},
        // The effect section: four boxes on the left, four with levels on the
        // right, the title categories and their stop at the bottom.
        {IDC_AVC_EFFECT_GROUP, "Button", "", 4, 61, 154, 108, BS_GROUPBOX, 0},
        {IDC_AVC_EFFECT_LABEL, "Static", "特效播放", 10, 67, 40, 9, SS_LEFT, 0},
        {IDC_AVC_GRAY, "Button", "  黑白", 10, 79, 62, 12, check, 0},
        {IDC_AVC_NEGATIVE, "Button", "  反显", 10, 94, 62, 12, check, 0},
        {IDC_AVC_MIRROR_H, "Button", "  横向反转", 10, 109, 62, 12, check, 0},
        {IDC_AVC_MIRROR_V, "Button", "  纵向反转", 10, 124, 62, 12, check, 0},
        {IDC_AVC_BLUR, "Button", "  平滑", 76, 79, 42, 12, check, 0},
        {IDC_AVC_SHARPEN, "Button", "  锐利", 76, 94, 42, 12, check, 0},
        {IDC_AVC_EMBOSS, "Button", "  浮雕", 76, 109, 42, 12, check, 0},
        {IDC_AVC_CONE, "Button", "  变形", 76, 124, 42, 12, check, 0},
        {IDC_AVC_BLUR_LEVEL, "ComboBox", "", 120, 79, 32, 100, list, 0},
        {IDC_AVC_SHARPEN_LEVEL, "ComboBox", "", 120, 94, 32, 100, list, 0},
        {IDC_AVC_EMBOSS_LEVEL, "ComboBox", "", 120, 109, 32, 100, list, 0},
        {IDC_AVC_CONE_LEVEL, "ComboBox", "", 120, 124, 32, 100, list, 0},
        {IDC_AVC_TITLE_ANIMATION, "Button", "动  画", 10, 140, 33, 12, button, 0, true},
        {IDC_AVC_TITLE_MASK, "Button", "面 具", 46, 140, 33, 12, button, 0, true},
        {IDC_AVC_TITLE_SCENE, "Button", "场 景", 82, 140, 33, 12, button, 0, true},
        {IDC_AVC_TITLE_OTHER, "Button", "其 他", 118, 140, 33, 12, button, 0, true},
        {IDC_AVC_TITLE_STOP, "Button", "停 止", 10, 154, 33, 12, button | WS_DISABLED, 0, true},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

// How many windows published the process id; the last to end writes "-1".
std::mutex g_pidMutex;
// Read and changed only while g_pidMutex is held.
int g_pidHolders = 0;

// Opens the key, creating it if needed, and stores the text as a string value. If the key can't be
// opened the function returns silently and the stored value stays as it was; callers get no sign
// of it.
void WriteProcessIdValue(const std::string& text) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, taps::kHostKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                     &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueEx(key, taps::kProcessIdValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                static_cast<DWORD>(text.size()));
  RegFlushKey(key);
  RegCloseKey(key);
}

// Takes the pointer by reference so that the member itself becomes null. The toggles read null as
// "not running", and a second call on the same member then does nothing, since deleting null is
// allowed.
template <class T>
void Delete(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

// Registers the resources first, so it works even before a dialog has been built. An id without a
// string gives an empty result instead of an error.
std::string LoadAVControlString(UINT id) {
  RegisterResources();
  std::string text;
  if (!plat::ui::LoadStringResource(Module(), id, text)) text.clear();
  return text;
}

// Runs while the constructor is still preparing the arguments of its base class, before the
// constructor body. It therefore has to register the resources itself, or the icon would not be
// known yet.
CMyDlg::Options CinemonDialogOptions() {
  RegisterResources();
  CMyDlg::Options options;
  options.iconModule = Module();
  options.iconId = IDI_CINEMON;
  options.appWindow = true;
  return options;
}

// Handlers are registered before Create, so commands and messages that arrive once the window
// exists find them in place. The sound path is built from the root folder, so the folder must be
// settled first.
CAVControlDlg::CAVControlDlg(HWND caller, std::string name, DWORD key, CWnd* pParent)
    : TalvoDialog(IDD_AVCONTROL, std::move(name), key, pParent, CinemonDialogOptions()), m_hCaller(caller) {
  RegisterResources();
  RegisterTitleResources();
  // The fallback when there is no host; otherwise the host is asked to fill in its own folder.
  // Paths are made by plain joining, so the value has to end in a separator: ".\\" gives
  // ".\\sound\\cap.wav".
  m_strRootDir = ".\\";
  if (IMBase* host = IMBase::GetIMInstance()) host->GetConfigString("ROOTDIR", &m_strRootDir);
  m_strShutterSound = m_strRootDir + "sound\\cap.wav";
  OnCommand(IDC_AVC_PICTURE, &CAVControlDlg::OnPicture);
  OnCommand(IDC_AVC_ANIMATION, &CAVControlDlg::OnAnimation);
  OnCommand(IDC_AVC_MUSIC, &CAVControlDlg::OnMusic);
  OnCommand(IDC_AVC_VIDEO, &CAVControlDlg::OnVideo);
  // The id is captured by value, because the handler runs long after the loop variable is gone.
  for (int id : kCheckIds) OnCommand(id, [this, id] { OnEffect(id); });
  for (int id : {IDC_AVC_TITLE_ANIMATION, IDC_AVC_TITLE_MASK, IDC_AVC_TITLE_SCENE, IDC_AVC_TITLE_OTHER})
    OnCommand(id, [this, id] { OnTitleCategory(id); });
  OnCommand(IDC_AVC_TITLE_STOP, &CAVControlDlg::OnTitleStop);
  OnCommand(IDC_AVC_SNAP_LOCAL, [this] { OnSnapshot(true); });
  OnCommand(IDC_AVC_SNAP_REMOTE, [this] { OnSnapshot(false); });
  OnCommand(IDC_AVC_SNAP_OPEN, &CAVControlDlg::OnOpenPhotos);
  // The items of a title menu come back as commands; nothing to do for them.
  for (UINT id = ID_AVC_TITLE_FIRST; id <= ID_AVC_TITLE_LAST; ++id) OnCommand(id, [] {});
  OnMessage(WM_AVC_ENABLEBUTTON, &CAVControlDlg::OnEnableButton);
  // The desktop is the parent.
  Create(IDD_AVCONTROL, nullptr);
}

CAVControlDlg::~CAVControlDlg() {
  // The plug-in shuts the dialog down before it deletes it; a dialog deleted
  // any other way still leaves nothing running behind.
  Shutdown();
  if (GetSafeHwnd()) DestroyWindow();
}

// Counts the dialogs that have published the process id. With two open, the first to close brings
// the count from 2 to 1 and the value stays; the second brings it to 0 and "-1" is written. The
// registry write happens under the lock, so the stored value can't fall out of step with the
// count.
void CAVControlDlg::WriteProcessID(BOOL inHost) {
  std::lock_guard<std::mutex> hold(g_pidMutex);
  if (inHost) {
    ++g_pidHolders;
    WriteProcessIdValue(std::to_string(static_cast<int>(::getpid())));
    return;
  }
  // A release without a matching claim leaves the count at 0 instead of taking it below.
  if (g_pidHolders > 0) --g_pidHolders;
  if (g_pidHolders == 0) WriteProcessIdValue("-1");
}

// Takes the same lock as WriteProcessID, so it never sees a count that is being changed.
int CAVControlDlg::ProcessIdHolders() {
  std::lock_guard<std::mutex> hold(g_pidMutex);
  return g_pidHolders;
}

BOOL CAVControlDlg::OnInitDialog() {
  TalvoDialog::OnInitDialog();
  WriteProcessID(1);
  // Remembers that this dialog owes one release. Shutdown checks it, so a dialog whose
  // initialisation never ran doesn't lower the count held by others.
  m_bHoldsProcessId = true;

  m_mediaLabel.SubclassDlgItem(IDC_AVC_MEDIA_LABEL, this);
  m_effectLabel.SubclassDlgItem(IDC_AVC_EFFECT_LABEL, this);
  m_mediaLabel.SetTextColor(RGB(0, 100, 50));
  m_effectLabel.SetTextColor(RGB(0, 100, 50));
  HICON checked = LoadIcon(Module(), MAKEINTRESOURCE(IDI_AVC_CHECKED));
  HICON unchecked = LoadIcon(Module(), MAKEINTRESOURCE(IDI_AVC_UNCHECKED));
  for (int i = 0; i < 8; ++i) {
    m_checks[i].SubclassDlgItem(kCheckIds[i], this);
    // Each box owns its copies of the two faces.
    if (checked && unchecked) m_checks[i].SetIcons(CopyIcon(checked), reinterpret_cast<INT_PTR>(CopyIcon(unchecked)));
    m_checks[i].SetDrawValue(false, true);
    m_checks[i].FreeBackground(false);
  }
  // The boxes were given copies, so the two originals are no longer needed and are freed here.
  if (checked) DestroyIcon(checked);
  if (unchecked) DestroyIcon(unchecked);
  for (int i = 0; i < 12; ++i) m_buttons[i].SubclassDlgItem(kButtons[i].id, this);

  // Stays disabled until OnTitleCategory has started a title.
  EnableItem(IDC_AVC_TITLE_STOP, false);
  for (int i = 0; i < 4; ++i) {
    auto* levels = dynamic_cast<CComboBox*>(GetDlgItem(kLevelIds[i]));
    if (!levels) continue;
    levels->ResetContent();
    levels->AddString("1 ");
    for (int n = 2; n <= 10; ++n) levels->AddString(std::to_string(n).c_str());
    levels->SetCurSel(kInitialLevels[i]);
  }
  // Replaces the captions of the template with the registered strings, so for these twelve buttons
  // the string table decides what is shown.
  for (const ButtonText& b : kButtons) SetDlgItemText(b.id, LoadAVControlString(b.text).c_str());
  // Only shows the window: the two flags make the zero position and size be ignored. Centring
  // follows as a separate step.
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  CenterWindow();
  return TRUE;
}

// An id without a control is ignored.
void CAVControlDlg::EnableItem(int id, bool enable) {
  if (CWnd* item = GetDlgItem(id)) item->EnableWindow(enable ? TRUE : FALSE);
}

void CAVControlDlg::SetCaption(int id, UINT stringId) { SetDlgItemText(id, LoadAVControlString(stringId).c_str()); }

// ------------------------------------------------------------ media inputs

void CAVControlDlg::OnPicture() {
  if (m_pBitmapInput) {
    Delete(m_pBitmapInput);
    SetCaption(IDC_AVC_PICTURE, IDS_AVC_PICTURE);
    return;
  }
  // The filter is made of pairs of label and pattern divided by "|", and the doubled bar ends the
  // list.
  const std::string filter = LoadAVControlString(IDS_AVC_PICTURE) + "|*.bmp;*.jpg;*.gif;*.pcx|All Files|*.*||";
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY,
                     filter.c_str(), this);
  if (dialog.DoModal() != IDOK) return;
  std::vector<CString> paths;
  for (const CString& path : dialog.GetPathNames())
    if (!path.IsEmpty()) paths.push_back(path);
  if (paths.empty()) return;
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  manager.SetVideoInputMode(0);
  // The input is created with the first path and then handed the full list. The nothrow form
  // returns null when memory runs out, hence the test before the pointer is used.
  m_pBitmapInput = new (std::nothrow) Cinemon::CBitmapVideoInput(&manager, paths.front(), 0, GetSafeHwnd());
  if (m_pBitmapInput) m_pBitmapInput->SetFileList(paths);
  SetCaption(IDC_AVC_PICTURE, IDS_AVC_STOP);
}

// Toggles like OnPicture, but takes a single file and starts the input with a separate
// InitVideoInput call after construction.
void CAVControlDlg::OnAnimation() {
  if (m_pAnimationInput) {
    Delete(m_pAnimationInput);
    SetCaption(IDC_AVC_ANIMATION, IDS_AVC_ANIMATION);
    return;
  }
  const std::string filter = LoadAVControlString(IDS_AVC_ANIMATION) + "|*.gif|All Files|*.*||";
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter.c_str(), this);
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  if (path.IsEmpty()) return;
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  manager.SetVideoInputMode(0);
  m_pAnimationInput = new (std::nothrow) CAnimationVideoInput(&manager, path, 0, GetSafeHwnd());
  if (m_pAnimationInput) m_pAnimationInput->InitVideoInput();
  SetCaption(IDC_AVC_ANIMATION, IDS_AVC_STOP);
}

void CAVControlDlg::OpenDownloadPage() {
  CString host;
  if (IMBase* im = IMBase::GetIMInstance()) host = im->GetServiceHost("www");
  char url[512];
  std::snprintf(url, sizeof url, "http://%s/Player_download.asp", host.GetString());
  ShellExecute(nullptr, "open", url, nullptr, nullptr, SW_SHOWMAXIMIZED);
}

// Puts the player's left edge at the panel's right edge with their tops level. SWP_NOSIZE keeps
// its size, and SWP_NOACTIVATE leaves the focus where it is while the panel is being dragged.
void CAVControlDlg::PlacePlayer() {
  if (!m_pPlayerDlg || !m_pPlayerDlg->GetSafeHwnd()) return;
  CRect own;
  GetWindowRect(&own);
  m_pPlayerDlg->SetWindowPos(nullptr, own.right, own.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns true when a player dialog is there to use. One that is already open is kept, so the mode
// counts only when a new one is made. The member is set only after the new dialog has proved
// usable; otherwise it is deleted, the download page opens and callers stop before they touch any
// input.
bool CAVControlDlg::OpenPlayer(int mode) {
  if (m_pPlayerDlg) return true;
  m_nPlayerMode = mode;
  auto* player = new (std::nothrow) CMediaPlayerDlg(mode, nullptr);
  if (!player) return false;
  player->Create(this);
  if (!player->m_bPlayerUsable) {
    delete player;
    OpenDownloadPage();
    return false;
  }
  m_pPlayerDlg = player;
  PlacePlayer();
  m_pPlayerDlg->ShowWindow(SW_SHOW);
  return true;
}

// The audio input marks the running state. When stopping, the player goes first and then the
// input; when starting, the player must be open before the input is created.
void CAVControlDlg::OnMusic() {
  if (m_pPlayerAudio) {
    Delete(m_pPlayerDlg);
    Delete(m_pPlayerAudio);
    SetCaption(IDC_AVC_MUSIC, IDS_AVC_MUSIC);
    return;
  }
  if (!OpenPlayer(0)) return;
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  manager.SetAudioInputMode(1);
  m_pPlayerAudio = new (std::nothrow) CAVIOAudioInputFromPlayer(&manager, GetSafeHwnd());
  if (m_pPlayerAudio) m_pPlayerAudio->InitAudioInput();
  SetCaption(IDC_AVC_MUSIC, IDS_AVC_CLOSE);
}

// Stops only if both inputs exist. With audio alone running, the press goes on to start video: the
// open player is reused and the audio input is replaced by a new one.
void CAVControlDlg::OnVideo() {
  if (m_pPlayerVideo && m_pPlayerAudio) {
    Delete(m_pPlayerDlg);
    Delete(m_pPlayerAudio);
    Delete(m_pPlayerVideo);
    SetCaption(IDC_AVC_VIDEO, IDS_AVC_VIDEO);
    return;
  }
  if (!OpenPlayer(1)) return;
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  manager.SetVideoInputMode(0);
  manager.SetAudioInputMode(1);
  // The old input is deleted before its successor is created, so the two never exist side by side
  // and the old pointer isn't lost.
  Delete(m_pPlayerAudio);
  m_pPlayerAudio = new (std::nothrow) CAVIOAudioInputFromPlayer(&manager, GetSafeHwnd());
  if (m_pPlayerAudio) m_pPlayerAudio->InitAudioInput();
  Delete(m_pPlayerVideo);
  m_pPlayerVideo = new (std::nothrow) CAVIOVideoInputFromPlayer(&manager, nullptr, 0, GetSafeHwnd());
  if (m_pPlayerVideo) m_pPlayerVideo->InitVideoInput();
  SetCaption(IDC_AVC_VIDEO, IDS_AVC_CLOSE);
}

// ----------------------------------------------------------------- effects

void CAVControlDlg::OnEffect(int id) {
  auto* box = dynamic_cast<CButton*>(GetDlgItem(id));
  if (!box) return;
  const bool checked = box->GetCheck() != 0;
  CAVIODevManager* manager = &CAVIODevManager::getInstance();
  // Gives the list position, not the number shown: the entry "5" yields 4. It is read only when an
  // effect is created, so choosing another level takes effect after the box is cleared and checked
  // again.
  auto level = [this](int listId) {
    auto* list = dynamic_cast<CComboBox*>(GetDlgItem(listId));
    return list ? list->GetCurSel() : 0;
  };
  // A checked box whose effect exists, or an unchecked one without it,
  // changes nothing.
  auto toggle = [checked](auto*& effect, auto make) {
    if (checked && !effect) {
      effect = make();
    } else if (!checked && effect) {
      Delete(effect);
    }
  };
  switch (id) {
    case IDC_AVC_GRAY:
      toggle(m_pGray, [&] { return new (std::nothrow) CImageGrayer(manager); });
      break;
    case IDC_AVC_NEGATIVE:
      toggle(m_pNegative, [&] { return new (std::nothrow) CImageNegator(manager); });
      break;
    case IDC_AVC_MIRROR_H:
      toggle(m_pMirrorH, [&] { return new (std::nothrow) CImageFlipper(manager, 1, 0); });
      break;
    case IDC_AVC_MIRROR_V:
      toggle(m_pMirrorV, [&] { return new (std::nothrow) CImageFlipper(manager, 0, 1); });
      break;
    case IDC_AVC_BLUR:
      toggle(m_pBlur, [&] { return new (std::nothrow) CImageBlurrer(manager, level(IDC_AVC_BLUR_LEVEL)); });
      break;
    case IDC_AVC_SHARPEN:
      toggle(m_pSharpen, [&] { return new (std::nothrow) CImageSharpener(manager, level(IDC_AVC_SHARPEN_LEVEL)); });
      break;
    case IDC_AVC_EMBOSS:
      toggle(m_pEmboss, [&] { return new (std::nothrow) CImageEmboss(manager, level(IDC_AVC_EMBOSS_LEVEL)); });
      break;
    case IDC_AVC_CONE:
      // The position is scaled by ten: the initial position 7 gives 70, and the list's ten entries
      // cover 0 to 90.
      toggle(m_pCone, [&] { return new (std::nothrow) CImageConeSunken(manager, level(IDC_AVC_CONE_LEVEL) * 10); });
      break;
    default:
      break;
  }
}

// ------------------------------------------------------------------ titles

void CAVControlDlg::OnTitleCategory(int id) {
  UINT category = IDS_AVC_CATEGORY_OTHER;
  if (id == IDC_AVC_TITLE_ANIMATION) category = IDS_AVC_CATEGORY_ANIMATION;
  if (id == IDC_AVC_TITLE_MASK) category = IDS_AVC_CATEGORY_MASK;
  if (id == IDC_AVC_TITLE_SCENE) category = IDS_AVC_CATEGORY_SCENE;
  CStringList names;
  CConfigMrg::GetInstance()->GetCategoryTitles(LoadAVControlString(category), &names);
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  UINT next = ID_AVC_TITLE_FIRST;
  for (const CString& name : names) {
    // Ids past the range have no handler registered in the constructor, so names beyond it are
    // left out of the menu.
    if (next > ID_AVC_TITLE_LAST) break;
    const UINT flags = MF_STRING | (name.str() == m_strTitle ? MF_CHECKED : 0);
    menu.AppendMenu(flags, next++, name);
  }
  CRect button;
  if (CWnd* pressed = GetDlgItem(id)) pressed->GetWindowRect(&button);
  // TPM_RETURNCMD makes the call wait and return the chosen id, with 0 for no choice. This works
  // because the ids start above 0.
  const UINT chosen = static_cast<UINT>(
      menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD | TPM_RIGHTBUTTON, button.left, button.bottom, this));
  if (chosen == 0) return;
  CString text;
  // The name is read back from the menu by its id, so no separate table from id to title is
  // needed.
  menu.GetMenuString(chosen, text, MF_BYCOMMAND);
  CConfigMrg::GetInstance()->OpenTitle(text.str());
  m_strTitle = text.str();
  ReleaseInputs();
  m_bTitleRunning = 1;
  EnableItem(IDC_AVC_TITLE_STOP, true);
}

// Does nothing unless a title was started here, so inputs and effects the user switched on without
// a title are not released by it.
void CAVControlDlg::OnTitleStop() {
  if (!m_bTitleRunning) return;
  ReleaseInputs();
  EnableItem(IDC_AVC_TITLE_STOP, false);
  m_bTitleRunning = 0;
}

// --------------------------------------------------------------- snapshots

std::string CAVControlDlg::PhotoFolder() const {
  const std::string folder = m_strRootDir + "photo";
  return plat::CreateDirectories(folder) ? folder : std::string();
}

void CAVControlDlg::OnSnapshot(bool local) {
  const std::string folder = PhotoFolder();
  if (folder.empty()) return;
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  const int taken =
      local ? manager.CaptureLocalVideoToPicture(folder.c_str()) : manager.CaptureRemoteVideoToPicture(folder.c_str());
  // The shutter sounds only for a picture that was taken.
  if (taken != 0) PlaySound(m_strShutterSound.c_str(), nullptr, SND_ASYNC | SND_FILENAME);
}

void CAVControlDlg::OnOpenPhotos() {
  const std::string folder = PhotoFolder();
  if (folder.empty()) return;
  ShellExecute(nullptr, "open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Lets other code enable or disable one button by number. For example, wParam 4 with lParam 0
// disables the picture button. Numbers outside 1 to 7 are ignored, which also keeps the index
// inside kEnableIds, whose entry 0 is only a filler.
LRESULT CAVControlDlg::OnEnableButton(WPARAM wParam, LPARAM lParam) {
  if (wParam >= 1 && wParam <= 7) EnableItem(kEnableIds[wParam], lParam != 0);
  return 0;
}

// ---------------------------------------------------------------- the end

void CAVControlDlg::ReleaseInputs() {
  if (m_pPlayerDlg) {
    // A player control that exists is stopped, its list emptied and its window hidden before the
    // dialog is deleted. Without a control the dialog is simply deleted.
    if (CMediaPlayerCtrl* player = m_pPlayerDlg->Player()) {
      player->stop();
      m_pPlayerDlg->m_playList.ResetContent();
      if (m_pPlayerDlg->IsWindowVisible()) m_pPlayerDlg->ShowWindow(SW_HIDE);
    }
    Delete(m_pPlayerDlg);
  }
  Delete(m_pBitmapInput);
  Delete(m_pPlayerAudio);
  Delete(m_pAnimationInput);
  Delete(m_pPlayerVideo);
  Delete(m_pGray);
  Delete(m_pNegative);
  Delete(m_pMirrorH);
  Delete(m_pMirrorV);
  Delete(m_pBlur);
  Delete(m_pSharpen);
  Delete(m_pEmboss);
  Delete(m_pCone);
}

// Reached from OK, Cancel, PostNcDestroy and the destructor, often more than once for one dialog.
// The flag is set before the work starts, so later or nested calls return at once and the process
// id is released a single time.
void CAVControlDlg::Shutdown() {
  if (m_bShutdown) return;
  m_bShutdown = true;
  ReleaseInputs();
  // The manager is asked for only if it already exists, so closing a panel that never used titles
  // has no title to close.
  if (CConfigMrg::HasInstance()) CConfigMrg::GetInstance()->CloseTitle();
  CConfigMrg::ReleaseInstance();
  if (m_bHoldsProcessId) {
    m_bHoldsProcessId = false;
    WriteProcessID(0);
  }
}

// The window was made with Create rather than run as a modal dialog, so it is destroyed here.
// PostNcDestroy may delete the object during that call, so nothing that uses members may follow
// it.
void CAVControlDlg::OnOK() {
  Shutdown();
  DestroyWindow();
}

void CAVControlDlg::OnCancel() {
  Shutdown();
  DestroyWindow();
}

// Keeps a visible player attached to the panel while it is moved. The passed coordinates are those
// of the client area, so PlacePlayer reads the outer window rectangle instead.
void CAVControlDlg::OnMove(int x, int y) {
  TalvoDialog::OnMove(x, y);
  if (m_pPlayerDlg && m_pPlayerDlg->GetSafeHwnd() && m_pPlayerDlg->IsWindowVisible()) {
    PlacePlayer();
    m_pPlayerDlg->ShowWindow(SW_SHOW);
  }
}

// Covers windows destroyed without OnOK or OnCancel; after those, Shutdown returns at once.
// CloseControlDlg has to stay the last statement, because this object may be gone when it returns.
void CAVControlDlg::PostNcDestroy() {
  Shutdown();
  // Closed by the user or the caller: the plug-in forgets and deletes this
  // dialog, but only when it is the one it holds.
  CinemonPlugin* plugin = CinemonPlugin::Instance();
  if (plugin && plugin->m_pControlDlg == this) plugin->CloseControlDlg();
}
