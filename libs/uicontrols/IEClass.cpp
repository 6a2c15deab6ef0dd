/*
 * Wraps an HTML view in a window with a browser control's interface: navigation, history and
 * properties. Navigation passes through Go to Load, which gives plain addresses to the view and
 * sends web requests with post data or headers to a worker thread running libcurl. The worker
 * posts WM_IE_FETCHED; OnFetched joins it, writes the body to a temporary page file and shows that
 * in the view. The view's completion report then ends the loading state. Done and Fail record a
 * call's outcome in m_lastResult.
 */
#include "libs/uicontrols/IEClass.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/core/GbkText.h"
#include "platform/htmlview/HtmlView.h"
#include "platform/sys/Path.h"

IMPLEMENT_DYNCREATE(CIEClass, CObject)

namespace {

// {8856F961-340A-11D0-A96B-00C04FD705A2}
constexpr CLSID kBrowserClsid = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
constexpr const char* kBlank = "about:blank";
constexpr UINT kViewId = 0xE900;
// A fetched page larger than this is cut off: the view would not show more.
constexpr size_t kMaxPage = 32u << 20;

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

bool IsWebAddress(const std::string& url) { return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"); }

}  // namespace

// The hosted view tells its owner when a page is shown.
class CIEView : public CHtmlView {
 public:
  explicit CIEView(CIEClass::Impl* impl) : m_impl(impl) {}

 protected:
  void OnDocumentComplete(LPCTSTR lpszURL) override;

 private:
  // Not owned. The view is a member of the Impl it points to, so the pointer lasts as long as the
  // view.
  CIEClass::Impl* m_impl;
};

// One fetch of a page with post data or headers, shared by the worker thread
// (which fills it) and the window (which reads it once the worker posted).
struct Fetch {
  // Comes back as the message's wParam, so that OnFetched can tell this fetch from an earlier one.
  int id = 0;
  std::string url, postData, headers;
  // Atomic because the window sets it while the worker runs. The other fields need no lock: the
  // request is filled in before the thread starts, and the result is read after the join.
  std::atomic<bool> cancel{false};
  bool ok = false;
  std::string body;
  // Has to be joined before the Fetch goes, since destroying a joinable std::thread ends the
  // program.
  std::thread worker;
};

struct CIEClass::Impl {
  CIEClass* owner;
  CIEView view;
  LONG readyState = READYSTATE_UNINITIALIZED;
  std::string url;          // the address shown (GBK)
  // Empty while the current page did not come from ShowFile; Shown compares the view's report with
  // it.
  std::string fetchedFile;  // the file a fetched page was written to, as the view names it
  std::string fetchedUrl;   // and the address it came from
  std::shared_ptr<Fetch> fetch;
  int fetches = 0;
  int files = 0;
  // Removes the folder and the page files in it when the Impl is destroyed.
  QTemporaryDir pages;

  explicit Impl(CIEClass* o) : owner(o), view(this) {}
  ~Impl() { CancelFetch(); }

  // Blocks the caller until the worker has ended, which it does once libcurl next calls
  // StopWhenCancelled. A WM_IE_FETCHED posted before that finds no fetch, or one with another id,
  // and is ignored.
  void CancelFetch() {
    if (!fetch) return;
    fetch->cancel = true;
    if (fetch->worker.joinable()) fetch->worker.join();
    fetch.reset();
  }

  // Hides the temporary file from callers: when a posted page is shown from page3.html, the view
  // reports that file and `url` goes back to the address posted to. A different address, such as a
  // link followed from that page, is taken as reported.
  void Shown(const std::string& viewUrl) {
    readyState = READYSTATE_COMPLETE;
    url = !fetchedFile.empty() && viewUrl == fetchedFile ? fetchedUrl : viewUrl;
  }
};

void CIEView::OnDocumentComplete(LPCTSTR lpszURL) { m_impl->Shown(lpszURL ? lpszURL : ""); }

namespace {

// Returning fewer bytes than were offered makes libcurl abort with an error. A body that would
// pass 32 MiB therefore leaves `ok` false, and the page is not shown.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* fetch = static_cast<Fetch*>(user);
  const size_t n = size * count;
  if (fetch->body.size() + n > kMaxPage) return 0;
  fetch->body.append(data, n);
  return n;
}

// A value other than 0 makes libcurl abort the transfer, and perform returns an error.
int StopWhenCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Fetch*>(user)->cancel ? 1 : 0;
}

