/*
 * Takes one contact from chosen target to answer by switching groups of controls on and off.
 * OnNext fills in the target and asks for a code, OnVerifyCode gives it to the picture, and
 * OnConfirmCode checks the typed text and sends the add request. OnAck, OnSendError or
 * OnAddFriendReply end the wait; result 1 opens the reason box, from which OnSendAuth sends a
 * second request and waits again. Target number and last sequence number live in the wizard, so
 * without one nothing can be sent.
 */
#include "client/dialogs/SearchAddDlg.h"

#include <mutex>
#include <string>

#include "client/app/TalvoApp.h"
#include "client/core/FieldText.h"
#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"
#include "client/dialogs/SearchWizardDlg.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

namespace {

// The face counter runs from 0 to 83; the value equals SEARCH_FACE_COUNT of the result page.
constexpr int kFaceCount = 84;
constexpr const char* kWaitingText = "服务器正在处理您的请求请耐心等待";

// The waiting animations of all add pages step through the faces together.
int g_nFaceCounter = 0;

std::string LoadText(UINT id) {
  std::string text;
  plat::ui::LoadStringResource(nullptr, id, text);
  return text;
}

// The status line, code row and reason box share the lower group box. The status (y 78 to 88)
// overlaps the code row (from y 76), so one must be hidden before the other is shown; the reason
// box starts at y 94 and fits below the status.
DlgTemplate AddTemplate() {
  DlgTemplate t;
  t.id = IDD_SEARCH_ADD;
  t.cx = 304;
  t.cy = 184;
  t.style = WS_CHILD;
  auto id = [](UINT n) { return static_cast<int>(n); };
  t.items = {
      {id(IDC_ADD_TARGET_BOX), "Button", "添加", 6, 2, 292, 58, BS_GROUPBOX},
      {id(IDC_ADD_FACE), "Static", "", 16, 16, 22, 22, SS_ICON},
      {-1, "Static", "号码:", 48, 16, 30, 10, SS_LEFT},
      {id(IDC_ADD_NUMBER), "Static", "", 80, 16, 90, 10, SS_LEFT},
      {-1, "Static", "昵称:", 48, 30, 30, 10, SS_LEFT},
      {id(IDC_ADD_NICKNAME), "Static", "", 80, 30, 90, 10, SS_LEFT},
      {-1, "Static", "省份:", 48, 44, 30, 10, SS_LEFT},
      {id(IDC_ADD_PROVINCE), "Static", "", 80, 44, 90, 10, SS_LEFT},
      {id(IDC_ADD_WAIT_BOX), "Button", "请等待", 6, 64, 292, 116, BS_GROUPBOX},
      {id(IDC_ADD_STATUS), "Static", kWaitingText, 14, 78, 276, 10, SS_LEFT, 0, true},
      {id(IDC_ADD_CODE_PROMPT), "Static", "请输入验证码:", 14, 82, 58, 10, SS_LEFT, 0, true},
      {id(IDC_ADD_CODE), "Edit", "", 74, 80, 60, 12, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, true},
      {id(IDC_ADD_CODE_PICTURE), "Static", "", 140, 76, 60, 20, SS_LEFT, 0, true},
      {id(IDC_ADD_CODE_OK), "Button", "确定", 206, 79, 40, 14, BS_PUSHBUTTON | WS_TABSTOP, 0, true},
      {id(IDC_ADD_CODE_ERROR), "Static", "", 14, 102, 180, 10, SS_LEFT, 0, true},
      {id(IDC_ADD_NEW_CODE), "Static", "重新生成验证码", 206, 102, 70, 10, SS_LEFT | SS_NOTIFY, 0, true},
      {id(IDC_ADD_REASON), "Edit", "", 14, 94, 276, 62,
       ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
      {id(IDC_ADD_SEND), "Button", "发送", 246, 160, 44, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  return t;
}

}  // namespace

// Can be called repeatedly: call_once lets the strings and the template be registered a single
// time per process.
void CSearchAddDlg::RegisterResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const auto& s : std::initializer_list<std::pair<UINT, const char*>>{
             {IDS_ADD_SENT, "已经成功发送请求。按后退继续添加，按完成结束添加"},
             {IDS_ADD_ACCEPTED, "对方接受了你的添加请求"},
             {IDS_ADD_VERIFY, "对方需要你进行身份验证"},
             {IDS_ADD_REFUSED, "对方拒绝了你的添加请求"},
             {IDS_SEARCH_TIMEOUT, "超时，请重试或返回"},
         })
      plat::ui::RegisterString(nullptr, s.first, s.second);
    plat::ui::RegisterDialogTemplate(nullptr, AddTemplate());
  });
}

int CSearchAddDlg::FaceCounter() { return g_nFaceCounter; }

CSearchAddDlg::CSearchAddDlg() : CSearchPageDlg(IDD_SEARCH_ADD) {
  OnCommand(IDC_ADD_CODE_OK, &CSearchAddDlg::OnConfirmCode);
  // This control is a static, which reports clicks to its parent because the template gives it
  // SS_NOTIFY.
  OnCommand(IDC_ADD_NEW_CODE, &CSearchAddDlg::OnNewCode);
  OnCommand(IDC_ADD_SEND, &CSearchAddDlg::OnSendAuth);
}

