#include "testing/imchannelhost/ChannelHost.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "client/core/MD5.h"
#include "platform/xml/Markup.h"
#include "libs/udpchannel/UDPChannelManager.h"

namespace {

// The version text the host's client announces.
const char kVersionText[] = "1.00.001";

// Stands in for the main window: a queued packet is taken on the Qt thread.
// The link is looked up when the event runs, so a host gone meanwhile is
// never touched.
BOOL PostToQtThread(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_IM_PACKETQUEUED || QCoreApplication::instance() == nullptr) return FALSE;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        if (theLink) theLink->processNextPacket();
      },
      Qt::QueuedConnection);
  return TRUE;
}

// Any non-null handle: the poster above does not look at it.
HWND const kHostWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(1));

}  // namespace

ChannelHost::ChannelHost(const std::string& programDir, Sink sink)
    : PrintingLink(programDir, std::move(sink)), m_programDir(programDir) {
  NuqLink::SetWindowPoster(&PostToQtThread);
  mainWindow = kHostWindow;
  QObject::connect(&m_resend, &QTimer::timeout, [this] { session->checkSendQueue(); });
  QObject::connect(&m_keepAlive, &QTimer::timeout, [this] { session->sendKeepAlive(); });
  IMBase::SetIMInstance(this);
}

ChannelHost::~ChannelHost() {
  if (IMBase::GetIMInstance() == this) IMBase::SetIMInstance(nullptr);
  m_resend.stop();
  m_keepAlive.stop();
  setOffline();  // the log-out, once
}

bool ChannelHost::OnOwnThread() const {
  return QCoreApplication::instance() != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void ChannelHost::LogIn(WORD port, DWORD uin, const std::string& password, std::function<void(int)> done) {
  m_done = std::move(done);
  destroyUser();
  ownUser.uin = uin;
  {
    CMD5 md5(password.c_str());
    ownUser.passwordDigest = md5.GetMD5String() ? md5.GetMD5String() : "";
  }
  initUser((m_programDir + std::to_string(uin) + "/").c_str());
  m_resend.start(RESEND_INTERVAL_MS);
  session->setServerPort(port);
  session->connect("127.0.0.1");
  if (!session->hasSocket() && m_done) m_done(-1);
}

void ChannelHost::onConnect(bool up) {
  PrintingLink::onConnect(up);
  if (!up) {
    m_loggedIn = false;
    if (m_done) m_done(-1);
    return;
  }
  session->login(ownUser.passwordDigest.c_str(), STATUS_ONLINE, 0, 0, kVersionText, 0, "");
}

void ChannelHost::onLoginReply(LoginReplyInfo& reply) {
  PrintingLink::onLoginReply(reply);
  if (reply.result == 0) {
    loginReplyValue = reply.publicAddress;
    ownUser.status = STATUS_ONLINE;
    m_loggedIn = true;
    m_keepAlive.start(KEEPALIVE_INTERVAL_MS);
  }
  if (m_done) m_done(reply.result);
}

WORD ChannelHost::SendTextMessage(BYTE type, DWORD uin, const char* text) {
  const std::string copy = text != nullptr ? text : "";
  if (OnOwnThread()) return sendText(type, copy.c_str(), {uin});
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [this, type, uin, copy] { sendText(type, copy.c_str(), {uin}); },
      Qt::QueuedConnection);
  return 0;
}

const char* ChannelHost::GetServerAddress() {
  m_serverAddress = m_loggedIn ? session->getServerAddress() : std::string();
  return m_serverAddress.c_str();
}

WORD ChannelHost::GetLoginInfoWord() { return loginReplyWord; }

void ChannelHost::GetContactInfo(DWORD uin, IMContact* out) {
  NuqContact* contact = findContact(uin, 0xFFFFFFFF);
  if (contact == nullptr || out == nullptr) return;
  out->number = uin;
  out->address = contact->ip;
  out->setValid(true);
}

void ChannelHost::onRecvChannelCall(NuqMsg* msg, bool* handled) {
  // The manager takes the document and keeps nothing of the message.
  CMarkup xml;
  if (xml.SetDoc(msg->text)) CUDPChannelManager::getInstance().HandleXMLMessage(msg->peer, xml);
  *handled = false;
}

void ChannelHost::onPeerAddress(DWORD uin, DWORD ip, WORD port, BYTE value1, BYTE value2) {
  // value1 is the receiving channel's session slot, value2 the notice code.
  CUDPChannelManager::getInstance().HandleNATMessage(uin, value1, ip, port, value2);
}
