// The session layer's one way into the media pipeline. The pipeline, when it
// is linked into the engine, defines BuiltInPipeline() and so fills the seam;
// without it every entry is empty and the session layer answers as it does
// when the pipeline is missing (Initialize returns -1, captures and channels
// fail). Read on the host's thread and at library start-up.
#pragma once

#include "platform/wintypes.h"

namespace mevo {

class ChannelAVShowBase;
class CCaptureEnc;
struct AVDeviceListBlock;

// The pipeline's callbacks, as the pipeline defines them.
typedef void (*AVIOSendCallback)(int mediaKind, int codecValue, const char* data, int length);
typedef void (*AVIOPreviewCallback)(short* data, int size, int kind);

struct PipelineSeam {
  // Brings up the pipeline's process-wide objects (its built-in modules
  // register themselves); run once at library start-up.
  void (*touch)() = nullptr;
  // The pipeline manager; null when it is not there.
  void* (*managerInstance)() = nullptr;
  CCaptureEnc* (*createCaptureSender)(int media, int codec, int source, int flag) = nullptr;
  void* (*createDecodePlay)(int media, int codec, int source, int flag, ChannelAVShowBase* show) = nullptr;
  int (*releaseDecodePlay)(void* decodePlay) = nullptr;
  int (*releaseSender)(CCaptureEnc* sender) = nullptr;
  int (*setSendCallback)(AVIOSendCallback fn) = nullptr;
  void (*setLocalPreviewCallback)(AVIOPreviewCallback fn) = nullptr;
  void (*setTestPreviewCallback)(AVIOPreviewCallback fn) = nullptr;
  int (*setDefaultDevice)(int kind, int index) = nullptr;
  void (*uninitialize)() = nullptr;
  // Stops an audio decode-play's level posts; the object stays.
  void (*clearLevelWindow)(void* decodePlay) = nullptr;

  // Device tuning, as an opaque object made on first use.
  void* (*tuningInstance)() = nullptr;
  void (*tuningRelease)() = nullptr;
  // The device list block of a kind (1 camera, 2 speakers, 3 microphone);
  // null for none.
  AVDeviceListBlock* (*tuningDeviceList)(void* tuning, int kind) = nullptr;
  int (*tuningStartTest)(void* tuning, HWND levelWindow, int kind, int deviceIndex) = nullptr;
  int (*tuningPlayTestSound)(void* tuning) = nullptr;
  int (*tuningStopSpeakerTest)(void* tuning) = nullptr;
  int (*tuningStopTest)(void* tuning, int ignored, int kind) = nullptr;
  int (*tuningShowVideoProperties)(void* tuning, int kind, HWND parent) = nullptr;

  // Sound effects, as opaque handles.
  void* (*createSound)(HWND window, const char* name, int loop, int volume) = nullptr;
  void (*releaseSound)(void* sound) = nullptr;
  // Stops every sound; the handles stay and are deleted with deleteSound.
  void (*stopAllSounds)() = nullptr;
  void (*deleteSound)(void* sound) = nullptr;

  // Makes the microphone the sound card's recording source.
  bool (*selectMicRecordSource)() = nullptr;
};

// The pipeline's seam. This library's own definition is weak and returns
// null; the pipeline, linked into the same library, replaces it with its own.
// It runs at library start-up, so the seam it returns must not wait for
// dynamic initialisation.
const PipelineSeam* BuiltInPipeline();

// The seam in use: one bound by BindPipeline, else the built-in pipeline's,
// else an empty one.
const PipelineSeam& Pipeline();

// Puts another seam in place (tests); null goes back to the built-in one.
void BindPipeline(const PipelineSeam* seam);

}  // namespace mevo
