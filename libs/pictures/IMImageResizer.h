// The one processor of the plug-in's picture chain: resizes a picture keeping
// its proportions. In fit mode the output has the target size and the scaled
// picture (the content) sits at its top-left corner; the room's still-picture
// input centres the content afterwards. Enlarging interpolates between a
// pixel and its right and lower neighbours, shrinking averages boxes of
// source pixels.
//
// Same threading and ownership as every C32BitImageProcessor.
#pragma once

#include "libs/pictures/ImageProcessor.h"

class CIMImageResizer : public C32BitImageProcessor {
 public:
  // Fit mode: the picture is scaled to fit into width x height.
  CIMImageResizer(int width, int height);
  // Fixed scale: the output is the scaled picture itself.
  explicit CIMImageResizer(double scale);

  void CalcDestSize(SIZE* out, int width, int height) override;
  // FALSE for a scale of 0 or less.
  BOOL ProcessPixels(const RGBX32* src, int srcWidth, int srcHeight, RGBX32* dst, int dstWidth,
                     int dstHeight) override;

  BOOL IsEnabled() const { return m_bEnabled; }
  double GetScale() const { return m_dScale; }
  int GetContentWidth() const { return m_nContentWidth; }
  int GetContentHeight() const { return m_nContentHeight; }

 private:
  void Enlarge(const RGBX32* src, int srcWidth, int srcHeight, RGBX32* dst, int dstWidth, int dstHeight) const;
  void Shrink(const RGBX32* src, int srcWidth, int srcHeight, RGBX32* dst, int dstWidth, int dstHeight) const;
  void Copy(const RGBX32* src, int srcWidth, int srcHeight, RGBX32* dst, int dstWidth, int dstHeight) const;

  // Set when both target sides are above 1.
  BOOL m_bEnabled = FALSE;
  double m_dScale = 1.0;
  int m_nTargetWidth = 0;
  int m_nTargetHeight = 0;
  BOOL m_bFit = TRUE;
  // The size of the scaled picture inside the output.
  int m_nContentWidth = 0;
  int m_nContentHeight = 0;
};
