/*
 * Edits the idle status change and two lists of reply texts, working on copies until OnOK writes
 * them back. OnInitDialog loads both lists and Fill shows one entry of each. Both lists run
 * through the same handlers, which take the ReplyList to act on. The edit control holds the newest
 * text of the shown entry, so KeepEdit has to copy it into the entries before another entry is
 * shown or the lists are saved. The check boxes and the minutes reach their members only through
 * DoDataExchange, which must run before OnOK.
 */
#include "client/dialogs/OptionReplyDlg.h"

#include "client/core/ReplyList.h"
#include "client/dialogs/OptionGeneralDlg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

namespace {

constexpr UINT IDS_STATUS_INVISIBLE = 380;
constexpr UINT IDS_STATUS_AWAY = 381;
constexpr UINT IDS_STATUS_OFFLINE = 382;

// The entries of the status list in their order, and the status each means.
constexpr struct {
  UINT text;
  DWORD status;
} kStatuses[] = {{IDS_STATUS_AWAY, 2}, {IDS_STATUS_INVISIBLE, 3}, {IDS_STATUS_OFFLINE, 1}};

// The strings are registered on the first call only, before the first lookup needs them. The flag
// is a plain static, which suits use from the UI thread alone.
std::string StatusText(UINT id) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    plat::ui::RegisterString(nullptr, IDS_STATUS_INVISIBLE, "隐身状态");
    plat::ui::RegisterString(nullptr, IDS_STATUS_AWAY, "离开状态");
    plat::ui::RegisterString(nullptr, IDS_STATUS_OFFLINE, "离线状态");
  }
  std::string text;
  plat::ui::LoadStringResource(nullptr, id, text);
  return text;
}

CString Numbered(size_t n) {
  CString s;
  s.Format("%d", static_cast<int>(n));
  return s;
}

}  // namespace

void COptionReplyDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_OPTION_REPLY;
  t.cx = COptionGeneralDlg::kPageWidth;
  t.cy = COptionGeneralDlg::kPageHeight;
  t.style = WS_CHILD | DS_CONTROL;
  const DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
  // There is no CBS_SORT here: the row numbers of these lists serve as indexes into kStatuses and
  // the entries, so rows must stay in the order they were added.
  const DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  const DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
  t.items = {
      {static_cast<int>(IDC_REPLY_IDLE), "Button", "自动转换状态", 10, 8, 120, 10, kCheck},
      {-1, "Static", "无操作", 24, 24, 26, 10, SS_LEFT},
      {static_cast<int>(IDC_REPLY_IDLE_MINUTES), "Edit", "", 52, 22, 30, 12,
       ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
      {-1, "Static", "分钟后转为", 86, 24, 44, 10, SS_LEFT},
      {static_cast<int>(IDC_REPLY_IDLE_STATUS), "ComboBox", "", 132, 22, 70, 60, kList},
      {static_cast<int>(IDC_REPLY_CANCEL_AWAY), "Button", "有鼠标键盘动作时自动取消离开状态", 24, 40, 200, 10, kCheck},
      {static_cast<int>(IDC_REPLY_AUTO), "Button", "离开时自动回复(50字以内)", 10, 60, 160, 10, kCheck},
      {static_cast<int>(IDC_REPLY_AUTO_LIST), "ComboBox", "", 24, 74, 40, 80, kList},
      {static_cast<int>(IDC_REPLY_AUTO_ADD), "Button", "增加", 70, 74, 36, 13, kButton},
      {static_cast<int>(IDC_REPLY_AUTO_DELETE), "Button", "删除", 110, 74, 36, 13, kButton},
      {static_cast<int>(IDC_REPLY_AUTO_TEXT), "Edit", "", 24, 92, 214, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
      {-1, "Static", "快速回复", 10, 118, 80, 10, SS_LEFT},
      {static_cast<int>(IDC_REPLY_QUICK_LIST), "ComboBox", "", 24, 132, 40, 80, kList},
      {static_cast<int>(IDC_REPLY_QUICK_ADD), "Button", "增加", 70, 132, 36, 13, kButton},
      {static_cast<int>(IDC_REPLY_QUICK_DELETE), "Button", "删除", 110, 132, 36, 13, kButton},
      {static_cast<int>(IDC_REPLY_QUICK_TEXT), "Edit", "", 24, 150, 214, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

COptionReplyDlg::COptionReplyDlg(const char* caption, NuqOption& options)
    : IMOptionDlg(IDD_OPTION_REPLY, caption), m_options(options) {
  // The template has to be registered before the host creates the page's window from its id.
  RegisterTemplate();
  m_bIdle = (options.flags & OF_IDLE_STATUS) ? 1 : 0;
  m_bCancelAway = (options.flags & OF_CANCEL_AWAY_ON_INPUT) ? 1 : 0;
  m_nIdleMinutes = options.idleMinutes;
  OnCommand(IDC_REPLY_IDLE, &COptionReplyDlg::OnIdle);
  OnCommand(IDC_REPLY_AUTO, &COptionReplyDlg::OnAutoReply);
  // The lambdas keep pointers to the two member lists, which live exactly as long as the page. The
  // array's own pointers are copied, so nothing refers to the loop variable later.
  for (ReplyList* list : {&m_auto, &m_quick}) {
    OnControl(list->selector, CBN_SELCHANGE, [this, list]() { OnSelChange(*list); });
    OnCommand(list->add, [this, list]() { OnAdd(*list); });
    OnCommand(list->remove, [this, list]() { OnDelete(*list); });
  }
}

void COptionReplyDlg::DoDataExchange(CDataExchange* pDX) {
  IMOptionDlg::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_REPLY_IDLE, m_bIdle);
  DDX_Check(pDX, IDC_REPLY_CANCEL_AWAY, m_bCancelAway);
  DDX_Check(pDX, IDC_REPLY_AUTO, m_bAutoReply);
  // Digits only: an empty or other text fails the transfer.
  DDX_Text(pDX, IDC_REPLY_IDLE_MINUTES, m_nIdleMinutes);
}

BOOL COptionReplyDlg::OnInitDialog() {
  // Set before the base call so that the member is right when the transfer fills the check box.
  // The enabling further down reads it too.
  m_bAutoReply = (m_options.flags & OF_AUTO_REPLY) ? 1 : 0;
  IMOptionDlg::OnInitDialog();

  if (auto* status = static_cast<CComboBox*>(GetDlgItem(IDC_REPLY_IDLE_STATUS))) {
    status->ResetContent();
    for (const auto& s : kStatuses) status->AddString(StatusText(s.text).c_str());
    // A status this list does not offer stays as stored unless one is picked.
    int selected = -1;
    // The bound must match the length of kStatuses, as must the one in OnOK. A stored status of 3
    // selects row 1, and one not in the table leaves -1, an empty selection.
    for (int i = 0; i < 3; ++i) {
      if (kStatuses[i].status == m_options.idleStatus) selected = i;
    }
    status->SetCurSel(selected);
  }
  for (UINT id : {IDC_REPLY_CANCEL_AWAY, IDC_REPLY_IDLE_MINUTES, IDC_REPLY_IDLE_STATUS})
    GetDlgItem(id)->EnableWindow(m_bIdle);

  std::vector<std::string> lines;
  LoadAutoReplies(lines);
  m_auto.entries = std::move(lines);
  Fill(m_auto, m_options.autoReplyText);
  // A moved-from vector has unspecified contents, so it is cleared before it is used again.
  lines.clear();
  LoadQuickReplies(lines);
  m_quick.entries = std::move(lines);
  Fill(m_quick, m_options.quickReplyText);

  GetDlgItem(IDC_REPLY_AUTO_LIST)->EnableWindow(m_bAutoReply);
  // The edit needs an entry to write to, so an empty list keeps it disabled even with automatic
  // replies on.
  GetDlgItem(IDC_REPLY_AUTO_TEXT)->EnableWindow(m_bAutoReply && !m_auto.entries.empty());
  GetDlgItem(IDC_REPLY_QUICK_TEXT)->EnableWindow(!m_quick.entries.empty());
  return TRUE;
}

// Rebuilds the selector from the entries and picks the one equal to currentText. Of equal entries
// the first wins: with "a", "b", "b" and current text "b", index 1 is chosen and the selector
// shows 2. An empty list leaves current at -1, the edit blank and the delete button disabled.
void COptionReplyDlg::Fill(ReplyList& list, const std::string& currentText) {
  auto* selector = static_cast<CComboBox*>(GetDlgItem(list.selector));
  if (!selector) return;
  selector->ResetContent();
  int chosen = -1;
  for (size_t i = 0; i < list.entries.size(); ++i) {
    selector->AddString(Numbered(i + 1));
    if (chosen < 0 && list.entries[i] == currentText) chosen = static_cast<int>(i);
  }
  // No entry is the current reply: the first one is shown.
  if (chosen < 0 && !list.entries.empty()) chosen = 0;
  selector->SetCurSel(chosen);
  list.current = chosen;
  SetDlgItemText(list.edit, chosen >= 0 ? list.entries[static_cast<size_t>(chosen)].c_str() : "");
  GetDlgItem(list.remove)->EnableWindow(!list.entries.empty());
}

void COptionReplyDlg::KeepEdit(ReplyList& list) {
  // With no entry shown there is nowhere to put the text, so it is dropped. OnDelete uses this by
  // setting current to -1.
  if (list.current < 0 || list.current >= static_cast<int>(list.entries.size())) return;
  CString text;
  GetDlgItemText(list.edit, text);
  list.entries[static_cast<size_t>(list.current)] = text.str();
}

void COptionReplyDlg::OnSelChange(ReplyList& list) {
  // This must come before current changes, or the old entry's text would be written into the new
  // one. Moving from row 0 to row 2 stores the edit in entry 0, then shows entry 2.
  KeepEdit(list);
  auto* selector = static_cast<CComboBox*>(GetDlgItem(list.selector));
  list.current = selector ? selector->GetCurSel() : -1;
  const bool valid = list.current >= 0 && list.current < static_cast<int>(list.entries.size());
  SetDlgItemText(list.edit, valid ? list.entries[static_cast<size_t>(list.current)].c_str() : "");
}

void COptionReplyDlg::OnAdd(ReplyList& list) {
  auto* selector = static_cast<CComboBox*>(GetDlgItem(list.selector));
  if (!selector) return;
  if (list.entries.empty()) {
    GetDlgItem(list.remove)->EnableWindow(TRUE);
    GetDlgItem(list.edit)->EnableWindow(TRUE);
  }
  // The entry is added before the selector row, so the new row's index is valid when OnSelChange
  // looks it up.
  list.entries.emplace_back();
  // Rows count from 1: with two rows present the new one reads 3 and has index 2.
  selector->AddString(Numbered(static_cast<size_t>(selector->GetCount()) + 1));
  selector->SetCurSel(selector->GetCount() - 1);
  // SetCurSel sends no CBN_SELCHANGE, so the handler is called by hand. It stores the edit in the
  // entry shown until now and then blanks it for the new one.
  OnSelChange(list);
}

// Removes the shown entry and moves to the one before it. With "a", "b", "c" and "b" shown, the
// entries become "a", "c", row 3 goes, and row 0 with "a" is selected. Removing the first of
// several leaves the selection at 0, where the next entry now stands.
void COptionReplyDlg::OnDelete(ReplyList& list) {
  auto* selector = static_cast<CComboBox*>(GetDlgItem(list.selector));
  if (!selector) return;
  const int removed = list.current;
  if (removed >= 0 && removed < static_cast<int>(list.entries.size()))
    list.entries.erase(list.entries.begin() + removed);
  if (list.entries.empty()) {
    GetDlgItem(list.remove)->EnableWindow(FALSE);
    GetDlgItem(list.edit)->EnableWindow(FALSE);
  }
  // The items are only numbers: the last one goes whichever entry went.
  if (selector->GetCount() > 0) selector->DeleteString(static_cast<UINT>(selector->GetCount() - 1));
  if (removed >= 1) {
    selector->SetCurSel(removed - 1);
  } else if (selector->GetCount() == 0) {
    selector->SetCurSel(-1);
  }
  // The removed entry's text must not be kept into its successor.
  list.current = -1;
  OnSelChange(list);
}

void COptionReplyDlg::OnIdle() {
  const BOOL on = IsDlgButtonChecked(IDC_REPLY_IDLE) == BST_CHECKED;
  for (UINT id : {IDC_REPLY_CANCEL_AWAY, IDC_REPLY_IDLE_MINUTES, IDC_REPLY_IDLE_STATUS})
    GetDlgItem(id)->EnableWindow(on);
}

void COptionReplyDlg::OnAutoReply() {
  const BOOL on = IsDlgButtonChecked(IDC_REPLY_AUTO) == BST_CHECKED;
  auto* selector = static_cast<CComboBox*>(GetDlgItem(IDC_REPLY_AUTO_LIST));
  selector->EnableWindow(on);
  // Uses the row count as the number of entries, since each add and delete changes both together.
  GetDlgItem(IDC_REPLY_AUTO_TEXT)->EnableWindow(on && selector->GetCount() > 0);
}

void COptionReplyDlg::OnOK() {
  // Both edits may hold text not yet in the entries, so this must precede the saving.
  KeepEdit(m_auto);
  KeepEdit(m_quick);
  SaveAutoReplies(m_auto.entries);
  SaveQuickReplies(m_quick.entries);
  // Clears just this page's three bits, so flags set elsewhere in the same word survive.
  DWORD flags = m_options.flags & ~(OF_AUTO_REPLY | OF_IDLE_STATUS | OF_CANCEL_AWAY_ON_INPUT);
  if (m_bAutoReply) flags |= OF_AUTO_REPLY;
  if (m_bIdle) flags |= OF_IDLE_STATUS;
  if (m_bCancelAway) flags |= OF_CANCEL_AWAY_ON_INPUT;
  m_options.flags = flags;
  // The entries left showing become the current replies, and Fill looks for these texts next time.
  // An empty list shows a blank edit and so stores an empty text.
  CString text;
  GetDlgItemText(IDC_REPLY_AUTO_TEXT, text);
  m_options.autoReplyText = text.str();
  GetDlgItemText(IDC_REPLY_QUICK_TEXT, text);
  m_options.quickReplyText = text.str();
  if (auto* status = static_cast<CComboBox*>(GetDlgItem(IDC_REPLY_IDLE_STATUS))) {
    const int sel = status->GetCurSel();
    // With nothing picked the selection is -1 and the stored status stays as it was.
    if (sel >= 0 && sel < 3) m_options.idleStatus = kStatuses[sel].status;
  }
  m_options.idleMinutes = m_nIdleMinutes;
  IMOptionDlg::OnOK();
}
