/*
 * Sets up a tree list of media servers and adds a root row for each, labelled from the server's
 * network flag and the last part of its address.
 */
#include "client/dialogs/PlaceListCtrl.h"

#include "client/dialogs/IMPlaceDlg.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/DrawConst.h"

bool CPlaceListCtrl::InitList() {
  SendMessage(TVM_SETITEMHEIGHT, static_cast<WPARAM>(kItemHeight));
  SetBkColor(CIMImageLink::m_ColorResource.m_crColor[1]);
  SetLineColor(CIMImageLink::m_ColorResource.m_crColor[0]);
  SetTextColor(RGB(0, 0, 0));
  SetImageList(CIMPlaceDlg::ServerLineImages(), TVSIL_NORMAL);
  return true;
}

const char* CPlaceListCtrl::NetworkName(BYTE flag) { return flag != 0 ? "网通" : "电信"; }

CString CPlaceListCtrl::DottedAddress(DWORD address) {
  CString text;
  text.Format("%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
              address & 0xFF);
  return text;
}

CString CPlaceListCtrl::LastAddressPart(DWORD address) {
  const CString dotted = DottedAddress(address);
  return dotted.Mid(dotted.ReverseFind('.') + 1);
}

HTREEITEM CPlaceListCtrl::AddServerItem(MediaServerItem* entry) {
  if (entry == nullptr) return nullptr;
  CString text;
  text.Format("%s%s服务器(测试中......)", NetworkName(entry->flag),
              static_cast<const char*>(LastAddressPart(entry->address)));
  HTREEITEM item = InsertItem(text, kImage, kSelectedImage, TVI_ROOT, TVI_LAST);
  // The row keeps the pointer, not a copy, so the entry must outlive every use of the item data.
  if (item != nullptr) SetItemData(item, reinterpret_cast<DWORD_PTR>(entry));
  return item;
}
