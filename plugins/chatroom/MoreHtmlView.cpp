/*
 * Makes the view's start page from text held here: the page is registered under the module's file
 * path and a resource id, and the view navigates to the address built from the same two values.
 * CreateFromStatic puts the view where a dialog control stood and then loads that page.
 * SetBodyHtml can replace the body once a document exists.
 */
#include "plugins/chatroom/MoreHtmlView.h"

#include <dlfcn.h>
#include <link.h>

#include "plugins/chatroom/IMPTPChatPlugin.h"

namespace IMPTPChat {

namespace {

// The HTML element, a HEAD with an empty TITLE and SCRIPT, an empty BODY.
const char kBlankPage[] =
    "<HTML>\r\n<HEAD>\r\n<TITLE></TITLE>\r\n<SCRIPT></SCRIPT>\r\n</HEAD>\r\n<BODY>\r\n</BODY>\r\n</HTML>\r\n";

}  // namespace

std::string ModuleFilePath(HINSTANCE module) {
  if (module == nullptr) return {};
  struct link_map* map = nullptr;
  // The path comes from the loader's link map, which stays the loader's: it is copied, not freed.
  if (::dlinfo(static_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
      map->l_name == nullptr)
    return {};
  std::string path(map->l_name);
  if (path.size() >= 260) return {};  // the name buffer holds 260 characters
  return path;
}

CMoreHtmlView::CMoreHtmlView() = default;
CMoreHtmlView::~CMoreHtmlView() = default;

void CMoreHtmlView::LoadResourcePage() {
  HINSTANCE module = m_hModule;
  if (module == nullptr && g_pPlugin != nullptr) module = g_pPlugin->GetModuleHandleA();
  const std::string file = ModuleFilePath(module);
  if (file.empty()) return;
  // Registered before the navigation, so that the page is there when its address is asked for.
  plat::html::RegisterResourcePage(file, IDR_ROOM_HTML_BLANK, kBlankPage);
  m_resourceUrl = plat::html::ResourcePageUrl(file, IDR_ROOM_HTML_BLANK);
  m_resourcePage = 1;
  Navigate2(m_resourceUrl);
}

BOOL CMoreHtmlView::CreateFromStatic(CWnd* pParent, UINT nID) {
  if (!pParent) return FALSE;
  CWnd* placeholder = pParent->GetDlgItem(static_cast<int>(nID));
  if (!placeholder) return FALSE;
  m_pOwner = pParent;
  // Style and place are read first, as the control is destroyed to free its id for the view.
  const DWORD style = placeholder->GetStyle();
  CRect rect;
  placeholder->GetWindowRect(&rect);
  pParent->ScreenToClient(&rect);
  placeholder->DestroyWindow();
  const BOOL created = Create(nullptr, nullptr, style | WS_CHILD, rect, pParent, nID);
  LoadResourcePage();
  return created;
}

void CMoreHtmlView::SetBodyHtml() {
  if (m_pDocument == nullptr || m_pBodyText == nullptr) return;
  CHtmlElement body = m_pDocument->GetBody();
  body.SetInnerHTML(m_pBodyText);
}

}  // namespace IMPTPChat
