/*
 * Runs the player window: a media control, a list box of files and the buttons for adding,
 * deleting and playing. Construction registers the dialog's resources and the tap modules;
 * OnInitDialog then checks the player's version, gives it an empty play list and fills in the
 * stored files of this window's kind. The list box and the player's list are matched by position,
 * so entries have to be added to both in the same order. The player reports back with messages
 * sent to the dialog, which move the selection or name a file that failed, and a timer writes the
 * volume to the registry for the taps.
 */
#include "plugins/mediaplayer/MediaPlayerDlg.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

#include "client/core/Records.h"
#include "include/hostadd/IMBase.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"
#include "platform/sys/Process.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "plugins/taps/TapShared.h"

namespace {

// Needed before the dialog is created from its template; call_once makes further player windows
// reuse the same registration.
void RegisterResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    HINSTANCE module = CMediaPlayerDlg::Module();
    plat::ui::RegisterString(module, IDS_MEDIA_FILES, "媒体文件");
    plat::ui::RegisterString(module, IDS_PLAYER_TOO_OLD, "媒体播放器版本太低，请升级到Media Player9及其以上版本!");
    plat::ui::RegisterResourceFile(module, plat::ui::ResourceType::Icon, IDI_CINEMON,
                                   plat::ProgramFolder() + "/res/cinemon/icon7209.png");

    DlgTemplate t;
    t.id = IDD_MEDIAPLAYER;
    t.caption = "媒体播放器";
    t.cx = 230;
    t.cy = 262;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    t.fontFace = "宋体";
    t.pointSize = 9;
    const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
    // The class name of the first item must match the control's run-time class, because
    // OnInitDialog looks that item up by id and casts it to CMediaPlayerCtrl.
    t.items = {
        {static_cast<int>(IDC_MEDIAPLAYER), "CMediaPlayerCtrl", "", 5, 5, 220, 160, 0, 0},
        {static_cast<int>(IDC_PLAYLIST), "ListBox", "", 5, 170, 220, 66,
         static_cast<DWORD>(LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP), 0},
        {static_cast<int>(IDC_PLAYLIST_ADD), "Button", "添加", 5, 242, 50, 14, button, 0},
        {static_cast<int>(IDC_PLAYLIST_DELETE), "Button", "删除", 60, 242, 50, 14, button, 0},
        {static_cast<int>(IDC_PLAYLIST_PLAY), "Button", "播放", 115, 242, 50, 14, button, 0},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

CMyDlg::Options PlayerDialogOptions() {
  // Called while the base class's arguments are evaluated, so the template and icon are registered
  // before the base constructor runs.
  RegisterResources();
  CMyDlg::Options options;
  options.iconModule = CMediaPlayerDlg::Module();
  options.iconId = IDI_CINEMON;
  options.appWindow = true;
  return options;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool EndsWith(const std::string& text, const std::string& end) {
  // The length is tested first, since the subtraction would wrap round for a text shorter than the
  // ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs the registration program on one module and waits for it, at most
// ten seconds; one that takes longer is ended.
void RunRegistration(const std::string& program, const std::string& module) {
  int pid = 0;
  // A program that cannot be started is passed over silently, and the next module still gets its
  // turn.
  if (!plat::StartProcess(program, {"/s", module}, &pid)) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int code = 0;
  // An exit code of 259 is taken to mean that the process still runs. It is asked for every 10 ms
  // until another code comes or the deadline passes.
  while (plat::GetProcessExitCode(pid, &code) && code == 259 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (plat::GetProcessExitCode(pid, &code) && code == 259) plat::TerminateProcess(pid);
  // Reached for an ended process as well as for a finished one, so that neither is left
  // uncollected.
  plat::WaitForProcess(pid, &code);
}

}  // namespace

HINSTANCE CMediaPlayerDlg::Module() { return plat::ui::ModuleHandle("Cinemon"); }

CMediaPlayerDlg::CMediaPlayerDlg(int kind, CWnd* pParent)
    : CMyDlg(IDD_MEDIAPLAYER, pParent, PlayerDialogOptions()), m_nKind(kind) {
  OnCommand(IDC_PLAYLIST_ADD, &CMediaPlayerDlg::OnAdd);
  OnCommand(IDC_PLAYLIST_DELETE, &CMediaPlayerDlg::OnDelete);
  OnCommand(IDC_PLAYLIST_PLAY, &CMediaPlayerDlg::OnPlay);
  OnControl(IDC_PLAYLIST, LBN_SELCHANGE, &CMediaPlayerDlg::OnSelChange);
  OnMessage(kPlayerCurrentItemChange, &CMediaPlayerDlg::OnCurrentItemChange);
  OnMessage(kPlayerMediaError, &CMediaPlayerDlg::OnMediaError);
  // Done at construction, before the control exists and so before its first pipeline asks for the
  // filter bins.
  RegisterTapPlugins();
}

CMediaPlayerDlg::~CMediaPlayerDlg() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CMediaPlayerDlg::Create(CWnd* pParent) { return CMyDlg::Create(IDD_MEDIAPLAYER, pParent); }

// Registers the tap modules found in the plug-in folder, one after another, on the calling thread.
// Without a host, a root folder or the registration program it gives up silently and the player
// works on without it. Each module can hold up the constructor for about ten seconds.
void CMediaPlayerDlg::RegisterTapPlugins() {
  IMBase* host = IMBase::GetIMInstance();
  std::string root;
  if (!host || !host->GetConfigString("ROOTDIR", &root)) return;
  std::string folder;
  if (!plat::NativePath(root + "plugins", folder)) return;
  struct stat st {};
  // The plug-ins are given with the program: with a data root of its own
  // the root holds no plug-in folder, and the program folder's is the one.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) folder = plat::ProgramFolder() + "/plugins";
  const std::string program = plat::ProgramFolder() + "/regsvr32";
  if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // The suffix modules have here ("X.dll" is "libX.so").
  const std::string mapped = plat::ModuleFileName("X.dll");
  // From "libX.so" this takes ".so", so the search below follows the platform's own naming.
  const std::string suffix = mapped.substr(mapped.rfind('.'));
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> modules;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Both tests must hold: the module suffix, and one of the two name parts that mark a tap.
    if (!EndsWith(name, suffix) || !(Contains(name, "Sonimod") || Contains(name, "Kinemod"))) continue;
    const std::string path = folder + "/" + name;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    modules.push_back(path);
  }
  ::closedir(dir);
  // readdir gives no fixed order; sorting makes the modules register in the same order each time.
  std::sort(modules.begin(), modules.end());
  for (const std::string& module : modules) RunRegistration(program, module);
}

// Stores the volume as decimal text, 50 as "50", under the key and value names that the taps'
// shared header defines. The key is created if it is missing, and if it cannot be opened nothing
// is written.
void CMediaPlayerDlg::WriteVolume(int volume) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, taps::kHostKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                     &key, nullptr) != ERROR_SUCCESS)
    return;
  const std::string text = std::to_string(volume);
  RegSetValueEx(key, taps::kVolumeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                static_cast<DWORD>(text.size()));
  RegFlushKey(key);
  RegCloseKey(key);
}

