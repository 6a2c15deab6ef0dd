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

  // Where the window's icon comes from and whether the window gets a task
  // bar button of its own (WS_EX_APPWINDOW, added at initialisation). A
  // plug-in passes its own module and group icon.
  struct Options {
    HINSTANCE iconModule = nullptr;  // null: the current resource handle
    UINT iconId = kProgramIconId;
    bool appWindow = false;
  };

  explicit CMyDlg(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  CMyDlg(UINT nIDTemplate, CWnd* pParentWnd, const Options& options);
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
  bool m_bAppWindow = false;
};
