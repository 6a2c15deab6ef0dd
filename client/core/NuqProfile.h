// The profile: "plugins.cfg" in the account folder, named sections of
// key = value lines, read one section at a time. The link owns the one
// NuqProfile and uses it on the UI thread; code it is handed to sees it only
// through ProfileReader and ProfileWriter. Nothing writes the file: written
// entries live in memory until the next load clears them.
#pragma once

#include <map>
#include <string>

class ProfileReader {
 public:
  // The value converted as a decimal integer, or def when the key is absent.
  virtual int readInt(const char* key, int def) = 0;
  // The value text, or def when the key is absent. The pointer stays valid
  // until the next load or the next write of that key.
  virtual const char* readString(const char* key, const char* def) = 0;
  virtual ~ProfileReader() = default;
};

class ProfileWriter {
 public:
  virtual void writeInt(const char* key, int value) = 0;
  virtual void writeString(const char* key, const char* value) = 0;

 protected:
  ~ProfileWriter() = default;
};

class NuqProfile : public ProfileReader, public ProfileWriter {
 public:
  NuqProfile() = default;

  void setPath(const std::string& path) { m_path = path; }
  const std::string& path() const { return m_path; }
  // The section last loaded: the requested name, or the name as the file
  // writes it when the section was found.
  const std::string& section() const { return m_section; }
  const std::map<std::string, std::string>& entries() const { return m_entries; }

  // Replaces the entries with those of the first section whose name matches
  // (ASCII case ignored); a missing file or section leaves the profile empty.
  void load(const char* section);

  int readInt(const char* key, int def) override;
  const char* readString(const char* key, const char* def) override;
  void writeInt(const char* key, int value) override;
  void writeString(const char* key, const char* value) override;

 private:
  std::string m_path;
  std::string m_section;
  std::map<std::string, std::string> m_entries;  // keys compared byte by byte
};