void CMediaPlayerDlg::DoDataExchange(CDataExchange* pDX) {
  CMyDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PLAYLIST, m_playList);
}

BOOL CMediaPlayerDlg::OnInitDialog() {
  CMyDlg::OnInitDialog();
  // The cast gives null when the item is missing or of another class, which the test below treats
  // like a player that is too old.
  m_pPlayer = dynamic_cast<CMediaPlayerCtrl*>(GetDlgItem(IDC_MEDIAPLAYER));
  m_playList.SetPlayer(m_pPlayer);
  const std::string version = m_pPlayer ? m_pPlayer->versionInfo() : "0.0.0.0";
  const std::string major = version.substr(0, version.find('.'));
  char* end = nullptr;
  const long number = std::strtol(major.c_str(), &end, 10);
  if (!m_pPlayer || (!major.empty() && end && *end == '\0' && number < 9)) {
    std::string text;
    plat::ui::LoadStringResource(Module(), IDS_PLAYER_TOO_OLD, text);
    MessageBox(text.c_str(), "提示", MB_OK);
    // Leaving here means no play list, stored files or volume timer. SetPlayList then finds no
    // current list and does nothing.
    m_bPlayerUsable = 0;
    return TRUE;
  }
  m_pPlayer->put_enabled(false);
  m_pPlayer->put_enabled(true);
  WmpPlaylistPtr list = m_pPlayer->newPlaylist("Mylist", "");
  m_pPlayer->put_currentPlaylist(list);
  m_pPlayer->stop();
  if (IMBase* host = IMBase::GetIMInstance()) {
    // The entries pass to the dialog, so each one is deleted, including those of another kind that
    // are not shown.
    std::list<NuqMediaList*> stored = host->GetPlayList();
    for (NuqMediaList* entry : stored) {
      if (static_cast<int>(entry->mediaValue) == m_nKind) m_playList.AddFile(entry->name.c_str());
      delete entry;
    }
  }
  SetTimer(kVolumeTimer, 2000, nullptr);
  UpdateButtons();
  return TRUE;
}

void CMediaPlayerDlg::OnTimer(UINT_PTR) {
  // Runs every two seconds and writes the value whether or not it has changed. Without a player it
  // is 50, the control's own starting volume.
  const int volume = m_pPlayer ? std::clamp(m_pPlayer->settingsVolume(), 0, 100) : 50;
  WriteVolume(volume);
}

void CMediaPlayerDlg::OnClose() {
  KillTimer(kVolumeTimer);
  CMyDlg::OnClose();
}

void CMediaPlayerDlg::OnAdd() {
  m_playList.AddFiles(m_nKind);
  if (m_playList.GetCount() > 0) m_playList.SetCurSel(0);
  UpdateButtons();
}

