// The lobby's pop-up notices, each a CPopupWnd that rises at the corner of
// the screen: a friend or enemy came online, a player asks to become a
// friend, a player agreed or refused, an invitation to a desk, a question for
// the own desk's password, and the player card that shows beside the
// question pop-ups. The question pop-ups carry two links and call an answer
// function with their value and the window they were asked for; the main
// window decides when each pops.
//
// UI thread. Callers create the pop-ups with new and keep no pointer: a
// pop-up frees itself once it has sunk back.
#pragma once

#include <cstdint>
#include <string>

#include "game/lobby/TransStatic.h"
#include "include/tavolex/HyperLinkStatic.h"
#include "include/tavolex/PopupWnd.h"
#include "platform/ui/String.h"

class CRoomPlayer;
class CHallDeskInfo;

constexpr UINT IDD_FRIEND_LOGIN_POPUP = 33553;
constexpr UINT IDD_ADD_FRIEND_ASK_POPUP = 30552;
constexpr UINT IDD_ADD_FRIEND_FINISH_POPUP = 30553;
constexpr UINT IDD_INVITE_POPUP = 30384;
constexpr UINT IDD_DESK_PASSWORD_ASK_POPUP = 30406;
constexpr UINT IDD_PLAYER_INFO_POPUP = 30382;
// The text of a pop-up; the friend-login pop-up's text is its link.
constexpr UINT IDC_POPUP_TEXT = 30182;
constexpr UINT IDC_POPUP_LOGIN_TEXT = 1082;
// The two links of the question pop-ups.
constexpr UINT IDC_POPUP_LINK_YES = 1;
constexpr UINT IDC_POPUP_LINK_NO = 2;

// The pop-ups' strings.
inline constexpr char kFriendLoginText[] = "您的好友【%s】上线了";
inline constexpr char kEnemyLoginText[] = "请注意！\n您的敌家【%s】上线了";
inline constexpr char kAddFriendAskText[] = "%s\r\n\t想加你为好友.";
inline constexpr char kAddFriendAgreedText[] = "%s\r\n\r\n同意成为你的好友.";
inline constexpr char kAddFriendRefusedText[] = "%s\r\n\r\n拒绝成为你的好友.";
inline constexpr char kInviteText[] = "%s\r\n\r\n邀请你加入%s(%s)第%d桌";
inline constexpr char kDeskPasswordAskText[] = "%s\r\n\r\n向你询问%s(%s)第%d桌的桌子密码";
inline constexpr char kPlayerInfoText[] =
    "%s\r\n\r\n财富等级:%s\r\n银子:%lld\r\n级别:%s\r\n积分:%d\r\n断线:%4.2f%%\r\n经验:%d";

// The background's gradient, top to bottom.
constexpr COLORREF kPopupTopColour = RGB(244, 201, 87);
constexpr COLORREF kPopupBottomColour = RGB(255, 225, 160);

// What the pop-ups share: the gradient background, a transparent text and
// black links that tell their clicks to the pop-up.
class CHallPopupBase : public CPopupWnd {
 public:
  CHallPopupBase();
  const CString& GetText() const { return m_text; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  // A link was clicked (its control id).
  virtual void OnLinkClick(UINT id) = 0;
  // Attaches the text control and the links of the template.
  void DoDataExchange(CDataExchange* pDX) override;

  CString m_text;
  // Which control holds the text, and whether it is a link itself.
  UINT m_textId = IDC_POPUP_TEXT;
  bool m_textIsLink = false;
  bool m_twoLinks = false;
  CTransStatic m_textStatic;
  CHyperLinkStatic m_textLink;
  CHyperLinkStatic m_links[2];
};

// A friend (or an enemy) came online; a click on the text sinks it.
class CFriendLoginPopupDlg : public CHallPopupBase {
 public:
  CFriendLoginPopupDlg();
  // `name` as received (12 characters at most); the enemy text when the
  // user is on the main-server connection's enemy list.
  BOOL Pop(CWnd* parent, const std::string& name, uint32_t uin);

