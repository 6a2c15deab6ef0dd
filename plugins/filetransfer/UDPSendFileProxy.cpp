#include "plugins/filetransfer/UDPSendFileProxy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "include/hostadd/IMBase.h"
#include "libs/udpchannel/UDPChannel.h"
#include "platform/sys/Path.h"
#include "platform/ui/SendFlags.h"
#include "platform/ui/Wnd.h"
#include "platform/xml/Markup.h"
#include "plugins/filetransfer/FTPReceiver.h"
#include "plugins/filetransfer/FileName.h"
#include "plugins/filetransfer/IMFTP.h"

namespace {

constexpr UINT WM_AVIO_CHANNELEVENT = 1424;
// How long one try of a report from another thread waits before it looks
// whether the endpoint is being deleted.
constexpr UINT kReportTryMs = 50;

std::mutex g_hookLock;
CUDPSendFileProxy::IncomingWindowHook g_incomingWindow;

// Decimal text to an integer as the peer writes it: leading blanks, a sign,
// digits; anything else ends it (0 when there are none).
long long DecimalOf(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

void CUDPSendFileProxy::SetIncomingWindowHook(IncomingWindowHook hook) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  g_incomingWindow = std::move(hook);
}

CUDPSendFileProxy::CUDPSendFileProxy(unsigned int peerUin) : CChannelCustom(peerUin), m_eventPeer(peerUin) {}

CUDPSendFileProxy::~CUDPSendFileProxy() {
  // Reports from other threads give up waiting for the window now.
  m_stopping = true;
  m_live = false;
  // The layer's timer and the engine send through the channel: they end
  // before it does.
  StopTransfer();
  std::shared_ptr<IMFTP> engine;
  {
    std::lock_guard<std::mutex> g(m_lock);
    engine = std::move(m_engine);
  }
  if (engine) engine->Stop();
  // The channel's threads may still be inside a report; this waits for them.
  ReleaseChannel();
  // A report that made the engine just before the stop above starts it only
  // afterwards, with nothing left to stop it: it is stopped again here,
  // before the layer it reports to goes.
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_engine) engine = std::move(m_engine);
  }
  if (engine) engine->Stop();
  std::lock_guard<std::mutex> g(m_lock);
  m_layer.reset();
}

void CUDPSendFileProxy::DeleteSelf() { delete this; }

HWND CUDPSendFileProxy::ReportWindow() {
  IMBase* host = IMBase::GetIMInstance();
  return host ? host->FindPluginWindow(kServiceName, m_eventPeer.load()) : nullptr;
}

void CUDPSendFileProxy::Tell(WPARAM code) {
  if (m_stopping && !::IsUiThread()) return;
  HWND window = ReportWindow();
  if (!window) return;
  const auto self = reinterpret_cast<LPARAM>(this);
  if (::IsUiThread()) {
    ::SendMessage(window, WM_AVIO_CHANNELEVENT, code, self);
    return;
  }
  // The UI thread may be deleting this endpoint and waiting for this thread:
  // a report not yet taken is withdrawn then, one under way is waited for.
  DWORD_PTR result = 0;
  while (!m_stopping && ::IsWindow(window)) {
    if (::SendMessageTimeout(window, WM_AVIO_CHANNELEVENT, code, self, SMTO_WAITIFSTARTED, kReportTryMs, &result))
      return;
  }
}

std::string CUDPSendFileProxy::GetFileName() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_name;
}

std::string CUDPSendFileProxy::GetFilePath() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_path;
}

std::string CUDPSendFileProxy::GetNote() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_note;
}

std::string CUDPSendFileProxy::GetCallDocument() const {
  std::lock_guard<std::mutex> g(m_textLock);
  return m_callDoc;
}

// ---- From the window ---------------------------------------------------------------

void CUDPSendFileProxy::SetSendFile(const std::string& path, DWORD size, const std::string& note) {
  std::string native;
  int fd = -1;
  if (plat::NativePath(path, native)) fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  std::lock_guard<std::mutex> g(m_textLock);
  m_path = path;
  m_note = note;
  m_size = size;
  if (fd >= 0) {
    m_name = ferrovo::BareFileName(path);
    ::close(fd);
  }
}

void CUDPSendFileProxy::SetSaveFile(const std::string& path, DWORD resumeOffset) {
  {
    std::lock_guard<std::mutex> g(m_textLock);
    m_path = path;
  }
  m_resumeOffset = resumeOffset;
}

