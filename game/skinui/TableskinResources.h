// Tableskin's own resources: the frame and caption band pieces, the title
// icon and the tree's icons 2030..2052 (pictures the build draws into the program folder's res/tableskin/,
// registered in Tableskin's resource table) and the dialog templates 2000
// and 2061. Templates are found the way the dialog class looks them up, in
// the program's table; they are registered when the library loads, so a
// template the program registers under the same number replaces them, as
// the program comes first in a resource chain. UI thread.
#pragma once

#include <string>

#include "platform/ui/Gdi.h"
#include "platform/wintypes.h"

namespace tableskin {

constexpr UINT IDD_BASE_HALL_DIALOG = 2000;
constexpr UINT IDD_MESSAGE_BOX = 2061;
constexpr UINT IDI_TITLE = 2029;

// Tableskin's resource table.
HINSTANCE Module();
// Fills the tables once (later calls do nothing).
void RegisterResources();
// Detaches what `bitmap` holds and loads bitmap resource `id` from
// Tableskin's table (then the program's). False when there is none.
bool LoadBitmapResource(CBitmap& bitmap, UINT id);

}  // namespace tableskin

namespace tableskin {
// A path the system writes (GBK, Windows separators, relative to the program
// folder as its current folder) as the GBK path of the file on disk: the data
// root first, then the program folder. The path unchanged when it cannot be
// mapped.
std::string GivenFile(const std::string& winPath);
}  // namespace tableskin
