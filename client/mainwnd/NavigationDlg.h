// CNavigationDlg: the main window's small navigation child: no controls, a
// strip of the skin's navigation picture along its top and a raised frame.
// The main window keeps one for its whole life; its window is made on
// demand. UI thread only.
#pragma once

#include <vector>

#include "libs/uicontrols/IMFaceGo.h"

class CNavigationDlg : public CIMFaceGo {
 public:
  static constexpr UINT IDD = 155;

  explicit CNavigationDlg(CWnd* owner);

  // Puts template 155 into the program's table (done by each construction).
  static void RegisterTemplate();
  BOOL Create(CWnd* parent);
  CWnd* Owner() const { return m_pOwner; }

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;

 private:
  CWnd* m_pOwner;
  std::vector<CWnd*> m_items;  // kept empty
};