CMarkup CUDPSendFileProxy::BuildCallXml() {
  CMarkup xml("<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<CMDID/>");
  xml.FindElem("CMDID");
  xml.AddChildElem("FILENAME", GetFileName().c_str());
  xml.AddChildElem("SIZE", std::to_string(m_size.load()).c_str());
  xml.AddChildElem("MIME", "the MIME");
  xml.AddChildElem("COMMENT", GetNote().c_str());
  xml.AddChildElem("VERSION", std::to_string(kVersion).c_str());
  return xml;
}

void CUDPSendFileProxy::StartCall(DWORD& error) {
  CMarkup xml = BuildCallXml();
  m_role = 1;
  unsigned long out = 0;
  if (CUDPChannel* channel = GetChannel()) channel->Call(xml, out);
  error = static_cast<DWORD>(out);
}

void CUDPSendFileProxy::Accept(DWORD& error) {
  CMarkup xml("<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<CMDID/>");
  xml.FindElem("CMDID");
  xml.AddChildElem("VERSION", std::to_string(kVersion).c_str());
  unsigned long out = 0;
  if (CUDPChannel* channel = GetChannel()) channel->Accept(xml, out);
  error = static_cast<DWORD>(out);
}

void CUDPSendFileProxy::Cancel() {
  m_live = false;
  StopTransfer();
}

void CUDPSendFileProxy::StopTransfer() {
  std::lock_guard<std::mutex> g(m_lock);
  m_activeLayer = nullptr;
  if (m_layer) m_layer->Stop();
  if (m_engine) {
    const DWORD thread = m_engine->ThreadId();
    if (thread != 0) plat::PostThreadMessage(thread, WM_FTP_STOP);
  }
}

// ---- Channel events ------------------------------------------------------------------

void CUDPSendFileProxy::ReadCall(CMarkup& xml) {
  xml.ResetPos();
  if (!xml.FindElem("CMDID")) return;
  // Each child is looked for after the one found before it; a missing one
  // leaves its item as it was.
  std::lock_guard<std::mutex> g(m_textLock);
  m_callDoc = xml.GetDoc();
  if (xml.FindChildElem("FILENAME")) m_name = ferrovo::OfferedFileName(xml.GetChildData());
  if (xml.FindChildElem("SIZE")) m_size = static_cast<DWORD>(DecimalOf(xml.GetChildData()));
  if (xml.FindChildElem("COMMENT")) m_note = xml.GetChildData();
  if (xml.FindChildElem("VERSION")) m_peerVersion = static_cast<int>(DecimalOf(xml.GetChildData()));
}

void CUDPSendFileProxy::OnCall(unsigned int peerUin, CMarkup& xml) {
  m_eventPeer = peerUin;
  IMContact contact;
  if (IMBase* host = IMBase::GetIMInstance()) host->GetContactInfo(peerUin, &contact);
  if (!contact.isValid()) {
    unsigned long seq = 0;
    if (CUDPChannel* channel = GetChannel()) channel->FatalStatus("NOTFRIEND", seq);
    // A new endpoint nobody will own goes now, and its channel with it.
    if (!m_owner.load()) DeleteSelf();
    return;
  }
  ReadCall(xml);
  if (ReportWindow()) {
    // The offer is shown in the peer's window, which takes this endpoint
    // for it; one it did not take goes, and its channel with it.
    Tell(TRANSFER_EVENT_CALL);
    if (!m_owner.load()) DeleteSelf();
    return;
  }
  HWND window = nullptr;
  {
    IncomingWindowHook hook;
    {
      std::lock_guard<std::mutex> hold(g_hookLock);
      hook = g_incomingWindow;
    }
    if (hook) window = hook(this, contact);
  }
  if (!window) {
    DeleteSelf();
    return;
  }
  m_owner = window;
  Tell(TRANSFER_EVENT_CALL);
}

void CUDPSendFileProxy::OnCancelCall(unsigned int peerUin) {
  m_eventPeer = peerUin;
  Tell(TRANSFER_EVENT_CANCELCALL);
}

void CUDPSendFileProxy::OnRefuse(unsigned int peerUin) {
  m_eventPeer = peerUin;
  Tell(TRANSFER_EVENT_REFUSE);
}

void CUDPSendFileProxy::OnAccept(unsigned int peerUin, CMarkup& xml) {
  m_eventPeer = peerUin;
  xml.ResetPos();
  if (xml.FindElem("CMDID") && xml.FindChildElem("VERSION"))
    m_peerVersion = static_cast<int>(DecimalOf(xml.GetChildData()));
  Tell(TRANSFER_EVENT_ACCEPT);
}

