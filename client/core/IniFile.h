// One INI-style text file held in memory: named sections of key=value entries
// and comments, plus the comments before the first section. A caller makes a
// CIniFile for one access (read, look up or set, write back) and drops it; one
// thread at a time. Section and key names compare without regard to ASCII
// letter case; all other text is kept exactly as written, white space included.
#pragma once

#include <string>
#include <vector>

class CIniFile {
 public:
  // path is the Windows-style path the client composes.
  explicit CIniFile(std::string path);
  virtual ~CIniFile();

  // Adds the file's content to what the object holds. True when the object
  // then holds at least one section. A line that starts with a byte outside
  // printable ASCII stops the reading with false, keeping what was read.
  bool ReadFile();
  // Writes the whole object, replacing the file; false only when the file
  // cannot be created.
  bool WriteFile();

  int FindSection(std::string name);
  int FindKey(unsigned section, std::string key);
  // Always appends, even when a section of that name exists.
  unsigned AddSection(std::string name);
  unsigned KeyCount(std::string section);
  // With create, makes the section and the key when missing and always
  // succeeds; without, false when either is missing.
  bool SetValue(std::string section, std::string key, std::string value, bool create);
  std::string GetValue(std::string section, std::string key, std::string def);
  void AddHeaderComment(std::string comment);
  bool AddSectionComment(unsigned section, std::string comment);
  bool AddSectionComment(std::string section, std::string comment);
  std::string NormalizeCase(std::string text);

 private:
  struct Section {
    std::vector<std::string> keys;  // in the form first given
    std::vector<std::string> values;
    std::vector<std::string> comments;
  };

  bool m_caseInsensitive = true;
  std::string m_path;
  std::vector<Section> m_sections;
  std::vector<std::string> m_sectionNames;  // parallel to m_sections
  std::vector<std::string> m_headerComments;
};
