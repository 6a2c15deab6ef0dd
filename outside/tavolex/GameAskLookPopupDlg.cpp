/*
 * Shows a small popup that asks the player whether the named person may watch their cards, with
 * one button to accept and one to refuse. PopSelf stores the callback and its argument and opens
 * the window, and OnInitDialog fills in the name. Only accepting calls the callback; both buttons
 * then send the popup away.
 */
#include "include/tavolex/GameAskLookPopupDlg.h"

#include <mutex>

#include "platform/ui/Dc.h"

namespace {

// Runs from each constructor but registers once per process, so the template is known before
// PopSelf asks for it by id.
void RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_GAME_ASK_LOOK_POPUP;
    t.cx = 140;
    t.cy = 70;
    t.style = WS_POPUP;
    t.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    t.items = {
        {static_cast<int>(IDC_ASK_LOOK_TEXT), "Static", "", 8, 8, 124, 28, SS_LEFT},
        {static_cast<int>(IDC_ASK_LOOK_ACCEPT), "Button", "同意", 20, 46, 44, 14, BS_PUSHBUTTON | WS_TABSTOP},
        {static_cast<int>(IDC_ASK_LOOK_REFUSE), "Button", "拒绝", 76, 46, 44, 14, BS_PUSHBUTTON | WS_TABSTOP},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

}  // namespace

CGameAskLookPopupDlg::CGameAskLookPopupDlg(DWORD askerId, void*, CString askerName, CWnd*)
    : m_dwAskerId(askerId), m_strName(askerName) {
  RegisterTemplate();
  OnCommand(IDC_ASK_LOOK_ACCEPT, &CGameAskLookPopupDlg::OnAccept);
  OnCommand(IDC_ASK_LOOK_REFUSE, &CGameAskLookPopupDlg::OnRefuse);
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
}

CGameAskLookPopupDlg::~CGameAskLookPopupDlg() = default;

BOOL CGameAskLookPopupDlg::PopSelf(CWnd* parent, AnswerFunction answer, void* argument) {
  // Stored before the window opens, so that a click finds the callback in place.
  m_answer = answer;
  m_argument = argument;
  m_hParent = parent ? parent->GetSafeHwnd() : nullptr;
  return CPopupWnd::PopSelf(IDD_GAME_ASK_LOOK_POPUP, parent, 0, 0);
}

BOOL CGameAskLookPopupDlg::OnInitDialog() {
  CPopupWnd::OnInitDialog();
  SetDlgItemText(IDC_ASK_LOOK_TEXT, "玩家 " + m_strName + "\r\n想要旁观你的牌。");
  return TRUE;
}

BOOL CGameAskLookPopupDlg::OnEraseBkgnd(CDC* pDC) {
  // TRUE tells the system the background is done, so it does not paint its own over the fill.
  if (!pDC) return TRUE;
  CRect r;
  GetClientRect(&r);
  pDC->FillSolidRect(&r, RGB(255, 236, 180));
  return TRUE;
}

void CGameAskLookPopupDlg::OnAccept() {
  // Taken out and cleared before the call, so a second click while the popup is leaving cannot
  // answer twice.
  const AnswerFunction answer = m_answer;
  m_answer = nullptr;
  // The argument belongs to the window the question was asked for (the desk
  // of a game window): once that window is gone, so may be the argument.
  const bool ownerAlive = !m_hParent || CWnd::FromHandle(m_hParent) != nullptr;
  if (answer && ownerAlive) answer(m_dwAskerId, m_argument);
  BeginToPopBack();
}

// The callback is dropped without a call, so the asking code hears nothing of a refusal from here.
void CGameAskLookPopupDlg::OnRefuse() {
  m_answer = nullptr;
  BeginToPopBack();
}
