// The tap's property page (see TapPropPage.h).
#include "plugins/taps/TapPropPage.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/registry/WinReg.h"
#include "platform/ui/MessageBox.h"
#include "plugins/taps/TapShared.h"

namespace taps {
namespace {

// The message ranges a page's dialog may take from the frame's loop.
constexpr UINT kKeyFirst = 0x0100;
constexpr UINT kKeyLast = 0x0109;
constexpr UINT kMouseFirst = 0x0200;
constexpr UINT kMouseLast = 0x020E;

// Longest text taken from the edit box, without its terminator.
constexpr int kMaxFactorText = 1023;

// A copy of `text` in task memory; null for a null text. False when it cannot
// be had.
bool TaskText(const char* text, char** out) {
  *out = nullptr;
  if (!text) return true;
  const size_t n = std::strlen(text) + 1;
  *out = static_cast<char*>(CoTaskMemAlloc(n));
  if (!*out) return false;
  std::memcpy(*out, text, n);
  return true;
}

}  // namespace

// Built afresh on each call, so Activate, which makes the window, and GetPageInfo, which measures
// it, work from one layout. Positions and sizes are dialog units, not pixels.
DlgTemplate TapPageTemplate(const TapModule& module) {
  DlgTemplate t;
  t.id = IDD_TAP_PAGE;
  t.cx = 147;
  t.cy = 122;
  t.style = DS_SETFONT | DS_CONTROL | WS_CHILD;
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;
  const bool hidden = !module.pageControlsVisible;
  DlgItemTemplate label;
  label.id = IDC_STATIC;
  label.className = "Static";
  label.text = "Scale Factor (0.0 to 1.0):";
  label.x = 11;
  label.y = 13;
  label.cx = 104;
  label.cy = 10;
  label.hidden = hidden;
  DlgItemTemplate edit;
  edit.id = IDC_SCALE_FACTOR;
  edit.className = "Edit";
  edit.x = 19;
  edit.y = 26;
  edit.cx = 54;
  edit.cy = 12;
  edit.style = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
  edit.hidden = hidden;
  t.items = {label, edit};
  return t;
}

// The page's window: a kit property page whose edit box reports its changes
// to the page object.
class CTapPropPage::PageWindow final : public CPropertyPage {
 public:
  // `page` is a plain pointer, not a counted reference: the page owns this window, and a reference
  // back would keep both alive for good. The m_filling test drops the change notice that
  // InitControls causes; without it a page would be dirty as soon as it opened.
  explicit PageWindow(CTapPropPage* page) : CPropertyPage(IDD_TAP_PAGE), m_page(page) {
    OnControl(IDC_SCALE_FACTOR, EN_CHANGE, [this] {
      if (!m_page->m_filling) m_page->SetDirty(true);
    });
  }

 protected:
  // InitControls reaches the edit box through the page's m_window, so that member must already be
  // set when this runs.
  BOOL OnInitDialog() override {
    CPropertyPage::OnInitDialog();
    m_page->InitControls();
    return TRUE;
  }

