// talvo::CMyDlg: the common base of the client's own dialogs (log-in, session
// frame, and the dialogs that follow): the application's icon as the dialog's
// big and small icon, its own task-bar button, the icon drawn in the middle
// of a minimised dialog, and message boxes by string id. The icon belongs to
// the application object and is never destroyed here.
//
// It stands on Widgetry's skinned dialog base (its own title bar, frame and
// caption buttons), named once as `MyDlgBase`. UI thread; the creator owns
// the object.
#pragma once

#include "platform/ui/Dc.h"
#include "libs/uicontrols/LoadFileBmp.h"
#include "platform/ui/Dialog.h"

// The class of the client's dialogs that other programs find (the session
// frame and the log-in dialog).
constexpr const char* CLIENT_DIALOG_CLASS = "QOIM#32770";

// Not in the kit's table: sent to a minimised window before its icon is drawn.
constexpr UINT WM_ICONERASEBKGND = 0x0027;

namespace talvo {

using MyDlgBase = CLoadFileBmp;

class CMyDlg : public MyDlgBase {
 public:
  explicit CMyDlg(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

  // Brings the top-level parent to the foreground and shows the dialog normally.
  virtual void setTop();
  // Both texts from the string table; this dialog owns the box.
  virtual int MyMessageBox(UINT textId, UINT captionId, UINT type);

  // Where the icon of a minimised dialog goes in a client area of that size.
  static CPoint MinimizedIconPosition(const CRect& client);

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;
  // Draws the icon centred in `client`, on the erased icon background.
  void DrawMinimizedIcon(CDC* dc, const CRect& client);
  LRESULT OnQueryDragIcon(WPARAM, LPARAM);

  HICON m_hIcon = nullptr;
};

}  // namespace talvo
