// CIEWrapper: the embedded web page of the game framework's windows, the
// kit's HTML view with the automation surface a window's helpers attach to:
// the browser object (IWebBrowser2) reached through GetControlUnknown, its
// browser events (DWebBrowserEvents2, through IConnectionPointContainer) and
// the document's host UI handler (ICustomDoc::SetUIHandler), whose host
// information decides the document's border and scroll bars.
//
// UI thread only. The window's creator owns the wrapper; the browser object
// is reference counted and outlives it harmlessly (it then does nothing).
#pragma once

#include <string>

#include "platform/com/Com.h"
#include "platform/com/Variant.h"
#include "platform/htmlview/HtmlView.h"

typedef LONG DISPID;
typedef DWORD LCID;

struct DISPPARAMS {
  VARIANT* rgvarg = nullptr;  // the arguments, last first
  DISPID* rgdispidNamedArgs = nullptr;
  UINT cArgs = 0;
  UINT cNamedArgs = 0;
};

constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;
constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;

// {00020400-0000-0000-C000-000000000046}
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
// {34A715A0-6587-11D0-924A-0020AFC7AC4D}
inline constexpr IID DIID_DWebBrowserEvents2 = {0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
// {D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}
inline constexpr IID IID_IWebBrowser2 = {0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};
// {BD3F23C0-D43E-11CF-893B-00AA00BDCE1A}
inline constexpr IID IID_IDocHostUIHandler = {0xBD3F23C0, 0xD43E, 0x11CF, {0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A}};
// {3050F3F0-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_ICustomDoc = {0x3050F3F0, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
// {B196B284-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {B196B286-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, void** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, char** names, UINT count, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         void* exception, UINT* argError) = 0;
};

struct IWebBrowser2 : IDispatch {
  // The loaded document (an IDispatch that answers ICustomDoc); null before one.
  virtual HRESULT get_Document(IDispatch** document) = 0;
  virtual HRESULT Navigate(const char* url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers) = 0;
  virtual HRESULT get_ReadyState(LONG* state) = 0;
};

struct IConnectionPoint : IUnknown {
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
};

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;
};

constexpr DWORD DOCHOSTUIFLAG_DIALOG = 0x1;

struct DOCHOSTUIINFO {
  ULONG cbSize = sizeof(DOCHOSTUIINFO);
  DWORD dwFlags = 0;
  DWORD dwDoubleClick = 0;
};

// The document's host: the browser asks it; every operation but
// GetHostInfo may answer E_NOTIMPL for the browser's own behaviour.
struct IDocHostUIHandler : IUnknown {
  virtual HRESULT ShowContextMenu(DWORD id, POINT* at, IUnknown* target, IDispatch* object) = 0;
  virtual HRESULT GetHostInfo(DOCHOSTUIINFO* info) = 0;
  virtual HRESULT ShowUI(DWORD id, IUnknown* active, IUnknown* command, IUnknown* frame, IUnknown* doc) = 0;
  virtual HRESULT HideUI() = 0;
  virtual HRESULT UpdateUI() = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT ResizeBorder(const RECT* border, IUnknown* window, BOOL frame) = 0;
  virtual HRESULT TranslateAccelerator(void* msg, const GUID* group, DWORD id) = 0;
  virtual HRESULT GetOptionKeyPath(char** key, DWORD reserved) = 0;
  virtual HRESULT GetDropTarget(IUnknown* drop, IUnknown** target) = 0;
  virtual HRESULT GetExternal(IDispatch** external) = 0;
  virtual HRESULT TranslateUrl(DWORD translate, const char* url, char** out) = 0;
  virtual HRESULT FilterDataObject(IUnknown* object, IUnknown** out) = 0;
};

struct ICustomDoc : IUnknown {
  virtual HRESULT SetUIHandler(IDocHostUIHandler* handler) = 0;
};

class CIEWrapperBrowser;

class CIEWrapper : public CHtmlView {
 public:
  CIEWrapper();
  ~CIEWrapper() override;

  // The browser object (IWebBrowser2, IConnectionPointContainer) with a
  // reference for the caller.
  IUnknown* GetControlUnknown();
  // Headers as "Name: value" lines ending in CR LF, in a text variant.
  BOOL Navigate(LPCTSTR url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers);
  using CHtmlView::Navigate;
  long get_ReadyState() const { return GetReadyState(); }
  CString get_LocationURL() const { return GetLocationURL(); }
  // The handler the current document was given (no reference), or null.
  IDocHostUIHandler* GetUIHandler() const;

 private:
  friend class CIEWrapperBrowser;
  void OnNavigated(const CString& url);
  CIEWrapperBrowser* m_browser;
};