 private:
  CTapPropPage* m_page;
};

// Gives null instead of throwing when there is no memory for the object; CreateTapPropPage passes
// that null on to the factory.
CTapPropPage* CTapPropPage::Create(const TapModule& module) { return new (std::nothrow) CTapPropPage(module); }

// Each live page keeps its module loaded (DllCanUnloadNow).
CTapPropPage::CTapPropPage(const TapModule& module) : m_module(module) { ++g_moduleLocks; }

// The window goes first because it points back to this page. The module count drops last, so the
// module still counts as in use while the tap and the site are released.
CTapPropPage::~CTapPropPage() {
  if (m_window && m_window->GetSafeHwnd()) m_window->DestroyWindow();
  m_window.reset();
  if (m_tap) m_tap->Release();
  if (m_site) m_site->Release();
  --g_moduleLocks;
}

HRESULT CTapPropPage::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPropertyPage) {
    *object = static_cast<IPropertyPage*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CTapPropPage::AddRef() { return m_refs.Add(); }

// The new count is kept in a local because m_refs no longer exists after the delete.
ULONG CTapPropPage::Release() {
  const ULONG n = m_refs.Drop();
  if (n == 0) delete this;
  return n;
}

// A null site lets go of the one held. A second site is refused while one is held, so a frame must
// clear the old one before it sets another.
HRESULT CTapPropPage::SetPageSite(IPropertyPageSite* site) {
  if (!site) {
    if (m_site) m_site->Release();
    m_site = nullptr;
    return S_OK;
  }
  if (m_site) return E_UNEXPECTED;
  m_site = site;
  m_site->AddRef();
  return S_OK;
}

HRESULT CTapPropPage::Activate(HWND parent, LPCRECT rect, BOOL /*modal*/) {
  if (!rect) return E_POINTER;
  if (m_window && m_window->GetSafeHwnd()) return E_UNEXPECTED;
  // Assigned before CreateIndirect, because OnInitDialog runs during the creation and fills the
  // edit box through m_window.
  m_window = std::make_unique<PageWindow>(this);
  if (!m_window->CreateIndirect(TapPageTemplate(m_module), CWnd::FromHandle(parent))) {
    // Dropped on failure, so that the page counts as inactive and Activate can be tried again.
    m_window.reset();
    return E_FAIL;
  }
  m_window->MoveWindow(rect);
  return S_OK;
}

// Also succeeds on a page that is not active. Text that was not applied is lost with the window.
HRESULT CTapPropPage::Deactivate() {
  if (m_window && m_window->GetSafeHwnd()) m_window->DestroyWindow();
  m_window.reset();
  return S_OK;
}

HRESULT CTapPropPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  // Filled as a local first, so the caller's structure stays untouched unless all three strings
  // could be copied. On success the strings belong to the caller, who frees them as task memory.
  PROPPAGEINFO out;
  out.cb = sizeof(PROPPAGEINFO);
  const DlgTemplate t = TapPageTemplate(m_module);
  const RECT pixels = plat::ui::DialogUnitsToPixels(0, 0, t.cx, t.cy);
  out.size.cx = pixels.right - pixels.left;
  out.size.cy = pixels.bottom - pixels.top;
  if (!TaskText(m_module.loadString(IDS_PAGE_TITLE), &out.pszTitle) ||
      !TaskText(m_module.loadString(IDS_HELPFILE), &out.pszHelpFile) ||
      !TaskText(m_module.loadString(IDS_DOCSTRING), &out.pszDocString)) {
    CoTaskMemFree(out.pszTitle);
    CoTaskMemFree(out.pszHelpFile);
    CoTaskMemFree(out.pszDocString);
    return E_OUTOFMEMORY;
  }
  *info = out;
  return S_OK;
}

HRESULT CTapPropPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count > 0 && !objects) return E_POINTER;
  for (ULONG i = 0; i < count; ++i) {
    void* tap = nullptr;
    // The reference QueryInterface adds here is the one m_tap keeps, so no AddRef follows. The
    // pointer is stored just as it was answered, which is the form getScaleFactor and
    // setScaleFactor take.
    if (!objects[i] || FAILED(objects[i]->QueryInterface(*m_module.tapInterface, &tap)) || !tap) continue;
    // The new reference is already held at this point, so being given the same tap again cannot
    // free it in between.
    if (m_tap) m_tap->Release();
    m_tap = static_cast<IUnknown*>(tap);
    break;
  }
  return S_OK;
}

HRESULT CTapPropPage::Show(UINT cmdShow) {
  if (!m_window || !m_window->GetSafeHwnd()) return E_UNEXPECTED;
  m_window->ShowWindow(static_cast<int>(cmdShow));
  return S_OK;
}

