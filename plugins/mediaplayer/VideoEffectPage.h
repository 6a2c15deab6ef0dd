// The page "视频效果" of the title settings: the video effects of the open
// title (gray, negative, the two mirrors, blur and sharpen with a level from
// 1 to 10). Lives on the UI thread as a child of the settings dialog's tab
// sheet; the dialog owns it.
#pragma once

#include "platform/ui/PropertySheet.h"

class CVideoEffectPage : public CPropertyPage {
 public:
  CVideoEffectPage();

  // Writes the page's keys into the open title's configuration (reset to
  // its skeleton by the caller).
  void SaveToTitle();

  int m_bGray = 0;
  int m_bNegative = 0;
  int m_bMirrorH = 0;
  int m_bMirrorV = 0;
  int m_bBlur = 0;
  int m_bSharpen = 0;
  CString m_strBlurLevel;
  CString m_strSharpenLevel;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void OnLevelSwitch(int checkId, int listId);
};
