// Extra audio and video inputs as the device manager calls them. The base
// classes register themselves with the manager; what they keep beside these
// slots comes with them.
#pragma once

class IAVIOAudioInputBase {
 public:
  virtual ~IAVIOAudioInputBase() = default;
  // Slot 1 starts the input's source, slot 2 stops it.
  virtual int InitAudioInput() = 0;
  virtual int DestroyAudioInput() = 0;
};

class IAVIOVideoInputBase {
 public:
  virtual ~IAVIOVideoInputBase() = default;
  virtual int InitVideoInput() = 0;
  virtual int DestroyVideoInput() = 0;
  // Restarts the input's own pace with 1000 / fps ms.
  virtual int SetVideoInputFrame(int fps) = 0;
};

// Video effects run in the encoder; the manager only keeps their registry.
class IAVIOVideoProcessorBase;
