/*
 * Listens to a web browser control's events and installs itself as the UI handler of each document
 * that finishes loading, which lets GetHostInfo switch off the border and scroll bars.
 * SetWebBrowser makes and ends the event subscription, and Invoke receives the events. The object
 * is COM counted and deletes itself on the last Release.
 */
#include "game/lobby/WebUIController.h"

CWebUIController::~CWebUIController() { SetWebBrowser(nullptr); }

HRESULT CWebUIController::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // Each interface has its own base pointer, so the cast must match the id asked for. IUnknown is
  // answered with the same pointer every time, as COM identity requires.
  if (riid == DIID_DWebBrowserEvents2 || riid == IID_IDispatch) {
    *object = static_cast<IDispatch*>(this);
  } else if (riid == IID_IDocHostUIHandler || riid == IID_IUnknown) {
    *object = static_cast<IDocHostUIHandler*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CWebUIController::AddRef() { return ++m_count; }

ULONG CWebUIController::Release() {
  // Kept in a local, because m_count is gone after delete.
  const ULONG left = --m_count;
  if (left == 0) delete this;
  return left;
}

HRESULT CWebUIController::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, void*, UINT*) {
  if (!params) return E_INVALIDARG;
  if (dispid != DISPID_NAVIGATECOMPLETE2) return S_OK;
  // The arguments come last first: pDisp, the browser that loaded, is at 1.
  if (params->cArgs < 2 || !params->rgvarg || params->rgvarg[1].vt != VT_DISPATCH) return E_INVALIDARG;
  IUnknown* disp = params->rgvarg[1].punkVal;
  if (!disp) return S_OK;
  IWebBrowser2* browser = nullptr;
  if (SUCCEEDED(disp->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) && browser) {
    IDispatch* document = nullptr;
    if (SUCCEEDED(browser->get_Document(&document)) && document) {
      ICustomDoc* custom = nullptr;
      if (SUCCEEDED(document->QueryInterface(IID_ICustomDoc, reinterpret_cast<void**>(&custom))) && custom) {
        // Repeated for every completed navigation, since each brings a new document.
        custom->SetUIHandler(static_cast<IDocHostUIHandler*>(this));
        custom->Release();
      }
      document->Release();
    }
    browser->Release();
  }
  return S_OK;
}

HRESULT CWebUIController::GetHostInfo(DOCHOSTUIINFO* info) {
  if (info) {
    // Flags are only added, so those already in info stay.
    if (m_b3DBorder == 0) info->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER;
    if (m_bScroll == 0) info->dwFlags |= DOCHOSTUIFLAG_SCROLL_NO;
  }
  return S_OK;
}

HRESULT CWebUIController::SetWebBrowser(IWebBrowser2* browser) {
  if (m_browser) {
    IConnectionPointContainer* container = nullptr;
    if (SUCCEEDED(m_browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) &&
        container) {
      IConnectionPoint* point = nullptr;
      if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)) && point) {
        // The cookie from Advise identifies the subscription, so it must be used before it is
        // reset.
        point->Unadvise(m_cookie);
        point->Release();
      }
      container->Release();
    }
    m_cookie = 0;
    IWebBrowser2* old = m_browser;
    // Cleared before Release, so the member does not point at a browser that Release may destroy.
    m_browser = nullptr;
    old->Release();
  }
  if (!browser) return S_OK;
  m_browser = browser;
  m_browser->AddRef();
  IConnectionPointContainer* container = nullptr;
  HRESULT hr = m_browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  // On failure the browser stays held, without events.
  if (FAILED(hr) || !container) return FAILED(hr) ? hr : E_NOINTERFACE;
  IConnectionPoint* point = nullptr;
  hr = container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point);
  if (SUCCEEDED(hr) && point) {
    hr = point->Advise(static_cast<IDispatch*>(this), &m_cookie);
    point->Release();
  }
  container->Release();
  return hr;
}
