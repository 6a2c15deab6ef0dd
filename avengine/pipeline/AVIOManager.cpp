#include "avengine/pipeline/AVIOManager.h"

#include <atomic>

#include "avengine/devices/CodecILBC.h"
#include "avengine/devices/CodecXvid.h"
#include "avengine/pipeline/Capture.h"
#include "avengine/pipeline/Config.h"
#include "avengine/pipeline/FactoryManager.h"
#include "avengine/pipeline/SourceSetting.h"

namespace mevo {
namespace {

std::atomic<AVIOSendCallback> g_testSend{nullptr};
std::atomic<AVIOPreviewCallback> g_testPreview{nullptr};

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
  // Video senders are not part of this engine build yet: every kind but
  // audio gets nothing.
  if (request.media != 2) return nullptr;
  CCaptureInitData* initData = CSourceSetting::Instance().GetInitData(2);
  if (initData == nullptr) return nullptr;
  CCaptureEnc* sender = CreateAudioSender(&request);
  if (sender == nullptr) return nullptr;
  if (sender->Init(&request, nullptr, initData, 0) != 0) {
    sender->Release();
    return nullptr;
  }
  const int device = StoredDevice(3);
  // A sender whose microphone did not open would report capture that does
  // not run: its reference goes again and the host hears of the failure.
  if (sender->Start(&device) != 0) {
    sender->Release();
    return nullptr;
  }
  return sender;
}

CDecodePlay* AVIOCreateDecodePlay(int media, int codec, int source, int flag, ChannelAVShowBase* show) {
  const AVIOMediaDesc request = AVIOMediaDesc::From(media, codec, source, flag);
  // The video decode-play is not part of this engine build yet.
  if (request.media != 2) return nullptr;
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

int AVIOReleaseDecodePlay(CDecodePlay* play) {
  if (play == nullptr) return 0;
  if (ReleaseAudioDecodePlay(play) == 0) return 0;
  // No video registry yet: nobody else can hold it.
  return 1;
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

void AVIOSetLocalPreviewCallback(AVIOPreviewCallback callback) { SetAudioPreviewCallback(callback); }

void AVIOSetTestPreviewCallback(AVIOPreviewCallback callback) {
  g_testPreview.store(callback, std::memory_order_release);
}

AVIOSendCallback AVIOTestSendCallback() { return g_testSend.load(std::memory_order_acquire); }
AVIOPreviewCallback AVIOTestPreviewCallback() { return g_testPreview.load(std::memory_order_acquire); }

int AVIOSetDefaultDevice(int kind, int index) {
  return CConfig::Instance()->SetDefaultDevice(static_cast<uint8_t>(kind), &index);
}

void AVIOUninitialize() {}

void TeardownPipeline() {
  CAVIOFactoryManager::Release();
  CConfig::Release();
  CCaptureManager::Release();
  FreeILBCFormatTable();
  FreeXvidFormatTable();
}

}  // namespace mevo
