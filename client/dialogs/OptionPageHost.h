// COptionPageHost: a skinned dialog that shows option pages (IMOptionDlg) one
// at a time beside a column of selector buttons. It keeps one record per added
// page, makes a page's window only when the page is first selected, places the
// pages in the frame given by the template's hidden control 707, paints the
// banner over the frame's top and keeps Escape from closing it. The system
// preferences, the personal settings and the friend information dialogs all
// stand on it; each names its selector buttons and decides what OK does.
//
// UI thread. The host never deletes a page: whoever made a page deletes it
// after the host's window has gone. A modeless derived host deletes itself
// in PostNcDestroy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/chatui/controls/TransparentStatic.h"
#include "client/dialogs/MyDlg.h"
#include "libs/uicontrols/BitmapButton.h"
#include "platform/ui/Gdi.h"

class IMOptionDlg;

// Controls every host template has.
constexpr UINT IDC_HOST_FRAME = 707;     // hidden: the area the pages and the banner take
constexpr UINT IDC_HOST_CAPTION = 1102;  // the caption above the shown page
constexpr UINT IDC_HOST_HEADER = 1106;   // the header button above the selectors

// A selector button: a skinned button that keeps a checked state, drawn as
// pressed while checked, so the column shows which page is up.
class COptionSelectorButton : public CNormalBitmapButtonEx {
 public:
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int m_nCheck = BST_UNCHECKED;
};

class COptionPageHost : public talvo::CMyDlg {
 public:
  // One added page. The record does not own the page.
  struct PageRecord {
    IMOptionDlg* page = nullptr;
    UINT templateId = 0;  // the template the page was constructed with
    UINT parent = 0;      // kept as given; nothing reads it
    CString caption;      // shown above the page
  };
  // A selector button and the index of the page it shows.
  struct Selector {
    UINT id;
    int page;
  };

  // Pixels the banner and the caption take above a page.
  static constexpr int kPageTop = 24;
  // Colour of the caption and the header text.
  static constexpr COLORREF kCaptionColour = 0x8C3F00;

  // A modeless host destroys its window on Cancel and deletes itself after
  // the window's last message; a modal one ends with IDCANCEL.
  COptionPageHost(UINT nIDTemplate, std::vector<Selector> selectors, bool modeless, CWnd* pParentWnd = nullptr);
  ~COptionPageHost() override;

  // Appends a record for `page` under `caption` (null: the page's own
  // caption). False, and nothing added, once the window exists or for no page.
  bool AddPage(IMOptionDlg* page, const char* caption, UINT parent = 0);
  // Shows the page of record `index`, hiding the current one; the current
  // index is the caller's to change on success.
  bool SelectPage(int index);
  // Selects the first record holding `page` and makes it current.
  bool ShowPage(IMOptionDlg* page);

  // The page shown first; none (the default) shows page 0.
  void SetStartPage(IMOptionDlg* page) { m_pStartPage = page; }
  // The window title, set before the window is made; empty (the default)
  // keeps the template's caption.
  void SetTitle(const CString& title) { m_strTitle = title; }
  const CString& GetTitle() const { return m_strTitle; }

  int GetCurrentPage() const { return m_nCurPage; }
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  const PageRecord* GetPageRecord(int index) const;
  const CRect& GetFrameRect() const { return m_rcFrame; }

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;
  // Escape never reaches the dialog's own handling.
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // The created pages cancel; a modal host ends with IDCANCEL, a modeless one
  // destroys its window.
  void OnCancel() override;
  void PostNcDestroy() override;

  // Every created page's transfer in order; at the first failure that page
  // is brought to the front and false comes back.
  bool ValidateCreatedPages();
  // Every created page's OnOK, in order.
  void StoreCreatedPages();
  // Every created page's OnCancel, in order.
  void CancelCreatedPages();
  // Checks selector `id` and clears the others.
  void CheckSelector(UINT id);
  // A selector button clicked: checks it and shows its page.
  void OnSelector(const Selector& selector);

  std::vector<std::unique_ptr<PageRecord>> m_pages;
  std::vector<Selector> m_selectors;
  int m_nCurPage = -1;
  IMOptionDlg* m_pStartPage = nullptr;
  CRect m_rcFrame;
  CString m_strTitle;
  const bool m_bModeless;

 private:
  std::vector<std::unique_ptr<COptionSelectorButton>> m_selectorButtons;
  CNormalBitmapButtonEx m_btHeader;
  CNormalBitmapButtonEx m_btOK;
  CNormalBitmapButtonEx m_btCancel;
  CTransparentStatic m_caption;
  CFont m_captionFont;
};
