// The base of every capture-encode-send object (the audio and video senders,
// the device-test encoder, the video compositor). The capture framework knows
// a sender only through this class: it names the sender as the owner of the
// sources it opens and registers the sender's pools with its process manager.
// Reference counted; what happens when the count reaches 0 is the sender's.
#pragma once

#include <cstdint>

#include "avengine/pipeline/MediaDesc.h"

namespace mevo {

class CCaptureInitData;
class CCaptureBufferProcessManager;

class CCaptureEnc {
 public:
  CCaptureEnc() = default;
  CCaptureEnc(const CCaptureEnc&) = delete;
  CCaptureEnc& operator=(const CCaptureEnc&) = delete;
  virtual ~CCaptureEnc() = default;

  virtual uint8_t GetMediaKind() = 0;
  // The base only counts the user: AddRef, 0.
  virtual int Start(const int* deviceIndex);
  // The base only drops the user: DecRef, 0.
  virtual int Release();
  // Count + 1; the new count.
  virtual int AddRef();
  // Count - 1 unless it is already 0; the new count.
  virtual int DecRef();
  // The device-test encoder's set-up (request and device index).
  virtual int InitDevice(const AVIOMediaDesc* request, const uint8_t* deviceIndex) = 0;
  virtual int Init(const AVIOMediaDesc* request, const void* format, CCaptureInitData* initData, int argument) = 0;
  virtual void ReservedA() = 0;
  virtual int ReservedB() = 0;
  virtual int ReservedC(int) { return 1; }
  virtual int ReservedD(int, int, int, int) { return 1; }
  // The pools this sender reads; null for a sender that reads none.
  virtual CCaptureBufferProcessManager* GetProcessManager() { return nullptr; }
  virtual int Push() { return 0; }
  virtual int OnCapturedData(const void* data, int length, int aux, uint8_t kind, int reserved);
  // Asks the capture device about itself, answers in the three locations;
  // -1 for a sender without capture.
  virtual int QueryDevice(int* first, int* second, int* third);

  int RefCount() const { return m_refCount; }

 protected:
  int m_refCount = 0;
};

}  // namespace mevo
