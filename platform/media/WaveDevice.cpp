// The open wave devices: a table of handles, and per device the queue of the
// caller's buffers and the worker thread that moves audio between them and the
// backend's stream.
#include <atomic>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/Tick.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundLog.h"
#include "platform/media/Wave.h"
#include "platform/sys/Thread.h"

namespace plat::media {
namespace {

// Longest a worker waits on the device at a time, and while idle: bounds how
// long a reset or close waits for it. A paced device sleeps until a whole
// buffer is due; the engine's blocks (20 and 30 ms of sound) fit in one wait,
// so the worker wakes once per block rather than twice.
constexpr DWORD kTransferWaitMs = 40;
constexpr auto kIdleWait = std::chrono::milliseconds(50);
constexpr auto kResetWait = std::chrono::milliseconds(3000);
constexpr DWORD kJoinMs = 3000;
constexpr DWORD kMaxRate = 1000000;

// The caller may poll a queued buffer's flags while the worker sets them.
void ChangeFlags(WAVEHDR* hdr, DWORD set, DWORD clear) {
  // The load and the store are two steps, so this relies on one thread writing a header's flags at
  // a time. `clear` is applied before `set`, so a bit named in both ends up set.
  std::atomic_ref<DWORD> flags(hdr->dwFlags);
  flags.store((flags.load(std::memory_order_relaxed) & ~clear) | set, std::memory_order_release);
}
// The acquire pairs with the release in ChangeFlags: a caller that sees WHDR_DONE here also sees
// the audio bytes and dwBytesRecorded written before it.
DWORD ReadFlags(WAVEHDR* hdr) { return std::atomic_ref<DWORD>(hdr->dwFlags).load(std::memory_order_acquire); }

// One open device. Created by the open call, kept in the handle table until
// closed; the worker thread it starts ends before it is freed.
class WaveDevice : public std::enable_shared_from_this<WaveDevice> {
 public:
  WaveDevice(Direction dir, const PcmFormat& format, DWORD callbackThread, std::shared_ptr<SoundBackend> backend,
             std::unique_ptr<SoundStream> stream)
      : m_dir(dir),
        m_block(format.BlockAlign()),
        m_thread(callbackThread),
        m_backend(std::move(backend)),
        m_stream(std::move(stream)) {
    // Capture without a buffer still drains the device, 20 ms at a time.
    const size_t frames = format.rate / 50 > 0 ? format.rate / 50 : 1;
    // At 16000 Hz, stereo, 16 bits this is 320 frames of 4 bytes, so 1280 bytes; a rate below 50
    // Hz still gets one frame. Playback leaves it empty, because Run() then transfers only from a
    // queued buffer.
    if (m_dir == Direction::kIn) m_scratch.resize(frames * m_block);
  }

  Direction dir() const { return m_dir; }

  // The handle is stored before the thread starts, since the worker's messages carry it. The
  // thread holds a bare `this`, so the device must outlive Run(); Close() sees to that by joining,
  // or by keeping the device for good.
  bool Launch(uintptr_t handle) {
    m_handle = handle;
    return m_worker.Start([this] { Run(); });
  }

  // Posts to the thread named at open, with the handle in wParam and the buffer, or null for open
  // and close, in lParam. Thread id 0 means that the caller asked for no messages.
  void Notify(UINT message, WAVEHDR* hdr) {
    if (m_thread != 0) {
      plat::PostThreadMessage(m_thread, message, static_cast<WPARAM>(m_handle), reinterpret_cast<LPARAM>(hdr));
    }
  }

  // Runs on the caller's thread and only queues; the worker does the transfer. Once the device is
  // closing or has failed nothing may enter the queue, because no worker pass would ever finish
  // the buffer.
  MMRESULT Add(WAVEHDR* hdr) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closing) return MMSYSERR_INVALHANDLE;
    if (m_failed) return MMSYSERR_NODRIVER;
    if (m_dir == Direction::kIn) hdr->dwBytesRecorded = 0;
    ChangeFlags(hdr, WHDR_INQUEUE, WHDR_DONE);
    if (m_dir == Direction::kOut && m_queue.empty()) {
      // Playback ran dry: the device starts again from now.
      m_restart = true;
      // Taken here and not in the worker, so the time the worker needs to wake does not shift the
      // moment playback restarts from.
      m_restartTick = plat::TickCount();
    }
    m_queue.push_back(hdr);
    m_wake.notify_all();
    return MMSYSERR_NOERROR;
  }

