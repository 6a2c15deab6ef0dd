/*
 * Keeps the process-wide service table and fills in the item shop's entries. Callers fetch the one
 * table and call an entry; the two show-updater wrappers test theirs first, so they do nothing
 * until a service is installed. The present entries run a dialog built on the stack and return
 * DoModal's result, while the button entries pass ownership out and take it back.
 */
#include "game/lobby/LobbyServices.h"

#include <cstdio>
#include <memory>

#include "game/lobby/ItemShop.h"
#include "game/lobby/PresentDlg.h"

// Set by the main window while it holds the engine library (LudoraDlg.h).
HMODULE g_hMevoDll = nullptr;

// Built on the first call, with every entry still empty.
LobbyServices& GetLobbyServices() {
  static LobbyServices services;
  return services;
}

CShowUpdater* NewShowUpdater(BOOL finish) {
  const LobbyServices& services = GetLobbyServices();
  return services.newShowUpdater ? services.newShowUpdater(finish) : nullptr;
}

void DeleteShowUpdater(CShowUpdater* updater) {
  const LobbyServices& services = GetLobbyServices();
  if (updater && services.deleteShowUpdater) services.deleteShowUpdater(updater);
}

void InstallItemShopServices() {
  LobbyServices& services = GetLobbyServices();
  services.openItemBuyDlg = [](const ItemRecord& record, CWnd* parent) {
    MyItemInfo item;
    item.item = ItemInfo::FromRecord(record);
    return OpenItemBuyDialog(item, parent);
  };
  services.runAskPresentNum = [](BOOL roomFlag, UINT kind, UINT receiverId, const std::string& name, CWnd* parent) {
    CAskPresentNum dlg(roomFlag, kind, receiverId, name, parent);
    return dlg.DoModal();
  };
  services.runPresentRose = [](BOOL roomFlag, UINT kind, UINT count, UINT receiverId, const std::string& name,
                               CWnd* parent) {
    CPresentRoseAskUserPassWord dlg(roomFlag, kind, count, receiverId, name, parent);
    return dlg.DoModal();
  };
  services.createItemButton = [](const ItemRecord& record, CWnd* parent, UINT id, int x, int y) -> CWnd* {
    // The unique_ptr frees the button when CreateBtn fails; release() passes it to the caller, who
    // returns it through deleteItemButton.
    auto button = std::make_unique<CItemInfoBtn>();
    const ItemInfo item = ItemInfo::FromRecord(record);
    button->LoadItemPicture(item);
    char picture[64];
    // The fixed text takes 41 characters and a 32-bit id at most 10 digits, so 64 bytes hold the
    // longest name and its terminator.
    std::snprintf(picture, sizeof picture, "lobby/Skins/ShareInHall/Items/BtnItem%u.bmp", static_cast<unsigned>(item.id));
    button->LoadBMP(picture);
    if (!button->CreateBtn(parent, id)) return nullptr;
    button->MoveTo(x, y);
    return button.release();
  };
  services.deleteItemButton = [](CWnd* button) {
    // The window goes first, while the object that handles its last messages still exists.
    if (button && button->GetSafeHwnd()) button->DestroyWindow();
    delete button;
  };
}
