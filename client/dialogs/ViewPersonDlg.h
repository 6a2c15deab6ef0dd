// CViewPersonDlg: another user's profile, read-only, in the profile pages,
// refreshed from the IM server on request; for a contact a fourth page holds
// the per-friend settings kept in user.db. A modeless page host registered
// with the link as window type 2 under the user's number; the reply to its
// own pending request reaches it through SetContactInfo. Several may show
// one user. UI thread; made on the heap, deletes itself when closed.
#pragma once

#include "client/core/NuqWindow.h"
#include "client/dialogs/OptionPageHost.h"
#include "client/dialogs/ProfilePages.h"

struct MainRoomOpeners;
class NuqContact;

class CViewPersonDlg : public COptionPageHost, public NuqWindow {
 public:
  // The user it shows goes (sign-off, a removed contact): the window closes.
  void onUserGone() override;
  // Looks the contact up once and makes the window at once (on the desktop).
  CViewPersonDlg(DWORD uin, CWnd* pParent);

  static void InstallOpener(MainRoomOpeners& openers);

  // The user-information reply to this dialog's request.
  void SetContactInfo(const NuqContact& record);
  void onSendError(DWORD seq) override;

  NuqContact* Contact() const { return m_pContact; }

  CModifyBasicDlg m_basic;
  CModifyCommDlg m_comm;
  CModifyMiscDlg m_misc;
  CModifyCustomDlg m_custom;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void OnProfileSelector(UINT id, int page);
  void RequestInfo();
  NuqContact* m_pContact = nullptr;
};