// libcurl, loaded with the first page fetched: it brings some twenty
// libraries of its own (TLS, Kerberos, LDAP ...) that a program showing no
// posted page would load for nothing at start-up.
struct CurlApi {
  CURLcode (*globalInit)(long flags) = nullptr;
  CURL* (*easyInit)() = nullptr;
  CURLcode (*setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*perform)(CURL*) = nullptr;
  CURLcode (*getinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*cleanup)(CURL*) = nullptr;
  curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
  void (*slistFreeAll)(curl_slist*) = nullptr;
};

// F is deduced from the table's field, and the untyped address is cast to it unchecked, so each
// field's declaration has to match libcurl's real signature.
template <typename F>
bool Resolve(void* module, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(module, name));
  return fn != nullptr;
}

// Null when the library cannot be loaded: every fetch then fails.
const CurlApi* Curl() {
  // A static's initialiser runs once even when two threads arrive together, so the library is
  // loaded and globally initialised a single time. A failure is remembered too: later calls return
  // null without another attempt.
  static const CurlApi* api = []() -> const CurlApi* {
    // Never unloaded; the library's own name since its interface began.
    void* module = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    static CurlApi table;
    // All or nothing: one missing function gives null, so callers need not test single entries.
    const bool all = Resolve(module, "curl_global_init", table.globalInit) &&
                     Resolve(module, "curl_easy_init", table.easyInit) &&
                     Resolve(module, "curl_easy_setopt", table.setopt) &&
                     Resolve(module, "curl_easy_perform", table.perform) &&
                     Resolve(module, "curl_easy_getinfo", table.getinfo) &&
                     Resolve(module, "curl_easy_cleanup", table.cleanup) &&
                     Resolve(module, "curl_slist_append", table.slistAppend) &&
                     Resolve(module, "curl_slist_free_all", table.slistFreeAll);
    if (!all) return nullptr;
    table.globalInit(CURL_GLOBAL_DEFAULT);
    return &table;
  }();
  return api;
}

// Runs on the worker thread and touches only the Fetch, never the window object. The message is
// posted on every path, even when libcurl is missing, because OnFetched is what joins the worker
// and ends the loading state after a failure.
void RunFetch(const std::shared_ptr<Fetch>& fetch, HWND target) {
  const CurlApi* api = Curl();
  CURL* curl = api ? api->easyInit() : nullptr;
  if (curl) {
    api->setopt(curl, CURLOPT_URL, fetch->url.c_str());
    // Only web addresses, also after a redirect: a page must not make us read local files.
    api->setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api->setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api->setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api->setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its timeouts, which would not suit a program with
    // several threads.
    api->setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    // Seconds for the whole transfer, the connection and redirects included.
    api->setopt(curl, CURLOPT_TIMEOUT, 60L);
    api->setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    api->setopt(curl, CURLOPT_WRITEDATA, fetch.get());
    // Progress reports are off by default; without this line StopWhenCancelled would not be called
    // and a cancel would have to wait for the transfer to end.
    api->setopt(curl, CURLOPT_NOPROGRESS, 0L);
    api->setopt(curl, CURLOPT_XFERINFOFUNCTION, StopWhenCancelled);
    api->setopt(curl, CURLOPT_XFERINFODATA, fetch.get());
    if (!fetch->postData.empty()) {
      // The explicit size lets post data contain zero bytes. libcurl does not copy the data, which
      // stays alive in the Fetch until perform returns.
      api->setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(fetch->postData.size()));
      api->setopt(curl, CURLOPT_POSTFIELDS, fetch->postData.data());
    }
    curl_slist* headers = nullptr;
    size_t start = 0;
    // Splits at CR or LF and drops empty pieces. In "A: 1\r\nB: 2" the first line ends at 4, the
    // piece between CR and LF at 5 is empty, and the second line runs from 6 to the end.
    while (start < fetch->headers.size()) {
      size_t end = fetch->headers.find_first_of("\r\n", start);
      if (end == std::string::npos) end = fetch->headers.size();
      const std::string line = fetch->headers.substr(start, end - start);
      if (!line.empty()) headers = api->slistAppend(headers, line.c_str());
      start = end + 1;
    }
    if (headers) api->setopt(curl, CURLOPT_HTTPHEADER, headers);
    long status = 0;
    const CURLcode rc = api->perform(curl);
    api->getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Status 0 means that no response arrived. An error page such as a 404 still counts as fetched
    // and is shown.
    fetch->ok = rc == CURLE_OK && status > 0;
    // Freed only after perform, since libcurl keeps just the pointer to the list. A null list is
    // accepted.
    api->slistFreeAll(headers);
    api->cleanup(curl);
  }
  ::PostMessage(target, CIEClass::WM_IE_FETCHED, static_cast<WPARAM>(fetch->id), 0);
}

}  // namespace

