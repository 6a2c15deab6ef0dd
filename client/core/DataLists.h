// The data lists the profile, sign-up and search dialogs offer in their combo
// boxes, read from the files of the "Dat" folder under the program folder, and
// the script-mask texts by which a conversation window refuses to show a
// message. The application object owns one CDataLists for the whole process;
// every combo filler reads its file anew, the script masks are read once at
// start-up. UI thread only.
#pragma once

#include <functional>
#include <list>
#include <string>

#include "platform/wintypes.h"

class CDataLists {
 public:
  // `programPath` is the program folder text ending with a backslash.
  explicit CDataLists(std::string programPath) : m_strPath(std::move(programPath)) {}
  virtual ~CDataLists() = default;

  using Sink = std::function<void(const std::string&)>;

  // A plain list "Dat\<fileName>": every line, in file order, to `add`. FALSE
  // when the file cannot be read (nothing added).
  BOOL ReadDatFile(const char* fileName, const Sink& add) const;
  // The section `section` of the two-level list "Dat\<fileName>": the values of
  // keys "1" .. n, n being the number of keys the section holds. A missing file
  // or section adds nothing and still succeeds.
  BOOL ReadTwoLevelList(const char* fileName, const char* section, const Sink& add) const;

  // The combo fillers. `Combo` is any combo box with AddString(LPCTSTR); the
  // box is never emptied first.
  template <class Combo>
  BOOL FillComboFromDatFile(Combo* combo, const char* fileName) const {
    return ReadDatFile(fileName, [combo](const std::string& s) { combo->AddString(s.c_str()); });
  }
  template <class Combo>
  BOOL LoadCityList(Combo* combo, const char* province) const {
    return ReadTwoLevelList("city.qvx", province, [combo](const std::string& s) { combo->AddString(s.c_str()); });
  }
  template <class Combo>
  BOOL LoadSubFuncList(Combo* combo, const char* category) const {
    return ReadTwoLevelList("subfuncy.qvx", category,
                            [combo](const std::string& s) { combo->AddString(s.c_str()); });
  }

  // Appends every line of "Dat\ScriptMask.qvx" to m_scriptMaskList; FALSE when
  // the file cannot be read.
  BOOL LoadScriptMaskList();
  // Emptied at shut-down.
  void ClearScriptMaskList() { m_scriptMaskList.clear(); }

  // The plain list a host list name stands for ("PROVINCE" -> "province.qvx"
  // ...), compared exactly; null for any other name.
  static const char* HostListFile(const std::string& listName);

  // The host services for plug-ins: fill from a named list, from the city
  // section of a province, from the sub-categories of a category.
  template <class Combo>
  void FillListCombo(Combo* combo, const std::string& listName) const {
    if (const char* file = HostListFile(listName)) FillComboFromDatFile(combo, file);
  }
  template <class Combo>
  void FillCityCombo(Combo* combo, const std::string& province) const {
    LoadCityList(combo, province.c_str());
  }
  template <class Combo>
  void FillSubFuncyCombo(Combo* combo, const std::string& category) const {
    LoadSubFuncList(combo, category.c_str());
  }

  const std::string& ProgramPath() const { return m_strPath; }

  std::list<std::string> m_scriptMaskList;

 private:
  std::string m_strPath;
};
