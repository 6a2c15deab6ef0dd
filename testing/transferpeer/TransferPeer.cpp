/*
 * Drives one side of a file transfer from log-in to exit code. Start sets up the window, the host,
 * the endpoint factory and the hook for incoming offers, then logs in; the log-in's callback asks
 * for the contacts and, when sending, opens the channel and starts the call. The endpoint's events
 * come back as window messages to OnCode, which accepts the offer or ends the run through Finish.
 * The window holds at most one endpoint, and both the host's window lookup and the offer hook go
 * by whether it has one.
 */
#include "testing/transferpeer/TransferPeer.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <cstring>
#include <filesystem>

#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/ui/Wnd.h"
#include "plugins/filetransfer/FTPPacket.h"
#include "plugins/filetransfer/UDPSendFileCustomFactory.h"
#include "plugins/filetransfer/UDPSendFileProxy.h"
#include "testing/imchannelhost/ChannelHost.h"

namespace transferpeer {

namespace {

constexpr UINT WM_AVIO_CHANNELEVENT = 1424;

// Digits only, because strtoul by itself would also take blanks and a sign, such as "-1". Ten
// digits at most keep the value within a 64-bit long, so the comparison with `high` sees the true
// number: "65536" fails against 65535. `out` is written even when the number is too high.
bool ReadNumber(const std::string& text, unsigned long high, unsigned long& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return false;
  out = std::strtoul(text.c_str(), nullptr, 10);
  return out <= high;
}

// The endpoint of this program's transfers: it tells where the receiver
// resumes, and keeps the data blocks after the cut from the channel.
class PeerProxy : public CUDPSendFileProxy {
 public:
  PeerProxy(unsigned int peerUin, DWORD cutAfter, TransferPeer::Print print)
      : CUDPSendFileProxy(peerUin), m_cutAfter(cutAfter), m_print(std::move(print)) {}

  void Receive(const char* data, unsigned length) override {
    if (m_cutAfter != 0) {
      // With a cut after 5, block 5 passes and block 6 is dropped, as is every later one and each
      // resend of them. Other packet types, and data that does not decode, still go through, so
      // the channel itself stays up. A cut of 0 skips the decoding.
      std::unique_ptr<FTPPacket> packet = FTPPacket::Decode(data, length);
      if (packet && packet->Type() == FTPPacket::TYPE_DATA && packet->Sequence() > m_cutAfter) return;
    }
    CUDPSendFileProxy::Receive(data, length);
  }
  void OnReceiverData(unsigned int peerUin, char* data, unsigned int len) override {
    // Looks at the packet before the base class handles it. The acknowledgement with sequence 0
    // carries the offset to resume from; the flag keeps a repeated one from printing twice. The
    // print function is called on the channel's receive thread here, so it must bear that.
    if (IsSender() && !m_resumeTold) {
      std::unique_ptr<FTPPacket> packet = FTPPacket::Decode(data, len);
      if (packet && packet->Type() == FTPPacket::TYPE_ACK && packet->Sequence() == 0) {
        m_resumeTold = true;
        m_print("resume " + std::to_string(packet->ResumeOffset()));
      }
    }
    CUDPSendFileProxy::OnReceiverData(peerUin, data, len);
  }

 private:
  const DWORD m_cutAfter;
  const TransferPeer::Print m_print;
  // Only the channel's receive thread reads and sets it.
  bool m_resumeTold = false;
};

class PeerFactory : public CUDPSendFileCustomFactory {
 public:
  PeerFactory(DWORD cutAfter, TransferPeer::Print print) : m_cutAfter(cutAfter), m_print(std::move(print)) {}
  CChannelCustom* CreateCustom(unsigned int peerUin) override { return new PeerProxy(peerUin, m_cutAfter, m_print); }

