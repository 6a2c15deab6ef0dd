#include "client/dialogs/IMPTPChatCustom.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <map>
#include <new>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/udpchannel/UDPChannel.h"
#include "platform/xml/Markup.h"

namespace {

// The endpoints the factory made and nobody deleted yet, each with a number
// of its own so that a deletion posted for one never takes a later endpoint
// that got the same address.
struct Keeper {
  std::mutex lock;
  std::map<CIMPTPChatCustom*, uint64_t> alive;
  uint64_t next = 1;
};

Keeper& Endpoints() {
  static Keeper* keeper = new Keeper;  // outlives every endpoint, also at exit
  return *keeper;
}

void Forget(CIMPTPChatCustom* endpoint) {
  Keeper& k = Endpoints();
  std::lock_guard<std::mutex> hold(k.lock);
  k.alive.erase(endpoint);
}

// Deletes a factory-made endpoint later on the UI thread, never inside the
// report that ended its link.
void DeleteLater(CIMPTPChatCustom* endpoint) {
  Keeper& k = Endpoints();
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> hold(k.lock);
    auto it = k.alive.find(endpoint);
    if (it == k.alive.end()) return;
    id = it->second;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // left to DeleteEndpoints
  QMetaObject::invokeMethod(
      app,
      [endpoint, id] {
        Keeper& keeper = Endpoints();
        {
          std::lock_guard<std::mutex> hold(keeper.lock);
          auto it = keeper.alive.find(endpoint);
          if (it == keeper.alive.end() || it->second != id) return;
          keeper.alive.erase(it);
        }
        delete endpoint;
      },
      Qt::QueuedConnection);
}

bool IsEnding(WPARAM code) {
  return code == PTP_EVENT_CANCELLED || code == PTP_EVENT_REFUSED || code == PTP_EVENT_DISCONNECTED ||
         code == PTP_EVENT_FATAL;
}

}  // namespace

// ---- Factory -------------------------------------------------------------------

CChannelCustom* CIMPTPChatCustomFactory::CreateCustom(unsigned int peerUin) {
  auto* endpoint = new (std::nothrow) CIMPTPChatCustom(peerUin, kAudioQuality);
  if (!endpoint) return nullptr;
  Keeper& k = Endpoints();
  std::lock_guard<std::mutex> hold(k.lock);
  k.alive[endpoint] = k.next++;
  return endpoint;
}

void CIMPTPChatCustomFactory::DeleteEndpoints() {
  std::vector<CIMPTPChatCustom*> left;
  {
    Keeper& k = Endpoints();
    std::lock_guard<std::mutex> hold(k.lock);
    for (const auto& entry : k.alive) left.push_back(entry.first);
    k.alive.clear();
  }
  for (CIMPTPChatCustom* endpoint : left) delete endpoint;
}

size_t CIMPTPChatCustomFactory::EndpointCount() {
  Keeper& k = Endpoints();
  std::lock_guard<std::mutex> hold(k.lock);
  return k.alive.size();
}

// ---- Endpoint ------------------------------------------------------------------

CIMPTPChatCustom::CIMPTPChatCustom(unsigned int peerUin, unsigned int audioQuality)
    : CPeerMediaLink(peerUin, audioQuality) {}

CIMPTPChatCustom::~CIMPTPChatCustom() {
  // Off the devices' list before its parts go: their threads hand it frames.
  LeaveDevices();
  Forget(this);
  EndLink();
}

HWND CIMPTPChatCustom::ReportWindow() {
  IMBase* host = IMBase::GetIMInstance();
  return host ? host->FindPluginWindow(CIMPTPChatCustomFactory::kServiceName, 0) : nullptr;
}

void CIMPTPChatCustom::OnUnreported(WPARAM code) {
  // Nobody took the report: nobody else will delete an ended endpoint.
  if (IsEnding(code)) DeleteLater(this);
}

void CIMPTPChatCustom::AcceptPeer(unsigned long& seqOut, int autoLink) {
  CMarkup xml = NewDocument();
  xml.AddChildElem("VIDEOSIZE", "1");
  xml.AddChildElem("AUTOLINK", autoLink);
  if (CUDPChannel* channel = GetChannel()) channel->Accept(xml, seqOut);
  m_linkState = kAnswered;
}

void CIMPTPChatCustom::OnCall(unsigned int peerUin, CMarkup& xml) {
  m_eventPeer = peerUin;
  const CallChildren call = ReadCall(xml, false);
  SetNote(call.note);
  if (call.hasVideoSize) m_CodecMgr.SetVideoSize(call.videoSize);
  if (call.autoLink == 0) return;
  // Answering by itself opens the user's microphone and camera to the
  // caller: only a contact gets that.
  IMBase* host = IMBase::GetIMInstance();
  IMContact contact;
  if (host) host->GetContactInfo(peerUin, &contact);
  if (!contact.isValid()) return;
  unsigned long seq = 0;
  AcceptPeer(seq, 1);
  Notify(PTP_EVENT_ANSWERED);
}

void CIMPTPChatCustom::OnEstablished(unsigned int peerUin) {
  m_eventPeer = peerUin;
  m_linkState = kEstablished;
  m_CodecMgr.SetVideoSize(1);
  SetAudioCodec("SPEEXSTEREO", nullptr);
  InitCodec(m_audioQuality);
  Notify(PTP_EVENT_ESTABLISHED);
  StartWorker();
}
