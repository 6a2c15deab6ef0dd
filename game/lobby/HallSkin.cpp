/*
 * Builds the skin folders from the configured name, loads the desk picture and keeps counted
 * references to web page controllers until destruction.
 */
#include "game/lobby/HallSkin.h"

#include <QString>

#include "platform/sys/Path.h"
#include "platform/sys/PrivateProfile.h"

CHallSkin* g_pHallSkin = nullptr;

CHallSkin::CHallSkin() {
  g_pHallSkin = this;
  Load();
}

CHallSkin::~CHallSkin() {
  // A later instance may have taken the pointer over, so it is cleared only while it still points
  // here.
  if (g_pHallSkin == this) g_pHallSkin = nullptr;
  for (IUnknown* controller : m_controllers) controller->Release();
  m_controllers.clear();
}

void CHallSkin::Load() {
  m_deskPicture = QImage();
  char name[1023] = {};
  GetPrivateProfileStringA("DefaultSkin", "Name", "", name, sizeof(name), kSkinListFile);
  m_skinFolder = std::string("Lobby/Skins/") + name + "/";
  m_mainWindowFolder = m_skinFolder;
  std::string native;
  if (plat::NativePath(GetSkinFilePath(kDeskPicture), native)) {
    // Loads into a local image, so a failed load leaves the member null.
    QImage picture;
    if (picture.load(QString::fromUtf8(native.c_str()))) m_deskPicture = picture;
  }
}

void CHallSkin::AddController(IUnknown* controller) {
  if (!controller) return;
  controller->AddRef();
  m_controllers.push_back(controller);
}