CIEClass::CIEClass() : m_impl(std::make_unique<Impl>(this)) { OnMessage(WM_IE_FETCHED, &CIEClass::OnFetched); }

CIEClass::~CIEClass() {
  // Stops the worker before the window it posts to goes. The window is then destroyed here, while
  // m_impl still exists, because OnDestroy uses it.
  m_impl->CancelFetch();
  if (m_hWnd) DestroyWindow();
}

CLSID CIEClass::GetClsid() { return kBrowserClsid; }

// The overloads end up here; the window class name is ignored. The view is made by OnCreate during
// CWnd::Create, so both the window and the view are checked afterwards.
BOOL CIEClass::Create(LPCTSTR, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return Safe<BOOL>(FALSE, [&]() -> BOOL {
    m_windowName = lpszWindowName ? lpszWindowName : "";
    if (!CWnd::Create(nullptr, lpszWindowName, dwStyle, rect, pParentWnd, nID) || !HasView()) return Fail(E_FAIL);
    return Done();
  });
}

BOOL CIEClass::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID, CCreateContext*) {
  return Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

BOOL CIEClass::Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID, CFile*,
                      BOOL, const wchar_t*) {
  return Create(nullptr, lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

int CIEClass::OnCreate() {
  if (CWnd::OnCreate() == -1) return -1;
  CRect client;
  GetClientRect(&client);
  // Returning -1 makes the creation of the whole window fail, so no browser is left without a
  // view.
  if (!m_impl->view.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, client, this, kViewId)) return -1;
  return 0;
}

void CIEClass::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // A size message can arrive before OnCreate has made the view.
  if (m_impl->view.m_hWnd) m_impl->view.MoveWindow(0, 0, cx, cy);
}

void CIEClass::OnDestroy() {
  // Joined while the window handle is still valid, so the worker does not post to a destroyed
  // window.
  m_impl->CancelFetch();
  CWnd::OnDestroy();
}

bool CIEClass::HasView() const { return m_hWnd && m_impl->view.m_hWnd; }

// Returns FALSE so that a caller can record the reason and leave in one statement; Done does the
// same for success.
BOOL CIEClass::Fail(HRESULT why) {
  m_lastResult = why;
  return FALSE;
}

BOOL CIEClass::Done() {
  m_lastResult = S_OK;
  return TRUE;
}

// ---------------------------------------------------------------- navigation

