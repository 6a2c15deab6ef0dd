// One title's config.txt held in memory as its lines: the title's name and
// category on the first line, then section lines ("$$  "), key lines
// ("   &&  ") and value lines ("      @@  "). A key that is present switches
// its option on. Lines end in CR LF on disk so that packages read the same on
// every machine they travel to; reading accepts LF alone too.
// Lives on the UI thread; the title manager owns the one of the open title.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/String.h"

// The lists the title operations take and fill, in order.
using CStringList = std::vector<CString>;

class CConfigFile {
 public:
  CConfigFile() = default;
  // path is the Windows-style path of the config.txt.
  CConfigFile(std::string path, std::string name, std::string category);
  virtual ~CConfigFile();

  void SetPathAndLoad(std::string path);
  // Reads the file afresh; a missing file gives no lines.
  void Load();
  // Writes every line; false when the file cannot be written.
  bool Save();
  void GetInfo(CString* name, CString* category) const;

  // Stores path, name and category, then CreateDefault.
  bool Create(std::string path, std::string name, std::string category);
  // The skeleton with camera and microphone on, saved.
  bool CreateDefault();
  // Replaces every line by the first line and the five section lines.
  void BuildSkeleton();
  void AddSection(const std::string& name);

  // Puts the key line at the end of its section (the one named by the key's
  // first three characters), or at the end of the file when that section is
  // the last or missing. Does nothing and answers 0 when enabled is 0.
  int AddKey(const std::string& key, int enabled);
  bool HasKey(const std::string& key) const;
  // Value lines right after the key line, in the list's order; nothing for a
  // missing key.
  void AddValues(const std::string& key, const CStringList* values);
  // The values of the key's value lines, up to the first line that is not one.
  void GetValues(const std::string& key, CStringList* values) const;

  const std::vector<std::string>& Lines() const { return m_lines; }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
  std::string m_name;
  std::string m_category;
  std::vector<std::string> m_lines;
};

// The line prefixes and the names of the sections and keys a title uses.
namespace titlecfg {
inline constexpr const char* kSectionPrefix = "$$  ";
inline constexpr const char* kKeyPrefix = "   &&  ";
inline constexpr const char* kValuePrefix = "      @@  ";
inline constexpr const char* kInfoKey = "1000_说明";

inline constexpr const char* kSectionVideoIn = "1010_视频输入";
inline constexpr const char* kSectionAudioIn = "1020_音频输入";
inline constexpr const char* kSectionFileIn = "1030_文件输入";
inline constexpr const char* kSectionVideoFx = "1040_视频效果";
inline constexpr const char* kSectionAudioFx = "1050_音频效果";

inline constexpr const char* kKeyCamera = "1011_摄像头";
inline constexpr const char* kKeyPictures = "1012_图片";
inline constexpr const char* kKeyPlayerVideo = "1013_媒体播放器";
inline constexpr const char* kKeyAnimation = "1014_动画";
inline constexpr const char* kKeyPart = "1015_部分";
inline constexpr const char* kKeyOverlap = "1016_重叠";
inline constexpr const char* kKeyTransparent = "1017_透明";
inline constexpr const char* kKeyMicrophone = "1021_麦克风";
inline constexpr const char* kKeySoundFile = "1022_声音文件";
inline constexpr const char* kKeyPlayerAudio = "1023_媒体播放器";
inline constexpr const char* kKeyMediaFiles = "1031_媒体文件列表";
inline constexpr const char* kKeyPictureFiles = "1032_图片文件列表";
inline constexpr const char* kKeyAnimationFiles = "1033_动画文件列表";
inline constexpr const char* kKeySoundFiles = "1034_声音文件列表";
inline constexpr const char* kKeyGray = "1041_黑白";
inline constexpr const char* kKeyNegative = "1042_反显";
inline constexpr const char* kKeyMirrorH = "1043_横向反转";
inline constexpr const char* kKeyMirrorV = "1044_纵向反转";
inline constexpr const char* kKeyBlur = "1045_模糊";
inline constexpr const char* kKeySharpen = "1046_锐利";
}  // namespace titlecfg
