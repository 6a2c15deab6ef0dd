// The channel library's factory of call endpoints for the service "IPVOICE":
// registered once by the plug-in, asked for an endpoint for every call, made
// here or coming in. The manager owns the factory; the endpoints belong to
// their call windows (or delete themselves, see CAVIOCustom).
#pragma once

#include "libs/udpchannel/CustomFactory.h"

class CAVIOCustomFactory : public CCustomFactory {
 public:
  static constexpr const char* factoryName = "IPVOICE";
  CChannelCustom* CreateCustom(unsigned int peerUin) override;
  const char* getFactoryName() override { return factoryName; }
};
