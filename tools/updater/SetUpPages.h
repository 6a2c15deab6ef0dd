// The wizard's four pages, stacked on one rectangle and shown one at a time:
// the welcome page (title and status text), the download page (download
// list, progress bar), the copy page (install list) and the finish page
// (result text and the product's web-site link). Each is a child dialog of
// the wizard made from its template; RegisterSetUpTemplates registers the
// wizard's and the pages' templates. UI thread; the wizard owns the pages.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "tools/updater/HyperLink2.h"
#include "tools/updater/ListBoxEx.h"

void RegisterSetUpTemplates();

// The welcome, download and copy pages swallow the Escape key; Enter and
// Escape never close a page.
class CSetUpPage : public CDialog {
 public:
  explicit CSetUpPage(UINT nIDTemplate) : CDialog(nIDTemplate) {}
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  void OnOK() override {}
  void OnCancel() override {}
  bool m_swallowEscape = true;
};

class CSetUpWelcome : public CSetUpPage {
 public:
  CSetUpWelcome() : CSetUpPage(179) {}
  void SetText(const CString& text) { SetDlgItemText(1030, text); }

 protected:
  BOOL OnInitDialog() override;
};

class CSetUpDownDlg : public CSetUpPage {
 public:
  CSetUpDownDlg() : CSetUpPage(180) {}
  CListBoxEx m_list;
  CProgressCtrl m_progress;

 protected:
  BOOL OnInitDialog() override;
};

class CCSetUpCopyDlg : public CSetUpPage {
 public:
  CCSetUpCopyDlg() : CSetUpPage(181) {}
  CListBoxEx m_list;

 protected:
  BOOL OnInitDialog() override;
};

class CSetUpOverDlg : public CSetUpPage {
 public:
  // `siteAddress`: the product's web-site address the link shows and opens.
  explicit CSetUpOverDlg(CString siteAddress) : CSetUpPage(183), m_site(std::move(siteAddress)) {
    m_swallowEscape = false;
  }
  void SetText(const CString& text) { SetDlgItemText(1030, text); }
  CHyperLink2 m_link;

 protected:
  BOOL OnInitDialog() override;

 private:
  CString m_site;
};
