/*
 * Creates the lobby's pop-ups from templates made in code and carries each from its text to the
 * player's answer. A derived class sets the control flags in its constructor and m_text in its pop
 * method; DoDataExchange and OnInitDialog read them, so both must be complete before PopSelf. When
 * a pop method returns FALSE the object has deleted itself and the caller must not touch it. Link
 * clicks arrive as WM_HALL_LINKCLICK and end in OnLinkClick, which in the questions may call an
 * answer function and then sinks the question with its card.
 */
#include "game/lobby/HallPopups.h"

#include <mutex>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/PlayerRecords.h"
#include "include/tavolex/HelperMisc.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"

namespace {

// Question pop-ups: the text above two links.
DlgTemplate QuestionTemplate(UINT id, const char* yes, const char* no) {
  DlgTemplate t;
  t.id = id;
  t.cx = 140;
  t.cy = 76;
  t.style = WS_POPUP;
  t.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  t.items = {
      {static_cast<int>(IDC_POPUP_TEXT), "Static", "", 8, 8, 124, 44, SS_LEFT},
      {static_cast<int>(IDC_POPUP_LINK_YES), "Static", yes, 24, 60, 40, 10, SS_LEFT | SS_NOTIFY},
      {static_cast<int>(IDC_POPUP_LINK_NO), "Static", no, 80, 60, 40, 10, SS_LEFT | SS_NOTIFY},
  };
  return t;
}

// Notices: the text alone, a link when `link`.
DlgTemplate NoticeTemplate(UINT id, UINT textId, int cx, int cy, bool link) {
  DlgTemplate t;
  t.id = id;
  t.cx = cx;
  t.cy = cy;
  t.style = WS_POPUP;
  t.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  // The text leaves a margin of 8 units on each side, so a notice of 130 by 50 gets a text of 114
  // by 34. A link needs SS_NOTIFY, without which a static control reports no clicks.
  t.items = {{static_cast<int>(textId), "Static", "", 8, 8, cx - 16, cy - 16,
              static_cast<DWORD>(SS_LEFT | (link ? SS_NOTIFY : 0))}};
  return t;
}

void RegisterTemplates() {
  static std::once_flag once;
  std::call_once(once, [] {
    plat::ui::RegisterDialogTemplate(nullptr, NoticeTemplate(IDD_FRIEND_LOGIN_POPUP, IDC_POPUP_LOGIN_TEXT, 130, 50, true));
    plat::ui::RegisterDialogTemplate(nullptr, QuestionTemplate(IDD_ADD_FRIEND_ASK_POPUP, "同意", "不同意"));
    plat::ui::RegisterDialogTemplate(nullptr, NoticeTemplate(IDD_ADD_FRIEND_FINISH_POPUP, IDC_POPUP_TEXT, 130, 56, true));
    plat::ui::RegisterDialogTemplate(nullptr, QuestionTemplate(IDD_INVITE_POPUP, "接受邀请", "拒绝邀请"));
    plat::ui::RegisterDialogTemplate(nullptr, QuestionTemplate(IDD_DESK_PASSWORD_ASK_POPUP, "告诉密码", "不告诉"));
    plat::ui::RegisterDialogTemplate(nullptr, NoticeTemplate(IDD_PLAYER_INFO_POPUP, IDC_POPUP_TEXT, 100, 110, false));
  });
}

std::string Nickname(const CRoomPlayer* player) { return player ? GetPlayerName(player) : std::string(); }

// "game(room)" parts of the desk questions: the room the player is in.
void RoomNames(const CRoomPlayer* player, std::string& game, std::string& room) {
  CHallRoomInfo* connection = player ? player->m_pRoom : nullptr;
  // Both strings stay as the caller passed them, here empty, so the question then shows an empty
  // pair of brackets.
  if (!connection) return;
  game = connection->GetGameName();
  room = connection->GetRoomName();
}

}  // namespace

// ---- the shared part ----

