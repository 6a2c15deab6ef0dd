// The pipeline's side of the session layer's seam: at library start-up the
// factory manager is made and the built-in modules register; the session
// layer reaches the AVIO functions, the device tuning, the sound effects and
// the recording-source choice through it; at unload the pipeline's
// process-wide objects go again.
#include "avengine/devices/ChannelAVShow.h"
#include "avengine/devices/MicRecordSource.h"
#include "avengine/devices/SoundPlayer.h"
#include "avengine/pipeline/AVIOManager.h"
#include "avengine/pipeline/AVTuning.h"
#include "avengine/pipeline/FactoryManager.h"
#include "avengine/session/PipelineSeam.h"

namespace mevo {
namespace {

// Called for its side effect alone: asking for the instance makes the factory manager, and the
// pointer is not needed here.
void TouchPipeline() { CAVIOFactoryManager::Instance(); }

void* ManagerInstance() { return CAVIOManager::Instance(); }

CCaptureEnc* CreateCaptureSender(int media, int codec, int source, int flag) {
  return CAVIOManager::Instance()->CreateCaptureSender(media, codec, source, flag);
}

// The session layer keeps decode-plays as opaque pointers: always the
// CDecodePlay base, both ways.
void* CreateDecodePlay(int media, int codec, int source, int flag, ChannelAVShowBase* show) {
  return static_cast<void*>(AVIOCreateDecodePlay(media, codec, source, flag, show));
}

// Casts back to the very base the pointer had when it became void*. Casting straight to a derived
// class could give a wrong address where the base does not lie at its start.
int ReleaseDecodePlay(void* play) { return AVIOReleaseDecodePlay(static_cast<CDecodePlay*>(play)); }

void ClearLevelWindow(void* play) {
  // The static_cast restores the base, then the dynamic_cast asks the object for its real type.
  // Null, or a play that is not a CADecodePlay, gives null and the call does nothing.
  if (auto* audio = dynamic_cast<CADecodePlay*>(static_cast<CDecodePlay*>(play))) audio->SetLevelWindow(nullptr);
}

// The wrappers below call through the result without a null check, so the handle must be a live
// one from TuningInstance.
CAVTuning* Tuning(void* tuning) { return static_cast<CAVTuning*>(tuning); }

void* TuningInstance() { return CAVTuning::Instance(); }

AVDeviceListBlock* TuningDeviceList(void* tuning, int kind) {
  // The kind is cut to its low byte, here and in the wrappers below: 258 would arrive as 2.
  return Tuning(tuning)->GetDeviceList(static_cast<uint8_t>(kind));
}

int TuningStartTest(void* tuning, HWND levelWindow, int kind, int deviceIndex) {
  return Tuning(tuning)->StartTest(levelWindow, static_cast<uint8_t>(kind), deviceIndex);
}

int TuningPlayTestSound(void* tuning) { return Tuning(tuning)->PlayTestSound(); }

int TuningStopSpeakerTest(void* tuning) { return Tuning(tuning)->StopSpeakerTest(); }

int TuningStopTest(void* tuning, int ignored, int kind) {
  return Tuning(tuning)->StopTest(ignored, static_cast<uint8_t>(kind));
}

int TuningShowVideoProperties(void* tuning, int kind, HWND parent) {
  return Tuning(tuning)->ShowVideoProperties(static_cast<uint8_t>(kind), parent);
}

using Mevo_Playsound::CDSoundPlay;

void* CreateSound(HWND window, const char* name, int loop, int volume) {
  // The sound leaves as an opaque pointer, and ReleaseSound and DeleteSound cast it back to
  // CDSoundPlay, so they may be given only such handles.
  return Mevo_Playsound::CreateSoundEx(window, name, loop, volume);
}

void ReleaseSound(void* sound) { Mevo_Playsound::ReleaseSound(static_cast<CDSoundPlay*>(sound)); }

// Runs the destructor directly, where ReleaseSound leaves the ending to the sound module. The cast
// is essential, since deleting through void* is undefined; null does nothing.
void DeleteSound(void* sound) { delete static_cast<CDSoundPlay*>(sound); }

bool SelectMicRecordSource() {
  CMicRecordSource source;
  // The result is kept in a local because Close has to follow Select, whether or not the selection
  // succeeded.
  const bool selected = source.Select();
  source.Close();
  return selected;
}

// constinit demands that the table is filled in before any code runs, so start-up code elsewhere
// can read it whatever the initialisation order. Functions whose signature already fits are
// entered directly, the others through a wrapper above. The entries must keep the order in which
// PipelineSeam declares its members, or the table does not compile.
constinit const PipelineSeam kSeam{
    .touch = &TouchPipeline,
    .managerInstance = &ManagerInstance,
    .createCaptureSender = &CreateCaptureSender,
    .createDecodePlay = &CreateDecodePlay,
    .releaseDecodePlay = &ReleaseDecodePlay,
    .releaseSender = &AVIOReleaseSender,
    .setSendCallback = &AVIOSetSendCallback,
    .setLocalPreviewCallback = &AVIOSetLocalPreviewCallback,
    .setTestPreviewCallback = &AVIOSetTestPreviewCallback,
    .setDefaultDevice = &AVIOSetDefaultDevice,
    .uninitialize = &AVIOUninitialize,
    .clearLevelWindow = &ClearLevelWindow,
    .tuningInstance = &TuningInstance,
    .tuningRelease = &CAVTuning::Release,
    .tuningDeviceList = &TuningDeviceList,
    .tuningStartTest = &TuningStartTest,
    .tuningPlayTestSound = &TuningPlayTestSound,
    .tuningStopSpeakerTest = &TuningStopSpeakerTest,
    .tuningStopTest = &TuningStopTest,
    .tuningShowVideoProperties = &TuningShowVideoProperties,
    .createSound = &CreateSound,
    .releaseSound = &ReleaseSound,
    .stopAllSounds = &Mevo_Playsound::StopAllSounds,
    .deleteSound = &DeleteSound,
    .selectMicRecordSource = &SelectMicRecordSource,
};

// Once per process, when the library is unloaded.
__attribute__((destructor)) void OnPipelineUnload() { TeardownPipeline(); }

}  // namespace

// The table is static and constant, so the pointer stays valid for the life of the library and is
// not the caller's to free.
const PipelineSeam* BuiltInPipeline() { return &kSeam; }

}  // namespace mevo
