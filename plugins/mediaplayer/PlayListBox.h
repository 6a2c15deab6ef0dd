// CPlayListBox: the media player window's play list box. Each entry is the
// playing prefix "★  " or the idle prefix "    " (both four bytes) before a
// media name; entry i stands for item i of the player's current play list.
// Adding and deleting entries keeps the host's stored play list in step.
// UI thread; the player window owns it (it takes over the template's list
// box).
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/String.h"

class CMediaPlayerCtrl;

class CPlayListBox : public CListBox {
 public:
  CPlayListBox();

  void SetPlayer(CMediaPlayerCtrl* player) { m_player = player; }
  void AddFile(const CString& path);
  // Lets the user choose files of the kind (0 sound, 1 video) and adds them.
  void AddFiles(int kind);
  void DeleteSelected();
  void PlaySelected();
  void ShowPlaying(int index);
  void SelectPlaying(int index);

  static constexpr char kPlayingPrefix[] = "★  ";
  static constexpr char kIdlePrefix[] = "    ";

 private:
  CMediaPlayerCtrl* m_player = nullptr;
  int m_reserved = -1;
};
