// The HTML view's engine side: the web engine's pages, its profile with the
// program's "res:" pages and the picture hook. Built as a module of its own
// that the view loads with its first window (see HtmlViewCore.h).
#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineHttpRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <mutex>

#include "platform/core/GbkText.h"
#include "platform/htmlview/HtmlViewCore.h"

namespace plat::html::detail {
namespace {

// Answers "res:" requests from the program's resource pages. The address is turned into GBK for
// the lookup, and the page found goes back to the engine as UTF-8.
class ResourceScheme : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    // "res:" then the module (a name or a file path) and "/" and the id.
    std::string text = plat::QStringToGbk(QUrl::fromPercentEncoding(job->requestUrl().toEncoded()));
    // Drops the four characters of "res:", so "res:app/12" looks up "app/12". The min keeps a
    // shorter text from making substr throw.
    text = text.substr(std::min<size_t>(text.size(), 4));
    std::string html;
    if (!FindResourcePage(text, html)) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    // The job owns the buffer, so the data lives as long as the engine can read it and goes with
    // the job.
    auto* buffer = new QBuffer(job);
    // The bytes must match the charset named in the reply. A byte that does not decode becomes a
    // replacement character instead of failing the page.
    buffer->setData(plat::GbkToQString(html).toUtf8());
    job->reply("text/html;charset=utf-8", buffer);
  }
};

// Lets the program's hook see each picture address before it is fetched. The hook may refuse it,
// rewrite it in place or leave it; other kinds of request pass untouched.
class PictureInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeImage) return;
    const PictureHook hook = CurrentPictureHook();
    if (!hook) return;
    const std::string before = plat::QStringToGbk(info.requestUrl().toString());
    std::string url = before;
    if (!hook(url)) {
      info.block(true);
      return;
    }
    // Compares the GBK text before and after the hook, not the original URL, so an address that
    // changes merely by the conversion is not redirected.
    if (url != before) info.redirect(QUrl(plat::GbkToQString(url)));
  }
};

std::once_flag g_engineOnce;
ResourceScheme* g_scheme = nullptr;
PictureInterceptor* g_interceptor = nullptr;

// Returns the default profile and sets it up on the first call only. The handler and the
// interceptor are children of the profile, which therefore owns them; the two globals are plain
// pointers.
QWebEngineProfile* Profile() {
  std::call_once(g_engineOnce, [] {
    // The first view starts the engine: the scheme must be known before.
    QWebEngineUrlScheme scheme("res");
    // Path syntax has no host part: all that follows "res:" is path, so a module's name or file
    // path is not parsed as a host.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // The program's pages may show the program's pictures (file: addresses).
    scheme.setFlags(QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    QWebEngineProfile* p = QWebEngineProfile::defaultProfile();
    g_scheme = new ResourceScheme(p);
    g_interceptor = new PictureInterceptor(p);
    p->installUrlSchemeHandler("res", g_scheme);
    p->setUrlRequestInterceptor(g_interceptor);
  });
  return QWebEngineProfile::defaultProfile();
}

// Takes the address a new window of the page would show and hands it to the
// desktop shell, then goes.
class ShellPage : public QWebEnginePage {
 public:
  explicit ShellPage(QWebEngineProfile* profile) : QWebEnginePage(profile) {}

 protected:
  // Always refuses, so the page itself never loads anything; the address only passes through to
  // the shell.
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    // deleteLater waits for the event loop, and another request may come before it runs; the flag
    // keeps the shell from opening twice.
    if (!done_) {
      done_ = true;
      OpenInShell(plat::QStringToGbk(url.toString()));
      deleteLater();
    }
    return false;
  }

 private:
  bool done_ = false;
};

// The page the view shows, driven by the core through EnginePage and reporting back to it. It
// holds the core weakly, so engine callbacks that come after the core has gone find nothing and
// end there.
class Page : public QWebEnginePage, public EnginePage {
 public:
  Page(QWebEngineProfile* profile, std::weak_ptr<ViewCore> core, QWebEngineView* view)
      : QWebEnginePage(profile, view), core_(std::move(core)), view_(view) {}

