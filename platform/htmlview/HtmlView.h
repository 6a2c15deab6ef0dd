// The HTML view: a window that shows a web page (QtWebEngine underneath), with
// the document operations the suite's HTML displays use: navigation, writing
// a whole document, elements by id and by tag, attributes, inner and outer
// HTML, insertAdjacentHTML, scripts, the element under a point, editing
// commands, and the navigation, new-window and document-complete hooks.
// It lives in a library of its own so that programs without HTML never load
// the engine.
//
// Texts cross this interface as GBK (CString / std::string) and are converted
// once here. Every document operation of a view goes to the page in the order
// of the calls. Operations without a result are queued and return at once;
// those with a result wait for the page (a nested event loop, bounded, so a
// hung page cannot hang the caller: it then answers empty, and ReadFailed
// tells such an answer from an empty one). Other messages of the window can
// arrive during such a wait, as in any nested loop: a handler that must not be
// entered twice changes the document without asking it. A read asked from
// such a handler, of this view or another, waits for its own answer.
// The engine keeps the document as a tree and serialises it its own way: tags
// read back in lower case, attribute values quoted, stray end tags dropped.
//
// Picture sources that are Windows-style paths ("\face\a.gif",
// "/prog\face\a.gif") or file: addresses ("file:///\prog\a.gif") are mapped to
// the file system as every path of the system is (platform/sys Path), both in
// src and background attributes set through SetAttribute and in HTML handed to
// the document (MapPictureSources).
//
// UI thread only. A view, its document and its element handles do nothing and
// answer empty once the window has gone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Wnd.h"

namespace plat::html::detail {
struct ViewCore;
struct ElementRef;
}  // namespace plat::html::detail

// One element of a view's document. A handle, cheap to copy; an empty handle
// (nothing found) does nothing. It stays valid while the element's document
// is the view's document; after a navigation it refers to nothing.
// A single lookup (by id, body, point) is queued like a change: changes made
// through its handle need no wait, so a window can look up and change without
// letting other messages in; IsNull (or the bool test) waits for the answer.
class CHtmlElement {
 public:
  CHtmlElement();
  ~CHtmlElement();
  CHtmlElement(const CHtmlElement&);
  CHtmlElement& operator=(const CHtmlElement&);

  bool IsNull() const;
  explicit operator bool() const { return !IsNull(); }
  // TRUE when the last read through this handle (a text, an attribute, the
  // lookup) got no answer from the page (it has gone or did not answer in
  // time), rather than an empty one.
  BOOL ReadFailed() const;

  // The tag name in upper case ("IMG", "DIV"); the id attribute ("" if none).
  CString GetTagName() const;
  CString GetId() const;
  // FALSE (and `value` empty) when the element has no such attribute.
  BOOL GetAttribute(LPCTSTR name, CString& value) const;
  CString GetAttribute(LPCTSTR name) const;
  // "src" and "background" values that are paths are mapped (see above).
  void SetAttribute(LPCTSTR name, LPCTSTR value);
  void RemoveAttribute(LPCTSTR name);
  CString GetInnerHTML() const;
  void SetInnerHTML(LPCTSTR html);
  CString GetOuterHTML() const;
  CString GetInnerText() const;
  // `where` is "BeforeBegin", "AfterBegin", "BeforeEnd" or "AfterEnd" (any
  // case); FALSE for anything else, without touching the document.
  BOOL InsertAdjacentHTML(LPCTSTR where, LPCTSTR html);
  // A style property by its CSS name ("border-style") or its script name
  // ("borderStyle").
  void SetStyle(LPCTSTR property, LPCTSTR value);

 private:
  friend struct plat::html::detail::ViewCore;
  explicit CHtmlElement(std::shared_ptr<plat::html::detail::ElementRef> ref);
  std::shared_ptr<plat::html::detail::ElementRef> m_ref;
};

// The document a view shows. Owned by the view (CHtmlView::GetHtmlDocument).
class CHtmlDocument {
 public:
  // Write appends to the open document; on a closed (loaded) document it
  // first opens a new, empty one, which the next Close completes. Clear is
  // kept for callers that clear before writing; it changes nothing.
  void Open();
  void Write(LPCTSTR html);
  void Close();
  void Clear();

  CHtmlElement GetElementById(LPCTSTR id);
  std::vector<CHtmlElement> GetElementsByTagName(LPCTSTR tag);
  // Every element, in document order.
  std::vector<CHtmlElement> GetAll();
  // The first element in document order whose tag name (upper case) and id
  // equal `tag` and `id` exactly; empty when none.
  CHtmlElement FindElement(LPCTSTR tag, LPCTSTR id);
  CHtmlElement GetBody();
  // The element at a point of the view's client area, empty when none.
  CHtmlElement ElementFromPoint(int x, int y);
  // An editing command of the document ("SelectAll", "Copy" ...); TRUE when
  // the document carried it out.
  BOOL ExecCommand(LPCTSTR command, BOOL bShowUI = FALSE, LPCTSTR value = nullptr);
  // Runs a script in the document's window: with the page's own scripts when
  // they are on, apart from them (same document) when they are off. The
  // language is "javascript" or "jscript" (any case, or null); FALSE, without
  // running anything, for another.
  BOOL ExecScript(LPCTSTR code, LPCTSTR language = "javascript");
  // The same, waiting for the script: `value` gets the value of its last
  // statement as a text (empty for none, null or undefined). FALSE, with
  // `value` empty, for another language or when the page did not answer.
  BOOL ExecScript(LPCTSTR code, LPCTSTR language, CString& value);
  CString GetURL();
  // TRUE when the last read of this view's document (through the document or
  // any of its elements) got no answer from the page.
  BOOL ReadFailed() const;

