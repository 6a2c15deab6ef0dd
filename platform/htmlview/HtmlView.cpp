#include "platform/htmlview/HtmlView.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/core/GbkText.h"
#include "platform/htmlview/HtmlViewCore.h"
#include "platform/sys/Path.h"
#include "platform/ui/Shell.h"

namespace plat::html {
namespace {

using detail::kSyncWaitMs;

// Calls with a result waiting now (UI thread). A read asked from a handler
// that such a wait runs waits for its own answer in a loop of its own; the
// engine answers in the order asked, so the outer read's answer is in by
// then and its loop ends as soon as the inner one returns. The view's own
// notifications wait until no read is open, so that a window never sees its
// page complete in the middle of one of its own reads.
int g_waiting = 0;

QString Q(LPCTSTR gbk) { return gbk ? plat::GbkToQString(gbk) : QString(); }
CString G(const QString& s) { return CString(plat::QStringToGbk(s).c_str()); }

// A JavaScript literal of a text (JSON is a subset of it).
QString Js(const QString& s) {
  const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(a.mid(1, a.size() - 2));
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whether `s` starts with a URL scheme ("http:", "res:"); a single letter
// before the colon is a drive, not a scheme.
bool HasScheme(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
    ++i;
  return i >= 2 && i < s.size() && s[i] == ':' && std::isalpha(static_cast<unsigned char>(s[0]));
}

// ---------------------------------------------------------------- resources

struct Registry {
  std::mutex mu;
  std::map<std::pair<std::string, UINT>, std::string> pages;  // (lower-case module, id) -> GBK html
  PictureHook pictureHook;
};

Registry& Reg() {
  static Registry* r = new Registry;  // lives to the end of the process
  return *r;
}

// "libSallivo.so", "/opt/x/libSallivo.so", "C:\x\Sallivo.dll", "Sallivo" -> "sallivo".
std::string ModuleKey(std::string m) {
  const size_t slash = m.find_last_of("/\\");
  bool file = slash != std::string::npos;
  if (file) m = m.substr(slash + 1);
  std::string lower = Lower(m);
  for (const char* ext : {".so", ".dll", ".exe"}) {
    const size_t n = std::char_traits<char>::length(ext);
    if (lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0) {
      lower.resize(lower.size() - n);
      file = true;
      break;
    }
  }
  // A library's file is "lib" and its name.
  if (file && lower.size() > 3 && lower.compare(0, 3, "lib") == 0) lower = lower.substr(3);
  return lower;
}

}  // namespace

namespace detail {

void PostWhenNoWait(std::function<void()> fn) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [fn = std::move(fn)]() mutable {
        if (g_waiting > 0) {
          QTimer::singleShot(5, QCoreApplication::instance(), [fn = std::move(fn)]() mutable { PostWhenNoWait(std::move(fn)); });
        } else {
          fn();
        }
      },
      Qt::QueuedConnection);
}

const QString& Token() {
  static const QString t = QStringLiteral("\x01kit%1:").arg(QRandomGenerator::system()->generate64(), 0, 16);
  return t;
}

// The helper keeps a table of the elements handed out (by numbers the view
// chooses, never reused), and the link clicks, which it takes over so that the
// view sees each address exactly as the page wrote it.
QString Bootstrap() {
  return QStringLiteral(R"JS((function(){
if (window.__kit) return;
var k = {els: new Map()};
k.put = function(i, e){ if (!e) { k.els.delete(i); return 0; } k.els.set(i, e); return 1; };
k.putAll = function(base, list){ for (var j = 0; j < list.length; j++) k.els.set(base + j, list[j]); return list.length; };
k.el = function(i){ return k.els.get(i); };
k.del = function(ids){ for (var j = 0; j < ids.length; j++) k.els.delete(ids[j]); };
k.click = function(ev){
  if (ev.defaultPrevented || ev.button !== 0 || !ev.target || !ev.target.closest) return;
  var a = ev.target.closest('a[href],area[href]');
  if (!a) return;
  var raw = a.getAttribute('href').trim();
  if (raw === '' || raw.charAt(0) === '#' || /^javascript:/i.test(raw)) return;
  ev.preventDefault();
  var abs = /^[a-zA-Z][a-zA-Z0-9+.\-]+:/.test(raw) ? raw : a.href;
  console.log(%1 + JSON.stringify({u: abs, t: a.getAttribute('target') || ''}));
};
k.listen = function(){ window.removeEventListener('click', k.click, true); window.addEventListener('click', k.click, true); };
window.__kit = k;
k.listen();
})();)JS")
      .arg(Js(Token()));
}

