// CIEClass: a window that shows web pages, with one member per member of the
// browser control's automation interface (navigation, history, state,
// geometry, properties). It hosts the kit's HTML view filling its client
// area. Pages with post data or extra headers are fetched here (libcurl on a
// worker thread) and handed to the view, which loads plain addresses itself.
//
// Every member reports failure by its result (FALSE, 0, an empty text or an
// empty value) and leaves an error code for GetLastResult; nothing throws.
// UI thread only; whoever creates it owns it (the main window keeps one).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/ui/RuntimeClass.h"
#include "platform/ui/Variant.h"
#include "platform/ui/Wnd.h"

class CHtmlDocument;
struct CCreateContext;
class CFile;

class CIEClass : public CWnd, public CObject {
  DECLARE_DYNCREATE(CIEClass)

 public:
  // Posted to itself when a fetched page has arrived (wParam: the fetch's number).
  static constexpr UINT WM_IE_FETCHED = WM_USER + 0x3A1;
  enum : LONG { READYSTATE_UNINITIALIZED = 0, READYSTATE_LOADING = 1, READYSTATE_COMPLETE = 4 };

  CIEClass();
  ~CIEClass() override;

  static CLSID GetClsid();

  // The class name and the creation context are not used.
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
              UINT nID) override;
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
              UINT nID, CCreateContext* pContext);
  // Persisted state and licence key have no meaning here.
  BOOL Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
              CFile* pPersist, BOOL bStorage, const wchar_t* bstrLicKey);

  // S_OK after a member that worked, else why the last one failed.
  HRESULT GetLastResult() const { return m_lastResult; }

  // Methods.
  BOOL GoBack();
  BOOL GoForward();
  BOOL GoHome();
  BOOL GoSearch();
  BOOL Navigate(LPCTSTR URL, VARIANT* Flags = nullptr, VARIANT* TargetFrameName = nullptr, VARIANT* PostData = nullptr,
                VARIANT* Headers = nullptr);
  BOOL Navigate2(VARIANT* URL, VARIANT* Flags = nullptr, VARIANT* TargetFrameName = nullptr,
                 VARIANT* PostData = nullptr, VARIANT* Headers = nullptr);
  BOOL Refresh();
  BOOL Refresh2(VARIANT* Level);
  BOOL Stop();
  void Quit() {}
  BOOL ClientToWindow(long* pcx, long* pcy);
  BOOL PutProperty(LPCTSTR Property, const VARIANT& vtValue);
  VARIANT GetProperty(LPCTSTR Property);
  long QueryStatusWB(long cmdID);
  BOOL ExecWB(long cmdID, long cmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut);
  BOOL ShowBrowserBar(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT* pvarSize);

  // Read-only properties. The document is the view's DOM (null before a page
  // was shown); application and container are this window, the parent its parent.
  CWnd* get_Application();
  CWnd* get_Parent();
  CWnd* get_Container();
  CHtmlDocument* get_Document();
  BOOL get_TopLevelContainer();
  BOOL get_Busy();
  CString get_Type();
  CString get_LocationName();
  CString get_LocationURL();
  CString get_Name();
  CString get_FullName();
  CString get_Path();
  long get_HWND();
  long get_ReadyState();

  // Geometry and visibility act on the window (relative to its parent).
  long get_Left();
  BOOL put_Left(long v);
  long get_Top();
  BOOL put_Top(long v);
  long get_Width();
  BOOL put_Width(long v);
  long get_Height();
  BOOL put_Height(long v);
  BOOL get_Visible();
  BOOL put_Visible(BOOL v);

  // Kept as written and read back.
  long get_ToolBar();
  BOOL put_ToolBar(long v);
  CString get_StatusText();
  BOOL put_StatusText(LPCTSTR v);
  BOOL get_StatusBar();
  BOOL put_StatusBar(BOOL v);
  BOOL get_MenuBar();
  BOOL put_MenuBar(BOOL v);
  BOOL get_FullScreen();
  BOOL put_FullScreen(BOOL v);
  BOOL get_Offline();
  BOOL put_Offline(BOOL v);
  BOOL get_Silent();
  BOOL put_Silent(BOOL v);
  BOOL get_RegisterAsBrowser();
  BOOL put_RegisterAsBrowser(BOOL v);
  BOOL get_RegisterAsDropTarget();
  BOOL put_RegisterAsDropTarget(BOOL v);
  BOOL get_TheaterMode();
  BOOL put_TheaterMode(BOOL v);
  BOOL get_AddressBar();
  BOOL put_AddressBar(BOOL v);
  BOOL get_Resizable();
  BOOL put_Resizable(BOOL v);

  struct Impl;  // the view, the history and the fetches

 protected:
  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnDestroy() override;

 private:
  struct Entry {
    std::string url;
    std::string postData;
    std::string headers;
  };
  bool Load(const Entry& entry);
  bool Go(const Entry& entry, bool record);
  // Shows `body` from a page file of ours, reporting it as `url`.
  bool ShowFile(const std::string& url, const std::string& body);
  BOOL Fail(HRESULT why);
  BOOL Done();
  // Runs a member's body; anything thrown becomes E_FAIL and `failed`.
  template <typename T, typename F>
  T Safe(T failed, F&& body) {
    try {
      m_lastResult = S_OK;
      return body();
    } catch (...) {
      m_lastResult = E_FAIL;
      return failed;
    }
  }
  bool HasView() const;
  LRESULT OnFetched(WPARAM wParam, LPARAM lParam);
  CRect PlaceInParent();

  std::unique_ptr<Impl> m_impl;
  HRESULT m_lastResult = S_OK;
  std::vector<Entry> m_history;
  int m_pos = -1;  // the entry shown, -1 before the first
  std::map<std::string, VARIANT> m_properties;
  std::map<std::string, long> m_longs;
  std::map<std::string, BOOL> m_bools;
  std::string m_statusText;
  std::string m_windowName;
};
