// The browser object and document of the embedded web page, over the kit's
// HTML view. One connection point (the browser events); the document of each
// loaded page is a new object, so a handler given to an old document never
// speaks for the next one.
#include "include/tavolex/IEWrapper.h"

#include <map>
#include <vector>

namespace {

// The document of one loaded page: takes a host UI handler and applies its
// host information to the view at once.
class IEDocument : public IDispatch, public ICustomDoc {
 public:
  // The browser pointer is not counted, since the browser already holds the document; Forget
  // clears it before the browser lets go.
  explicit IEDocument(CIEWrapperBrowser* browser) : m_browser(browser) {}
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return ++m_count; }
  ULONG Release() override {
    const ULONG left = --m_count;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, char**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, void*, UINT*) override { return E_NOTIMPL; }
  HRESULT SetUIHandler(IDocHostUIHandler* handler) override;

  IDocHostUIHandler* Handler() const { return m_handler; }
  // A client may keep the old document. SetUIHandler then still stores a handler but no longer
  // changes the view.
  void Forget() { m_browser = nullptr; }

 private:
  ~IEDocument() {
    if (m_handler) m_handler->Release();
  }
  // Starts at 1, the reference of whoever created the object.
  ULONG m_count = 1;
  CIEWrapperBrowser* m_browser;
  IDocHostUIHandler* m_handler = nullptr;
};

}  // namespace

// One object plays browser, connection point container and connection point under a single
// reference count. Clients may hold it longer than the CIEWrapper behind it; after Detach m_owner
// is null and calls that need the wrapper fail or give a neutral answer.
class CIEWrapperBrowser : public IWebBrowser2, public IConnectionPointContainer, public IConnectionPoint {
 public:
  explicit CIEWrapperBrowser(CIEWrapper* owner) : m_owner(owner) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // Each interface has its own base, so the cast selects the right pointer. IUnknown is answered
    // through IWebBrowser2 each time, because COM clients compare that pointer to recognise an
    // object.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IWebBrowser2) {
      *object = static_cast<IWebBrowser2*>(this);
    } else if (riid == IID_IConnectionPointContainer) {
      *object = static_cast<IConnectionPointContainer*>(this);
    } else if (riid == IID_IConnectionPoint) {
      *object = static_cast<IConnectionPoint*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_count; }
  ULONG Release() override {
    const ULONG left = --m_count;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, char**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, void*, UINT*) override { return E_NOTIMPL; }

  HRESULT get_Document(IDispatch** document) override {
    if (!document) return E_POINTER;
    *document = m_document;
    // Before the first page has loaded there is no document: the caller gets null and S_FALSE.
    // Otherwise it receives a reference it must release.
    if (!m_document) return S_FALSE;
    m_document->AddRef();
    return S_OK;
  }
  HRESULT Navigate(const char* url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers) override {
    if (!m_owner) return E_FAIL;
    return m_owner->Navigate(url, flags, target, postData, headers) ? S_OK : E_FAIL;
  }
  HRESULT get_ReadyState(LONG* state) override {
    if (!state) return E_POINTER;
    *state = m_owner ? m_owner->GetReadyState() : READYSTATE_UNINITIALIZED;
    return S_OK;
  }

  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid != DIID_DWebBrowserEvents2) return static_cast<HRESULT>(0x80040200u);  // CONNECT_E_NOCONNECTION
    *point = this;
    AddRef();
    return S_OK;
  }
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    // The reference obtained by QueryInterface is the one m_sinks keeps, so no further AddRef is
    // needed; Unadvise or Detach gives it back.
    IDispatch* events = nullptr;
    if (FAILED(sink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&events))) || !events)
      return static_cast<HRESULT>(0x80040202u);  // CONNECT_E_CANNOTCONNECT
    *cookie = ++m_lastCookie;
    m_sinks[*cookie] = events;
    return S_OK;
  }
  HRESULT Unadvise(DWORD cookie) override {
    auto it = m_sinks.find(cookie);
    if (it == m_sinks.end()) return static_cast<HRESULT>(0x80040200u);
    IDispatch* sink = it->second;
    // Removed before the release, so a sink that calls back while it is being destroyed finds the
    // map already in order.
    m_sinks.erase(it);
    sink->Release();
    return S_OK;
  }

  // A page has loaded: a new document, then every sink hears
  // NavigateComplete2(pDisp, URL).
  void Navigated(const CString& url) {
    if (m_document) {
      // Cut off first, because the old document survives the release if a client still holds it.
      static_cast<IEDocument*>(m_document)->Forget();
      m_document->Release();
    }
    m_document = new IEDocument(this);
    AddRef();  // the browser lives through the calls below
    // The calls run over a copy with its own references, so a sink may call Advise or Unadvise
    // meanwhile without upsetting the loop. One removed during the round still hears this event.
    std::vector<IDispatch*> sinks;
    for (auto& [cookie, sink] : m_sinks) {
      sink->AddRef();
      sinks.push_back(sink);
    }
    for (IDispatch* sink : sinks) {
      VARIANT args[2];
      // Automation arguments are stored in reverse order: the URL, the last parameter, comes
      // first.
      args[0] = VARIANT(static_cast<const char*>(url));
      args[1].vt = VT_DISPATCH;
      args[1].punkVal = static_cast<IWebBrowser2*>(this);
      DISPPARAMS params;
      params.rgvarg = args;
      params.cArgs = 2;
      sink->Invoke(DISPID_NAVIGATECOMPLETE2, GUID_NULL, 0, 1, &params, nullptr, nullptr, nullptr);
      sink->Release();
    }
    Release();
  }
  // The flags are fetched once, when the handler is set. A null handler or a failed GetHostInfo
  // leaves the view's earlier flags in place.
  void ApplyHandler(IDocHostUIHandler* handler) {
    if (!m_owner || !handler) return;
    DOCHOSTUIINFO info;
    if (SUCCEEDED(handler->GetHostInfo(&info))) m_owner->SetHostFlags(info.dwFlags);
  }
  IDocHostUIHandler* Handler() const {
    return m_document ? static_cast<IEDocument*>(m_document)->Handler() : nullptr;
  }
  // The wrapper goes: the events end, and the object answers emptily.
  void Detach() {
    // Cleared before the sinks are released, so a call made from their release no longer reaches
    // the wrapper.
    m_owner = nullptr;
    for (auto& [cookie, sink] : m_sinks) sink->Release();
    m_sinks.clear();
    if (m_document) {
      static_cast<IEDocument*>(m_document)->Forget();
      m_document->Release();
      m_document = nullptr;
    }
  }

 private:
  // If the wrapper has already detached, this second Detach finds nothing left to release.
  ~CIEWrapperBrowser() { Detach(); }
  ULONG m_count = 1;
  CIEWrapper* m_owner;
  std::map<DWORD, IDispatch*> m_sinks;
  DWORD m_lastCookie = 0;
  // Declared as IDispatch but assigned only IEDocument objects, which the static casts in this
  // class depend on.
  IDispatch* m_document = nullptr;
};

