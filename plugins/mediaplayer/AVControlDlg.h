// CAVControlDlg: the small modeless window "语音视频控制面板" that a call
// window or a room window opens through the media plug-in. What the user
// switches on here changes what the device library sends to every peer and
// shows in the local preview: the media player's sound and picture, a slide
// show or an animation in place of the camera, eight video effects, a title
// from one of the category menus, and snapshots into the "photo" folder.
// While it exists the process id is published for the player's taps.
//
// UI thread. The media plug-in object owns it and deletes it; when the window
// is destroyed by other means the dialog asks the plug-in to close it.
#pragma once

#include <string>

#include "client/chatui/controls/ButtonST.h"
#include "client/chatui/controls/TransparentStatic.h"
#include "libs/uicontrols/BitmapButton.h"
#include "outside/hostadd/TalvoDialog.h"
#include "platform/ui/Controls.h"

class CAnimationVideoInput;
class CAVIOAudioInputFromPlayer;
class CAVIOVideoInputFromPlayer;
class CImageBlurrer;
class CImageConeSunken;
class CImageEmboss;
class CImageFlipper;
class CImageGrayer;
class CImageNegator;
class CImageSharpener;
class CMediaPlayerDlg;
namespace Cinemon {
class CBitmapVideoInput;
}

// Template, controls, pictures and strings of the window.
inline constexpr UINT IDD_AVCONTROL = 7099;
inline constexpr int IDC_AVC_MEDIA_LABEL = 7105;
inline constexpr int IDC_AVC_EFFECT_LABEL = 7108;
inline constexpr int IDC_AVC_MEDIA_GROUP = 7194;
inline constexpr int IDC_AVC_EFFECT_GROUP = 7195;
inline constexpr int IDC_AVC_MUSIC = 7178;
inline constexpr int IDC_AVC_PICTURE = 7180;
inline constexpr int IDC_AVC_VIDEO = 7182;
inline constexpr int IDC_AVC_ANIMATION = 7185;
inline constexpr int IDC_AVC_GRAY = 7124;
inline constexpr int IDC_AVC_NEGATIVE = 7125;
inline constexpr int IDC_AVC_MIRROR_H = 7106;
inline constexpr int IDC_AVC_MIRROR_V = 7113;
inline constexpr int IDC_AVC_BLUR = 7118;
inline constexpr int IDC_AVC_SHARPEN = 7121;
inline constexpr int IDC_AVC_EMBOSS = 7120;
inline constexpr int IDC_AVC_CONE = 7128;
inline constexpr int IDC_AVC_BLUR_LEVEL = 7122;
inline constexpr int IDC_AVC_SHARPEN_LEVEL = 7123;
inline constexpr int IDC_AVC_EMBOSS_LEVEL = 7127;
inline constexpr int IDC_AVC_CONE_LEVEL = 7129;
inline constexpr int IDC_AVC_TITLE_ANIMATION = 7166;
inline constexpr int IDC_AVC_TITLE_MASK = 7172;
inline constexpr int IDC_AVC_TITLE_SCENE = 7187;
inline constexpr int IDC_AVC_TITLE_OTHER = 7188;
inline constexpr int IDC_AVC_TITLE_STOP = 7169;
inline constexpr int IDC_AVC_SNAP_LOCAL = 7174;
inline constexpr int IDC_AVC_SNAP_REMOTE = 7176;
inline constexpr int IDC_AVC_SNAP_OPEN = 7183;
inline constexpr UINT IDI_AVC_CHECKED = 7110;
inline constexpr UINT IDI_AVC_UNCHECKED = 7115;
inline constexpr UINT IDS_AVC_LOCAL = 7003;
inline constexpr UINT IDS_AVC_REMOTE = 7004;
inline constexpr UINT IDS_AVC_OPEN = 7005;
inline constexpr UINT IDS_AVC_PICTURE = 7006;
inline constexpr UINT IDS_AVC_ANIMATION = 7007;
inline constexpr UINT IDS_AVC_MUSIC = 7008;
inline constexpr UINT IDS_AVC_VIDEO = 7009;
inline constexpr UINT IDS_AVC_MASK = 7010;
inline constexpr UINT IDS_AVC_SCENE = 7011;
inline constexpr UINT IDS_AVC_OTHER = 7012;
inline constexpr UINT IDS_AVC_STOP = 7013;
inline constexpr UINT IDS_AVC_CLOSE = 7014;
inline constexpr UINT IDS_AVC_CATEGORY_ANIMATION = 7015;
inline constexpr UINT IDS_AVC_CATEGORY_MASK = 7016;
inline constexpr UINT IDS_AVC_CATEGORY_SCENE = 7017;
inline constexpr UINT IDS_AVC_CATEGORY_OTHER = 7018;
inline constexpr UINT IDS_CINEMON_NAME = 7052;
inline constexpr UINT IDS_CINEMON_ABOUT = 7053;
// The message that enables or disables one of the buttons (wParam 1 to 7).
inline constexpr UINT WM_AVC_ENABLEBUTTON = WM_USER + 1;
// The items of a title category menu.
inline constexpr UINT ID_AVC_TITLE_FIRST = 30000;
inline constexpr UINT ID_AVC_TITLE_LAST = 30100;

