#include "client/core/SysConfig.h"

#include <cstdio>
#include <cstdlib>

#include "client/core/IniFile.h"
#include "client/core/TextModeFile.h"
#include "platform/media/SoundDevices.h"
#include "platform/sys/Path.h"

namespace {

const char kSysConfigFile[] = "\\config\\sys.cfg";
// Follows the program folder's text in the default skin path.
const char kDefaultSkinName[] = "\\Vernizos\\im.smf";

struct Row {
  const char* section;
  const char* key;
  const char* def;
  int SysConfig::*number;         // integer rows
  std::string SysConfig::*text;   // text rows
  const char* option;             // name answered to device option requests
};

// Loaded and saved in this order; a new file therefore gets its sections in
// the order Sound, HOTKEY, NETMAP, Video, Pos, Skin.
const Row kRows[SysConfig::kRowCount] = {
    {"Sound", "WaveIn", "0", &SysConfig::m_nWaveIn, nullptr, "WAVEDEVIN"},
    {"Sound", "WaveOut", "0", &SysConfig::m_nWaveOut, nullptr, "WAVEDEVOUT"},
    {"HOTKEY", "NOHINT", "0", &SysConfig::m_nNoHint, nullptr, nullptr},
    {"NETMAP", "FROMPORT", "0", &SysConfig::m_nFromPort, nullptr, nullptr},
    {"NETMAP", "TOPORT", "0", &SysConfig::m_nToPort, nullptr, nullptr},
    {"NETMAP", "IP", "0", nullptr, &SysConfig::m_strMapIP, nullptr},
    {"Sound", "Silence", "1", &SysConfig::m_nSilence, nullptr, "SILENCECHECK"},
    {"Video", "Index", "0", &SysConfig::m_nVideoIndex, nullptr, "VIDEOINDEX"},
    {"Video", "Type", "0", &SysConfig::m_nVideoType, nullptr, "VIDEOTYPE"},
    {"Video", "Send", "1", &SysConfig::m_nSendVideo, nullptr, "SENDVIDEO"},
    {"Video", "Size", "1", &SysConfig::m_nVideoSize, nullptr, "VIDEOSIZE"},
    {"Video", "Mode", "0", &SysConfig::m_nVideoMode, nullptr, "VIDEOQUALITYMODE"},
    {"Video", "Rate", "5", &SysConfig::m_nFrameRate, nullptr, "VIDEOFRAMERATE"},
    {"Video", "Quality", "85", &SysConfig::m_nVideoQuality, nullptr, "VIDEOQUALITY"},
    {"Pos", "X", "0", &SysConfig::m_nPosX, nullptr, nullptr},
    {"Pos", "Y", "0", &SysConfig::m_nPosY, nullptr, nullptr},
    {"Pos", "Width", "0", &SysConfig::m_nPosWidth, nullptr, nullptr},
    {"Pos", "Height", "0", &SysConfig::m_nPosHeight, nullptr, nullptr},
    {"Skin", "File", "", nullptr, &SysConfig::m_strSkinFile, nullptr},
};

constexpr int kWaveInRow = 0;
constexpr int kWaveOutRow = 1;
constexpr int kSkinRow = 18;

std::string FormatInt(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

// A device index the system does not have means no device chosen.
int CheckDevice(int index, UINT count) {
  return (index < 0 || static_cast<UINT>(index) >= count) ? -1 : index;
}

}  // namespace

SysConfig::SysConfig()
    : m_nWaveIn(0),
      m_nWaveOut(0),
      m_nSilence(1),
      m_nVideoIndex(0),
      m_nVideoType(0),
      m_nSendVideo(1),
      m_nVideoSize(1),
      m_nVideoMode(0),
      m_nFrameRate(5),
      m_nVideoQuality(85),
      m_nPosX(0),
      m_nPosY(0),
      m_nPosWidth(0),
      m_nPosHeight(0),
      m_nFromPort(0),
      m_nToPort(0),
      m_nNoHint(0) {
  for (int i = 0; i < kRowCount; ++i) m_stored[i] = RowText(i);
}

std::string SysConfig::DefaultSkinFile() {
  // The full path, so that whoever reads the stored value finds the package
  // without knowing where the program lives. The folder's text ends with a
  // backslash and the name begins with one; the doubled separator is kept as
  // it is stored, and reads as one.
  return plat::ProgramFolder() + "\\" + kDefaultSkinName;
}

std::string SysConfig::RowText(int row) const {
  const Row& r = kRows[row];
  return r.number ? FormatInt(this->*r.number) : this->*r.text;
}

BOOL SysConfig::LoadSysConfig() {
  CIniFile ini(kSysConfigFile);
  // Whatever the read took in is used, even from a file read only in part;
  // every key it did not supply takes its default.
  ini.ReadFile();
  for (int i = 0; i < kRowCount; ++i) {
    const Row& r = kRows[i];
    std::string value = ini.GetValue(r.section, r.key, r.def);
    if (r.number) {
      int n = std::atoi(value.c_str());
      if (i == kWaveInRow) n = CheckDevice(n, waveInGetNumDevs());
      if (i == kWaveOutRow) n = CheckDevice(n, waveOutGetNumDevs());
      value = FormatInt(n);
    } else if (i == kSkinRow) {
      if (value.empty() || !cfgfile::Exists(value)) value = DefaultSkinFile();
    }
    // A member that differs from what the file last held was changed by an
    // option page and is not saved yet: it stays.
    if (RowText(i) == m_stored[i]) {
      if (r.number)
        this->*r.number = std::atoi(value.c_str());
      else
        this->*r.text = value;
    }
    m_stored[i] = value;
  }
  m_loaded = true;
  return TRUE;
}

BOOL SysConfig::SaveSysConfig() {
  if (!m_loaded) LoadSysConfig();
  CIniFile ini(kSysConfigFile);
  // Read first so that sections and keys not known here survive the save.
  ini.ReadFile();
  for (int i = 0; i < kRowCount; ++i) ini.SetValue(kRows[i].section, kRows[i].key, RowText(i), true);
  // A failed write leaves the changes unsaved, so a later reload keeps them.
  if (ini.WriteFile())
    for (int i = 0; i < kRowCount; ++i) m_stored[i] = RowText(i);
  return TRUE;
}

bool SysConfig::ReadDeviceOption(std::string_view name, int* value) {
  LoadSysConfig();
  for (const Row& r : kRows) {
    if (r.option && name == r.option) {
      *value = this->*r.number;
      return true;
    }
  }
  return false;
}
