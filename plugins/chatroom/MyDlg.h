// IMPTPChat::CMyDlg: the skinned dialog base of the chat-room plug-in's
// dialogs. It is the client's dialog base with two differences: Escape never
// closes a dialog built on it (only dialogs that take PreTranslateMessage
// over decide otherwise), and a minimised dialog paints its erased icon area
// without an icon.
//
// The icon is the one the host application's main window carries; the
// dialog never destroys it. UI thread only; the creator owns the object.
#pragma once

#include "libs/uicontrols/LoadFileBmp.h"
#include "platform/ui/Dc.h"

#ifndef WM_ICONERASEBKGND
#define WM_ICONERASEBKGND 0x0027
#endif

namespace IMPTPChat {

class CMyDlg : public CLoadFileBmp {
 public:
  explicit CMyDlg(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CMyDlg() override;

  // Brings the top-level parent to the foreground and shows the dialog normally.
  virtual void setTop();
  // Both texts from the string table; this dialog owns the box.
  virtual int MyMessageBox(UINT textId, UINT captionId, UINT type);

  // Swallows Escape; everything else goes the dialog's usual way.
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;
  LRESULT OnQueryDragIcon(WPARAM, LPARAM);

  HICON m_hIcon = nullptr;
};

}  // namespace IMPTPChat