CHallPopupBase::CHallPopupBase() {
  RegisterTemplates();
  OnMessage(WM_HALL_LINKCLICK, [this](WPARAM w, LPARAM) -> LRESULT {
    OnLinkClick(static_cast<UINT>(w));
    return 0;
  });
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
}

void CHallPopupBase::DoDataExchange(CDataExchange* pDX) {
  CPopupWnd::DoDataExchange(pDX);
  // The template has one control under m_textId, so one of the two members is attached and the
  // other stays without a window.
  if (m_textIsLink)
    DDX_Control(pDX, static_cast<int>(m_textId), m_textLink);
  else
    DDX_Control(pDX, static_cast<int>(m_textId), m_textStatic);
  if (m_twoLinks) {
    DDX_Control(pDX, IDC_POPUP_LINK_YES, m_links[0]);
    DDX_Control(pDX, IDC_POPUP_LINK_NO, m_links[1]);
  }
}

BOOL CHallPopupBase::OnInitDialog() {
  CPopupWnd::OnInitDialog();
  auto black = [](CHyperLinkStatic& link) {
    // Links that DoDataExchange left unattached have no window and are passed over, so all three
    // can be handed in whatever the template.
    if (!link.GetSafeHwnd()) return;
    link.SetFireChild(1);
    link.SetLinkColor(RGB(0, 0, 0));
    link.SetHoverColor(RGB(0, 0, 0));
    link.SetVisitedColor(RGB(0, 0, 0));
  };
  black(m_textLink);
  black(m_links[0]);
  black(m_links[1]);
  SetDlgItemText(static_cast<int>(m_textId), m_text);
  return TRUE;
}

BOOL CHallPopupBase::OnEraseBkgnd(CDC* pDC) {
  if (!pDC) return TRUE;
  CRect r;
  GetClientRect(&r);
  CHelperMisc::DrawGradientVert(pDC, r, kPopupTopColour, kPopupBottomColour);
  // TRUE tells Windows that the background is done; otherwise it could be erased again over the
  // gradient.
  return TRUE;
}

// ---- a friend online ----

CFriendLoginPopupDlg::CFriendLoginPopupDlg() {
  m_textId = IDC_POPUP_LOGIN_TEXT;
  m_textIsLink = true;
}

BOOL CFriendLoginPopupDlg::Pop(CWnd* parent, const std::string& name, uint32_t uin) {
  // Without a main-server connection nobody can be looked up as an enemy, and the friend text is
  // used.
  const bool enemy = g_pCharServerConnection && g_pCharServerConnection->IsEnemy(uin);
  // substr counts bytes, so whatever follows the twelfth byte of the name is dropped.
  m_text.Format(enemy ? kEnemyLoginText : kFriendLoginText, name.substr(0, 12).c_str());
  if (PopSelf(IDD_FRIEND_LOGIN_POPUP, parent, 0, 0)) return TRUE;
  // No window came up that could free the object after sinking back, so it is freed here.
  delete this;
  return FALSE;
}

void CFriendLoginPopupDlg::OnLinkClick(UINT) { BeginToPopBack(); }

// ---- the player card ----

CHallPlayerInfoPopDlg::CHallPlayerInfoPopDlg() = default;

CString CHallPlayerInfoPopDlg::FormatPlayer(const CRoomPlayer* player) {
  CString text;
  if (!player) return text;
  const user_full_info& r = player->m_info;
  // The first term is widened to 64 bits so that the sum of the counters cannot wrap.
  const uint64_t rounds = static_cast<uint64_t>(r.wins) + r.losses + r.draws;
  // 3 disconnects in 60 rounds give 5.00 percent; a player without rounds gets 0 instead of a
  // division by zero.
  const double rate = rounds == 0 ? 0.0 : static_cast<double>(r.disconnects) * 100.0 / static_cast<double>(rounds);
  CHallRoomInfo* room = player->m_pRoom;
  // Both titles come from the room connection; a player without one gets empty titles beside his
  // plain numbers.
  const std::string wealth = room ? room->GetMoneyLevelString(r.silver) : std::string();
  const std::string level = room ? room->GetBonusLevelString(r.points) : std::string();
  text.Format(kPlayerInfoText, Nickname(player).c_str(), wealth.c_str(), static_cast<long long>(r.silver), level.c_str(),
              static_cast<int>(r.points), rate, static_cast<int>(rounds));
  return text;
}

