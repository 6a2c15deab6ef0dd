// CMediaPlayerDlg: the media plug-in's small media player window, the player
// control, its play list box and the buttons to add, delete and play. Making
// it registers the player's taps (the modules in ROOTDIR's plugins folder)
// with the system; while it is open it tells the audio tap the player's
// volume through the registry every two seconds. The play list is kept by
// the host. UI thread; the creator owns it and deletes it when the player is
// not usable.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "libs/uicontrols/MyDlg.h"
#include "platform/ui/Controls.h"
#include "plugins/mediaplayer/MediaPlayerCtrl.h"
#include "plugins/mediaplayer/PlayListBox.h"
#include "plugins/mediaplayer/TitleResources.h"

// Template, controls, strings and icon of the player window (the string
// "媒体文件" is shared with the title pages and numbered with them).
inline constexpr UINT IDD_MEDIAPLAYER = 7092;
inline constexpr UINT IDC_MEDIAPLAYER = 7079;
inline constexpr UINT IDC_PLAYLIST = 7157;
inline constexpr UINT IDC_PLAYLIST_ADD = 7158;
inline constexpr UINT IDC_PLAYLIST_DELETE = 7159;
inline constexpr UINT IDC_PLAYLIST_PLAY = 7161;
inline constexpr UINT IDS_PLAYER_TOO_OLD = 7037;
inline constexpr UINT IDI_CINEMON = 7209;

class CMediaPlayerDlg : public CMyDlg {
 public:
  // `kind`: 0 sound files, 1 video files.
  CMediaPlayerDlg(int kind, CWnd* pParent);
  ~CMediaPlayerDlg() override;

  // Modeless, from template 7092.
  BOOL Create(CWnd* pParent);

  // Replaces what the player plays.
  void SetPlayList(const std::vector<CString>& paths);
  // Runs the registration program on every tap module of the plug-ins folder
  // and waits for each.
  void RegisterTapPlugins();
  void WriteVolume(int volume);

  int m_nKind = 0;
  int m_bPlayerUsable = 1;
  // Files already reported as unplayable, each told once.
  std::set<std::string> m_reportedFailures;
  CPlayListBox m_playList;
  CMediaPlayerCtrl* Player() const { return m_pPlayer; }

  // The plug-in's resource table (strings, icon 7209).
  static HINSTANCE Module();

  static constexpr UINT kVolumeTimer = 1;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnClose() override;

 private:
  void OnAdd();
  void OnDelete();
  void OnPlay();
  void OnSelChange();
  LRESULT OnCurrentItemChange(WPARAM wParam, LPARAM lParam);
  LRESULT OnMediaError(WPARAM wParam, LPARAM lParam);
  void UpdateButtons();

  CMediaPlayerCtrl* m_pPlayer = nullptr;
};
