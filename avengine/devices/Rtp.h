// The media header writers: they turn the pack header in front of a payload
// into the big-endian wire header before sending, and back after receiving,
// in place. CRtpILBC serves audio (payload type 98), CRtpXvid video (99).
//
// Stateless apart from the payload type, so one object may serve any thread;
// a sender calls WriteHeader from its pack callback, a decode-play object
// calls ReadHeader on its receiving thread. Whoever got the object from its
// factory ends it with Release.
#pragma once

#include <cstdint>

#include "avengine/devices/ObjectBase.h"
#include "avengine/pipeline/FactoryBase.h"

namespace mevo {

class IRtpBase : public IObjectBase {
 public:
  // Nothing to prepare: 0.
  virtual int Prepare(void* arg) = 0;
  // Rewrites the pack header at the start of `packet` (media-kind byte first)
  // into the wire header; the length is stored unchanged in `outLength`.
  // 0; 1 when the packet is shorter than the header (left as it is).
  virtual int WriteHeader(uint8_t* packet, int length, int unused, int* outLength) = 0;
  // The reverse of WriteHeader, on a received datagram. 0; 1 when the
  // datagram is shorter than the header (left as it is).
  virtual int ReadHeader(uint8_t* packet, int length, int unused, int* outLength) = 0;
};

class CRtpILBC : public IRtpBase {
 public:
  const char* GetName() override { return "CRtpILBC"; }
  int Prepare(void*) override { return 0; }
  int WriteHeader(uint8_t* packet, int length, int unused, int* outLength) override;
  int ReadHeader(uint8_t* packet, int length, int unused, int* outLength) override;
  virtual uint8_t GetCodecId() { return 1; }

 private:
  uint8_t m_payloadType = 98;
};

class CRtpXvid : public IRtpBase {
 public:
  const char* GetName() override { return "CRtpXvid"; }
  int Prepare(void*) override { return 0; }
  int WriteHeader(uint8_t* packet, int length, int unused, int* outLength) override;
  int ReadHeader(uint8_t* packet, int length, int unused, int* outLength) override;
  virtual uint8_t GetCodecId() { return 2; }

 private:
  uint8_t m_payloadType = 99;
};

// One static instance each, registered with the factory table while the
// engine loads.
class CRtpILBCFactory : public IRtpFactoryBase {
 public:
  const char* GetName() override { return "CRtpILBCFactory"; }
  IRtpBase* CreateInstance(int arg) override;
  int GetCodecId() override { return 1; }
  // Fills a module record (key 5, 4, 1; revision 1; "ILBC rtp"): 0.
  virtual int GetInfo(AVIOModule* module);

  static CRtpILBCFactory& Instance();
};

class CRtpXvidFactory : public IRtpFactoryBase {
 public:
  const char* GetName() override { return "CRtpXvidFactory"; }
  IRtpBase* CreateInstance(int arg) override;
  int GetCodecId() override { return 2; }
  // Fills a module record (key 5, 4, 1; revision 1; "Xvid Rtp"): 0.
  virtual int GetInfo(AVIOModule* module);

  static CRtpXvidFactory& Instance();
};

// The built-in modules' initialisation functions.
int RtpILBCModuleInit(AVIOModule* module);
int RtpXvidModuleInit(AVIOModule* module);

}  // namespace mevo
