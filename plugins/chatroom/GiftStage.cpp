/*
 * Plays received gifts on the stage as lines in a chat log, one gift after another.
 * QueueGiftAnimation appends a gift and starts the timer if the queue was empty; each tick plays
 * one step of the front gift and starts the timer again while gifts remain. PlanStageStep does the
 * counting without touching the window: it decides on the heading, the picture rows and the
 * closing line, and PlayStep turns that plan into log items. A gift leaves the queue only with its
 * closing line.
 */
#include "plugins/chatroom/GiftStage.h"

#include <algorithm>
#include <string>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/htmlview/HtmlView.h"
#include "platform/ui/Dc.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"
#include "plugins/chatroom/ChatLogItem.h"
#include "plugins/chatroom/GiftModel.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/IRoomWindow.h"

namespace IMPTPChat {

namespace {
constexpr UINT_PTR kTimerStageSteps = 7001;
// Room left and right of the rows, and between two pictures.
constexpr int kStageMargins = 80;
constexpr int kPictureGap = 12;
}  // namespace

// The result 0 means that no pictures are drawn, for a gift whose size is unknown. Otherwise a
// stage of 400 with pictures of 40 gives 320 / 52 = 6, and a stage narrower than the margins still
// gives 1.
int StagePicturesPerRow(int stageWidth, bool hasSize, int pictureWidth) {
  if (!hasSize) return 0;
  const int perRow = (stageWidth - kStageMargins) / (std::max(pictureWidth, 0) + kPictureGap);
  // A picture wider than the stage still gets a row of its own.
  return std::max(perRow, 1);
}

// Takes up to kStageStepPictures from the gift and changes its counters, so it must be called
// exactly once for each step. The sum of shown and remaining stays the same throughout.
StageStep PlanStageStep(PendingGift& gift, int picturesPerRow) {
  StageStep step;
  // Nothing has been taken yet, so this is the first step. A gift that fits into one step gets its
  // heading and closing line together.
  step.heading = gift.remaining == gift.total;
  const uint32_t n = std::min<uint32_t>(gift.remaining, kStageStepPictures);
  step.shownInStep = n;
  if (picturesPerRow > 0) {
    uint32_t left = n;
    while (left > 0) {
      const uint32_t row = std::min<uint32_t>(left, static_cast<uint32_t>(picturesPerRow));
      left -= row;
      // The second value is the running count up to the end of this row: ten pictures at four a
      // row give 4, 8 and 10, plus what earlier steps have shown.
      step.rows.push_back({static_cast<int>(row), gift.shown + (n - left)});
    }
  }
  // The counters move on even when no rows were planned, so a gift without pictures still reaches
  // its closing line. A remainder of exactly one full step closes here instead of leaving an empty
  // step behind.
  if (gift.remaining > kStageStepPictures) {
    gift.shown += kStageStepPictures;
    gift.remaining -= kStageStepPictures;
  } else {
    gift.shown += gift.remaining;
    gift.remaining = 0;
    step.closing = true;
  }
  return step;
}

const DlgTemplate& GiftStageTemplate() {
  static const DlgTemplate t = [] {
    DlgTemplate d;
    d.id = IDD_GIFTSHOW;
    d.cx = 300;
    d.cy = 120;
    d.style = WS_CHILD | WS_CLIPCHILDREN;
    d.fontFace = "宋体";
    d.pointSize = 9;
    d.items = {
        {static_cast<int>(IDC_GIFTSHOW_LOG), "Static", "", 0, 1, 300, 119, 0, 0, false},
        {static_cast<int>(IDC_GIFTSHOW_GROUP), "Button", "", 0, 0, 300, 120, BS_GROUPBOX, 0, true},
    };
    return d;
  }();
  return t;
}

CGiftShowDlg::CGiftShowDlg() : CDialog(IDD_GIFTSHOW) {}

CGiftShowDlg::~CGiftShowDlg() {
  m_Pending.clear();
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CGiftShowDlg::Create(CWnd* pRoomWindow) {
  // A room handle stored earlier is kept; the parent is used only when there is none.
  if (pRoomWindow && !m_hRoomWnd) m_hRoomWnd = pRoomWindow->GetSafeHwnd();
  return CreateIndirect(GiftStageTemplate(), pRoomWindow);
}

BOOL CGiftShowDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_Log.CreateFromStatic(this, IDC_GIFTSHOW_LOG);
  m_Log.m_dwRoomId = m_dwRoomId;
  m_Log.PostMessage(WM_CHATLOG_CLEAR, 0, 0);
  m_Log.m_nScroll = 1;
  m_Log.m_nKeepLimit = kStageLogKeep;
  m_Log.m_nLightScheme = 0;
  std::string root;
  if (IMBase* host = IMBase::GetIMInstance(); host && host->GetConfigString("ROOTDIR", &root)) {
    // ROOTDIR ends with its separator; the page reads the picture as a file
    // address.
    if (!root.empty() && root.back() != '/' && root.back() != '\\') root += '\\';
    m_Log.m_strBackgroundUrl = CString(plat::html::MapPictureSource(root + "face\\Stage.bmp"));
    m_Log.m_nBackground = 1;
  }
  CRect client;
  GetClientRect(&client);
  // Gives the log its first size, since OnSize leaves it alone until it has a window.
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
  return TRUE;
}

void CGiftShowDlg::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  if (m_Log.GetSafeHwnd()) m_Log.MoveWindow(0, 1, cx, std::max(cy - 1, 0));
}

