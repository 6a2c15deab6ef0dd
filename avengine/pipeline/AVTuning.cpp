/*
 * Lists devices and runs the camera, speaker and microphone tests on objects made at first need.
 * The Ensure functions make a test object or return the one already there, and the Stop functions
 * drop the camera and microphone ones, while the decode-play stays until the instance goes. In the
 * microphone test, captured samples reach the static Loopback, which finds the instance through a
 * global pointer and plays them on the same decode-play that the speaker test uses. That sharing
 * is why a test stops the decode-play and sets it up again before starting it.
 */
#include "avengine/pipeline/AVTuning.h"

#include <atomic>
#include <fstream>
#include <iterator>

#include "avengine/devices/AVCaptureBase.h"
#include "avengine/devices/AVPlayBase.h"
#include "avengine/pipeline/AVIOManager.h"
#include "avengine/pipeline/Config.h"
#include "avengine/pipeline/DecodePlay.h"
#include "avengine/pipeline/SourceEncode.h"
#include "avengine/pipeline/VSourceEncode.h"
#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/ui/Resources.h"

namespace mevo {
namespace {

// The microphone encoder and the test decode-play are both made from this one request.
constexpr AVIOMediaDesc kAudioTest{2, 1, 1, 0};
// The test preview is 320 x 240: the camera is asked for that size.
constexpr AVIOMediaDesc kVideoTest{3, 2, 1, 1};

// Read by the loopback callback on the microphone test's thread.
std::atomic<CAVTuning*> g_instance{nullptr};

int StoredDevice(uint8_t kind) {
  int index = -1;
  CConfig::Instance()->GetDefaultDevice(kind, &index);
  return index;
}

// A null block passes through, so the result of EnumDevices can be wrapped directly. The index is
// -1 when no default is stored.
AVDeviceListBlock* WithDefault(AVDeviceListBlock* block, uint8_t kind) {
  if (block != nullptr) block->reserved = StoredDevice(kind);
  return block;
}

}  // namespace

// Load and store are two separate steps, so first calls must come from one thread. The atomic is
// there for the loopback's reads.
CAVTuning* CAVTuning::Instance() {
  CAVTuning* tuning = g_instance.load();
  if (tuning == nullptr) {
    tuning = new CAVTuning;
    g_instance.store(tuning);
  }
  return tuning;
}

bool CAVTuning::Exists() { return g_instance.load() != nullptr; }

void CAVTuning::Release() {
  CAVTuning* tuning = g_instance.load();
  if (tuning == nullptr) return;
  delete tuning;
  g_instance.store(nullptr);
}

CAVTuning::~CAVTuning() {
  // The sources and their threads end first: after that nothing calls the
  // loopback, and the decode-play can go.
  StopVideoSource();
  StopMicEncoder();
  // The loopback's pointer is cleared before the object behind it is stopped and released.
  m_loopPlay.store(nullptr);
  if (m_decodePlay != nullptr) {
    m_decodePlay->Stop();
    AVIOReleaseDecodePlay(m_decodePlay);
    m_decodePlay = nullptr;
  }
  CSourceEncode::SetLoopbackCallback(nullptr);
}

CVSourceEncode* CAVTuning::EnsureVideoSource() {
  if (m_videoSource == nullptr) m_videoSource = CreateVideoSourceEncode(&kVideoTest);
  return m_videoSource;
}

CSourceEncode* CAVTuning::EnsureMicEncoder() {
  if (m_micEncoder == nullptr) m_micEncoder = CSourceEncode::Get(kAudioTest);
  return m_micEncoder;
}

// The decode-play is published to m_loopPlay last, after Init worked and a player exists, so the
// loopback never sees one that is half set up. On failure both members stay null and the next call
// tries again.
CADecodePlay* CAVTuning::EnsureDecodePlay() {
  if (m_decodePlay != nullptr) return m_decodePlay;
  CADecodePlay* play = CreateAudioDecodePlay(&kAudioTest);
  if (play == nullptr) return nullptr;
  CSourceEncode::SetLoopbackCallback(&CAVTuning::Loopback);
  if (play->Init(&kAudioTest, nullptr, m_levelWindow) != 0 || play->Player() == nullptr) {
    AVIOReleaseDecodePlay(play);
    return nullptr;
  }
  m_decodePlay = play;
  m_loopPlay.store(play);
  return play;
}

// Asking for a list makes the test object of that kind if there is none, because the device is
// reached through it. The object then stays for a later test.
AVDeviceListBlock* CAVTuning::GetDeviceList(uint8_t kind) {
  switch (kind) {
    case 1: {
      if (EnsureVideoSource() == nullptr) return nullptr;
      IAVCaptureBase* device = CVSourceEncode::Device();
      return device != nullptr ? WithDefault(device->EnumDevices(), kind) : nullptr;
    }
    case 2: {
      CADecodePlay* play = EnsureDecodePlay();
      if (play == nullptr || play->Player() == nullptr) return nullptr;
      return WithDefault(play->Player()->EnumDevices(), kind);
    }
    case 3: {
      if (EnsureMicEncoder() == nullptr) return nullptr;
      IAVCaptureBase* device = CSourceEncode::Device();
      return device != nullptr ? WithDefault(device->EnumDevices(), kind) : nullptr;
    }
    default:
      return nullptr;
  }
}

// Looks the sound up as a registered resource; if that fails, registers the file under the program
// folder and looks again. The resource table works with GBK paths, so the path is converted on the
// way in and back to UTF-8 for opening. Once loaded, the sound is not read again.
bool CAVTuning::LoadTestSound() {
  if (m_soundLoaded) return true;
  const HINSTANCE module = plat::ui::ModuleHandle("MevoDll");
  std::string path;
  if (!plat::ui::FindResourceFile(module, plat::ui::ResourceType::Sound, MAKEINTRESOURCE(kTestSoundId), path)) {
    std::string gbk;
    if (!plat::Utf8ToGbk(plat::ProgramFolder() + kTestSoundFile, gbk)) return false;
    plat::ui::RegisterResourceFile(module, plat::ui::ResourceType::Sound, kTestSoundId, gbk);
    if (!plat::ui::FindResourceFile(module, plat::ui::ResourceType::Sound, MAKEINTRESOURCE(kTestSoundId), path)) {
      return false;
    }
  }
  std::string file;
  if (!plat::GbkToUtf8(path, file)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Exactly 44 bytes pass. A shorter file leaves m_soundLoaded false, so the next speaker test
  // tries again.
  if (bytes.size() < 44) return false;
  m_testSound = std::move(bytes);
  m_soundLoaded = true;
  return true;
}

int CAVTuning::StartTest(HWND levelWindow, uint8_t kind, int deviceIndex) {
  switch (kind) {
    case 1: {
      CVSourceEncode* source = EnsureVideoSource();
      if (source == nullptr) return 0;
      // InitDevice gets the index as one byte, so -1 arrives there as 255, while Start gets the
      // full int.
      const auto indexByte = static_cast<uint8_t>(deviceIndex);
      if (source->InitDevice(&kVideoTest, &indexByte) != 0) return 0;
      source->Start(&deviceIndex);
      return 1;
    }
    // This only prepares the speaker test; PlayTestSound does the playing. The result is 1 even
    // when the sound could not be loaded, and PlayTestSound then returns 0.
    case 2:
      m_levelWindow = levelWindow;
      if (m_decodePlay != nullptr) m_decodePlay->SetLevelWindow(levelWindow);
      LoadTestSound();
      m_speakerIndex = deviceIndex;
      return 1;
    case 3: {
      // The old test must end before the flag is set, because StopTest clears m_loopback and would
      // otherwise silence the new test.
      if (m_micEncoder != nullptr) StopTest(0, 3);
      m_loopback = 1;
      CSourceEncode* encoder = EnsureMicEncoder();
      if (encoder == nullptr) return 0;
      const auto indexByte = static_cast<uint8_t>(deviceIndex);
      encoder->InitDevice(&kAudioTest, &indexByte);
      encoder->Start(&deviceIndex);
      CADecodePlay* play = EnsureDecodePlay();
      if (play == nullptr) return 0;
      m_levelWindow = levelWindow;
      // The decode-play may still be playing the test sound, or may have been set up with an
      // earlier level window. It is stopped and set up again with this window before live samples
      // reach it.
      play->Stop();
      play->Init(&kAudioTest, nullptr, levelWindow);
      // The speaker is the one of the last speaker test, or -1 when there was none.
      play->Start(&m_speakerIndex, nullptr, 0, 3);
      return 1;
    }
    default:
      return 0;
  }
}

int CAVTuning::PlayTestSound() {
  if (!m_soundLoaded) return 0;
  CADecodePlay* play = EnsureDecodePlay();
  if (play == nullptr) return 0;
  play->Stop();
  play->Init(&kAudioTest, nullptr, nullptr);
  // The decode-play is handed a pointer into m_testSound. The vector is not changed once loaded
  // and outlives the decode-play, which the destructor stops first.
  play->Start(&m_speakerIndex, m_testSound.data(), static_cast<int>(m_testSound.size()), 1);
  return 1;
}

// The microphone loopback plays through the same object, so this stops its output too. The object
// stays for the next test.
int CAVTuning::StopSpeakerTest() {
  if (m_decodePlay == nullptr) return 0;
  m_decodePlay->Stop();
  return 1;
}

int CAVTuning::StopTest(int, uint8_t kind) {
  if (kind == 1) StopVideoSource();
  if (kind == 3) {
    // Cleared first, so blocks that still arrive while the encoder is going are dropped in
    // Loopback.
    m_loopback = 0;
    StopMicEncoder();
  }
  return 1;
}

int CAVTuning::ShowVideoProperties(uint8_t kind, HWND parent) {
  if (kind != 1) return 0;
  IAVCaptureBase* device = CVSourceEncode::Device();
  return device != nullptr ? device->ShowProperties(parent) : 0;
}

void CAVTuning::StopVideoSource() {
  CVSourceEncode* source = m_videoSource;
  m_videoSource = nullptr;
  if (source == nullptr) return;
  source->Release();
  // Counted after the Release, so this source is no longer included: capture stops only when no
  // other source is left.
  if (CVSourceEncode::Count() == 0) CVSourceEncode::StopCapture();
}

void CAVTuning::StopMicEncoder() {
  CSourceEncode* encoder = m_micEncoder;
  m_micEncoder = nullptr;
  if (encoder == nullptr) return;
  encoder->Release();
  if (CSourceEncode::Count() == 0) CSourceEncode::StopCapture();
}

// The samples come typed as int but are played as 16-bit values. A negative length is passed on as
// 0.
void CAVTuning::Loopback(int* samples, int length, int, int, int) {
  CAVTuning* tuning = g_instance.load();
  if (tuning == nullptr || tuning->m_loopback.load() == 0) return;
  CADecodePlay* play = tuning->m_loopPlay.load();
  if (play == nullptr) return;
  play->PlayPcm(reinterpret_cast<const short*>(samples), length > 0 ? static_cast<unsigned>(length) : 0);
}

}  // namespace mevo