HRESULT CTapPropPage::Move(LPCRECT rect) {
  if (!m_window || !m_window->GetSafeHwnd()) return E_UNEXPECTED;
  if (!rect) return E_POINTER;
  m_window->MoveWindow(rect);
  return S_OK;
}

HRESULT CTapPropPage::IsPageDirty() { return m_dirty ? S_OK : S_FALSE; }

HRESULT CTapPropPage::Apply() {
  CString text;
  if (m_window && m_window->GetSafeHwnd()) m_window->GetDlgItemText(IDC_SCALE_FACTOR, text);
  text = text.Left(kMaxFactorText);
  // Stays 1.0 when the text does not begin with a number, so an empty box applies as 1.0.
  // Characters after a number are ignored: "0.5x" reads as 0.5.
  double value = 1.0;
  std::sscanf(text.GetString(), "%lf", &value);
  // Written this way round so that a text read as "not a number" is refused
  // too: it has no place in the stored fixed-point value.
  if (!(value >= 0.0 && value <= 1.0)) {
    ::MessageBox(m_window ? m_window->GetSafeHwnd() : nullptr, m_module.loadString(IDS_SCALE_RANGE), "", MB_OK);
    return E_FAIL;
  }
  // Remains null when the key cannot be opened or made. The tap is still given the value then, and
  // the close at the end is skipped.
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, m_module.settingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_READ | KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    // Fixed point with 65536 as 1.0, the fraction cut off: 0.25 is stored as 16384, and 0.3 as
    // 19660. ReadScaleFactor divides by the same number.
    const auto stored = static_cast<DWORD>(value * 65536.0);
    RegSetValueEx(key, kScaleFactorValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof stored);
  }
  // The running tap takes it at once, stored or not.
  if (m_tap) m_module.setScaleFactor(m_tap, value);
  // Clean again; the frame that asked for the apply knows.
  m_dirty = false;
  if (key) RegCloseKey(key);
  return S_OK;
}

HRESULT CTapPropPage::Help(const char* /*helpDir*/) { return E_NOTIMPL; }

// S_OK tells the frame that the page used the message; S_FALSE leaves it to the frame. Messages
// other than keyboard and mouse input are not offered to the dialog.
HRESULT CTapPropPage::TranslateAccelerator(MSG* msg) {
  if (!msg) return E_POINTER;
  const bool input = (msg->message >= kKeyFirst && msg->message <= kKeyLast) ||
                     (msg->message >= kMouseFirst && msg->message <= kMouseLast);
  if (!input || !m_window || !m_window->GetSafeHwnd()) return S_FALSE;
  return m_window->PreTranslateMessage(msg) ? S_OK : S_FALSE;
}

// A running tap's own factor wins over the stored one. The 1.0 is shown when the settings key has
// no usable value, since ReadScaleFactor then leaves it alone.
void CTapPropPage::InitControls() {
  double value = 1.0;
  if (m_tap) {
    m_module.getScaleFactor(m_tap, &value);
  } else {
    ReadScaleFactor(m_module.settingsKey, &value);
  }
  CString text;
  // Two decimals hide the loss from fixed point: a stored 19660 is 0.29999 and shows as 0.30.
  text.Format("%0.2f", value);
  // Showing the value the page starts from is no change by the user.
  m_filling = true;
  m_window->SetDlgItemText(IDC_SCALE_FACTOR, text);
  m_filling = false;
}

// Only a change of state reaches the site, so typing several characters sends one notice. m_dirty
// is set before the call, so a site that asks IsPageDirty from within it gets the new state.
void CTapPropPage::SetDirty(bool dirty) {
  if (m_dirty == dirty) return;
  m_dirty = dirty;
  if (m_site) m_site->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY : PROPPAGESTATUS_CLEAN);
}

IUnknown* CreateTapPropPage() { return static_cast<IPropertyPage*>(CTapPropPage::Create(ThisTapModule())); }

}  // namespace taps