  // A second start before a reset changes nothing, so the stream is not restarted in the middle of
  // a capture. Buffers may be queued before or after this call.
  MMRESULT Start() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closing) return MMSYSERR_INVALHANDLE;
    if (m_failed) return MMSYSERR_NODRIVER;
    if (!m_started) {
      m_started = true;
      m_restart = true;
      m_restartTick = plat::TickCount();
      m_wake.notify_all();
    }
    return MMSYSERR_NOERROR;
  }

  // The worker returns the buffers, so none is returned while it fills one.
  MMRESULT Reset() {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_closing) return MMSYSERR_INVALHANDLE;
    // Each caller waits for its own number. With m_resetsDone at 1 and two callers holding tickets
    // 2 and 3, one worker pass sets it to 3 and releases both. After a timeout the request stays
    // counted, so a worker that comes back still carries it out.
    const unsigned ticket = ++m_resetRequests;
    m_wake.notify_all();
    if (!m_resetDone.wait_for(lock, kResetWait, [&] { return m_resetsDone >= ticket; })) {
      SoundLog("sound device did not answer a reset in time");
      return MMSYSERR_ERROR;
    }
    return MMSYSERR_NOERROR;
  }

  // Refuses while buffers are queued, so a caller with work outstanding must reset first. The
  // empty check and m_closing are handled under one lock, so no Add() can slip a buffer in between
  // them.
  MMRESULT Close() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_closing) return MMSYSERR_INVALHANDLE;
      if (!m_queue.empty()) return WAVERR_STILLPLAYING;
      m_closing = true;
      m_quit = true;
      m_wake.notify_all();
    }
    // Joined without the lock, which Run() needs to take again before it can see m_quit and leave.
    if (!m_worker.Join(kJoinMs)) {
      // Never killed: it runs on, and this device stays alive for it.
      SoundLog("sound device worker did not end; left running");
      m_worker.Detach();
      // This reference is never released on purpose: the table drops its own after the close, and
      // the running worker still uses the members.
      new std::shared_ptr<WaveDevice>(shared_from_this());
    } else {
      // The worker has ended, so nothing else touches the stream; the device end is freed before
      // the close message goes out.
      m_stream.reset();
    }
    Notify(m_dir == Direction::kIn ? MM_WIM_CLOSE : MM_WOM_CLOSE, nullptr);
    return MMSYSERR_NOERROR;
  }

 private:
  // The worker loop. It holds m_lock except during waits and Transfer(), and each pass looks at
  // the state afresh in a fixed order: reset, failure, restart, idle, then one transfer. Resets
  // come before the failure check, so a failed device still answers them.
  void Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    const bool capture = m_dir == Direction::kIn;
    while (!m_quit) {
      if (m_resetsDone != m_resetRequests) {
        ReturnAll();
        if (!m_failed) m_stream->Stop();
        m_started = false;
        m_restart = false;
        // Set only after the buffers are back and the stream has stopped, because a waiting
        // Reset() returns as soon as it sees this. It also covers requests that arrived together.
        m_resetsDone = m_resetRequests;
        m_resetDone.notify_all();
        continue;
      }
      if (m_failed) {
        // No predicate is needed: the loop tests everything again, so a spurious or timed-out wake
        // costs just one extra pass.
        m_wake.wait_for(lock, kIdleWait);
        continue;
      }
      if (m_restart) {
        m_restart = false;
        m_stream->Restart(m_restartTick);
      }
      // Capture runs from start to reset even with no buffer queued, while playback has nothing to
      // do without one.
      if (capture ? !m_started : m_queue.empty()) {
        m_wake.wait_for(lock, kIdleWait);
        continue;
      }
      WAVEHDR* head = m_queue.empty() ? nullptr : m_queue.front();
      // Without a queued buffer, which here means capture, the sound goes to the scratch area and
      // is dropped, so the device does not back up while the caller is late.
      BYTE* target = m_scratch.data();
      size_t room = m_scratch.size();
      if (head != nullptr) {
        const size_t done = capture ? head->dwBytesRecorded : m_headPos;
        // Rounded down to whole blocks. With 4-byte blocks, a 1283-byte buffer offers 1280 bytes
        // at first. A buffer shorter than one block, or of length zero, gives 0 and is returned at
        // once instead of asking for an empty transfer.
        room = (head->dwBufferLength - done) / m_block * m_block;
        if (room == 0) {
          Complete(head);
          continue;
        }
        target = reinterpret_cast<BYTE*>(head->lpData) + done;
      }
      // Only this thread takes buffers off the queue, so `head` stays queued
      // while the lock is released.
      lock.unlock();
      // Called unlocked so that Add(), Reset() and Close() are not held up by the device. A result
      // below zero means failure; a short count is fine, as the next pass carries on from there.
      const long moved = m_stream->Transfer(target, room, kTransferWaitMs);
      lock.lock();
      if (moved < 0) {
        SoundLog(capture ? "sound capture device failed" : "sound playback device failed");
        // Permanent for this handle: nothing clears it, and later Add() and Start() calls get
        // MMSYSERR_NODRIVER. Returning the queue lets the caller still close the device.
        m_failed = true;
        ReturnAll();
        continue;
      }
      if (head != nullptr) {
        if (capture) {
          head->dwBytesRecorded += static_cast<DWORD>(moved);
        } else {
          m_headPos += static_cast<size_t>(moved);
        }
        const size_t done = capture ? head->dwBytesRecorded : m_headPos;
        // Fewer bytes left than one block can never be filled, so the 1283-byte buffer is finished
        // at 1280.
        if (head->dwBufferLength - done < m_block) Complete(head);
      }
    }
  }

  // Lock held. The buffer leaves the queue done, with what it holds.
  void Complete(WAVEHDR* hdr) {
    // Off the queue first, then the flags, then the message, so whoever receives the message finds
    // WHDR_DONE set and may queue the buffer again. After Notify() the header belongs to the
    // caller and is not touched.
    m_queue.pop_front();
    m_headPos = 0;
    ChangeFlags(hdr, WHDR_DONE, WHDR_INQUEUE);
    Notify(m_dir == Direction::kIn ? MM_WIM_DATA : MM_WOM_DONE, hdr);
  }

  // Needs the lock held, as Complete() does. Buffers go back in the order they were queued, partly
  // filled or unplayed ones included.
  void ReturnAll() {
    while (!m_queue.empty()) Complete(m_queue.front());
  }

  const Direction m_dir;
  // Bytes in one frame, all channels together; transfers are asked for in multiples of it.
  const size_t m_block;
  const DWORD m_thread;
  uintptr_t m_handle = 0;
  std::shared_ptr<SoundBackend> m_backend;  // kept while its stream lives
  std::unique_ptr<SoundStream> m_stream;
  std::vector<BYTE> m_scratch;

  // Guards the queue and all the state below it that the caller's threads share with the worker.
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_resetDone;
  std::deque<WAVEHDR*> m_queue;
  size_t m_headPos = 0;  // playback: bytes of the first buffer already taken
  bool m_started = false;
  bool m_restart = false;
  DWORD m_restartTick = 0;
  // Set by the worker after a failed transfer; a reset does not clear it.
  bool m_failed = false;
  bool m_closing = false;
  bool m_quit = false;
  unsigned m_resetRequests = 0;
  unsigned m_resetsDone = 0;

  plat::Thread m_worker;
};

