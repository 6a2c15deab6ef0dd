/*
 * Makes a call endpoint; when memory for it runs out, returns null.
 */
#include "plugins/call/AVIOCustomFactory.h"

#include <new>

#include "plugins/call/AVIOCustom.h"

CChannelCustom* CAVIOCustomFactory::CreateCustom(unsigned int peerUin) {
  return new (std::nothrow) CAVIOCustom(peerUin);
}
