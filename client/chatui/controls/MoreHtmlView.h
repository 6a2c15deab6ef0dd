// A web view that starts from the program's own empty page (resource 212)
// and lets its owner write whole pages into the document. Lives on the UI
// thread; the window that creates it owns it.
#pragma once

#include "platform/htmlview/HtmlView.h"

// The empty page every chat view starts from.
constexpr UINT IDR_HTML_BLANK = 212;

class CMoreHtmlView : public CHtmlView {
 public:
  CMoreHtmlView();
  ~CMoreHtmlView() override;

  // Navigates to "res://<program file>/212"; sets the resource-page flag.
  // Nothing happens when the program's file cannot be found.
  void LoadResourcePage();
  // Ends the write stream of the document.
  void CloseDocument();
  // Gives the body the background picture `m_background`.
  void ApplyBodyBackground();

  // The address LoadResourcePage navigated to ("" before).
  const CString& GetResourcePageUrl() const { return m_resourceUrl; }

  // The body's background picture, applied when a document completes.
  CString m_background;

 protected:
  void OnDocumentComplete(LPCTSTR lpszURL) override;
  void OnDownloadComplete() override;

  CHtmlDocument* m_pDocument = nullptr;
  DWORD m_resourcePage = 0;
  CString m_resourceUrl;
};
