// The friend chat window's voice and video: the invitation through the main
// server, the two video frames, the voice and camera switches, the session
// engine and the engine's signalling carried in main-server messages.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "avengine/session/MevoLibApi.h"
#include "game/lobby/AVShow.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/ChatDlg.h"
#include "game/lobby/LudoraDlg.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/Tick.h"
#include "platform/sys/Module.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"

namespace {

// InitAV reads the two server addresses from the AVServer section of this file; the ports are not
// configurable and come from the constants below.
constexpr char kServerList[] = "lobby\\serverlist.ini";
// Without configured servers the audio/video servers are those of this
// machine, as the client's service hosts are.
constexpr char kDefaultAVServer[] = "127.0.0.1";
constexpr uint16_t kStunPort = 7003;
constexpr uint16_t kRelayPort = 7001;
// In milliseconds. The interval is measured across chat windows, so an invitation to one friend
// also delays the next one to another friend.
constexpr DWORD kInviteInterval = 10000;
// Both frames are created with this one id, so they have to be told apart by pointer, not by
// control id.
constexpr UINT kVideoFrameId = 0xFFFF;

// One throttle for all chat windows: the tick of the last invitation.
DWORD g_lastInviteTick = 0;
// Tells "no invitation yet" apart from a last invitation at tick 0, which is a valid tick value.
bool g_invitedOnce = false;

// The live chat windows by partner, for the engine's threads and for the
// invitation replies. A callback holds the lock while it uses a window; a
// window leaves before it goes.
struct AVRegistry {
  // Outermost lock: callbacks take a window's m_showLock or m_signalLock while holding it. Code
  // that already holds one of those must not ask for this one, or the two threads can block each
  // other.
  std::mutex lock;
  std::map<uint32_t, CChatDlg*> byPartner;
};

// A function-local static is built on first use, and the language makes that safe even when an
// engine thread and the UI thread arrive together.
AVRegistry& Registry() {
  static AVRegistry registry;
  return registry;
}

// Writes the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01. The
// caller must have sized the buffer to at least at + 4 bytes.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Gives the fallback when the key is absent. The buffer limits a value to 255 characters; a longer
// one arrives cut off.
std::string Setting(const char* file, const char* section, const char* key, const char* fallback) {
  char buf[256] = {};
  GetPrivateProfileStringA(section, key, fallback, buf, sizeof buf, file);
  return buf;
}

// The index is the state code: 0 to 2 for the camera, 3 to 5 for the microphone, the same codes
// that StartCamera, OnToggleVideo and OnToggleVoice produce. The entries serve as format strings
// in OnPeerAvState, so each must keep exactly one %s.
const char* const kPeerStateTexts[] = {"%s 开启视频成功。", "%s 开启视频失败。", "%s 关闭了视频。",
                                       "%s 开启麦克风成功。", "%s 开启麦克风失败。", "%s 关闭了语音。"};

}  // namespace

// ---- set-up ----

void CChatDlg::InstallAVCommands() {
  // The handlers capture the bare window pointer, so they are valid only as long as the window
  // object itself.
  OnCommand(ID_CHAT_VIDEO_INVITE, [this] { OnInviteVideo(); });
  OnCommand(ID_CHAT_VIDEO_CANCEL, [this] { OnCancelVideoInvite(); });
  OnCommand(ID_CHAT_VIDEO_ACCEPT, [this] { OnAcceptVideo(); });
  OnCommand(ID_CHAT_VIDEO_REFUSE, [this] { OnRefuseVideo(); });
  OnCommand(ID_CHAT_CAMERA, [this] { OnToggleVideo(); });
  OnCommand(ID_CHAT_VOICE, [this] { OnToggleVoice(); });
  OnCommand(ID_CHAT_PEER_VOICE, [this] { OnTogglePeerVoice(); });
  OnCommand(ID_CHAT_OWN_PANEL, [this] { OnToggleOwnPanel(); });
  OnCommand(ID_CHAT_PEER_PANEL, [this] { OnTogglePeerPanel(); });
  OnCommand(ID_CHAT_PEER_PHOTO, [this] { OnTakePeerPhoto(); });
  OnCommand(ID_CHAT_PHOTO_FOLDER, [this] { OnOpenPhotoFolder(); });
  // The qualified name is needed because this class declares its own OnMessage for server
  // messages, which hides the window-message one of the base.
  CWnd::OnMessage(WM_CHATDLG_AVSIGNAL, [this](WPARAM, LPARAM) { return OnAvSignalPosted(); });
}