bool IsShownScheme(const QString& scheme) {
  static const char* const kShown[] = {"http", "https", "file", "res", "about", "data", "blob", "ftp"};
  for (const char* s : kShown) {
    if (scheme.compare(QLatin1String(s), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

void OpenInShell(const std::string& url) { ShellExecute(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL); }

bool FindResourcePage(const std::string& address, std::string& html) {
  std::string text = address;
  while (!text.empty() && (text.front() == '/' || text.front() == '\\')) text.erase(0, 1);
  const size_t cut = text.find_last_of('/');
  if (cut == std::string::npos) return false;
  const std::string idText = text.substr(cut + 1);
  if (idText.empty() || idText.find_first_not_of("0123456789") != std::string::npos || idText.size() > 9) return false;
  const UINT id = static_cast<UINT>(std::stoul(idText));
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mu);
  const auto it = r.pages.find({ModuleKey(text.substr(0, cut)), id});
  if (it == r.pages.end()) return false;
  html = it->second;
  return true;
}

PictureHook CurrentPictureHook() {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mu);
  return r.pictureHook;
}

namespace {

// The engine module lies beside this library.
std::string EngineModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&EngineModulePath), &info) && info.dli_fname) {
    std::string own = info.dli_fname;
    const size_t slash = own.find_last_of('/');
    if (slash != std::string::npos) return own.substr(0, slash + 1) + "libplat_html_engine.so";
  }
  return "libplat_html_engine.so";
}

// The web engine wants the windows' GL contexts shared, which is only set
// before the application object is made: done as this library loads, though
// the engine itself comes later.
const bool g_sharedContexts = [] {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  return true;
}();

}  // namespace

const EngineApi* Engine() {
  static const EngineApi* api = [] () -> const EngineApi* {
    const std::string path = EngineModulePath();
    // Never unloaded: the engine's pages and profile live to the end.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      std::fprintf(stderr, "HTML view: cannot load the web engine (%s)\n", dlerror());
      return nullptr;
    }
    using Entry = const EngineApi* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(module, "plat_html_engine_api"));
    return entry ? entry() : nullptr;
  }();
  return api;
}

QString ViewCore::TakeReleases() {
  if (released.empty()) return QString();
  QJsonArray ids;
  for (int id : released) ids.append(id);
  released.clear();
  return QStringLiteral("__kit.del(%1);").arg(QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact)));
}

CHtmlElement ViewCore::Element(int id, int found) {
  auto ref = std::make_shared<ElementRef>();
  ref->core = weak_from_this();
  ref->id = id;
  ref->found = found;
  return CHtmlElement(ref);
}

std::vector<CHtmlElement> ViewCore::Lookup(const QString& lookup) {
  std::vector<CHtmlElement> out;
  if (!Page() || !hasDocument) return out;
  const int base = nextId;
  const QVariant r = RunSync(QStringLiteral("(function(base){var k=window.__kit;if(!k)return 0;return %1;})(%2)")
                                 .arg(lookup)
                                 .arg(base));
  const int n = r.isValid() ? r.toInt() : 0;
  if (n <= 0) return out;
  nextId = base + n;
  for (int i = 0; i < n; ++i) out.push_back(Element(base + i, 1));
  return out;
}

CHtmlElement ViewCore::LookupOne(const QString& lookup) {
  if (!Page() || !hasDocument) return CHtmlElement();
  const int id = nextId++;
  RunAsync(QStringLiteral("(function(id){var k=window.__kit;if(k)%1;})(%2)").arg(lookup).arg(id));
  return Element(id, -1);
}

bool ViewCore::NewWindowCancelled() {
  if (!owner) return true;
  BOOL cancel = FALSE;
  owner->OnNewWindow2(&cancel);
  return cancel != FALSE;
}

ElementRef::~ElementRef() {
  if (auto c = core.lock()) c->released.push_back(id);
}

void ViewCore::RunAsync(const QString& js, bool pageWorld) {
  EnginePage* page = Page();
  if (!page) return;
  if (!pageWorld) {
    page->RunJavaScript(QStringLiteral("try{%1%2}catch(e){}").arg(TakeReleases(), js), false);
    return;
  }
  // A script of the caller's: with the page's scripts when they run, else in
  // the helper's world (the same document). Both keep the order of the calls.
  if (!released.empty()) RunAsync(QString());
  page->RunJavaScript(js, scriptsOn);
}