struct Table {
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<WaveDevice>> devices;
  // Starts at 1 because 0 is the null handle that a failed open gives back.
  uintptr_t next = 1;  // never reused, so a stale handle finds nothing
};

Table& TheTable() {
  static auto* table = new Table;  // a device may be closed during exit
  return *table;
}

// A handle of the other direction counts as unknown, so a capture handle passed to a playback call
// gets MMSYSERR_INVALHANDLE. The returned reference keeps the device alive after the table lock is
// dropped, even if another thread closes it meanwhile.
std::shared_ptr<WaveDevice> Find(uintptr_t handle, Direction dir) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.devices.find(handle);
  if (it == table.devices.end() || it->second->dir() != dir) return nullptr;
  return it->second;
}

// Checks flags, then pointers, then the format, then the device, so the first problem in that
// order decides the error code. Only after a real stream is open does it build the device, start
// its worker and publish the handle.
MMRESULT OpenDevice(Direction dir, uintptr_t* handle, UINT device, LPCWAVEFORMATEX wfx, DWORD_PTR callback,
                    DWORD flags) {
  if (handle != nullptr) *handle = 0;
  if (flags & ~(CALLBACK_TYPEMASK | WAVE_FORMAT_QUERY)) return MMSYSERR_INVALFLAG;
  const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
  const DWORD kind = flags & CALLBACK_TYPEMASK;
  if (kind == CALLBACK_WINDOW || kind == CALLBACK_FUNCTION || kind == CALLBACK_EVENT) return MMSYSERR_NOTSUPPORTED;
  if (kind != CALLBACK_NULL && kind != CALLBACK_THREAD) return MMSYSERR_INVALFLAG;
  // A format query opens nothing, so it may come without a place for the handle.
  if (wfx == nullptr || (!query && handle == nullptr)) return MMSYSERR_INVALPARAM;
  if (kind == CALLBACK_THREAD && (callback == 0 || callback > 0xFFFFFFFFu)) return MMSYSERR_INVALPARAM;
  if (wfx->wFormatTag != WAVE_FORMAT_PCM || wfx->nChannels < 1 || wfx->nChannels > 2 ||
      (wfx->wBitsPerSample != 8 && wfx->wBitsPerSample != 16) || wfx->nSamplesPerSec == 0 ||
      wfx->nSamplesPerSec > kMaxRate) {
    return WAVERR_BADFORMAT;
  }
  const PcmFormat format{wfx->nChannels, wfx->nSamplesPerSec, wfx->wBitsPerSample};

  std::shared_ptr<SoundBackend> backend = CurrentSoundBackend();
  if (!backend) return MMSYSERR_NODRIVER;
  const UINT count = backend->Count(dir);
  // Tested before the index check, since WAVE_MAPPER is no index and would fail it. With no
  // devices the mapper gives MMSYSERR_NODRIVER, while device 0 gives MMSYSERR_BADDEVICEID.
  if (device == WAVE_MAPPER) {
    if (count == 0) return MMSYSERR_NODRIVER;
  } else if (device >= count) {
    return MMSYSERR_BADDEVICEID;
  }
  std::unique_ptr<SoundStream> stream;
  const MMRESULT opened = backend->Open(dir, device, format, query, stream);
  if (opened != MMSYSERR_NOERROR || query) return opened;
  if (!stream) return MMSYSERR_ERROR;

  const DWORD thread = kind == CALLBACK_THREAD ? static_cast<DWORD>(callback) : 0;
  auto dev = std::make_shared<WaveDevice>(dir, format, thread, std::move(backend), std::move(stream));
  Table& table = TheTable();
  uintptr_t id = 0;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    id = table.next++;
  }
  if (!dev->Launch(id)) return MMSYSERR_NOMEM;
  // Posted before the table holds the device: no buffer can be queued by handle yet, so the open
  // message comes ahead of any data message.
  dev->Notify(dir == Direction::kIn ? MM_WIM_OPEN : MM_WOM_OPEN, nullptr);
  {
    std::lock_guard<std::mutex> guard(table.lock);
    table.devices[id] = dev;
  }
  *handle = id;
  return MMSYSERR_NOERROR;
}