std::unique_ptr<FTPReceiver> CUDPSendFileProxy::MakeLayer(int role, DWORD resumeOffset) {
  return std::make_unique<FTPReceiver>(role, this, resumeOffset);
}

std::shared_ptr<IMFTP> CUDPSendFileProxy::MakeEngine(const std::string& path, int role, FTPObserver* observer,
                                                     DWORD resumeOffset) {
  return std::make_shared<IMFTP>(path, role, observer, resumeOffset);
}

void CUDPSendFileProxy::OnEstablished(unsigned int peerUin) {
  m_eventPeer = peerUin;
  Tell(TRANSFER_EVENT_ESTABLISHED);
  // An older peer gets no transfer packet; the channel stays open and idle
  // until one side closes it.
  if (m_peerVersion.load() < kVersion) return;
  std::shared_ptr<IMFTP> engine;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Once only, and not after the window cancelled or the channel ended.
    if (m_layer || !m_live.load()) return;
    const int role = m_role.load() == 1 ? FTPReceiver::ROLE_SENDER : FTPReceiver::ROLE_RECEIVER;
    const DWORD offset = m_resumeOffset.load();
    m_layer = MakeLayer(role, offset);
    m_engine = MakeEngine(GetFilePath(), role, m_layer.get(), offset);
    m_layer->SetLowerReceiver(this);
    m_layer->SetUpperReceiver(m_engine.get());
    m_engine->SetLowerReceiver(m_layer.get());
    m_activeLayer = m_layer.get();
    engine = m_engine;
  }
  engine->Start();
}

void CUDPSendFileProxy::OnReceiverData(unsigned int peerUin, char* data, unsigned int len) {
  m_eventPeer = peerUin;
  if (m_peerVersion.load() < kVersion) return;
  // The layer lives until the endpoint is deleted, which first ends the
  // channel and waits for this thread's report.
  if (FTPReceiver* layer = m_activeLayer.load()) layer->OnPeerData(data, len);
}

void CUDPSendFileProxy::OnDisconnect(unsigned int peerUin) {
  m_eventPeer = peerUin;
  {
    // A sender is done once this side holds every block, and may end the
    // channel at once: the engine writes the rest and the window hears of
    // the file's completion, or of its failure, rather than of a broken
    // connection.
    std::lock_guard<std::mutex> g(m_lock);
    if (m_layer && m_role.load() != 1 && m_live.load() && m_layer->HoldsWholeFile()) return;
  }
  m_live = false;
  StopTransfer();
  // Not under the endpoint's lock: the window may cancel while it handles
  // the report.
  Tell(TRANSFER_EVENT_DISCONNECT);
}

void CUDPSendFileProxy::OnStatus(unsigned int peerUin, CMarkup&) {
  m_eventPeer = peerUin;
  Tell(TRANSFER_EVENT_STATUS);
}

void CUDPSendFileProxy::OnFatalStatus(unsigned int peerUin, const char*) {
  m_eventPeer = peerUin;
  Tell(TRANSFER_EVENT_FATALSTATUS);
}

// ---- The layer ---------------------------------------------------------------------

void CUDPSendFileProxy::Receive(const char* data, unsigned length) {
  CUDPChannel* channel = GetChannel();
  if (!channel || length > FTPPacket::MAX_BYTES) return;
  char copy[FTPPacket::MAX_BYTES];
  std::memcpy(copy, data, length);
  channel->SendData(copy, length);
}

void CUDPSendFileProxy::OnProgress(unsigned bytesDone, unsigned percent) {
  m_progressBytes = bytesDone;
  m_progressPercent = percent;
  if (!m_live.load()) return;
  if (HWND window = ReportWindow()) ::PostMessage(window, WM_TRANSFER_PROGRESS, percent, bytesDone);
}

void CUDPSendFileProxy::OnAbort(WORD reason) {
  if (!m_live.load()) return;
  m_abortReason = reason;
  unsigned long seq = 0;
  if (CUDPChannel* channel = GetChannel()) channel->Disconnect(seq);
  Tell(TRANSFER_EVENT_ABORT);
}

void CUDPSendFileProxy::OnComplete() {
  if (!m_live.load()) return;
  Tell(TRANSFER_EVENT_COMPLETE);
}
