// The taps' property pages as a frame drives them: made by class id from the
// registered modules, shown in a frame window of the kit, typed into and
// applied; the message box of a factor out of range is answered by the test.
// Renders of both pages are left under the build folder's test-artefacts/taps.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/com/PropertyPages.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "plugins/taps/Kinemod.h"
#include "plugins/taps/Sonimod.h"
#include "plugins/taps/TapServer.h"
#include "plugins/taps/TapShared.h"
#include "testing/common/Artefacts.h"
#include "testing/common/TypeInto.h"

namespace {

constexpr int kEdit = 201;

// A frame's side of the page: records every status the page reports.
class RecordingSite final : public IPropertyPageSite {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
      *object = static_cast<IPropertyPageSite*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT OnStatusChange(DWORD flags) override {
    statuses.push_back(flags);
    return S_OK;
  }
  HRESULT GetLocaleID(DWORD* id) override {
    *id = 0;
    return S_OK;
  }
  HRESULT GetPageContainer(IUnknown** container) override {
    *container = nullptr;
    return E_NOTIMPL;
  }
  HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

  ULONG refs = 1;
  std::vector<DWORD> statuses;
};

class TapPropPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tappage-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_dir = pattern;
    plat::SetRegistryRoot(m_dir);
    // The modules register themselves in this registry, in this process.
    for (const char* path : {KINEMOD_PLUGIN, SONIMOD_PLUGIN}) {
      void* module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE(module, nullptr) << ::dlerror();
      auto reg = reinterpret_cast<DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
      ASSERT_NE(reg, nullptr);
      ASSERT_EQ(reg(), S_OK) << path;
      m_modules.push_back(module);
    }
    ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "Properties", WS_OVERLAPPED, CRect(0, 0, 240, 200), nullptr, 0));
    m_frame.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    if (m_frame.GetSafeHwnd()) m_frame.DestroyWindow();
    for (void* module : m_modules) ::dlclose(module);
    plat::SetRegistryRoot("");
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  template <class T>
  static T* Make(const CLSID& clsid, const IID& iid) {
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object), S_OK);
    return static_cast<T*>(object);
  }
  // Makes the page's window in the frame, shown.
  void Open(IPropertyPage* page) {
    const CRect area(0, 0, 240, 200);
    ASSERT_EQ(page->Activate(m_frame.GetSafeHwnd(), &area, FALSE), S_OK);
    ASSERT_EQ(page->Show(SW_SHOW), S_OK);
  }
  // The page's window: the frame's only child while a page is active.
  CWnd* PageWnd() const {
    const std::vector<CWnd*> children = m_frame.GetChildren();
    return children.empty() ? nullptr : children.front();
  }
  CWnd* Edit() const { return PageWnd() ? PageWnd()->GetDlgItem(kEdit) : nullptr; }
  static CString Text(CWnd* wnd) {
    CString text;
    if (wnd) wnd->GetWindowText(text);
    return text;
  }
  // The stored ScaleFactor and its type; type 0 when it is not there.
  static DWORD Stored(const char* key, DWORD* type) {
    *type = 0;
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
    DWORD value = 0, size = sizeof value;
    if (RegQueryValueEx(k, taps::kScaleFactorValue, nullptr, type, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS)
      *type = 0;
    RegCloseKey(k);
    return value;
  }
  static void Save(CWnd* wnd, const char* name) {
    const std::string path = testing_support::ArtefactPath("taps", name);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(plat::ui::RenderToPng(wnd, path.c_str()));
  }

  std::string m_dir;
  std::vector<void*> m_modules;
  CWnd m_frame;
};

