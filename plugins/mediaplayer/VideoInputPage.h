// The page "视频输入" of the title settings: which picture sources the open
// title uses (camera, picture slide show, animation, media player) with their
// files, and how two or more are combined: a small picture inside a main one
// at a position (mode 0), an overlay keyed on a mask colour (1) or a
// transparent overlay (2); -1 while fewer than two sources are ticked. At
// most one of picture, animation and player. Lives on the UI thread as a
// child of the settings dialog's tab sheet; the dialog owns it.
#pragma once

#include "platform/ui/PropertySheet.h"

class CVideoInputPage : public CPropertyPage {
 public:
  CVideoInputPage();

  // Writes the page's keys into the open title's configuration (reset to
  // its skeleton by the caller).
  void SaveToTitle();

  int m_bCamera = 0;
  int m_bPicture = 0;
  int m_bAnimation = 0;
  int m_bPlayer = 0;
  int m_nMode = -1;
  CString m_strPictureFiles;
  CString m_strAnimationFiles;
  CString m_strMediaFiles;
  int m_nTransparency = 50;
  COLORREF m_maskColour = RGB(128, 128, 128);
  CString m_strMainVideo;
  CString m_strPosition;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnPaint() override;

 private:
  void Load();
  void Refresh();
  void TakeControls();
  void OnSourceChanged();
  void OnModeChanged();
  void OnChoosePictures();
  void OnChooseAnimation();
  void OnChooseMediaFiles();
  void OnChooseMaskColour();
  LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);
  void PaintSwatch(COLORREF colour);
  void RememberSources();

  COLORREF m_swatchColour = RGB(128, 128, 128);
  int m_prevCamera = 0;
  int m_prevPicture = 0;
  int m_prevAnimation = 0;
  int m_prevPlayer = 0;
};