MMRESULT Prepare(Direction dir, uintptr_t handle, WAVEHDR* hdr, UINT size) {
  if (!Find(handle, dir)) return MMSYSERR_INVALHANDLE;
  if (hdr == nullptr || size < sizeof(WAVEHDR) || (hdr->lpData == nullptr && hdr->dwBufferLength != 0)) {
    return MMSYSERR_INVALPARAM;
  }
  // The worker owns a queued header, so its flags must not be changed from here.
  if (ReadFlags(hdr) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  ChangeFlags(hdr, WHDR_PREPARED, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT Unprepare(Direction dir, uintptr_t handle, WAVEHDR* hdr, UINT size) {
  if (!Find(handle, dir)) return MMSYSERR_INVALHANDLE;
  if (hdr == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (ReadFlags(hdr) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  ChangeFlags(hdr, 0, WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT Queue(Direction dir, uintptr_t handle, WAVEHDR* hdr, UINT size) {
  std::shared_ptr<WaveDevice> dev = Find(handle, dir);
  if (!dev) return MMSYSERR_INVALHANDLE;
  if (hdr == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  const DWORD flags = ReadFlags(hdr);
  // Complete() leaves WHDR_PREPARED alone, so a returned buffer can be queued again without a new
  // prepare.
  if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  return dev->Add(hdr);
}

MMRESULT Start(Direction dir, uintptr_t handle) {
  std::shared_ptr<WaveDevice> dev = Find(handle, dir);
  return dev ? dev->Start() : MMSYSERR_INVALHANDLE;
}

MMRESULT Reset(Direction dir, uintptr_t handle) {
  std::shared_ptr<WaveDevice> dev = Find(handle, dir);
  return dev ? dev->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT Close(Direction dir, uintptr_t handle) {
  std::shared_ptr<WaveDevice> dev = Find(handle, dir);
  if (!dev) return MMSYSERR_INVALHANDLE;
  // Done without the table lock, as the join may take up to 3 s and would block calls on every
  // other device. A second close in that time still finds the entry but is turned away by
  // m_closing.
  const MMRESULT result = dev->Close();
  if (result == MMSYSERR_NOERROR) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.devices.erase(handle);
  }
  return result;
}

// A handle is the table's number in pointer clothing; it is never dereferenced.
uintptr_t In(HWAVEIN h) { return reinterpret_cast<uintptr_t>(h); }
uintptr_t Out(HWAVEOUT h) { return reinterpret_cast<uintptr_t>(h); }

}  // namespace
}  // namespace plat::media

using plat::media::Direction;
namespace pm = plat::media;

MMRESULT waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR,
                    DWORD fdwOpen) {
  uintptr_t id = 0;
  const MMRESULT result = pm::OpenDevice(Direction::kIn, phwi ? &id : nullptr, uDeviceID, pwfx, dwCallback, fdwOpen);
  // Written on failure and for queries too, so the caller then holds a null handle rather than an
  // old value.
  if (phwi != nullptr) *phwi = reinterpret_cast<HWAVEIN>(id);
  return result;
}
MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
  return pm::Prepare(Direction::kIn, pm::In(hwi), pwh, cbwh);
}
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
  return pm::Unprepare(Direction::kIn, pm::In(hwi), pwh, cbwh);
}
MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
  return pm::Queue(Direction::kIn, pm::In(hwi), pwh, cbwh);
}
MMRESULT waveInStart(HWAVEIN hwi) { return pm::Start(Direction::kIn, pm::In(hwi)); }
MMRESULT waveInReset(HWAVEIN hwi) { return pm::Reset(Direction::kIn, pm::In(hwi)); }
MMRESULT waveInClose(HWAVEIN hwi) { return pm::Close(Direction::kIn, pm::In(hwi)); }

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR,
                     DWORD fdwOpen) {
  uintptr_t id = 0;
  const MMRESULT result = pm::OpenDevice(Direction::kOut, phwo ? &id : nullptr, uDeviceID, pwfx, dwCallback, fdwOpen);
  if (phwo != nullptr) *phwo = reinterpret_cast<HWAVEOUT>(id);
  return result;
}
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  return pm::Prepare(Direction::kOut, pm::Out(hwo), pwh, cbwh);
}
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  return pm::Unprepare(Direction::kOut, pm::Out(hwo), pwh, cbwh);
}
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  return pm::Queue(Direction::kOut, pm::Out(hwo), pwh, cbwh);
}
MMRESULT waveOutReset(HWAVEOUT hwo) { return pm::Reset(Direction::kOut, pm::Out(hwo)); }
MMRESULT waveOutClose(HWAVEOUT hwo) { return pm::Close(Direction::kOut, pm::Out(hwo)); }

