// The question a seated player gets when a spectator asks to watch his cards:
// the asker's name with an accept and a refuse button. Accepting calls the
// callback given to PopSelf with the asker's id and the callback's argument;
// refusing only closes. Either way the pop-up slides out and frees itself.
//
// UI thread; created with new, freed by its own window (CPopupWnd).
#pragma once

#include "include/tavolex/PopupWnd.h"
#include "platform/ui/String.h"

constexpr UINT IDD_GAME_ASK_LOOK_POPUP = 30710;
constexpr UINT IDC_ASK_LOOK_TEXT = 1082;
constexpr UINT IDC_ASK_LOOK_ACCEPT = 1001;
constexpr UINT IDC_ASK_LOOK_REFUSE = 1002;

class CGameAskLookPopupDlg : public CPopupWnd {
 public:
  using AnswerFunction = void (*)(DWORD askerId, void* argument);

  // `bitmap` is not used by this pop-up (none is passed).
  CGameAskLookPopupDlg(DWORD askerId, void* bitmap, CString askerName, CWnd* parent);
  ~CGameAskLookPopupDlg() override;

  BOOL PopSelf(CWnd* parent, AnswerFunction answer, void* argument);

  DWORD GetAskerId() const { return m_dwAskerId; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

 private:
  void OnAccept();
  void OnRefuse();

  DWORD m_dwAskerId;
  CString m_strName;
  AnswerFunction m_answer = nullptr;
  void* m_argument = nullptr;
  HWND m_hParent = nullptr;
};
