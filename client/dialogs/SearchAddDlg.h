// CSearchAddDlg: page 171 of the find-contact wizard, where the chosen user
// is added as a contact. UI thread; the wizard owns it.
#pragma once

#include "client/dialogs/SearchPageDlg.h"

constexpr UINT IDD_SEARCH_ADD = 171;

class CSearchAddDlg : public CSearchPageDlg {
 public:
  CSearchAddDlg();

  // The page's template and texts.
  static void RegisterResources();

  // Prepares the page for the wizard's target.
  int OnNext() override;
  void OnVerifyCode(WORD result, const char* text);
  void OnAddFriendReply(BYTE result);
  void OnAck();
  void OnSendError();
};
