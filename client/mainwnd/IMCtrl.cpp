/*
 * Shows the link's contacts as sorted items in the folders of an out-bar control. Each ContactItem
 * points at a NuqContact record and caches its name and picture index, so a changed record needs
 * UpdateContact to be shown correctly. InsertContact finds places by binary search using
 * ContactItem::Compare, and the online-only view relies on that same order. Two timers step the
 * lists of animated names and shaking faces, which the drawing methods read. Drawing tries the
 * skin pictures first and falls back to the base control. save writes the folders as uins, and
 * load looks those up in the link again.
 */
#include "client/mainwnd/IMCtrl.h"

#include <algorithm>

#include "client/core/NuqLink.h"
#include "libs/uicontrols/AfcDraw.h"
#include "libs/uicontrols/IMImageLink.h"

namespace {

constexpr DWORD kStatusOnline = 0;
constexpr DWORD kStatusAway = 2;

// Lower ranks are listed first. Offline must keep the highest rank, because GetItemCount cuts the
// list after the last contact that is not offline.
int StatusRank(DWORD status) {
  if (status == kStatusOnline) return 0;
  if (status == kStatusAway) return 1;
  if (status == STATUS_OFFLINE) return 2;
  return 1;  // not expected in a list; kept between online and offline
}

// Works on ASCII letters alone and ignores the locale, so the order of names doesn't depend on the
// machine's settings.
unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// The icon offset of each flash counter: the face shakes down-right, back,
// down-left, back.
constexpr POINT kFlashOffsets[4] = {{0, 0}, {3, 3}, {0, 0}, {-3, 3}};

constexpr COLORREF kFolderNameColor = RGB(0, 53, 115);

// The part of a skin picture its skin names, or all of it.
CRect SkinSource(const CIMImage& image) {
  CRect src(image.GetSkinRect());
  if (src.IsRectEmpty()) src = CRect(0, 0, image.GetWidth(), image.GetHeight());
  return src;
}

CIMImage& OutBarImage(int which) { return CIMImageLink::m_OutBarResource.m_Image[which]; }

}  // namespace

