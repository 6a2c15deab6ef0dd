// The media process: the step through which buffer pools, combiners and
// source adapters run a frame through an effect (format conversion, picture
// effects) or pass it through unchanged. Made by CreateMediaProcess, which
// keeps every live process in a process-wide registry; the owner takes it off
// again with RemoveMediaProcess and then deletes it. The effect keeps
// pointers to the owner's format records, so the owner keeps them alive as
// long as the process. Transform runs on the owner's reading thread, one
// call at a time per process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "avengine/devices/CodecBase.h"
#include "avengine/pipeline/MediaDesc.h"
#include "avengine/pipeline/MediaEffectBase.h"

namespace mevo {

class CMediaProcess;

// Where a process with an output stage would deliver; stored, not called.
typedef int (*MediaProcessOutput)(void* data, int length, CMediaProcess* process, uint8_t mediaKind, int reserved);

class IMediaProcess {
 public:
  virtual ~IMediaProcess() = default;
  virtual void* GetUserData() = 0;
  virtual int Setup(const AVIOMediaDesc* media, const AVIOMediaDesc* effect, const CodecMediaType* in,
                    const CodecMediaType* out, int option) = 0;
  virtual int ReservedA(int, int) = 0;
  virtual int ReservedB(int) = 0;
  virtual int ReservedC() = 0;
  virtual int Process(const uint8_t* data, int length, const uint8_t** out, unsigned* outLength, int reserved) = 0;
  virtual int Transform(const uint8_t* data, int length, const uint8_t** out, unsigned* outLength, int reserved) = 0;
  virtual int ReleaseOutput(uint32_t value) = 0;
  virtual int Overlay(uint8_t* picture, const uint8_t* overlay) = 0;
  virtual int SetOverlay(int a, int b, int c, int d, int e, int f, int g) = 0;
  virtual int SetFormats(const CodecMediaType* in, const CodecMediaType* out, int option) = 0;
};

class CMediaProcess : public IMediaProcess {
 public:
  // The pass-through effect id: frames go on as they came, no effect object.
  static constexpr uint8_t kPassThrough = 1;

  CMediaProcess(MediaProcessOutput output, void* userData);
  CMediaProcess(const CMediaProcess&) = delete;
  CMediaProcess& operator=(const CMediaProcess&) = delete;
  // Releases the effect.
  ~CMediaProcess() override;

  void* GetUserData() override { return m_userData; }
  // Media kind := media byte 0, effect id := effect byte 0. Pass-through, or
  // an effect already made: 0. Otherwise the factory's effect for (media
  // kind, effect id) configured with the formats and option: 0; 1 when none
  // can be made or it refuses the formats (it is then released again).
  int Setup(const AVIOMediaDesc* media, const AVIOMediaDesc* effect, const CodecMediaType* in,
            const CodecMediaType* out, int option) override;
  int ReservedA(int, int) override { return 0; }
  int ReservedB(int) override { return 0; }
  int ReservedC() override { return 0; }
  // Pass-through: *out = data, *outLength = length, 0. Otherwise the
  // effect's Process (1 without an effect); the result belongs to the effect
  // until the next call.
  int Transform(const uint8_t* data, int length, const uint8_t** out, unsigned* outLength, int reserved) override;
  // These go to the effect's operation of the same kind; 1 without an effect.
  int Process(const uint8_t* data, int length, const uint8_t** out, unsigned* outLength, int reserved) override;
  int ReleaseOutput(uint32_t value) override;
  int Overlay(uint8_t* picture, const uint8_t* overlay) override;
  int SetOverlay(int a, int b, int c, int d, int e, int f, int g) override;
  int SetFormats(const CodecMediaType* in, const CodecMediaType* out, int option) override;

  uint8_t MediaKind() const { return m_mediaKind; }
  uint8_t EffectId() const { return m_effectId; }
  IMediaEffectBase* Effect() const { return m_effect; }
  MediaProcessOutput Output() const { return m_output; }

 private:
  MediaProcessOutput m_output;
  uint8_t m_mediaKind = 13;
  uint8_t m_effectId = kPassThrough;
  void* m_userData;
  IMediaEffectBase* m_effect = nullptr;
};

// Makes a process with the callback and user data and sets it up: registered
// and returned when that succeeds, deleted and null otherwise.
CMediaProcess* CreateMediaProcess(const CodecMediaType* in, const CodecMediaType* out, const AVIOMediaDesc* media,
                                  const AVIOMediaDesc* effect, MediaProcessOutput output, void* userData,
                                  int option);
// Takes a process off the registry (its owner deletes it afterwards): 0; 1
// when it is not registered.
int RemoveMediaProcess(CMediaProcess* process);
// The number of registered processes (diagnostics and tests).
size_t MediaProcessCount();

}  // namespace mevo
