// Resources by number: the icons, bitmaps, cursors, sounds and texts that the
// windows name by id (and a few by name). Each deliverable registers its own
// at start-up, from files under its data folder, in its module's table; a
// lookup with a null module reads the program's table. Any thread.
#pragma once

#include <QImage>
#include <string>

#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

namespace plat::ui {

enum class ResourceType { Bitmap, Icon, Cursor, Sound, Other };

// The table of a named module ("Widgetry", "Sallivo" ...); the same name gives
// the same handle. An empty name or null is the program itself.
HINSTANCE ModuleHandle(const char* moduleName);

// `path` is a GBK file path. Registering an id again replaces the entry.
void RegisterResourceFile(HINSTANCE module, ResourceType type, UINT id, const std::string& path);
void RegisterResourceFile(HINSTANCE module, ResourceType type, const char* name, const std::string& path);
void RegisterString(HINSTANCE module, UINT id, const std::string& gbkText);
// Forgets every entry of a module (tests, unloading a plug-in).
void ClearResources(HINSTANCE module);

// `nameOrId` is a name or a MAKEINTRESOURCE number. The module's table is
// searched first, then the program's.
bool FindResourceFile(HINSTANCE module, ResourceType type, LPCTSTR nameOrId, std::string& path);
bool LoadStringResource(HINSTANCE module, UINT id, std::string& text);
// The picture of a bitmap, icon or cursor resource; null when missing or unreadable.
QImage LoadResourceImage(HINSTANCE module, ResourceType type, LPCTSTR nameOrId);

}  // namespace plat::ui

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);
// Copies the text into the buffer (cut to fit, always terminated); returns
// its length, 0 when the id is missing.
int LoadString(HINSTANCE hInstance, UINT uID, LPTSTR lpBuffer, int cchBufferMax);
