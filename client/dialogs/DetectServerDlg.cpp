/*
 * Lets the user pick a room's media server from a tree whose texts are refreshed with measured
 * answer times. The dialog keeps its own copy of the server list, and each tree item points into
 * that copy. A probe thread sends ranked results to the window, where they are matched to the
 * items by address. Closing has a fixed order: refuse further results, stop the probe, then drop
 * the entries. The opener copies the choice out before the dialog object disappears.
 */
#include "client/dialogs/DetectServerDlg.h"

#include "client/dialogs/DetectServerOpener.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "platform/net/Net.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

namespace {

const char kCaption[] = "选择服务器";
const char kOk[] = "确定";
const char kCancel[] = "取消";

// Dotted text to an address in host order; 0 for text that is no address.
DWORD HostOrderAddress(const CString& dotted) {
  // inet_addr answers in network order while the entries are compared in host order, hence ntohl.
  // INADDR_NONE is also the value of the broadcast address, so that one counts as no address too.
  const unsigned long network = plat::net::inet_addr(dotted);
  return network == INADDR_NONE ? 0 : ntohl(static_cast<uint32_t>(network));
}

}  // namespace

void CDetectServerDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_DETECT_SERVER;
  t.caption = kCaption;
  t.cx = 168;
  t.cy = 117;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME;
  t.items = {
      {static_cast<int>(IDC_DETECT_SERVER_TREE), "SysTreeView32", "", 4, 4, 160, 88,
       TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP},
      {IDOK, "Button", kOk, 52, 98, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", kCancel, 110, 98, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

void CDetectServerDlg::InstallOpener(MainRoomOpeners& openers) {
  openers.detectServer = [](DWORD roomId, const std::string& current, const std::vector<MediaServerItem>& servers,
                            CWnd* parent, std::string* address, WORD* port) -> INT_PTR {
    CDetectServerDlg dlg(roomId, CString(current), servers, parent);
    const INT_PTR result = dlg.DoModal();
    // The outputs are written only for IDOK, so after a cancel the caller's values are unchanged.
    // Either pointer may be null when that part is not wanted.
    if (result == IDOK) {
      if (address) *address = std::string(dlg.FormatIpAddress());
      if (port) *port = dlg.ChosenEntry().port;
    }
    return result;
  };
}

CDetectServerDlg::CDetectServerDlg(DWORD, const CString& currentServer, const std::vector<MediaServerItem>& servers,
                                   CWnd* pParentWnd)
    : ::CMyDlg(IDD_DETECT_SERVER, pParentWnd), m_currentServer(currentServer), m_servers(servers) {
  // Registers the template for each dialog built, so the dialog does not depend on the start-up
  // registration having run.
  RegisterTemplate();
  OnMessage(WM_DETECT_RESULT, &CDetectServerDlg::OnDetectResult);
}

CDetectServerDlg::~CDetectServerDlg() {
  // The probe's thread must not send to a window that is going away.
  m_takeResults = false;
  // OnDestroy normally has stopped the probe already, so Stop must bear a second call; this one
  // covers a dialog that never had a window.
  m_probe.Stop();
}

const char* CDetectServerDlg::StatusText(DWORD answers, DWORD averageMs) {
  // Tested first because a server without answers has an average of 0, which would otherwise land
  // in the best band. The limits are exclusive: 100 ms is still "很好", 101 ms is "好", and 801 ms or
  // more is "很差".
  if (answers == 0) return "极其差";
  if (averageMs < 101) return "很好";
  if (averageMs < 301) return "好";
  if (averageMs < 601) return "一般";
  if (averageMs < 801) return "差";
  return "很差";
}

DWORD CDetectServerDlg::AverageAnswerTime(const ProbeResult& result) {
  if (result.answers == 0) return 0;
  // Spreads the time from the start to the last answer over all answers: start 1000, last answer
  // 1600 and 3 answers give 600 / 3 = 200 ms, shown as "好". The check above prevents a division by
  // zero.
  return (result.lastAnswerTick - result.startTick) / result.answers;
}

CString CDetectServerDlg::FormatIpAddress() const {
  return m_chosenSet ? CPlaceListCtrl::DottedAddress(m_chosen.address) : CString();
}

BOOL CDetectServerDlg::OnInitDialog() {
  ::CMyDlg::OnInitDialog();
  m_tree.SubclassDlgItem(IDC_DETECT_SERVER_TREE, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);

  // The probe needs the window handle before it starts, as its results are sent there.
  m_probe.SetWnd(GetSafeHwnd());
  m_tree.InitList();
  const DWORD current = HostOrderAddress(m_currentServer);
  // Iterates by reference because the tree gets the address of the entry inside m_servers; a loop
  // copy would leave the items pointing at a dead variable.
  for (MediaServerItem& entry : m_servers) {
    HTREEITEM item = m_tree.AddServerItem(&entry);
    // A current address of 0 means the text was empty or unreadable, and then nothing is
    // preselected here.
    if (item != nullptr && current != 0 && entry.address == current) m_tree.SelectItem(item);
  }
  for (const MediaServerItem& entry : m_servers) m_probe.AddServer(entry.address, entry.port);
  // Set before Start so that the first result is not turned away.
  m_takeResults = true;
  m_probe.Start();
  return TRUE;
}

LRESULT CDetectServerDlg::OnDetectResult(WPARAM wParam, LPARAM) {
  // Tested before the list is touched: a result sent while the dialog closes is answered at once,
  // which lets the waiting probe thread go on.
  if (!m_takeResults || wParam == 0) return 0;
  ++m_resultsHandled;
  // The list belongs to the sender. It is read within this call only, while the sent message keeps
  // the sender waiting, so no pointer into it may be kept.
  const ProbeResultList& results = *reinterpret_cast<ProbeResultList*>(wParam);
  // Walks the top-level items; a server without a result in this list keeps the text it had.
  for (HTREEITEM item = m_tree.GetRootItem(); item != nullptr; item = m_tree.GetNextSiblingItem(item)) {
    const auto* entry = reinterpret_cast<const MediaServerItem*>(m_tree.GetItemData(item));
    if (entry == nullptr) continue;
    for (const ProbeResult* result : results) {
      if (result == nullptr || result->address != entry->address) continue;
      const DWORD average = AverageAnswerTime(*result);
      CString text;
      text.Format("%s%s服务器(状态:%s)-毫秒%d", CPlaceListCtrl::NetworkName(entry->flag),
                  static_cast<const char*>(CPlaceListCtrl::LastAddressPart(entry->address)),
                  StatusText(result->answers, average), static_cast<int>(average));
      m_tree.SetItemText(item, text);
    }
  }
  return 0;
}

void CDetectServerDlg::OnOK() {
  HTREEITEM item = m_tree.GetSelectedItem();
  const auto* entry = item != nullptr ? reinterpret_cast<const MediaServerItem*>(m_tree.GetItemData(item)) : nullptr;
  if (entry == nullptr) {
    // Nothing chosen: the caller keeps its server.
    EndDialog(IDCANCEL);
    return;
  }
  // Copied rather than kept as a pointer, because OnDestroy clears m_servers and the opener reads
  // the choice after DoModal has returned.
  m_chosen = *entry;
  m_chosenSet = true;
  EndDialog(IDOK);
}

void CDetectServerDlg::OnCancel() {
  // Refuses results as soon as the user cancels, before the base class begins to close the window.
  m_takeResults = false;
  ::CMyDlg::OnCancel();
}

void CDetectServerDlg::OnDestroy() {
  // No result is taken once the dialog goes; then the probe ends, its
  // pending send answered without touching the items.
  m_takeResults = false;
  m_probe.Stop();
  // Emptied only now that no result is taken and the probe has ended, because OnDetectResult reads
  // the entries through the tree items.
  m_servers.clear();
  ::CMyDlg::OnDestroy();
}

// Called by RegisterClientTemplates at start-up.
void RegisterDetectServerTemplate() { CDetectServerDlg::RegisterTemplate(); }

void InstallDetectServerOpener(MainRoomOpeners& openers) { CDetectServerDlg::InstallOpener(openers); }
