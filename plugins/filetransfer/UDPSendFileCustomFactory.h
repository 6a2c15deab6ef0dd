// The channel library's factory of transfer endpoints for the service
// "UDPSendFile": registered once by the plug-in, asked for an endpoint for
// every transfer, sent or offered. The manager owns the factory; the
// endpoints belong to their transfer windows (or delete themselves, see
// CUDPSendFileProxy).
#pragma once

#include "libs/udpchannel/CustomFactory.h"

class CUDPSendFileCustomFactory : public CCustomFactory {
 public:
  static constexpr const char* factoryName = "UDPSendFile";
  CChannelCustom* CreateCustom(unsigned int peerUin) override;
  const char* getFactoryName() override { return factoryName; }
};