void CMediaPlayerDlg::OnDelete() {
  const int sel = m_playList.GetCurSel();
  if (sel < 0) return;
  m_playList.DeleteSelected();
  // The selection stays at the same place, which now holds the following entry: after deleting 1
  // of 0 to 2, the old entry 2 is selected. Deleting the last one leaves no selection, and the
  // buttons go grey.
  m_playList.SetCurSel(sel < m_playList.GetCount() ? sel : -1);
  UpdateButtons();
}

void CMediaPlayerDlg::OnPlay() {
  const int sel = m_playList.GetCurSel();
  if (sel < 0) return;
  m_playList.PlaySelected();
  // Playing can change the current item, which comes back through OnCurrentItemChange and may move
  // the selection, so the user's choice is set again.
  m_playList.SetCurSel(sel);
  UpdateButtons();
}

void CMediaPlayerDlg::OnSelChange() { UpdateButtons(); }

LRESULT CMediaPlayerDlg::OnMediaError(WPARAM, LPARAM lParam) {
  // Valid only during this call; the path is therefore copied before the message box opens.
  const auto* media = reinterpret_cast<const WmpMedia*>(lParam);
  if (!media) return 0;
  WmpPlaylistPtr list = m_pPlayer ? m_pPlayer->currentPlaylist() : nullptr;
  // The player stopped on it (no next item): it is not playing any more.
  if (list && m_pPlayer->currentItem() && m_pPlayer->currentItem()->isIdentical(media) &&
      m_pPlayer->playState() != CMediaPlayerCtrl::PlayState::Playing)
    m_playList.ShowPlaying(-1);
  // Once a file: a list played again does not ask the same thing again.
  const std::string path = media->sourceURL();
  // The set holds full paths, so files of the same name in different folders are each reported
  // once. A repeated failure ends here without a box.
  if (!m_reportedFailures.insert(path).second) return 0;
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The window can be closed while the message box is up, so the handle is kept aside and tested
  // before the buttons are touched.
  const HWND self = GetSafeHwnd();
  MessageBox(("无法播放文件“" + name + "”，已跳过。").c_str(), "提示", MB_OK | MB_ICONWARNING);
  if (::IsWindow(self)) UpdateButtons();
  return 0;
}

// Runs inside the player's MakeCurrent, before the new item starts. The item is searched for by
// identity, so of two entries for one file the right one is marked; an item not in the list clears
// the selection.
LRESULT CMediaPlayerDlg::OnCurrentItemChange(WPARAM, LPARAM lParam) {
  const auto* media = reinterpret_cast<const WmpMedia*>(lParam);
  WmpPlaylistPtr list = m_pPlayer ? m_pPlayer->currentPlaylist() : nullptr;
  int found = -1;
  for (int i = 0; list && i < list->count() && found < 0; ++i)
    if (list->item(i)->isIdentical(media)) found = i;
  if (found >= 0) m_playList.SelectPlaying(found);
  else m_playList.SetCurSel(-1);
  UpdateButtons();
  return 0;
}

void CMediaPlayerDlg::UpdateButtons() {
  // The list box may not be attached yet, which counts as no selection.
  const int sel = m_playList.GetSafeHwnd() ? m_playList.GetCurSel() : -1;
  const BOOL on = sel >= 0 && sel < m_playList.GetCount();
  if (CWnd* w = GetDlgItem(IDC_PLAYLIST_DELETE)) w->EnableWindow(on);
  if (CWnd* w = GetDlgItem(IDC_PLAYLIST_PLAY)) w->EnableWindow(on);
}

// Adds the files to what is already listed and starts playing. Each accepted path goes to the
// player's list and to the list box in the same step, which keeps their positions equal; empty
// paths and other kinds of file are left out of both.
void CMediaPlayerDlg::SetPlayList(const std::vector<CString>& paths) {
  if (!m_pPlayer) return;
  WmpPlaylistPtr list = m_pPlayer->currentPlaylist();
  if (!list) return;
  for (const CString& path : paths) {
    if (path.IsEmpty()) continue;
    // Only the test uses the lower-case copy; the player gets the path as given, since file names
    // can be case-sensitive.
    CString lower = path;
    lower.MakeLower();
    const std::string& l = lower.str();
    // Every kind the sound and video pages offer.
    static const char* const kKinds[] = {".wav", ".avi", ".mid", ".mp3", ".mpg", ".mpeg", ".dat", ".asf"};
    if (std::none_of(std::begin(kKinds), std::end(kKinds), [&](const char* kind) { return Contains(l, kind); }))
      continue;
    list->appendItem(m_pPlayer->newMedia(path.str()));
    const std::string& p = path.str();
    const size_t slash = p.find_last_of("/\\");
    m_playList.AddString(slash == std::string::npos ? p.c_str() : p.substr(slash + 1).c_str());
  }
  // It is the list the player already has, so this does not reset the player; it only drops a
  // current item no longer in the list.
  m_pPlayer->put_currentPlaylist(list);
  if (list->count() > 0) {
    // play does nothing while an item is playing, so the stop makes it start afresh, from the
    // current item if there is one and else from the first.
    m_pPlayer->stop();
    m_pPlayer->play();
  } else {
    m_pPlayer->stop();
  }
}
