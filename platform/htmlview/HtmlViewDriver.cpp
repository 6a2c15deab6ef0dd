// Teaches the window driver to read an HTML view's document, as its DOM
// serialises it, when the view library is loaded.
#include "platform/htmlview/HtmlView.h"
#include "platform/ui/WindowDriver.h"

namespace {

const bool g_registered = [] {
  plat::ui::SetDriverDocumentReader([](CWnd* wnd, std::string* html) {
    auto* view = dynamic_cast<CHtmlView*>(wnd);
    if (!view) return false;
    CHtmlDocument* document = view->GetHtmlDocument();
    if (!document) return false;
    std::vector<CHtmlElement> roots = document->GetElementsByTagName("html");
    *html = roots.empty() ? std::string() : roots.front().GetOuterHTML().str();
    return true;
  });
  return true;
}();

}  // namespace
