// The match dialogs: the sign-up form of an ordinary match, the sign-up
// confirmation of an anti-cheat match, the two revive dialogs and the queue
// window shown while the player waits to be seated in a match.
//
// The sign-up and revive dialogs run modally inside a match entry with that
// entry's own room connection and its finished connect wait dialog, whose
// kept reply describes the match. The queue window is modeless and owned by
// the main window. All live on the UI thread.
//
// The second password, legal names, identity cards and telephones travel as
// typed, because the room server reads them so; they are never logged, and
// the dialogs clear them when they end.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "game/lobby/MessageHandleDlg.h"
#include "game/lobby/TransStatic.h"
#include "game/skinui/BmpButton.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Controls.h"

class CHallRoomInfo;
class CWaitConnectRoomDlg;

constexpr UINT IDD_MATCH_SIGN = 145;
constexpr UINT IDD_ANTI_MATCH_SIGN = 174;
constexpr UINT IDD_ANTI_MATCH_RESIGN = 176;
constexpr UINT IDD_MATCH_QUEUE = 2000;

// The sign-up form's controls.
constexpr UINT IDC_MATCH_TITLE = 1067;
constexpr UINT IDC_MATCH_GROUP = 1068;
constexpr UINT IDC_MATCH_NAME_LABEL = 1069, IDC_MATCH_NAME = 30186;
constexpr UINT IDC_MATCH_CARD_LABEL = 1071, IDC_MATCH_CARD = 30119;
constexpr UINT IDC_MATCH_PHONE_LABEL = 1072, IDC_MATCH_PHONE = 30178;
constexpr UINT IDC_MATCH_PROOF = 1073;
constexpr UINT IDC_MATCH_PAIR_HINT = 1075;
constexpr UINT IDC_MATCH_PARTNER_HINT = 1081;
constexpr UINT IDC_MATCH_PARTNER_NAME_LABEL = 1078, IDC_MATCH_PARTNER_NAME = 30187;
constexpr UINT IDC_MATCH_PARTNER_CARD_LABEL = 1079, IDC_MATCH_PARTNER_CARD = 30120;
constexpr UINT IDC_MATCH_PARTNER_PHONE_LABEL = 1080, IDC_MATCH_PARTNER_PHONE = 30179;
constexpr UINT IDC_MATCH_PARTNER_ID_LABEL = 1082, IDC_MATCH_PARTNER_ID = 30180;
constexpr UINT IDC_MATCH_ZONE_LABEL = 1070, IDC_MATCH_ZONE = 1028;
constexpr UINT IDC_MATCH_FEE_LABEL = 1077, IDC_MATCH_FEE = 1076, IDC_MATCH_FEE_UNIT = 1074;
constexpr UINT IDC_MATCH_PASSWORD_LABEL = 30203, IDC_MATCH_PASSWORD = 30098;
constexpr UINT IDC_MATCH_RULES = 31099, IDC_MATCH_PARTNER = 31100, IDC_MATCH_SUBMIT = 31101, IDC_MATCH_SCORE = 31102;
// The anti-cheat revive dialog's prompt and password.
constexpr UINT IDC_ANTI_RESIGN_PROMPT = 1133, IDC_ANTI_RESIGN_PASSWORD = 1132;
// The plain revive dialog's password edit.
constexpr UINT IDC_RESIGN_PASSWORD = 1132;
// The queue window's Cancel button.
constexpr UINT IDC_MATCH_QUEUE_CANCEL = 31103;

// The queue window's timers, each every second.
constexpr UINT_PTR kQueueExitTimer = 0;
constexpr UINT_PTR kQueueAnimationTimer = 1;
constexpr UINT_PTR kQueuePartnerTimer = 2;
constexpr UINT kQueueTickMs = 1000;

// Pair matches: the form grows by this much with the partner fields shown.
constexpr int kPartnerRowsHeight = 136;

inline constexpr char kSignWaitText[] = "正在发送报名消息...";
inline constexpr char kSignTimedOutText[] = "对不起，连接服务器超时。";
inline constexpr char kSignBrokenText[] = "当前比赛服务器存在问题，无法报名，请联系客服人员。";
inline constexpr char kNoFieldsNeededText[] = "不需要，请直接点击报名！";
inline constexpr char kPasswordLengthText[] = "您填写的密码长度不正确。";
inline constexpr char kWebSignUpText[] = "请您在相关网页上报名";
inline constexpr char kQueueTimedOutText[] = "服务器响应超时，已强行退出排队等待！";
inline constexpr char kQueueStartText[] = "开始排队！正在获取当前线路的排队人数...";
// The second currency's name in the anti-cheat confirmation.
inline constexpr char kSecondCurrencyWord[] = " 虚拟币";

// What the sign-up dialogs read from the kept match entry reply. The title is
// read within its 200 bytes; a reply too short for a field gives 0.
struct MatchEntryFacts {
  std::string title;
  uint32_t pair = 0;
  uint32_t fee = 0;
  uint32_t webOnly = 0;
  static MatchEntryFacts Read(const BYTE* reply, size_t size);
};

