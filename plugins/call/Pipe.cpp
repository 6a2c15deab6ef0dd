#include "plugins/call/Pipe.h"

namespace {

// How long a new tone of another format waits for the output to let the
// device go (it was reset, so its buffers come back at once).
constexpr DWORD kReopenWaitMs = 3000;

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.wBitsPerSample == b.wBitsPerSample;
}

std::mutex g_hookLock;
CPipe::RequestHook g_hook;

// True when a hook took the request.
bool Hooked(const std::string& line) {
  CPipe::RequestHook hook;
  {
    std::lock_guard<std::mutex> hold(g_hookLock);
    hook = g_hook;
  }
  if (!hook) return false;
  hook(line);
  return true;
}

}  // namespace

void CPipe::SetRequestHook(RequestHook hook) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  g_hook = std::move(hook);
}

CPipe* CPipe::GetInstance() {
  // A static of this module: destroyed, with the output's thread joined, when
  // the module is unloaded.
  static CPipe pipe;
  return &pipe;
}

CPipe::CPipe() { m_Output.SetData(&CPipe::ReadData, this); }

CPipe::~CPipe() {
  m_Output.Stop();
  m_Output.WaitClosed(kReopenWaitMs);
}

void CPipe::OnPlayFileEnd() {}

void CPipe::PlayFile(const char* path, int device) {
  if (Hooked("PlayFile " + std::string(path ? path : "") + " " + std::to_string(device))) return;
  auto file = std::make_unique<CSoundFile>(path);
  if (file->GetMode() == CSoundFile::kFailed) {
    {
      std::lock_guard<std::mutex> hold(m_fileLock);
      m_pFile.reset();
    }
    ShowSoundBox("Unable to open file", MB_OK | MB_ICONWARNING);
    return;
  }
  const WAVEFORMATEX format = *file->GetFormat();
  // A tone of another rate, channel count or sample size cannot be read
  // through the device opened for the one playing: that one is stopped and
  // its device let go before the new file becomes current.
  if (m_Output.IsOpen() && !SameFormat(*m_Output.GetFormat(), format)) {
    m_Output.Stop();
    m_Output.WaitClosed(kReopenWaitMs);
  }
  {
    std::lock_guard<std::mutex> hold(m_fileLock);
    m_pFile = std::move(file);
  }
  // While the output plays on with the same format this does nothing: the
  // output reads on from the new file.
  m_Output.Start(&format, device < 0 ? WAVE_MAPPER : static_cast<UINT>(device));
}

void CPipe::StopPlay() {
  if (Hooked("StopPlay")) return;
  m_Output.Stop();
  std::lock_guard<std::mutex> hold(m_fileLock);
  m_pFile.reset();
}

bool CPipe::HasFile() {
  std::lock_guard<std::mutex> hold(m_fileLock);
  return m_pFile != nullptr;
}

void CPipe::ReadData(CBuffer* buffer, void* owner) { static_cast<CPipe*>(owner)->ReadFile(buffer); }

void CPipe::ReadFile(CBuffer* buffer) {
  std::lock_guard<std::mutex> hold(m_fileLock);
  if (!m_pFile || m_pFile->GetMode() != CSoundFile::kReading) {
    buffer->ByteLen = 0;
    return;
  }
  buffer->ByteLen = m_pFile->Read(buffer->ptr, buffer->ByteLen);
  if (buffer->ByteLen == 0) {
    OnPlayFileEnd();
    m_pFile.reset();
  }
}
