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
  // printable ASCII stops the reading with false, keeping what was read,
  // unless AcceptHighByteLines is on (see there).
  bool ReadFile();
  // With on, a line that starts with a byte of 0x80 or above (a GBK name) is
  // read like any other; control bytes still stop the reading. Files whose
  // keys are names people type (an index of titles) need it; the client's own
  // files keep the stricter rule.
  void AcceptHighByteLines(bool on) { m_acceptHighBytes = on; }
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
  // Sections and keys in stored order, by index.
  unsigned SectionCount() const { return static_cast<unsigned>(m_sections.size()); }
  // "" for an index out of range.
  std::string GetSectionName(unsigned section) const;
  unsigned KeyCountAt(unsigned section) const;
  std::string GetKeyName(unsigned section, unsigned key) const;
  // Removes the key with its value; false when the section or the key is missing.
  bool DeleteKey(std::string section, std::string key);
  // Removes the section with its keys, values and comments; false when missing.
  bool DeleteSection(std::string section);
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
  bool m_acceptHighBytes = false;
  std::string m_path;
  std::vector<Section> m_sections;
  std::vector<std::string> m_sectionNames;  // parallel to m_sections
  std::vector<std::string> m_headerComments;
};
