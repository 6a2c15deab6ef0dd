/*
 * Edits the user's own profile in four pages and sends the changes to the server. The constructor
 * fills the pages from theLink->ownUser and creates the window; OnOK then gathers the input and
 * either sends it or starts a picture upload, whose result triggers the sending. Send keeps a copy
 * of the record and its sequence number, and only the acknowledgement with that number writes the
 * copy into the own record.
 */
#include "client/dialogs/SANewDialog.h"

#include "client/app/TalvoApp.h"
#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/MainRoomIds.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "platform/ui/Dialog.h"

void RegisterProfileHostTemplate() {
  static bool done = false;
  // Later calls return here, so the template is registered once however many hosts are made.
  if (done) return;
  done = true;
  DlgTemplate t;
  t.id = IDD_PROFILE_HOST;
  t.caption = "个人设置";
  t.cx = 340;
  t.cy = 240;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER;
  const DWORD kSelector = BS_OWNERDRAW | WS_TABSTOP;
  t.items = {
      {static_cast<int>(IDC_HOST_HEADER), "Button", "      个人资料        ", 6, 6, 70, 18, BS_OWNERDRAW},
      {static_cast<int>(IDC_PROFILE_BASIC), "Button", "基本资料", 6, 30, 70, 17, kSelector},
      {static_cast<int>(IDC_PROFILE_COMM), "Button", "联系方法", 6, 50, 70, 17, kSelector},
      {static_cast<int>(IDC_PROFILE_MISC), "Button", "详细资料", 6, 70, 70, 17, kSelector},
      {static_cast<int>(IDC_PROFILE_FOURTH), "Button", "网络安全", 6, 90, 70, 17, kSelector},
      {static_cast<int>(IDC_HOST_FRAME), "Static", "", 82, 6, 252, 206, SS_LEFT, 0, true},
      {static_cast<int>(IDC_HOST_CAPTION), "Static", "", 102, 10, 66, 20, SS_LEFT},
      {IDOK, "Button", "修改", 224, 220, 50, 14, BS_OWNERDRAW | WS_TABSTOP},
      {IDCANCEL, "Button", "退出", 282, 220, 50, 14, BS_OWNERDRAW | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CSANewDialog::CSANewDialog(CWnd* pParent)
    : COptionPageHost(IDD_PROFILE_HOST,
                      {{IDC_PROFILE_BASIC, 0}, {IDC_PROFILE_COMM, 1}, {IDC_PROFILE_MISC, 2}, {IDC_PROFILE_FOURTH, 3}},
                      true, nullptr),
      NuqWindow(NW_PERSONAL_SETTINGS, 0),
      m_pMain(pParent) {
  RegisterProfileHostTemplate();
  RegisterProfileStrings();
  // The order of these calls must match the indices in the selector table above: IDC_PROFILE_MISC
  // maps to 2, the third page added.
  AddPage(&m_basic, "基本资料");
  AddPage(&m_comm, "联系方法");
  AddPage(&m_misc, "详细资料");
  AddPage(&m_auth, "网络安全");
  SetTitle("个人设置");
  const NuqUser& own = theLink->ownUser;
  m_basic.m_dwUin = own.uin;
  // The balance is split into its low and high 32 bits: 4294967301 goes in as 5 and 1.
  m_basic.Load(own, theLink->ownOnlineSeconds, static_cast<DWORD>(theLink->balance), static_cast<DWORD>(theLink->balance >> 32),
               theLink->memberLevel);
  m_basic.m_wCustomface = own.faceFlags;
  m_comm.Load(own);
  m_misc.Load(own);
  m_auth.Load(own);
  // Comes last because OnInitDialog runs inside Create, and the pages must be added and loaded by
  // then.
  Create(IDD_PROFILE_HOST, nullptr);
}

BOOL CSANewDialog::OnInitDialog() {
  COptionPageHost::OnInitDialog();
  SetDlgItemText(IDOK, "修改");
  SetDlgItemText(IDCANCEL, "退出");
  ShowWindow(SW_SHOW);
  SetForegroundWindow();
  return FALSE;
}

// Reads the pages' fields and not their controls, so input still in a control has to be
// transferred first, as OnOK does. The own record serves as the base for the result.
NuqUser CSANewDialog::Collect() {
  profile::ProfileFields f;
  f.faceIndex = m_basic.m_nFace;
  f.nickname = m_basic.m_strNickname.str();
  f.age = m_basic.m_nAge;
  f.gender = m_basic.m_nGender;
  f.country = m_basic.m_strCountry.str();
  f.province = m_basic.m_strProvince.str();
  f.city = m_basic.m_strCity.str();
  f.customface = m_basic.m_wCustomface;
  // True only while the face is untouched: with face 7 loaded, 7 still selected and no own picture
  // it holds, while choosing 8 or an own picture clears it.
  f.keepCustomface = !m_basic.m_bOwnPicture && m_basic.m_nFace == m_basic.m_nLoadedFace;
  f.email = m_comm.m_strEmail.str();
  f.address = m_comm.m_strAddress.str();
  f.zipCode = m_comm.m_strZip.str();
  f.phone = m_comm.m_strPhone.str();
  f.realName = m_misc.m_strName.str();
  f.bloodType = m_misc.m_nBlood;
  f.school = m_misc.m_strSchool.str();
  f.occupation = m_misc.m_strOccupation.str();
  f.homepage = m_misc.m_strHomepage.str();
  f.description = m_misc.m_strDescription.str();
  f.authMode = m_auth.m_nAuth;
  f.changePassword = m_auth.m_bChange != 0;
  f.newDigest = m_auth.m_strNewDigest;
  return profile::CollectProfile(theLink->ownUser, f);
}

void CSANewDialog::Send(const NuqUser& record) {
  m_sent = record;
  // Remembered with the record because the user can change the password option before the
  // acknowledgement comes.
  m_bSentPassword = m_auth.m_bChange != 0;
  if (theLink && theLink->session) seq = theLink->session->updateMyInfo(record, m_bSentPassword);
}

void CSANewDialog::OnOK() {
  for (IMOptionDlg* page : {static_cast<IMOptionDlg*>(&m_basic), static_cast<IMOptionDlg*>(&m_comm),
                            static_cast<IMOptionDlg*>(&m_misc)}) {
    // A page that was never opened has no window; its fields still hold what Load put there, so it
    // is skipped. A failed transfer stops the update before anything is sent.
    if (page->GetSafeHwnd() && !page->UpdateData(TRUE)) return;
  }
  if (m_auth.GetSafeHwnd() && !m_auth.CheckPasswordChange(true, theLink->ownUser.passwordDigest)) return;
  if (!ValidateCreatedPages()) return;
  // A stock face needs no upload, so the profile goes out at once, even if a picture path is still
  // pending.
  if (m_basic.m_nFace >= 0 && m_basic.m_nFace < profile::kStockFaces) {
    Send(Collect());
    return;
  }
  if (!m_basic.m_strPendingPath.empty()) {
    // The update follows the upload's result.
    m_basic.StartFaceUpload();
    return;
  }
  // Reached when the face is not a stock one and no new picture waits.
  Send(Collect());
}

void CSANewDialog::OnUploadFaceResult(int code) {
  if (code == 0) {
    m_basic.SetDlgItemText(IDC_BASIC_STATUS, "上传成功!");
    NuqUser record = Collect();
    // Replaces the flags Collect produced; the page gets the same value, so the next update starts
    // from it.
    record.faceFlags = profile::RaisedCustomface(m_basic.m_wCustomface);
    m_basic.m_wCustomface = record.faceFlags;
    Send(record);
    // Cleared only on success, so the next OK does not upload the same picture again, while after
    // a failure it can retry.
    m_basic.m_strPendingPath.clear();
    return;
  }
  m_basic.SetDlgItemText(IDC_BASIC_STATUS, "上传失败!");
  if (m_pMain) m_pMain->PostMessage(WM_IM_REFRESHOWNER, 0, 1);
  MessageBoxById(491, 267, this, MB_OK | MB_ICONERROR);
}

void CSANewDialog::onAck(DWORD ackSeq) {
  // Zero means no update is pending; without that test an acknowledgement numbered 0 would match.
  // Resetting seq below makes a repeated acknowledgement harmless.
  if (ackSeq != seq || seq == 0) return;
  seq = 0;
  // What was sent under that number is what the server now holds; later
  // edits wait for their own update.
  profile::ApplyProfile(theLink->ownUser, m_sent, m_bSentPassword);
  SaveMyInfoRecord(theLink->ownUser);
  // Posted ahead of the message box, whose own message loop can deliver it while the box is still
  // open.
  if (m_pMain) m_pMain->PostMessage(WM_IM_REFRESHOWNER, 0, 1);
  MessageBoxById(415, 413, this, MB_OK | MB_ICONINFORMATION);
}

// The own record needs no undoing here, since it changes only in onAck.
void CSANewDialog::onSendError(DWORD) { MessageBoxById(448, 401, this, MB_OK | MB_ICONERROR); }

void CSANewDialog::InstallOpener(MainRoomOpeners& openers) {
  openers.personalSettings = [](CWnd* parent) { new CSANewDialog(parent); };
  openers.faceUploaded = [](NuqWindow* dialog, int code, const std::string&) {
    // The cast gives null for a null pointer or another kind of window, and the result is then
    // dropped.
    if (auto* settings = dynamic_cast<CSANewDialog*>(dialog)) settings->OnUploadFaceResult(code);
  };
}

void CSANewDialog::onUserGone() {
  // Destroying the window also ends this object, so nothing may touch a member after this call.
  if (GetSafeHwnd()) DestroyWindow();
}
