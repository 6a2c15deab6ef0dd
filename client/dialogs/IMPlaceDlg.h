// CIMPlaceDlg: the client's session frame for the whole run of the program.
// The application runs it modally; it makes the main window as a child that
// fills its client area and starts the log-in. Other programs find it by the
// class "QOIM#32770": the updater ends the session with message 2034, the
// web-link program hands it room commands as copied data.
//
// It stays hidden after start-up (the log-in dialog is what the user sees);
// the main window shows it once signed in. Escape and the close box only hide
// it; the session ends with message 1239 alone. UI thread; the application
// owns the object (on its stack), the frame owns the main window.
#pragma once

#include <memory>

#include "client/dialogs/MyDlg.h"
#include "platform/ui/ListViews.h"

class CMainRoomEx;

// Sent by the updater to end the session (the same number posted to the main
// window means a queued packet).
constexpr UINT WM_IM_CLOSEFORUPDATE = 2034;
// Posted by the main window once it logged out: the session is over.
constexpr UINT WM_IM_CLOSESESSION = 1239;
// The system-menu command of the About item.
constexpr UINT IDM_ABOUTBOX = 16;

// The frame's first rectangle and smallest size.
constexpr int FRAME_LEFT = 50;
constexpr int FRAME_TOP = 50;
constexpr int FRAME_MIN_WIDTH = 220;
constexpr int FRAME_MIN_HEIGHT = 575;
// The frame's window user data.
constexpr LONG_PTR FRAME_USER_DATA = 300;
// Copied data longer than this many bytes is cut.
constexpr size_t COPYDATA_TEXT_LIMIT = 10239;

class CIMPlaceDlg : public talvo::CMyDlg {
 public:
  explicit CIMPlaceDlg(CWnd* pParentWnd = nullptr);
  ~CIMPlaceDlg() override;

  CMainRoomEx* MainRoom() const { return m_pMainRoom; }
  // The picture list of the network lines (four 12 x 12 icons), shared for
  // the whole run; null before the first frame started.
  static CImageList* ServerLineImages();
  // The frame's title for a product version text ("1, 2, 3, 4" -> "Xolva(1.2.3.4)").
  static CString FrameTitle(const CString& version);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnShowWindow(BOOL bShow, UINT nStatus) override;
  void OnSetFocus(CWnd* pOldWnd) override;
  void OnGetMinMaxInfo(MINMAXINFO* lpMMI) override;
  void OnSizing(UINT fwSide, LPRECT pRect) override;
  void OnHotKey(UINT nHotKeyId, UINT nKey1, UINT nKey2) override;
  LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
  LRESULT OnCloseForUpdate(WPARAM, LPARAM);
  LRESULT OnCloseSession(WPARAM, LPARAM);
  LRESULT OnTaskbarCreated(WPARAM, LPARAM);

  CMainRoomEx* m_pMainRoom = nullptr;
  HICON m_frameIcon = nullptr;
  // The first show of the modal loop turns into a hidden frame; later shows
  // (signed in, the hot key) keep the state they ask for.
  bool m_bFirstShow = true;
};
