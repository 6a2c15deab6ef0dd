/*
 * Turns the notices that arrive for one game desk into changes of its player lists, output in the
 * desk window and questions to the user, and builds the messages that go back. An incoming message
 * is looked up by id in a table, measured against that row's size rule and passed to the row's
 * handler, which reads fields at fixed offsets and either acts itself or calls a Process
 * procedure. The window pointer is shared by nearly all of this and may be null while the desk
 * lives on, so it is tested before use. Modal questions let other messages run meanwhile, so code
 * that continues after one goes by user id or looks the player up again.
 */
#include "game/tablebase/BaseGameDesk.h"


#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/PresentDialogs.h"
#include "include/tavolex/GameAskLookPopupDlg.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/LobbyConfig.h"
#include "include/tavolex/MD5.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/sys/PrivateProfile.h"

using tavolex::MsgReader;
using tavolex::MsgWriter;

namespace {

constexpr char kBoxCaption[] = "Xolvane - 提示";
constexpr char kDefaultSkin[] = "Share/image/BaseGame/Skin1/";
// The desk server's close of the desk (same id as the room's desk state).
constexpr uint16_t MSG_RS_DESK_CLOSED = MSG_RS_DESK_GAME_STATE;
// Fixed parts of the variable notices: shorter ones are dropped.
constexpr int kExitReasonSize = 51;
// Names cut to this many bytes are only shortened for display; the text behind a name is still
// located by the name's full length in the message.
constexpr int kWireNameMax = 12;
constexpr int kBigSpeakerTextMax = 1024;

// Prepares text that will itself be used as a printf format. "50%" becomes "50%%", which prints as
// "50%"; a single percent sign would be taken as a conversion with no argument behind it.
std::string DoublePercent(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// The bytes [offset, offset + n) of the message, cut to what is present and
// at its first zero.
std::string TextPart(const MsgReader& r, int offset, int n) {
  // An offset at or past the end, or a count of zero or less, gives an empty string, so callers
  // may pass computed values without testing them first. With 12 bytes present, offset 8 and n 20
  // yield at most 4 bytes.
  if (offset >= r.Length() || n <= 0) return std::string();
  n = std::min(n, r.Length() - offset);
  return r.Text(offset, n);
}

}  // namespace

// One line per notice: its id, its size rule and its handler.
struct CBaseGameDesk::Handler {
  uint16_t id;
  // Counted from the start of the message, header included, because it is compared with the
  // reader's full length.
  int minSize;
  // True means the length must equal minSize; false allows a longer message, as a variable tail
  // needs.
  bool exact;
  void (CBaseGameDesk::*handle)(msg_header*, const MsgReader&);
};

// Handlers read their fixed fields without checking the length again, so minSize has to reach past
// the last of them: OnPlayerAmount reads the byte at offset 16 and therefore needs 17. The first
// row with a matching id wins, so a second row for the same id would not be reached.
const CBaseGameDesk::Handler CBaseGameDesk::kHandlers[] = {
    {MSG_RS_PLAYER_SIT, 128, false, &CBaseGameDesk::OnPlayerSit},
    {MSG_RS_PLAYER_STAND, 9, false, &CBaseGameDesk::OnPlayerStand},
    {MSG_RS_DESK_CLOSED, 7, true, &CBaseGameDesk::OnDeskClosed},
    {MSG_RS_GAME_MESSAGE, 9, false, &CBaseGameDesk::OnGameMessage},
    {MSG_RS_PLAYER_CALL, 12, true, &CBaseGameDesk::OnPlayerCall},
    {MSG_RS_WATCH_ASK, 8, true, &CBaseGameDesk::OnWatchAsk},
    {MSG_RS_VIP_KICK_SPECTATOR, 12, true, &CBaseGameDesk::OnVipKickSpectator},
    {MSG_RS_SYSTEM_MESSAGE, 5, false, &CBaseGameDesk::OnSystemMessage},
    {MSG_RS_SYSTEM_MESSAGE_EX, 5, false, &CBaseGameDesk::OnSystemMessage},
    {MSG_RS_MONEY_OVERFLOW, 8, false, &CBaseGameDesk::OnMoneyOverflow},
    {MSG_RS_RICH_WELCOME, 100, true, &CBaseGameDesk::OnRichWelcome},
    {MSG_RS_GAME_NOTICE_3137, 12, false, &CBaseGameDesk::OnBigSpeaker},
    {MSG_RS_GAME_NOTICE_3141, 28, false, &CBaseGameDesk::OnPresentBroadcast},
    {MSG_RS_PLAY_ANIM, 12, false, &CBaseGameDesk::OnPlayAnim},
    {MSG_RS_PASSWORD_RESULT, 9, false, &CBaseGameDesk::OnPasswordResult},
    {MSG_RS_ONLINE_REWARD, 16, true, &CBaseGameDesk::OnOnlineReward},
    {MSG_RS_GAME_READY_NOTICE, 8, true, &CBaseGameDesk::OnReadyNotice},
    {MSG_RS_GAME_AV_SIGNAL_NOTICE, 12, false, &CBaseGameDesk::OnAvSignal},
    {MSG_RS_RELIEF_MONEY, 8, false, &CBaseGameDesk::OnReliefMoney},
    {MSG_RS_GAME_EXIT_INFO_NOTICE, 59, true, &CBaseGameDesk::OnExitInfo},
    {MSG_RS_GAME_AGREE_EXIT_NOTICE, 16, true, &CBaseGameDesk::OnAgreeExit},
    {MSG_RS_ROUND_REWARD, 16, true, &CBaseGameDesk::OnRoundReward},
    {MSG_RS_ROOM_NOTICE_3216, 8, true, &CBaseGameDesk::OnItemNotice},
    {MSG_RS_GAME_NOTICE_3234, 17, false, &CBaseGameDesk::OnPlayerAmount},
    {MSG_DESK_VIP_WELCOME, 21, false, &CBaseGameDesk::OnVipWelcome},
};

CBaseGameDesk::CBaseGameDesk(void* data, int size) : CBaseGameDeskClient(data, size) {}

CBaseGameDesk::~CBaseGameDesk() {
  // The member is cleared before the delete, so code that comes back to the desk while the window
  // is being destroyed finds null instead of a half-destroyed object. If the pointer is already
  // null, the delete does nothing.
  IDeskWindow* dlg = m_pGameDlg;
  m_pGameDlg = nullptr;
  delete dlg;
}

// Returns 0 whether a handler ran, the id is unknown or the size is wrong, so the caller cannot
// tell these apart. The size argument is not used; the length is taken from the header.
int CBaseGameDesk::ProcessSingleMessage(msg_header* msg, int /*size*/) {
  if (!msg) return 0;
  // The header's size is the message's length: the socket hands out exactly
  // that many bytes.
  const MsgReader r(msg, MsgReader(msg, tavolex::kMsgHeaderSize).Size());
  const uint16_t id = r.Id();
  for (const Handler& h : kHandlers) {
    if (h.id != id) continue;
    const int n = r.Length();
    // A 9-byte MSG_RS_WATCH_ASK is dropped because its row demands exactly 8, while a 12-byte
    // MSG_RS_PLAYER_STAND passes its minimum of 9.
    if (n < h.minSize || (h.exact && n != h.minSize)) return 0;
    (this->*h.handle)(msg, r);
    return 0;
  }
  return 0;
}

// The desk takes ownership of dlg, which the destructor deletes unless SendPlayerLeave has let go
// of it. A null dlg is accepted and gives a desk without a window. The result is that of the base
// class alone; creating the window does not affect it.
BOOL CBaseGameDesk::Initialize(IDeskWindow* dlg) {
  const BOOL ok = CBaseGameDeskClient::Initialize();
  m_pGameDlg = dlg;
  if (dlg) {
    char skin[1024] = {};
    // The default skin serves twice: when there is no configuration path, and as the fallback that
    // GetPrivateProfileStringA returns when the file, section or key is missing.
    if (!GetConfigFilePath().empty())
      GetPrivateProfileStringA("Skin", "DefaultSkin", kDefaultSkin, skin, sizeof skin, GetConfigFilePath().c_str());
    else
      std::strcpy(skin, kDefaultSkin);
    // The skin path is set before the window is created, so that it is already in place during
    // creation.
    dlg->SetSkinPath(skin);
    dlg->CreateDeskWindow(IDD_GAME_DESK_WINDOW);
  }
  return ok;
}

// With a window still attached, this destroys the window and returns without calling the base
// class. The second half runs once the pointer is null, as it is after SendPlayerLeave.
void CBaseGameDesk::EndGame() {
  if (m_pGameDlg) {
    m_pGameDlg->DestroyDeskWindow();
    return;
  }
  // The player left: his window let go of the desk and stays to the end of
  // the process, but its audio/video session ends now. The engine's threads
  // would otherwise still run while the process takes its libraries down.
  if (CBaseGameDlg* dlg = CBaseGameDlg::GetCurrentGameDlg(); dlg && dlg->GetGameDesk() == this) dlg->EndSession();
  CBaseGameDeskClient::EndGame();
}

// Compares user ids rather than pointers, and gives FALSE if either player is missing.
BOOL CBaseGameDesk::IsSelf(const CGamePlayerInfo* p) const {
  return p && GetSelfInfo() && p->GetUserId() == GetSelfInfo()->GetUserId();
}

BOOL CBaseGameDesk::IsSelfSeated() const { return GetSelfInfo() && GetSelfInfo()->IsSeated(); }

int CBaseGameDesk::Box(const char* text, const char* caption, UINT type) {
  return ::MessageBox(GetForegroundWindow(), text, caption, type);
}

// --- notices -----------------------------------------------------------

void CBaseGameDesk::OnPlayerSit(msg_header*, const MsgReader& r) {
  uint8_t record[tavolex::kPlayerRecordSize];
  r.Bytes(21, record, sizeof record);
  auto* p = new CGamePlayerInfo(record, this);
  // The 64-bit amount arrives as two 32-bit halves, low half first. Each is widened before the
  // shift, since shifting a 32-bit value by 32 is undefined. A low half of 5 and a high half of 1
  // give 4294967301.
  p->m_i64SecondAmount = static_cast<int64_t>(static_cast<uint64_t>(r.U32(13)) | (static_cast<uint64_t>(r.U32(17)) << 32));
  // Called before p is put into one of the lists below; its result is not used.
  ProcessPlayerJoinDeskMessage(p);
  const int chair = p->GetChairInDesk();
  // The player goes into exactly one place: the common list, his free chair, or the spectators of
  // that chair. A player marked seated whose chair is already occupied also ends up among the
  // spectators. The object stays allocated until RemovePlayer deletes it.
  if (IsCommonList()) {
    m_CommonPlayerList.push_back(p);
  } else if (p->IsSeated() && !m_pChairPlayer[chair]) {
    m_pChairPlayer[chair] = p;
  } else {
    m_SpectatorList[chair].push_back(p);
    OnSpecatorJoin(p, chair);
  }
  if (!m_pGameDlg) return;
  if (IsQuickStart() && p->IsSeated()) m_pGameDlg->InitAVWindowInQuickStart(chair);
  m_pGameDlg->InsertGameMessage(" %s 进来了。\n", p->GetPlayerName().c_str());
  m_pGameDlg->UpdatePlayerList(p, kPlayerListAdded);
}

void CBaseGameDesk::OnPlayerStand(msg_header*, const MsgReader& r) {
  // If neither condition holds, the notice has no effect and the player stays in the lists.
  if (GetDeskValueA() == 0 || GetDeskValueB() == 4) ProcessPlayerLeave(r.U32(4), r.U8(8));
}

void CBaseGameDesk::OnDeskClosed(msg_header*, const MsgReader& r) {
  // Values other than 1 in this byte are ignored. While m_bGameOverDlgShow is set, which
  // SetInGameStart does at every round start, the lobby flag is still cleared but the desk stays
  // open.
  if (r.U8(5) != 1) return;
  m_bInLobbyStart = FALSE;
  if (!m_bGameOverDlgShow) CloseSelf();
}

void CBaseGameDesk::OnGameMessage(msg_header*, const MsgReader& r) {
  CGamePlayerInfo* speaker = GetPlayerInfoById(r.U32(4));
  if (!speaker || !m_pGameDlg) return;
  const std::string text = DoublePercent(TextPart(r, 8, r.Length() - 8));
  // The doubled text is the format: each "%%" prints one percent sign.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
  m_pGameDlg->InsertChatMessage(speaker, text.c_str());
#pragma GCC diagnostic pop
  m_pGameDlg->ShowChatOutput();
}

namespace {
// A null message gives a reader of length 0, so the minimum length test in each procedure that
// uses this also covers null.
MsgReader ReaderOf(const msg_header* msg) {
  return msg ? MsgReader(msg, MsgReader(msg, tavolex::kMsgHeaderSize).Size()) : MsgReader(nullptr, 0);
}
}  // namespace

void CBaseGameDesk::OnPlayerCall(msg_header* msg, const MsgReader&) { ProcessPlayerCall(msg); }

void CBaseGameDesk::OnWatchAsk(msg_header*, const MsgReader& r) {
  const DWORD askerId = r.U32(4);
  CGamePlayerInfo* asker = GetPlayerInfoById(askerId);
  if (!asker || !m_pGameDlg) return;
  m_pGameDlg->InsertGameMessage("玩家%s想要旁观你的牌。\n", asker->GetPlayerName().c_str());
  CWnd* window = CWnd::FromHandle(m_pGameDlg->GetSafeHwnd());
  // The pop-up frees itself once it has slid out again.
  auto* ask = new CGameAskLookPopupDlg(askerId, nullptr, asker->GetPlayerName().c_str(), window);
  // The answer comes back later through the static SendAllowLook, which receives this desk as an
  // untyped pointer. The pop-up carries the asker's id rather than the player object, because he
  // may have left by then.
  ask->PopSelf(window, &CBaseGameDesk::SendAllowLook, this);
}

void CBaseGameDesk::OnVipKickSpectator(msg_header* msg, const MsgReader&) { ProcessVipKickSpectator(msg); }

void CBaseGameDesk::OnSystemMessage(msg_header*, const MsgReader& r) {
  if (!m_pGameDlg) return;
  const std::string text = TextPart(r, 4, r.Length() - 4);
  if (text.empty()) return;
  // Link detection is switched on for this one insertion and off again below, so text inserted
  // later does not inherit it.
  m_pGameDlg->SetAutoUrlDetect(TRUE);
  static constexpr char kRtfStart[] = "{\\rtf1\\ansi\\";
  // The comparison leaves out the literal's closing zero, so a text that merely begins with the
  // RTF header is streamed as RTF. Anything else goes in as plain text with a line feed added,
  // passed as an argument so that percent signs in it print as they are.
  if (text.compare(0, sizeof kRtfStart - 1, kRtfStart) == 0)
    m_pGameDlg->StreamRtfAtEnd(text.c_str(), static_cast<int>(text.size()));
  else
    m_pGameDlg->InsertSysMessage("%s", (text + "\n").c_str());
  m_pGameDlg->SetAutoUrlDetect(FALSE);
}

void CBaseGameDesk::OnMoneyOverflow(msg_header* msg, const MsgReader&) { ProcessMoneyOverflowBroadcast(msg); }

void CBaseGameDesk::OnRichWelcome(msg_header*, const MsgReader& r) {
  if (!m_pGameDlg) return;
  uint8_t record[96];
  // The 96-byte record after the 4-byte header makes up the exact 100 bytes the table demands.
  r.Bytes(4, record, sizeof record);
  m_pGameDlg->WelcomeRichCharmPlayerJoinRoom(record, sizeof record);
}

void CBaseGameDesk::OnBigSpeaker(msg_header*, const MsgReader& r) {
  const DWORD sender = r.U32(4);
  if (sender == 0 || !m_pGameDlg) return;
  // A name length beyond the bytes present is cut to them.
  const int nameLen = std::min<int>(r.U16(8), r.Length() - 12);
  const std::string name = TextPart(r, 12, std::min(nameLen, kWireNameMax));
  // The text starts after the full name, not after the shortened one. In a 60-byte message with a
  // name length of 20, the name shows at most 12 bytes, while the text starts at 32 and has up to
  // 28 bytes.
  std::string text = TextPart(r, 12 + nameLen, std::min(r.Length() - 12 - nameLen, kBigSpeakerTextMax));
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  // The function edits its buffer in place, hence the writable, zero-terminated copy. A length of
  // 0 makes it measure the text itself.
  DeleteEnterChar(buf.data(), 0, 0, 0);
  // The text is the argument of the format, never the format itself.
  m_pGameDlg->InsertBigSpeakerMessage(sender, name.c_str(), "%s", buf.data());
}

void CBaseGameDesk::OnPresentBroadcast(msg_header*, const MsgReader& r) {
  const DWORD giver = r.U32(4);
  if (giver == 0 || !m_pGameDlg) return;
  const int avail = r.Length() - 28;
  // The minimum is taken on unsigned values, so a huge length cannot turn negative in the
  // conversion. With 10 bytes available, a stated length of 4294967295 becomes 10 and the
  // receiver's name comes out empty.
  const int nameLen = static_cast<int>(std::min<uint32_t>(r.U32(20), static_cast<uint32_t>(avail)));
  const std::string giverName = TextPart(r, 28, std::min(nameLen, kWireNameMax));
  const std::string receiverName = TextPart(r, 28 + nameLen, std::min(avail - nameLen, kWireNameMax));
  m_pGameDlg->InsertPresentRoseOrEgg(r.U32(12), r.U32(16), giver, giverName.c_str(), r.U32(8), receiverName.c_str());
}

void CBaseGameDesk::OnPlayAnim(msg_header*, const MsgReader& r) {
  const DWORD userId = r.U32(4);
  if (userId != 0) ProcessPlayAnim(userId, r.I32(8));
}

void CBaseGameDesk::OnPasswordResult(msg_header*, const MsgReader& r) {
  if (!m_pGameDlg) return;
  // Code 1 ends silently. Codes without a case of their own, such as 0 or 2, show the general
  // error text.
  switch (r.U8(8)) {
    case 1:
      return;
    case 3:
      m_pGameDlg->InsertGameMessage("操作失败，您的保险箱内银两不足，请尽快充值！\n");
      return;
    case 4:
      m_pGameDlg->InsertGameMessage("您输入的密码存在错误\n");
      return;
    case 5:
      m_pGameDlg->InsertGameMessage("操作失败，您输入的赠送玩家ID不存在。\n");
      return;
    default:
      m_pGameDlg->InsertGameMessage("当前道具购买系统存在问题，请联系客服人员。\n");
  }
}

void CBaseGameDesk::OnOnlineReward(msg_header*, const MsgReader& r) {
  if (!m_pGameDlg || !IsSelfSeated()) return;
  const int hours = r.I32(8);
  const int perHour = r.I32(12);
  // Multiplied as unsigned numbers because signed overflow is undefined; an oversized product
  // wraps instead. 3 hours at 200 each show 600.
  m_pGameDlg->InsertSysMessage("你在本房间累计%d小时,共计获得银两%d,已存入你的保险箱内\n", hours,
                               static_cast<int>(static_cast<uint32_t>(hours) * static_cast<uint32_t>(perHour)));
}

void CBaseGameDesk::OnReadyNotice(msg_header*, const MsgReader& r) { ProcessPlayerReady(r.U32(4)); }

void CBaseGameDesk::OnAvSignal(msg_header*, const MsgReader& r) {
  const uint32_t length = r.U32(8);
  // The stated length must account for the whole message: 112 bytes must announce exactly 100. The
  // sum is made in 64 bits so that a length near the 32-bit limit cannot wrap round to a matching
  // value.
  if (static_cast<uint64_t>(length) + 12 != static_cast<uint64_t>(r.Length()) || !m_pGameDlg) return;
  std::vector<uint8_t> data(length);
  r.Bytes(12, data.data(), static_cast<int>(length));
  m_pGameDlg->SetSignal(r.U32(4), data.data(), static_cast<int>(length));
}

void CBaseGameDesk::OnReliefMoney(msg_header*, const MsgReader& r) {
  if (r.U32(4) != 1 || !m_pGameDlg) return;
  // The amounts and the daily limit are fixed text, not fields of the message, so this line must
  // follow if the server's rule changes.
  m_pGameDlg->InsertSysMessage("您的银两已不足800两，系统自动为您在保险箱送上1000两，5级之内一天可领取5次。\n");
}

void CBaseGameDesk::OnExitInfo(msg_header* msg, const MsgReader& r) {
  const CGamePlayerInfo* self = GetSelfInfo();
  // The player who asked to leave is not asked to approve his own request.
  if (self && self->GetUserId() == r.U32(4)) return;
  ProcessPlayerResponseExitInfo(msg);
}

void CBaseGameDesk::OnAgreeExit(msg_header* msg, const MsgReader& r) {
  // Only a refusal, value 0, is reported; other values show nothing.
  if (r.U32(8) == 0) ProcessPlayerReplyAgreeExit(msg);
}

void CBaseGameDesk::OnRoundReward(msg_header*, const MsgReader& r) {
  if (!m_pGameDlg || !IsSelfSeated()) return;
  const int silver = r.I32(4);
  const int rounds = r.I32(8);
  // A nonzero flag announces a reward already earned. Otherwise the remaining rounds are counted
  // down from 20: after 14 rounds the text says 6 are left. The 20 also stands in the first text,
  // so both must change together.
  if (r.U32(12) != 0)
    m_pGameDlg->InsertSysMessage("你当前的对战局数已满20局,你将获得银两%d,已存入你的保险箱内\n", silver);
  else
    m_pGameDlg->InsertSysMessage("你当前的对战局数为%d局,你还有%d局就能获得%d两\n", rounds, 20 - rounds, silver);
}

void CBaseGameDesk::OnItemNotice(msg_header*, const MsgReader& r) {
  const char* text = nullptr;
  // Code 21 writes a line in the window with the remaining time from the next byte, and unknown
  // codes return. The message box below is therefore reached only with a text set.
  switch (r.U8(4)) {
    case 2: text = "你使用的道具已经过期，请重新购买"; break;
    case 4: text = "当前你的积分不小于0，不能使用负分清零道具"; break;
    case 20: text = "你使用的双倍积分卡道具的时间已经到期！如想继续使用请继续购买"; break;
    case 22: text = "财富区房间内是不能使用双倍积分卡道具"; break;
    case 23: text = "比赛房间不能开双倍积分卡"; break;
    case 21:
      if (m_pGameDlg) m_pGameDlg->InsertSysMessage("你当前的双倍积分卡道具剩余时间为%d", static_cast<int>(r.U8(5)));
      return;
    default:
      return;
  }
  AfxMessageBox(text, MB_OK);
}

void CBaseGameDesk::OnPlayerAmount(msg_header*, const MsgReader& r) {
  CGamePlayerInfo* p = GetPlayerInfoById(r.U32(4));
  if (!p) return;
  const int64_t value = static_cast<int64_t>(static_cast<uint64_t>(r.U32(8)) | (static_cast<uint64_t>(r.U32(12)) << 32));
  // The byte selects which of the two amounts is replaced. Other kinds change neither, though the
  // player's list line is still refreshed.
  switch (r.U8(16)) {
    case 1: p->SetSilver(value); break;
    case 2: p->SetSecondAmount(value); break;
    default: break;
  }
  if (m_pGameDlg) m_pGameDlg->UpdatePlayerList(p, kPlayerListValues);
}

void CBaseGameDesk::OnVipWelcome(msg_header*, const MsgReader& r) {
  if (!m_pGameDlg) return;
  uint8_t record[17];
  r.Bytes(4, record, sizeof record);
  m_pGameDlg->WelcomeVipPlayerJoinRoom(record, sizeof record);
}

// --- procedures --------------------------------------------------------

bool CBaseGameDesk::ProcessPlayerJoinDeskMessage(CGamePlayerInfo*) { return true; }

void CBaseGameDesk::ProcessVipKickSpectator(msg_header* msg) {
  const MsgReader r = ReaderOf(msg);
  if (r.Length() < 12) return;
  CGamePlayerInfo* removed = GetPlayerInfoById(r.U32(4));
  CGamePlayerInfo* vip = GetPlayerInfoById(r.U32(8));
  if (!removed || !vip) return;
  // The removed user gets a box and his desk closes once he confirms it. The others just see a
  // line of text; the lists are not changed here.
  if (IsSelf(removed)) {
    CString text;
    text.Format("你被会员%s(%d)踢出了本桌！", vip->GetPlayerName().c_str(), static_cast<int>(vip->GetUserId()));
    AfxMessageBox(text, MB_OK);
    CloseSelf();
  } else if (m_pGameDlg) {
    m_pGameDlg->InsertSysMessage("旁观玩家 %s(%d) 被VIP会员 %s(%d) 踢出了本桌！\n", removed->GetPlayerName().c_str(),
                                 static_cast<int>(removed->GetUserId()), vip->GetPlayerName().c_str(),
                                 static_cast<int>(vip->GetUserId()));
  }
}

// Takes a chair number, not a user id, unlike most of the procedures here. An empty chair is
// ignored.
void CBaseGameDesk::ProcessPlayerReady(DWORD chair) {
  CGamePlayerInfo* p = GetPlayerInfoByChair(chair);
  if (!p) return;
  p->SetReady(TRUE);
  if (m_pGameDlg) m_pGameDlg->InsertGameMessage("%s已经准备。\n", p->GetPlayerName().c_str());
  UpdateDeskDraw(nullptr);
}

void CBaseGameDesk::ProcessPlayerCall(msg_header* msg) {
  const MsgReader r = ReaderOf(msg);
  if (r.Length() < 12) return;
  CGamePlayerInfo* caller = GetPlayerInfoById(r.U32(4));
  CGamePlayerInfo* called = GetPlayerInfoById(r.U32(8));
  if (!caller || !called || !m_pGameDlg) return;
  if (IsSelf(called)) {
    m_pGameDlg->InsertGameMessage("%s正在呼叫你！\n", caller->GetPlayerName().c_str());
    m_pGameDlg->OnPlaySound(kSoundCalled);
  } else {
    m_pGameDlg->InsertGameMessage("%s正在呼叫%s！\n", caller->GetPlayerName().c_str(), called->GetPlayerName().c_str());
  }
}

// The outcome depends on who leaves. In quick start, the user's own departure closes the desk and
// another player is just removed. Elsewhere a spectator is removed, while a seated player's
// departure dissolves the desk unless a round is running.
void CBaseGameDesk::ProcessPlayerLeave(DWORD userId, int /*flag*/) {
  CGamePlayerInfo* p = GetPlayerInfoById(userId);
  if (!p) return;
  const std::string name = p->GetPlayerName();
  // The seat's display is emptied first, while p still exists to name the chair; RemovePlayer
  // below deletes it.
  if (p->IsSeated() && IsQuickStart() && m_pGameDlg) m_pGameDlg->SetPlayerShow(p->GetChairInDesk(), nullptr, nullptr);
  if (m_pGameDlg) m_pGameDlg->InsertGameMessage(" %s 离开了。\n", name.c_str());
  if (IsQuickStart()) {
    if (IsSelf(p))
      CloseSelf();
    else
      RemovePlayer(userId);
    return;
  }
  if (!p->IsSeated()) {
    RemovePlayer(userId);
    return;
  }
  // During a round a seated player who left keeps his place in the lists and the desk goes on.
  // With silent close set, the desk closes even mid-round and without the box.
  if (m_bInGameStart && !IsSilentClose()) return;
  if (!IsSilentClose()) {
    CString text;
    text.Format("玩家 %s 离开了，本桌解散。\n", name.c_str());
    Box(text, kBoxCaption, MB_OK);
  }
  CloseSelf();
}

// Any known player's departure closes the desk, with no notice and no regard to a running round.
// An unknown id changes nothing.
void CBaseGameDesk::ProcessMatchPlayerLeave(DWORD userId, int /*flag*/) {
  if (!GetPlayerInfoById(userId)) return;
  CloseSelf();
  RemovePlayer(userId);
}

void CBaseGameDesk::RemovePlayer(DWORD userId) {
  // Read before the removal, because the player taken out may be this user himself.
  const BOOL selfWatching = GetSelfInfo() && !GetSelfInfo()->IsSeated();
  // Takes the player out of the lists and leaves the object to this function. The window and the
  // spectator hook still need it, so it is deleted after them and before the redraw.
  CGamePlayerInfo* p = RemovePlayerInfoById(userId);
  if (!p) return;
  if (m_pGameDlg) {
    m_pGameDlg->DeletePlayerListLine(p);
    m_pGameDlg->InvalidatePlayerInfo(TRUE);
  }
  if (!p->IsSeated() && selfWatching) OnSpecatorLeave(p, p->GetChairInDesk());
  delete p;
  UpdateDeskDraw(nullptr);
}

void CBaseGameDesk::ProcessPlayerResponseExitInfo(msg_header* msg) {
  const MsgReader r = ReaderOf(msg);
  if (r.Length() < 59) return;
  const DWORD requester = r.U32(4);
  CGamePlayerInfo* p = GetPlayerInfoById(requester);
  if (!p || !IsSelfSeated()) return;
  const std::string reason = r.Text(8, kExitReasonSize).substr(0, kExitReasonSize - 1);
  const std::string text = "玩家 " + p->GetPlayerName() + "说：" + reason + "\n你是否同意其退出游戏？";
  // The box is modal and the player may be gone when it closes. The reply therefore uses the saved
  // id and no longer touches p.
  const int answer = AfxMessageBox(text.c_str(), MB_YESNO);
  uint8_t out[12] = {};
  MsgWriter(out, sizeof out).U32(4, requester).U32(8, answer == IDYES ? 1 : 0);
  SendMsg(reinterpret_cast<msg_header*>(out), MSG_RS_GAME_AGREE_EXIT, sizeof out);
}

void CBaseGameDesk::ProcessPlayerReplyAgreeExit(msg_header* msg) {
  const MsgReader r = ReaderOf(msg);
  if (r.Length() < 16) return;
  CGamePlayerInfo* p = GetPlayerInfoById(r.U32(12));
  if (!p) return;
  const std::string text = "玩家" + p->GetPlayerName() + "不同意你的请求！";
  AfxMessageBox(text.c_str(), MB_OK);
}

void CBaseGameDesk::ProcessMoneyOverflowBroadcast(msg_header* msg) {
  const MsgReader r = ReaderOf(msg);
  if (r.Length() < 8) return;
  // Code 1 merely warns. Codes 2 and 3 also send the quit message, after the user has closed the
  // box; code 2 first opens the payment page if a lobby site is configured.
  switch (r.U32(4)) {
    case 1:
      AfxMessageBox("您的银两已经少于500两！", MB_OK | MB_ICONEXCLAMATION);
      return;
    case 2: {
      AfxMessageBox("您的帐户已无银两，请充值。", MB_OK | MB_ICONEXCLAMATION);
      const std::string site = tavolex::GetLobbyWebSite();
      if (!site.empty()) CHelperMisc::OpenIE((site + "/client/pay.aspx").c_str());
      SendHeaderOnly(MSG_DESK_GAME_QUIT);
      return;
    }
    case 3:
      AfxMessageBox("您的银两不足，需要复活后方可继续进行比赛！", MB_OK | MB_ICONEXCLAMATION);
      SendHeaderOnly(MSG_DESK_GAME_QUIT);
      return;
    default:
      return;
  }
}

void CBaseGameDesk::ProcessPlayAnim(DWORD userId, int anim) {
  CGamePlayerInfo* p = GetPlayerInfoById(userId);
  if (!p || !m_pGameDlg) return;
  // Animations are placed by chair, so one for a spectator appears at the chair he is watching.
  m_pGameDlg->OnPlayAnim(p->GetChairInDesk(), anim);
}

void CBaseGameDesk::SetInGameStart(BOOL start) {
  if (start) {
    m_bGameOverDlgShow = TRUE;
    m_dwLastExitRequestTick = 0;
    ++m_nRoundNum;
  }
  m_bInGameStart = start;
  if (start || !m_pGameDlg) return;
  m_pGameDlg->InvalidatePlayerInfo(FALSE);
  for (int c = 0; c < GetPlayerPerDesk(); ++c) {
    CGamePlayerInfo* p = GetPlayerInfoByChair(static_cast<DWORD>(c));
    if (!p) continue;
    // Clearing the flag lets players get ready for the next round; SendPlayerReady sends nothing
    // while it is set.
    p->SetReady(FALSE);
    m_pGameDlg->UpdatePlayerList(p, kPlayerListValues);
  }
}

// A null rc redraws the whole desk. A given rectangle is used as it is in the IsShowModle case;
// otherwise it is relative to the desk and shifted by the desk's origin. With the desk at left 100
// and top 50, the rectangle 10, 20, 30, 40 becomes 110, 70, 130, 90. The caller's rectangle is not
// altered.
void CBaseGameDesk::UpdateDeskDraw(RECT* rc) {
  if (!m_pGameDlg) return;
  RECT r;
  if (m_pGameDlg->IsShowModle()) {
    r = rc ? *rc : m_pGameDlg->GetCurDesk();
  } else {
    const RECT desk = m_pGameDlg->GetDeskRect();
    if (rc) {
      r = *rc;
      r.left += desk.left;
      r.right += desk.left;
      r.top += desk.top;
      r.bottom += desk.top;
    } else {
      r = desk;
    }
  }
  m_pGameDlg->InvalidateDesk(r, FALSE);
}

// --- senders -----------------------------------------------------------

void CBaseGameDesk::SendHeaderOnly(WORD id) {
  msg_header h{};
  SendMsg(&h, id, sizeof h);
}

void CBaseGameDesk::SendUserId(WORD id, DWORD userId) {
  // The first four bytes are the header's place and stay zero here; id and size are handed to
  // SendMsg separately.
  uint8_t out[8] = {};
  MsgWriter(out, sizeof out).U32(4, userId);
  SendMsg(reinterpret_cast<msg_header*>(out), id, sizeof out);
}

void CBaseGameDesk::SendPlayerReady() {
  const CGamePlayerInfo* self = GetSelfInfo();
  // The ready flag is not set here but when the server's notice reaches ProcessPlayerReady, so a
  // second call before that sends the message again.
  if (!self || !self->IsSeated() || self->IsReady()) return;
  SendHeaderOnly(MSG_RS_GAME_READY);
}

void CBaseGameDesk::SendPlayerLeave() {
  SendHeaderOnly(MSG_RS_GAME_EXIT);
  // Lets go of the window without destroying it. From here on the destructor no longer deletes it,
  // and EndGame takes its path for a detached window.
  m_pGameDlg = nullptr;
}

void CBaseGameDesk::SendPlayeRequestExit(CString reason) {
  // Four bytes of header and the 51-byte reason field.
  uint8_t out[55] = {};
  // At most 50 bytes, so the field stays NUL-terminated.
  MsgWriter(out, sizeof out).Text(4, kExitReasonSize, std::string(reason.GetString()).substr(0, kExitReasonSize - 1));
  SendMsg(reinterpret_cast<msg_header*>(out), MSG_RS_GAME_EXIT_INFO, sizeof out);
}

void CBaseGameDesk::SendPlayerAskforSpectaor() {
  const CGamePlayerInfo* self = GetSelfInfo();
  if (!m_bInGameStart || !self || self->IsSeated()) return;
  SendHeaderOnly(MSG_RS_GAME_REQ_2115);
  // A spectator's chair number is that of the player he watches. If nobody sits there the request
  // has still been sent, and the line shows an empty name.
  const CGamePlayerInfo* seated = GetPlayerInfoByChair(static_cast<DWORD>(self->GetChairInDesk()));
  if (m_pGameDlg)
    m_pGameDlg->InsertGameMessage("你向%s发出了旁观请求。\n", seated ? seated->GetPlayerName().c_str() : "");
}

void CBaseGameDesk::SendAllowLook(DWORD userId, void* desk) {
  auto* self = static_cast<CBaseGameDesk*>(desk);
  if (!self) return;
  CGamePlayerInfo* p = self->GetPlayerInfoById(userId);
  // Checked again because time has passed since the question appeared: the asker may have left,
  // the round may be over, or this user may no longer be seated.
  if (!p || !self->m_bInGameStart || !self->IsSelfSeated()) return;
  if (self->m_pGameDlg) self->m_pGameDlg->InsertGameMessage("你已同意玩家 %s 看牌。\n", p->GetPlayerName().c_str());
  self->SendUserId(MSG_RS_GAME_REQ_2116, userId);
}

void CBaseGameDesk::SendAddFriend(DWORD userId) { SendUserId(MSG_RS_GAME_REQ_2204, userId); }
void CBaseGameDesk::SendAddBlackList(DWORD userId) { SendUserId(MSG_RS_GAME_REQ_2205, userId); }
void CBaseGameDesk::SendAntiCheating() { SendHeaderOnly(MSG_RS_GAME_REQ_2220); }
void CBaseGameDesk::SendPresentRose(DWORD userId) { SendPresent(userId, kPresentRose); }
void CBaseGameDesk::SendPresentEgg(DWORD userId) { SendPresent(userId, kPresentEgg); }

// Asks for the count, then for the password, and sends only if both dialogs end with OK. Neither
// dialog keeps a player object across its run: the receiver is looked up again after each one, and
// the present is dropped if he has left.
void CBaseGameDesk::SendPresent(DWORD userId, int kind) {
  CGamePlayerInfo* receiver = GetPlayerInfoById(userId);
  if (!m_pGameDlg || !receiver) return;
  CWnd* window = CWnd::FromHandle(m_pGameDlg->GetSafeHwnd());
  CPresentAskNum askCount(kind, window);
  if (askCount.DoModal() != IDOK) return;
  const DWORD count = static_cast<DWORD>(askCount.m_nCount);
  const CGamePlayerInfo* self = GetSelfInfo();
  const BOOL vip = self && self->GetUserKind() >= 2;
  // The receiver may have left while the first question was open.
  receiver = GetPlayerInfoById(userId);
  if (!receiver || !m_pGameDlg) return;
  CPresentRoseAskUserPassWord askPassword(vip, kind, askCount.m_nCount, userId, receiver->GetPlayerName().c_str(),
                                          window);
  if (askPassword.DoModal() != IDOK) return;
  receiver = GetPlayerInfoById(userId);
  if (!receiver) return;
  std::string password = static_cast<std::string>(askPassword.m_strPassword);
  // Lowers the letters A to Z and leaves other bytes alone, so "AbC1" and "abc1" give the same
  // digest.
  std::transform(password.begin(), password.end(), password.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  const std::string digest = MD5(password).toString();
  // The fields follow each other without gaps: kind at 4, count at 8, digest from 12 to 43,
  // receiver id at 44 and his name from 48 to 59. The last four bytes stay zero.
  uint8_t out[64] = {};
  MsgWriter(out, sizeof out)
      .U32(4, static_cast<uint32_t>(kind))
      .U32(8, count)
      .Text(12, 32, digest)
      .U32(44, userId)
      .Text(48, 12, receiver->GetPlayerName());
  SendMsg(reinterpret_cast<msg_header*>(out), MSG_RS_GAME_PRESENT, sizeof out);
}

// --- helpers -----------------------------------------------------------

int CBaseGameDesk::DeleteEnterChar(char* text, int length, int start, int newlines) {
  if (!text) return 0;
  int n = length;
  // The count includes the closing zero, so that the move below carries it along with the tail.
  if (n == 0) n = static_cast<int>(strnlen(text, 1025)) + 1;
  int i = std::max(start, 0);
  while (i < n && text[i] != '\0') {
    if (text[i] == '\n' && ++newlines > 3) {
      // Drop the line feed, and a carriage return right before it.
      const int from = (i > 0 && text[i - 1] == '\r') ? i - 1 : i;
      std::memmove(text + from, text + i + 1, static_cast<size_t>(n - (i + 1)));
      const int removed = i + 1 - from;
      n -= removed;
      text[n] = '\0';
      // The scan resumes at the character that has just moved into the gap. Stepping past it would
      // miss a line feed directly behind the dropped one.
      i = from;
      continue;
    }
    ++i;
  }
  return i;
}

int CBaseGameDesk::GetGradeByExp(int exp) { return tavolex::LevelOfExperience(exp); }
