// H.264 through the installed compressor "X264". Opening writes the
// compressor's key-frame settings to the registry store, where the compressor
// reads them back when it opens. Used by one thread at a time; its owner (a
// codec manager) deletes it.
#pragma once

#include "libs/avdevices/VideoCodecBase.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/String.h"

class H264Codec : public VideoCodecBase {
 public:
  H264Codec(int keyintMax, int keyintMin);

  bool InitCodec(CodecParam* param) override;
  void SetKeyValue(int keyintMax, int keyintMin);

  // Writes "keyint_max", "keyint_min", "log_level" 0, "disable_decoder" 0 and
  // "bmax" under HKEY_CURRENT_USER "Software\GNU\X264", in that order; false at
  // the first value that cannot be written.
  static bool SetH264Setting(int keyintMax, int keyintMin, int bmax);
  // Sets the REG_DWORD `name` of `key` under `root`, creating the key under
  // HKEY_CURRENT_USER when it cannot be opened.
  static bool SetRegKeyValue(HKEY root, CString key, CString name, DWORD value);

  int KeyintMax() const { return m_nKeyintMax; }
  int KeyintMin() const { return m_nKeyintMin; }

 private:
  int m_nKeyintMax;
  int m_nKeyintMin;
};
