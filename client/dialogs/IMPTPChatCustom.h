// The client's peer-to-peer audio/video service "SALLIVO" on the UDP channel
// library. When a peer calls for the service the channel library asks the
// factory for one endpoint per peer. The endpoint answers by itself when the
// caller asks for it (and is a contact) and reports every channel event to the
// plug-in window registered with the host as "SALLIVO"; the media, the worker
// and the reports are the shared peer link's. It never calls.
//
// Ownership: whoever takes the endpoint from a 1424 report and ends the link
// deletes it. An endpoint whose link ended while no window took the report is
// deleted by the factory on the UI thread; those left at exit go with
// CIMPTPChatCustomFactory::DeleteEndpoints.
#pragma once

#include "libs/avdevices/PeerMediaLink.h"
#include "libs/udpchannel/CustomFactory.h"

class CIMPTPChatCustom : public CPeerMediaLink {
 public:
  CIMPTPChatCustom(unsigned int peerUin, unsigned int audioQuality);
  ~CIMPTPChatCustom() override;

  // Sends the answer document with the channel's Accept; link state 1.
  void AcceptPeer(unsigned long& seqOut, int autoLink);

  void OnCall(unsigned int peerUin, CMarkup& xml) override;
  // Starts the codecs and the worker, code 5.
  void OnEstablished(unsigned int peerUin) override;

 protected:
  HWND ReportWindow() override;
  void OnUnreported(WPARAM code) override;
};

class CIMPTPChatCustomFactory : public CCustomFactory {
 public:
  static constexpr const char* kServiceName = "SALLIVO";
  static constexpr unsigned int kAudioQuality = 9;

  CChannelCustom* CreateCustom(unsigned int peerUin) override;
  const char* getFactoryName() override { return kServiceName; }

  // Deletes every endpoint the factory made that nobody deleted yet (at exit,
  // before the channel manager goes).
  static void DeleteEndpoints();
  // Endpoints made by the factory and still alive.
  static size_t EndpointCount();
};
