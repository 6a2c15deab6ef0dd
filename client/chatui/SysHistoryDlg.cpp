/*
 * Builds a resizable window over stored notices: the constructor creates it, OnInitDialog loads
 * the store into the list, and each row's item data holds the NuqMsg pointer that the other
 * methods fetch through Record. The list owns those records, so rows and records have to be freed
 * together, before the list control is gone. Closing runs through OnDestroy to PostNcDestroy,
 * which deletes the object unless its destructor started the destruction. Deleting changes both
 * the list and the store.
 */
#include "client/chatui/SysHistoryDlg.h"

#include <ctime>
#include <mutex>
#include <string>

#include "client/app/TalvoApp.h"
#include "client/chatui/HalcyIMSysDlg.h"
#include "client/chatui/SysMsgDlg.h"
#include "client/core/UserDB.h"
#include "platform/ui/Resources.h"

namespace {

// Where the buttons sit above the window's bottom edge.
constexpr int kButtonOffset = 25;
// Larger than kButtonOffset, which leaves a gap of 5 between the list's lower edge and the
// buttons.
constexpr int kListBottomSpace = 30;
constexpr int kRightMargin = 5;

std::string LoadString(UINT id) {
  std::string text;
  plat::ui::LoadStringResource(nullptr, id, text);
  return text;
}

// Gives local time, and an empty string when localtime_r fails. In a UTC zone, time 86400 with
// "%Y-%m-%d" gives "1970-01-02".
std::string FormatTime(DWORD time, const char* format) {
  const time_t t = static_cast<time_t>(time);
  struct tm local {};
  char text[64] = "";
  if (localtime_r(&t, &local)) std::strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace

void CSysHistoryDlg::RegisterResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_SYSHISTORY;
    t.caption = "历史事件:  服务器消息";
    t.cx = 272;
    t.cy = 180;
    // WS_THICKFRAME lets the user resize the window, which is why Layout has to move the controls
    // by hand.
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_VISIBLE | WS_CLIPCHILDREN |
              DS_CENTER;
    t.fontFace = "宋体";
    t.pointSize = 9;
    // The list is not among these items, because OnInitDialog creates it. The y positions hold
    // only until the first Layout call that finds the list.
    t.items = {
        {static_cast<int>(IDC_SYSHISTORY_DELETE), "Button", "删除", 4, 162, 40, 14, BS_PUSHBUTTON},
        {static_cast<int>(IDC_SYSHISTORY_DELETE_ALL), "Button", "删除全部", 48, 162, 50, 14, BS_PUSHBUTTON},
        {IDCANCEL, "Button", "关闭", 228, 162, 40, 14, BS_PUSHBUTTON},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
    // 267 is the caption of the error box in OnDelete. CSysMsgDlg registers that number with the
    // same text, so the order of the two registrations does not matter.
    for (const auto& s : std::initializer_list<std::pair<UINT, const char*>>{
             {IDS_HISTORY_FROM, "来自何处"},
             {IDS_HISTORY_DATE, "日期"},
             {IDS_HISTORY_TIME, "时间"},
             {IDS_HISTORY_TEXT, "内容"},
             {IDS_HISTORY_NO_SELECTION, "请选择一条记录"},
             {IDS_HISTORY_DELETE_ALL, "您将删除所有的系统记录"},
             {IDS_HISTORY_WARNING, "警告"},
             {267, "错误"},
         })
      plat::ui::RegisterString(nullptr, s.first, s.second);
  });
}

// The parent is ignored. Create runs OnInitDialog before it returns, so the template and the
// handlers must be in place first. After a failed Create there is no window to delete the object,
// and the caller has to check GetSafeHwnd and do it.
CSysHistoryDlg::CSysHistoryDlg(CWnd*) : talvo::CMyDlg(IDD_SYSHISTORY, nullptr), NuqWindow(NW_SYS_HISTORY, 0) {
  RegisterResources();
  OnCommand(IDC_SYSHISTORY_DELETE, &CSysHistoryDlg::OnDelete);
  OnCommand(IDC_SYSHISTORY_DELETE_ALL, &CSysHistoryDlg::OnDeleteAll);
  OnNotify(IDC_SYSHISTORY_LIST, NM_DBLCLK, [this](NMHDR*, LRESULT*) { OnOpenItem(); });
  Create(IDD_SYSHISTORY, nullptr);
}

CSysHistoryDlg::~CSysHistoryDlg() {
  if (GetSafeHwnd()) {
    // Tells PostNcDestroy that a delete is already running, otherwise the object would be deleted
    // twice.
    m_bInDestructor = true;
    DestroyWindow();
  }
  FreeRecords();
}

void CSysHistoryDlg::PostNcDestroy() {
  talvo::CMyDlg::PostNcDestroy();
  // On an ordinary close this is the last step of the object's life, so no member may be touched
  // after it.
  if (!m_bInDestructor) delete this;
}

void CSysHistoryDlg::OnCancel() {
  // DestroyWindow also reaches FreeRecords through OnDestroy. That second pass finds an empty list
  // and frees nothing.
  FreeRecords();
  DestroyWindow();
}

void CSysHistoryDlg::OnDestroy() {
  // Comes before the base call, while the list control still exists and can hand back the
  // pointers.
  FreeRecords();
  talvo::CMyDlg::OnDestroy();
}

void CSysHistoryDlg::FreeRecords() {
  if (!m_list.GetSafeHwnd()) return;
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    delete Record(i);
    // Clears the row at once, so that Record cannot return a freed pointer before the rows are
    // removed.
    m_list.SetItemData(i, 0);
  }
  m_list.DeleteAllItems();
}

