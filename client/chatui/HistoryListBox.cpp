/*
 * Turns stored messages into list items whose text is then the one source for measuring, drawing
 * and copying. LoadHistory formats each message with FormatItem and adds it as a string;
 * MeasureItem and DrawItem read that string back and split it at its line breaks. A right click
 * selects the item under the pointer and runs the menu, whose commands act on the current
 * selection. OnDeleteRecord passes the item's index on to the message store, so items must stay in
 * the order in which they were loaded.
 */
#include "client/chatui/HistoryListBox.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>

#include "client/app/TalvoApp.h"
#include "client/chatui/controls/GfxPopupMenu.h"
#include "client/core/NuqLink.h"
#include "client/core/UserDB.h"
#include "platform/core/GlobalMemory.h"
#include "platform/sys/Path.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"

namespace {

const char kPictureMark[] = "[图片]";
const char kLineBreak[] = "\r\n";
// Measured items are at most this many line breaks high.
constexpr int kMaxMeasuredBreaks = 10;
// The last line of an item is drawn up to this many characters.
constexpr int kLastLineLimit = 200;

// Gives local time, not UTC. With a four-digit year the text is 21 characters long, well inside
// the 64-byte buffer.
std::string TimeText(DWORD time) {
  const time_t t = static_cast<time_t>(time);
  struct tm local {};
  localtime_r(&t, &local);
  char text[64];
  std::strftime(text, sizeof text, "(%Y-%m-%d %H:%M:%S)", &local);
  return text;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty pattern is found at every position, so the loop would never end.
  if (from.empty()) return;
  // The search goes on behind the inserted text, so a replacement that contains the pattern is not
  // replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

void CHistoryListBox::RegisterResources() {
  static std::once_flag once;
  // Every right click comes through here, so the flag keeps the menu and the bitmaps from being
  // registered more than once.
  std::call_once(once, [] {
    plat::ui::RegisterMenuTemplate(nullptr, IDR_HISTORY_MENU,
                                   {{0, "record",
                                     MF_POPUP,
                                     {{ID_HISTORY_COPY, "复制记录", 0, {}},
                                      {ID_HISTORY_CUT, "剪切记录", 0, {}},
                                      {ID_HISTORY_DELETE, "删除记录", 0, {}}}}});
    // A file name prefix rather than a folder: id 106 gives "/res/talvo/bitmap106.bmp" below the
    // program folder.
    const std::string folder = plat::ProgramFolder() + "/res/talvo/bitmap";
    for (UINT id : {IDB_HISTORY_COPY, IDB_HISTORY_CUT, IDB_HISTORY_DELETE}) {
      plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, id,
                                     folder + std::to_string(id) + ".bmp");
    }
  });
}

CHistoryListBox::CHistoryListBox() {
  OnCommand(ID_HISTORY_COPY, &CHistoryListBox::OnCopyRecord);
  OnCommand(ID_HISTORY_CUT, &CHistoryListBox::OnCutRecord);
  OnCommand(ID_HISTORY_DELETE, &CHistoryListBox::OnDeleteRecord);
}

std::string CHistoryListBox::FormatItem(const NuqMsg& msg, const std::string& name) {
  CString body;
  FormatNoticeText(&msg, &body);
  std::string item = TimeText(msg.time) + "   " + name + kLineBreak + body.GetString();
  // The text from the first reference's opening to the first closing mark, mark included, is taken
  // as one string, and each equal string in the item is replaced. If either mark is missing, the
  // item keeps its raw text.
  const size_t start = item.find("<USE SRC");
  const size_t close = item.find("</IMG>");
  if (start != std::string::npos && close != std::string::npos) {
    const size_t end = close + std::strlen("</IMG>");
    // A close before the first reference leaves nothing to take.
    if (end > start) ReplaceAll(item, item.substr(start, end - start), kPictureMark);
  }
  return item;
}

// Items are added behind those already in the list, so a caller that loads again has to empty the
// list first.
bool CHistoryListBox::LoadHistory(DWORD uin) {
  m_uin = uin;
  NuqContact* contact = theLink ? theLink->findContact(uin, 0xFFFFFFFF) : nullptr;
  if (contact == nullptr) return false;
  RecordList<NuqMsg> messages;
  LoadPeerMessageRecords(uin, messages, HISTORY_LIMIT);
  // Redrawing is off while up to HISTORY_LIMIT items go in, so the list does not repaint for each
  // one; it must be turned on again before Invalidate.
  SendMessage(WM_SETREDRAW, FALSE, 0);
  for (const auto& msg : messages) {
    // The lowest direction bit marks a message that came from the contact; without it the sender
    // is the own user.
    const std::string& name = (msg->direction & 1) ? contact->nickname : theLink->ownUser.nickname;
    AddString(FormatItem(*msg, name).c_str());
  }
  messages.clear();
  SendMessage(WM_SETREDRAW, TRUE, 0);
  Invalidate();
  return true;
}

void CHistoryListBox::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  CString text;
  GetText(static_cast<int>(mis->itemID), text);
  const std::string item = text.GetString();
  // Each line counts with the height DrawItem gives it: the text's full
  // height in the list's font, not only the part above the base line.
  CClientDC dc(this);
  CFont* font = GetFont();
  CFont* oldFont = font ? dc.SelectObject(font) : nullptr;
  // DT_CALCRECT only measures and draws nothing. The rectangle is far wider than the sample text,
  // so width plays no part in the height.
  CRect line(0, 0, 100000, 0);
  const int lineHeight = dc.DrawText("Ag", 2, &line, DT_SINGLELINE | DT_CALCRECT);
  if (oldFont) dc.SelectObject(oldFont);
  // An item has one line more than it has breaks: two breaks give three line heights. Counting
  // stops at kMaxMeasuredBreaks, so an item with 15 breaks is measured as 11 lines.
  int breaks = 0;
  for (size_t at = item.find(kLineBreak); at != std::string::npos && breaks < kMaxMeasuredBreaks;
       at = item.find(kLineBreak, at + 2)) {
    ++breaks;
  }
  mis->itemHeight = static_cast<UINT>(lineHeight * (breaks + 1));
}

void CHistoryListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
  // An owner-drawn list with no items can ask for item -1, for instance to show the focus; there
  // is no text to fetch then.
  if (static_cast<int>(dis->itemID) < 0) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  if (dc == nullptr) return;
  CRect rect(dis->rcItem);
  COLORREF back = GetSysColor(COLOR_WINDOW);
  // The highlight shows only while the list has the focus. A selected item looks like the others
  // once the focus moves away.
  if ((dis->itemState & ODS_SELECTED) && GetFocus() == this) back = GetSysColor(COLOR_HIGHLIGHT);
  dc->FillSolidRect(&rect, back);

  CString text;
  GetText(static_cast<int>(dis->itemID), text);
  const std::string item = text.GetString();
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  // Red holds for the first line only; the loop changes to blue after drawing it. FormatItem puts
  // a break after the sender's name, so the body is always drawn in blue, even when it is a single
  // line.
  const COLORREF oldColor = dc->SetTextColor(RGB(255, 0, 0));
  size_t from = 0;
  size_t at = item.find(kLineBreak);
  bool first = true;
  while (at != std::string::npos) {
    const std::string line = item.substr(from, at - from);
    // DrawText returns the height it used, and moving the top down by it places the next line
    // directly below.
    rect.top += dc->DrawText(line.c_str(), static_cast<int>(line.size()), &rect, DT_SINGLELINE);
    if (first) {
      dc->SetTextColor(RGB(0, 0, 255));
      first = false;
    }
    from = at + 2;
    at = item.find(kLineBreak, from);
  }
  // What follows the last break has no break of its own, so the loop leaves it to be drawn here,
  // cut to kLastLineLimit bytes.
  std::string last = item.substr(from);
  if (last.size() > static_cast<size_t>(kLastLineLimit)) last.resize(kLastLineLimit);
  dc->DrawText(last.c_str(), static_cast<int>(last.size()), &rect, DT_SINGLELINE);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldMode);
}

void CHistoryListBox::OnRButtonDown(UINT nFlags, CPoint point) {
  BOOL outside = TRUE;
  const UINT index = ItemFromPoint(point, outside);
  // ItemFromPoint names the nearest item even for a point below the last one; the outside flag
  // keeps such a click from selecting it or opening the menu.
  if (!outside) {
    // The commands work on GetCurSel, so the clicked item has to be the selection before the menu
    // runs.
    SetCurSel(static_cast<int>(index));
    RegisterResources();
    CMenu menu;
    if (menu.LoadMenu(IDR_HISTORY_MENU) && menu.GetSubMenu(0) != nullptr) {
      CGfxPopupMenu popup;
      // The popup only borrows the submenu, which belongs to `menu`. Detach gives it back, so that
      // the two objects do not both destroy the same handle.
      popup.Attach(menu.GetSubMenu(0)->GetSafeHmenu());
      popup.SetItemBitmap(ID_HISTORY_COPY, IDB_HISTORY_COPY, TRUE);
      popup.SetItemBitmap(ID_HISTORY_CUT, IDB_HISTORY_CUT, TRUE);
      popup.SetItemBitmap(ID_HISTORY_DELETE, IDB_HISTORY_DELETE, TRUE);
      CPoint cursor;
      GetCursorPos(&cursor);
      // Copied before the menu runs its own message loop, because members cannot be read once the
      // object is gone.
      const HWND self = m_hWnd;
      popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, this);
      popup.Detach();
      if (!::IsWindow(self)) return;  // the list went while its menu ran
    }
  }
  CListBox::OnRButtonDown(nFlags, point);
}

void CHistoryListBox::OnCopyRecord() {
  const int index = GetCurSel();
  if (index < 0) return;
  CString text;
  GetText(index, text);
  if (!OpenClipboard(GetSafeHwnd())) return;
  EmptyClipboard();
  const size_t length = static_cast<size_t>(text.GetLength());
  // The clipboard needs a movable block, and CF_TEXT ends with a zero byte, hence the extra byte:
  // a text of 10 bytes takes a block of 11.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length + 1);
  if (block != nullptr) {
    if (auto* bytes = static_cast<char*>(GlobalLock(block))) {
      std::memcpy(bytes, text.GetString(), length + 1);
      GlobalUnlock(block);
      // After this the system owns the block, so it is freed here only when it could not be locked
      // and was never handed over.
      SetClipboardData(CF_TEXT, block);
    } else {
      GlobalFree(block);
    }
  }
  CloseClipboard();
}

void CHistoryListBox::OnCutRecord() {
  // Copying comes first because deleting removes the item whose text the copy reads.
  OnCopyRecord();
  OnDeleteRecord();
}

void CHistoryListBox::OnDeleteRecord() {
  const int index = GetCurSel();
  if (index < 0) return;
  // The index is read once and used for both the list and the store, since the selection is no
  // longer the same after DeleteString.
  DeleteString(static_cast<UINT>(index));
  DeleteMessageRecordAt(m_uin, index);
}