void CChatDlg::ResetInviteThrottle() {
  g_invitedOnce = false;
  g_lastInviteTick = 0;
}

// Creates the twelve controls from one table of positions in client coordinates. The check boxes
// work in reverse: checked means off or hidden, which is how the toggle handlers read them.
void CChatDlg::CreateAVControls() {
  // Partner's switches above his frame, own switches and the invitation
  // below the own frame; the cancel button in the row the partner frame
  // leaves while the own invitation waits, accept and refuse in the row the
  // own frame leaves while the partner's waits.
  struct Def {
    CBmpButton* button;
    const char* picture;
    UINT id;
    int x, y;
    // False for the cancel, accept and refuse buttons, which appear only while an invitation is
    // pending.
    bool shown;
  } const defs[] = {
      {&m_chkPeerPanel, "ChkPanel.png", ID_CHAT_PEER_PANEL, 404, 44, true},
      {&m_chkPeerCamera, "ChkCamera.png", ID_CHAT_PEER_CAMERA, 458, 44, true},
      {&m_chkPeerVoice, "ChkVoice.png", ID_CHAT_PEER_VOICE, 512, 44, true},
      {&m_btnCancelInvite, "BtnVideoCancel.png", ID_CHAT_VIDEO_CANCEL, 404, 81, false},
      {&m_btnAccept, "BtnVideoAccept.png", ID_CHAT_VIDEO_ACCEPT, 404, 351, false},
      {&m_btnRefuse, "BtnVideoRefuse.png", ID_CHAT_VIDEO_REFUSE, 458, 351, false},
      {&m_chkOwnPanel, "ChkPanel.png", ID_CHAT_OWN_PANEL, 404, 384, true},
      {&m_chkCamera, "ChkCamera.png", ID_CHAT_CAMERA, 458, 384, true},
      {&m_chkVoice, "ChkVoice.png", ID_CHAT_VOICE, 512, 384, true},
      {&m_btnInvite, "BtnVideoInvite.png", ID_CHAT_VIDEO_INVITE, 404, 412, true},
      {&m_btnPhoto, "BtnPhoto.png", ID_CHAT_PEER_PHOTO, 458, 412, true},
      {&m_btnPhotoFolder, "BtnPhotoFolder.png", ID_CHAT_PHOTO_FOLDER, 512, 412, true},
  };
  for (const Def& d : defs) {
    d.button->LoadBMP((m_strSkinFolder + d.picture).c_str());
    d.button->CreateBtn(this, d.id);
    d.button->MoveTo(d.x, d.y);
    if (!d.shown) d.button->ShowWindow(SW_HIDE);
  }
  // The engine starts with the microphone and the received voice muted.
  m_chkVoice.SetCheck(1);
}

