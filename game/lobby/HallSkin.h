// The lobby's skin: the folder its windows take their pictures and layout
// files from, chosen by [DefaultSkin] Name of lobby/Skins/Skin.ini and fixed
// for the run, and the one desk picture the desk view draws for every desk.
// It also keeps a reference to every embedded web page controller until the
// lobby ends.
//
// One instance per process: the start-up creates it after the global data
// and deletes it at exit; the constructor sets g_pHallSkin and the
// destructor clears it. Lives on the UI thread.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "platform/com/Com.h"

inline constexpr char kSkinListFile[] = "lobby/Skins/Skin.ini";
inline constexpr char kDeskPicture[] = "Table/table12.png";

class CHallSkin {
 public:
  CHallSkin();
  virtual ~CHallSkin();
  CHallSkin(const CHallSkin&) = delete;
  CHallSkin& operator=(const CHallSkin&) = delete;

  // Reads the skin list: skin folder "Lobby/Skins/<name>/" (an empty name
  // gives "Lobby/Skins//"), the main-window folder a copy of it, and the
  // desk picture (a null image when the file is missing).
  void Load();

  // The main window appends its own subfolder here and reads it back. The
  // text is appended as it is.
  void AppendToMainWindowFolder(const std::string& text) { m_mainWindowFolder += text; }
  std::string GetMainWindowFolder() const { return m_mainWindowFolder; }

  // The skin folder, ending with a slash.
  std::string GetSkinPath() const { return m_skinFolder; }
  std::string GetSkinIniPath() const { return m_skinFolder + "skin.ini"; }
  std::string GetSkinFilePath(const std::string& name) const { return m_skinFolder + name; }

  // A null image when the skin has none; callers draw nothing then.
  const QImage& GetDeskPicture() const { return m_deskPicture; }

  // Records a web page controller: the list takes a reference of its own and
  // gives it back when the skin goes, so the controller is freed once, by
  // its last Release.
  void AddController(IUnknown* controller);
  size_t ControllerCount() const { return m_controllers.size(); }

 private:
  std::string m_skinFolder;
  std::string m_mainWindowFolder;
  std::vector<IUnknown*> m_controllers;
  QImage m_deskPicture;
};

extern CHallSkin* g_pHallSkin;
