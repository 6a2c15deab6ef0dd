// The table window's chat pane: a skinned child window around a read-only
// rich edit in which the game window writes its system, game and chat lines,
// big-speaker lines, welcomes and present notices. A close button (when the
// skin asks for one) hides it until the next chat line shows it again.
// Clicked web links open in the desktop's browser.
//
// UI thread; the game window creates it once and owns it.
#pragma once

#include <QImage>

#include "game/tablebase/BmpButton.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/RichEdit.h"

class CBaseGameDlg;
class CBaseGameDesk;

constexpr UINT IDD_CHAT_OUTPUT = 6014;
constexpr UINT IDC_CHAT_OUTPUT_TALK = 6005;
constexpr UINT IDC_CHAT_OUTPUT_CLOSE = 7500;

// Posted to the game window, without parameters, after lines were written
// and when a pane was closed, so a game module can react.
constexpr UINT WM_GAME_SYSMSG_ADDED = 51025;
constexpr UINT WM_GAME_GAMEMSG_ADDED = 51026;
constexpr UINT WM_GAME_CHATMSG_ADDED = 51027;
constexpr UINT WM_GAME_CHATOUT_HIDDEN = 51028;
constexpr UINT WM_GAME_PLAYERLIST_HIDDEN = 51029;

class CChatOutputDlg : public CDialog {
 public:
  explicit CChatOutputDlg(CWnd* parent = nullptr);
  CChatOutputDlg(UINT templateId, CWnd* parent);
  ~CChatOutputDlg() override;

  // Takes the desk and the skin folder from the game window.
  void SetParentPoint();
  // Appends a text whose face codes ("//fs" N "//fd") become face pictures;
  // FALSE, and nothing appended, when it lacks either mark. The colour is
  // not used: the text takes the current format.
  BOOL InsertOthersFaceText(const char* text, DWORD colour);
  void InsertNormalText(const char* text, DWORD colour);
  // Empties the selection at the end and gives it the pane's default format.
  void SelectEndInDefaultFormat();

  CString m_strSkinPath;
  int m_nWidth = 0, m_nHeight = 0;
  QImage* m_pBkImage = nullptr;
  CRichEditCtrl m_richTalk;
  CBmpButton m_btnClose;
  RECT m_rcOutput{0, 0, 0, 0};
  CBaseGameDlg* m_pGameDlg = nullptr;
  CBaseGameDesk* m_pGameDesk = nullptr;
  DWORD m_bPopup = 0;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnBtnWindowHide();
  void OnEnLinkRicheditTalk(NMHDR* nm, LRESULT* result);
  void OnCoolSBCustomDraw(NMHDR* nm, LRESULT* result);
  void PreSubclassWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Esc and Enter never close the pane.
  void OnOK() override {}
  void OnCancel() override { OnOK(); }

 private:
  void Register();
};

namespace tablekit {
// Only these addresses of the chat are opened: web pages, never a file, a
// program or another scheme.
bool IsWebAddress(const char* text);
}  // namespace tablekit
