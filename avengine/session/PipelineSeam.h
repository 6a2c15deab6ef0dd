// The session layer's one way into the media pipeline. The pipeline, when it
// is linked into the engine, defines BuiltInPipeline() and so fills the seam;
// without it every entry is empty and the session layer answers as it does
// when the pipeline is missing (Initialize returns -1, captures and channels
// fail). Read on the host's thread and at library start-up.
#pragma once

#include "platform/wintypes.h"

namespace mevo {

class ChannelAVShow;
class CCaptureEnc;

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
  void* (*createDecodePlay)(int media, int codec, int source, int flag, ChannelAVShow* show) = nullptr;
  int (*releaseDecodePlay)(void* decodePlay) = nullptr;
  int (*releaseSender)(CCaptureEnc* sender) = nullptr;
  int (*setSendCallback)(AVIOSendCallback fn) = nullptr;
  void (*setLocalPreviewCallback)(AVIOPreviewCallback fn) = nullptr;
  void (*setTestPreviewCallback)(AVIOPreviewCallback fn) = nullptr;
  int (*setDefaultDevice)(int kind, int index) = nullptr;
  void (*uninitialize)() = nullptr;
  ChannelAVShow* (*createShow)(HWND window, int width, int height, HICON icon, unsigned int uin) = nullptr;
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