bool CIEClass::Load(const Entry& entry) {
  // Ends the fetch under way first, so at most one worker exists at a time.
  m_impl->CancelFetch();
  // Cleared so that a report for the new page is not mapped to the previous page's address.
  m_impl->fetchedFile.clear();
  // The failing paths below set COMPLETE again, or get_Busy would stay true for a load that never
  // began.
  m_impl->readyState = READYSTATE_LOADING;
  // Set at once, so get_LocationURL names the target while it is still loading.
  m_impl->url = entry.url;
  if (IsWebAddress(entry.url) && (!entry.postData.empty() || !entry.headers.empty())) {
    // The view loads addresses only as they are; a form post or extra headers are sent from here.
    auto fetch = std::make_shared<Fetch>();
    fetch->id = ++m_impl->fetches;
    fetch->url = entry.url;
    fetch->postData = entry.postData;
    fetch->headers = entry.headers;
    const HWND target = m_hWnd;
    // The thread holds its own reference, so the Fetch lives until the worker is done. The true
    // returned below means only that the request has started.
    fetch->worker = std::thread([fetch, target] { RunFetch(fetch, target); });
    m_impl->fetch = std::move(fetch);
    return true;
  }
  if (strcasecmp(entry.url.c_str(), kBlank) == 0) {
    // The view reports no completion for the engine's own empty page: an
    // empty page file of ours stands in for it.
    if (!ShowFile(entry.url, std::string())) {
      m_impl->readyState = READYSTATE_COMPLETE;
      return false;
    }
    return true;
  }
  // True means the view took the address; the loading state ends later, in Shown.
  if (m_impl->view.Navigate(entry.url.c_str())) return true;
  m_impl->readyState = READYSTATE_COMPLETE;
  return false;
}

bool CIEClass::ShowFile(const std::string& url, const std::string& body) {
  if (!m_impl->pages.isValid()) return false;
  // Each page gets a new number (page1.html, page2.html), so a late report for an earlier page
  // cannot match the current fetchedFile.
  const QString file = m_impl->pages.filePath(QStringLiteral("page%1.html").arg(++m_impl->files));
  {
    // The inner block closes the file, and so writes out what is buffered, before the view opens
    // it.
    std::ofstream out(file.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    if (!out) return false;
  }
  std::string address;
  if (!plat::Utf8ToGbk(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toStdString(), address)) return false;
  // Both are set before Navigate, so that a completion reported from within that call already
  // finds them.
  m_impl->fetchedFile = address;
  m_impl->fetchedUrl = url;
  return m_impl->view.Navigate(address.c_str()) != FALSE;
}

// Starts a load and, with `record`, makes it the newest history entry. GoBack, GoForward and
// Refresh pass a reference into m_history, so they have to leave `record` false: the resize could
// destroy the entry being referred to.
bool CIEClass::Go(const Entry& entry, bool record) {
  if (!Load(entry)) return false;
  if (record) {
    // Drops the entries ahead of the current one. With A, B, C and m_pos 1, going to D keeps A and
    // B, adds D and sets m_pos to 2.
    m_history.resize(static_cast<size_t>(m_pos + 1));
    m_history.push_back(entry);
    m_pos = static_cast<int>(m_history.size()) - 1;
  }
  return true;
}

LRESULT CIEClass::OnFetched(WPARAM wParam, LPARAM) {
  std::shared_ptr<Fetch> fetch = m_impl->fetch;
  // A fetch that was stopped or replaced meanwhile is of no interest.
  if (!fetch || fetch->id != static_cast<int>(wParam)) return 0;
  // Posting the message is the worker's last step, so this join is short. It also makes `ok` and
  // `body` ready to read.
  if (fetch->worker.joinable()) fetch->worker.join();
  m_impl->fetch.reset();
  // Only a failure ends the loading state here; on success the view's completion report does.
  if (!fetch->ok || !ShowFile(fetch->url, fetch->body)) m_impl->readyState = READYSTATE_COMPLETE;
  return 0;
}

BOOL CIEClass::Navigate(LPCTSTR URL, VARIANT*, VARIANT*, VARIANT* PostData, VARIANT* Headers) {
  return Safe<BOOL>(FALSE, [&]() -> BOOL {
    if (!HasView()) return Fail(E_HANDLE);
    if (!URL || !*URL) return Fail(E_INVALIDARG);
    // Missing post data and headers become empty strings, which sends the entry down Load's plain
    // path.
    Entry entry{URL, PostData ? PostData->Text() : std::string(), Headers ? Headers->Text() : std::string()};
    return Go(entry, true) ? Done() : Fail(E_FAIL);
  });
}

BOOL CIEClass::Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData, VARIANT* Headers) {
  return Safe<BOOL>(FALSE, [&]() -> BOOL {
    // Only a string is accepted as the address; other variant types are refused, not converted.
    if (!URL || URL->vt != VT_BSTR) return Fail(E_INVALIDARG);
    const std::string url = URL->Text();
    return Navigate(url.c_str(), Flags, TargetFrameName, PostData, Headers);
  });
}

