// The host services the channel library needs (IMBase), given by a real
// client core logged in to an IM server: a link (NuqLink, through the
// printing link of the headless client) with its UdpSession. Signalling
// documents go out as type-9 messages through the link's message request;
// received type-9 messages go to CUDPChannelManager::HandleXMLMessage and
// received NAT notices (0x0106) to HandleNATMessage; the server address and
// the NAT-help port come from the session and its log-in reply.
//
// Test equipment for programs with a Qt event loop on their main thread (the
// session's socket notices and timers need it): constructed, logged in,
// driven and destroyed on that thread, which the host calls its own. It
// registers itself as the process's IMBase while alive. One per process, as
// the link is.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "client/core/NuqLink.h"
#include "platform/ui/Wnd.h"
#include "include/hostadd/IMBase.h"
#include "testing/imclient/PrintingLink.h"

class ChannelHost : public PrintingLink, public IMBase {
 public:
  // programDir: a folder of the test's own, with a trailing slash.
  ChannelHost(const std::string& programDir, Sink sink);
  ~ChannelHost() override;

  // Connects to address:port (a loopback address) and logs in as uin; `done`
  // runs on the host's thread with the log-in result (0: logged in; -1: the
  // session is lost).
  void LogIn(WORD port, DWORD uin, const std::string& password, std::function<void(int result)> done,
             const std::string& address = "127.0.0.1");
  bool LoggedIn() const { return m_loggedIn; }

  // IMBase. On the host's thread the message is sent at once and its seq
  // returned; from any other thread it is handed to the host's thread and 0
  // is returned, its seq not being known yet (the session is single-threaded,
  // and waiting there could hold up a channel lock the host's thread wants).
  WORD SendTextMessage(BYTE type, DWORD uin, const char* text) override;
  const char* GetServerAddress() override;
  WORD GetLoginInfoWord() override;
  void GetContactInfo(DWORD uin, IMContact* out) override;

  // The link's callbacks the channel library listens to.
  void onLoginReply(LoginReplyInfo& reply) override;
  void onConnect(bool up) override;
  void onRecvChannelCall(NuqMsg* msg, bool* handled) override;
  void onPeerAddress(DWORD uin, DWORD ip, WORD port, BYTE value1, BYTE value2) override;

  // What a conversation window asks of its host. A picture goes to
  // uploadHost ("ADDRESS:PORT") as the main window sends it
  // (StartImageUpload); the result document (2033) comes back on the host's
  // thread through a window of the host's own and is handed to slot 20, which
  // passes it to uploadResult. The program folder (ROOTDIR) is the host's
  // folder; option bits live in the link's options, bit 6 ("Enter sends") as
  // option bit 12.
  void UploadImage(DWORD id, CString file, int type) override;
  void OnUploadImageResult(DWORD id, int code, CString url, int type) override;
  bool GetConfigString(std::string key, std::string* value) override;
  void SetOptionFlag(BYTE bit, bool on) override;
  bool GetOptionFlag(BYTE bit, bool* on) override;

  std::string uploadHost;
  std::function<void(DWORD id, int code, const std::string& url, int type)> uploadResult;

 private:
  bool OnOwnThread() const;

  std::string m_programDir;
  std::string m_password;
  std::string m_serverAddress;
  std::function<void(int)> m_done;
  bool m_loggedIn = false;
  QTimer m_resend;
  QTimer m_keepAlive;
  std::unique_ptr<CWnd> m_uploadWindow;
};