BOOL CGiftShowDlg::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  CIMImageHelper picture(&CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_GIFT_SHOW_FRAME]);
  if (picture.GetWidth() > 0) {
    picture.StretchBlt(pDC, 0, 0, client.Width(), client.Height());
  } else {
    pDC->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  }
  return TRUE;
}

void CGiftShowDlg::OnPaint() {
  // The window kit paints without a separate erase step.
  CPaintDC dc(this);
  OnEraseBkgnd(&dc);
}

BOOL CGiftShowDlg::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN &&
      (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_F5))
    return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

void CGiftShowDlg::QueueGiftAnimation(DWORD sender, DWORD receiver, DWORD giftId, DWORD count) {
  const bool wasEmpty = m_Pending.empty();
  PendingGift gift;
  gift.sender = sender;
  gift.receiver = receiver;
  gift.giftId = giftId;
  gift.remaining = count;
  gift.total = count;
  m_Pending.push_back(gift);
  // With gifts already waiting the timer is running, and setting it again would push the next step
  // back each time a gift arrives.
  if (wasEmpty) SetTimer(kTimerStageSteps, kStageStepMs);
}

void CGiftShowDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kTimerStageSteps) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  // Stopped first and set again after the step, so the interval counts from the end of the drawing
  // and ticks do not pile up.
  KillTimer(kTimerStageSteps);
  if (m_Pending.empty()) return;
  PlayStep();
  if (!m_Pending.empty()) SetTimer(kTimerStageSteps, kStageStepMs);
}

CString CGiftShowDlg::NameOf(DWORD uin) {
  DWORD me = 0;
  if (IMBase* host = IMBase::GetIMInstance()) {
    IMContact info;
    host->GetMyInfo(&info);
    // The plugin's own number is used only when there is no host.
    me = info.number;
  } else if (g_pPlugin) {
    me = g_pPlugin->m_MyUin;
  }
  // An own number of 0 means it is not known, so a gift from number 0 is not taken for one's own.
  if (uin == me && me != 0) return CString("你");
  CString name;
  if (IRoomWindow* room = RoomWindowFromHandle(m_hRoomWnd ? m_hRoomWnd : (GetParent() ? GetParent()->GetSafeHwnd()
                                                                                       : nullptr))) {
    room->GetMemberName(uin, name);
  } else {
    name.Format("%d", static_cast<int>(uin));
  }
  return name;
}

void CGiftShowDlg::Post(ChatLogItem* item) {
  // The log is redrawn at once only when the line was accepted; the item is not used again after
  // this call.
  if (!PostChatLogLine(&m_Log, item)) return;
  m_Log.RedrawWindow();
}

void CGiftShowDlg::PlayStep() {
  if (m_Pending.empty()) return;
  // A reference into the queue: PlanStageStep changes the waiting gift itself, and nothing may use
  // it after pop_front.
  PendingGift& gift = m_Pending.front();
  // An unknown id gives -1, which leads to an empty gift name and no picture rows, while the
  // heading and closing lines still appear.
  const int index = GiftIndexOfId(gift.giftId);
  const CString giftName = GetHostListText(index);
  const CString senderName = NameOf(gift.sender);
  const CString receiverName = NameOf(gift.receiver);
  const CString now = ChatLogTime();

  int perRow = 0;
  IRoomWindow* room = RoomWindowFromHandle(m_hRoomWnd ? m_hRoomWnd : nullptr);
  if (room && index >= 0) {
    const bool hasSize = index < room->GetGiftSizeCount();
    // The room's width comes first; the pane's own width stands in when the room reports none.
    int width = room->GetStageWidth();
    if (width <= 0) {
      CRect client;
      GetClientRect(&client);
      width = client.Width();
    }
    perRow = StagePicturesPerRow(width, hasSize, hasSize ? room->GetGiftPictureSize(index).cx : 0);
  }
  const StageStep step = PlanStageStep(gift, perRow);

  if (step.heading) {
    auto* item = new ChatLogItem;
    item->kind = CHATLOG_GIFT;
    item->time = now;
    item->text.Format("%s送给%s--%s:", senderName.GetString(), receiverName.GetString(), giftName.GetString());
    item->name = senderName;
    item->targetName = receiverName;
    item->giftCount = 0;
    item->giftName = giftName;
    Post(item);
  }
  for (const StageStep::Row& row : step.rows) {
    auto* item = new ChatLogItem;
    item->kind = CHATLOG_GIFT_PICTURES;
    // Picture lines carry their data in fields with other names: userId holds the gift index
    // counted from 1, and format.sender the running count.
    item->userId = index + 1;
    item->pictureCount = row.pictures;
    item->format.sender = row.running;
    Post(item);
  }
  if (step.closing) {
    auto* item = new ChatLogItem;
    item->kind = CHATLOG_GIFT;
    item->time = now;
    item->text.Format("%s送给%s总共%d个%s", senderName.GetString(), receiverName.GetString(),
                      static_cast<int>(gift.total), giftName.GetString());
    item->name = senderName;
    item->targetName = receiverName;
    item->giftCount = static_cast<int>(gift.total);
    item->giftName = giftName;
    Post(item);
    // Comes last, after the closing text has read the total from the gift.
    m_Pending.pop_front();
  }
}

}  // namespace IMPTPChat
