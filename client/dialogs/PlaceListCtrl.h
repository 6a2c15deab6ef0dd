// CPlaceListCtrl: the tree of server lines and servers, one root item per
// server with the network's name and the last number of the server's
// address. The items carry the caller's server entries, which the caller
// keeps alive as long as the items exist. UI thread only; the dialog that
// holds it owns it.
#pragma once

#include "libs/chatroom/RoomRecords.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/String.h"
#include "platform/wintypes.h"

class CPlaceListCtrl : public CTreeCtrl {
 public:
  static constexpr SHORT kItemHeight = 20;
  static constexpr int kImage = 0;
  static constexpr int kSelectedImage = 3;

  // Item height, the skin's colours and the shared picture list of the
  // lines; before any item is added.
  bool InitList();
  // A root item at the end for `entry`, its item data the entry; 0 for a
  // null entry.
  HTREEITEM AddServerItem(MediaServerItem* entry);

  // "网通" for a network byte other than 0, else "电信".
  static const char* NetworkName(BYTE flag);
  // The characters after the last "." of the address's dotted text.
  static CString LastAddressPart(DWORD address);
  // The dotted text of an address in host order.
  static CString DottedAddress(DWORD address);
};