// Builds the video half of the window in a fixed order: controls, own record, frame places, frame
// objects, frame windows, engine, registry. The engine may call back from its own threads, so
// registration has to stay last.
void CChatDlg::InitVideoWindows() {
  CreateAVControls();
  // Without a connection or an own player the record keeps its zeroed state, and the frames still
  // get a valid pointer to it.
  if (const CRoomPlayer* own = g_pCharServerConnection ? g_pCharServerConnection->GetOwnPlayer() : nullptr)
    m_ownRecord = own->m_info;
  const std::string ini = m_strSkinFolder + "ChatInfo/ChatDlg.ini";
  for (int i = 0; i < 4; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "VideoRect%d", i);
    const std::string value = Setting(ini.c_str(), "AudioVideo", key, "");
    int l = 0, t = 0, r = 0, b = 0;
    // A place counts only when all four numbers parse. "10,20,110,95" gives left 10, top 20, right
    // 110, bottom 95; "10,20,110" yields three values, so the place is marked as absent and left
    // empty.
    m_hasRect[i] = std::sscanf(value.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b) == 4;
    m_rcVideo[i] = m_hasRect[i] ? CRect(l, t, r, b) : CRect(0, 0, 0, 0);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(m_showLock);
    m_pOwnShow = std::make_unique<CAVShow>();
    m_pPeerShow = std::make_unique<CAVShow>();
    // The frames keep raw pointers to the records, the player show and the lock, all members of
    // this window. They must be gone before those members are, which DestroyAV sees to.
    m_pOwnShow->m_pPlayer = &m_ownRecord;
    m_pPeerShow->m_pPlayer = m_friend.get();
    for (CAVShow* frame : {m_pOwnShow.get(), m_pPeerShow.get()}) {
      frame->m_pPlayerShow = &m_playerShow;
      frame->m_pShowLock = &m_showLock;
    }
    m_playerShow.Initialize();
    m_playerShow.LoadPlayerShow(&m_ownRecord);
    if (m_friend) m_playerShow.LoadPlayerShow(m_friend.get());
  }
  // Places 0 and 1 are where the frames rest; 2 and 3 are used only while an invitation waits. A
  // frame without a resting place stays an object with no window, which is why later code tests
  // GetSafeHwnd.
  for (int i = 0; i < 2; ++i) {
    if (!m_hasRect[i]) continue;
    CAVShow* frame = i == 0 ? m_pOwnShow.get() : m_pPeerShow.get();
    char key[16];
    std::snprintf(key, sizeof key, "VideoRect%d", i);
    frame->Create(nullptr, key, WS_CHILD | WS_VISIBLE, m_rcVideo[i], this, kVideoFrameId);
    frame->ShowWindow(SW_SHOW);
  }
  InitAV();
  // Reachable by the engine's threads only once whole.
  RegisterAV();
}

// Looks up the engine's entry point at run time, so the lobby also works without the engine
// library. In that case m_pSessionManager stays null and the other methods skip their engine
// calls.
void CChatDlg::InitAV() {
  HMODULE engineModule = g_hMevoDll;
  auto get = engineModule
                 ? reinterpret_cast<GetMevoSessionManagerFunc>(GetProcAddress(engineModule, "GetMevoSessionManager"))
                 : nullptr;
  MevoLibApiImpl* engine = get ? get() : nullptr;
  if (!engine) return;
  m_pSessionManager = engine;
  const AVServerAddress stun{Setting(kServerList, "AVServer", "StunServerIP", kDefaultAVServer), kStunPort};
  const AVServerAddress relay{Setting(kServerList, "AVServer", "RelayServerIP", kDefaultAVServer), kRelayPort};
  // The callbacks are static functions without a window argument; they get a user id and find the
  // window through the registry.
  engine->Initialize(&stun, &relay, &CChatDlg::DrawPlayerInVideo, &CChatDlg::SendAVSignal);
  // Matches the voice box, which CreateAVControls leaves checked, meaning off. Changing one
  // without the other would make the first click do the opposite of what the box shows.
  engine->MuteAll(true);
  engine->MuteMic(true);
}

void CChatDlg::RegisterAV() {
  AVRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.lock);
  // Removes an earlier entry of this window first, in case it was registered under another partner
  // id. The assignment below then replaces whatever window was registered for the current partner.
  for (auto it = r.byPartner.begin(); it != r.byPartner.end();) it = it->second == this ? r.byPartner.erase(it) : ++it;
  r.byPartner[GetPartnerId()] = this;
}

// Searches by window pointer rather than partner id, so a newer window registered for the same
// partner keeps its entry. Taking the lock also waits for a callback that is still using this
// window.
void CChatDlg::UnregisterAV() {
  AVRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.lock);
  for (auto it = r.byPartner.begin(); it != r.byPartner.end();) it = it->second == this ? r.byPartner.erase(it) : ++it;
}