QVariant ViewCore::RunSync(const QString& js, bool pageWorld) {
  // A handler run by the wait may let the view go: the core stays for the
  // rest of this call.
  const std::shared_ptr<ViewCore> self = shared_from_this();
  EnginePage* page = Page();
  lastReadFailed = true;
  if (!page) return QVariant();
  struct Answer {
    bool done = false;
    QVariant value;
  };
  auto answer = std::make_shared<Answer>();
  // A caller's script runs beside the page's own scripts when they are on;
  // the handles let go ride along in the helper's world first.
  if (pageWorld && !released.empty()) RunAsync(QString());
  const QString wrapped = pageWorld ? QStringLiteral("(function(){try{return %1;}catch(e){return null;}})()").arg(js)
                                    : QStringLiteral("(function(){try{%1return %2;}catch(e){return null;}})()").arg(TakeReleases(), js);
  page->RunJavaScript(wrapped, pageWorld && scriptsOn, [answer](const QVariant& v) {
                        answer->done = true;
                        answer->value = v;
                      });
  if (!answer->done) {
    QElapsedTimer waited;
    waited.start();
    QTimer bound;  // wakes the wait when the page keeps silent
    bound.setSingleShot(true);
    bound.start(kSyncWaitMs);
    ++g_waiting;
    // Posted events are sent from here, not only when the event loop gets to
    // them: the engine hands its answers over through events posted to it,
    // and the main loop holds those back while a handler of an event it is
    // sending waits in here, so a read asked from inside another read's wait
    // would otherwise stall until the bound.
    while (!answer->done && pageObject && waited.elapsed() < kSyncWaitMs) {
      QCoreApplication::sendPostedEvents();
      if (answer->done || !pageObject) break;
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    --g_waiting;
  }
  lastReadFailed = !answer->done;
  if (!answer->done) std::fprintf(stderr, "HTML view: a read of the document got no answer\n");
  return answer->done ? answer->value : QVariant();
}

void ViewCore::OnLinkClicked(const QString& url, const QString& target) {
  if (!owner || url.isEmpty()) return;
  const std::string gbk = plat::QStringToGbk(url);
  const QString t = target.toLower();
  if (!t.isEmpty() && t != QLatin1String("_self") && t != QLatin1String("_top") && t != QLatin1String("_parent")) {
    if (!NewWindowCancelled()) OpenInShell(gbk);
    return;
  }
  BOOL cancel = FALSE;
  owner->OnBeforeNavigate2(gbk.c_str(), &cancel);
  if (cancel || !Page()) return;
  const QUrl u(url);
  if (!u.isValid() || !IsShownScheme(u.scheme())) {
    OpenInShell(gbk);
    return;
  }
  approveNext = true;
  Page()->Load(u);
}

bool ViewCore::OnNavigationRequest(const QUrl& url, bool mainFrame) {
  if (!mainFrame) return true;
  if (approveNext) {
    approveNext = false;
    navigationPending = true;
    return true;
  }
  if (!owner) return false;
  const std::string gbk = plat::QStringToGbk(url.toString());
  BOOL cancel = FALSE;
  owner->OnBeforeNavigate2(gbk.c_str(), &cancel);
  if (cancel) return false;
  if (!IsShownScheme(url.scheme())) {
    OpenInShell(gbk);
    return false;
  }
  navigationPending = true;
  return true;
}

void ViewCore::OnLoadFinished(bool ok) {
  // A document write also ends in a "load finished" of the engine, and a
  // cancelled navigation in a failed one: only a navigation that loaded counts.
  if (!ok || !navigationPending || !Page()) return;
  navigationPending = false;
  hasDocument = true;
  const std::string url = plat::QStringToGbk(Page()->Url().toString());
  std::weak_ptr<ViewCore> weak = weak_from_this();
  const int gen = generation;
  // Posted, so the owner sees it after what it is doing now; dropped when the
  // window has gone (or was made anew) meanwhile.
  PostWhenNoWait([weak, gen, url] {
    auto c = weak.lock();
    if (!c || !c->owner || c->generation != gen || !c->Page()) return;
    if (c->navigateSink) {
      // A copy: the sink may detach itself.
      auto sink = c->navigateSink;
      sink(CString(url.c_str()));
      c = weak.lock();
      if (!c || !c->owner || c->generation != gen || !c->Page()) return;
    }
    c->owner->OnDownloadComplete();
    c = weak.lock();
    if (!c || !c->owner || c->generation != gen || !c->Page()) return;
    c->owner->OnDocumentComplete(url.c_str());
  });
}

}  // namespace detail