// Accepts any index: the -1 of an empty selection and an index past the end both give null.
NuqMsg* CSysHistoryDlg::Record(int item) const {
  if (!m_list.GetSafeHwnd() || item < 0 || item >= m_list.GetItemCount()) return nullptr;
  return reinterpret_cast<NuqMsg*>(m_list.GetItemData(item));
}

int CSysHistoryDlg::SelectedItem() const {
  // LVS_SINGLESEL allows one selected row at most, so the first match is the whole selection.
  return m_list.GetSafeHwnd() ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
}

BOOL CSysHistoryDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  CRect client;
  GetClientRect(&client);
  m_list.Create(nullptr, "",
                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                CRect(0, 0, client.Width(), client.Height() - kListBottomSpace), this, IDC_SYSHISTORY_LIST);
  m_list.SetOwnerDraw(true);
  struct Column {
    UINT text;
    int width;
  } columns[] = {{IDS_HISTORY_FROM, 80}, {IDS_HISTORY_DATE, 90}, {IDS_HISTORY_TIME, 80}, {IDS_HISTORY_TEXT, 140}};
  for (int i = 0; i < 4; ++i) m_list.InsertColumn(i, LoadString(columns[i].text).c_str(), LVCFMT_LEFT, columns[i].width);

  // The store gives them newest first, which is the list's order.
  RecordList<NuqMsg> stored;
  LoadPeerMessageRecords(KEY_MY_INFO, stored, 0);
  int item = 0;
  for (auto& record : stored) {
    // Ownership passes from the stored list to the row here. From now on only FreeRecords or
    // OnDelete frees the record.
    NuqMsg* msg = record.release();
    char number[16];
    std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(msg->peer));
    m_list.InsertItem(item, number);
    m_list.SetItemText(item, 1, FormatTime(msg->time, "%Y-%m-%d").c_str());
    m_list.SetItemText(item, 2, FormatTime(msg->time, "%H:%M:%S").c_str());
    CString text;
    FormatNoticeText(msg, &text);
    m_list.SetItemText(item, 3, text);
    m_list.SetItemData(item, reinterpret_cast<DWORD_PTR>(msg));
    ++item;
  }
  // A size message may have come before the list existed, and Layout ignores that one, so the
  // first real placement is made here.
  Layout(client.Width(), client.Height());
  return TRUE;
}

void CSysHistoryDlg::OnOpenItem() {
  NuqMsg* msg = Record(SelectedItem());
  if (!msg) return;
  if (msg->type == SYSMSG_BROADCAST) {
    auto* dlg = new CHalcyIMSysDlg(msg, this, false);
    if (dlg->GetSafeHwnd())
      dlg->setTop();
    else
      delete dlg;
  } else {
    // With false the list keeps ownership. CSysMsgDlg itself uses the pointer only while it is
    // being created.
    auto* dlg = new CSysMsgDlg(msg, false, nullptr);
    if (!dlg->GetSafeHwnd()) delete dlg;
  }
}

void CSysHistoryDlg::OnDelete() {
  const int item = SelectedItem();
  if (item < 0) {
    MyMessageBox(IDS_HISTORY_NO_SELECTION, 267, MB_OK | MB_ICONERROR);
    return;
  }
  delete Record(item);
  // The row must not carry the freed pointer while DeleteItem works on it.
  m_list.SetItemData(item, 0);
  m_list.DeleteItem(item);
  // The list shows the store's records in the store's own order (newest
  // first), so the item's index is its position in the store.
  DeleteMessageRecordAt(KEY_MY_INFO, item);
}

void CSysHistoryDlg::OnDeleteAll() {
  // An answer other than Yes leaves both the list and the store as they are.
  if (MyMessageBox(IDS_HISTORY_DELETE_ALL, IDS_HISTORY_WARNING, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  FreeRecords();
  DeleteMessageRecord(KEY_MY_INFO);
}

void CSysHistoryDlg::OnSize(UINT nType, int cx, int cy) {
  talvo::CMyDlg::OnSize(nType, cx, cy);
  Layout(cx, cy);
}

void CSysHistoryDlg::Layout(int cx, int cy) {
  // Size messages can arrive while the dialog is still being created, before OnInitDialog has made
  // the list.
  if (!m_list.GetSafeHwnd()) return;
  // In a client area 400 wide and 300 high the list gets 400 by 270, and the buttons start at y
  // 275.
  m_list.MoveWindow(0, 0, cx, cy - kListBottomSpace);
  for (UINT id : {IDC_SYSHISTORY_DELETE, IDC_SYSHISTORY_DELETE_ALL}) {
    CWnd* button = GetDlgItem(id);
    if (!button) continue;
    CRect r;
    button->GetWindowRect(&r);
    // GetWindowRect gives screen coordinates, while MoveWindow on a child needs client ones. The
    // conversion is needed because the button keeps its left edge.
    ScreenToClient(&r);
    button->MoveWindow(r.left, cy - kButtonOffset, r.Width(), r.Height());
  }
  if (CWnd* close = GetDlgItem(IDCANCEL)) {
    CRect r;
    close->GetWindowRect(&r);
    // Only the size of the old rectangle is used, so no conversion is needed. With cx 400 and a
    // button 60 wide, the left edge becomes 335.
    close->MoveWindow(cx - kRightMargin - r.Width(), cy - kButtonOffset, r.Width(), r.Height());
  }
}

void CSysHistoryDlg::onUserGone() {
  // DestroyWindow ends in PostNcDestroy, which deletes this object, so nothing may follow it.
  if (GetSafeHwnd()) DestroyWindow();
}
