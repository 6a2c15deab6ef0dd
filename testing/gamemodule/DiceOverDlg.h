// The dice game's result dialog: Tablekit's game-over dialog with
// "胜者：<name>" drawn in its middle. Modeless; its close button or the close
// message destroys it, and it deletes itself. Its destruction lets a desk that
// the lobby closed meanwhile close.
//
// Lives on the game's UI thread; owned by itself once created.
#pragma once

#include "game/tablebase/BaseGameOverDlg.h"

class CDiceDlg;

class CDiceOverDlg : public CBaseGameOverDlg {
 public:
  CDiceOverDlg(CDiceDlg* parent, CString winnerName);
  ~CDiceOverDlg() override;

  const CString& GetText() const { return m_strText; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

 private:
  CDiceDlg* m_pDiceDlg;
  CString m_strText;
  CFont m_font;
};