// ---------------------------------------------------------------- mapping

std::string MapPictureSource(const std::string& source) {
  std::string path;
  if (StartsWithNoCase(source, "file:")) {
    path = source.substr(5);
    if (path.size() >= 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\')) path.erase(0, 2);
    // "file:///x" leaves "/x", "file://\x" leaves "\x": both rooted.
  } else if (!HasScheme(source) && (source.find('\\') != std::string::npos || (!source.empty() && source[0] == '/'))) {
    path = source;
  } else {
    return source;
  }
  std::string native;
  if (path.empty() || !plat::NativePath(path, native)) return source;
  return QUrl::fromLocalFile(QString::fromUtf8(native.c_str())).toString(QUrl::FullyEncoded).toStdString();
}

std::string MapPictureSources(const std::string& html) {
  std::string out;
  out.reserve(html.size());
  const size_t n = html.size();
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; };
  size_t i = 0;
  while (i < n) {
    // GBK trail bytes are 0x40 and above: none of the bytes looked at here.
    if (html[i] != '<' || i + 1 >= n || !std::isalpha(static_cast<unsigned char>(html[i + 1]))) {
      out += html[i++];
      continue;
    }
    size_t j = i + 1;
    while (j < n && !isSpace(html[j]) && html[j] != '>' && html[j] != '/') ++j;
    out.append(html, i, j - i);
    // Attributes up to the end of the tag.
    while (j < n && html[j] != '>') {
      if (isSpace(html[j]) || html[j] == '/') {
        out += html[j++];
        continue;
      }
      const size_t nameStart = j;
      while (j < n && !isSpace(html[j]) && html[j] != '=' && html[j] != '>') ++j;
      const std::string name = Lower(html.substr(nameStart, j - nameStart));
      out.append(html, nameStart, j - nameStart);
      size_t k = j;
      while (k < n && isSpace(html[k])) ++k;
      if (k >= n || html[k] != '=') continue;
      ++k;
      while (k < n && isSpace(html[k])) ++k;
      out.append(html, j, k - j);
      j = k;
      if (j >= n) break;
      char quote = 0;
      if (html[j] == '"' || html[j] == '\'') quote = html[j++];
      const size_t valueStart = j;
      if (quote) {
        while (j < n && html[j] != quote) ++j;
      } else {
        while (j < n && !isSpace(html[j]) && html[j] != '>') ++j;
      }
      const std::string value = html.substr(valueStart, j - valueStart);
      if (quote) out += quote;
      out += (name == "src" || name == "background") ? MapPictureSource(value) : value;
      if (quote && j < n) out += html[j++];
    }
    if (j < n) out += html[j++];
    i = j;
  }
  return out;
}

void RegisterResourcePage(const std::string& module, UINT id, const std::string& html) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mu);
  r.pages[{ModuleKey(module), id}] = html;
}

std::string ResourcePageUrl(const std::string& module, UINT id) { return "res://" + module + "/" + std::to_string(id); }

void SetPictureHook(PictureHook hook) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mu);
  r.pictureHook = std::move(hook);
}

}  // namespace plat::html

using plat::html::Js;
using plat::html::detail::ViewCore;

// ---------------------------------------------------------------- CHtmlElement

CHtmlElement::CHtmlElement() = default;
CHtmlElement::~CHtmlElement() = default;
CHtmlElement::CHtmlElement(const CHtmlElement&) = default;
CHtmlElement& CHtmlElement::operator=(const CHtmlElement&) = default;
CHtmlElement::CHtmlElement(std::shared_ptr<plat::html::detail::ElementRef> ref) : m_ref(std::move(ref)) {}