BOOL CSearchAddDlg::OnInitDialog() {
  CSearchPageDlg::OnInitDialog();
  m_face.SubclassDlgItem(IDC_ADD_FACE, this);
  m_codePrompt.SubclassDlgItem(IDC_ADD_CODE_PROMPT, this);
  m_codeError.SubclassDlgItem(IDC_ADD_CODE_ERROR, this);
  m_codeError.SetTextColor(RGB(255, 0, 0));
  m_code.SubclassDlgItem(IDC_ADD_CODE_PICTURE, this);
  m_newCode.SubclassDlgItem(IDC_ADD_NEW_CODE, this);
  CSize size;
  m_newCode.SetStaticText("重新生成验证码", size);
  // Both buttons draw from one strip in the global resource table; the page only points to it.
  CIMImage* strip = &CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_LOGON_BT_DELBK];
  for (auto [button, id] : {std::pair{&m_btCodeOk, IDC_ADD_CODE_OK}, std::pair{&m_btSend, IDC_ADD_SEND}}) {
    button->SubclassDlgItem(id, this);
    button->LoadButtonBitmap(strip, true);
    button->SetTranColor(RGB(0, 0, 0));
  }
  return TRUE;
}

// CPaintDC has to be created here even for a plain fill: it validates the update region, without
// which WM_PAINT would keep coming.
void CSearchAddDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, RGB(255, 255, 255));
}

// ---------------------------------------------------------------- helpers

void CSearchAddDlg::ShowItems(std::initializer_list<UINT> ids, bool show) {
  // An id without a window is skipped.
  for (UINT id : ids)
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CSearchAddDlg::EnableItems(std::initializer_list<UINT> ids, bool enable) {
  for (UINT id : ids)
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->EnableWindow(enable ? TRUE : FALSE);
}

void CSearchAddDlg::SetStatus(const char* text) { SetDlgItemText(IDC_ADD_STATUS, text); }

// Reads the button's own WS_VISIBLE bit. IsWindowVisible would also depend on the parents, while
// this tells which step the page is in even when the page itself is hidden.
bool CSearchAddDlg::CodeEntryShown() {
  CWnd* ok = GetDlgItem(IDC_ADD_CODE_OK);
  return ok && (ok->GetStyle() & WS_VISIBLE) != 0;
}

// Setting a timer whose id is already running on this window replaces it, so a second start does
// not double the pace.
void CSearchAddDlg::StartWaiting() {
  SetTimer(TIMER_ADD_WAIT, ADD_WAIT_TICK_MS, nullptr);
  m_bWaiting = true;
}

// May run with no timer active: an acknowledgement and the user's answer can both end the same
// wait.
void CSearchAddDlg::StopWaiting() {
  KillTimer(TIMER_ADD_WAIT);
  m_bWaiting = false;
}

void CSearchAddDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_ADD_WAIT) {
    CSearchPageDlg::OnTimer(nIDEvent);
    return;
  }
  // The face is shown first and the counter stepped after, so FaceCounter names the next face;
  // after 83 comes (83 + 1) % 84 = 0.
  if (CTalvoApp* app = GetTalvoApp()) m_face.SetIcon(app->GetFaceImage(g_nFaceCounter));
  g_nFaceCounter = (g_nFaceCounter + 1) % kFaceCount;
}

// ---------------------------------------------------------------- entering

int CSearchAddDlg::OnNext() {
  // Resets what an earlier request left behind: OnSendAuth disables these two controls,
  // OnAddFriendReply shows them, and the old reason is still in the box.
  EnableItems({IDC_ADD_REASON, IDC_ADD_SEND}, true);
  ShowItems({IDC_ADD_REASON, IDC_ADD_SEND, IDC_ADD_STATUS}, false);
  SetDlgItemText(IDC_ADD_REASON, "");
  if (!m_pWizard) return 0;

  // The wizard's uin is already set in this case and no result record is involved, so name and
  // province stay blank. The flag serves one entry; the next one reads the selected record again.
  if (m_pWizard->m_bDirectAdd) {
    SetDlgItemText(IDC_ADD_NUMBER, std::to_string(m_pWizard->uin).c_str());
    SetDlgItemText(IDC_ADD_NICKNAME, "");
    SetDlgItemText(IDC_ADD_PROVINCE, "");
    m_pWizard->m_bDirectAdd = false;
  } else {
    const SearchResultRecord* record = m_pWizard->ResultPage().GetSelectedRecord();
    // With no row selected the page stops before the code row is shown, and no code is requested.
    if (!record) return 0;
    m_pWizard->uin = record->uin;
    SetDlgItemText(IDC_ADD_NUMBER, std::to_string(record->uin).c_str());
    SetDlgItemText(IDC_ADD_NICKNAME, record->nickname.c_str());
    SetDlgItemText(IDC_ADD_PROVINCE, record->province.c_str());
  }

  ShowItems({IDC_ADD_CODE_PROMPT, IDC_ADD_CODE_ERROR, IDC_ADD_CODE_PICTURE, IDC_ADD_CODE_OK, IDC_ADD_CODE}, true);
  if (theLink && theLink->session) theLink->session->sendWebQuery(ADD_CODE_QUERY);
  ShowItems({IDC_ADD_NEW_CODE}, true);
  m_codeError.SetWindowText("");
  SetDlgItemText(IDC_ADD_CODE, "");
  if (CWnd* edit = GetDlgItem(IDC_ADD_CODE)) edit->SetFocus();
  return 0;
}