BOOL CHallPlayerInfoPopDlg::PopPlayerInfo(const CRoomPlayer* player, CWnd* parent, CWnd* owner) {
  m_text = FormatPlayer(player);
  int dx = 0;
  int dy = 0;
  if (owner && ::IsWindow(owner->GetSafeHwnd())) {
    // Left of the question, level with it.
    CRect r;
    owner->GetWindowRect(&r);
    // The width is taken from the window on screen, because the template's sizes are dialog units
    // and not pixels.
    dx = -r.Width();
  }
  if (PopSelf(IDD_PLAYER_INFO_POPUP, parent, dx, dy)) return TRUE;
  delete this;
  return FALSE;
}

// ---- the questions ----

CHallQuestionPopupBase::CHallQuestionPopupBase() { m_twoLinks = true; }

// The question must pop first, since the card takes its offset from the question's window. On
// failure the object is already deleted, so the derived classes return this result and do nothing
// after it.
BOOL CHallQuestionPopupBase::PopWithCard(UINT templateId, CWnd* parent, const CRoomPlayer* player) {
  if (!PopSelf(templateId, parent, 0, 0)) {
    delete this;
    return FALSE;
  }
  if (player) {
    auto* card = new CHallPlayerInfoPopDlg;
    // The handle is kept rather than the pointer, because the card frees itself and IsWindow can
    // still test a handle. If the card fails, the question stays up without one.
    if (card->PopPlayerInfo(player, parent, this)) m_playerInfo = card->GetSafeHwnd();
  }
  return TRUE;
}

void CHallQuestionPopupBase::PopBackBoth() {
  if (m_playerInfo && ::IsWindow(m_playerInfo)) {
    // Windows can give the handle of a destroyed card to a new window, so the cast checks that a
    // pop-up is behind it.
    if (auto* card = dynamic_cast<CPopupWnd*>(CWnd::FromHandle(m_playerInfo))) card->BeginToPopBack();
  }
  m_playerInfo = nullptr;
  BeginToPopBack();
}

// ---- add a friend ----

CHallAddFriendAskPopupDlg::CHallAddFriendAskPopupDlg() = default;

BOOL CHallAddFriendAskPopupDlg::PopAsk(const CRoomPlayer* requester, CWnd* parent, CWnd* window) {
  if (!requester) {
    delete this;
    return FALSE;
  }
  // The function is copied when the question pops, so a later SetAnswer does not change a question
  // already on screen.
  m_answer = s_answer;
  m_value = requester->m_info.uin;
  m_window = window ? window->GetSafeHwnd() : nullptr;
  m_text.Format(kAddFriendAskText, Nickname(requester).c_str());
  return PopWithCard(IDD_ADD_FRIEND_ASK_POPUP, parent, requester);
}

BOOL CHallAddFriendAskPopupDlg::PopAskByName(CWnd* parent, const std::string& name, AnswerFunction answer,
                                              CWnd* window, uint32_t uin) {
  m_answer = answer;
  m_value = uin;
  m_window = window ? window->GetSafeHwnd() : nullptr;
  m_text.Format(kAddFriendAskText, name.c_str());
  return PopWithCard(IDD_ADD_FRIEND_ASK_POPUP, parent, nullptr);
}

void CHallAddFriendAskPopupDlg::OnLinkClick(UINT id) {
  if (id != IDC_POPUP_LINK_YES && id != IDC_POPUP_LINK_NO) return;
  // Copied out and cleared before the call, so a second click handled while the answer function
  // runs finds nothing left to call.
  const AnswerFunction answer = m_answer;
  // One answer per question, however often the links are clicked.
  m_answer = nullptr;
  if (answer) answer(m_value, id == IDC_POPUP_LINK_YES ? 1 : 0, m_window);
  PopBackBoth();
}

