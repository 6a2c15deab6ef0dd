// Test equipment for the room documents: a room window that records which
// of its event handlers ran with which values, the lines it adds and the
// steps it asks of the parts still to come, then does what the real window
// does; and a fixture with the plug-in, a recording host and the module's
// resources loaded.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QTemporaryDir>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Wnd.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "testing/pluginhost/RecordingHost.h"

namespace room_events_test {

using IMPTPChat::CIMPTPChatDlg;

// Formats into a fixed buffer of 2048 bytes. vsnprintf cuts longer results to 2047 characters and
// still ends them with a null, so two long entries that differ only past that point compare equal.
// The attribute has the compiler check the arguments against the format, which is why CString
// values go in through GetString(). It sits on a separate declaration because GCC does not accept
// it there on a definition.
inline std::string Str(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Str(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Writes the fields in one fixed order with single blanks between them, and expected strings in
// tests depend on that order. The name is not quoted, so a name with a blank in it looks like two
// fields. The two 64-bit amounts need PRIu64; a plain %u would read them at the wrong width.
inline std::string Describe(const IMPTPChat::MemberEntry& e) {
  return Str("%u %u %s %u %u %u %u %" PRIu64 " %u %" PRIu64 " %u %u %u %u %u", e.uin, e.status, e.name.GetString(),
             e.face, e.rank, e.flag, e.mode, e.money, e.level, e.received, e.mic, e.micRest, e.vip, e.customFace,
             e.richOrder);
}

// Every room window of a test writes into the same three logs.
struct Logs {
  std::vector<std::string> calls;    // the handlers the documents reach
  std::vector<std::string> lines;    // "system! " forced, "system ", "notice ", "flagged "
  std::vector<std::string> effects;  // steps asked of the other parts of the window
  // Runs parallel to the "notice " entries of lines, not to lines as a whole: after one system
  // line and one notice line it holds a single count, at index 0.
  std::vector<size_t> membersAtLine;  // members held when each notice line went out
  // Empties all four together, so that the member counts stay in step with the notice lines. The
  // Logs object itself stays in place, as open windows keep a pointer to it.
  void Clear() {
    membersAtLine.clear();
    calls.clear();
    lines.clear();
    effects.clear();
  }
};

// Overrides come in two kinds. Some record the call and then run the base handler, so the window's
// own state moves on; the others only record and put nothing in the base's place. Before asserting
// on what a handler changed in the window, check which kind it is.
class RecordingRoom : public CIMPTPChatDlg {
 public:
  // The logs are borrowed and must outlive the window. The base is constructed before m_logs is
  // set, but virtual calls made during that time still go to the base's own versions, so nothing
  // is recorded through an unset pointer.
  RecordingRoom(Logs* logs, DWORD roomId, IMPTPChat::IMPTPChatPlugin* plugin, WORD type, const IMContact& self)
      : CIMPTPChatDlg(roomId, plugin, "IMPTPCHAT", type, false, nullptr, self), m_logs(logs) {}

  // Calls and effects go to separate vectors, so a test can check the order within each but not
  // whether a given effect came before or after a given call.
  void Call(const std::string& s) { m_logs->calls.push_back(s); }
  void Effect(const std::string& s) { m_logs->effects.push_back(s); }

  // The entry is made before the base runs. Whatever recorded steps the base handler takes in turn
  // therefore stand after it in the logs, here and in the other overrides that pass on.
  void OnRoomList(const IMPTPChat::MemberEntry& e) override {
    Call("OnRoomList " + Describe(e));
    CIMPTPChatDlg::OnRoomList(e);
  }
  void OnVisitorEnter(const IMPTPChat::MemberEntry& e) override {
    Call("OnVisitorEnter " + Describe(e));
    CIMPTPChatDlg::OnVisitorEnter(e);
  }
  void OnVisitorOut(DWORD uin) override {
    Call(Str("OnVisitorOut %u", uin));
    CIMPTPChatDlg::OnVisitorOut(uin);
  }
  void OnStatusChange(const IMPTPChat::MemberEntry& e) override {
    Call("OnStatusChange " + Describe(e));
    CIMPTPChatDlg::OnStatusChange(e);
  }
  void OnAddTenRoomUser(const IMPTPChat::MemberEntry& e) override {
    Call("OnAddTenRoomUser " + Describe(e));
    CIMPTPChatDlg::OnAddTenRoomUser(e);
  }
  void OnDeleteTenRoomUser(DWORD uin) override {
    Call(Str("OnDeleteTenRoomUser %u", uin));
    CIMPTPChatDlg::OnDeleteTenRoomUser(uin);
  }
  void OnKickOutNoti(DWORD target, DWORD source, BYTE action) override {
    Call(Str("OnKickOutNoti %u %u %u", target, source, action));
    CIMPTPChatDlg::OnKickOutNoti(target, source, action);
  }
  void OnBigRoomManagerChange(DWORD uin, BYTE add) override {
    Call(Str("OnBigRoomManagerChange %u %u", uin, add));
    CIMPTPChatDlg::OnBigRoomManagerChange(uin, add);
  }
  void OnTenRoomManagerChange(DWORD uin, BYTE add) override {
    Call(Str("OnTenRoomManagerChange %u %u", uin, add));
    CIMPTPChatDlg::OnTenRoomManagerChange(uin, add);
  }
  void OnRemoveBlacklist(DWORD uin) override {
    Call(Str("OnRemoveBlacklist %u", uin));
    CIMPTPChatDlg::OnRemoveBlacklist(uin);
  }
  // The name, description and advert are written unquoted among the numbers. A very long
  // description can use up Str's buffer and cut off the fields after it.
  void OnRoomInfo(const IMPTPChat::RoomInfoValues& i) override {
    Call(Str("OnRoomInfo %s %s %u %u %u %u %u %u %u %s %u %d", i.name.GetString(), i.description.GetString(),
             i.confStatus, i.isPublic, i.age, i.income, i.auth, i.roomSize, i.maxConfUser, i.advert.GetString(),
             i.pfid, i.autoMic ? 1 : 0));
    CIMPTPChatDlg::OnRoomInfo(i);
  }
  void OnChangeRoomSize(WORD size, WORD type) override {
    Call(Str("OnChangeRoomSize %u %u", size, type));
    CIMPTPChatDlg::OnChangeRoomSize(size, type);
  }
  // Joined directly rather than through Str, so a long notice is kept in full.
  void OnRoomNotify(const CString& text) override {
    Call("OnRoomNotify " + std::string(text.GetString()));
    CIMPTPChatDlg::OnRoomNotify(text);
  }
  void OnTenRoomOpen(DWORD uin) override {
    Call(Str("OnTenRoomOpen %u", uin));
    CIMPTPChatDlg::OnTenRoomOpen(uin);
  }
  void OnTenRoomClose(DWORD uin) override {
    Call(Str("OnTenRoomClose %u", uin));
    CIMPTPChatDlg::OnTenRoomClose(uin);
  }
  void OnLoginSuccess() override {
    Call("OnLoginSuccess");
    CIMPTPChatDlg::OnLoginSuccess();
  }
  void OnLoginTenRoomSuccess() override {
    Call("OnLoginTenRoomSuccess");
    CIMPTPChatDlg::OnLoginTenRoomSuccess();
  }
  void OnLogonRoomMsg(WORD result) override {
    Call(Str("OnLogonRoomMsg %u", result));
    CIMPTPChatDlg::OnLogonRoomMsg(result);
  }
  void OnRoomMsg(WORD result) override {
    Call(Str("OnRoomMsg %u", result));
    CIMPTPChatDlg::OnRoomMsg(result);
  }
  void OnAVServerConnect(const CString& name) override {
    Call("OnAVServerConnect " + std::string(name.GetString()));
    CIMPTPChatDlg::OnAVServerConnect(name);
  }
  void OnReconnectRoom() override {
    Call("OnReconnectRoom");
    CIMPTPChatDlg::OnReconnectRoom();
  }
  // The message stands first, so a long one pushes out the numbers and the nickname: "OnRcvText "
  // takes 10 characters, and a text of 2037 bytes fills the rest of the 2047.
  void OnRcvText(const CString& text, DWORD source, BYTE type, DWORD target, DWORD time, DWORD sourceRoom,
                 const CString& nickname) override {
    Call(Str("OnRcvText %s %u %u %u %u %u %s", text.GetString(), source, type, target, time, sourceRoom,
             nickname.GetString()));
    CIMPTPChatDlg::OnRcvText(text, source, type, target, time, sourceRoom, nickname);
  }
  void OnSendScreenResult(int code, const CString& url) override {
    Call(Str("OnSendScreenResult %d %s", code, url.GetString()));
    CIMPTPChatDlg::OnSendScreenResult(code, url);
  }
  void ResetRoomState() override {
    Effect("ResetRoomState");
    CIMPTPChatDlg::ResetRoomState();
  }
  // Only recorded; the base's version does not run.
  void FlashOnce() override { Call("FlashOnce"); }
  void UpdateUserListTitle() override {
    Effect("UpdateUserListTitle");
    CIMPTPChatDlg::UpdateUserListTitle();
  }

  // From here on most overrides stop at the record, so a document that reaches them shows up in
  // the logs but sets off none of the base's handling.
  void OnAutoMicStateChange(DWORD source, bool autoMic) override {
    Call(Str("OnAutoMicStateChange %u %d", source, autoMic ? 1 : 0));
  }
  void OnAutoMicStateChangeReply(WORD code) override { Call(Str("OnAutoMicStateChangeReply %u", code)); }
  void OnJoinMeet(WORD result) override { Call(Str("OnJoinMeet %u", result)); }
  void OnExitMeet() override { Call("OnExitMeet"); }
  void OnConfMicStatus(DWORD uin, BYTE status) override { Call(Str("OnConfMicStatus %u %u", uin, status)); }
  void OnKickOutConf(DWORD uin, DWORD op) override { Call(Str("OnKickOutConf %u %u", uin, op)); }
  void OnInviteEnterConf() override { Call("OnInviteEnterConf"); }
  void OnTenRoomMic(DWORD uin) override { Call(Str("OnTenRoomMic %u", uin)); }
  // Keeps the queue's order: 10002 then 10001 gives "OnBigRoomMic 10002 10001". An empty queue
  // gives the bare name with no blank after it.
  void OnBigRoomMic(const std::vector<DWORD>& queue) override {
    std::string s = "OnBigRoomMic";
    for (DWORD uin : queue) s += Str(" %u", uin);
    Call(s);
  }
  void OnBigRoomMicStatus(DWORD uin, int status) override { Call(Str("OnBigRoomMicStatus %u %d", uin, status)); }
  void OnBigRoomJoinConf(DWORD uin, BYTE index, WORD seconds, DWORD op) override {
    Call(Str("OnBigRoomJoinConf %u %u %u %u", uin, index, seconds, op));
  }
  void OnBigRoomExitConf(DWORD uin, DWORD op) override { Call(Str("OnBigRoomExitConf %u %u", uin, op)); }
  void SetMicState(DWORD state, int slot) override { Effect(Str("SetMicState %u %d", state, slot)); }
  void AskPasswordAndJoin() override { Effect("AskPasswordAndJoin"); }
  void SetMemberMicState(DWORD uin, int state, int on, int slot, int seconds) override {
    Effect(Str("SetMemberMicState %u %d %d %d %d", uin, state, on, slot, seconds));
  }
  void RemoveMemberMedia(DWORD uin) override { Effect(Str("RemoveMemberMedia %u", uin)); }
  void ConnectPeer(DWORD uin, int call) override { Effect(Str("ConnectPeer %u %d", uin, call)); }
  void CreateRoomMedia() override { Effect("CreateRoomMedia"); }
  // Does not call the base and answers false each time, so code that asks for the user's own media
  // takes its path for a false result in these tests.
  bool StartOwnMedia(int slot, int seconds) override {
    Effect(Str("StartOwnMedia %d %d", slot, seconds));
    return false;
  }
  void ClearSlotWindows() override { Effect("ClearSlotWindows"); }
  void RefreshSlotUser(DWORD uin) override { Effect(Str("RefreshSlotUser %u", uin)); }
  void UpdateRightsButtons(DWORD uin) override { Effect(Str("UpdateRightsButtons %u", uin)); }
  void OnUpdateMoney(uint64_t money, uint64_t received) override {
    Call(Str("OnUpdateMoney %" PRIu64 " %" PRIu64, money, received));
  }
  void OnWinPrize(DWORD s, DWORD t, DWORD prize, DWORD count) override {
    Call(Str("OnWinPrize %u %u %u %u", s, t, prize, count));
  }
  void OnGreatGiftMsg(const IMPTPChat::GreatGiftValues& g) override {
    Call(Str("OnGreatGiftMsg %u %s %u %s %u %s %u %u", g.roomId, g.roomName.GetString(), g.sender,
             g.senderName.GetString(), g.receiver, g.receiverName.GetString(), g.giftId, g.amount));
  }
  void OnMyInfo(BYTE state) override { Call(Str("OnMyInfo %u", state)); }
  void OnRcvBroadcastText(const IMPTPChat::BroadcastTextValues& b) override {
    Call(Str("OnRcvBroadcastText %s %s %u %u %d %u %u %u %d", b.text.GetString(), b.nickname.GetString(), b.uin,
             b.roomId, b.color, b.actionType, b.bold, b.italic, b.fontSize));
  }
  void OnRcvGift(int gift, DWORD s, DWORD t, int amount, uint64_t money, uint64_t received) override {
    Call(Str("OnRcvGift %d %u %u %d %" PRIu64 " %" PRIu64, gift, s, t, amount, money, received));
  }
  void OnRcvNotifyMsg(const CString& text) override { Call("OnRcvNotifyMsg " + std::string(text.GetString())); }
  void SetBannerText(const CString& text) override { Effect("SetBannerText " + std::string(text.GetString())); }
  void EndVideoBarRequest(UINT timer, UINT button) override { Effect(Str("EndVideoBarRequest %u %u", timer, button)); }
  void ResetVideoBarButtons() override { Effect("ResetVideoBarButtons"); }
  // Unlike the steps just above, this one and ChatPaneRemoveTarget also run the base's version
  // after recording.
  void ChatPaneClearInput() override {
    Effect("ChatPaneClearInput");
    CIMPTPChatDlg::ChatPaneClearInput();
  }
  void ChatPaneRemoveTarget(DWORD uin, const CString& name) override {
    Effect(Str("ChatPaneRemoveTarget %u %s", uin, name.GetString()));
    CIMPTPChatDlg::ChatPaneRemoveTarget(uin, name);
  }
  void ChatPaneSendResult(int failed, const CString& url) override {
    Effect(Str("ChatPaneSendResult %d %s", failed, url.GetString()));
  }

  // The forced flag survives only in the prefix: "hello" becomes "system! hello" when forced and
  // "system hello" otherwise, and a test must name the right one.
  void SystemLine(const CString& text, bool forced) override {
    m_logs->lines.push_back((forced ? "system! " : "system ") + std::string(text.GetString()));
    CIMPTPChatDlg::SystemLine(text, forced);
  }
  // The count is taken before the base adds the line, so it tells whether the member list changed
  // before or after the announcement. With two members and one leaving, a 1 here means the member
  // was already off the list.
  void NoticeLine(const CString& text) override {
    m_logs->lines.push_back("notice " + std::string(text.GetString()));
    m_logs->membersAtLine.push_back(MemberCount());
    CIMPTPChatDlg::NoticeLine(text);
  }
  // Level and rich follow the text: "hi" with level 3 and rich 1 is recorded as "flagged hi 3 1".
  void FlaggedLine(const CString& text, BYTE level, BYTE rich) override {
    m_logs->lines.push_back(Str("flagged %s %u %u", text.GetString(), level, rich));
    CIMPTPChatDlg::FlaggedLine(text, level, rich);
  }

 private:
  Logs* m_logs;
};

// Holds the test screen for as long as the object lives; the destructor passes null for both
// rectangles.
struct ScreenForTest {
  ScreenForTest(int w, int h) {
    const RECT screen{0, 0, w, h};
    plat::ui::SetScreenForTests(&screen, &screen);
  }
  ~ScreenForTest() { plat::ui::SetScreenForTests(nullptr, nullptr); }
};

// Tests feed documents in through Xml and read the outcome from the logs or from the window Room
// finds. The fixture hands its logs only to windows made with OpenRecording. A derived class with
// its own TearDown must call this one too.
class RoomEventsFixture : public ::testing::Test {
 public:
  // Used for both the host's contact and the plug-in's own number, which have to agree for the
  // user to be recognised as the same person.
  static constexpr DWORD kMe = 10001;

  // A failed ASSERT leaves SetUp at once and the test body is skipped, but GoogleTest still calls
  // TearDown, which must therefore cope with a half-finished setup.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    host.SetRootDir(dir.path().toStdString() + "/");
    me.number = kMe;
    me.nickname = "me";
    me.face = 7;
    host.SetMyInfo(me);
    // RTLD_NOW resolves the module's symbols at load, so a missing one fails here and not in the
    // middle of a test.
    module = ::dlopen(SALLIVO_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    plugin.SetModulHandle(static_cast<HINSTANCE>(module));
    plugin.m_MyUin = kMe;
    IMPTPChat::g_pPlugin = &plugin;
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    // Needs the program folder set above, from which the path is built.
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  }
  void TearDown() override {
    // Every room window still listed leaves quietly.
    for (int guard = 0; guard < 20; ++guard) {
      // Looked up afresh on each pass, since closing a window changes what is listed. The limit of
      // 20 ends the loop even if a window refuses to close. Windows go first, while the plug-in
      // pointer, the images and the module are still there.
      HWND h = host.FindPluginWindow("IMPTPCHAT", 0);
      if (h == nullptr) break;
      ::SendMessage(h, WM_CLOSE, 0, 0);
    }
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
    // Cleared because the plug-in is a member of the fixture and the global would otherwise point
    // to a destroyed object.
    IMPTPChat::g_pPlugin = nullptr;
    // Still null if SetUp stopped before loading the module.
    if (module != nullptr) ::dlclose(module);
  }

  // The fixture keeps no pointer and never deletes the window; TearDown closes it through its
  // handle if the host lists it. Don't use the returned pointer once the window has closed.
  RecordingRoom* OpenRecording(DWORD roomId, WORD type) {
    return new RecordingRoom(&logs, roomId, &plugin, type, me);
  }
  // Null when the room has no window, which tests use to see that it has closed, and also when the
  // window found is of another type.
  CIMPTPChatDlg* Room(DWORD id) {
    return dynamic_cast<CIMPTPChatDlg*>(CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", id)));
  }
  // Goes straight to the plug-in's entry point on the calling thread, without passing through the
  // host.
  void Xml(const std::string& doc) { plugin.OnRcvXMLMessage(doc.c_str()); }
  // Compares whole entries with their prefix: "notice hello" is found, "hello" alone is not. It
  // does not tell how often or in what order lines came.
  bool HasLine(const std::string& line) const {
    for (const std::string& l : logs.lines)
      if (l == line) return true;
    return false;
  }
  // The arguments are part of the entry, so ask for "ConnectPeer 10002 1", not for "ConnectPeer".
  bool HasEffect(const std::string& e) const {
    for (const std::string& l : logs.effects)
      if (l == e) return true;
    return false;
  }

  // Members are built in this order and destroyed in reverse, so the screen is set before the host
  // and plug-in exist and outlasts them.
  ScreenForTest screen{1280, 1024};
  QTemporaryDir dir;
  RecordingHost host;
  IMPTPChat::IMPTPChatPlugin plugin;
  IMContact me;
  // Destroyed before the plug-in and the host, so recording windows must be gone by the end of
  // TearDown.
  Logs logs;
  void* module = nullptr;
};

}  // namespace room_events_test