// Tears down in the reverse direction of InitVideoWindows. Leaving the registry must come before
// m_showLock is taken: a drawing callback holds the registry lock while it waits for m_showLock,
// so the opposite order could deadlock.
void CChatDlg::DestroyAV() {
  // No callback reaches the window from here on.
  UnregisterAV();
  // After a close through CloseVideo the state is already idle and this is skipped; it covers a
  // window destroyed while video still runs.
  if (m_videoState == VideoConnected && m_pSessionManager) StopAV();
  m_pSessionManager = nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_showLock);
  // The native window goes before its object, and both go under the lock that guards the records
  // they draw.
  for (std::unique_ptr<CAVShow>* frame : {&m_pOwnShow, &m_pPeerShow}) {
    if (*frame && (*frame)->GetSafeHwnd()) (*frame)->DestroyWindow();
    frame->reset();
  }
}

// ---- sending ----

void CChatDlg::SendToMain(WORD id, std::vector<uint8_t> message) {
  // A message without a connection or above the size limit is dropped silently; callers get no
  // result to test.
  if (!g_pCharServerConnection || message.size() > static_cast<size_t>(tavolex::kMsgMaxSize)) return;
  // The socket writes the header in place: aligned storage for it.
  std::vector<uint32_t> aligned((message.size() + 3) / 4);
  // The word count is rounded up, so 14 bytes get (14 + 3) / 4 = 4 words, or 16 bytes. The length
  // passed on is still the exact 14.
  std::memcpy(aligned.data(), message.data(), message.size());
  g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(aligned.data()), id,
                                        static_cast<int>(message.size()));
}

void CChatDlg::SendInviteReply(uint32_t code) {
  // Layout: bytes 0 to 3 are left for the header, 4 to 7 hold the partner id, 8 to 11 the reply
  // code.
  std::vector<uint8_t> m(12);
  PutU32(m, 4, GetPartnerId());
  PutU32(m, 8, code);
  SendToMain(MSG_CS_VIDEO_INVITE_REPLY, std::move(m));
}

void CChatDlg::SendAvState(uint32_t code) {
  if (g_pCharServerConnection) g_pCharServerConnection->SendAvState(GetPartnerId(), code);
}

std::string CChatDlg::PartnerNickname() const {
  // The nickname is a fixed-size array that may be filled to the last byte, so the length is
  // bounded by the array instead of relying on a terminator.
  return m_friend ? std::string(m_friend->nickname, strnlen(m_friend->nickname, sizeof m_friend->nickname))
                  : std::string();
}

// ---- frames ----

void CChatDlg::MoveFrame(CAVShow* frame, int rect) {
  // A place the layout does not give leaves the frame where it is.
  if (!frame || !frame->GetSafeHwnd() || !m_hasRect[rect]) return;
  frame->MoveWindow(&m_rcVideo[rect]);
}

void CChatDlg::RepaintArea(bool own) {
  CRect area;
  // Covers the resting place and the invitation place together, so callers may repaint before or
  // after moving the frame. A place missing from the layout is an empty rectangle and adds nothing
  // to the union.
  area.UnionRect(own ? m_rcVideo[0] : m_rcVideo[1], own ? m_rcVideo[2] : m_rcVideo[3]);
  if (!area.IsRectEmpty()) InvalidateRect(&area, TRUE);
  CAVShow* frame = own ? m_pOwnShow.get() : m_pPeerShow.get();
  if (frame && frame->GetSafeHwnd()) frame->Invalidate();
}

// ---- the invitation ----

void CChatDlg::OnInviteVideo() {
  const DWORD now = GetTickCount();
  if (g_invitedOnce && plat::TickElapsed(g_lastInviteTick, now) < kInviteInterval) {
    char retry[64];
    // Whole seconds, rounded so that the user never reads 0. With the last invitation at 5000 and
    // now at 8200, 6800 ms remain: 6800 / 1000 + 1 = 7.
    std::snprintf(retry, sizeof retry, "%d秒后重试。",
                  static_cast<int>((g_lastInviteTick + kInviteInterval - now) / 1000 + 1));
    AddNotice(std::string("提示:请不要频繁发出视频邀请，") + retry);
    return;
  }
  g_invitedOnce = true;
  g_lastInviteTick = now;
  std::vector<uint8_t> m(8);
  PutU32(m, 4, GetPartnerId());
  SendToMain(MSG_CS_VIDEO_INVITE, std::move(m));
  // AwaitingReply finds the window by this state when the partner accepts or refuses.
  m_videoState = VideoInviting;
  AddNotice("提示:您向对方发出了视频邀请。");
  // Moving to place 3 frees the row in which the cancel button appears; with no such place in the
  // layout the frame stays put.
  MoveFrame(m_pPeerShow.get(), 3);
  m_btnCancelInvite.ShowWindow(SW_SHOW);
  RepaintArea(false);
  // Stays disabled through the invitation and the video; each path back to VideoIdle has to enable
  // it again.
  m_btnInvite.EnableWindow(FALSE);
}

