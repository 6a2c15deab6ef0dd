/*
 * Makes a new endpoint per call, or null when memory runs out.
 */
#include "plugins/filetransfer/UDPSendFileCustomFactory.h"

#include <new>

#include "plugins/filetransfer/UDPSendFileProxy.h"

CChannelCustom* CUDPSendFileCustomFactory::CreateCustom(unsigned int peerUin) {
  return new (std::nothrow) CUDPSendFileProxy(peerUin);
}