namespace {

std::shared_ptr<ViewCore> CoreOf(const std::shared_ptr<plat::html::detail::ElementRef>& ref) {
  return ref ? ref->core.lock() : nullptr;
}

QString El(int id) { return QStringLiteral("__kit.el(%1)").arg(id); }

// A property or call of the element that answers a text.
CString ReadText(const std::shared_ptr<plat::html::detail::ElementRef>& ref, const QString& expr) {
  if (ref) ref->failed = true;
  auto c = CoreOf(ref);
  if (!c) return CString();
  const QVariant v = c->RunSync(QStringLiteral("(function(e){if(!e)return null;var r=%1;return r===null||r===undefined?null:String(r);})(%2)")
                                    .arg(expr, El(ref->id)));
  ref->failed = c->lastReadFailed;
  return v.userType() == QMetaType::QString ? plat::html::G(v.toString()) : CString();
}

void Change(const std::shared_ptr<plat::html::detail::ElementRef>& ref, const QString& statement) {
  auto c = CoreOf(ref);
  if (c) c->RunAsync(QStringLiteral("(function(e){if(e){%1;}})(%2)").arg(statement, El(ref->id)));
}

}  // namespace

bool CHtmlElement::IsNull() const {
  if (!m_ref) return true;
  if (m_ref->found < 0) {
    auto c = CoreOf(m_ref);
    const QVariant v = c ? c->RunSync(QStringLiteral("__kit.el(%1)?1:0").arg(m_ref->id)) : QVariant();
    m_ref->failed = !c || c->lastReadFailed;
    // A view that has gone cannot answer: then there is nothing, for good.
    m_ref->found = v.isValid() && v.toInt() == 1 ? 1 : 0;
  }
  return m_ref->found == 0;
}

BOOL CHtmlElement::ReadFailed() const { return m_ref && m_ref->failed ? TRUE : FALSE; }

CString CHtmlElement::GetTagName() const { return ReadText(m_ref, QStringLiteral("e.tagName.toUpperCase()")); }
CString CHtmlElement::GetId() const { return ReadText(m_ref, QStringLiteral("e.id")); }

BOOL CHtmlElement::GetAttribute(LPCTSTR name, CString& value) const {
  value = CString();
  if (m_ref) m_ref->failed = true;
  auto c = CoreOf(m_ref);
  if (!c || !name) return FALSE;
  const QVariant v = c->RunSync(QStringLiteral("(function(e){return e?e.getAttribute(%1):null;})(%2)")
                                    .arg(Js(plat::html::Q(name)), El(m_ref->id)));
  m_ref->failed = c->lastReadFailed;
  if (v.userType() != QMetaType::QString) return FALSE;
  value = plat::html::G(v.toString());
  return TRUE;
}

CString CHtmlElement::GetAttribute(LPCTSTR name) const {
  CString v;
  GetAttribute(name, v);
  return v;
}

void CHtmlElement::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!name) return;
  const std::string n = plat::html::Lower(name);
  std::string v = value ? value : "";
  if (n == "src" || n == "background") v = plat::html::MapPictureSource(v);
  Change(m_ref, QStringLiteral("e.setAttribute(%1,%2)").arg(Js(plat::html::Q(name)), Js(plat::GbkToQString(v))));
}

void CHtmlElement::RemoveAttribute(LPCTSTR name) {
  if (name) Change(m_ref, QStringLiteral("e.removeAttribute(%1)").arg(Js(plat::html::Q(name))));
}

CString CHtmlElement::GetInnerHTML() const { return ReadText(m_ref, QStringLiteral("e.innerHTML")); }
CString CHtmlElement::GetOuterHTML() const { return ReadText(m_ref, QStringLiteral("e.outerHTML")); }
CString CHtmlElement::GetInnerText() const { return ReadText(m_ref, QStringLiteral("e.innerText")); }

void CHtmlElement::SetInnerHTML(LPCTSTR html) {
  const std::string h = plat::html::MapPictureSources(html ? html : "");
  Change(m_ref, QStringLiteral("e.innerHTML=%1").arg(Js(plat::GbkToQString(h))));
}

BOOL CHtmlElement::InsertAdjacentHTML(LPCTSTR where, LPCTSTR html) {
  const std::string w = plat::html::Lower(where ? where : "");
  if (w != "beforebegin" && w != "afterbegin" && w != "beforeend" && w != "afterend") return FALSE;
  const std::string h = plat::html::MapPictureSources(html ? html : "");
  Change(m_ref, QStringLiteral("e.insertAdjacentHTML('%1',%2)").arg(QString::fromLatin1(w.c_str()), Js(plat::GbkToQString(h))));
  return TRUE;
}

void CHtmlElement::SetStyle(LPCTSTR property, LPCTSTR value) {
  if (!property) return;
  const QString p = Js(plat::html::Q(property));
  const QString v = Js(plat::html::Q(value ? value : ""));
  Change(m_ref, QStringLiteral("if(%1.indexOf('-')>=0)e.style.setProperty(%1,%2);else e.style[%1]=%2").arg(p, v));
}

