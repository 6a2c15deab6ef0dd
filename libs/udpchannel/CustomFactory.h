// A service's factory of endpoints, registered with the manager under the
// service's name. The service creates it with new and hands it over at
// registration; from then on the manager owns and deletes it.
#pragma once

class CChannelCustom;

class CCustomFactory {
 public:
  CCustomFactory();
  virtual ~CCustomFactory();
  CCustomFactory(const CCustomFactory&) = delete;
  CCustomFactory& operator=(const CCustomFactory&) = delete;

  // A new endpoint of the service for `peerUin`, owned by the service; null
  // when the service refuses the peer.
  virtual CChannelCustom* CreateCustom(unsigned int peerUin) = 0;
  // The service's name (the manager uses the name given at registration).
  virtual const char* getFactoryName() = 0;
};
