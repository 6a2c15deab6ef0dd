// The two questions of a present of roses or eggs (how many; the second
// password, with what the present costs and does) and the animation that
// rises over a player's chair when he receives one.
//
// UI thread. The question dialogs live on the stack of the desk's present
// request for one modal run; the game window creates one present window per
// chair and keeps it hidden between showings.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "game/tablebase/BmpDialog.h"
#include "game/tablebase/TransStatic.h"
#include "platform/ui/Controls.h"

constexpr UINT IDD_PRESENT_ASK_NUM = 6009;
constexpr UINT IDC_PRESENT_NUM = 6014;
constexpr UINT IDD_PRESENT_ASK_PASSWORD = 8001;
constexpr UINT IDC_PRESENT_PASSWORD_LABEL = 1000;
constexpr UINT IDC_PRESENT_PASSWORD = 1001;
constexpr UINT IDD_PRESENT_ANIM = 6100;
constexpr UINT_PTR kPresentSlideTimer = 1;
constexpr UINT_PTR kPresentHideTimer = 2;
// The slide's step and how long a present shows, in milliseconds.
constexpr UINT kPresentSlideInterval = 100;
constexpr UINT kPresentShowTime = 5000;

// How many roses (kind 4) or eggs (kind 5); IDOK with m_nCount from 1 to 9999.
class CPresentAskNum : public CBmpDialog {
 public:
  CPresentAskNum(int kind, CWnd* parent);
  ~CPresentAskNum() override;

  int m_nKind;
  int m_nCount = 1;
  CEdit m_edit;
  CBmpButton m_btnOk;
  CBmpButton m_btnCancel;

  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  virtual void OnPaint() override;
  void OnOK() override;
};

// What the present costs and does, and the second password; IDOK with a
// password of 1 to 32 bytes in m_strPassword.
class CPresentRoseAskUserPassWord : public CBmpDialog {
 public:
  CPresentRoseAskUserPassWord(BOOL vip, int kind, int count, DWORD receiverId, CString receiverName, CWnd* parent);
  ~CPresentRoseAskUserPassWord() override;

  int m_nKind;
  int m_nCount;
  DWORD m_dwReceiverId;
  CString m_strReceiverName;
  BOOL m_bVip;
  CString m_strPassword;
  CEdit m_edit;
  CTransStatic m_label;
  CFont m_bodyFont;
  CFont m_titleFont;
  CBmpButton m_btnOk;
  CBmpButton m_btnCancel;

  BOOL OnInitDialog() override;
  // Where the receiver's name starts on the cost line.
  static int NameX(int kind, int nameBytes);

  // One line of the dialog's text: where, in which of the two fonts, what.
  struct Line {
    int x, y;
    bool title;
    CString text;
  };
  std::vector<Line> Lines() const;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnPaint() override;
  void OnOK() override;
};

// A borderless window over a chair: a title, a word and a number slide up
// over the chair's video frame (or the screen under it) and vanish after
// five seconds.
class CPresentDlg : public CDialog {
 public:
  explicit CPresentDlg(CWnd* parent);
  ~CPresentDlg() override;

  RECT m_rcChair{};
  RECT m_rcScreen{};
  HWND m_hSnapWnd = nullptr;
  int m_nAnim = 10;
  int m_nOffsetX = 10;
  int m_nOffsetY = 0;
  BOOL m_bSliding = TRUE;
  BOOL m_bNeedSnap = TRUE;

  BOOL OnInitDialog() override;
  // Creates the window from its template, hidden.
  BOOL CreateHidden(CWnd* parent);

 protected:
  // Borderless: the window is exactly the chair's rectangle, nothing of the
  // desktop's around it.
  QWidget* CreateWidget(QWidget* parent) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnShowWindow(BOOL bShow, UINT nStatus) override;
  void OnTimer(UINT_PTR nIDEvent) override;

 private:
  QImage m_background;  // the captured background (the memory bitmap)
  BOOL m_bCapturing = FALSE;
  QImage m_title, m_word, m_num, m_titleSub, m_wordSub, m_numSub;
};
