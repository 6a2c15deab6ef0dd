/*
 * Builds a modeless dialog in which the user picks a network line, keeps the pick in the link's
 * options, and can run a probe on a thread of its own. The opener makes the object on the heap,
 * and OK and Cancel both finish in DestroyWindow, which leads to PostNcDestroy and the object's
 * deletion, so no member may be touched after that call. Dialog and probe meet in one shared state
 * record, and OK, Cancel and the destructor go through StopProbe first.
 */
#include "client/dialogs/PlaceSelectDlg.h"

#include <chrono>

#include "client/core/NuqLink.h"
#include "client/core/Records.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"

void CPlaceSelectDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_PLACE_SELECT;
  t.caption = "用户网络选择";
  t.cx = 196;
  t.cy = 170;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.items = {
      {-1, "Button", "", 6, 4, 184, 124, BS_GROUPBOX},
      {static_cast<int>(IDC_PLACE_NOTE), "Static", "请选择您所在的网络:", 14, 16, 168, 12, SS_LEFT},
      {static_cast<int>(IDC_PLACE_TREE), "SysTreeView32", "", 14, 32, 168, 88,
       TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP},
      {IDOK, "Button", "确定", 84, 148, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", "取消", 140, 148, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

void CPlaceSelectDlg::InstallOpener(MainRoomOpeners& openers) {
  openers.lineSelection = [](int selectedLine) {
    auto* dlg = new CPlaceSelectDlg(theLink, static_cast<BYTE>(selectedLine), nullptr);
    // Once a window exists, PostNcDestroy frees the object; a failed Create leaves no window to do
    // that, so it is freed here.
    if (!dlg->Create(IDD_PLACE_SELECT, nullptr)) {
      delete dlg;
      return;
    }
    dlg->ShowWindow(SW_SHOW);
  };
}

CPlaceSelectDlg::CPlaceSelectDlg(NuqLink* link, BYTE currentLine, CWnd* pParentWnd)
    : talvo::CMyDlg(IDD_PLACE_SELECT, pParentWnd), m_link(link), m_currentLine(currentLine) {
  RegisterTemplate();
  OnNotify(IDC_PLACE_TREE, TVN_SELCHANGED, &CPlaceSelectDlg::OnSelChanged);
  OnNotify(IDC_PLACE_TREE, NM_DBLCLK, &CPlaceSelectDlg::OnDoubleClick);
}

CPlaceSelectDlg::~CPlaceSelectDlg() {
  StopProbe();
  ReleaseLines();
}

BOOL CPlaceSelectDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  m_tree.SubclassDlgItem(IDC_PLACE_TREE, this);
  m_note.SubclassDlgItem(IDC_PLACE_NOTE, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);
  // No line is offered: nothing supplies line records yet.
  m_tree.InitList();
  return FALSE;
}

void CPlaceSelectDlg::OnSelChanged(NMHDR*, LRESULT* result) {
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(TRUE);
  if (result) *result = 0;
}

void CPlaceSelectDlg::OnDoubleClick(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
}

void CPlaceSelectDlg::StartProbe(std::function<void(ProbeState&)> probe) {
  if (m_probeThread.joinable() || !probe) return;
  // The thread captures this pointer and not the dialog, so a probe that outlasts the dialog still
  // writes to live memory.
  std::shared_ptr<ProbeState> state = m_probe;
  m_probeThread = std::thread([state, probe = std::move(probe)] {
    probe(*state);
    std::lock_guard<std::mutex> lock(state->lock);
    state->finished = true;
    state->ended.notify_all();
  });
}

bool CPlaceSelectDlg::ProbeFinished() const {
  // Not joinable covers a probe that was never started as well as one StopProbe has already joined
  // or detached.
  if (!m_probeThread.joinable()) return true;
  std::lock_guard<std::mutex> lock(m_probe->lock);
  return m_probe->finished;
}

bool CPlaceSelectDlg::StopProbe() {
  if (!m_probeThread.joinable()) return true;
  std::unique_lock<std::mutex> lock(m_probe->lock);
  m_probe->stop = true;
  // Blocks the calling thread for 4 times 2000 ms, 8 seconds, at worst; the predicate ends a wait
  // as soon as finished is set.
  for (int i = 0; i < kStopWaits && !m_probe->finished; ++i) {
    m_probe->ended.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [this] { return m_probe->finished; });
  }
  const bool ended = m_probe->finished;
  lock.unlock();
  // The thread sets finished under the lock as its last piece of work, so the join has next to
  // nothing left to wait for.
  if (ended) {
    m_probeThread.join();
  } else {
    // Left to end on its own; it holds its own share of the state.
    m_probeThread.detach();
  }
  return ended;
}

void CPlaceSelectDlg::OnOK() {
  HTREEITEM item = m_tree.GetSelectedItem();
  if (item != nullptr) {
    if (auto* line = reinterpret_cast<IMServerInfo*>(m_tree.GetItemData(item))) {
      m_chosenLine = line->lineId;
      m_chosenTextA = line->name.c_str();
      m_chosenTextB = line->lineText.c_str();
      m_chosenNumberB = line->lineValue;
      m_chosenTextC = line->lineText2.c_str();
      m_chosenNumberC = line->lineValue2;
    }
  }
  StopProbe();
  if (m_link) {
    m_link->options.networkLine = m_chosenLine;
    SaveOptionRecord(m_link->options);
  }
  DestroyWindow();
}

void CPlaceSelectDlg::OnCancel() {
  if (!ProbeFinished()) {
    ::MessageBox(m_hWnd, "为了您正常使用本软件,请选择您的网络!", "注意", MB_OK);
    return;
  }
  StopProbe();
  // The items go before the records, because their item data points to them.
  m_tree.DeleteAllItems();
  ReleaseLines();
  DestroyWindow();
}

void CPlaceSelectDlg::ReleaseLines() {
  for (IMServerInfo* line : m_lines) delete line;
  m_lines.clear();
}

void CPlaceSelectDlg::PostNcDestroy() {
  talvo::CMyDlg::PostNcDestroy();
  delete this;
}
