/*
 * Logs a user in to the character server from inside a dialog's initialisation, and times servers
 * so that callers can choose between them. Initialisation reads the server lines, picks an address
 * and starts the login: the request is built first, then sent as soon as the connection is ready,
 * either at once or when the connect result arrives. The reply handler stores the player's data,
 * tries again or reports the refusal. The paths to an end share one finished flag, so the first
 * result stands. The timing functions are separate from the login and use none of its state.
 */
#include "game/lobby/ImLoginDlg.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/ImMessage.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/MessageIds.h"
#include "platform/net/LatencyProbe.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"

using tavolex::MsgReader;

namespace {

// Login result codes.
constexpr BYTE kResultOk = 0;
constexpr BYTE kResultLoggedIn = 1;
constexpr BYTE kResultWrongPassword = 2;
constexpr BYTE kResultLocked = 3;
constexpr BYTE kResultBoundElsewhere = 4;
constexpr BYTE kResultOldVersion = 5;
constexpr BYTE kResultLockedThreeTimes = 7;
constexpr BYTE kResultAddressBanned = 9;
constexpr BYTE kResultRepeat = 10;

constexpr int kPasswordField = 32;
constexpr int kExpandIdField = 20;
// Offsets of the reply.
constexpr int kReplyRegional = 4;
constexpr int kReplyResult = 8;
// The next three offsets bound their fields: player data takes bytes 9 to 84 (76 bytes), settings
// 85 to 115 (31 bytes) and the key 116 to 119, which makes the full 120.
constexpr int kReplyPlayer = 9;
constexpr int kReplySettings = 85;
constexpr int kReplyKey = 116;
constexpr int kReplyMinimum = 8;
constexpr int kReplyFull = 120;

constexpr int kServerValueLimit = 1024;
constexpr int kLatencyFast = 30;
constexpr int kLatencyFair = 200;

inline constexpr char kLoggedInText[] = "玩家已经登录。";
inline constexpr char kWrongPasswordText[] = "用户名或密码错误。";
inline constexpr char kLockedText[] =
    "该帐号被锁定，无法登录。请尝试登录官方网站解除自我锁定，若确定并无自我锁定，请致电联系客服。";
inline constexpr char kBoundElsewhereText[] = "该帐号被绑定至其他机器，无法登录。";
inline constexpr char kOldVersionText[] = "版本问题，请您重新登录";
inline constexpr char kLockedThreeTimesText[] = "该帐号密码输入错误三次后被锁定，无法登录。请于15分钟后重试。";
inline constexpr char kAddressBannedText[] =
    "您所使用IP地址段已被禁用，请重换IP地址进行登录，给您带来的不便敬请谅解。";
inline constexpr char kWsaFailedText[] = "WSAStartup初始化失败!";
inline constexpr char kSocketFailedText[] = "Socket创建失败!";

void RegisterLoginTemplate() {
  // The constructor calls this for each dialog, but the template needs registering only once per
  // process; call_once also holds when two threads construct dialogs together.
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_IM_LOGIN;
    t.cx = 186;
    t.cy = 90;
    t.style = WS_POPUP;
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

// Writes the low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
// The target needs no alignment.
void PutU32(BYTE* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// A probe ready to use, or null after the box that says why not. Off the UI
// thread (the show-picture worker times its servers) no box is shown.
std::unique_ptr<plat::net::LatencyProbe> OpenProbe() {
  std::unique_ptr<plat::net::LatencyProbe> probe = plat::net::NewLatencyProbe();
  if (!probe) {
    if (IsUiThread()) ::MessageBox(nullptr, kWsaFailedText, nullptr, MB_OK);
    return nullptr;
  }
  if (!probe->Open()) {
    if (IsUiThread()) ::MessageBox(nullptr, kSocketFailedText, nullptr, MB_OK);
    return nullptr;
  }
  return probe;
}

}  // namespace

CImLoginDlg::CImLoginDlg(uint32_t uin, const std::string& password, CWnd* pParent)
    : CMessageHandleDlg(IDD_IM_LOGIN, pParent), m_uin(uin), m_password(password) {
  RegisterLoginTemplate();
}

CImLoginDlg::~CImLoginDlg() = default;

// Lays the request out byte by byte, with multi-byte numbers low byte first. The array starts
// zeroed, so short texts are padded with zeros and an unused field stays zero.
std::array<BYTE, kLoginRequestSize> CImLoginDlg::BuildLoginRequest(const LoginRequestValues& v) {
  std::array<BYTE, kLoginRequestSize> r{};
  r[0] = static_cast<BYTE>(kLoginRequestSize);
  r[1] = 0;
  r[2] = static_cast<BYTE>(MSG_CS_LOGIN & 0xFF);
  r[3] = static_cast<BYTE>(MSG_CS_LOGIN >> 8);
  PutU32(&r[4], v.uin);
  // Any non-zero setting goes out as exactly 1; the audio flag below is treated alike.
  PutU32(&r[8], v.video != 0 ? 1 : 0);
  PutU32(&r[12], v.audio != 0 ? 1 : 0);
  r[16] = v.userType;
  // At most 32 bytes of the password fit, without a terminator when full.
  std::memcpy(&r[17], v.password.data(), std::min<size_t>(v.password.size(), kPasswordField));
  // The version starts at byte 57, so the machine id has bytes 49 to 56, eight in all, to itself.
  std::memcpy(&r[49], v.machineId.data(), v.machineId.size());
  r[57] = static_cast<BYTE>(v.lobbyVersion & 0xFF);
  r[58] = static_cast<BYTE>(v.lobbyVersion >> 8);
  r[59] = v.expandUse;
  // The id is sent only together with its flag and is cut at 20 bytes, so it fills at most bytes
  // 60 to 79.
  if (v.expandUse != 0) std::memcpy(&r[60], v.expandId.data(), std::min<size_t>(v.expandId.size(), kExpandIdField));
  return r;
}

// Reads numbered name and address pairs from 0 upwards and stops at the first number lacking
// either one. With entries 0, 1 and 3 in the file, entry 3 is not read.
void CImLoginDlg::LoadServerLines() {
  m_lines.clear();
  for (int i = 0;; ++i) {
    char name[kServerValueLimit] = {};
    char address[kServerValueLimit] = {};
    const std::string nameKey = "Server_Name_" + std::to_string(i);
    const std::string addressKey = "Server_Address_" + std::to_string(i);
    ::GetPrivateProfileStringA("ServerList", nameKey.c_str(), "", name, kServerValueLimit - 1, kServerListFile);
    ::GetPrivateProfileStringA("ServerList", addressKey.c_str(), "", address, kServerValueLimit - 1,
                               kServerListFile);
    if (name[0] == '\0' || address[0] == '\0') break;
    m_lines[i] = {name, address};
    // The call below takes a non-const reference, so it gets a copy and the stored address stays
    // as read.
    std::string line = address;
    SetLineCaption(i, line);
  }
}

// Hands the address to the server connection under the given line number; without a connection it
// does nothing.
void CImLoginDlg::SetLineCaption(int& index, std::string& address) {
  if (g_pCharServerConnection) g_pCharServerConnection->SetServerLine(index, address);
}

// Searches in line order, so of two lines with the same name the lower number wins. An empty
// string means no match, which OnInitDialog uses to fall back to the first line.
std::string CImLoginDlg::FindLineAddress(const std::string& name) const {
  for (const auto& [index, line] : m_lines)
    if (line.first == name) return line.second;
  return std::string();
}

// The whole login runs from here, so the dialog may already have its result when this returns. The
// connect event and the reply id are registered before StartLogin, because either may arrive while
// it is still waiting.
BOOL CImLoginDlg::OnInitDialog() {
  CMessageHandleDlg::OnInitDialog();
  LoadServerLines();
  if (!m_bConnectEvent) RegisterConnectEvent();
  RegisterMessage(MSG_CS_LOGIN_ACK);
  m_chosenAddress = FindLineAddress(kPreferredLine);
  // Without a line of that name the first line serves.
  if (m_chosenAddress.empty() && !m_lines.empty()) m_chosenAddress = m_lines.begin()->second.second;
  StartLogin();
  // The wait ended without a result of its own (a wait ended by code).
  if (!m_finished) Finish(IDOK);
  return TRUE;
}

// Makes one login attempt; OnMessage calls it again for a repeat. The request is rebuilt in
// m_request each time and must be complete before Connect, since OnConnectResult sends it from
// there.
void CImLoginDlg::StartLogin() {
  LoginRequestValues v;
  v.uin = m_uin;
  v.password = m_password;
  v.video = m_video;
  v.audio = m_audio;
  v.userType = m_userType;
  if (g_pCharServerConnection) {
    // Copies as many bytes as the machine id field holds, so GetMacAddress has to supply at least
    // that many.
    std::memcpy(v.machineId.data(), g_pCharServerConnection->GetMacAddress(), v.machineId.size());
    v.lobbyVersion = g_pCharServerConnection->GetLobbyVersion();
  }
  if (g_pHallGlobal) {
    v.expandUse = g_pHallGlobal->ExpandUse();
    // The id may fill its 20 bytes without a terminator, so the length search is bounded.
    v.expandId.assign(g_pHallGlobal->ExpandId(), strnlen(g_pHallGlobal->ExpandId(), kExpandIdField));
  }
  m_request = BuildLoginRequest(v);
  if (!g_pCharServerConnection) {
    Finish(IDCANCEL);
    return;
  }
  int first = 0;
  SetLineCaption(first, m_chosenAddress);
  // TRUE means the connection can send already, so the connect result is handled directly instead
  // of being waited for.
  if (g_pCharServerConnection->Connect()) {
    OnConnectResult(TRUE);
    return;
  }
  // A failure reported inside Connect has ended the login already.
  if (m_finished) return;
  BeginWait(LobbyString(IDS_LOGIN_CONNECTING, kLoginConnectingText).c_str(), MSG_CS_LOGIN_ACK);
}

// Ends the dialog once; later calls change nothing. After a refusal has ended it with IDCANCEL,
// the IDOK fallback in OnInitDialog therefore has no effect.
void CImLoginDlg::Finish(int result) {
  if (m_finished) return;
  m_finished = true;
  EndDialog(result);
}

// Stops the wait, then records IDCANCEL, so that OnInitDialog does not take the ended wait for a
// login that may close with IDOK.
void CImLoginDlg::Abandon() {
  EndWait();
  Finish(IDCANCEL);
}

void CImLoginDlg::OnTimeOut(DWORD argument) {
  // The time-out ends the dialog with Cancel; nothing may turn that into OK.
  m_finished = true;
  CMessageHandleDlg::OnTimeOut(argument);
}

// Second half of an attempt: sends the prepared request and waits for the reply, or reports the
// failure and cancels the login.
BOOL CImLoginDlg::OnConnectResult(BOOL ready) {
  if (ready) {
    // The socket writes the header in place: aligned storage for it.
    uint32_t aligned[kLoginRequestSize / 4];
    std::memcpy(aligned, m_request.data(), m_request.size());
    g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(aligned), MSG_CS_LOGIN, kLoginRequestSize);
    BeginWait(LobbyString(IDS_LOGIN_VERIFYING, kLoginVerifyingText).c_str(), MSG_CS_LOGIN_ACK);
    return TRUE;
  }
  EndWait();
  CRect rect;
  ShowMessageDlg(kConnectFailedText, rect);
  // Without a server the lobby cannot run: it ends as after a refused login.
  Finish(IDCANCEL);
  return TRUE;
}

// Handles the login reply. TRUE keeps the message here, while FALSE, given for other ids and for
// unknown results, leaves it to later processors.
BOOL CImLoginDlg::OnMessage(msg_header* msg, int size, int, int) {
  const MsgReader in(msg, size);
  if (in.Id() != MSG_CS_LOGIN_ACK) return FALSE;
  if (size < kReplyMinimum) return TRUE;
  const BYTE result = in.U8(kReplyResult);
  // True only while attempts remain. Once they are used up the same code counts as an unknown
  // failure below.
  const bool repeat = result == kResultRepeat && m_attempts < kMaxLoginRepeats;
  // A repeat keeps the wait running: the next attempt shows its own text in
  // it and restarts the countdown.
  if (!repeat) EndWait();

  std::string title = kLobbyTitle;
  if (in.U32(kReplyRegional) != 0) {
    if (ILoginAreaTree* tree = m_pMain ? m_pMain->AreaTree() : nullptr) {
      tree->SetAreaName(kRegionalTitle);
      tree->ApplyAreaName();
    }
    title = kRegionalTitle;
  }
  if (CWnd* main = m_pMain ? m_pMain->LoginWindow() : nullptr) main->SetWindowText(title.c_str());

  CRect rect;
  switch (result) {
    case kResultOk: {
      // The copy is zeroed and cut at 120 bytes, so the fixed offsets stay inside it: after a
      // 100-byte reply, bytes 100 to 119 read as zero.
      BYTE reply[kReplyFull] = {};
      in.Bytes(0, reply, std::min(size, kReplyFull));
      const uint32_t key = MsgReader(reply, kReplyFull).U32(kReplyKey);
      g_pCharServerConnection->SetOwnPlayer(reply + kReplyPlayer, reply + kReplySettings, key);
      if (m_pMain) {
        m_pMain->SetPassword(m_password);
        CImMessage* bridge = m_pMain->ImBridge();
        CWnd* main = m_pMain->LoginWindow();
        if (bridge && main) bridge->SendLoginOk(main->GetSafeHwnd());
      }
      // The result is fixed before the notice goes out, so nothing that reacts to the notice can
      // change how the dialog ends.
      Finish(IDOK);
      g_pCharServerConnection->PostLocalNotice(MSG_LOCAL_LOGIN_OK, 0, 0);
      return TRUE;
    }
    case kResultRepeat:
      if (repeat) {
        // The old connection is closed first, so that StartLogin connects anew. The attempt is
        // counted before that call because the next reply may be handled inside it.
        g_pCharServerConnection->Close();
        ++m_attempts;
        StartLogin();
        return TRUE;
      }
      break;
    case kResultLoggedIn:
      ShowMessageDlg(kLoggedInText, rect);
      break;
    case kResultWrongPassword:
      ShowMessageDlg(kWrongPasswordText, rect);
      break;
    case kResultLocked:
      AfxMessageBox(kLockedText);
      break;
    case kResultBoundElsewhere:
      ShowMessageDlg(kBoundElsewhereText, rect);
      break;
    case kResultOldVersion: {
      CImMessage* bridge = m_pMain ? m_pMain->ImBridge() : nullptr;
      // A connected client is told through the bridge; the message box serves only when there is
      // none.
      if (bridge && bridge->HasClient()) {
        bridge->Send(IMMSG_OLD_VERSION, 0, 0, "");
      } else {
        ::MessageBox(GetSafeHwnd(), kOldVersionText, "Xolvane", MB_ICONWARNING);
      }
      break;
    }
    case kResultLockedThreeTimes:
      AfxMessageBox(kLockedThreeTimesText);
      break;
    case kResultAddressBanned:
      ShowMessageDlg(kAddressBannedText, rect);
      break;
    default:
      break;
  }
  // Success and a permitted repeat have returned above, so only refusals get here. These codes
  // have already shown their own text; the others get the general one.
  const bool known = result == kResultLoggedIn || result == kResultWrongPassword || result == kResultLocked ||
                     result == kResultBoundElsewhere || result == kResultOldVersion ||
                     result == kResultLockedThreeTimes || result == kResultAddressBanned;
  // 6, 8, 11 and higher, and a repeat too many: later processors (the main
  // window) see the reply as well.
  if (!known) AfxMessageBox(kLoginFailedText);
  g_pCharServerConnection->Close();
  Finish(IDCANCEL);
  return known ? TRUE : FALSE;
}

// ---------------------------------------------------------------- timing servers

int CImLoginDlg::RateLatency(const std::string& text) {
  // Both limits belong to the slower class: "29" gives 3, "30" and "199" give 2, and "200" gives
  // 1.
  const int ms = std::atoi(text.c_str());
  if (ms < kLatencyFast) return 3;
  if (ms < kLatencyFair) return 2;
  return 1;
}

int CImLoginDlg::PingAddress(const std::string& address, uint16_t port) {
  std::unique_ptr<plat::net::LatencyProbe> probe = OpenProbe();
  // Without a probe the address gets the lowest rating.
  if (!probe) return 1;
  return RateLatency(probe->Measure(plat::net::ResolveDotted(address), port));
}

void CImLoginDlg::PingServers(const std::map<int, std::string>& lines, std::map<std::string, std::string>& result,
                              uint16_t port) {
  std::unique_ptr<plat::net::LatencyProbe> probe = OpenProbe();
  for (const auto& [index, address] : lines) {
    const std::string dotted = plat::net::ResolveDotted(address);
    const std::string text = probe ? probe->Measure(dotted, port) : std::string(plat::net::kProbeSendFailed);
    // The measured text is the key and emplace keeps an existing entry, so of lines with equal
    // texts only the lowest-numbered stays. Without a probe all lines share the failure text,
    // which leaves one entry.
    result.emplace(text, dotted);
  }
}

void CImLoginDlg::PingServers(const std::map<std::string, std::string>& servers,
                              std::map<std::string, std::string>& results, uint16_t port) {
  std::unique_ptr<plat::net::LatencyProbe> probe = OpenProbe();
  if (!probe) {
    // Off the UI thread nobody was told: every server counts as failed, so
    // the caller still has servers to choose from.
    if (!IsUiThread())
      for (const auto& [name, address] : servers) results[name] = plat::net::kProbeSendFailed;
    return;
  }
  for (const auto& [name, address] : servers) {
    const std::string text = probe->Measure(plat::net::ResolveDotted(address), port);
    // A server whose probe was not sent gets no new entry; whatever the caller had under that name
    // stays.
    if (probe->Sent()) results[name] = text;
  }
}