// ---------------------------------------------------------------- CHtmlDocument

void CHtmlDocument::Open() { m_core->RunAsync(QStringLiteral("document.open();__kit.listen()")); }

void CHtmlDocument::Write(LPCTSTR html) {
  const std::string h = plat::html::MapPictureSources(html ? html : "");
  // Opening a document drops every listener, the helper's too.
  m_core->RunAsync(QStringLiteral("document.write(%1);__kit.listen()").arg(Js(plat::GbkToQString(h))));
}

void CHtmlDocument::Close() { m_core->RunAsync(QStringLiteral("document.close();__kit.listen()")); }

void CHtmlDocument::Clear() {}

CHtmlElement CHtmlDocument::GetElementById(LPCTSTR id) {
  return m_core->LookupOne(QStringLiteral("k.put(id,document.getElementById(%1))").arg(Js(plat::html::Q(id))));
}

std::vector<CHtmlElement> CHtmlDocument::GetElementsByTagName(LPCTSTR tag) {
  return m_core->Lookup(QStringLiteral("k.putAll(base,document.getElementsByTagName(%1))").arg(Js(plat::html::Q(tag))));
}

std::vector<CHtmlElement> CHtmlDocument::GetAll() {
  return m_core->Lookup(QStringLiteral("k.putAll(base,document.getElementsByTagName('*'))"));
}

CHtmlElement CHtmlDocument::FindElement(LPCTSTR tag, LPCTSTR id) {
  return m_core->LookupOne(
      QStringLiteral("k.put(id,Array.prototype.find.call(document.getElementsByTagName('*'),"
                     "function(e){return e.tagName.toUpperCase()===%1&&e.id===%2;}))")
          .arg(Js(plat::html::Q(tag)), Js(plat::html::Q(id))));
}

CHtmlElement CHtmlDocument::GetBody() { return m_core->LookupOne(QStringLiteral("k.put(id,document.body)")); }

CHtmlElement CHtmlDocument::ElementFromPoint(int x, int y) {
  return m_core->LookupOne(QStringLiteral("k.put(id,document.elementFromPoint(%1,%2))").arg(x).arg(y));
}

BOOL CHtmlDocument::ExecCommand(LPCTSTR command, BOOL bShowUI, LPCTSTR value) {
  if (!command || !m_core->hasDocument) return FALSE;
  const QVariant r = m_core->RunSync(QStringLiteral("document.execCommand(%1,%2,%3)")
                                         .arg(Js(plat::html::Q(command)), bShowUI ? QStringLiteral("true") : QStringLiteral("false"),
                                              value ? Js(plat::html::Q(value)) : QStringLiteral("undefined")));
  return r.toBool() ? TRUE : FALSE;
}

BOOL CHtmlDocument::ExecScript(LPCTSTR code, LPCTSTR language) {
  const std::string lang = plat::html::Lower(language ? language : "");
  if (!lang.empty() && lang != "javascript" && lang != "jscript") return FALSE;
  if (!code || !m_core->Page()) return FALSE;
  m_core->RunAsync(plat::html::Q(code), true);
  return TRUE;
}

BOOL CHtmlDocument::ReadFailed() const { return m_core->lastReadFailed ? TRUE : FALSE; }

BOOL CHtmlDocument::ExecScript(LPCTSTR code, LPCTSTR language, CString& value) {
  value = CString();
  const std::string lang = plat::html::Lower(language ? language : "");
  if (!lang.empty() && lang != "javascript" && lang != "jscript") return FALSE;
  if (!code || !m_core->Page()) return FALSE;
  // Evaluated in the global scope, so the script's own declarations stay
  // for the page as with the other form.
  const QVariant v = m_core->RunSync(
      QStringLiteral("(function(r){return r===undefined||r===null?null:String(r);})((0,eval)(%1))").arg(Js(plat::html::Q(code))),
      true);
  if (m_core->lastReadFailed) return FALSE;
  if (v.userType() == QMetaType::QString) value = plat::html::G(v.toString());
  return TRUE;
}

CString CHtmlDocument::GetURL() {
  return m_core->Page() ? plat::html::G(m_core->Page()->Url().toString()) : CString();
}

// ---------------------------------------------------------------- CHtmlView

