/*
 * Drives the sign-up from a filled form to a final message on the page. StartRegistration leads
 * through ResolveServer and DetectServer to a connect; the connection result then arrives at
 * SendRegistration and the server's answer at OnRegisterReply. A second route, OnLoginReply and
 * OnContactListReady, logs in to fetch a contact list. The steps share the global link with its
 * session and options, and report number, sequence and completion to the wizard. A final outcome
 * sets the texts and stops the animation.
 */
#include "client/dialogs/RegFinishDlg.h"

#include <cstdlib>

#include "client/app/TalvoApp.h"
#include "client/core/IniFile.h"
#include "client/core/NuqLink.h"
#include "client/core/ServerProbe.h"
#include "client/core/UdpSession.h"
#include "client/core/UpdateCheck.h"
#include "client/dialogs/RegWizardDlg.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/MainRoomIds.h"
#include "include/hostadd/IMBase.h"
#include "platform/net/Net.h"
#include "platform/sys/Path.h"
#include "platform/ui/Controls.h"

namespace {

// Has the same bits as INADDR_NONE; ResolveServer also passes it when no main window exists to run
// a lookup.
constexpr DWORD kNoAddress = 0xFFFFFFFF;

CString Text(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

}  // namespace

// Static, so a reopened page goes on with the face after the last one shown.
int CRegFinishDlg::s_faceCounter = 0;

IMPLEMENT_DYNCREATE(CRegFinishDlg, CTalvoPageDlg)

CRegFinishDlg::CRegFinishDlg() : CTalvoPageDlg(IDD_REG_FINISH, nullptr) {}

BOOL CRegFinishDlg::OnInitDialog() {
  CTalvoPageDlg::OnInitDialog();
  return TRUE;
}

DWORD CRegFinishDlg::ReadPartnerId() {
  CIniFile partner(PartnerConfigPath());
  if (!partner.ReadFile()) return 0;
  // Text that does not start with a number converts to 0, the same as a missing file.
  return static_cast<DWORD>(std::strtoul(partner.GetValue("INFO", "ID", "0").c_str(), nullptr, 10));
}

void CRegFinishDlg::SetTexts(UINT statusId, const CString& detail) {
  SetDlgItemText(IDC_REG_STATUS, Text(statusId));
  SetDlgItemText(IDC_REG_DETAIL, detail);
}

void CRegFinishDlg::Stop() {
  KillTimer(TIMER_REG_ANIMATE);
  m_bAnimating = false;
}

int CRegFinishDlg::StartRegistration() {
  if (m_pWizard && theLink) {
    // Fills the shared own record from the form before any network step, replacing the values it
    // held.
    m_pWizard->CollectUserInfo(&theLink->ownUser, &theLink->options);
    m_pWizard->SetAssignedNumber(0);
  }
  // The waiting text and the timer must come before ResolveServer, which can fail at once.
  // ShowFailure then overwrites the text and stops the timer; in the other order the page would go
  // on waiting after a failure.
  SetTexts(IDS_REG_WAIT, Text(IDS_REG_REGISTERING));
  SetTimer(TIMER_REG_ANIMATE, REG_ANIMATE_MS, nullptr);
  m_bAnimating = true;
  ResolveServer();
  return 1;
}

int CRegFinishDlg::StopPage() {
  Stop();
  return 1;
}

void CRegFinishDlg::ResolveServer() {
  if (!theLink) return;
  NuqOption& options = theLink->options;
  // The options are held by reference, so a host filled in by this call is seen by the lines
  // below.
  if (options.serverHost.empty()) options.parseServerAddress();
  // INADDR_NONE means the text is not a dotted address, so it is treated as a name to look up.
  const unsigned long dotted = plat::net::inet_addr(options.serverHost.c_str());
  if (dotted != INADDR_NONE) {
    DetectServer(static_cast<DWORD>(dotted));
    return;
  }
  // A name: the main window looks it up and hands the address back through
  // message 1125.
  if (g_pMainRoom) {
    g_pMainRoom->m_HostLookup.Start(g_pMainRoom->m_hWnd, WM_IM_HOSTRESOLVED, options.serverHost);
  } else {
    DetectServer(kNoAddress);
  }
}

void CRegFinishDlg::DetectServer(DWORD address) {
  if (address == kNoAddress || address == 0) {
    // Waiting on a host nobody can find would never end.
    ShowFailure();
    return;
  }
  ProbeSettings probe;
  SetProbeTimeout(&probe, REG_PROBE_PASSES, REG_PROBE_WAIT_MS);
  if (ProbeServerList(probe, address) == 0) {
    // The general detection refreshes the detected-server list; this
    // connection keeps the address it was given.
    CTalvoApp* app = GetTalvoApp();
    DetectBestServer(app ? app->m_strDataRoot.c_str() : plat::DataRoot().c_str());
  }
  if (!theLink || !theLink->session) return;
  in_addr a{};
  // The address is already in network order and goes in without a byte swap.
  a.s_addr = address;
  const std::string text = plat::net::inet_ntoa(a);
  // Must precede connect to take effect for this connection; a port of 0 leaves the session's own
  // setting.
  if (theLink->options.serverPort != 0) theLink->session->setServerPort(theLink->options.serverPort);
  theLink->session->connect(text.c_str());
}

void CRegFinishDlg::SendRegistration(bool up) {
  if (!up) {
    ShowFailure();
    return;
  }
  if (!m_pWizard || !theLink || !theLink->session) return;
  CTalvoApp* app = GetTalvoApp();
  const std::string version = app ? app->Version() : std::string();
  // The second word is the high half: words 2 and 1 give 0x100000002. The cast comes before the
  // shift because shifting a 32-bit value by 32 is undefined.
  const ULONGLONG machine = app ? (static_cast<ULONGLONG>(app->m_machineId[1]) << 32) | app->m_machineId[0] : 0;
  const WORD sent = theLink->session->registerUser(m_pWizard->BasicPage().m_strDigest.c_str(),
                                                   m_pWizard->RecommPage().ReferrerNumber(), version.c_str(),
                                                   machine, ReadPartnerId());
  // The sequence lets the wizard's registration recognise a send error that belongs to this
  // request.
  m_pWizard->SetRequestSeq(sent);
}

void CRegFinishDlg::OnRegisterReply(DWORD newUin, WORD result, const std::string&, const std::string& textB) {
  if (!m_pWizard) return;
  m_pWizard->SetAssignedNumber(newUin);
  if (newUin != 0) {
    // From here Next closes the wizard with IDOK instead of submitting the form.
    m_pWizard->m_bFinished = TRUE;
    CString detail;
    detail.Format(Text(IDS_REG_YOUR_ID).GetString(), static_cast<unsigned long>(newUin));
    SetTexts(IDS_REG_DONE, detail);
    if (CWnd* next = m_pWizard->GetDlgItem(IDC_REG_NEXT)) {
      next->SetWindowText(Text(IDS_REG_DONE));
      // OnNext disabled the button when the form was submitted.
      next->EnableWindow(TRUE);
    }
    if (CWnd* cancel = m_pWizard->GetDlgItem(IDCANCEL)) cancel->EnableWindow(FALSE);
  } else {
    CString detail;
    if (result == REG_RESULT_OUTDATED) {
      // The reply carries no download place; the service's site has one.
      std::string place = textB;
      if (place.empty()) {
        // The cast yields null for a missing link too, which leaves the host part empty.
        auto* host = dynamic_cast<IMBase*>(theLink);
        place = "http://" + (host ? host->GetServiceHost("www").str() : std::string());
      }
      detail.Format("%s已经升级,请到%s下载!", GetBrandCaption(), place.c_str());
    } else {
      detail = Text(IDS_REG_SERVER_ERROR);
    }
    SetTexts(IDS_REG_FAILED, detail);
  }
  Stop();
}

void CRegFinishDlg::ShowFailure() {
  SetTexts(IDS_REG_FAILED, Text(IDS_REG_TIMEOUT));
  Stop();
}

void CRegFinishDlg::OnLoginReply(WORD result) {
  if (result == 0) {
    // The list request's sequence replaces the earlier one, so a send error for it also ends in
    // ShowFailure.
    if (m_pWizard && theLink && theLink->session) m_pWizard->SetRequestSeq(theLink->session->getContactList());
    return;
  }
  // Code 2 is a wrong password; another non-zero code is shown as an unknown user.
  SetTexts(IDS_REG_FAILED, Text(result == 2 ? IDS_REG_BAD_PASSWORD : IDS_REG_NO_USER));
  Stop();
}

void CRegFinishDlg::OnContactListReady() {
  if (m_pWizard) {
    m_pWizard->m_bFinished = TRUE;
    // The sign-up opener hands this value to its caller after the wizard closes.
    m_pWizard->m_ProfileSyncMode = 1;
    if (CWnd* next = m_pWizard->GetDlgItem(IDC_REG_NEXT)) {
      next->SetWindowText(Text(IDS_REG_DONE));
      next->EnableWindow(TRUE);
    }
  }
  SetTexts(IDS_REG_DONE, Text(IDS_REG_LIST_READY));
  Stop();
  if (theLink && theLink->session) theLink->session->logout();
}

void CRegFinishDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_REG_ANIMATE) {
    CTalvoPageDlg::OnTimer(nIDEvent);
    return;
  }
  CTalvoApp* app = GetTalvoApp();
  if (auto* icon = static_cast<CStatic*>(GetDlgItem(IDC_REG_FACE_ICON)); icon && app)
    icon->SetIcon(app->GetFaceImage(s_faceCounter));
  // Advances even when no icon could be set, and wraps to 0 after the last face.
  s_faceCounter = (s_faceCounter + 1) % REG_FACE_COUNT;
}