// Undoes what OnInviteVideo changed and tells the partner. The throttle tick is left alone, so
// cancelling does not allow an immediate new invitation. CloseVideo uses this too.
void CChatDlg::OnCancelVideoInvite() {
  m_videoState = VideoIdle;
  MoveFrame(m_pPeerShow.get(), 1);
  m_btnCancelInvite.ShowWindow(SW_HIDE);
  m_btnInvite.EnableWindow(TRUE);
  RepaintArea(false);
  AddNotice("提示:您取消了给对方的视频邀请。");
  SendInviteReply(kInviteCancelled);
}

void CChatDlg::OnVideoInvite() {
  AddNotice("提示:对方邀请你进行视频聊天。");
  m_btnInvite.EnableWindow(FALSE);
  // From here the window matches a cancellation by the partner in AwaitingReply, and a close of
  // the window counts as a refusal.
  m_videoState = VideoInvited;
  MoveFrame(m_pOwnShow.get(), 2);
  m_btnAccept.ShowWindow(SW_SHOW);
  m_btnRefuse.ShowWindow(SW_SHOW);
  RepaintArea(true);
  FlashWindow(TRUE);
}

// Reached from the refuse button and from CloseVideo, so the partner gets an answer even when the
// user just closes the window.
void CChatDlg::OnRefuseVideo() {
  m_btnInvite.EnableWindow(TRUE);
  m_btnAccept.ShowWindow(SW_HIDE);
  m_btnRefuse.ShowWindow(SW_HIDE);
  m_videoState = VideoIdle;
  RepaintArea(true);
  MoveFrame(m_pOwnShow.get(), 0);
  AddNotice("提示:您拒绝了对方的视频邀请。");
  SendInviteReply(kInviteRefused);
}

uint32_t CChatDlg::StartCamera() {
  const HWND own = m_pOwnShow ? m_pOwnShow->GetSafeHwnd() : nullptr;
  bool running = false;
  if (m_pSessionManager) {
    m_pSessionManager->StartVideoCapture(own, true);
    // Success is judged by whether capture is really running afterwards, not by the start call. No
    // engine at all ends in the same failure branch and reports 1.
    running = m_pSessionManager->IsVideoCapturing();
  }
  if (!running) {
    m_chkCamera.EnableWindow(FALSE);
    AddNotice("提示:开启视频失败，请确认您有摄像头或没被请他程序使用。");
    return 1;
  }
  AddNotice("提示:开启视频成功。");
  return 0;
}

void CChatDlg::StopAV() {
  if (!m_pSessionManager) return;
  m_pSessionManager->StopAudioCapture();
  m_pSessionManager->StopVideoCapture();
  // Closes just this partner's channel; the two captures above are stopped for the engine as a
  // whole.
  m_pSessionManager->CloseChannel(GetPartnerId());
}

void CChatDlg::OnAcceptVideo() {
  m_videoState = VideoConnected;
  m_btnAccept.ShowWindow(SW_HIDE);
  m_btnRefuse.ShowWindow(SW_HIDE);
  RepaintArea(true);
  MoveFrame(m_pOwnShow.get(), 0);
  AddNotice("提示:正在建立视频连接，请稍候。。。");
  // The acceptance goes out before the camera state, so the partner learns that the video is on
  // before hearing whether the camera works.
  SendInviteReply(kInviteAccepted);
  SendAvState(StartCamera());
  if (!m_pSessionManager) return;
  ChannelCreateInfo info;
  info.uin = GetPartnerId();
  info.videoWindow = m_pPeerShow ? m_pPeerShow->GetSafeHwnd() : nullptr;
  info.smallVideo = 1;
  // The accepting side opens the channel with no first signal. The inviting side does not open one
  // on acceptance; it does so in OnAvSignal when the first signal arrives.
  m_pSessionManager->CreateChannel(&info, nullptr, 0);
}

