// A session endpoint: one remote peer or room stream that registers with the
// device manager. Declared here as far as the manager uses it; the derived
// class carries the network side and implements the two send slots, which
// the manager calls under "CustomToken" on the encoding threads.
#pragma once

class CAVIODevManager;

class IAVIOCustomBase {
 public:
  explicit IAVIOCustomBase(unsigned int id) : m_nID(id) {}
  virtual ~IAVIOCustomBase() = default;
  IAVIOCustomBase(const IAVIOCustomBase&) = delete;
  IAVIOCustomBase& operator=(const IAVIOCustomBase&) = delete;

  // Slot 1: one encoded audio frame for the peer; len 0 while audio sending
  // is switched off. `sent` gets the bytes that went out.
  virtual int SendAudioData(unsigned int& sent, unsigned char seq, char* data, unsigned int len) = 0;
  // Slot 2: one encoded video frame.
  virtual int SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data,
                            unsigned int len) = 0;

  // The statistics tick, once a second under "CustomToken": the frames
  // decoded during the last second.
  void DropRateCounter() {
    m_nFps = m_nFrameCount - m_nLastFrameCount;
    m_nLastFrameCount = m_nFrameCount;
  }

  void SetAVIODevManager(CAVIODevManager* manager) { m_pAVIODevManager = manager; }
  CAVIODevManager* GetAVIODevManager() const { return m_pAVIODevManager; }
  unsigned int GetID() const { return m_nID; }
  unsigned int GetFrameCount() const { return m_nFrameCount; }
  unsigned int GetFps() const { return m_nFps; }

 protected:
  unsigned int m_nID;
  CAVIODevManager* m_pAVIODevManager = nullptr;
  unsigned int m_nFrameCount = 0;      // frames decoded
  unsigned int m_nLastFrameCount = 0;  // frames decoded at the last tick
  unsigned int m_nFps = 0;
};
