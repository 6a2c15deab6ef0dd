/*
 * Fills Tableskin's own table with its bitmaps and icons, each read from a file named after its
 * number, and adds two dialog templates to the program's table. A static object does this at load
 * time, and LoadBitmapResource asks for it again before its lookup, so a load made earlier than
 * that object's constructor still finds the tables filled. A once flag turns the repeated calls
 * into no-ops. GivenFile stands apart from the tables and maps a path only.
 */
#include "game/skinui/TableskinResources.h"

#include <mutex>
#include <string>

#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

namespace tableskin {

namespace {

void RegisterTemplate(UINT id, int cx, int cy) {
  DlgTemplate t;
  t.id = id;
  t.cx = cx;
  t.cy = cy;
  t.style = WS_POPUP | WS_SYSMENU;
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

// At load time, before the program registers its own: a template of the
// program's of the same number then replaces this one.
struct AtLoad {
  AtLoad() { RegisterResources(); }
} g_atLoad;

}  // namespace

HINSTANCE Module() { return plat::ui::ModuleHandle("Tableskin"); }

void RegisterResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::string folder;
    // When the folder cannot be written in GBK no picture is registered, but the templates further
    // down still are.
    if (plat::Utf8ToGbk(plat::ProgramFolder() + "/res/tableskin/", folder)) {
      for (UINT id = 2001; id <= 2018; ++id)
        plat::ui::RegisterResourceFile(Module(), plat::ui::ResourceType::Bitmap, id,
                                       folder + std::to_string(id) + ".bmp");
      for (UINT id : {2055u, 2056u, 2057u})
        plat::ui::RegisterResourceFile(Module(), plat::ui::ResourceType::Bitmap, id,
                                       folder + std::to_string(id) + ".bmp");
      // The title icon 2029 and the tree's icons 2030..2052.
      for (UINT id = IDI_TITLE; id <= 2052; ++id)
        plat::ui::RegisterResourceFile(Module(), plat::ui::ResourceType::Icon, id,
                                       folder + std::to_string(id) + ".png");
    }
    RegisterTemplate(IDD_BASE_HALL_DIALOG, 312, 174);
    RegisterTemplate(IDD_MESSAGE_BOX, 186, 95);
  });
}

bool LoadBitmapResource(CBitmap& bitmap, UINT id) {
  RegisterResources();
  // The old picture goes before the lookup, so after a false return the bitmap is empty and does
  // not show the previous one.
  bitmap.DeleteObject();
  const QImage image = plat::ui::LoadResourceImage(Module(), plat::ui::ResourceType::Bitmap, MAKEINTRESOURCE(id));
  if (image.isNull()) return false;
  return bitmap.Attach(plat::ui::BitmapFromImage(image)) != FALSE;
}

}  // namespace tableskin

namespace tableskin {

std::string GivenFile(const std::string& winPath) {
  std::string native, gbk;
  if (!plat::NativePath(winPath, native) || !plat::Utf8ToGbk(native, gbk)) return winPath;
  return gbk;
}

}  // namespace tableskin
