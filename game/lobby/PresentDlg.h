// The lobby's rose and egg presents: CAskPresentNum asks how many, then
// CPresentRoseAskUserPassWord shows what the present costs and does, asks for
// the second password and sends the present to the room server. Both modal,
// UI thread; the count dialog runs the password dialog and closes after it.
#pragma once

#include <cstdint>
#include <string>

#include "game/lobby/MessageHandleDlg.h"
#include "game/skinui/BaseHallDialog.h"
#include "game/skinui/BmpButton.h"
#include "include/tavolex/SkinDraw.h"

constexpr UINT IDD_ASK_PRESENT_NUM = 151;
constexpr UINT IDD_PRESENT_PASSWORD = 101;
constexpr UINT IDC_PRESENT_COUNT = 1079;
constexpr UINT IDC_PRESENT_PASSWORD = 1001;
constexpr UINT IDC_PRESENT_PASSWORD_LABEL = 1000;
constexpr uint32_t kPresentPrice = 10000;

// Charm change per rose or egg: 11 in a room of kind 2, else 10.
inline int CharmPerPresent(BOOL roomFlag) { return roomFlag ? 11 : 10; }

class CAskPresentNum : public CBaseHallDialog {
 public:
  CAskPresentNum(BOOL roomFlag, uint32_t kind, uint32_t receiverId, const std::string& receiverName, CWnd* parent);
  ~CAskPresentNum() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnPaint() override;
  BOOL OnSetCursor(CWnd*, UINT, UINT) override { return TRUE; }
  void OnLButtonDblClk(UINT, CPoint) override {}

 private:
  BOOL m_roomFlag;
  uint32_t m_kind, m_receiverId;
  std::string m_receiverName;
  CString m_count = "1";
  CEdit m_edit;
  CBmpButton m_ok, m_cancel;
  CFont m_font;
};

class CPresentRoseAskUserPassWord : public CMessageHandleDlg {
 public:
  CPresentRoseAskUserPassWord(BOOL roomFlag, uint32_t kind, uint32_t count, uint32_t receiverId,
                              const std::string& receiverName, CWnd* parent);
  ~CPresentRoseAskUserPassWord() override;

  BOOL OnMessage(msg_header* msg, int size, int a, int b) override;

  // The lines the dialog paints, for its owner's checks.
  std::string FirstLine() const;
  std::string SecondLine() const;
  int NameX() const;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnPaint() override;
  void OnLButtonDblClk(UINT, CPoint) override {}

 private:
  BOOL m_roomFlag;
  uint32_t m_kind, m_count, m_receiverId;
  std::string m_receiverName;
  CString m_password;
  CEdit m_edit;
  CBmpButton m_ok, m_cancel;
  CFont m_font, m_titleFont;
};
