// Property pages and sheets. A page is a child dialog from its own template;
// windows also use a page on its own, as a child of a tab control. A sheet
// is a dialog with a tab per page, OK, Cancel and Apply: switching tabs
// asks the page being left (OnKillActive) and tells the new one
// (OnSetActive); OK and Apply give every page its OnApply (by default
// OnOK), Cancel every page its OnReset (by default OnCancel). The sheet makes
// all its pages when it opens and sizes itself to the largest. UI thread;
// the caller owns the sheet and the pages.
#pragma once

#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/ListViews.h"

#define ID_APPLY_NOW 0x3021
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_HASHELP 0x00000200

class CPropertySheet;

class CPropertyPage : public CDialog {
 public:
  explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
  // The caption string, else the template's caption.
  CString GetCaption() const;
  void SetCaption(LPCTSTR caption) { m_caption = caption ? caption : ""; }

  // Called by the sheet. OnSetActive fills the controls again after the
  // first showing; OnKillActive takes them back (FALSE keeps the page).
  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  virtual BOOL OnApply();
  virtual void OnReset();
  // Marks the page changed: the sheet's Apply becomes available.
  void SetModified(BOOL bChanged = TRUE);
  bool IsModified() const { return m_modified; }

  // Enter and Escape belong to the window the page sits in.
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  // A page ends nothing: its owner decides.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  friend class CPropertySheet;
  CString m_caption;
  UINT m_nIDCaption = 0;
  bool m_firstActive = true;
  bool m_modified = false;
};

struct PROPSHEETHEADER {
  DWORD dwFlags = 0;
};

class CPropertySheet : public CDialog {
 public:
  explicit CPropertySheet(LPCTSTR pszCaption = nullptr, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* pPage);
  void RemovePage(CPropertyPage* pPage);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int nPage) const;
  CPropertyPage* GetActivePage() const { return GetPage(m_active); }
  int GetActiveIndex() const { return m_active; }
  // FALSE when the page being left refuses.
  BOOL SetActivePage(int nPage);
  BOOL SetActivePage(CPropertyPage* pPage);
  CTabCtrl* GetTabControl() { return &m_tab; }
  void SetTitle(LPCTSTR lpszText) { m_title = lpszText ? lpszText : ""; }
  // Presses OK, Cancel or Apply as the user would.
  BOOL PressButton(int nButton);

  INT_PTR DoModal() override;
  BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = static_cast<DWORD>(-1), DWORD dwExStyle = 0);

  PROPSHEETHEADER m_psh;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  friend class CPropertyPage;
  DlgTemplate SheetTemplate() const;
  bool Apply();
  void PageChanged();
  void Layout();
  std::vector<CPropertyPage*> m_pages;
  CTabCtrl m_tab;
  CString m_title;
  int m_active = 0;
  UINT m_templateId = 0;
};

#define PSBTN_OK 1
#define PSBTN_CANCEL 2
#define PSBTN_APPLYNOW 3
