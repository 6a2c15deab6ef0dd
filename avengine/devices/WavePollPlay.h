// The audio play device. CWavePollPlay is a front without state of its own:
// every owner (a decode-play object or the speaker test, told apart by an
// owner id) gets one stream in the process-wide registry, CDSSoundManager.
// A stream either plays the decoded blocks handed to it one by one, on its
// notify thread, or loops a whole WAV image, on its refill thread; either
// way through a polled CAudioPlay.
//
// An owner starts its stream once and stops it before starting it again.
#pragma once

#include <deque>
#include <mutex>

#include "avengine/devices/AVPlayBase.h"
#include "avengine/devices/AudioPlay.h"
#include "avengine/devices/Thread.h"
#include "avengine/pipeline/FactoryBase.h"

namespace mevo {

// The thread message that carries one block to a stream's notify thread
// (wParam the length, lParam the block).
constexpr UINT kPlayBlockMessage = 1075;
// The pause of the refill thread between two passes of a looped sound.
constexpr DWORD kRefillPeriodMs = 300;

class CSoundPlayStream;

class CSoundPlayStreamNotify : public CThread {
 public:
  explicit CSoundPlayStreamNotify(CSoundPlayStream& stream) : CThread(kThreadPriorityHighest), m_stream(stream) {}

 protected:
  void Run() override;

 private:
  CSoundPlayStream& m_stream;
};

class CSndPlayThread : public CThread {
 public:
  explicit CSndPlayThread(CSoundPlayStream& stream) : CThread(kThreadPriorityNormal), m_stream(stream) {}

 protected:
  void Run() override;

 private:
  CSoundPlayStream& m_stream;
};

class CSoundPlayStream {
 public:
  CSoundPlayStream() = default;
  ~CSoundPlayStream();
  CSoundPlayStream(const CSoundPlayStream&) = delete;
  CSoundPlayStream& operator=(const CSoundPlayStream&) = delete;

  // Takes the format of a kind 3 record (the codec's decode side) or opens
  // the sound of a kind 1 record; 1 for a null record, else 0.
  int SetFormat(const PlayStartRecord* record);
  // Starts the notify thread (first time only), opens the device and, for a
  // looped sound, starts the refill thread; 0.
  int Start(const PlayStartRecord* record);
  // Hands one block to the notify thread; it is released when it cannot be
  // handed on. 0.
  int PostBuffer(void* block, int length);
  // Stops and deletes the refill thread; 0.
  int StopRefill();
  // One pass of the looped sound.
  int Refill(const CThread* thread);

  CAudioPlay& Player() { return m_player; }

 private:
  friend class CSoundPlayStreamNotify;

  CSoundPlayStreamNotify* m_notify = nullptr;
  CSndPlayThread* m_refill = nullptr;
  bool m_streamMode = true;
  CAudioPlay m_player;
};

class CDSSoundManager {
 public:
  // The registry, made on first use and kept until the process ends.
  static CDSSoundManager* Instance();
  // The registry when it was made already, else null.
  static CDSSoundManager* Existing();

  // Callers serialise it with the other calls.
  int CreateStream(const PlayStartRecord* record, CSoundPlayStream** stream, int owner);
  CSoundPlayStream* FindStream(int owner);
  // 1 when the owner has no stream.
  int StartStream(const PlayStartRecord* record, int owner);
  int PostBuffer(int owner, void* block, int length);
  int StopStream(int owner);
  void RemoveStream(int owner);

 private:
  struct Entry {
    CSoundPlayStream* stream;
    int owner;
  };
  CSoundPlayStream* FindLocked(int owner);

  std::deque<Entry> m_entries;
  std::recursive_mutex m_lock;
};

class CWavePollPlay : public IAVPlayBase {
 public:
  const char* GetName() override { return "CWavePollPlay"; }
  // Makes sure the registry exists; 0.
  int Open(const void* format) override;
  int Start(const PlayStartRecord* record, int owner) override;
  int Stop(int owner) override;
  // The block becomes the stream's; 1.
  int Play(void* data, int length, int owner) override;
  void SetTarget(intptr_t target) override { m_target = target; }
  intptr_t GetTarget() override { return m_target; }
  // The output devices' names (at most 12); null when there is none.
  AVDeviceListBlock* EnumDevices() override;

 private:
  intptr_t m_target = 0;
};

class CWavePollPlayFactory : public IAudioPlayFactoryBase {
 public:
  const char* GetName() override { return "CWavePollPlayFactory"; }
  IAVPlayBase* CreateInstance(int arg) override;
  // Key 2, 2, 3, revision 2, no extra, "Wave Poll Play".
  int GetInfo(AVIOModule* module) override;
};

int WavePollPlayModuleInit(AVIOModule* module);

}  // namespace mevo
