/*
 * Turns reported contacts, presence values and money or broadcast notices into contact record
 * changes and display text. Placing a contact takes its item out of the list, finds or creates its
 * record in the link, then sets the record's kind from the folder before inserting it again. The
 * text functions keep no state.
 */
#include "client/mainwnd/ProtocolEvents.h"

#include <cstdio>

#include "client/core/NuqLink.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/IMCtrl.h"

// The tests run from the end: with 5 folders, index 4 is the blacklist, 3 the strangers and 0 to 2
// friends. A single folder counts as the blacklist.
DWORD ListKindOfFolder(int folder, int folderCount) {
  if (folder == folderCount - 1) return CONTACT_BLACKLIST;
  if (folder == folderCount - 2) return CONTACT_STRANGER;
  return CONTACT_FRIEND;
}

NuqContact* PlaceContactInList(NuqLink& link, IMCtrl& list, DWORD uin, int folder, bool store) {
  const int count = list.GetFolderCount();
  // Checked before the removal, so a bad folder leaves the contact's present item alone.
  if (folder < 0 || folder >= count) return nullptr;
  list.RemoveContact(uin);
  NuqContact* contact = link.findContact(uin, 0xFFFFFFFF);
  if (!contact) {
    contact = new NuqContact;
    contact->uin = uin;
    char number[24];
    std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(uin));
    contact->nickname = number;
    link.contacts.push_back(contact);
  }
  contact->listKind = ListKindOfFolder(folder, count);
  list.InsertContact(folder, contact);
  list.InvalidateItems();
  if (store) SaveListLayoutRecord(list);
  return contact;
}

void StorePresence(NuqContact& contact, const PresenceValues& v) {
  contact.status = v.status;
  contact.ip = v.ip;
  contact.port = v.port;
  contact.onlineValue = v.value;
  contact.onlineFlag1 = v.flag1;
  contact.onlineFlag2 = v.flag2;
  contact.memberLevel = v.memberLevel;
  contact.onlineSeconds = v.number;
  // The high half is widened to 64 bits before the shift, which a 32-bit value could not take:
  // high 1 and low 5 give 4294967301.
  contact.money = static_cast<ULONGLONG>(static_cast<DWORD>(v.amountHigh)) << 32 | v.amount;
  contact.faceFlags = v.faceValue;
}

std::string RejectedListFolder(DWORD ownUin) {
  char folder[24];
  std::snprintf(folder, sizeof folder, "%lu\\", static_cast<unsigned long>(ownUin));
  return folder;
}

std::string GetMoneyUnitName() { return "虚拟币"; }

std::string MoneySentText(DWORD receiver, DWORD amount, DWORD fee) {
  char text[256];
  std::snprintf(text, sizeof text, "你向用户%lu赠送%d%s成功,手续费为%lu!", static_cast<unsigned long>(receiver),
                static_cast<int>(amount), GetMoneyUnitName().c_str(), static_cast<unsigned long>(fee));
  return text;
}

std::string MoneyReceivedText(DWORD sender, DWORD amount) {
  char text[256];
  std::snprintf(text, sizeof text, "你收到用户%lu赠送%d%s", static_cast<unsigned long>(sender),
                static_cast<int>(amount), GetMoneyUnitName().c_str());
  return text;
}

// Empty parts keep their separators: title "a" alone gives "a&&".
std::string BroadcastText(const std::string& title, const std::string& body, const std::string& signature) {
  return title + "&" + body + "&" + signature;
}