 protected:
  void OnLinkClick(UINT id) override;
};

// The player card: name, wealth title and silver, level title and points,
// disconnect rate and the rounds played.
class CHallPlayerInfoPopDlg : public CHallPopupBase {
 public:
  CHallPlayerInfoPopDlg();
  // The card's text for a player.
  static CString FormatPlayer(const CRoomPlayer* player);
  // Beside `owner` when that is a window, else at the corner.
  BOOL PopPlayerInfo(const CRoomPlayer* player, CWnd* parent, CWnd* owner);

 protected:
  void OnLinkClick(UINT) override {}
};

// The question pop-ups: two links, an answer function and the player card.
class CHallQuestionPopupBase : public CHallPopupBase {
 public:
  CHallQuestionPopupBase();
  // The player card beside it, while it is a window.
  HWND GetPlayerInfoWindow() const { return m_playerInfo; }

 protected:
  // Pops the question, then the card of `player` beside it when given.
  BOOL PopWithCard(UINT templateId, CWnd* parent, const CRoomPlayer* player);
  // Sinks the question and its card.
  void PopBackBoth();

  DWORD m_value = 0;
  HWND m_window = nullptr;
  HWND m_playerInfo = nullptr;
};

// Another player asks to become a friend: "同意" answers 1, "不同意" 0.
class CHallAddFriendAskPopupDlg : public CHallQuestionPopupBase {
 public:
  using AnswerFunction = void (*)(uint32_t requester, int answer, HWND window);
  CHallAddFriendAskPopupDlg();
  // For a player of the room: his card shows beside it.
  BOOL PopAsk(const CRoomPlayer* requester, CWnd* parent, CWnd* window);
  BOOL PopAskByName(CWnd* parent, const std::string& name, AnswerFunction answer, CWnd* window, uint32_t uin);
  // The answer PopAsk calls: the main window's.
  static void SetAnswer(AnswerFunction answer) { s_answer = answer; }

 protected:
  void OnLinkClick(UINT id) override;

 private:
  AnswerFunction m_answer = nullptr;
  static inline AnswerFunction s_answer = nullptr;
};

// A player agreed to the friendship, or refused it; a click on the text
// sinks it.
class CHallAddFriendFinishPopupDlg : public CHallPopupBase {
 public:
  CHallAddFriendFinishPopupDlg();
  BOOL Pop(CWnd* parent, const CRoomPlayer* player, BOOL agreed);

 protected:
  void OnLinkClick(UINT id) override;
};

// The answer of the desk questions: (value, window).
using DeskQuestionAnswer = void (*)(DWORD value, HWND window);

// An invitation to the inviter's desk: "接受邀请" answers with the desk index.
class CHallInvitePopupDlg : public CHallQuestionPopupBase {
 public:
  CHallInvitePopupDlg();
  // Nothing pops, FALSE, for an inviter at no desk.
  BOOL PopInvite(CWnd* parent, const CRoomPlayer* inviter, CWnd* window);
  static void SetAnswer(DeskQuestionAnswer answer) { s_answer = answer; }

 protected:
  void OnLinkClick(UINT id) override;

 private:
  static inline DeskQuestionAnswer s_answer = nullptr;
};

// A question for the own desk's password: "告诉密码" answers with the
// asker's user number.
class CHallAskDeskPasswordAskPopupDlg : public CHallQuestionPopupBase {
 public:
  CHallAskDeskPasswordAskPopupDlg();
  BOOL PopAsk(const CRoomPlayer* asker, const CHallDeskInfo* ownDesk, CWnd* parent, CWnd* window);
  static void SetAnswer(DeskQuestionAnswer answer) { s_answer = answer; }

 protected:
  void OnLinkClick(UINT id) override;

 private:
  static inline DeskQuestionAnswer s_answer = nullptr;
};
