/*
 * Fills the resource table from three lists of ids, for cursors, bitmaps and icons, pairing each
 * id with a file path under one GBK-encoded folder.
 */
#include "client/mainwnd/TalvoResources.h"

#include <string>

#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/ui/Resources.h"

bool RegisterTalvoResources() {
  std::string folder;
  // The path is converted before the first registration, so a failure here leaves the table
  // untouched.
  if (!plat::Utf8ToGbk(plat::ProgramFolder() + "/res/talvo/", folder)) return false;
  const struct {
    UINT id;
    const char* file;
  } cursors[] = {{IDC_OUTBAR_FOLDER, "cursor738.cur"}, {IDC_OUTBAR_DRAG, "cursor719.cur"}, {IDC_OUTBAR_DROP, "cursor708.cur"}};
  for (const auto& c : cursors) {
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Cursor, c.id, folder + c.file);
  }
  for (UINT id : {112u, 113u, 114u, 115u, 116u, 118u, 119u, 125u, 120u, 121u, 122u, 123u, 124u, 492u}) {
    // The id gives the file name: 112 becomes bitmap112.bmp.
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, id,
                                   folder + "bitmap" + std::to_string(id) + ".bmp");
  }
  for (UINT id : {184u, 193u}) {
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Icon, id,
                                   folder + "icon" + std::to_string(id) + ".ico");
  }
  return true;
}
