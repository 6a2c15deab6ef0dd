// The base of every service endpoint: the object a service's factory makes for
// one peer, to which the channel reports. The service owns and deletes it; its
// destructor ends and deletes the channel. It may be deleted, or let go of its
// channel, from inside any report, also on the channel's receive or timer
// thread: the channel then stops reporting before the call returns and is
// deleted once those threads have finished.
#pragma once

#include "libs/udpchannel/ICommandListener.h"

class CUDPChannel;
class CUDPChannelManager;

class CChannelCustom : public ICommandListener {
 public:
  explicit CChannelCustom(unsigned int peerUin);
  // Ends the attached channel and has the manager delete it.
  ~CChannelCustom() override;
  CChannelCustom(const CChannelCustom&) = delete;
  CChannelCustom& operator=(const CChannelCustom&) = delete;

  CUDPChannel* GetChannel() const { return m_channel; }
  unsigned int GetDestUin() const { return m_destUin; }

 protected:
  // Ends the attached channel now. A derived endpoint whose reports touch its
  // own members calls this first in its destructor: by the time this base's
  // destructor runs those members are gone, and the channel's threads could
  // still report into them.
  void ReleaseChannel();

 private:
  friend class CUDPChannelManager;
  void SetChannel(CUDPChannel* channel) { m_channel = channel; }

  CUDPChannel* m_channel = nullptr;
  unsigned int m_destUin;
};
