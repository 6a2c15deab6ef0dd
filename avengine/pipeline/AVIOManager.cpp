/*
 * Builds, starts and releases the capture senders and decode-plays of the session layer. A request
 * becomes a media descriptor whose kind picks the audio or video class; the object then goes
 * through Init and Start, in that order, and one whose Init fails is released before null is
 * returned. Senders get their device index from the stored defaults, as does audio playback. The
 * callback setters pass the pointer on to the classes that call it and keep the device tests'
 * copies in two atomics. Teardown has to follow its written order, since queued decode-plays still
 * use what the later steps free.
 */
#include "avengine/pipeline/AVIOManager.h"

#include <atomic>

#include "avengine/devices/CodecILBC.h"
#include "avengine/devices/CodecXvid.h"
#include "avengine/pipeline/Capture.h"
#include "avengine/pipeline/Config.h"
#include "avengine/pipeline/FactoryManager.h"
#include "avengine/pipeline/SourceSetting.h"
#include "avengine/pipeline/VDecodePlay.h"
#include "avengine/pipeline/VideoSender.h"

namespace mevo {
namespace {

// Both are written with release and read with acquire order, so a thread that sees a new pointer
// also sees whatever the setting thread wrote before it.
std::atomic<AVIOSendCallback> g_testSend{nullptr};
std::atomic<AVIOPreviewCallback> g_testPreview{nullptr};

// The index starts at -1, which is what the caller gets when the config writes nothing.
int StoredDevice(uint8_t kind) {
  int index = -1;
  CConfig::Instance()->GetDefaultDevice(kind, &index);
  return index;
}

}  // namespace

CAVIOManager* CAVIOManager::Instance() {
  static CAVIOManager manager;
  return &manager;
}

CAVIOManager::~CAVIOManager() = default;

CCaptureEnc* CAVIOManager::CreateCaptureSender(int media, int codec, int source, int flag) {
  const AVIOMediaDesc request = AVIOMediaDesc::From(media, codec, source, flag);
  if (request.media != kMediaAudio && request.media != kMediaVideo) return nullptr;
  // Looked up before a sender is made, so a missing set-up leaves nothing to release.
  CCaptureInitData* initData = CSourceSetting::Instance().GetInitData(request.media);
  if (initData == nullptr) return nullptr;
  CCaptureEnc* sender = nullptr;
  if (request.media == kMediaAudio) {
    sender = CreateAudioSender(&request);
  } else {
    sender = CreateVideoSender(&request);
  }
  if (sender == nullptr) return nullptr;
  // The null format makes an audio sender fall back on its encoder's own codec format.
  if (sender->Init(&request, nullptr, initData, 0) != 0) {
    sender->Release();
    return nullptr;
  }
  if (request.media == kMediaVideo) {
    // Without camera pictures the video sender sends black ones: it stays
    // whatever the camera's start gave.
    const int device = StoredDevice(1);
    sender->Start(&device);
    return sender;
  }
  const int device = StoredDevice(3);
  // A sender whose microphone did not open would report capture that does
  // not run: its reference goes again and the host hears of the failure.
  if (sender->Start(&device) != 0) {
    // An audio sender's Start adds the reference before it tries the device, so a failed start
    // leaves one to drop as well.
    sender->Release();
    return nullptr;
  }
  return sender;
}

// Start's result is not looked at in either branch: a decode-play whose device did not start is
// still returned, and the caller must release it.
CDecodePlay* AVIOCreateDecodePlay(int media, int codec, int source, int flag, ChannelAVShowBase* show) {
  const AVIOMediaDesc request = AVIOMediaDesc::From(media, codec, source, flag);
  if (request.media == kMediaAudio) {
    CADecodePlay* play = CreateAudioDecodePlay(&request);
    if (play == nullptr) return nullptr;
    if (play->Init(&request, show, nullptr) != 0) {
      AVIOReleaseDecodePlay(play);
      return nullptr;
    }
    const int device = StoredDevice(2);
    play->Start(&device, nullptr, 0, 3);
    return play;
  }
  // Every other kind is video.
  CVDecodePlay* play = CreateVideoDecodePlay(&request);
  if (play == nullptr) return nullptr;
  if (play->Init(&request, show) != 0) {
    AVIOReleaseDecodePlay(play);
    return nullptr;
  }
  play->Start(nullptr);
  return play;
}

// The audio side is asked first, and 0 from it ends the search. Any other result sends the object
// to the video side, whose answer is then the result.
int AVIOReleaseDecodePlay(CDecodePlay* play) {
  if (play == nullptr) return 0;
  if (ReleaseAudioDecodePlay(play) == 0) return 0;
  return ReleaseVideoDecodePlay(play);
}

int AVIOReleaseSender(CCaptureEnc* sender) {
  if (sender != nullptr) sender->Release();
  return 0;
}

int AVIOSetSendCallback(AVIOSendCallback callback) {
  CEncodeSender::SetProcessSendCallback(callback);
  g_testSend.store(callback, std::memory_order_release);
  return 0;
}

void AVIOSetLocalPreviewCallback(AVIOPreviewCallback callback) {
  SetAudioPreviewCallback(callback);
  SetVideoPreviewCallback(callback);
}

void AVIOSetTestPreviewCallback(AVIOPreviewCallback callback) {
  g_testPreview.store(callback, std::memory_order_release);
}

AVIOSendCallback AVIOTestSendCallback() { return g_testSend.load(std::memory_order_acquire); }
AVIOPreviewCallback AVIOTestPreviewCallback() { return g_testPreview.load(std::memory_order_acquire); }

// The kind is cut to a byte before the store sees it, so 257 arrives as 1.
int AVIOSetDefaultDevice(int kind, int index) {
  return CConfig::Instance()->SetDefaultDevice(static_cast<uint8_t>(kind), &index);
}

void AVIOUninitialize() {}

void TeardownPipeline() {
  // Queued decode-plays still hold codecs and pack buffers: they are
  // stopped and deleted while everything they use is still there.
  CStopDecPlayThread::Shutdown();
  CAVIOFactoryManager::Release();
  CConfig::Release();
  CCaptureManager::Release();
  FreeILBCFormatTable();
  FreeXvidFormatTable();
}

}  // namespace mevo
