// The ring-tone pipe: one per process, coupling the wave file being played
// with the sound output. The output's thread refills each returned buffer from
// the current file, so a tone plays once from its first sample to its end and
// then stops by itself; a new file started while the output plays with the
// same format is read on through the open device (the tone restarts), one of
// another format has the output stopped and opened again with its own.
//
// Threads: PlayFile and StopPlay on the UI thread; the file reader on the
// output thread. The file lock serialises every change and read of the
// current file; it is never held while calling into the output (whose lock
// comes first).
//
// Ownership: made on the first GetInstance, ended (its output stopped and
// the output thread joined) when the module is unloaded or the process ends.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "plugins/call/SoundFile.h"
#include "plugins/call/SoundOut.h"

class CPipe {
 public:
  static CPipe* GetInstance();

  virtual ~CPipe();
  // Called (under the file lock, on the output thread) when the current file
  // has given its last byte. Nothing here.
  virtual void OnPlayFileEnd();

  // Plays the wave file `path` on wave-out device `device` (-1: the system's
  // choice). A file that cannot be read shows "Unable to open file".
  void PlayFile(const char* path, int device = -1);
  // Stops the output and closes the current file.
  void StopPlay();

  // For tests of the windows that ring: while a hook is set, PlayFile and
  // StopPlay hand it a line ("PlayFile PATH DEVICE", "StopPlay") instead of
  // acting. Null: play again.
  using RequestHook = std::function<void(const std::string&)>;
  static void SetRequestHook(RequestHook hook);

  CSoundOut& Output() { return m_Output; }
  bool HasFile();

 protected:
  CPipe();

 private:
  static void ReadData(CBuffer* buffer, void* owner);
  void ReadFile(CBuffer* buffer);

  std::mutex m_fileLock;
  std::unique_ptr<CSoundFile> m_pFile;
  CSoundOut m_Output;  // last: its thread ends before the file goes
};