  QObject* Object() override { return this; }
  void RunJavaScript(const QString& js, bool mainWorld, std::function<void(const QVariant&)> done) override {
    // The application world is where the helper script lives; scripts run there share its names
    // but not those of the page's own scripts, which are in the main world.
    const quint32 world = mainWorld ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld;
    // An empty function is not passed on; the overload without a callback is used instead.
    if (done) {
      runJavaScript(js, world, done);
    } else {
      runJavaScript(js, world);
    }
  }
  void Load(const QUrl& url) override { load(url); }
  void LoadWithHeaders(const QUrl& url, const std::vector<std::pair<QByteArray, QByteArray>>& headers) override {
    QWebEngineHttpRequest request(url);
    for (const auto& [name, value] : headers) request.setHeader(name, value);
    load(request);
  }
  void SetScrollBarsShown(bool on) override { settings()->setAttribute(QWebEngineSettings::ShowScrollBars, on); }
  QUrl Url() const override { return url(); }
  void SetScriptsEnabled(bool on) override { settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, on); }
  void Detach() override {
    // view_ turns null by itself when the view is destroyed, so detaching after that does nothing.
    if (view_) view_->setPage(nullptr);
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    auto c = core_.lock();
    if (!c) return false;
    ViewCore::PageCall call(c.get());
    return c->OnNavigationRequest(url, isMainFrame);
  }
  // Null cancels the window. Otherwise the engine gets a ShellPage and navigates it to the new
  // address, and that request is what sends the address to the shell.
  QWebEnginePage* createWindow(WebWindowType) override {
    auto c = core_.lock();
    if (!c) return nullptr;
    ViewCore::PageCall call(c.get());
    if (c->NewWindowCancelled()) return nullptr;
    auto* p = new ShellPage(profile());
    // Removes the page if no navigation ever arrives, as with a window opened without an address.
    // With p as the timer's context, the call is dropped when the page has already gone.
    QTimer::singleShot(kSyncWaitMs, p, [p] { p->deleteLater(); });
    return p;
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
    // Console messages carry the helper's reports: Token() followed by a JSON object with the
    // address in "u" and the target in "t". Other messages are dropped, and a missing field or
    // broken JSON gives empty strings.
    if (!message.startsWith(Token())) return;
    const QJsonObject o = QJsonDocument::fromJson(message.mid(Token().size()).toUtf8()).object();
    std::weak_ptr<ViewCore> weak = core_;
    const QString url = o.value(QLatin1String("u")).toString();
    const QString target = o.value(QLatin1String("t")).toString();
    // A click is the user's: taken up from the event queue like any input.
    PostWhenNoWait([weak, url, target] {
      // Locked again when the posted call runs, as the core may go while it waits in the queue.
      if (auto c = weak.lock()) c->OnLinkClicked(url, target);
    });
  }

 private:
  std::weak_ptr<ViewCore> core_;
  QPointer<QWebEngineView> view_;
};

// Builds the view and its page, and gives both to the core only after settings, helper script and
// signal are in place, so the core cannot start a load before them. The view owns the page.
QWidget* CreateView(QWidget* parent, const std::shared_ptr<ViewCore>& core) {
  QWebEngineProfile* profile = Profile();
  auto* view = new QWebEngineView(parent);
  auto* page = new Page(profile, core, view);
  QWebEngineSettings* s = page->settings();
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, core->scriptsOn);
  // The host flag says no scroll bars, so the attribute is on only when the flag is clear.
  s->setAttribute(QWebEngineSettings::ShowScrollBars, (core->hostFlags & DOCHOSTUIFLAG_SCROLL_NO) == 0);
  s->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
  QWebEngineScript helper;
  helper.setName(QStringLiteral("kit"));
  helper.setSourceCode(Bootstrap());
  // Runs before the page's own scripts, in a world apart from them, so the helper is ready early
  // and page code cannot overwrite its names.
  helper.setInjectionPoint(QWebEngineScript::DocumentCreation);
  helper.setWorldId(QWebEngineScript::ApplicationWorld);
  helper.setRunsOnSubFrames(false);
  page->scripts().insert(helper);
  view->setPage(page);
  view->setContextMenuPolicy(Qt::NoContextMenu);
  std::weak_ptr<ViewCore> weak = core;
  // The weak capture keeps the connection from holding the core alive, and page as the context
  // ends the connection with the page.
  QObject::connect(page, &QWebEnginePage::loadFinished, page, [weak](bool ok) {
    if (auto c = weak.lock()) c->OnLoadFinished(ok);
  });
  core->view = view;
  core->SetPage(page);
  return view;
}

const EngineApi kApi = {&CreateView};

}  // namespace
}  // namespace plat::html::detail

// The C linkage keeps the name unmangled and the visibility exports it, so the module's loader can
// find it by name. The table is static: its pointer holds as long as the module stays loaded.
extern "C" __attribute__((visibility("default"))) const plat::html::detail::EngineApi* plat_html_engine_api() {
  return &plat::html::detail::kApi;
}
