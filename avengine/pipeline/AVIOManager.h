// The single entry of the media pipeline. The session layer asks it for one
// capture-encode-send object per local medium and for decode-play objects,
// registers the functions that receive encoded packets and captured media,
// and releases what it got. The manager holds no state of its own: senders,
// decode-plays and callbacks live in their own classes.
//
// The functions run on the caller's thread and take no lock of their own;
// the objects they make lock for themselves.
#pragma once

#include "avengine/pipeline/AudioSender.h"
#include "avengine/pipeline/CaptureEnc.h"
#include "avengine/pipeline/DecodePlay.h"
#include "avengine/pipeline/EncodeSender.h"

namespace mevo {

class ChannelAVShowBase;

typedef void (*AVIOPreviewCallback)(short* data, int size, int kind);

class CAVIOManager {
 public:
  // The manager; it lives from library load to unload.
  static CAVIOManager* Instance();
  virtual ~CAVIOManager();

  // A started capture-encode-send object for (media, codec, source, flag),
  // each cut to a byte; null for an unknown media kind, a missing set-up, a
  // failed Init or a capture that does not run. The caller owns the
  // reference Start took.
  CCaptureEnc* CreateCaptureSender(int media, int codec, int source, int flag);

 private:
  CAVIOManager() = default;
};

// A started decode-play for the request, drawing on `show`; null when it
// cannot be set up.
CDecodePlay* AVIOCreateDecodePlay(int media, int codec, int source, int flag, ChannelAVShowBase* show);
// 0 for null or a released object; 1 when no registry holds it.
int AVIOReleaseDecodePlay(CDecodePlay* play);
// Drops one reference of a sender (null: nothing). 0.
int AVIOReleaseSender(CCaptureEnc* sender);
// The send callback of the encode senders and the device-test encoder. 0.
int AVIOSetSendCallback(AVIOSendCallback callback);
// The preview callback of the capture-encode-send objects.
void AVIOSetLocalPreviewCallback(AVIOPreviewCallback callback);
// The preview callback of the device tests.
void AVIOSetTestPreviewCallback(AVIOPreviewCallback callback);
// The device-test encoder's own copy of the send callback, and the test
// preview callback, for the device tests to read.
AVIOSendCallback AVIOTestSendCallback();
AVIOPreviewCallback AVIOTestPreviewCallback();
// Stores the default device of a kind (1 camera, 2 speakers, 3 microphone);
// the store's result.
int AVIOSetDefaultDevice(int kind, int index);
// Nothing: the pipeline's process-wide objects go when the library unloads.
void AVIOUninitialize();

// The pipeline's unload step: the deferred stopper stops and deletes what it
// still holds and ends; then factory manager, device settings, capture
// manager and codec format tables go, in that order. Safe to run more than
// once; run after every sender and decode-play was released.
void TeardownPipeline();

}  // namespace mevo