MMRESULT waveOutGetErrorText(MMRESULT mmrError, LPSTR pszText, UINT cchText) {
  // A zero size must stop here, because cchText - 1 below would wrap to a huge count.
  if (pszText == nullptr || cchText == 0) return MMSYSERR_INVALPARAM;
  const char* text = nullptr;
  switch (mmrError) {
    case MMSYSERR_NOERROR: text = "The command completed successfully."; break;
    case MMSYSERR_ERROR: text = "An unspecified error occurred."; break;
    case MMSYSERR_BADDEVICEID: text = "The device identifier is out of range."; break;
    case MMSYSERR_NOTENABLED: text = "The driver failed to enable."; break;
    case MMSYSERR_ALLOCATED: text = "The device is already in use by another program."; break;
    case MMSYSERR_INVALHANDLE: text = "The device handle is invalid."; break;
    case MMSYSERR_NODRIVER: text = "No sound device is available."; break;
    case MMSYSERR_NOMEM: text = "Not enough memory is available."; break;
    case MMSYSERR_NOTSUPPORTED: text = "The function is not supported."; break;
    case MMSYSERR_INVALFLAG: text = "An invalid flag was passed."; break;
    case MMSYSERR_INVALPARAM: text = "An invalid parameter was passed."; break;
    case WAVERR_BADFORMAT: text = "The sound format is not supported by the device."; break;
    case WAVERR_STILLPLAYING: text = "The device is still playing."; break;
    case WAVERR_UNPREPARED: text = "The buffer is not prepared."; break;
    default:
      pszText[0] = '\0';
      return MMSYSERR_BADERRNUM;
  }
  size_t n = std::strlen(text);
  // Cuts the text to leave room for the terminator: the 28 characters of "The device is still
  // playing." with cchText 10 become the 9 of "The devic" plus the zero.
  if (n > cchText - 1) n = cchText - 1;
  std::memcpy(pszText, text, n);
  pszText[n] = '\0';
  return MMSYSERR_NOERROR;
}
