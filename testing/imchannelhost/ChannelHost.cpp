/*
 * Runs a real IM client session as the host of the channel library and passes traffic both ways.
 * LogIn prepares the user and connects; onConnect then sends the log-in, and onLoginReply records
 * the result, starts the keep-alive and tells the caller. Received channel documents and peer
 * addresses go on to CUDPChannelManager, while outgoing texts are moved to the Qt thread when they
 * come from another one. The session is touched from that thread, so queued packets are brought
 * there too.
 */
#include "testing/imchannelhost/ChannelHost.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "client/core/ImageUpload.h"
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
  // FALSE tells the caller that nothing was queued, either because the message is another one or
  // because there is no application object whose thread could run it.
  if (msg != WM_IM_PACKETQUEUED || QCoreApplication::instance() == nullptr) return FALSE;
  // The queued call returns at once and runs later in the application object's thread, so the
  // posting thread never waits for the packet to be processed.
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
  // Both timers are only wired here; LogIn starts the resend timer and a successful log-in reply
  // starts the keep-alive. The session is looked up at each tick.
  QObject::connect(&m_resend, &QTimer::timeout, [this] { session->checkSendQueue(); });
  QObject::connect(&m_keepAlive, &QTimer::timeout, [this] { session->sendKeepAlive(); });
  IMBase::SetIMInstance(this);
}

ChannelHost::~ChannelHost() {
  // The window's handler holds this host, so the window goes first, while the host is still whole.
  if (m_uploadWindow) m_uploadWindow->DestroyWindow();
  // Another host may have registered itself since, and its entry must stay.
  if (IMBase::GetIMInstance() == this) IMBase::SetIMInstance(nullptr);
  m_resend.stop();
  m_keepAlive.stop();
  setOffline();  // the log-out, once
}

bool ChannelHost::OnOwnThread() const {
  return QCoreApplication::instance() != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void ChannelHost::LogIn(WORD port, DWORD uin, const std::string& password, std::function<void(int)> done,
                        const std::string& address) {
  // Stored before connecting, because a failure can be reported through it before LogIn returns.
  // It is kept after the first result, so a log-in reported as 0 can be followed by -1 when the
  // session is lost.
  m_done = std::move(done);
  destroyUser();
  ownUser.uin = uin;
  {
    // The digest text is copied into ownUser before md5 goes out of scope; a null result becomes
    // an empty digest.
    CMD5 md5(password.c_str());
    ownUser.passwordDigest = md5.GetMD5String() ? md5.GetMD5String() : "";
  }
  // Each user gets a folder below the program folder: "/tmp/t/" and 10001 give "/tmp/t/10001/",
  // which is why programDir needs its trailing slash.
  initUser((m_programDir + std::to_string(uin) + "/").c_str());
  m_resend.start(RESEND_INTERVAL_MS);
  session->setServerPort(port);
  session->connect(address.c_str());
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
    // Set before m_done runs, so a callback that asks LoggedIn() or GetServerAddress() already
    // sees the logged-in state.
    m_loggedIn = true;
    m_keepAlive.start(KEEPALIVE_INTERVAL_MS);
  }
  if (m_done) m_done(reply.result);
}

WORD ChannelHost::SendTextMessage(BYTE type, DWORD uin, const char* text) {
  // The caller's buffer may be gone when the queued call runs, so the text is copied first; null
  // is sent as an empty text.
  const std::string copy = text != nullptr ? text : "";
  if (OnOwnThread()) return sendText(type, copy.c_str(), {uin});
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [this, type, uin, copy] { sendText(type, copy.c_str(), {uin}); },
      Qt::QueuedConnection);
  return 0;
}

const char* ChannelHost::GetServerAddress() {
  // The returned pointer refers to this member and holds until the next call; before log-in the
  // text is empty.
  m_serverAddress = m_loggedIn ? session->getServerAddress() : std::string();
  return m_serverAddress.c_str();
}

WORD ChannelHost::GetLoginInfoWord() { return loginReplyWord; }

void ChannelHost::GetContactInfo(DWORD uin, IMContact* out) {
  NuqContact* contact = findContact(uin, 0xFFFFFFFF);
  // For an unknown contact, out is left untouched and is not marked valid.
  if (contact == nullptr || out == nullptr) return;
  out->number = uin;
  out->address = contact->ip;
  out->setValid(true);
}

