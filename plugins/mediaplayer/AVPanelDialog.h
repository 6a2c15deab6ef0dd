// CAVPanelDialog: the title workshop "语音视频主题制作" that the media
// plug-in's main-menu entry opens. The user picks a title from the list,
// previews it on the own camera and microphone through the loop-back endpoint
// (no peer), starts and stops it, edits its settings, adds, deletes, imports
// and exports title packages. A running title's inputs, effects and media
// player window belong to the panel; the player window hangs below it.
// While it is open the process id is published for the player's taps.
//
// UI thread. Made by the plug-in (which keeps no pointer to it); it deletes
// itself when its window ends.
#pragma once

#include <string>

#include "include/hostadd/IMContact.h"
#include "libs/avdevices/AVIOInputBases.h"
#include "outside/hostadd/TalvoDialog.h"
#include "platform/ui/ListViews.h"
#include "plugins/mediaplayer/IpVideoShow.h"

class CAnimationVideoInput;
class CAVIOAudioInputFromPlayer;
class CAVIODemoCustom;
class CAVIOVideoCap;
class CAVIOVideoInputFromPlayer;
class CImageBlurrer;
class CImageFlipper;
class CImageGrayer;
class CImageNegator;
class CImageSharpener;
class CMediaPlayerDlg;
class CWaveFileAuidoInput;
namespace Cinemon {
class CBitmapVideoInput;
}

// Template, controls and strings of the panel.
inline constexpr UINT IDD_AVPANEL = 7083;
inline constexpr int IDC_PANEL_GROUP = 7141;
inline constexpr int IDC_PANEL_TITLES = 7084;
inline constexpr int IDC_PANEL_START = 7086;
inline constexpr int IDC_PANEL_SETTINGS = 7087;
inline constexpr int IDC_PANEL_ADD = 7094;
inline constexpr int IDC_PANEL_DELETE = 7100;
inline constexpr int IDC_PANEL_IMPORT = 7090;
inline constexpr int IDC_PANEL_EXPORT = 7097;
inline constexpr int IDC_PANEL_PLAYER = 7136;
inline constexpr int IDC_PANEL_PREVIEW = 7137;
inline constexpr int IDC_PANEL_PREVIEW_PLACE = 7140;
inline constexpr UINT IDB_PANEL_IMAGES = 7056;
inline constexpr UINT IDS_PANEL_DEVICES_OFF = 7021;
inline constexpr UINT IDS_PANEL_START = 7022;
inline constexpr UINT IDS_PANEL_OPEN_PREVIEW_FIRST = 7023;
inline constexpr UINT IDS_PANEL_NAME_EXISTS = 7024;
inline constexpr UINT IDS_PANEL_DELETE_ASK = 7025;
inline constexpr UINT IDS_PANEL_PLAYER_SHOWN = 7026;
inline constexpr UINT IDS_PANEL_PLAYER_HIDDEN = 7027;
inline constexpr UINT IDS_PANEL_PREVIEW_OPEN = 7028;
inline constexpr UINT IDS_PANEL_PREVIEW_CLOSED = 7029;
inline constexpr UINT IDS_PANEL_DEVICES_BUSY = 7030;
inline constexpr UINT IDS_PANEL_TITLE_FILES = 7031;
inline constexpr UINT IDS_PANEL_OVERWRITE = 7032;
inline constexpr UINT IDS_PANEL_COPY_FAILED = 7033;

// The loop-back endpoint's id and the preview window's size.
inline constexpr unsigned int kPanelLoopBackId = 10010;
inline constexpr int kPanelPreviewWidth = 172;
inline constexpr int kPanelPreviewHeight = 184;

// Position names of a picture-in-picture input and their numbers; 3 for a
// missing or unknown name.
int TitleVideoPosition(const std::string& name);
// Whether the stored main-video value names an input rather than the camera:
// it carries "MIAN VIDEO:" and, blanks left out, one of the inputs' names.
bool TitleMainIsInput(const std::string& value);

class CAVPanelDialog : public TalvoDialog, public IAVIOWindow {
 public:
  CAVPanelDialog(std::string name, DWORD key, CWnd* pParent);
  ~CAVPanelDialog() override;

  // Makes the modeless window on the desktop at the rectangle's top-left.
  BOOL CreatePanel(const RECT& rect);
  // Buttons' states and captions, the player window, the preview's place
  // and the panel's height from the player and preview states.
  void RefreshPanel();
  void FillTitleList();

  // Starts the open title on the previewed devices; FALSE (with a message)
  // when the preview is closed or the devices do not run.
  BOOL StartTitle();
  // Deletes every object of the running title.
  void ReleaseTitleObjects();
  void ApplyVideoInputs();
  void ApplyAudioInputs();
  void ApplyMediaFiles();
  void ApplyEffects();

  // Whether the preview runs (its endpoint exists).
  bool IsPreviewOpen() const { return m_pDemo != nullptr; }

  // The running title's objects (read by the plug-in's tests).
  CAVIOVideoCap* m_pCameraInput = nullptr;
  Cinemon::CBitmapVideoInput* m_pBitmapInput = nullptr;
  CAnimationVideoInput* m_pAnimationInput = nullptr;
  CAVIOVideoInputFromPlayer* m_pPlayerVideo = nullptr;
  CAVIOAudioInputFromPlayer* m_pPlayerAudio = nullptr;
  CWaveFileAuidoInput* m_pWaveInput = nullptr;
  CImageGrayer* m_pGray = nullptr;
  CImageNegator* m_pNegative = nullptr;
  CImageFlipper* m_pMirrorH = nullptr;
  CImageFlipper* m_pMirrorV = nullptr;
  CImageBlurrer* m_pBlur = nullptr;
  CImageSharpener* m_pSharpen = nullptr;
  CMediaPlayerDlg* m_pPlayerDlg = nullptr;
  CAVIODemoCustom* m_pDemo = nullptr;
  Cinemon::CIpVideoShow m_preview;

  // 1 no player (button disabled), 0 player shown, 2 player hidden.
  int m_nPlayerState = 1;
  int m_nChosenPlayerState = 2;
  // 1 preview button hidden, 0 preview shown, 2 preview hidden.
  int m_nPreviewState = 2;
  int m_nChosenPreviewState = 2;
  std::string m_strTitle;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;
  void OnMove(int x, int y) override;
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  void OnTitleChange();
  void OnStart();
  void OnPreview();
  void OnPlayer();
  void OnSettings();
  void OnAdd();
  void OnDelete();
  void OnImport();
  void OnExport();
  void EnableItem(int id, bool enable);
  void EnableItems(std::initializer_list<int> ids, bool enable);
  void SetCaption(int id, UINT stringId);
  std::string StartCaption() const;
  // The text of the list's selected item; empty when none.
  std::string SelectedTitle() const;
  // The title root's title.inf.
  std::string TitleIndexPath() const;
  void PlacePlayer();
  void CloseEnd();

  CRect m_rcPlace;
  IMContact m_me;
  CImageList m_images;
  bool m_bHoldsProcessId = false;
  bool m_bEnded = false;
};
