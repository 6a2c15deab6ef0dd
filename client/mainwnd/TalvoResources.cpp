#include "client/mainwnd/TalvoResources.h"

#include <string>

#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/ui/Resources.h"

bool RegisterTalvoResources() {
  std::string folder;
  if (!plat::Utf8ToGbk(plat::ProgramFolder() + "/res/talvo/", folder)) return false;
  const struct {
    UINT id;
    const char* file;
  } cursors[] = {{IDC_OUTBAR_FOLDER, "cursor738.cur"}, {IDC_OUTBAR_DRAG, "cursor719.cur"}, {IDC_OUTBAR_DROP, "cursor708.cur"}};
  for (const auto& c : cursors) {
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Cursor, c.id, folder + c.file);
  }
  return true;
}
