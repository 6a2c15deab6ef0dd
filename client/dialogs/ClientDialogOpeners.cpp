/*
 * Passes one MainRoomOpeners object through the installers of the client's dialogs, so that a
 * single call sets up their openers for the main window.
 */
#include "client/dialogs/ClientDialogOpeners.h"

#include "client/dialogs/EmailDlg.h"
#include "client/dialogs/EnterRoomDlg.h"
#include "client/dialogs/InviteDlgs.h"
#include "client/dialogs/PlaceSelectDlg.h"
#include "client/dialogs/SANewDialog.h"
#include "client/dialogs/SAPrefsDialog.h"
#include "client/dialogs/SendMoneyDlg.h"
#include "client/dialogs/ViewPersonDlg.h"
#include "client/mainwnd/MainRoomOpeners.h"

// The object stays the caller's; a dialog whose installer is not called here gets no opener from
// this function.
void InstallClientDialogOpeners(MainRoomOpeners& openers) {
  InstallRoomEntryOpeners(openers);
  CSendMoneyDlg::InstallOpener(openers);
  InstallInvitationOpeners(openers);
  CPlaceSelectDlg::InstallOpener(openers);
  CSAPrefsDialog::InstallOpener(openers);
  CSANewDialog::InstallOpener(openers);
  CViewPersonDlg::InstallOpener(openers);
  CEmailDlg::InstallOpener(openers);
}
