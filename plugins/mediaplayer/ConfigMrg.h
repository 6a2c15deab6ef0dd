// The title manager: the title root ROOTDIR + "avtitle", the open title
// (unpacked in its own folder there, its config.txt in memory) and the
// packages "<name>.tit" beside the folders. Opening or creating a title packs
// the previous one and removes its folder, so at most one title is unpacked.
// Names that could leave the title root or hit its own files ("temp",
// "title.inf") make every operation do nothing.
// Lives on the UI thread; made on first use by GetInstance, deleted by
// ReleaseInstance.
#pragma once

#include <memory>
#include <string>

#include "plugins/mediaplayer/ConfigFile.h"

class CConfigMrg {
 public:
  static CConfigMrg* GetInstance();
  static void ReleaseInstance();
  // Whether GetInstance made the manager and it was not released since.
  static bool HasInstance();

  virtual ~CConfigMrg();

  // Whether a title of that name may exist under the title root.
  static bool IsUsableTitleName(const std::string& name);

  // Makes the title root when missing and points the work folder at the open
  // title's folder, or at "temp" while none is open.
  void UpdatePaths();
  std::string GetTitleRoot() const { return m_titleRoot; }
  std::string GetWorkFolder() const { return m_workFolder; }
  // ROOTDIR of the host, ending with a separator.
  std::string GetRootDir() const;
  const std::string& GetCurrentTitle() const { return m_current; }

  void OpenTitle(const std::string& name);
  void NewTitle(const std::string& name, const std::string& category);
  void CloseTitle();
  // Packs the title (empty: the open one) and keeps its folder.
  void SaveTitle(const std::string& name);
  void DeleteTitle(const std::string& name);
  // Writes the package from the files the title's lists name and its
  // config.txt; with removeFolder, and only once the package is safely
  // written, removes those files and the folder. True when a package was
  // written.
  bool PackTitle(const std::string& name, int removeFolder);
  void UnpackTitle(const std::string& name);
  // The title name and category recorded in a package, read through the
  // scratch folder "temp", which is gone afterwards. False when the package
  // was there but could not be unpacked (broken, or refused as too big for
  // the disk): nothing of it is left in "temp" then.
  bool ReadPackageInfo(const std::string& package, CString* name, CString* category);
  // All titles (all = 1) or all categories (all = 0) of title.inf.
  void ListTitles(CStringList* list, int all);
  void GetCategoryTitles(const std::string& category, CStringList* list);

  // On the open title's config.txt: reset = 1 rebuilds the skeleton in
  // memory, 0 saves it.
  void ResetOrSave(int reset);
  int AddKey(const std::string& key, int enabled);
  bool HasKey(const std::string& key);
  void AddValues(const std::string& key, const CStringList* values);
  void GetValues(const std::string& key, CStringList* values);
  // Each entry becomes work folder + "\" + entry.
  void MakeFullPaths(CStringList* list);

 private:
  CConfigMrg() = default;

  std::string TitleFolder(const std::string& name) const { return m_titleRoot + "\\" + name; }
  std::string PackagePath(const std::string& name) const { return m_titleRoot + "\\" + name + ".tit"; }

  std::string m_titleRoot;
  std::string m_workFolder;
  std::string m_current;
  std::string m_previous;
  std::unique_ptr<CConfigFile> m_config;
};