 private:
  const DWORD m_cutAfter;
  const TransferPeer::Print m_print;
};

}  // namespace

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  // Set before any check, so each early return leaves the usage text behind; only success clears
  // it. After a failure the options may be partly filled.
  error =
      "usage: transferpeer --server HOST:PORT --uin U --password P --peer V "
      "(--send FILE [--note TEXT] [--cut-after BLOCKS] | --receive PATH [--resume])";
  bool haveServer = false, haveUin = false, havePassword = false, havePeer = false, send = false, receive = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // The one option without a value, so it is handled before the check that a value follows.
    if (option == "--resume") {
      o.resume = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    unsigned long n = 0;
    if (option == "--server") {
      const size_t colon = value.rfind(':');
      if (colon == std::string::npos || !ReadNumber(value.substr(colon + 1), 65535, n) || n == 0) return false;
      o.host = value.substr(0, colon);
      o.port = static_cast<WORD>(n);
      haveServer = !o.host.empty();
    } else if (option == "--uin" && ReadNumber(value, 0xFFFFFFFFul, n)) {
      o.uin = static_cast<DWORD>(n);
      haveUin = true;
    } else if (option == "--password") {
      o.password = value;
      havePassword = true;
    } else if (option == "--peer" && ReadNumber(value, 0xFFFFFFFFul, n)) {
      o.peer = static_cast<DWORD>(n);
      havePeer = true;
    } else if (option == "--send") {
      o.file = value;
      send = true;
    } else if (option == "--receive") {
      o.file = value;
      receive = true;
    } else if (option == "--note") {
      o.note = value;
    } else if (option == "--cut-after" && ReadNumber(value, 0xFFFFFFFFul, n) && n > 0) {
      o.cutAfter = static_cast<DWORD>(n);
    } else {
      // Known options with a bad number end here too: "--uin abc" fails its own condition and
      // matches no later branch.
      return false;
    }
  }
  // `send == receive` refuses both forms at once as well as neither.
  if (!haveServer || !haveUin || !havePassword || !havePeer || send == receive || o.file.empty()) return false;
  if ((send && o.resume) || (receive && (!o.note.empty() || o.cutAfter != 0))) return false;
  o.send = send;
  error.clear();
  return true;
}

// The transfer window: owns the endpoint and reports what it is sent.
class TransferPeer::Window : public CWnd {
 public:
  explicit Window(TransferPeer& peer) : m_peer(peer) {
    OnMessage(WM_AVIO_CHANNELEVENT, [this](WPARAM code, LPARAM from) -> LRESULT {
      m_peer.OnCode(reinterpret_cast<CUDPSendFileProxy*>(from), static_cast<int>(code));
      return 0;
    });
    OnMessage(WM_TRANSFER_PROGRESS, [this](WPARAM percent, LPARAM bytes) -> LRESULT {
      m_peer.m_print("progress " + std::to_string(static_cast<unsigned long>(bytes)) + " " +
                     std::to_string(static_cast<unsigned long>(percent)));
      return 0;
    });
    // The window is needed for its handle, to which the endpoint sends its reports.
    CreateEx(0, nullptr, "transfer", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
  }
  ~Window() override { End(false); }

  // The window must hold no endpoint yet, or the earlier one would be lost without being deleted.
  // From here on End is what deletes it.
  void Own(CUDPSendFileProxy* endpoint) {
    endpoint_ = endpoint;
    endpoint->SetOwnerWindow(GetSafeHwnd());
  }
  // Disconnects (when asked) and deletes the endpoint; never from inside one
  // of its reports.
  void End(bool disconnect) {
    CUDPSendFileProxy* endpoint = endpoint_;
    if (!endpoint) return;
    // Forgotten before it is cancelled: a report that comes during the shutdown no longer matches
    // in OnCode, and a second End finds nothing to do.
    endpoint_ = nullptr;
    endpoint->Cancel();
    if (disconnect) {
      unsigned long seq = 0;
      if (CUDPChannel* channel = endpoint->GetChannel()) channel->Disconnect(seq);
    }
    delete endpoint;
  }

  CUDPSendFileProxy* endpoint_ = nullptr;

 private:
  TransferPeer& m_peer;
};

// The host finds the transfer window for the peer.
class TransferPeer::Host : public ChannelHost {
 public:
  // The link's own report lines are not this program's.
  Host(const std::string& folder, Window* window, DWORD peer)
      : ChannelHost(folder, [](const std::string&) {}), m_window(window), m_peer(peer) {}
  // Only once the window has a transfer: before it, an offer makes it one.
  HWND FindPluginWindow(std::string className, DWORD id) override {
    if (className != CUDPSendFileProxy::kServiceName || id != m_peer || !m_window->endpoint_) return nullptr;
    return m_window->GetSafeHwnd();
  }

