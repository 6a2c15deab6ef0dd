// The room window's gifts, prizes, broadcasts and balances: the gift stage
// and the gift chooser of the room's type, the sizes of the gift pictures,
// the banner, and the room events that give gifts, report prizes and great
// gifts, carry broadcasts and bring the own balances.
#include "plugins/chatroom/RoomGifts.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "client/core/ParterInfo.h"
#include "include/hostadd/IMBase.h"
#include "platform/sys/Path.h"
#include "plugins/chatroom/BannerStatic.h"
#include "plugins/chatroom/ChatLogItem.h"
#include "plugins/chatroom/GiftModel.h"
#include "plugins/chatroom/GiftSelectDlg.h"
#include "plugins/chatroom/GiftStage.h"
#include "plugins/chatroom/HTMLCtrl.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "libs/pictures/Picture.h"
#include "plugins/chatroom/SystemBroadDlg.h"
#include "plugins/chatroom/TenGiftSelDlg.h"
#include "plugins/chatroom/TextChatDlg.h"

namespace IMPTPChat {

namespace {

constexpr UINT IDC_BANNER = 229;
constexpr COLORREF kBannerBackground = RGB(84, 124, 181);
constexpr COLORREF kBannerText = RGB(242, 242, 0);
constexpr int kBannerStep = 500;
constexpr int kBannerPasses = 2;

// Follows links, and is false for folders as well as for paths that can't be read.
bool IsRegularFile(const std::string& native) {
  struct stat st {};
  return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Stops at one character, so the root "/" survives; "/data//" becomes "/data".
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// A file the suite is given, under the host's root folder: looked up there,
// and when that root is the data root, in the program folder too (the
// platform's one lookup for given files). Native path, or empty.
std::string FindGivenFile(const std::string& root, const std::string& relative) {
  std::string native;
  if (plat::NativePath(root + relative, native) && IsRegularFile(native)) return native;
  // The second lookup passes the relative path alone to the platform. It is tried only if the root
  // resolves to the data root; a host with another root folder gets no fallback. Trailing
  // separators are dropped on both sides so that they can't make equal folders differ.
  std::string rootNative;
  if (plat::NativePath(root, rootNative) &&
      WithoutTrailingSeparator(rootNative) == WithoutTrailingSeparator(plat::DataRoot()) &&
      plat::NativePath(relative, native) && IsRegularFile(native))
    return native;
  return std::string();
}

// The picture's size through the kit's picture loader; false when the file
// holds no picture it reads.
bool ReadPictureSize(const std::string& native, CSize& size) {
  std::ifstream file(native, std::ios::binary);
  if (!file) return false;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The loader takes its length as an int, so larger files are refused before the cast.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  CPicture picture;
  if (!picture.LoadFromBuffer(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size())))
    return false;
  const SIZE pixels = picture.GetPixelSize();
  // The caller's size is written only after this check, so on false it is unchanged.
  if (pixels.cx <= 0 || pixels.cy <= 0) return false;
  size = CSize(pixels.cx, pixels.cy);
  return true;
}

}  // namespace

// The ranges join up at their edges: 1,000,001 gives 0, 2,000,000 gives 9 and 3,000,000 gives 19.
// The subtraction is done in signed 64 bits, so id 5 gives -999,996 instead of wrapping to a huge
// index.
int64_t RoomGiftIndex(DWORD giftId) {
  int64_t base = 0;
  if (giftId <= 1999999) {
    base = 1000001;
  } else if (giftId <= 2999999) {
    base = 1999991;
  } else if (giftId <= 3999999) {
    base = 2999981;
  }
  return static_cast<int64_t>(giftId) - base;
}

CString RoomGiftName(DWORD giftId) {
  const int64_t index = RoomGiftIndex(giftId);
  // An id below its base (say 5) has no entry: nothing before the host's
  // list is read.
  if (index < 0 || index > INT_MAX) return CString();
  // The cast is exact because larger indexes were turned away above; ids past 3,999,999 keep their
  // full value and can exceed an int.
  return GetHostListText(static_cast<int>(index));
}

// The number isn't padded to a fixed width: 8 gives "Gift008.gif", 9 gives "Gift09.gif" and 10
// gives "Gift010.gif".
std::string GiftPictureFileName(int number) {
  char name[32];
  if (number <= 8) {
    std::snprintf(name, sizeof name, "Gift00%d.gif", number);
  } else {
    std::snprintf(name, sizeof name, "Gift0%d.gif", number);
  }
  return name;
}

// ---- panes ----

void CIMPTPChatDlg::LoadGiftPictureSizes() {
  m_GiftSizes.clear();
  // The host's ROOTDIR setting wins over the window's own root folder, but only if it is set and
  // not empty.
  std::string root = m_RootDir;
  if (IMBase* host = IMBase::GetIMInstance()) {
    std::string configured;
    if (host->GetConfigString("ROOTDIR", &configured) && !configured.empty()) root = configured;
  }
  const std::string folder = "face\\Gift\\";
  for (int number = 1; number <= kGiftPictureFiles; ++number) {
    // Starts from the default size, so a missing or unreadable file still gets an entry.
    CSize size(kGiftPictureWidth, kGiftPictureHeight);
    const std::string native = FindGivenFile(root, folder + GiftPictureFileName(number));
    if (!native.empty()) {
      CSize read;
      if (ReadPictureSize(native, read)) size = read;
    }
    // Keys are zero-based: picture 1 is stored under 0 and picture 30 under 29.
    m_GiftSizes[number - 1] = size;
  }
}

void CIMPTPChatDlg::CreateBanner() {
  m_Banner = std::make_unique<CBannerStatic>();
  // If the dialog has no such control or it can't be subclassed, the object is dropped, and the
  // later banner calls find a null pointer and do nothing.
  if (GetDlgItem(IDC_BANNER) == nullptr || !m_Banner->SubclassDlgItem(IDC_BANNER, this)) {
    m_Banner.reset();
    return;
  }
  m_Banner->SetBackgroundColor(static_cast<int>(kBannerBackground));
  int passes = kBannerPasses;
  if (IMBase* host = IMBase::GetIMInstance())
    if (ParterInfo* partner = host->GetPartnerInfo()) {
      const DWORD value = partner->partnerValue;
      // A partner value other than 0 replaces the default of two passes.
      if (value != 0) passes = static_cast<int>(value);
    }
  m_Banner->SetPassLimit(passes);
  m_Banner->SetScrollStep(kBannerStep);
  char welcome[128];
  std::snprintf(welcome, sizeof welcome, "%s欢迎您,祝您在%s天天开心", "Xolva", "Xolva");
  // The italic flag travels in the same integer as the text colour.
  m_Banner->AddText(welcome, static_cast<int>(kBannerText | CTS_ITALIC), static_cast<int>(kBannerBackground));
  // The template keeps the control hidden; the banner shows from the start
  // (a large room hides it again until its layout places it).
  m_Banner->ShowWindow(SW_SHOW);
}

// Each chooser or stage gets its room id before its window is created. An object whose Create
// fails is kept without a window, which is why the other methods test the handle as well as the
// pointer.
void CIMPTPChatDlg::CreateGiftPanes() {
  if (m_RoomType == ROOM_TYPE_TEN) {
    m_TenGiftSelect = std::make_unique<CTenGiftSelDlg>();
    m_TenGiftSelect->m_dwRoomId = m_RoomId;
    // Side pane 2 is the gifts tab, so the chooser starts visible only if that tab is the current
    // one.
    if (m_TenGiftSelect->Create(this)) m_TenGiftSelect->ShowWindow(m_SidePane == 2 ? SW_SHOW : SW_HIDE);
  } else if (m_RoomType == ROOM_TYPE_LARGE) {
    m_GiftShow = std::make_unique<CGiftShowDlg>();
    m_GiftShow->m_dwRoomId = m_RoomId;
    if (m_GiftShow->Create(this)) m_GiftShow->ShowWindow(SW_SHOW);
    m_GiftSelect = std::make_unique<CGiftSelectDlg>();
    m_GiftSelect->m_dwRoomId = m_RoomId;
    if (m_GiftSelect->Create(this)) m_GiftSelect->ShowWindow(SW_SHOW);
  }
}

void CIMPTPChatDlg::StopBanner() {
  if (m_Banner && m_Banner->GetSafeHwnd()) m_Banner->SetScrollStep(0);
}

// Only the windows are destroyed here; the objects stay in their pointers. Events that arrive
// later are stopped by the handle tests.
void CIMPTPChatDlg::DestroyGiftPanes() {
  StopBanner();
  if (m_GiftSelect && m_GiftSelect->GetSafeHwnd()) m_GiftSelect->DestroyWindow();
  if (m_TenGiftSelect && m_TenGiftSelect->GetSafeHwnd()) m_TenGiftSelect->DestroyWindow();
  if (m_GiftShow && m_GiftShow->GetSafeHwnd()) m_GiftShow->DestroyWindow();
}

// The log belongs to the gift stage, so the pointer is good only while the stage exists.
// Ten-person rooms have no stage and get null.
CWnd* CIMPTPChatDlg::GetStageLog() {
  if (m_RoomType != ROOM_TYPE_LARGE || !m_GiftShow || !m_GiftShow->GetSafeHwnd()) return nullptr;
  return &m_GiftShow->m_Log;
}

// Returns null until the chooser of this room type has a window, and again once that window is
// destroyed.
CWnd* CIMPTPChatDlg::GetGiftChooser() {
  CWnd* chooser = nullptr;
  if (m_RoomType == ROOM_TYPE_LARGE) chooser = m_GiftSelect.get();
  if (m_RoomType == ROOM_TYPE_TEN) chooser = m_TenGiftSelect.get();
  return chooser != nullptr && chooser->GetSafeHwnd() ? chooser : nullptr;
}

void CIMPTPChatDlg::OnGiftShown(DWORD receiver, DWORD giftId, int count) {
  if (m_TenGiftSelect && m_TenGiftSelect->GetSafeHwnd()) m_TenGiftSelect->OnGiftShown(receiver, giftId, count);
}

// Gives 0 if there is no stage window, as in a ten-person room.
int CIMPTPChatDlg::GetStageWidth() {
  if (!m_GiftShow || !m_GiftShow->GetSafeHwnd()) return 0;
  CRect client;
  m_GiftShow->GetClientRect(&client);
  return client.Width();
}

int CIMPTPChatDlg::GetGiftSizeCount() { return static_cast<int>(m_GiftSizes.size()); }

// Takes the zero-based index, not the picture number; an index without an entry gets the default
// size.
CSize CIMPTPChatDlg::GetGiftPictureSize(int index) {
  auto it = m_GiftSizes.find(index);
  return it != m_GiftSizes.end() ? it->second : CSize(kGiftPictureWidth, kGiftPictureHeight);
}

// ---- room events ----

void CIMPTPChatDlg::OnRcvGift(int giftId, DWORD source, DWORD target, int amount, uint64_t moneyLeft,
                              uint64_t receivedLeft) {
  const DWORD me = m_Self.number;
  const auto id = static_cast<DWORD>(giftId);
  // A count below zero would play (and charge) some four billion pieces.
  const int count = std::max(0, amount);
  if (m_RoomType == ROOM_TYPE_LARGE) {
    // The block button suppresses the animation only. Balances and the log line below are still
    // handled.
    const bool blocked = m_TextChat && m_TextChat->GetSafeHwnd() && m_TextChat->m_btnBlockFlower.GetCheck() != 0;
    if (!blocked && m_GiftShow && m_GiftShow->GetSafeHwnd())
      m_GiftShow->QueueGiftAnimation(source, target, id, static_cast<DWORD>(count));
    // The balances passed in concern this user only if they gave or received the gift; for other
    // members' gifts they are ignored.
    if (source == me || target == me) {
      if (m_GiftSelect && m_GiftSelect->GetSafeHwnd()) m_GiftSelect->ShowBalance(moneyLeft, receivedLeft);
      // The host's copy is updated even if the chooser has no window.
      if (IMBase* host = IMBase::GetIMInstance()) {
        host->SetMyMoney(moneyLeft);
        host->SetMyReceived(receivedLeft);
      }
    }
    // Only the receiver gets this line, in the public log of their own text pane.
    if (target == me && m_TextChat && m_TextChat->GetSafeHwnd()) {
      const CString giftName = RoomGiftName(id);
      CString senderName;
      GetMemberName(source, senderName);
      auto* item = new ChatLogItem;
      item->kind = CHATLOG_GIFT_LINK;
      item->time = FormatLogTime(static_cast<int64_t>(std::time(nullptr)));
      item->text.Format("送给你总共%d个%s", amount, giftName.GetString());
      item->name.Format("%s", senderName.GetString());
      item->targetName = "你";
      item->giftCount = amount;
      item->giftName = giftName;
      item->userId = static_cast<int>(source);
      item->targetId = static_cast<int>(target);
      if (PostChatLogLine(&m_TextChat->m_PublicLog, item)) m_TextChat->m_PublicLog.RedrawWindow();
    }
  } else if (m_RoomType == ROOM_TYPE_TEN) {
    // In a ten-person room the gift appears as a line in the text pane, for every sender and
    // receiver. The two balance arguments aren't used in this branch; the giver's chooser is
    // charged by gift id and count instead.
    if (m_TextChat && m_TextChat->GetSafeHwnd()) {
      GiftNotice notice;
      notice.sender = source;
      notice.receiver = target;
      notice.giftId = id;
      m_TextChat->QueueGiftLine(notice, count);
    }
    if (source == me && m_TenGiftSelect && m_TenGiftSelect->GetSafeHwnd())
      m_TenGiftSelect->ChargeGift(id, static_cast<DWORD>(count), 1);
  }
}

// The text for a successful gift is not shown as a system line, but every notice, that one
// included, enables the give button of the room type's chooser again.
void CIMPTPChatDlg::OnRcvNotifyMsg(const CString& text) {
  if (text != CString("送礼成功")) SystemLine(text, true);
  if (m_RoomType == ROOM_TYPE_LARGE && m_GiftSelect && m_GiftSelect->GetSafeHwnd()) {
    if (CWnd* give = m_GiftSelect->GetDlgItem(IDC_GIFT_GIVE)) give->EnableWindow(TRUE);
  } else if (m_RoomType == ROOM_TYPE_TEN && m_TenGiftSelect && m_TenGiftSelect->GetSafeHwnd()) {
    if (CWnd* give = m_TenGiftSelect->GetDlgItem(IDC_TENGIFT_GIVE)) give->EnableWindow(TRUE);
  }
}

void CIMPTPChatDlg::OnWinPrize(DWORD source, DWORD target, DWORD prize, DWORD prizeCount) {
  // A member who can't be found in the room is shown by number.
  const auto nameOf = [this](DWORD uin) {
    CString name;
    if (CChatUserInfo* info = FindMember(uin)) {
      name = info->m_Name;
    } else {
      name.Format("%lu", static_cast<unsigned long>(uin));
    }
    return name;
  };
  const CString receiverName = nameOf(target);
  const bool mine = source == m_Self.number;
  CString line;
  if (mine) {
    // The amount in the text comes from prizeCount and the multiple from prize: prize 10 with
    // prizeCount 500 reads as amount 500, multiple 10. The line for other members below keeps the
    // same order.
    line.Format("我刷给%s(%lu)礼金中奖(金额:%lu,倍数:%lu)", receiverName.GetString(),
                static_cast<unsigned long>(target), static_cast<unsigned long>(prizeCount),
                static_cast<unsigned long>(prize));
  } else {
    line.Format("%s(%lu)刷给%s(%lu)礼金中奖(金额:%lu,倍数:%lu)", nameOf(source).GetString(),
                static_cast<unsigned long>(source), receiverName.GetString(), static_cast<unsigned long>(target),
                static_cast<unsigned long>(prizeCount), static_cast<unsigned long>(prize));
  }
  // The two flags are always opposites: FALSE, TRUE for the user's own prize and TRUE, FALSE for
  // someone else's.
  if (m_TextChat && m_TextChat->GetSafeHwnd()) m_TextChat->AddPrizeLine(line, mine ? FALSE : TRUE, mine ? TRUE : FALSE);
}

void CIMPTPChatDlg::OnGreatGiftMsg(const GreatGiftValues& gift) {
  CString text;
  text.Format("%s(%d) 在房间%s(%d)送给 %s(%d) %d个%s", gift.senderName.GetString(), static_cast<int>(gift.sender),
              gift.roomName.GetString(), static_cast<int>(gift.roomId), gift.receiverName.GetString(),
              static_cast<int>(gift.receiver), static_cast<int>(gift.amount), RoomGiftName(gift.giftId).GetString());
  // The notice goes to the banner, where it replaces the text shown so far.
  SetBannerText(text);
}

void CIMPTPChatDlg::OnMyInfo(BYTE accountState) {
  // The account state is handed on unchanged as the chooser's mode; ten-person rooms ignore it.
  if (m_RoomType == ROOM_TYPE_LARGE && m_GiftSelect && m_GiftSelect->GetSafeHwnd()) m_GiftSelect->SetMode(accountState);
}

// Needs no room type test, since this chooser is created in large rooms only. Unlike a received
// gift, this changes the display and not the host's stored balances.
void CIMPTPChatDlg::OnUpdateMoney(uint64_t money, uint64_t received) {
  if (m_GiftSelect && m_GiftSelect->GetSafeHwnd()) m_GiftSelect->ShowBalance(money, received);
}

void CIMPTPChatDlg::OnRcvBroadcastText(const BroadcastTextValues& text) {
  // Without a broadcast pane the message is dropped, not kept for later.
  if (!m_Broadcast || !m_Broadcast->GetSafeHwnd()) return;
  BroadcastRecord record;
  record.actionType = text.actionType;
  record.uin = text.uin;
  record.nickname = text.nickname;
  record.roomId = text.roomId;
  // The style fields arrive as numbers; any value other than 0 turns the style on.
  record.bold = text.bold != 0;
  record.italic = text.italic != 0;
  record.colour = static_cast<COLORREF>(text.color);
  record.height = text.fontSize;
  m_Broadcast->AddBroadcast(text.text, record);
}

void CIMPTPChatDlg::SetBannerText(const CString& text) {
  if (!m_Banner || !m_Banner->GetSafeHwnd()) return;
  // Clearing first makes the new text replace the welcome or the previous notice instead of
  // joining it.
  m_Banner->ClearSegments();
  m_Banner->AddText(text.GetString(), static_cast<int>(kBannerText | CTS_ITALIC), static_cast<int>(kBannerBackground));
}

}  // namespace IMPTPChat