bool DrawSkinFolder(CDC* pDC, const CRect& header, const std::string& name, bool hot) {
  CIMImage& image = OutBarImage(hot ? CAFCOutBarResource::IMG_SelectedFolder : CAFCOutBarResource::IMG_NormalFolder);
  // A picture without width means the skin has none. Nothing has been drawn yet, so the caller can
  // draw its plain version on false.
  if (image.GetWidth() <= 0) return false;
  image.MarginsBlt(pDC, header, SkinSource(image), CRect(image.GetSkinMargins()));
  CFont* oldFont = static_cast<CFont*>(pDC->SelectStockObject(DEFAULT_GUI_FONT));
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = pDC->SetTextColor(kFolderNameColor);
  CRect r = header;
  pDC->DrawText(name.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The device context belongs to the caller, so its colour, mode and font are put back for
  // whatever is drawn next.
  pDC->SetTextColor(oldColor);
  pDC->SetBkMode(oldMode);
  if (oldFont) pDC->SelectObject(oldFont);
  return true;
}

bool DrawSkinBackground(CDC* pDC, const CRect& rect) {
  CIMImage& image = OutBarImage(CAFCOutBarResource::IMG_BackImg);
  if (image.GetWidth() <= 0) return false;
  image.StretchBlt(pDC, rect, SkinSource(image));
  return true;
}

bool DrawSkinScrollButton(CDC* pDC, const CRect& button, int which, bool pressed) {
  // A `which` of 0 is the up button; any other value is the down button.
  const int index = which == 0 ? (pressed ? CAFCOutBarResource::IMG_PressedUpArrowButton
                                          : CAFCOutBarResource::IMG_UpArrowButton)
                               : (pressed ? CAFCOutBarResource::IMG_PressedDownArrowButton
                                          : CAFCOutBarResource::IMG_DownArrowButton);
  CIMImage& image = OutBarImage(index);
  if (image.GetWidth() <= 0) return false;
  const CRect src = SkinSource(image);
  // The picture comes from the out-bar resource, but the colour to key out is the button
  // resource's.
  AFCStretchImage(pDC, button.left, button.top, button.Width(), button.Height(), static_cast<HBITMAP>(image),
                  src.left, src.top, src.Width(), src.Height(), CIMImageLink::m_ButtonResource.m_crTrans);
  return true;
}

int CompareContactNames(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
    // Bytes are compared unsigned, so those above 0x7F sort after all ASCII characters rather than
    // before them.
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // When one name begins the other, the shorter comes first: "Bob" and "bobby" agree on three
  // folded bytes, and 3 is less than 5, giving -1.
  return a.size() < b.size() ? -1 : 1;
}

ContactItem::ContactItem(NuqContact* contact, unsigned long ownUin) {
  // The item keeps this pointer and reads through it when comparing and drawing, so the record
  // must stay alive as long as the item does.
  data = contact;
  name = contact->nickname;
  // Pictures are laid out in one row of faces per status: status 2 with face 5 gives 2 *
  // kFacesPerRow + 5.
  image = static_cast<int>(contact->status) * IMCtrl::kFacesPerRow + contact->face;
  subImage = contact->onlineFlag1 != 0 ? 0 : -1;
  level = contact->memberLevel;
  m_face.SetUin(contact->uin);
  m_face.SetCustomDir(ownUin);
}

ContactItem::~ContactItem() { m_face.DestroyImage(); }

// Orders by status, then higher member level, then name, then lower uin. It never answers 0: two
// items with the same uin and equal keys give -1. The name compared is the item's cached one,
// while the other keys are read from the record.
int ContactItem::Compare(const ContactItem& other) const {
  const NuqContact* a = Contact();
  const NuqContact* b = other.Contact();
  if (a->status != b->status) return StatusRank(a->status) < StatusRank(b->status) ? -1 : 1;
  if (a->memberLevel != b->memberLevel) return a->memberLevel > b->memberLevel ? -1 : 1;
  const int byName = CompareContactNames(name, other.name);
  if (byName != 0) return byName;
  return b->uin < a->uin ? 1 : -1;
}

IMCtrl::IMCtrl() : m_pLink(theLink) { OnMessage(WM_FACE_DOWNLOADED, &IMCtrl::OnFaceDownloaded); }

IMCtrl::~IMCtrl() {
  m_animations.clear();
  m_flashes.clear();
}

unsigned long IMCtrl::OwnUin() const { return m_pLink ? m_pLink->ownUser.uin : 0; }

// Gives null for a folder or index out of range. Callers that have just had a true answer from
// FindContact use the result unchecked, since that answer gives a valid pair.
ContactItem* IMCtrl::ItemAt(int folder, int index) const {
  if (folder < 0 || folder >= GetFolderCount()) return nullptr;
  const auto& items = m_folders[static_cast<size_t>(folder)]->items;
  if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
  return static_cast<ContactItem*>(items[static_cast<size_t>(index)]);
}

void IMCtrl::RequestFace(ContactItem* item) {
  NuqContact* c = item->Contact();
  // Only a face reported as missing leads to a download; any other result ends here.
  if (item->m_face.UpdateCustomFace(Customface(c->faceFlags)) != CCustomFace::kFaceMissing) return;
  const std::string file = item->m_face.GetCustomFaceFileName();
  // The pictures go to the signed-in user's folder, which the faces read.
  if (m_downOwner != OwnUin()) {
    m_downOwner = OwnUin();
    m_down.SetCustomFaceDir(m_downOwner);
  }
  m_down.AddTaskReq(c->uin, 0, 0, file.c_str(), GetSafeHwnd(), 0, 0);
}

void IMCtrl::InsertContact(int folder, NuqContact* contact) {
  if (folder < 0 || folder >= GetFolderCount() || !contact) return;
  auto* item = new ContactItem(contact, OwnUin());
  const auto& items = m_folders[static_cast<size_t>(folder)]->items;
  // Finds the first place whose item does not sort before the new one, which works only while the
  // folder is already in order. With three items and a newcomer that belongs after the first, mid
  // is 1 and hi becomes 0, then mid is 0 and lo becomes 1, so it goes in at 1.
  int lo = 0;
  int hi = static_cast<int>(items.size()) - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (item->Compare(*static_cast<ContactItem*>(items[static_cast<size_t>(mid)])) < 1)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  InsertItem(folder, lo, item, contact->memberLevel);
  RequestFace(item);
}

void IMCtrl::RemoveContact(DWORD uin) {
  int folder = 0, index = 0;
  if (FindContact(uin, folder, index)) RemoveItem(folder, index);
}

// A linear search over all folders that stops at the first match. On false, `folder` and `index`
// keep their old values.
bool IMCtrl::FindContact(DWORD uin, int& folder, int& index) {
  for (int f = 0; f < GetFolderCount(); ++f) {
    const auto& items = m_folders[static_cast<size_t>(f)]->items;
    for (size_t i = 0; i < items.size(); ++i) {
      const auto* c = static_cast<NuqContact*>(items[i]->data);
      if (c && c->uin == uin) {
        folder = f;
        index = static_cast<int>(i);
        return true;
      }
    }
  }
  return false;
}

NuqContact* IMCtrl::FindContactRecord(DWORD uin, int& folder, int& index) {
  return FindContact(uin, folder, index) ? ItemAt(folder, index)->Contact() : nullptr;
}

CCustomFace* IMCtrl::FindContactFace(DWORD uin, int& folder, int& index) {
  return FindContact(uin, folder, index) ? &ItemAt(folder, index)->m_face : nullptr;
}

bool IMCtrl::GetItemInfo(int folder, int index, DWORD& uin, int& face, std::string& name, bool& online) {
  ContactItem* item = ItemAt(folder, index);
  if (!item) return false;
  // Read from the record rather than from the item's cached name, so the answer is current even
  // before UpdateContact has run.
  const NuqContact* c = item->Contact();
  uin = c->uin;
  face = c->face;
  name = c->nickname;
  online = c->status != STATUS_OFFLINE;
  return true;
}

// Pass `reposition` as true when the status, level or name has changed, since these decide the
// order that InsertContact's search depends on. False refreshes the item where it stands.
void IMCtrl::UpdateContact(DWORD uin, bool reposition) {
  int folder = 0, index = 0;
  if (!FindContact(uin, folder, index)) return;
  auto& items = m_folders[static_cast<size_t>(folder)]->items;
  ContactItem* item = ItemAt(folder, index);
  NuqContact* c = item->Contact();
  if (!reposition) {
    int image = c->face + static_cast<int>(c->status) * kFacesPerRow;
    // A face number too large for the pictures is replaced by the first face of its status row,
    // for the three statuses tested here.
    if (image > kLastFaceIndex) {
      if (c->status == kStatusOnline)
        image = 0;
      else if (c->status == STATUS_OFFLINE)
        image = kFacesPerRow;
      else if (c->status == kStatusAway)
        image = 2 * kFacesPerRow;
    }
    item->image = image;
    item->name = c->nickname;
    RequestFace(item);
  } else {
    // The old item leaves the folder before the new one is inserted, because its changed record
    // may no longer fit its place and would mislead the binary search. It is deleted only after
    // that, as erase removes just the pointer.
    items.erase(items.begin() + index);
    // Positions shift with the move, so a remembered hot index could point at another contact.
    m_hot = -1;
    InsertContact(folder, c);
    delete item;
  }
  if (m_hWnd && folder == GetSelFolder()) InvalidateItems();
}

void IMCtrl::SetOnlineOnly(bool on) {
  m_bOnlineOnly = on ? 1 : 0;
  // The online-only list can be much shorter, and an old scroll position could lie beyond its end,
  // so every folder goes back to the top.
  if (on)
    for (OutBarFolder* f : m_folders) f->firstVisible = 0;
  RedrawAll();
}

int IMCtrl::GetItemCount() {
  if (!m_bOnlineOnly) return OutBarCtrl::GetItemCount();
  if (m_folders.empty()) return 0;
  const auto& items = m_folders[static_cast<size_t>(GetSelFolder())]->items;
  // Offline contacts sort last, so the shown ones end with the last one that
  // is not offline.
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
    const auto* c = static_cast<NuqContact*>(items[static_cast<size_t>(i)]->data);
    // The shown contacts are a leading part of the folder, so item indexes mean the same with or
    // without the filter. For online, away, offline, offline, the loop stops at index 1 and
    // answers 2.
    if (c && c->status != STATUS_OFFLINE) return i + 1;
  }
  return 0;
}