namespace {

HRESULT IEDocument::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *object = static_cast<IDispatch*>(this);
  } else if (riid == IID_ICustomDoc) {
    *object = static_cast<ICustomDoc*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT IEDocument::SetUIHandler(IDocHostUIHandler* handler) {
  // Taken before the old one is released, so setting the same handler again cannot destroy it in
  // between.
  if (handler) handler->AddRef();
  if (m_handler) m_handler->Release();
  m_handler = handler;
  if (m_browser) m_browser->ApplyHandler(handler);
  return S_OK;
}

}  // namespace

// The browser starts with one reference, which the wrapper owns. The sink captures this and so
// must be removed in the destructor.
CIEWrapper::CIEWrapper() : m_browser(new CIEWrapperBrowser(this)) {
  SetNavigateCompleteSink([this](const CString& url) { OnNavigated(url); });
}

CIEWrapper::~CIEWrapper() {
  // The event source goes first, then the back pointer, then the wrapper's reference. The browser
  // object itself lives on while clients hold it.
  SetNavigateCompleteSink({});
  m_browser->Detach();
  m_browser->Release();
}

// The caller owns the returned reference and must release it.
IUnknown* CIEWrapper::GetControlUnknown() {
  m_browser->AddRef();
  return static_cast<IWebBrowser2*>(m_browser);
}

BOOL CIEWrapper::Navigate(LPCTSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT* headers) {
  // Flags, target frame and post data: the pages shown here take none.
  const std::string text = headers ? headers->Text() : std::string();
  return CHtmlView::Navigate(url, text.c_str());
}

// The pointer is borrowed, without AddRef. It is null before the first page and again after each
// navigation until a handler is set on the new document.
IDocHostUIHandler* CIEWrapper::GetUIHandler() const { return m_browser->Handler(); }

void CIEWrapper::OnNavigated(const CString& url) { m_browser->Navigated(url); }
