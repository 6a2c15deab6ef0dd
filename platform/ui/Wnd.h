// CWnd: a window of the suite, a QWidget underneath, addressed by an opaque
// HWND. Window messages keep their numbers: handlers are registered per
// message number (a message map, filled in the constructor with OnMessage,
// OnCommand, OnControl and OnNotify), and the common messages also reach the
// virtuals below (OnTimer, OnPaint, OnDestroy ...).
//
// Threads: every window lives on the UI thread and is created, changed and
// destroyed there. PostMessage and SendMessage may be called from any thread:
// a posted message is queued in order and handled on the UI thread; a message
// sent from another thread blocks the sender until the handler returned.
// Ownership: the creator owns the CWnd object; controls created from a dialog
// template belong to the kit and are deleted with their window.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Input.h"
#include "platform/ui/String.h"
#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

class CWnd;
class CDC;
class CRgn;
class CFont;
class CMenu;

namespace plat::ui::detail {
class WndHook;
struct Dispatch;
}  // namespace plat::ui::detail

struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};
typedef NMHDR* LPNMHDR;

struct COPYDATASTRUCT {
  ULONG_PTR dwData = 0;
  DWORD cbData = 0;
  LPVOID lpData = nullptr;
};
typedef COPYDATASTRUCT* PCOPYDATASTRUCT;

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  // The object deletes itself once its window is gone (controls made from
  // templates).
  bool m_bAutoDelete = false;

  // The live window of a handle of this process, null for a stale handle, a
  // window of another program, or a call from another thread than the UI's.
  static CWnd* FromHandle(HWND hWnd);
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }  // NOLINT

  // Creation. `lpszClassName` may be null; a class name registered with
  // RegisterWindowClass makes the window findable by other programs.
  virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID);
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                const RECT& rect, CWnd* pParentWnd, UINT nID);
  virtual BOOL DestroyWindow();
  // Takes over the control `nID` of `pParent` (created from its template): this
  // object answers for the same handle from now on.
  BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
  BOOL SubclassWindow(HWND hWnd);

  // Messages. The free ::PostMessage and ::SendMessage do the same by handle.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Runs the message map, then the virtuals, then DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Lets the kit's own handling of the current message run (also from a
  // handler: "not handled here").
  LRESULT Default();
  // Keyboard and mouse input reaches the target window's PreTranslateMessage,
  // then its parents', before the window itself; TRUE swallows it.
  virtual BOOL PreTranslateMessage(MSG* pMsg);

  // Timers by id. SetTimer again with the same id replaces the interval.
  // Returns the id, or 0 when there is no window.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer = nullptr);
  BOOL KillTimer(UINT_PTR nIDEvent);

  // Geometry, text and state.
  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
  void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  void GetWindowRect(LPRECT lpRect) const;
  void GetClientRect(LPRECT lpRect) const;
  void ScreenToClient(LPPOINT p) const;
  void ScreenToClient(LPRECT r) const;
  void ClientToScreen(LPPOINT p) const;
  void ClientToScreen(LPRECT r) const;
  void CenterWindow(CWnd* pAlternateOwner = nullptr);
  void SetWindowText(LPCTSTR lpszString);
  void GetWindowText(CString& rString) const;
  int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
  int GetWindowTextLength() const;
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsWindowEnabled() const;
  CWnd* SetFocus();
  static CWnd* GetFocus();
  BOOL SetForegroundWindow();
  BOOL IsWindow() const;
  BOOL IsTopmost() const;
  void Invalidate(BOOL bErase = TRUE);
  void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
  void UpdateWindow();
  void RedrawWindow();
  void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
  CFont* GetFont() const;
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  HICON GetIcon(BOOL bBigIcon) const;
  // The region becomes the window's (it takes ownership of the handle);
  // null restores the full rectangle.
  int SetWindowRgn(HRGN hRgn, BOOL bRedraw);
  int GetWindowRgn(HRGN hRgn) const;

  DWORD GetStyle() const { return m_dwStyle; }
  DWORD GetExStyle() const { return m_dwExStyle; }
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  LONG_PTR GetWindowLong(int nIndex) const;
  LONG_PTR SetWindowLong(int nIndex, LONG_PTR value);
  int GetDlgCtrlID() const { return static_cast<int>(m_nID); }
  int SetDlgCtrlID(int nID);
  CString GetClassName() const { return m_className; }

  // Family.
  CWnd* GetParent() const;
  CWnd* GetTopLevelParent() const;
  CWnd* GetDlgItem(int nID) const;
  // Moves the window under another parent (null: it becomes a window of its
  // own), at the same place in the new parent's client area; its WM_COMMAND
  // and WM_NOTIFY go to the new parent from then on. Returns the old parent,
  // null on failure (a parent inside the window itself).
  CWnd* SetParent(CWnd* pWndNewParent);
  BOOL IsChild(const CWnd* pWnd) const;
  void SetDlgItemText(int nID, LPCTSTR lpszString);
  int GetDlgItemText(int nID, CString& rString) const;
  UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
  void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
  void CheckDlgButton(int nIDButton, UINT nCheck);
  // Checks `nIDCheckButton` and clears every other button with an id from
  // `nIDFirstButton` to `nIDLastButton`.
  void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
  UINT IsDlgButtonChecked(int nIDButton) const;
  LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Each child with a control id, in creation order.
  std::vector<CWnd*> GetChildren() const;
  // The dialog walk (WndWalk.cpp), over the children in creation order,
  // skipping hidden and disabled ones, wrapping around; `pWndCtl` itself
  // when there is no other. A group runs from a WS_GROUP control up to the
  // next one; null starts from the first child.
  CWnd* GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const;
  CWnd* GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const;
  // Moves the pixels of `lpRect` (null: the client area, children moving
  // with it) by the amounts, within `lpClipRect`; the uncovered strip is
  // repainted.
  void ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect = nullptr, LPCRECT lpClipRect = nullptr);

  // Message boxes owned by this window (platform/ui/MessageBox.h).
  int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);
  // The system menu of the window, kept by the kit (no frame draws it).
  CMenu* GetSystemMenu(BOOL bRevert);

  // Mouse capture, the caret and attention (platform/ui/Input.h).
  CWnd* SetCapture();
  static CWnd* GetCapture();
  BOOL FlashWindow(BOOL bInvert);
  void CreateSolidCaret(int nWidth, int nHeight);
  void CreateCaret(CBitmap* pBitmap);
  void ShowCaret();
  void HideCaret();
  static void SetCaretPos(POINT point);
  static CPoint GetCaretPos();
  static CWnd* GetActiveWindow();

  // The Qt widget underneath (for the kit and for rendering).
  QWidget* GetWidget() const { return m_widget.data(); }

 protected:
  // Message map registration, for the constructor of a derived window.
  template <class T>
  void OnMessage(UINT message, LRESULT (T::*fn)(WPARAM, LPARAM)) {
    T* self = static_cast<T*>(this);
    m_messageMap[message] = [self, fn](WPARAM w, LPARAM l) { return (self->*fn)(w, l); };
  }
  void OnMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
    m_messageMap[message] = std::move(handler);
  }
  // WM_COMMAND from a menu item or a button click (BN_CLICKED) with that id.
  template <class T>
  void OnCommand(UINT nID, void (T::*fn)()) {
    T* self = static_cast<T*>(this);
    m_commandMap[Key(nID, BN_CLICKED)] = [self, fn]() { (self->*fn)(); };
  }
  void OnCommand(UINT nID, std::function<void()> handler) { m_commandMap[Key(nID, BN_CLICKED)] = std::move(handler); }
  // WM_COMMAND with a notification code (EN_CHANGE, CBN_SELCHANGE, LBN_ ...).
  template <class T>
  void OnControl(UINT nID, UINT code, void (T::*fn)()) {
    T* self = static_cast<T*>(this);
    m_commandMap[Key(nID, code)] = [self, fn]() { (self->*fn)(); };
  }
  void OnControl(UINT nID, UINT code, std::function<void()> handler) {
    m_commandMap[Key(nID, code)] = std::move(handler);
  }
  // WM_NOTIFY from a control (NM_CLICK, TVN_SELCHANGED, TCN_SELCHANGE ...).
  template <class T>
  void OnNotify(UINT nID, UINT code, void (T::*fn)(NMHDR*, LRESULT*)) {
    T* self = static_cast<T*>(this);
    m_notifyMap[Key(nID, code)] = [self, fn](NMHDR* h, LRESULT* r) { (self->*fn)(h, r); };
  }
  void OnNotify(UINT nID, UINT code, std::function<void(NMHDR*, LRESULT*)> handler) {
    m_notifyMap[Key(nID, code)] = std::move(handler);
  }
  // A notification this control sends to its parent, handled by the control
  // itself first (reflection); the handler returns TRUE to keep it from the parent.
  void OnReflect(UINT code, std::function<BOOL()> handler) { m_reflectMap[code] = std::move(handler); }

  // Virtuals of the common messages. The base versions call Default().
  virtual int OnCreate();
  virtual void OnDestroy();
  virtual void PostNcDestroy();
  virtual void OnClose();
  virtual void OnTimer(UINT_PTR nIDEvent);
  virtual void OnPaint();
  virtual BOOL OnEraseBkgnd(CDC* pDC);
  virtual void OnSize(UINT nType, int cx, int cy);
  virtual void OnShowWindow(BOOL bShow, UINT nStatus);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual void OnLButtonDown(UINT nFlags, CPoint point);
  virtual void OnLButtonUp(UINT nFlags, CPoint point);
  virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
  virtual void OnRButtonDown(UINT nFlags, CPoint point);
  virtual void OnRButtonUp(UINT nFlags, CPoint point);
  virtual void OnMouseMove(UINT nFlags, CPoint point);
  virtual void OnMouseLeave();
  virtual void PreSubclassWindow();
  // Keyboard, mouse, frame and menu messages (Input.cpp). The base versions
  // call Default().
  virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  virtual void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  virtual void OnRButtonDblClk(UINT nFlags, CPoint point);
  virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  virtual void OnContextMenu(CWnd* pWnd, CPoint pos);
  virtual BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  virtual LRESULT OnNcHitTest(CPoint point);
  virtual void OnNcLButtonDown(UINT nHitTest, CPoint point);
  virtual void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
  virtual void OnSysCommand(UINT nID, LPARAM lParam);
  virtual BOOL OnNcActivate(BOOL bActive);
  virtual void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  virtual void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
  virtual void OnSizing(UINT fwSide, LPRECT pRect);
  virtual void OnMove(int x, int y);
  virtual void OnSetFocus(CWnd* pOldWnd);
  virtual void OnKillFocus(CWnd* pNewWnd);
  virtual void OnCaptureChanged(CWnd* pWnd);
  virtual void OnHotKey(UINT nHotKeyId, UINT nKey1, UINT nKey2);
  virtual void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  virtual void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);

  // Makes the Qt widget of this window; controls and dialogs override it
  // (m_dwStyle already holds the window's style).
  virtual QWidget* CreateWidget(QWidget* parent);
  // The window text as the widget shows it; controls override both.
  virtual void SetWidgetText(const QString& text);
  virtual QString WidgetText() const;
  // The window is gone (destroyed or its widget deleted); before PostNcDestroy.
  virtual void OnWindowReleased() {}
  // Binds a widget to this object under a new handle and registers it with
  // its parent; the common tail of every creation.
  BOOL AttachWidget(QWidget* widget, CWnd* pParent, UINT nID, DWORD dwStyle, DWORD dwExStyle, LPCTSTR className);
  // Sends a notification to the parent as WM_COMMAND(id, code), after this
  // control's own reflected handler. For the control classes.
  void NotifyParentCommand(UINT code);
  // Sends WM_NOTIFY with `hdr` (its header filled here) to the parent.
  LRESULT NotifyParent(UINT code, NMHDR* hdr = nullptr);

  DWORD m_dwStyle = 0;
  DWORD m_dwExStyle = 0;
  UINT m_nID = 0;

 private:
  friend class plat::ui::detail::WndHook;
  friend struct plat::ui::detail::Dispatch;
  static uint64_t Key(UINT id, UINT code) { return (static_cast<uint64_t>(id) << 32) | code; }
  LRESULT DispatchBuiltin(UINT message, WPARAM wParam, LPARAM lParam);
  // The keyboard, mouse, frame and menu part of the two above (Input.cpp).
  LRESULT DispatchInput(UINT message, WPARAM wParam, LPARAM lParam);
  bool DefaultInput(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  void ReleaseWindow();
  void ReleaseChildren();

  QPointer<QWidget> m_widget;
  plat::ui::detail::WndHook* m_hook = nullptr;
  CString m_className;
  LONG_PTR m_userData = 0;
  CFont* m_font = nullptr;
  HICON m_icons[2] = {nullptr, nullptr};
  HRGN m_rgn = nullptr;
  std::unique_ptr<CMenu> m_sysMenu;
  std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> m_messageMap;
  std::map<uint64_t, std::function<void()>> m_commandMap;
  std::map<uint64_t, std::function<void(NMHDR*, LRESULT*)>> m_notifyMap;
  std::map<UINT, std::function<BOOL()>> m_reflectMap;
  std::map<UINT_PTR, int> m_timers;  // timer id -> Qt timer id
};

// Free functions by handle. Any thread.
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Like SendMessage, but gives up after `uTimeout` ms (also for windows of other
// programs); returns 0 on time-out or for a dead handle, nonzero otherwise,
// with the handler's result in *lpdwResult.
LRESULT SendMessageTimeout(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                           DWORD_PTR* lpdwResult);
BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL DestroyWindow(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, void* lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);
BOOL SetWindowText(HWND hWnd, LPCTSTR lpString);
int GetWindowText(HWND hWnd, LPTSTR lpString, int nMaxCount);
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
HWND GetParent(HWND hWnd);
// Whether the calling thread is the one the windows live on.
BOOL IsUiThread();
