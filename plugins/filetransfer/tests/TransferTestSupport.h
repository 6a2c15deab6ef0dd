// The world of the transfer window's tests: a recording host with the own
// user 甲 (10001) and the contact 乙 (10002), the plug-in object made and
// initialised in the test's process (so the channel library makes its
// endpoints through the plug-in's factory), the default skin, and recording
// prompts, sounds and shell. Channel documents the endpoints send are the
// host's "SendTextMessage" lines; the peer's documents are handed to the
// channel manager as they would come from 乙.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "include/vernizo/Vernizo.h"
#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowDriver.h"
#include "platform/xml/Markup.h"
#include "plugins/filetransfer/FerrovoPlugin.h"
#include "plugins/filetransfer/UDPSendFileDlg.h"
#include "plugins/filetransfer/UDPSendFileProxy.h"
#include "testing/common/KitDiagnostics.h"
#include "testing/common/WaitFor.h"
#include "testing/pluginhost/RecordingHost.h"

namespace fttest {

constexpr DWORD kMe = 10001;
constexpr DWORD kPeer = 10002;
constexpr UINT WM_AVIO_CHANNELEVENT = 1424;

// The recording host, with faces: look 0 red, look 2 blue.
class FaceHost : public RecordingHost {
 public:
  FaceHost() {
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(qRgb(230, 20, 20));
    QImage blue(32, 32, QImage::Format_ARGB32);
    blue.fill(qRgb(20, 20, 230));
    m_red = plat::ui::IconFromImage(red);
    m_blue = plat::ui::IconFromImage(blue);
  }
  // The host owns its faces; windows only borrow them.
  ~FaceHost() override {
    ::DestroyIcon(m_red);
    ::DestroyIcon(m_blue);
  }
  HICON GetContactFaceIcon(DWORD uin, int, int state) override {
    Record("GetContactFaceIcon " + std::to_string(uin) + " " + std::to_string(state));
    return state == 2 ? m_blue : m_red;
  }
  HICON m_red = nullptr;
  HICON m_blue = nullptr;
};

class TransferWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.path().toStdString() + "/";
    host.SetRootDir(root);
    IMContact me;
    me.number = kMe;
    me.nickname = "甲";
    me.status = 0;
    me.setValid(true);
    host.SetMyInfo(me);
    peer.number = kPeer;
    peer.nickname = "乙";
    peer.face = 3;
    peer.status = 0;
    peer.setValid(true);
    host.AddContact(peer);
    CUDPChannelManager::getInstance().SetMyUin(kMe);
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
    plugin.InitPlugin();
    host.ClearCalls();
  }
  void TearDown() override {
    plugin.ExitPlugin();
    EXPECT_EQ(host.FindPluginWindow(CFerrovoPlugin::kWindowName, 0), nullptr);
    CUDPSendFileProxy::SetIncomingWindowHook(nullptr);
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
  }

  CUDPSendFileDlg* Window(DWORD uin = kPeer) {
    return dynamic_cast<CUDPSendFileDlg*>(CWnd::FromHandle(host.FindPluginWindow("UDPSendFile", uin)));
  }
  static std::string Text(CWnd* dlg, UINT id) {
    CString s;
    if (CWnd* item = dlg->GetDlgItem(id)) item->GetWindowText(s);
    return std::string(s);
  }
  static bool Visible(CWnd* dlg, UINT id) {
    CWnd* item = dlg->GetDlgItem(id);
    return item && item->IsWindowVisible();
  }
  static bool Enabled(CWnd* dlg, UINT id) {
    CWnd* item = dlg->GetDlgItem(id);
    return item && item->IsWindowEnabled();
  }
  // The documents of `type` sent to 乙 so far.
  std::vector<std::string> Sent(const std::string& type) {
    std::vector<std::string> out;
    const std::string head = "SendTextMessage 9 " + std::to_string(kPeer) + " ";
    for (const std::string& line : host.Calls()) {
      if (line.rfind(head, 0) != 0) continue;
      if (line.find("<TYPE>" + type + "</TYPE>") != std::string::npos) out.push_back(line.substr(head.size()));
    }
    return out;
  }
  size_t SentCount() {
    size_t n = 0;
    for (const std::string& line : host.Calls())
      if (line.rfind("SendTextMessage ", 0) == 0) ++n;
    return n;
  }
  // A document from 乙 as the IM server hands it over.
  static void FromPeer(const std::string& doc) {
    CMarkup xml;
    ASSERT_TRUE(xml.SetDoc(doc)) << doc;
    CUDPChannelManager::getInstance().HandleXMLMessage(kPeer, xml);
  }
  // 乙's offer: the CALL document with the given children.
  static std::string Offer(const std::string& children) {
    return std::string("<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<CMDID VENDER=\"UDPSendFile\">") + children +
           "<TYPE>CALL</TYPE><PORT>40000</PORT><IP>127.0.0.1</IP><SESSION>7</SESSION></CMDID>";
  }
  static std::string Signal(const std::string& type, const std::string& children = "") {
    return std::string("<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<CMDID VENDER=\"UDPSendFile\">") + children +
           "<TYPE>" + type + "</TYPE><PORT>40000</PORT><IP>127.0.0.1</IP><SESSION>7</SESSION></CMDID>";
  }
  // The receiving window for an offer of a.bin, 2,048 bytes, note "hi".
  CUDPSendFileDlg* Offered(const std::string& size = "2048", bool version = true) {
    FromPeer(Offer("<FILENAME>a.bin</FILENAME><SIZE>" + size + "</SIZE><MIME>the MIME</MIME><COMMENT>hi</COMMENT>" +
                   (version ? "<VERSION>3</VERSION>" : "")));
    CUDPSendFileDlg* dlg = Window();
    if (dlg) HoldTimers(dlg);
    return dlg;
  }
  // The window's timers tick only when the test posts their ticks: on a
  // loaded machine a real one could come between two checks.
  static void HoldTimers(CUDPSendFileDlg* dlg) {
    dlg->KillTimer(kFtRingTimer);
    dlg->KillTimer(kFtBlinkTimer);
  }
  // The sending window, opened by the plug-in as for the user's command.
  CUDPSendFileDlg* Sending() {
    plugin.OnStartPlugin(kPeer);
    return Window();
  }
  std::string MakeFile(const std::string& name, size_t bytes, char fill = 'x') {
    const std::string path = root + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    std::string data(bytes, fill);
    EXPECT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
    return path;
  }
  // Types `text` into control `id` as a person: a click into it, then keys.
  static void TypeInto(CWnd* dlg, UINT id, const std::string& text) {
    ASSERT_EQ("", plat::ui::UserClickItem(dlg, static_cast<int>(id))) << id;
    ASSERT_EQ("", plat::ui::UserKey(dlg, "{Ctrl+A}{Backspace}"));
    ASSERT_EQ("", plat::ui::UserKey(dlg, text.c_str())) << text;
  }
  static void Click(CWnd* dlg, UINT id) { ASSERT_EQ("", plat::ui::UserClickItem(dlg, static_cast<int>(id))) << id; }
  // Channel event `code` from the window's endpoint, as the endpoint sends it.
  static LRESULT Event(CUDPSendFileDlg* dlg, WPARAM code) {
    return ::SendMessage(dlg->GetSafeHwnd(), WM_AVIO_CHANNELEVENT, code,
                         reinterpret_cast<LPARAM>(dlg->Endpoint()));
  }
  // Ticks of a window's timer, as the timer delivers them.
  static void Tick(CUDPSendFileDlg* dlg, UINT_PTR id, int times) {
    const HWND hwnd = dlg->GetSafeHwnd();
    for (int i = 0; i < times; ++i) ::PostMessage(hwnd, WM_TIMER, id, 0);
  }

  QTemporaryDir dir;
  std::string root;
  testing_support::FailOnKitDiagnostics kitChecked;
  FaceHost host;
  IMContact peer;
  plat::ui::RecordingAnswerer answers;
  plat::media::RecordingSounds sounds;
  plat::ui::RecordingShell shell;
  CFerrovoPlugin plugin;
};

}  // namespace fttest
