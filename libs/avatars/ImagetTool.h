// Makes the four face pictures of one source picture: the big picture
// (160 x 120), its grey version, the small face (32 x 32) and its grey
// version. Every file is written as a 24-bit Windows bitmap whatever its
// extension. No state; one thread at a time per call, no locks.
#pragma once

class CImagetTool {
 public:
  CImagetTool() = default;
  ~CImagetTool() = default;

  // The set of `source` named after `pattern` (dir\name.ext): dir\nameB.ext,
  // dir\nameBG.ext, dir\nameS.ext and dir\nameSG.ext. True when all four were
  // written; files written before a failure stay.
  bool GenerateBmp(const char* source, const char* pattern);
  // `source` scaled to width x height, written as `target` (replaced).
  bool GenerateBmp(const char* source, int width, int height, const char* target);
  // A grey version of `source` (24 bits per pixel or more), written as `target`.
  bool GenerateGrayBmp(const char* source, const char* target);
  bool Generate32Bmp(const char* source, const char* target);
  bool Generate160Bmp(const char* source, const char* target);
};
