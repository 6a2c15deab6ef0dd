// The property page of a tap module: one edit box for the tap's scale factor
// (0.0 to 1.0), shown by a frame through IPropertyPage. The frame hands it the
// tap (SetObjects) and its site; Apply stores the factor under the module's
// settings key and gives it to the tap at once. Both modules serve this page,
// each described by its TapModule (the video tap's page and the audio tap's
// page are the same code). The window is a kit property page made from dialog
// 108 while the page is active. UI thread; the object lives while references
// to it do, and counts among the module's live objects.
#pragma once

#include <memory>

#include "platform/com/PropertyPages.h"
#include "platform/ui/PropertySheet.h"
#include "plugins/taps/TapServer.h"

namespace taps {

inline constexpr UINT IDD_TAP_PAGE = 108;
inline constexpr int IDC_SCALE_FACTOR = 201;

// Dialog 108 as this module's resource has it: the label and the edit box,
// visible or not as the module says.
DlgTemplate TapPageTemplate(const TapModule& module);

class CTapPropPage final : public IPropertyPage {
 public:
  // A new page of `module` with one reference.
  static CTapPropPage* Create(const TapModule& module);

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IPropertyPage
  HRESULT SetPageSite(IPropertyPageSite* site) override;
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Deactivate() override;
  HRESULT GetPageInfo(PROPPAGEINFO* info) override;
  // Keeps the first object that answers the tap's interface, in place of the
  // one kept before; none such (or a count of 0) keeps what was there.
  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT Show(UINT cmdShow) override;
  HRESULT Move(LPCRECT rect) override;
  HRESULT IsPageDirty() override;
  // Outside 0.0..1.0 (or no number at all that is one): string 109 in a
  // message box, E_FAIL, nothing stored and the page stays dirty.
  HRESULT Apply() override;
  // No help system here: E_NOTIMPL.
  HRESULT Help(const char* helpDir) override;
  HRESULT TranslateAccelerator(MSG* msg) override;

 private:
  class PageWindow;
  explicit CTapPropPage(const TapModule& module);
  ~CTapPropPage();
  // Fills the edit box from the tap, else from the settings key.
  void InitControls();
  // Tells the site when the state changes.
  void SetDirty(bool dirty);

  const TapModule& m_module;
  plat::RefCount m_refs;
  IPropertyPageSite* m_site = nullptr;
  IUnknown* m_tap = nullptr;  // answered for m_module.tapInterface
  std::unique_ptr<PageWindow> m_window;
  bool m_dirty = false;
  bool m_filling = false;
};

}  // namespace taps