// ---------------------------------------------------------------- the code

void CSearchAddDlg::OnVerifyCode(WORD result, const char* text) {
  // A refusal carries no code: the picture keeps the one before.
  if (result == 0) m_code.SetVertifyText(text ? text : "");
  // Any result other than 0 shows the same refusal; success also wipes an earlier error.
  m_codeError.SetWindowText(result == 0 ? "" : "频率过快,稍后重试");
}

// The picture and the typed text stay as they are until OnVerifyCode brings the new code.
void CSearchAddDlg::OnNewCode() {
  m_codeError.SetWindowText("");
  if (theLink && theLink->session) theLink->session->sendWebQuery(ADD_CODE_QUERY);
}

BOOL CSearchAddDlg::PreTranslateMessage(MSG* pMsg) {
  // Enter confirms the code wherever the focus is, but only while a code is
  // asked for: later it would send the add request once more.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && CodeEntryShown()) {
    // Returning TRUE consumes the key, so the dialog's own handling of Enter does not run as well.
    OnConfirmCode();
    return TRUE;
  }
  return CSearchPageDlg::PreTranslateMessage(pMsg);
}

void CSearchAddDlg::OnConfirmCode() {
  CString typed;
  GetDlgItemText(IDC_ADD_CODE, typed);
  // A mismatch sends nothing and leaves the code row in place for another try.
  if (!m_code.CheckVertivy(typed)) {
    m_codeError.SetWindowText("验证码出错,请再输入");
    return;
  }
  // Hiding the row also makes CodeEntryShown false, which is what stops Enter from confirming
  // again.
  ShowItems({IDC_ADD_CODE_PROMPT, IDC_ADD_CODE_ERROR, IDC_ADD_CODE_PICTURE, IDC_ADD_CODE_OK, IDC_ADD_CODE,
             IDC_ADD_NEW_CODE},
            false);
  // Each request starts with the waiting text, not the last one's outcome.
  SetStatus(kWaitingText);
  ShowItems({IDC_ADD_STATUS}, true);
  // The new sequence number replaces the previous one: the wizard tracks a single pending request.
  if (m_pWizard && theLink && theLink->session)
    m_pWizard->seq = theLink->session->addFriend(m_pWizard->uin, typed.str());
  StartWaiting();
}

// ---------------------------------------------------------------- answers

void CSearchAddDlg::OnAck() {
  // The other user's answer may still follow through OnAddFriendReply, which then replaces this
  // text.
  StopWaiting();
  SetStatus(LoadText(IDS_ADD_SENT).c_str());
}

void CSearchAddDlg::OnSendError() {
  StopWaiting();
  SetStatus(LoadText(IDS_SEARCH_TIMEOUT).c_str());
  // Makes a failed authentication request repeatable with its reason kept. After a failed add
  // request both controls are still hidden, so enabling them shows nothing.
  EnableItems({IDC_ADD_REASON, IDC_ADD_SEND}, true);
}

void CSearchAddDlg::OnAddFriendReply(BYTE result) {
  StopWaiting();
  switch (result) {
    case 0:
      SetStatus(LoadText(IDS_ADD_ACCEPTED).c_str());
      break;
    case 1:
      SetStatus(LoadText(IDS_ADD_VERIFY).c_str());
      // The reason box and its button are hidden since OnNext and appear for this answer alone.
      ShowItems({IDC_ADD_REASON, IDC_ADD_SEND}, true);
      break;
    case 2:
      SetStatus(LoadText(IDS_ADD_REFUSED).c_str());
      break;
    // An unknown result ends the animation but leaves the status text as it was.
    default:
      break;
  }
}

void CSearchAddDlg::OnSendAuth() {
  if (!m_pWizard || !theLink) return;
  CString reason;
  GetDlgItemText(IDC_ADD_REASON, reason);
  TextOutStream out;
  // The body is built in the order face, nickname, reason.
  out << static_cast<unsigned>(theLink->ownUser.face) << theLink->ownUser.nickname.c_str() << reason.GetString();
  if (theLink->session) m_pWizard->seq = theLink->session->sendMessage(ADD_AUTH_MESSAGE, out.text(), {m_pWizard->uin});
  // Blocks a second send while this one is pending. OnSendError enables the controls again; after
  // an acknowledgement they stay disabled until OnNext.
  EnableItems({IDC_ADD_REASON, IDC_ADD_SEND}, false);
  StartWaiting();
}