struct SignResultText {
  const char* text;
  UINT type;
};
// The text and box of a sign-up result message of `size` bytes.
SignResultText SignResult(const BYTE* reply, int size);

class CMatchSignDlg : public CMessageHandleDlg {
 public:
  CMatchSignDlg(CHallRoomInfo* room, CWnd* parent, CWaitConnectRoomDlg* wait);
  ~CMatchSignDlg() override;

  BOOL OnMessage(msg_header* msg, int size, int a, int b) override;
  void OnTimeOut(DWORD argument) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;

  BOOL IsPartnerMode() const { return m_partnerMode; }
  // The colour the label of a field is drawn in (black, or white for the
  // field that failed its check).
  COLORREF LabelColour(UINT labelId) const;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnDestroy() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void TogglePartner();
  void Layout();
  void ShowFee();
  void Submit();
  bool Refuse(UINT labelId, UINT editId, const char* text);
  void ClearTyped();

  CHallRoomInfo* m_room;
  CWaitConnectRoomDlg* m_wait;
  MatchEntryFacts m_facts;
  BOOL m_partnerMode = FALSE;
  UINT m_whiteLabel = 0;
  std::map<int, uint32_t> m_zoneIds;
  CTransStatic m_title;
  CSkinGroupBox m_group;
  CBmpButton m_rules, m_partner, m_submit, m_score;
};

class CAntiMatchSignDlg : public CMessageHandleDlg {
 public:
  CAntiMatchSignDlg(CHallRoomInfo* room, CWnd* parent, CWaitConnectRoomDlg* wait);
  ~CAntiMatchSignDlg() override;

  BOOL OnMessage(msg_header* msg, int size, int a, int b) override;
  void OnTimeOut(DWORD argument) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  BOOL OnSetCursor(CWnd*, UINT, UINT) override { return TRUE; }

  const std::string& Introduction() const { return m_intro; }
  // The confirmation asked before the request goes.
  std::string Confirmation() const;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override { ProcessBtnOk(); }
  bool ProcessBtnOk() override;
  bool ProcessBtnCancle() override;

 private:
  CHallRoomInfo* m_room;
  CWaitConnectRoomDlg* m_wait;
  uint32_t m_fee = 0;
  uint32_t m_webOnly = 0;
  std::string m_intro;
  // Never filled: the request carries them empty.
  std::string m_name, m_card, m_phone;
  CFont m_titleFont, m_introFont;
};

class CMatchReSignDlg : public CMessageHandleDlg {
 public:
  explicit CMatchReSignDlg(CWnd* parent);
  ~CMatchReSignDlg() override;

  const std::string& Password() const { return m_password; }
  void ClearPassword();
  void OnPaint() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnDestroy() override;

 private:
  std::string m_prompt;
  std::string m_password;
  CFont m_font;
  CBmpButton m_ok, m_cancel;
  CEdit m_edit;
};

class CAntiMatchReSignDlg : public CMessageHandleDlg {
 public:
  CAntiMatchReSignDlg(CHallRoomInfo* room, CWnd* parent);
  ~CAntiMatchReSignDlg() override;

  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  BOOL OnSetCursor(CWnd*, UINT, UINT) override { return TRUE; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL IsPromptWhite() const { return m_promptWhite; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override { ProcessBtnOk(); }
  bool ProcessBtnOk() override;
  bool ProcessBtnCancle() override;
  void OnDestroy() override;

 private:
  CHallRoomInfo* m_room;
  BOOL m_promptWhite = FALSE;
  CTransStatic m_prompt;
  CFont m_font;
};

class CMatchQueueDlg : public CMessageHandleDlg {
 public:
  CMatchQueueDlg(CWnd* parent, CHallRoomInfo* room);
  ~CMatchQueueDlg() override;

  // A start: countdown 10, the room connection and the status text; shown.
  void Restart(CHallRoomInfo* room, const std::string& text);

  BOOL OnMessage(msg_header* msg, int size, int a, int b) override;
  void OnPaint() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnLButtonDblClk(UINT, CPoint) override {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  const std::string& Status() const { return m_status; }
  const std::string& Hint() const { return m_hint; }
  const std::string& Count() const { return m_count; }
  bool IsTimerRunning(UINT_PTR id) const { return (m_running >> id) & 1u; }
  // The two animation phases shared by every queue window.
  static int QueuePhase();
  static int PartnerPhase();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  void OnDestroy() override;

 private:
  void OnQueueState(const BYTE* msg, int size);
  void OnExitAnswer(const BYTE* msg, int size);
  void LeaveQueue(bool leaveRoom);
  void Start(UINT_PTR id);
  void Stop(UINT_PTR id);
  bool Ask(const char* text);

  CHallRoomInfo* m_room;
  std::string m_status, m_hint, m_count;
  CFont m_font;
  CBmpButton m_cancel;
  int m_countdown = 10;
  unsigned m_running = 0;
};

// Puts the match dialogs into the lobby's service table.
void InstallMatchServices();