// The entry holds the post data and headers too, so going back to a posted page sends the post
// again.
BOOL CIEClass::GoBack() {
  return Safe<BOOL>(FALSE, [&]() -> BOOL {
    if (!HasView()) return Fail(E_HANDLE);
    if (m_pos <= 0) return Fail(E_FAIL);
    if (!Go(m_history[static_cast<size_t>(m_pos - 1)], false)) return Fail(E_FAIL);
    // Moved only once the load has started, so a failure leaves the position as it was.
    --m_pos;
    return Done();
  });
}

BOOL CIEClass::GoForward() {
  return Safe<BOOL>(FALSE, [&]() -> BOOL {
    if (!HasView()) return Fail(E_HANDLE);
    // With three entries and m_pos 2, 3 >= 3 holds: there is nothing ahead.
    if (m_pos + 1 >= static_cast<int>(m_history.size())) return Fail(E_FAIL);
    if (!Go(m_history[static_cast<size_t>(m_pos + 1)], false)) return Fail(E_FAIL);
    ++m_pos;
    return Done();
  });
}

// Home and search both open the empty page, which enters the history like any other navigation.
BOOL CIEClass::GoHome() { return Navigate(kBlank); }
BOOL CIEClass::GoSearch() { return Navigate(kBlank); }

BOOL CIEClass::Refresh() {
  return Safe<BOOL>(FALSE, [&]() -> BOOL {
    if (!HasView()) return Fail(E_HANDLE);
    // A negative position means that nothing has been visited yet.
    if (m_pos < 0) return Fail(E_FAIL);
    return Go(m_history[static_cast<size_t>(m_pos)], false) ? Done() : Fail(E_FAIL);
  });
}

// Every level reloads the page from its source.
BOOL CIEClass::Refresh2(VARIANT*) { return Refresh(); }

BOOL CIEClass::Stop() {
  return Safe<BOOL>(FALSE, [&]() -> BOOL {
    if (!HasView()) return Fail(E_HANDLE);
    // A fetch under way is dropped; the page shown stays.
    if (m_impl->fetch) {
      m_impl->CancelFetch();
      // The cancelled fetch's message will be ignored by OnFetched, so the loading state has to be
      // ended here.
      m_impl->readyState = READYSTATE_COMPLETE;
    }
    return Done();
  });
}

BOOL CIEClass::ClientToWindow(long* pcx, long* pcy) {
  // The window has no frame around the page: the sizes stay as they are.
  if (!pcx || !pcy) return Fail(E_POINTER);
  return Done();
}

BOOL CIEClass::PutProperty(LPCTSTR Property, const VARIANT& vtValue) {
  return Safe<BOOL>(FALSE, [&]() -> BOOL {
    if (!Property || !*Property) return Fail(E_INVALIDARG);
    m_properties[Property] = vtValue;
    return Done();
  });
}

VARIANT CIEClass::GetProperty(LPCTSTR Property) {
  return Safe<VARIANT>(VARIANT(), [&]() -> VARIANT {
    // A null name is handled like an unknown one: an empty VARIANT and E_INVALIDARG.
    const auto it = Property ? m_properties.find(Property) : m_properties.end();
    if (it == m_properties.end()) {
      Fail(E_INVALIDARG);
      return VARIANT();
    }
    return it->second;
  });
}

long CIEClass::QueryStatusWB(long) {
  Fail(E_NOTIMPL);
  return 0;
}

BOOL CIEClass::ExecWB(long, long, VARIANT*, VARIANT*) { return Fail(E_NOTIMPL); }
BOOL CIEClass::ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*) { return Fail(E_NOTIMPL); }

// ---------------------------------------------------------------- read-only properties

CWnd* CIEClass::get_Application() {
  // The comma records the error and then yields the null pointer; the getters below use the same
  // form with their own empty value.
  if (!m_hWnd) return Fail(E_HANDLE), nullptr;
  Done();
  return this;
}

