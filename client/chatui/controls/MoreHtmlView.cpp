/*
 * Loads the program's built-in blank page into the web view and keeps a pointer to its document.
 * LoadResourcePage sets m_resourcePage, and the completion and download handlers touch the
 * document only once that flag is set. CloseDocument fetches the document itself when none is held
 * yet.
 */
#include "client/chatui/controls/MoreHtmlView.h"

#include <unistd.h>

#include <climits>

namespace {

// HTML, HEAD with an empty TITLE and SCRIPT, an empty BODY.
const char kBlankPage[] =
    "<HTML>\r\n<HEAD>\r\n<TITLE></TITLE>\r\n<SCRIPT></SCRIPT>\r\n</HEAD>\r\n<BODY>\r\n</BODY>\r\n</HTML>\r\n";

bool ProgramFile(std::string& path) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink cuts a long path silently and adds no terminator, so a full buffer counts as failure
  // and the string takes its length from n.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return false;
  path.assign(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace

CMoreHtmlView::CMoreHtmlView() = default;
CMoreHtmlView::~CMoreHtmlView() = default;

void CMoreHtmlView::LoadResourcePage() {
  std::string file;
  if (!ProgramFile(file)) return;
  // The page is part of the program: it is served under the program's name.
  plat::html::RegisterResourcePage(file, IDR_HTML_BLANK, kBlankPage);
  m_resourceUrl = plat::html::ResourcePageUrl(file, IDR_HTML_BLANK);
  // Set before navigating, as OnDocumentComplete leaves the document alone while this is 0.
  m_resourcePage = 1;
  Navigate2(m_resourceUrl);
}

void CMoreHtmlView::CloseDocument() {
  if (!m_pDocument) m_pDocument = GetHtmlDocument();
  if (m_pDocument) m_pDocument->Close();
}

void CMoreHtmlView::ApplyBodyBackground() {
  if (!m_pDocument) return;
  CHtmlElement body = m_pDocument->GetBody();
  body.SetAttribute("background", m_background);
}

void CMoreHtmlView::OnDocumentComplete(LPCTSTR lpszURL) {
  if (m_resourcePage) {
    m_pDocument = GetHtmlDocument();
    if (m_pDocument) {
      ApplyBodyBackground();
      CloseDocument();
    }
  }
  CHtmlView::OnDocumentComplete(lpszURL);
}

void CMoreHtmlView::OnDownloadComplete() {
  if (m_resourcePage && m_pDocument) CloseDocument();
  CHtmlView::OnDownloadComplete();
}
