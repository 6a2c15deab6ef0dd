// The title settings dialog: the three pages of the open title on a tab
// sheet; OK rewrites the title's config.txt from them (video input, audio
// input, then effects), Cancel leaves it alone. Modal, on the UI thread; the
// caller owns it.
#pragma once

#include "platform/ui/Dialog.h"
#include "plugins/mediaplayer/AudioInputPage.h"
#include "plugins/mediaplayer/TabSheet.h"
#include "plugins/mediaplayer/VideoEffectPage.h"
#include "plugins/mediaplayer/VideoInputPage.h"

class CSetTitleDlg : public CDialog {
 public:
  explicit CSetTitleDlg(CWnd* pParent = nullptr);

  CTabSheet m_sheet;
  CVideoInputPage m_videoPage;
  CAudioInputPage m_audioPage;
  CVideoEffectPage m_effectPage;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
};