int IMCtrl::HitTest(CPoint pt) {
  const int code = OutBarCtrl::HitTest(pt);
  // Small icons: only the face area selects a contact.
  if (!m_bLargeIcon && KindOf(code) == kItem && pt.x >= 48) return -1;
  return code;
}

COLORREF IMCtrl::NameColor(const ContactItem& item) const {
  const NuqContact* c = item.Contact();
  // The order of the tests decides: away wins over everything, then the service range or a level
  // of 4 and more, then the level colours.
  const bool away = c->status == kStatusAway;
  if (away) return kAwayColor;
  const bool service = c->uin >= kFirstServiceUin && c->uin <= kLastServiceUin;
  if (service || c->memberLevel >= 4) return m_crService;
  if (c->memberLevel == 0) return m_crText;
  // Level 0 and levels from 4 up have already returned, so levels 1 to 3 pick entries 0 to 2.
  return m_crLevel[c->memberLevel - 1];
}

void IMCtrl::DrawItemText(CDC* pDC, int index, COLORREF color) {
  ContactItem* item = ItemAt(GetSelFolder(), index);
  if (!item) return;
  COLORREF use = NameColor(*item);
  (void)color;
  // A new entry starts at kAnimateCountdown and so shows no colour until the first tick lowers it.
  // After that the remainder picks the colour: a countdown of 7 gives entry 2. With several
  // entries for one contact, the last one that matches wins.
  for (const Animation& a : m_animations)
    if (a.uin == item->Contact()->uin && a.countdown < kAnimateCountdown && a.countdown >= 0)
      use = kAnimateColors[a.countdown % 5];
  OutBarCtrl::DrawItemText(pDC, index, use);
}