void ChannelHost::onRecvChannelCall(NuqMsg* msg, bool* handled) {
  // The manager takes the document and keeps nothing of the message.
  CMarkup xml;
  // A text that does not parse as XML is dropped here.
  if (xml.SetDoc(msg->text)) CUDPChannelManager::getInstance().HandleXMLMessage(msg->peer, xml);
  *handled = false;
}

void ChannelHost::onPeerAddress(DWORD uin, DWORD ip, WORD port, BYTE value1, BYTE value2) {
  // value1 is the receiving channel's session slot, value2 the notice code.
  CUDPChannelManager::getInstance().HandleNATMessage(uin, value1, ip, port, value2);
}

namespace {

// The option bit the host keeps for bit 6 of the plug-ins' options.
constexpr DWORD kEnterSendsOption = 1u << 12;
// Bits 0 to 18 are accepted.
constexpr BYTE kOptionBits = 19;

// Takes the upload result document (2033) on the host's thread.
class UploadResultWindow : public CWnd {
 public:
  explicit UploadResultWindow(std::function<void(const char*)> take) {
    OnMessage(WM_IM_UPLOADRESULT, [take](WPARAM, LPARAM lParam) -> LRESULT {
      take(reinterpret_cast<const char*>(lParam));
      return 0;
    });
  }
};

// Bit 3 gives 8, bit 6 gives 0x1000, and a bit of 19 or more gives 0, which the setter treats as
// no change and the getter refuses.
DWORD OptionMask(BYTE bit) {
  if (bit >= kOptionBits) return 0;
  return bit == 6 ? kEnterSendsOption : (1u << bit);
}

}  // namespace

void ChannelHost::UploadImage(DWORD id, CString file, int type) {
  if (!m_uploadWindow) {
    // The window is made at the first upload and serves the later ones, so results are told apart
    // by the values in the document, not by the window.
    m_uploadWindow = std::make_unique<UploadResultWindow>([this](const char* doc) {
      CMarkup xml;
      if (doc == nullptr || !xml.SetDoc(doc) || !xml.FindElem("UPLOADIMAGE")) return;
      DWORD uin = 0;
      // These values stand when the document lacks the element.
      int code = 1, kind = -1;
      std::string url;
      xml.IntoElem();
      while (xml.FindElem()) {
        const std::string tag = xml.GetTagName();
        const std::string value = xml.GetData();
        // Read as 64 bits and then narrowed, so a uin above 2147483647, such as 3000000000, keeps
        // its value.
        if (tag == "UIN") uin = static_cast<DWORD>(std::strtoll(value.c_str(), nullptr, 10));
        if (tag == "TYPE") kind = std::atoi(value.c_str());
        if (tag == "MSGCODE") code = std::atoi(value.c_str());
        if (tag == "IMAGEURL") url = value;
      }
      OnUploadImageResult(uin, code, url.c_str(), kind);
    });
    m_uploadWindow->CreateEx(0, nullptr, "upload", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
  }
  StartImageUpload(id, id, type, uploadHost.c_str(), file.GetString(), m_uploadWindow->GetSafeHwnd(),
                   loginReplyText.c_str());
}

void ChannelHost::OnUploadImageResult(DWORD id, int code, CString url, int type) {
  if (uploadResult) uploadResult(id, code, url.GetString(), type);
}

bool ChannelHost::GetConfigString(std::string key, std::string* value) {
  if (key != "ROOTDIR" || value == nullptr) return false;
  *value = m_programDir;
  // A folder without a closing separator gets a backslash; "/tmp/t/" stays as it is.
  if (value->empty() || (value->back() != '/' && value->back() != '\\')) *value += '\\';
  return true;
}

void ChannelHost::SetOptionFlag(BYTE bit, bool on) {
  const DWORD mask = OptionMask(bit);
  if (on) {
    options.flags |= mask;
  } else {
    options.flags &= ~mask;
  }
}

bool ChannelHost::GetOptionFlag(BYTE bit, bool* on) {
  const DWORD mask = OptionMask(bit);
  if (mask == 0 || on == nullptr) return false;
  *on = (options.flags & mask) != 0;
  return true;
}