// Codes 10 and 11 answer the own invitation and restore the partner frame and cancel button; code
// 12 withdraws the partner's invitation and restores the own frame with accept and refuse.
void CChatDlg::OnVideoInviteReply(uint32_t code) {
  switch (code) {
    case kInviteAccepted:
      AddNotice("提示:正在建立视频连接，请稍候。。。");
      SendAvState(StartCamera());
      m_videoState = VideoConnected;
      MoveFrame(m_pPeerShow.get(), 1);
      m_btnCancelInvite.ShowWindow(SW_HIDE);
      RepaintArea(false);
      break;
    case kInviteRefused:
      AddNotice("提示:对方拒绝了您的视频邀请。");
      m_btnInvite.EnableWindow(TRUE);
      m_videoState = VideoIdle;
      MoveFrame(m_pPeerShow.get(), 1);
      m_btnCancelInvite.ShowWindow(SW_HIDE);
      RepaintArea(false);
      break;
    case kInviteCancelled:
      AddNotice("提示:对方取消了对您的视频邀请。");
      m_btnInvite.EnableWindow(TRUE);
      m_videoState = VideoIdle;
      m_btnAccept.ShowWindow(SW_HIDE);
      m_btnRefuse.ShowWindow(SW_HIDE);
      RepaintArea(true);
      MoveFrame(m_pOwnShow.get(), 0);
      break;
    case kVideoClosed:
      AddNotice("提示:对方关闭了视频。");
      m_btnInvite.EnableWindow(TRUE);
      m_videoState = VideoIdle;
      // The partner has already ended the video, so only the local side is shut down and no reply
      // is sent back.
      StopAV();
      if (m_pPeerShow && m_pPeerShow->GetSafeHwnd()) m_pPeerShow->Invalidate();
      break;
    default:
      break;
  }
  // Runs after the switch for any code, including those the switch ignores.
  FlashWindow(TRUE);
}