 private:
  friend class CHtmlView;
  explicit CHtmlDocument(std::shared_ptr<plat::html::detail::ViewCore> core) : m_core(std::move(core)) {}
  std::shared_ptr<plat::html::detail::ViewCore> m_core;
};

class CHtmlView : public CWnd {
 public:
  CHtmlView();
  ~CHtmlView() override;

  // Loads an address: http(s), file (paths are mapped), "res://" pages of the
  // program (RegisterResourcePage), "about:blank". OnBeforeNavigate2 is asked
  // first. FALSE without a window or for an empty address.
  BOOL Navigate(LPCTSTR lpszURL);
  BOOL Navigate2(LPCTSTR lpszURL) { return Navigate(lpszURL); }
  // The same with extra request headers for the first request: "Name: value"
  // lines, each ending in CR LF (the last one may lack it). Lines without a
  // colon are skipped. Null or empty headers: a plain Navigate.
  BOOL Navigate(LPCTSTR lpszURL, LPCTSTR lpszHeaders);
  // READYSTATE_UNINITIALIZED (0) before anything was loaded, READYSTATE_LOADING
  // (1) while a navigation runs, READYSTATE_COMPLETE (4) once it has loaded.
  long GetReadyState() const;
  // Told the address each time a navigation of the main frame has loaded,
  // before OnDownloadComplete; an attached event sink's "navigate complete".
  // Empty detaches it.
  void SetNavigateCompleteSink(std::function<void(const CString&)> sink);
  // How the document is hosted: DOCHOSTUIFLAG_NO3DBORDER (4) draws no frame
  // (the engine never draws one), DOCHOSTUIFLAG_SCROLL_NO (8) hides the
  // document's scroll bars. Applies to the next and the current document.
  void SetHostFlags(DWORD flags);
  DWORD GetHostFlags() const;
  // Null until the first navigation of the view has completed.
  CHtmlDocument* GetHtmlDocument();
  CString GetLocationURL() const;
  // The page's own scripts (inline, handlers, script files); on by default.
  void SetScriptsEnabled(BOOL bEnable);
  BOOL GetScriptsEnabled() const;
  // Scrolls the page to its end.
  void ScrollToEnd();

 protected:
  // Before the view goes to another address, by a link, a script or
  // Navigate: setting *pbCancel keeps the view where it is. Addresses are
  // given as the page wrote them for links. Links and scripts to schemes the
  // view does not show (mail, program-defined ones) that are not cancelled go
  // to the desktop shell.
  virtual void OnBeforeNavigate2(LPCTSTR lpszURL, BOOL* pbCancel);
  // Before the page opens a new window (a link with a target, window.open):
  // setting *pbCancel opens nothing; otherwise the address goes to the
  // desktop shell ("open").
  virtual void OnNewWindow2(BOOL* pbCancel);
  // Posted when a navigation has loaded (DownloadComplete first, then
  // DocumentComplete); never after document writes.
  virtual void OnDownloadComplete();
  virtual void OnDocumentComplete(LPCTSTR lpszURL);

  QWidget* CreateWidget(QWidget* parent) override;
  void OnWindowReleased() override;

 private:
  friend struct plat::html::detail::ViewCore;
  std::shared_ptr<plat::html::detail::ViewCore> m_core;
  std::unique_ptr<CHtmlDocument> m_document;
};

constexpr long READYSTATE_UNINITIALIZED = 0;
constexpr long READYSTATE_LOADING = 1;
constexpr long READYSTATE_COMPLETE = 4;
constexpr DWORD DOCHOSTUIFLAG_NO3DBORDER = 0x4;
constexpr DWORD DOCHOSTUIFLAG_SCROLL_NO = 0x8;

namespace plat::html {

// The program's own pages, served as "res://<module>/<id>". `module` is the
// module's name ("Sallivo"); an address may also name the module by its file
// ("res:///opt/talvo/libSallivo.so/8213", "res://C:\x\Sallivo.dll/8213"):
// the file name without "lib" and extension is the name. Names compare
// without regard to case. Registering again replaces the page. `html` is GBK.
void RegisterResourcePage(const std::string& module, UINT id, const std::string& html);
std::string ResourcePageUrl(const std::string& module, UINT id);

// Sees each picture a view is about to load (after the path mapping: a path
// arrives as a "file:///" address), GBK. Returning false keeps it from
// loading; changing `url` loads that address instead. Null removes the hook.
using PictureHook = std::function<bool(std::string& url)>;
void SetPictureHook(PictureHook hook);

// The path mapping of picture sources: a Windows-style path or a file:
// address becomes a "file:///" address of the mapped native path; anything
// else (http:, relative names, unmappable paths) is returned unchanged.
std::string MapPictureSource(const std::string& source);
// The same for every src and background attribute inside the tags of an HTML
// text; everything else is kept byte for byte.
std::string MapPictureSources(const std::string& html);

}  // namespace plat::html
