// CIMPTPChatCustomFactory as the start-up registers it until the client's
// peer-to-peer video endpoint arrives: the factory of the service "SALLIVO",
// which refuses every peer for now. The channel manager owns it once
// registered.
#pragma once

#include "libs/udpchannel/CustomFactory.h"

constexpr const char* PTP_CHAT_SERVICE = "SALLIVO";

class CIMPTPChatCustomFactory : public CCustomFactory {
 public:
  CChannelCustom* CreateCustom(unsigned int) override { return nullptr; }
  const char* getFactoryName() override { return PTP_CHAT_SERVICE; }
};