// Asks before a running video or an own pending invitation is ended. A false result means the user
// chose to stay and nothing was changed.
bool CChatDlg::CloseVideo() {
  switch (m_videoState) {
    case VideoConnected:
      if (::MessageBox(GetSafeHwnd(), kChatCloseWhileVideo, kChatCloseCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
      SendInviteReply(kVideoClosed);
      // The partner's video ends here, not when the window is destroyed
      // (a kept window never is).
      StopAV();
      // Going idle here keeps DestroyAV from stopping the engine a second time.
      m_videoState = VideoIdle;
      m_btnInvite.EnableWindow(TRUE);
      return true;
    case VideoInviting:
      if (::MessageBox(GetSafeHwnd(), kChatCloseWhileInviting, kChatCloseCaption, MB_OKCANCEL | MB_ICONQUESTION) !=
          IDOK)
        return false;
      OnCancelVideoInvite();
      return true;
    case VideoInvited:
      OnRefuseVideo();
      return true;
    default:
      return true;
  }
}

// ---- signalling ----

void CChatDlg::OnAvSignal(uint32_t sender, const void* data, int length) {
  if (!m_pSessionManager || length < 0) return;
  const char* bytes = static_cast<const char*>(data);
  // True means an existing session took the signal. Otherwise a channel is opened for the sender
  // and the same bytes are handed over as its first signal, so they are not lost.
  if (m_pSessionManager->OnIncomingSignal(sender, bytes, length)) return;
  ChannelCreateInfo info;
  info.uin = sender;
  info.videoWindow = m_pPeerShow ? m_pPeerShow->GetSafeHwnd() : nullptr;
  info.smallVideo = 1;
  m_pSessionManager->CreateChannel(&info, bytes, length);
}

// Called by the engine on its own thread. It only queues the bytes and wakes the UI thread, where
// OnAvSignalPosted does the sending.
void CChatDlg::SendAVSignal(uint32_t uin, const char* data, int length) {
  if (length < 0 || (length > 0 && !data)) return;
  AVRegistry& r = Registry();
  // Held to the end of the function, so the window cannot leave the registry between the lookup
  // and the post.
  std::lock_guard<std::mutex> lock(r.lock);
  auto it = r.byPartner.find(uin);
  if (it == r.byPartner.end()) return;
  CChatDlg* chat = it->second;
  // The bytes live only during this call and the connection belongs to the
  // UI thread: a copy waits there.
  bool first = false;
  {
    std::lock_guard<std::mutex> queue(chat->m_signalLock);
    // One posted message serves a whole batch: if three signals arrive before the UI thread gets
    // to it, the first posts and OnAvSignalPosted sends all three.
    first = chat->m_pendingSignals.empty();
    chat->m_pendingSignals.emplace_back(uin, std::string(data ? data : "", static_cast<size_t>(length)));
  }
  // Posting returns at once. A synchronous send would wait for the UI thread while holding the
  // registry lock, and that thread may itself be waiting for the lock in UnregisterAV.
  if (first) ::PostMessage(chat->GetSafeHwnd(), WM_CHATDLG_AVSIGNAL, 0, 0);
}

LRESULT CChatDlg::OnAvSignalPosted() {
  std::vector<std::pair<uint32_t, std::string>> queued;
  {
    std::lock_guard<std::mutex> lock(m_signalLock);
    // Swapping empties the queue in one step, so sending runs without the lock. A signal that
    // arrives afterwards finds the queue empty and posts a new message; order is kept.
    queued.swap(m_pendingSignals);
  }
  for (const auto& [uin, bytes] : queued) {
    // Twelve bytes of header space, target id and length, then the signal: 5 signal bytes make a
    // 17-byte message.
    std::vector<uint8_t> m(12 + bytes.size());
    PutU32(m, 4, uin);
    PutU32(m, 8, static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(m.data() + 12, bytes.data(), bytes.size());
    SendToMain(MSG_CS_AV_SIGNAL, std::move(m));
  }
  return 0;
}

// Draws a player's figure into a video area that currently has no picture. The id selects a
// partner's record first, then the own one; an id matching neither draws nothing.
void CChatDlg::DrawPlayerInVideo(uint32_t uin, HDC dc, CRect& rect) {
  if (!dc) return;
  AVRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.lock);
  CChatDlg* chat = nullptr;
  const user_full_info* record = nullptr;
  auto it = uin ? r.byPartner.find(uin) : r.byPartner.end();
  if (it != r.byPartner.end()) {
    chat = it->second;
    record = chat->m_friend.get();
  } else {
    // The own preview (0) or the own number: the own picture, from any
    // window of the user's.
    for (const auto& [partner, window] : r.byPartner) {
      if (uin == 0 || window->m_ownRecord.uin == uin) {
        chat = window;
        record = &window->m_ownRecord;
        break;
      }
    }
  }
  if (!chat || !record || !chat->m_pSessionManager) return;
  // While video is running for this id the engine's picture must not be painted over.
  if (!chat->m_pSessionManager->IsVideoIdle(uin)) return;
  CDC* cdc = CDC::FromHandle(dc);
  if (!cdc) return;
  // Taken after the registry lock and held while drawing, because the frames use the same player
  // show and records.
  std::lock_guard<std::recursive_mutex> show(chat->m_showLock);
  chat->m_playerShow.SetClipRect(1);
  chat->m_playerShow.DrawPlayerShow(cdc, rect, record);
}

// Maps a reply to the state it can apply to: an answer needs a window that is inviting, a
// cancellation one that is invited, a close one that is connected. The scan goes by ascending
// partner id and returns the first match.
CChatDlg* CChatDlg::AwaitingReply(uint32_t code) {
  int wanted = 0;
  switch (code) {
    case kInviteAccepted:
    case kInviteRefused:
      wanted = VideoInviting;
      break;
    case kInviteCancelled:
      wanted = VideoInvited;
      break;
    case kVideoClosed:
      wanted = VideoConnected;
      break;
    default:
      return nullptr;
  }
  AVRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.lock);
  for (const auto& [partner, chat] : r.byPartner)
    if (chat->m_videoState == wanted) return chat;
  return nullptr;
}

// ---- switches ----

void CChatDlg::OnToggleVoice() {
  uint32_t code = 5;
  // The box already has its new state here, and checked means off. Switching off mutes both
  // directions but leaves the audio capture running.
  if (m_chkVoice.GetCheck()) {
    if (m_pSessionManager) {
      m_pSessionManager->MuteAll(true);
      m_pSessionManager->MuteMic(true);
    }
    AddNotice("提示:您已关闭语音。");
  } else {
    bool running = false;
    if (m_pSessionManager) {
      m_pSessionManager->MuteAll(false);
      m_pSessionManager->MuteMic(false);
      running = m_pSessionManager->StartAudioCapture(m_pOwnShow ? m_pOwnShow->GetSafeHwnd() : nullptr);
      // If the microphone fails, only its muting is restored; received voice stays audible, so the
      // user can still listen.
      if (!running) m_pSessionManager->MuteMic(true);
    }
    if (running) {
      AddNotice("提示:开启麦克风成功。");
      code = 3;
    } else {
      AddNotice("提示:开启麦克风失败，请检查您的录音设备。");
      code = 4;
    }
  }
  SendAvState(code);
}

void CChatDlg::OnTogglePeerVoice() {
  const bool off = m_chkPeerVoice.GetCheck() != 0;
  // Mutes the partner on this machine only; no state code is sent, so the partner is not told.
  if (m_pSessionManager) m_pSessionManager->MuteChannel(GetPartnerId(), off);
  AddNotice(off ? "提示:您关闭了对方的语音。" : "提示:您开启了对方的语音。");
}

void CChatDlg::OnToggleVideo() {
  uint32_t code = 2;
  if (m_chkCamera.GetCheck()) {
    if (m_pSessionManager) m_pSessionManager->StopVideoCapture();
    if (m_pOwnShow && m_pOwnShow->GetSafeHwnd()) {
      m_pOwnShow->Invalidate();
      // Repaints the frame at once instead of waiting for the next paint message, before the
      // notice is added.
      m_pOwnShow->UpdateWindow();
    }
    AddNotice("提示:您已关闭视频。");
  } else {
    code = StartCamera();
  }
  SendAvState(code);
}

// Hides or shows the two switches only; camera and microphone keep the state they have.
void CChatDlg::OnToggleOwnPanel() {
  const int show = m_chkOwnPanel.GetCheck() ? SW_HIDE : SW_SHOW;
  m_chkCamera.ShowWindow(show);
  m_chkVoice.ShowWindow(show);
}

void CChatDlg::OnTogglePeerPanel() {
  const int show = m_chkPeerPanel.GetCheck() ? SW_HIDE : SW_SHOW;
  m_chkPeerCamera.ShowWindow(show);
  m_chkPeerVoice.ShowWindow(show);
}

void CChatDlg::OnPeerAvState(uint32_t code) {
  // Guards the table index. The code comes from the partner, and anything above 5 is ignored;
  // being unsigned, it cannot be negative.
  if (code >= sizeof kPeerStateTexts / sizeof kPeerStateTexts[0]) return;
  char text[128];
  // The nickname is passed as an argument, so a percent sign in it is harmless; text beyond 127
  // bytes is cut.
  std::snprintf(text, sizeof text, kPeerStateTexts[code], PartnerNickname().c_str());
  AddNotice(std::string("提示:") + text);
}

// ---- photos ----

void CChatDlg::OnTakePeerPhoto() {
  if (m_pPeerShow) m_pPeerShow->CapturePhoto(PartnerNickname());
}

void CChatDlg::OnOpenPhotoFolder() {
  // Prefers the own frame's folder and falls back to the general one when there is no frame.
  // Trailing separators are stripped before the shell opens it.
  std::string folder(m_pOwnShow ? m_pOwnShow->m_strPhotoDir : lobbyav::PhotoFolder());
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  ::ShellExecute(GetSafeHwnd(), "open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