// The plug-in's strings of this window and of the plug-in object (module
// "Cinemon"); registered once.
std::string LoadAVControlString(UINT id);
// The options of the plug-in's own windows: icon 7209 and a task bar button.
CMyDlg::Options CinemonDialogOptions();

class CAVControlDlg : public TalvoDialog {
 public:
  // Creates the modeless window from template 7099 on the desktop.
  CAVControlDlg(HWND caller, std::string name, DWORD key, CWnd* pParent);
  ~CAVControlDlg() override;

  // HKEY_LOCAL_MACHINE "software\Talvo" "ProcessID": this process's id while
  // any of the plug-in's windows that need the taps is open, "-1" once the
  // last of them published its end. Failures are ignored.
  static void WriteProcessID(BOOL inHost);
  // How many windows hold the process id published now.
  static int ProcessIdHolders();

  // Deletes every input, effect and the player window switched on here.
  void ReleaseInputs();
  // Ends what the window runs: the inputs and effects, the title manager,
  // the published process id. Once.
  void Shutdown();

  // What is on (for the plug-in's tests and the title menu).
  Cinemon::CBitmapVideoInput* m_pBitmapInput = nullptr;
  CAnimationVideoInput* m_pAnimationInput = nullptr;
  CAVIOAudioInputFromPlayer* m_pPlayerAudio = nullptr;
  CAVIOVideoInputFromPlayer* m_pPlayerVideo = nullptr;
  CMediaPlayerDlg* m_pPlayerDlg = nullptr;
  int m_nPlayerMode = 0;
  CImageGrayer* m_pGray = nullptr;
  CImageNegator* m_pNegative = nullptr;
  CImageFlipper* m_pMirrorH = nullptr;
  CImageFlipper* m_pMirrorV = nullptr;
  CImageBlurrer* m_pBlur = nullptr;
  CImageSharpener* m_pSharpen = nullptr;
  CImageEmboss* m_pEmboss = nullptr;
  CImageConeSunken* m_pCone = nullptr;
  int m_bTitleRunning = 0;
  std::string m_strTitle;
  std::string m_strRootDir;
  std::string m_strShutterSound;
  HWND m_hCaller = nullptr;

  CButtonST m_checks[8];
  CTransparentStatic m_mediaLabel, m_effectLabel;
  CNormalBitmapButtonEx m_buttons[12];

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnMove(int x, int y) override;
  void PostNcDestroy() override;

 private:
  void OnPicture();
  void OnAnimation();
  void OnMusic();
  void OnVideo();
  void OnEffect(int id);
  void OnTitleCategory(int id);
  void OnTitleStop();
  void OnSnapshot(bool local);
  void OnOpenPhotos();
  LRESULT OnEnableButton(WPARAM wParam, LPARAM lParam);
  // Opens the player window for `mode` (0 music, 1 video) when none is open;
  // false when its player is unusable (the download page was opened).
  bool OpenPlayer(int mode);
  void PlacePlayer();
  void OpenDownloadPage();
  void SetCaption(int id, UINT stringId);
  void EnableItem(int id, bool enable);
  // The snapshot folder, made when missing; empty when it cannot be.
  std::string PhotoFolder() const;

  bool m_bShutdown = false;
  bool m_bHoldsProcessId = false;
};
