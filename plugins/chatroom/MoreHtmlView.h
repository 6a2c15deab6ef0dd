// The base of the room's HTML views (the chat history and the broadcast
// display): the chat controls' view, starting from the blank page in the
// plug-in's own resources rather than the program's, and able to replace the
// body with a text its derived class owns. Lives on the UI thread; the window
// that creates it owns it.
#pragma once

#include "client/chatui/controls/MoreHtmlView.h"

namespace IMPTPChat {

// The plug-in's blank page.
constexpr UINT IDR_ROOM_HTML_BLANK = 8213;

class CMoreHtmlView : public ::CMoreHtmlView {
 public:
  CMoreHtmlView();
  ~CMoreHtmlView() override;

  // Navigates to "res://<plug-in module file>/8213" and sets the own-page
  // flag. Nothing happens when the module or its file is not known.
  void LoadResourcePage();
  // The body's content becomes `m_pBodyText` (nothing without a document
  // or a text).
  void SetBodyHtml();
  // Takes the place, style and id of the dialog's control `nID` (which goes),
  // remembers `pParent` as the owner and loads the blank page.
  BOOL CreateFromStatic(CWnd* pParent, UINT nID);

  // The module whose page is loaded: the plug-in object's module unless set.
  void SetModule(HINSTANCE module) { m_hModule = module; }

  BOOL HasDocument() const { return m_pDocument != nullptr; }
  BOOL IsOwnPage() const { return m_resourcePage != 0; }

  // GBK, owned by the derived class; null until it sets one.
  const char* m_pBodyText = nullptr;

 protected:
  CWnd* m_pOwner = nullptr;

 private:
  HINSTANCE m_hModule = nullptr;
};

// The file of a loaded module ("" when it cannot be read).
std::string ModuleFilePath(HINSTANCE module);

}  // namespace IMPTPChat
