// The machine-wide settings kept in "config\sys.cfg" under the program folder:
// sound and video devices and parameters, the UDP port range and mapped
// address of the channel library, a window rectangle, the skin package and the
// hot-key hint flag. The application object owns one and everything else reads
// and changes the members directly, on the UI thread; the file changes only
// through SaveSysConfig.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

class SysConfig {
 public:
  // Holds the construction values until the first load: the file's defaults,
  // except that the mapped address and the skin path are empty and the port
  // range and the hint flag are 0.
  SysConfig();

  // Fills the members from the file; keys the file lacks take their defaults.
  // A member changed in memory since the last load or save keeps its value, so
  // a reload never throws away a change that was not saved yet. Always TRUE.
  BOOL LoadSysConfig();
  // Writes the members into the file, keeping sections and keys it does not
  // know. Before the first load it loads first, so the stored settings that
  // were never changed in memory are not replaced by construction values.
  // Always TRUE.
  BOOL SaveSysConfig();

  // The device and video options the plug-ins and the device library ask for
  // by name ("WAVEDEVIN", "VIDEOSIZE", ...): loads the file, then stores the
  // member and returns true; an unknown name returns false and leaves *value.
  bool ReadDeviceOption(std::string_view name, int* value);

  // The skin package used when none is stored or the stored one is missing:
  // its full path, the program folder's text (ending with a backslash)
  // followed by "\Vernizos\im.smf".
  static std::string DefaultSkinFile();

  int m_nWaveIn;
  int m_nWaveOut;
  int m_nSilence;
  int m_nVideoIndex;
  int m_nVideoType;
  int m_nSendVideo;
  int m_nVideoSize;
  int m_nVideoMode;
  int m_nFrameRate;
  int m_nVideoQuality;
  int m_nPosX;
  int m_nPosY;
  int m_nPosWidth;
  int m_nPosHeight;
  int m_nFromPort;
  int m_nToPort;
  std::string m_strMapIP;
  std::string m_strSkinFile;
  int m_nNoHint;

  static constexpr int kRowCount = 19;

 private:
  std::string RowText(int row) const;

  bool m_loaded = false;
  // Each row's value as the file last held it (or as constructed): a member
  // that differs from it has been changed in memory and not saved.
  std::string m_stored[kRowCount];
};