void IMCtrl::DrawItemIcon(CDC* pDC, int index, CPoint pt) {
  ContactItem* item = ItemAt(GetSelFolder(), index);
  if (!item) return;
  const NuqContact* c = item->Contact();
  for (const Flash& f : m_flashes)
    if (f.uin == c->uin) {
      // Counter 1 moves the face 3 right and 3 down, counter 3 moves it 3 left and 3 down, and 0
      // and 2 leave it in place.
      pt.x += kFlashOffsets[f.counter & 3].x;
      pt.y += kFlashOffsets[f.counter & 3].y;
      break;
    }
  POINT at{pt.x, pt.y};
  item->m_face.Draw(pDC, m_bLargeIcon != 0, at, c->status, c->face);
}

void IMCtrl::DrawBackground(CDC* pDC, const CRect& rect) {
  if (!DrawSkinBackground(pDC, rect)) OutBarCtrl::DrawBackground(pDC, rect);
}

void IMCtrl::DrawScrollButton(CDC* pDC, int which, bool pressed) {
  if (!DrawSkinScrollButton(pDC, GetScrollButtonRect(which), which, pressed))
    OutBarCtrl::DrawScrollButton(pDC, which, pressed);
}

void IMCtrl::DrawFolder(CDC* pDC, int folder, bool pressed, bool hot) {
  // The skin shows no pressed header.
  if (!DrawSkinFolder(pDC, GetFolderRect(folder), m_folders[static_cast<size_t>(folder)]->name, hot))
    OutBarCtrl::DrawFolder(pDC, folder, pressed, hot);
  // A contact with unread messages blinks in its folder's header, so it is
  // seen while the folder is closed.
  int f = 0, index = 0;
  for (const Flash& flash : m_flashes) {
    // The face is drawn for counters 1 and 3 only. As the header has just been repainted, the even
    // counters leave it without a face, which makes the blink.
    if ((flash.counter & 1) == 0 || !FindContact(flash.uin, f, index) || f != folder) continue;
    ContactItem* item = ItemAt(f, index);
    const CRect header = GetFolderRect(folder);
    POINT at{header.left + 2, header.top + 2};
    item->m_face.Draw(pDC, false, at, item->Contact()->status, item->Contact()->face);
  }
}

void IMCtrl::AnimateContact(DWORD uin) {
  int folder = 0, index = 0;
  if (!FindContact(uin, folder, index)) return;
  // Without a window no timer can run, but the entry is still added.
  if (m_hWnd) SetTimer(kAnimateTimer, kAnimateInterval);
  m_animations.push_back({uin, kAnimateCountdown});
}

void IMCtrl::FlashContact(DWORD uin, bool on) {
  int folder = 0, index = 0;
  if (on) {
    if (!FindContact(uin, folder, index)) return;
    if (m_hWnd) SetTimer(kFlashTimer, kFlashInterval);
    m_flashes.push_back({uin, 0});
    return;
  }
  // Clearing doesn't look the contact up first, so the entries of one already taken out of the
  // list go too. The timer stops only once nobody is flashing.
  std::erase_if(m_flashes, [uin](const Flash& f) { return f.uin == uin; });
  if (m_flashes.empty() && m_hWnd) KillTimer(kFlashTimer);
  RedrawAll();
}

void IMCtrl::AnimateTick() {
  int folder = 0, index = 0;
  bool redraw = false;
  for (auto it = m_animations.begin(); it != m_animations.end();) {
    if (!FindContact(it->uin, folder, index)) {
      // erase gives the following entry, so the loop must not advance again in this branch.
      it = m_animations.erase(it);
      continue;
    }
    --it->countdown;
    // Set before the entry can be erased, so the tick that ends an animation also repaints the
    // name in its normal colour.
    if (folder == GetSelFolder()) redraw = true;
    // Below 0 the name is back in its own colour and the entry is done.
    if (it->countdown < 0)
      it = m_animations.erase(it);
    else
      ++it;
  }
  if (m_animations.empty() && m_hWnd) KillTimer(kAnimateTimer);
  if (redraw) InvalidateItems();
}

