// The category index title.inf: one section per category, one key per title
// (empty value), in the order they were added. Every call reads the file
// afresh and writes it back when it changes it; nothing happens while the
// path is empty. Title and category names are GBK as typed.
// Lives on the UI thread; GetInstance gives the process-wide one.
#pragma once

#include <string>

#include "plugins/mediaplayer/ConfigFile.h"

class CTitleFile {
 public:
  CTitleFile() = default;
  virtual ~CTitleFile();

  static CTitleFile* GetInstance();

  // path is the Windows-style path of title.inf.
  void SetPath(std::string path);
  const std::string& GetPath() const { return m_path; }

  void AddTitle(const std::string& name, const std::string& category);
  // Removes the title; a category left with no title goes with it.
  void RemoveTitle(const std::string& name, const std::string& category);
  void GetCategories(CStringList* list);
  void GetTitles(const std::string& category, CStringList* list);
  // The titles of every category, category after category.
  void GetAllTitles(CStringList* list);

 private:
  std::string m_path;
};
