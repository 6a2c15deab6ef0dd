// CWebUIController: attached to the right pane's web page before each of its
// navigations; it hears the browser's events and, once a document has been
// loaded, becomes that document's host UI handler, which decides its 3-D
// border and its scroll bars.
//
// UI thread only. Reference counted: it frees itself on its last Release
// (the skin's controller list holds a reference of its own).
#pragma once

#include "include/tavolex/IEWrapper.h"

class CWebUIController : public IDispatch, public IDocHostUIHandler {
 public:
  CWebUIController() = default;
  CWebUIController(const CWebUIController&) = delete;
  CWebUIController& operator=(const CWebUIController&) = delete;

  // DWebBrowserEvents2
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, char**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 void* exception, UINT* argError) override;

  // IDocHostUIHandler: only the host information is ours.
  HRESULT ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return E_NOTIMPL; }
  HRESULT GetHostInfo(DOCHOSTUIINFO* info) override;
  HRESULT ShowUI(DWORD, IUnknown*, IUnknown*, IUnknown*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT HideUI() override { return E_NOTIMPL; }
  HRESULT UpdateUI() override { return E_NOTIMPL; }
  HRESULT EnableModeless(BOOL) override { return E_NOTIMPL; }
  HRESULT OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT ResizeBorder(const RECT*, IUnknown*, BOOL) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(void*, const GUID*, DWORD) override { return E_NOTIMPL; }
  HRESULT GetOptionKeyPath(char**, DWORD) override { return E_NOTIMPL; }
  HRESULT GetDropTarget(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetExternal(IDispatch**) override { return E_NOTIMPL; }
  HRESULT TranslateUrl(DWORD, const char*, char**) override { return E_NOTIMPL; }
  HRESULT FilterDataObject(IUnknown*, IUnknown**) override { return E_NOTIMPL; }

  // Detaches from the browser held (if any) and attaches to `browser`
  // (null: none). The result of the event connection.
  HRESULT SetWebBrowser(IWebBrowser2* browser);

  ULONG RefCount() const { return m_count; }
  // 0: the document shows no 3-D border; otherwise the browser's default.
  DWORD m_b3DBorder = 1;
  // 0: the document shows no scroll bars; otherwise the browser's default.
  DWORD m_bScroll = 1;

 protected:
  virtual ~CWebUIController();

 private:
  ULONG m_count = 0;
  IWebBrowser2* m_browser = nullptr;
  DWORD m_cookie = 0;
};
