// The HTML view's inside, shared by the view (libplat_html) and the engine
// module (libplat_html_engine), which the view loads when it makes its first
// window. Programs that link the view but never show a page so never load the
// web engine and its libraries; starting them stays quick.
// Not for use outside platform/htmlview.
#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/htmlview/HtmlView.h"

namespace plat::html::detail {

struct ViewCore;

// How long a call with a result waits for the page at most.
constexpr int kSyncWaitMs = 10000;

// Runs `fn` from the event queue once no call with a result is open.
void PostWhenNoWait(std::function<void()> fn);
// A private mark of the messages the view's own script sends to the view.
const QString& Token();
// The view's helper script, run apart from the page's scripts in every new
// document.
QString Bootstrap();
// The program's page registered for "res:" then `address` (module and id),
// false when there is none.
bool FindResourcePage(const std::string& address, std::string& html);
// The picture hook set now (empty when none).
PictureHook CurrentPictureHook();
void OpenInShell(const std::string& url);
// Whether the view shows addresses of this scheme itself.
bool IsShownScheme(const QString& scheme);

// One page of the engine, as the view uses it. It is also a QObject (the
// engine's page), whose lifetime ViewCore follows.
class EnginePage {
 public:
  virtual ~EnginePage() = default;
  virtual QObject* Object() = 0;
  // In the page's own world or in the helper's; `done` (if any) gets the result.
  virtual void RunJavaScript(const QString& js, bool mainWorld, std::function<void(const QVariant&)> done = {}) = 0;
  virtual void Load(const QUrl& url) = 0;
  // With extra request headers (name, value), for the first request.
  virtual void LoadWithHeaders(const QUrl& url, const std::vector<std::pair<QByteArray, QByteArray>>& headers) = 0;
  virtual void SetScrollBarsShown(bool on) = 0;
  virtual QUrl Url() const = 0;
  virtual void SetScriptsEnabled(bool on) = 0;
  // Takes the page off its view widget.
  virtual void Detach() = 0;
};

// What the engine module offers.
struct EngineApi {
  // A view widget under `parent` with its page, for `core`; sets core->view
  // and the page.
  QWidget* (*createView)(QWidget* parent, const std::shared_ptr<ViewCore>& core);
};
// The engine, loaded on first use; null when the module cannot be loaded.
const EngineApi* Engine();

struct ElementRef {
  std::weak_ptr<ViewCore> core;
  int id = 0;
  // Whether the lookup found an element: -1 until asked (a single lookup is
  // queued like any change, and only a question waits for the answer).
  mutable int found = -1;
  // Whether the last read through a handle of it got no answer.
  mutable bool failed = false;
  ~ElementRef();
};

struct ViewCore : std::enable_shared_from_this<ViewCore> {
  CHtmlView* owner = nullptr;
  QPointer<QWidget> view;
  // The engine's page: `pageObject` tells whether it is still there.
  QPointer<QObject> pageObject;
  EnginePage* engine = nullptr;
  int nextId = 1;
  int generation = 0;    // one per window the view has had
  int inPageCalls = 0;   // depth of calls from the page into the owner
  std::vector<int> released;
  bool hasDocument = false;
  bool navigationPending = false;
  bool approveNext = false;  // the owner has let a link through already
  bool scriptsOn = true;
  bool lastReadFailed = false;  // the last read of the document got no answer
  DWORD hostFlags = 0;
  std::function<void(const CString&)> navigateSink;

  EnginePage* Page() const { return pageObject ? engine : nullptr; }
  void SetPage(EnginePage* p) {
    engine = p;
    pageObject = p ? p->Object() : nullptr;
  }

  // Element releases ride along with the next script, as a statement ahead of it.
  QString TakeReleases();
  void RunAsync(const QString& js, bool pageWorld = false);
  // In the helper's world, or (`pageWorld`) where a caller's script runs.
  QVariant RunSync(const QString& js, bool pageWorld = false);
  CHtmlElement Element(int id, int found);
  // Runs `lookup` (which stores its finds from number `base` on and answers
  // their count) and hands out the elements found.
  std::vector<CHtmlElement> Lookup(const QString& lookup);
  // Queues `lookup` (which stores its find, if any, under number `id`) and
  // hands out the element it will be; nothing waits.
  CHtmlElement LookupOne(const QString& lookup);

  void OnLinkClicked(const QString& url, const QString& target);
  bool OnNavigationRequest(const QUrl& url, bool mainFrame);
  // Marks a call from the page into the owner: the owner may destroy the
  // window meanwhile, and the page must then outlive the call.
  struct PageCall {
    explicit PageCall(ViewCore* c) : core(c) { ++core->inPageCalls; }
    ~PageCall() { --core->inPageCalls; }
    ViewCore* core;
  };
  // Asks the owner; true when it cancelled.
  bool NewWindowCancelled();
  void OnLoadFinished(bool ok);
};

}  // namespace plat::html::detail

// The engine module's one entry.
extern "C" const plat::html::detail::EngineApi* plat_html_engine_api();