CHallAddFriendFinishPopupDlg::CHallAddFriendFinishPopupDlg() { m_textIsLink = true; }

BOOL CHallAddFriendFinishPopupDlg::Pop(CWnd* parent, const CRoomPlayer* player, BOOL agreed) {
  // A null player is allowed here and gives a text with an empty name.
  m_text.Format(agreed ? kAddFriendAgreedText : kAddFriendRefusedText, Nickname(player).c_str());
  if (PopSelf(IDD_ADD_FRIEND_FINISH_POPUP, parent, 0, 0)) return TRUE;
  delete this;
  return FALSE;
}

void CHallAddFriendFinishPopupDlg::OnLinkClick(UINT) { BeginToPopBack(); }

// ---- desk questions ----

CHallInvitePopupDlg::CHallInvitePopupDlg() = default;

BOOL CHallInvitePopupDlg::PopInvite(CWnd* parent, const CRoomPlayer* inviter, CWnd* window) {
  if (!inviter || !inviter->m_pDesk) {
    delete this;
    return FALSE;
  }
  // The index is fixed when the invitation pops; an inviter who changes desks afterwards is not
  // followed.
  m_value = inviter->m_pDesk->m_index;
  m_window = window ? window->GetSafeHwnd() : nullptr;
  std::string game, room;
  RoomNames(inviter, game, room);
  // Desks count from 0 inside and from 1 in the text: index 4 is shown as desk 5.
  m_text.Format(kInviteText, Nickname(inviter).c_str(), game.c_str(), room.c_str(), static_cast<int>(m_value) + 1);
  return PopWithCard(IDD_INVITE_POPUP, parent, inviter);
}

void CHallInvitePopupDlg::OnLinkClick(UINT id) {
  if (id != IDC_POPUP_LINK_YES && id != IDC_POPUP_LINK_NO) return;
  // Declining calls nothing and just sinks the pop-up, and one that is already sinking no longer
  // accepts. s_answer is read at the click, so the function set at that moment is the one called.
  const DeskQuestionAnswer answer = id == IDC_POPUP_LINK_YES && !IsPoppingBack() ? s_answer : nullptr;
  if (answer) answer(m_value, m_window);
  PopBackBoth();
}

CHallAskDeskPasswordAskPopupDlg::CHallAskDeskPasswordAskPopupDlg() = default;

BOOL CHallAskDeskPasswordAskPopupDlg::PopAsk(const CRoomPlayer* asker, const CHallDeskInfo* ownDesk, CWnd* parent,
                                             CWnd* window) {
  if (!asker || !ownDesk) {
    delete this;
    return FALSE;
  }
  m_value = asker->m_info.uin;
  m_window = window ? window->GetSafeHwnd() : nullptr;
  std::string game, room;
  // The names come from the asker's room but the desk number from ownDesk, so both must belong to
  // the same room for the text to be right.
  RoomNames(asker, game, room);
  m_text.Format(kDeskPasswordAskText, Nickname(asker).c_str(), game.c_str(), room.c_str(),
                static_cast<int>(ownDesk->m_index) + 1);
  return PopWithCard(IDD_DESK_PASSWORD_ASK_POPUP, parent, asker);
}

void CHallAskDeskPasswordAskPopupDlg::OnLinkClick(UINT id) {
  if (id != IDC_POPUP_LINK_YES && id != IDC_POPUP_LINK_NO) return;
  // Follows the invitation's rule: one yes counts, and the value handed over is the asker's user
  // number rather than a desk.
  const DeskQuestionAnswer answer = id == IDC_POPUP_LINK_YES && !IsPoppingBack() ? s_answer : nullptr;
  if (answer) answer(m_value, m_window);
  PopBackBoth();
}
