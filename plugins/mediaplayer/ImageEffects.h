// The seven video effects the plug-in puts into the outgoing video. Each is a
// video processor of the device library: made, it runs over every outgoing
// frame; deleted, it stops. Parameters are fixed when the effect is made.
//
// Made and deleted on the UI thread by their creator; ProcessPixels runs on
// the device library's frame path, one frame at a time, and touches nothing
// but its two frames. The output frame is filled with 0xFF before each call,
// so what an effect leaves unwritten stays 0xFF. Every effect indexes the
// output with the source width.
#pragma once

#include "libs/avdevices/AVIOInputBases.h"

class CImageGrayer : public IAVIOVideoProcessorBase {
 public:
  explicit CImageGrayer(CAVIODevManager* manager) : IAVIOVideoProcessorBase(manager, 0) {}
  int ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize dstSize) override;
};

class CImageBlurrer : public IAVIOVideoProcessorBase {
 public:
  // `amount` is kept within 0..10; 0 passes the picture through.
  CImageBlurrer(CAVIODevManager* manager, int amount);
  int ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize dstSize) override;
  int Amount() const { return m_nAmount; }

 private:
  int m_nAmount;
};

class CImageSharpener : public IAVIOVideoProcessorBase {
 public:
  // `amount` is kept within 0..10; 0 passes the picture through.
  CImageSharpener(CAVIODevManager* manager, int amount);
  int ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize dstSize) override;
  int Amount() const { return m_nAmount; }

 private:
  int m_nAmount;
};

class CImageNegator : public IAVIOVideoProcessorBase {
 public:
  explicit CImageNegator(CAVIODevManager* manager) : IAVIOVideoProcessorBase(manager, 0) {}
  int ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize dstSize) override;
};

class CImageFlipper : public IAVIOVideoProcessorBase {
 public:
  CImageFlipper(CAVIODevManager* manager, int horizontal, int vertical)
      : IAVIOVideoProcessorBase(manager, 0), m_bHorizontal(horizontal), m_bVertical(vertical) {}
  int ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize dstSize) override;

 private:
  int m_bHorizontal;
  int m_bVertical;
};

class CImageEmboss : public IAVIOVideoProcessorBase {
 public:
  CImageEmboss(CAVIODevManager* manager, int strength) : IAVIOVideoProcessorBase(manager, 0), m_nStrength(strength) {}
  int ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize dstSize) override;

 private:
  int m_nStrength;
};

// A lens that magnifies the middle of the picture: the higher the strength
// (1..100 when used), the stronger.
class CImageConeSunken : public IAVIOVideoProcessorBase {
 public:
  CImageConeSunken(CAVIODevManager* manager, int strength)
      : IAVIOVideoProcessorBase(manager, 0), m_nStrength(strength) {}
  int Strength() const { return m_nStrength; }
  int ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize dstSize) override;

 private:
  int m_nStrength;
};