void IMCtrl::FlashTick() {
  int folder = 0, index = 0;
  for (Flash& f : m_flashes) {
    // Unlike AnimateTick, this keeps the entry of a contact that can't be found. Its counter
    // merely pauses, and goes on if the contact is back in a folder.
    if (!FindContact(f.uin, folder, index)) continue;
    if (++f.counter > 3) f.counter = 0;
  }
  // Redraws everything, not just the items, because flashing also shows in the headers of other
  // folders.
  RedrawAll();
}

void IMCtrl::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kAnimateTimer)
    AnimateTick();
  else if (nIDEvent == kFlashTimer)
    FlashTick();
  else
    OutBarCtrl::OnTimer(nIDEvent);
}

LRESULT IMCtrl::OnFaceDownloaded(WPARAM wParam, LPARAM lParam) {
  if (lParam != 1) return 0;
  const auto uin = static_cast<DWORD>(wParam);
  int folder = 0, index = 0;
  // The contact may have left the list before the message arrives; then there is no face to load.
  if (CCustomFace* face = FindContactFace(uin, folder, index)) {
    face->LoadCustomVisagio();
    // A new picture changes none of the sort keys, so the item stays where it is.
    UpdateContact(uin, false);
  }
  return 0;
}

void IMCtrl::save(DBOutStream& out) {
  // Both the order and the widths written here must match what load reads: two colours of 4 bytes,
  // a 1-byte icon flag and a 2-byte folder count, then for each folder its name, a 2-byte item
  // count and 4 bytes per uin.
  out << static_cast<uint32_t>(m_crBackground) << static_cast<uint32_t>(m_crText)
      << static_cast<uint8_t>(m_bLargeIcon ? 1 : 0);
  const int n = GetFolderCount();
  out << static_cast<uint16_t>(n);
  for (int f = 0; f < n; ++f) {
    const OutBarFolder* folder = m_folders[static_cast<size_t>(f)];
    out << folder->name;
    // Strangers are never kept from one sign-in to the next.
    if (f == n - 2) {
      // The folder itself is still written with a count of 0, so its name and position survive and
      // load stays in step.
      out << static_cast<uint16_t>(0);
      continue;
    }
    out << static_cast<uint16_t>(folder->items.size());
    for (const OutBarItem* item : folder->items)
      out << static_cast<uint32_t>(static_cast<const NuqContact*>(item->data)->uin);
  }
  out << static_cast<uint32_t>(m_crLevel[0]);
}

void IMCtrl::load(DBInStream& in) {
  // The old folders go first, so loading replaces the list rather than adding to it.
  RemoveAllFolders();
  uint32_t background = 0, text = 0;
  uint8_t large = 0;
  uint16_t count = 0;
  in >> background >> text >> large;
  m_crBackground = background;
  m_crText = text;
  m_bLargeIcon = large ? 1 : 0;
  // A record that ends after the colours and icon flag is accepted and leaves the control without
  // folders.
  if (in.remaining() < 2) return;
  in >> count;
  for (int f = 0; f < count; ++f) {
    // A record cut short keeps what it wholly holds and ends there.
    if (in.remaining() < 2) break;
    // Remembered to measure how much the name takes from the stream: a drop of 2 or less means
    // that only its length was read.
    const DWORD before = in.remaining();
    std::string name;
    in >> name;
    // A name that does not fit takes only its length; it ends the record.
    if (before - in.remaining() <= 2 || in.remaining() < 2) break;
    const int folder = AddFolder(name.c_str());
    uint16_t items = 0;
    in >> items;
    for (int i = 0; i < items; ++i) {
      // Fewer than 4 bytes can't hold a uin. The contacts inserted so far stay.
      if (in.remaining() < 4) return;
      uint32_t uin = 0;
      in >> uin;
      NuqContact* c = m_pLink ? m_pLink->findContact(uin, 0xFFFFFFFF) : nullptr;
      // A uin the link doesn't know is dropped, though its bytes have been read. Without a link
      // the folders are still created, but empty.
      if (!c) continue;
      // The last folder is the blacklist and every other one counts as friends: with a count of 4,
      // folder 3 is the blacklist. This writes into the link's own record, as does the face reset
      // below.
      c->listKind = f == count - 1 ? CONTACT_BLACKLIST : CONTACT_FRIEND;
      // A face beyond one row would select a picture from another status's row, so it falls back
      // to face 0. This must come before InsertContact, which computes the picture index.
      if (c->face >= kFacesPerRow) c->face = 0;
      InsertContact(folder, c);
    }
  }
}
