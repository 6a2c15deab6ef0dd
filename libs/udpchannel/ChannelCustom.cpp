/*
 * Stops the attached channel's timers and socket, hands it to the manager for deletion, and clears
 * the pointer so a second release does nothing.
 */
#include "libs/udpchannel/ChannelCustom.h"

#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"

CChannelCustom::CChannelCustom(unsigned int peerUin) : m_destUin(peerUin) {}

CChannelCustom::~CChannelCustom() { ReleaseChannel(); }

void CChannelCustom::ReleaseChannel() {
  if (m_channel != nullptr) {
    m_channel->Destroy();
    CUDPChannelManager::getInstance().deleteUDPChannel(m_channel);
    m_channel = nullptr;
  }
}