CWnd* CIEClass::get_Parent() {
  CWnd* parent = m_hWnd ? GetParent() : nullptr;
  if (!parent) return Fail(E_FAIL), nullptr;
  Done();
  return parent;
}

CWnd* CIEClass::get_Container() { return get_Application(); }

CHtmlDocument* CIEClass::get_Document() {
  return Safe<CHtmlDocument*>(nullptr, [&]() -> CHtmlDocument* {
    CHtmlDocument* doc = HasView() ? m_impl->view.GetHtmlDocument() : nullptr;
    if (!doc) Fail(E_FAIL);
    return doc;
  });
}

// FALSE can mean either a parent or no window; m_lastResult tells them apart, S_OK for the first
// and E_HANDLE for the second. The same goes for get_Busy and get_Visible.
BOOL CIEClass::get_TopLevelContainer() {
  if (!m_hWnd) return Fail(E_HANDLE);
  Done();
  return GetParent() == nullptr;
}

BOOL CIEClass::get_Busy() {
  if (!m_hWnd) return Fail(E_HANDLE);
  Done();
  return m_impl->readyState == READYSTATE_LOADING;
}

CString CIEClass::get_Type() {
  if (!m_hWnd) return Fail(E_HANDLE), CString();
  Done();
  // Empty until the first load, since Load is what ends the uninitialized state.
  return m_impl->readyState == READYSTATE_UNINITIALIZED ? CString() : CString("HTML Document");
}

CString CIEClass::get_LocationName() {
  return Safe<CString>(CString(), [&]() -> CString {
    // The title is read only from a completed page. A page without a title gives an empty name,
    // not an error.
    CHtmlDocument* doc = HasView() && m_impl->readyState == READYSTATE_COMPLETE ? m_impl->view.GetHtmlDocument() : nullptr;
    if (!doc) return Fail(E_FAIL), CString();
    const auto titles = doc->GetElementsByTagName("TITLE");
    return titles.empty() ? CString() : titles.front().GetInnerText();
  });
}

CString CIEClass::get_LocationURL() {
  if (!m_hWnd) return Fail(E_HANDLE), CString();
  Done();
  return CString(m_impl->url.c_str());
}

CString CIEClass::get_Name() {
  if (!m_hWnd) return Fail(E_HANDLE), CString();
  Done();
  return CString(m_windowName.c_str());
}

CString CIEClass::get_FullName() {
  return Safe<CString>(CString(), [&]() -> CString {
    std::string path;
    if (!plat::NativeToWin(plat::ProgramFolder(), path)) return Fail(E_FAIL), CString();
    return CString(path.c_str());
  });
}

CString CIEClass::get_Path() { return get_FullName(); }

long CIEClass::get_HWND() {
  if (!m_hWnd) return Fail(E_HANDLE), 0;
  Done();
  return static_cast<long>(reinterpret_cast<intptr_t>(m_hWnd));
}

long CIEClass::get_ReadyState() {
  if (!m_hWnd) return Fail(E_HANDLE), 0;
  Done();
  // One of three states: uninitialized, loading or complete. The states between are not reported.
  return m_impl->readyState;
}

// ---------------------------------------------------------------- geometry and visibility

CRect CIEClass::PlaceInParent() {
  // Gives the place in the parent's client area, the coordinates MoveWindow takes for a child, so
  // a value read by a getter can be passed back to its setter. Without a parent, screen
  // coordinates stay, which suits a top-level window.
  CRect r;
  GetWindowRect(&r);
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
  return r;
}

long CIEClass::get_Left() { return m_hWnd ? (Done(), PlaceInParent().left) : (Fail(E_HANDLE), 0); }
long CIEClass::get_Top() { return m_hWnd ? (Done(), PlaceInParent().top) : (Fail(E_HANDLE), 0); }
long CIEClass::get_Width() { return m_hWnd ? (Done(), PlaceInParent().Width()) : (Fail(E_HANDLE), 0); }
long CIEClass::get_Height() { return m_hWnd ? (Done(), PlaceInParent().Height()) : (Fail(E_HANDLE), 0); }

