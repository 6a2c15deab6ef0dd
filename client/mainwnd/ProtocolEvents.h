// What the main window does with the contact list when the session reports
// contacts and their presence, as free functions over the link and the list
// so that each step stands on its own. The main window adds what belongs to
// it (host messages, notices, sounds) around them. UI thread.
#pragma once

#include <string>

#include "client/core/NuqContact.h"
#include "platform/wintypes.h"

class NuqLink;
class IMCtrl;

// Statuses that presence events carry and the list shows as present.
constexpr bool IsPresenceStatus(DWORD status) { return status == 0 || status == 2; }

// The list kind a folder gives: the last folder the blacklist, the second
// last the strangers, every other a friend folder.
DWORD ListKindOfFolder(int folder, int folderCount);

// Puts the contact `uin` into `folder` of `list`: any item of it is removed
// first; a contact the link does not have is made, with its number as its
// nickname, and appended to the link's contacts; its list kind follows the
// folder. The item goes in sorted and the visible items are repainted. The
// contact-list layout is saved only when `store` is true (the per-user store
// open is this account's). Returns the contact, or null for a folder the list
// does not have.
NuqContact* PlaceContactInList(NuqLink& link, IMCtrl& list, DWORD uin, int folder, bool store);

// The values of an online notice as the contact keeps them.
struct PresenceValues {
  DWORD status = 0;
  DWORD ip = 0;
  WORD port = 0;
  DWORD value = 0;
  BYTE flag1 = 0;
  BYTE flag2 = 0;
  BYTE memberLevel = 0;
  DWORD number = 0;
  DWORD amount = 0;
  int amountHigh = 0;
  WORD faceValue = 0;
};
void StorePresence(NuqContact& contact, const PresenceValues& values);

// ---------------------------------------------------------------- messages, money and uploads

// The own user's folder of the refused lists, relative to the data root: the
// uin unsigned, so that numbers above 2147483647 name the folder the refusals
// are written to.
std::string RejectedListFolder(DWORD ownUin);

// The currency the money texts name.
std::string GetMoneyUnitName();
// "你向用户%d赠送%d%s成功,手续费为%lu!" and "你收到用户%d赠送%d%s".
std::string MoneySentText(DWORD receiver, DWORD amount, DWORD fee);
std::string MoneyReceivedText(DWORD sender, DWORD amount);

// A broadcast's stored text: title, body and signature joined by "&".
std::string BroadcastText(const std::string& title, const std::string& body, const std::string& signature);