 private:
  // Not owned; the host must be gone before the window, as the destructor of TransferPeer sees to.
  Window* m_window;
  DWORD m_peer;
};

TransferPeer::TransferPeer(Options options, Print print, std::function<void(int)> finished)
    : m_options(std::move(options)), m_print(std::move(print)), m_finished(std::move(finished)) {}

// The order matters. The hook captures `this` and goes first; the endpoint is deleted while the
// channel manager still exists; the host goes before the window it points to; the folder is
// removed last, once nothing here works in it.
TransferPeer::~TransferPeer() {
  m_limit.stop();
  m_linger.stop();
  CUDPSendFileProxy::SetIncomingWindowHook(nullptr);
  if (m_window) m_window->End(false);
  m_host.reset();
  CUDPChannelManager::Release();
  m_window.reset();
  if (!m_folder.empty()) {
    // The error_code form reports a failure instead of throwing, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
  }
}

void TransferPeer::Start() {
  std::string pattern = (std::filesystem::temp_directory_path() / "transferpeer-XXXXXX").string();
  // mkdtemp writes the unique name into `pattern` itself. The folder is remembered only on
  // success, and only then does the destructor remove it.
  if (::mkdtemp(pattern.data())) m_folder = pattern;
  m_window = std::make_unique<Window>(*this);
  m_host = std::make_unique<Host>(m_folder + "/", m_window.get(), m_options.peer);
  CUDPChannelManager& manager = CUDPChannelManager::getInstance();
  manager.SetMyUin(m_options.uin);
  manager.SetInterIP(0x7F000001);  // both clients on this machine
  manager.RegisterCustomFactory(CUDPSendFileCustomFactory::factoryName,
                                new PeerFactory(m_options.send ? m_options.cutAfter : 0, m_print));
  CUDPSendFileProxy::SetIncomingWindowHook([this](CUDPSendFileProxy* endpoint, const IMContact& contact) -> HWND {
    // Declines an offer when this side sends, when it comes from someone else, or when a transfer
    // is already held. Otherwise the endpoint is owned before the handle is returned, so that its
    // call event is recognised in OnCode.
    if (m_options.send || contact.number != m_options.peer || m_window->endpoint_) return nullptr;
    m_window->Own(endpoint);
    return m_window->GetSafeHwnd();
  });
  QObject::connect(&m_limit, &QTimer::timeout, [this] { Finish(3); });
  m_limit.setSingleShot(true);
  m_limit.start(m_options.limitSeconds * 1000);
  // Comes last because its callback relies on the window, hook and factory set up above.
  m_host->LogIn(m_options.port, m_options.uin, m_options.password, [this](int result) { OnLoggedIn(result); },
                m_options.host);
}

void TransferPeer::OnLoggedIn(int result) {
  m_print("login " + std::to_string(result));
  if (result != 0) {
    Finish(1);
    return;
  }
  // An offer is taken only from a contact: the list comes first.
  m_host->afterContactList = [this](const std::vector<DWORD>& uins) {
    for (DWORD uin : uins) {
      // Skips number 0 and contacts already known, so a repeated list adds no duplicates. The
      // printed count is that of the list received, skipped entries included.
      if (uin == 0 || m_host->findContact(uin, 0xFFFFFFFF)) continue;
      auto* contact = new NuqContact;
      contact->uin = uin;
      m_host->contacts.push_back(contact);
    }
    m_print("contacts " + std::to_string(uins.size()));
  };
  m_host->session->getContactList();
  if (!m_options.send) return;
  CUDPChannel* channel = CUDPChannelManager::getInstance().creatUDPChannel(CUDPSendFileProxy::kServiceName,
                                                                          m_options.peer, 9);
  // Yields null when there is no channel or its endpoint is of another type; both end with code 4.
  auto* endpoint = channel ? dynamic_cast<CUDPSendFileProxy*>(channel->getChannelCustom()) : nullptr;
  if (!endpoint) {
    Finish(4);
    return;
  }
  // Owned before the call starts, so even the first report has a window to go to.
  m_window->Own(endpoint);
  std::error_code ec;
  const auto size = std::filesystem::file_size(m_options.file, ec);
  endpoint->SetSendFile(m_options.file, ec ? 0 : static_cast<DWORD>(size), m_options.note);
  DWORD seq = 0;
  endpoint->StartCall(seq);
}

void TransferPeer::OnCode(CUDPSendFileProxy* endpoint, int code) {
  m_print("code " + std::to_string(code));
  // The code is printed for any endpoint, but only the owned one is acted on. The pointer is
  // merely compared, so a late message about a deleted endpoint goes no further.
  if (endpoint != m_window->endpoint_) return;
  switch (code) {
    case TRANSFER_EVENT_CALL: {
      m_print("offer " + endpoint->GetFileName() + " " + std::to_string(endpoint->GetFileSize()));
      std::error_code ec;
      // With resume, a file of 300000 bytes gives a start of 300000; a missing file sets `ec` and
      // gives 0. Without resume it is 0 as well. The save file must be set before Accept.
      const auto held = m_options.resume ? std::filesystem::file_size(m_options.file, ec) : 0;
      endpoint->SetSaveFile(m_options.file, ec ? 0 : static_cast<DWORD>(held));
      DWORD seq = 0;
      endpoint->Accept(seq);
      break;
    }
    case TRANSFER_EVENT_COMPLETE: {
      // From here on a disconnect by the peer counts as success.
      m_complete = true;
      m_print("complete");
      // The receiver answers the sender's resends until the sender has all
      // its acknowledgements and ends the channel; the sender waits a moment
      // before it does, for the receiver's engine to close the file.
      const bool send = m_options.send;
      QObject::connect(&m_linger, &QTimer::timeout, [this, send] {
        if (send) m_window->End(true);
        Finish(0);
      });
      m_linger.setSingleShot(true);
      // The sender disconnects after two seconds; the receiver normally finishes on that
      // disconnect, and its 30 seconds are only the upper bound.
      m_linger.start(send ? 2000 : 30000);
      break;
    }
    case TRANSFER_EVENT_ABORT:
      m_print("aborted " + std::to_string(endpoint->GetAbortReason()));
      // Finish deletes the endpoint, which must not happen inside its own report, so it waits for
      // the next turn of the event loop.
      QTimer::singleShot(0, [this] { Finish(4); });
      break;
    case TRANSFER_EVENT_CANCELCALL:
    case TRANSFER_EVENT_REFUSE:
    case TRANSFER_EVENT_DISCONNECT:
      if (!m_complete) m_print("ended");
      QTimer::singleShot(0, [this] { Finish(m_complete ? 0 : 4); });
      break;
    default:
      break;
  }
}

// Time limit, linger timer and channel events may all arrive here; the first one decides the exit
// code and later ones are ignored. The callback runs last, after the endpoint is gone.
void TransferPeer::Finish(int code) {
  if (m_done) return;
  m_done = true;
  m_limit.stop();
  m_linger.stop();
  if (m_window) m_window->End(false);
  if (m_finished) m_finished(code);
}

}  // namespace transferpeer