TEST_F(TapPropPageTest, KinemodPageShowsTheTapsFactorAndAppliesWhatIsTyped) {
  auto* tap = Make<taps::IKinemod>(taps::CLSID_Kinemod, taps::IID_IKinemod);
  ASSERT_NE(tap, nullptr);
  ASSERT_EQ(tap->SetScaleFactor(0.333), S_OK);
  auto* page = Make<IPropertyPage>(taps::CLSID_KinemodPropPage, IID_IPropertyPage);
  ASSERT_NE(page, nullptr);

  RecordingSite site, other;
  EXPECT_EQ(page->SetPageSite(&site), S_OK);
  EXPECT_EQ(page->SetPageSite(&other), E_UNEXPECTED);
  EXPECT_EQ(other.refs, 1u);
  const CRect area(0, 0, 240, 200);
  EXPECT_EQ(page->Show(SW_SHOW), E_UNEXPECTED);
  EXPECT_EQ(page->Move(&area), E_UNEXPECTED);

  PROPPAGEINFO info;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(info.cb, sizeof(PROPPAGEINFO));
  EXPECT_STREQ(info.pszTitle, "Kinemod");
  EXPECT_STREQ(info.pszHelpFile, "Help File Name");
  EXPECT_NE(info.pszDocString, nullptr);
  // 147 × 122 dialog units.
  EXPECT_EQ(info.size.cx, 220);
  EXPECT_EQ(info.size.cy, 183);
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszHelpFile);
  CoTaskMemFree(info.pszDocString);

  IUnknown* objects[] = {tap};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  Open(page);
  CWnd* edit = Edit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(Text(edit), CString("0.33"));
  EXPECT_TRUE(edit->IsWindowVisible());
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_TRUE(site.statuses.empty());
  Save(&m_frame, "kinemod-page.png");

  // Typed and applied: stored as 16.16 fixed point, the tap has it, clean.
  EXPECT_EQ("", testing_support::TypeInto(PageWnd(), kEdit, "0.25"));
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_EQ(site.statuses, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});
  ASSERT_EQ(page->Apply(), S_OK);
  DWORD type = 0;
  EXPECT_EQ(Stored(taps::kKinemodKey, &type), 16384u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  double factor = 0;
  ASSERT_EQ(tap->GetScaleFactor(&factor), S_OK);
  EXPECT_EQ(factor, 0.25);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  // The frame asked for the apply: the page does not tell it it is clean.
  EXPECT_EQ(site.statuses, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});

  // Nothing that reads as a number applies 1.0.
  EXPECT_EQ("", testing_support::TypeInto(PageWnd(), kEdit, "abc"));
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(Stored(taps::kKinemodKey, &type), 65536u);
  tap->GetScaleFactor(&factor);
  EXPECT_EQ(factor, 1.0);

  // Out of range, and not a number at all: the message, nothing stored, still dirty.
  for (const char* typed : {"1.5", "-0.1", "nan"}) {
    SCOPED_TRACE(typed);
    tap->SetScaleFactor(0.5);
    EXPECT_EQ("", testing_support::TypeInto(PageWnd(), kEdit, typed));
    plat::ui::RecordingAnswerer answerer;
    EXPECT_EQ(page->Apply(), E_FAIL);
    const auto boxes = answerer.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, CString("You must enter a scale factor between 0.0 and 1.0"));
    EXPECT_EQ(boxes[0].caption, CString(""));
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(Stored(taps::kKinemodKey, &type), 65536u);
    tap->GetScaleFactor(&factor);
    EXPECT_EQ(factor, 0.5);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
  }

  EXPECT_EQ(page->Help(nullptr), E_NOTIMPL);
  MSG command{};
  command.message = WM_COMMAND;
  EXPECT_EQ(page->TranslateAccelerator(&command), S_FALSE);
  // Enter and Escape belong to the frame, not to the page.
  MSG enter{};
  enter.hwnd = edit->GetSafeHwnd();
  enter.message = WM_KEYDOWN;
  enter.wParam = VK_RETURN;
  EXPECT_EQ(page->TranslateAccelerator(&enter), S_FALSE);

  const CRect moved(10, 20, 230, 203);
  EXPECT_EQ(page->Move(&moved), S_OK);
  CRect placed;
  PageWnd()->GetWindowRect(&placed);
  EXPECT_EQ(placed.Width(), 220);
  EXPECT_EQ(page->Deactivate(), S_OK);
  EXPECT_EQ(PageWnd(), nullptr);
  EXPECT_EQ(page->Show(SW_SHOW), E_UNEXPECTED);

  // The page keeps the module loaded while it lives.
  void* module = ::dlopen(KINEMOD_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(module, "DllCanUnloadNow"));
  tap->Release();
  EXPECT_EQ(canUnload(), S_FALSE);
  EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
  EXPECT_EQ(site.refs, 1u);
  page->Release();
  EXPECT_EQ(canUnload(), S_OK);
  ::dlclose(module);
}