CHtmlView::CHtmlView() : m_core(std::make_shared<ViewCore>()), m_document(new CHtmlDocument(m_core)) {
  m_core->owner = this;
}

CHtmlView::~CHtmlView() {
  m_core->owner = nullptr;
  DestroyWindow();
}

QWidget* CHtmlView::CreateWidget(QWidget* parent) {
  m_core->hasDocument = false;
  m_core->navigationPending = false;
  m_core->approveNext = false;
  ++m_core->generation;
  const plat::html::detail::EngineApi* engine = plat::html::detail::Engine();
  // Without the engine the window is there and shows nothing; every
  // operation of the view does nothing then.
  if (!engine) return new QWidget(parent);
  return engine->createView(parent, m_core);
}

void CHtmlView::OnWindowReleased() {
  m_core->hasDocument = false;
  m_core->navigationPending = false;
  m_core->released.clear();
  // The page goes with the window, not later with the widget: the engine
  // wants every page gone before its profile, at the latest when the
  // program ends.
  if (m_core->Page()) m_core->Page()->Detach();
  if (m_core->pageObject && m_core->inPageCalls > 0) {
    m_core->pageObject->deleteLater();
  } else {
    delete m_core->pageObject.data();
  }
  m_core->SetPage(nullptr);
  m_core->view = nullptr;
}

BOOL CHtmlView::Navigate(LPCTSTR lpszURL) {
  if (!m_core->Page() || !lpszURL || !*lpszURL) return FALSE;
  std::string url = lpszURL;
  // A path or a file: address is a file of the system.
  const std::string mapped = plat::html::MapPictureSource(url);
  QUrl u(plat::GbkToQString(mapped));
  if (!u.isValid()) return FALSE;
  m_core->Page()->Load(u);
  return TRUE;
}

BOOL CHtmlView::Navigate(LPCTSTR lpszURL, LPCTSTR lpszHeaders) {
  if (!lpszHeaders || !*lpszHeaders) return Navigate(lpszURL);
  if (!m_core->Page() || !lpszURL || !*lpszURL) return FALSE;
  const QUrl u(plat::GbkToQString(plat::html::MapPictureSource(lpszURL)));
  if (!u.isValid()) return FALSE;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  const std::string text = lpszHeaders;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size() : value.find_first_not_of(" \t"));
    headers.emplace_back(QByteArray::fromStdString(line.substr(0, colon)), QByteArray::fromStdString(value));
  }
  m_core->Page()->LoadWithHeaders(u, headers);
  return TRUE;
}

long CHtmlView::GetReadyState() const {
  if (!m_core->Page()) return READYSTATE_UNINITIALIZED;
  if (m_core->navigationPending) return READYSTATE_LOADING;
  return m_core->hasDocument ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED;
}

void CHtmlView::SetNavigateCompleteSink(std::function<void(const CString&)> sink) { m_core->navigateSink = std::move(sink); }

void CHtmlView::SetHostFlags(DWORD flags) {
  m_core->hostFlags = flags;
  if (m_core->Page()) m_core->Page()->SetScrollBarsShown((flags & DOCHOSTUIFLAG_SCROLL_NO) == 0);
}

DWORD CHtmlView::GetHostFlags() const { return m_core->hostFlags; }

CHtmlDocument* CHtmlView::GetHtmlDocument() { return m_core->Page() && m_core->hasDocument ? m_document.get() : nullptr; }

CString CHtmlView::GetLocationURL() const {
  return m_core->Page() ? plat::html::G(m_core->Page()->Url().toString()) : CString();
}

void CHtmlView::SetScriptsEnabled(BOOL bEnable) {
  m_core->scriptsOn = bEnable != FALSE;
  if (m_core->Page()) m_core->Page()->SetScriptsEnabled(m_core->scriptsOn);
}

BOOL CHtmlView::GetScriptsEnabled() const { return m_core->scriptsOn ? TRUE : FALSE; }

void CHtmlView::ScrollToEnd() {
  m_core->RunAsync(QStringLiteral(
      "var d=document.scrollingElement||document.documentElement||document.body;if(d)window.scrollTo(0,d.scrollHeight)"));
}

void CHtmlView::OnBeforeNavigate2(LPCTSTR, BOOL*) {}
void CHtmlView::OnNewWindow2(BOOL*) {}
void CHtmlView::OnDownloadComplete() {}
void CHtmlView::OnDocumentComplete(LPCTSTR) {}