// The setters read the whole place and replace one value, so the other three stay as they are.
BOOL CIEClass::put_Left(long v) {
  if (!m_hWnd) return Fail(E_HANDLE);
  const CRect r = PlaceInParent();
  MoveWindow(static_cast<int>(v), r.top, r.Width(), r.Height());
  return Done();
}

BOOL CIEClass::put_Top(long v) {
  if (!m_hWnd) return Fail(E_HANDLE);
  const CRect r = PlaceInParent();
  MoveWindow(r.left, static_cast<int>(v), r.Width(), r.Height());
  return Done();
}

BOOL CIEClass::put_Width(long v) {
  if (!m_hWnd) return Fail(E_HANDLE);
  // Zero is allowed, a negative size is not. The new size reaches the view through OnSize.
  if (v < 0) return Fail(E_INVALIDARG);
  const CRect r = PlaceInParent();
  MoveWindow(r.left, r.top, static_cast<int>(v), r.Height());
  return Done();
}

BOOL CIEClass::put_Height(long v) {
  if (!m_hWnd) return Fail(E_HANDLE);
  if (v < 0) return Fail(E_INVALIDARG);
  const CRect r = PlaceInParent();
  MoveWindow(r.left, r.top, r.Width(), static_cast<int>(v));
  return Done();
}

BOOL CIEClass::get_Visible() {
  if (!m_hWnd) return Fail(E_HANDLE);
  Done();
  // Reads the window's own style bit, so it stays TRUE when only a parent is hidden.
  return (GetStyle() & WS_VISIBLE) != 0;
}

BOOL CIEClass::put_Visible(BOOL v) {
  if (!m_hWnd) return Fail(E_HANDLE);
  ShowWindow(v ? SW_SHOW : SW_HIDE);
  return Done();
}

// ---------------------------------------------------------------- kept properties

#define IE_KEPT_LONG(name)                                    \
  long CIEClass::get_##name() {                               \
    Done();                                                   \
    const auto it = m_longs.find(#name);                      \
    return it == m_longs.end() ? 0 : it->second;              \
  }                                                           \
  BOOL CIEClass::put_##name(long v) {                         \
    return Safe<BOOL>(FALSE, [&]() -> BOOL {                  \
      m_longs[#name] = v;                                     \
      return TRUE;                                            \
    });                                                       \
  }

// The property's name is also its map key: IE_KEPT_BOOL(Silent) makes get_Silent and put_Silent,
// both using "Silent". The value is only stored and read back. put_Silent(5) reads back as TRUE,
// and a property never set reads as FALSE; find, unlike operator[], adds no entry on reading.
#define IE_KEPT_BOOL(name)                                    \
  BOOL CIEClass::get_##name() {                               \
    Done();                                                   \
    const auto it = m_bools.find(#name);                      \
    return it == m_bools.end() ? FALSE : it->second;          \
  }                                                           \
  BOOL CIEClass::put_##name(BOOL v) {                         \
    return Safe<BOOL>(FALSE, [&]() -> BOOL {                  \
      m_bools[#name] = v ? TRUE : FALSE;                      \
      return TRUE;                                            \
    });                                                       \
  }

// ToolBar keeps its number as given, so 3 reads back as 3, where the others are reduced to TRUE or
// FALSE.
IE_KEPT_LONG(ToolBar)
IE_KEPT_BOOL(StatusBar)
IE_KEPT_BOOL(MenuBar)
IE_KEPT_BOOL(FullScreen)
IE_KEPT_BOOL(Offline)
IE_KEPT_BOOL(Silent)
IE_KEPT_BOOL(RegisterAsBrowser)
IE_KEPT_BOOL(RegisterAsDropTarget)
IE_KEPT_BOOL(TheaterMode)
IE_KEPT_BOOL(AddressBar)
IE_KEPT_BOOL(Resizable)

CString CIEClass::get_StatusText() {
  Done();
  return CString(m_statusText.c_str());
}

BOOL CIEClass::put_StatusText(LPCTSTR v) {
  return Safe<BOOL>(FALSE, [&]() -> BOOL {
    // A null text clears the stored one. The text is kept for get_StatusText and not drawn here.
    m_statusText = v ? v : "";
    return TRUE;
  });
}