// Without a tap the page shows what is stored: a REG_DWORD only, else 1.0.
TEST_F(TapPropPageTest, WithoutATapThePageShowsTheStoredFactor) {
  struct Case {
    const char* what;
    DWORD type;  // 0: no value
    std::string bytes;
    const char* shown;
  };
  const DWORD quarter = 16384;
  const Case cases[] = {
      {"missing", 0, "", "1.00"},
      {"a DWORD of 0.25", REG_DWORD, std::string(reinterpret_cast<const char*>(&quarter), 4), "0.25"},
      {"a text", REG_SZ, std::string("16384", 6), "1.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegDeleteKey(HKEY_CURRENT_USER, taps::kKinemodKey);
    if (c.type) {
      HKEY k = nullptr;
      ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, taps::kKinemodKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                               nullptr),
                ERROR_SUCCESS);
      RegSetValueEx(k, taps::kScaleFactorValue, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                    static_cast<DWORD>(c.bytes.size()));
      RegCloseKey(k);
    }
    auto* page = Make<IPropertyPage>(taps::CLSID_KinemodPropPage, IID_IPropertyPage);
    ASSERT_NE(page, nullptr);
    // An object without the tap's interface is not kept; nor is anything by a count of 0.
    auto* audio = Make<IUnknown>(taps::CLSID_Sonimod, IID_IUnknown);
    IUnknown* objects[] = {nullptr, audio};
    EXPECT_EQ(page->SetObjects(2, objects), S_OK);
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
    Open(page);
    EXPECT_EQ(Text(Edit()), CString(c.shown));
    page->Release();
    audio->Release();
    EXPECT_EQ(PageWnd(), nullptr);
  }
}

// The audio tap's page has its controls made invisible: it shows empty, and
// what its (hidden) edit box holds still applies.
TEST_F(TapPropPageTest, SonimodPageShowsEmptyAndStillApplies) {
  auto* tap = Make<taps::ISonimod>(taps::CLSID_Sonimod, taps::IID_ISonimod);
  ASSERT_NE(tap, nullptr);
  tap->SetScaleFactor(0.75);
  auto* page = Make<IPropertyPage>(taps::CLSID_SonimodPropPage, IID_IPropertyPage);
  ASSERT_NE(page, nullptr);
  IUnknown* objects[] = {tap};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  Open(page);
  CWnd* edit = Edit();
  ASSERT_NE(edit, nullptr);
  EXPECT_FALSE(edit->IsWindowVisible());
  EXPECT_EQ(Text(edit), CString("0.75"));
  Save(&m_frame, "sonimod-page.png");
  // Nothing but the page's face: every pixel of the page is one colour.
  const QImage shot = plat::ui::RenderToImage(PageWnd());
  ASSERT_FALSE(shot.isNull());
  const QRgb face = shot.pixel(0, 0);
  int other = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) other += shot.pixel(x, y) != face;
  EXPECT_EQ(other, 0);

  // The box is hidden, out of a person's reach: its text is put there as
  // whatever fills it in would put it.
  EXPECT_EQ("hidden", testing_support::TypeInto(PageWnd(), kEdit, "0.5"));
  edit->SetWindowText("0.5");
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  ASSERT_EQ(page->Apply(), S_OK);
  DWORD type = 0;
  EXPECT_EQ(Stored(taps::kSonimodKey, &type), 32768u);
  double factor = 0;
  tap->GetScaleFactor(&factor);
  EXPECT_EQ(factor, 0.5);
  page->Release();
  tap->Release();
}

// A settings key that cannot be opened stores nothing, but the tap still
// takes the factor and the apply succeeds.
TEST_F(TapPropPageTest, AnUnopenableSettingsKeyStillGivesTheTapItsFactor) {
  auto* tap = Make<taps::IKinemod>(taps::CLSID_Kinemod, taps::IID_IKinemod);
  ASSERT_NE(tap, nullptr);
  auto* page = Make<IPropertyPage>(taps::CLSID_KinemodPropPage, IID_IPropertyPage);
  ASSERT_NE(page, nullptr);
  IUnknown* objects[] = {tap};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  Open(page);
  EXPECT_EQ("", testing_support::TypeInto(PageWnd(), kEdit, "0.5"));
  // The registry's folder is a plain file now: no key opens.
  const std::string blocked = m_dir + "/not-a-folder";
  { std::ofstream(blocked) << "x"; }
  plat::SetRegistryRoot(blocked);
  EXPECT_EQ(page->Apply(), S_OK);
  plat::SetRegistryRoot(m_dir);
  double factor = 0;
  tap->GetScaleFactor(&factor);
  EXPECT_EQ(factor, 0.5);
  DWORD type = 0;
  Stored(taps::kKinemodKey, &type);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  page->Release();
  tap->Release();
}

}  // namespace
