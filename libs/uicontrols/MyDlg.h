// CMyDlg: the skinned dialog base with the program's icon, Escape kept from
// closing it, bringing its owner to the front and message boxes by string
// id. The base of the outside plug-in framework's dialogs. UI thread only;
// the creator owns it.
#pragma once

#include "libs/uicontrols/LoadFileBmp.h"

#ifndef WM_ICONERASEBKGND
#define WM_ICONERASEBKGND 0x0027
#endif

class CMyDlg : public CLoadFileBmp {
 public:
  // The program's group icon, set as the window's big and small icon.
  static constexpr UINT kProgramIconId = 128;

  explicit CMyDlg(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CMyDlg() override;

  BOOL OnInitDialog() override;
  // Escape never closes the dialog.
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // The top-level parent comes to the front and the dialog shows normally.
  virtual void setTop();
  // Both texts from the resources; a message box owned by the dialog.
  virtual int MyMessageBox(UINT nTextId, UINT nCaptionId, UINT nType);

  HICON ProgramIcon() const { return m_hProgramIcon; }

 protected:
  void OnPaint() override;

  HICON m_hProgramIcon = nullptr;
};
