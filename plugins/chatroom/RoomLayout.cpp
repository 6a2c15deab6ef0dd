// The room window's layout and painting: where the slot windows, panes and
// buttons go for both room types, the size rules of the compact window, the
// title bar's maximise/restore, the buttons that switch panes, and the
// background drawn off screen and copied in one piece.
#include <algorithm>
#include <initializer_list>

#include "libs/uicontrols/IMImage.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/SystemMetrics.h"
#include "plugins/chatroom/GiftSelectDlg.h"
#include "plugins/chatroom/GiftStage.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/ManaListFrame.h"
#include "plugins/chatroom/MicListFrame.h"
#include "plugins/chatroom/SystemBroadDlg.h"
#include "plugins/chatroom/TenGiftSelDlg.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/UserListFrame.h"
#include "plugins/chatroom/VideoAdjust.h"

#ifndef BM_SETSTATE
#define BM_SETSTATE 0x00F3
#endif

namespace IMPTPChat {

namespace {

constexpr UINT IDC_BANNER = 229;
constexpr UINT IDC_SENDMODE = 352;
constexpr UINT IDC_TAB_ADJUST = 509;
constexpr UINT IDC_TAB_GIFTS = 510;
constexpr UINT IDC_MAXRESTORE = 2001;
constexpr UINT IDC_MANAGERTAB = 2003;
constexpr UINT IDC_USERTAB = 2004;
constexpr UINT IDC_MIC_TAKE = 2005;
constexpr UINT IDC_INVITE = 2006;
constexpr UINT IDC_FAVOURITE = 2007;
constexpr UINT IDC_MANAGE = 2008;
constexpr UINT IDC_SOUND = 2009;
constexpr UINT IDC_AUTOMIC = 2038;
constexpr UINT IDC_MICLIST = 2039;
constexpr UINT IDC_MIC_GIVEUP = 2040;
constexpr UINT IDC_MIC_LEAVEQUEUE = 2041;

// The compact window and the least it may be dragged to.
constexpr int kCompactWidth = 1024;
constexpr int kCompactHeight = 734;
constexpr int kMinCompactWidth = 625;
constexpr int kMinCompactHeight = 506;

CSize ImageSize(CIMImage& image) {
  CIMImageHelper pic(&image);
  return CSize(pic.GetWidth(), pic.GetHeight());
}

// One frame of a five-frame button picture.
CSize ButtonFrame(int ubbIndex) {
  const CSize whole = ImageSize(CIMImageLink::m_UBBResource.m_Image[ubbIndex]);
  return CSize(whole.cx / 5, whole.cy);
}

CIMImage& MainRoomImage(int index) { return CIMImageLink::m_MainRoomResource.m_Image[index]; }

// The first child of the room window of the pane's class: the panes other
// parts of the room create are found without a pointer of their own.
template <class Pane>
Pane* FindPane(CWnd* room) {
  for (CWnd* child : room->GetChildren())
    if (auto* pane = dynamic_cast<Pane*>(child); pane != nullptr && pane->GetSafeHwnd() != nullptr) return pane;
  return nullptr;
}

bool Exists(CWnd* w) { return w != nullptr && w->GetSafeHwnd() != nullptr; }

void Place(CWnd* w, int x, int y, int cx, int cy) {
  if (Exists(w)) w->MoveWindow(x, y, std::max(0, cx), std::max(0, cy));
}

void PlaceItem(CWnd* room, UINT id, int x, int y, int cx, int cy) { Place(room->GetDlgItem(id), x, y, cx, cy); }

void ShowPane(CWnd* w, bool show) {
  if (Exists(w)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void PressButton(CWnd* room, UINT id, bool pressed) {
  if (CWnd* button = room->GetDlgItem(id)) button->SendMessage(BM_SETSTATE, pressed ? TRUE : FALSE, 0);
}

// A skin frame stretched by its margins over the rectangle.
void DrawSkinFrame(CDC* dc, CIMImage& image, const CRect& dest) {
  if (dest.IsRectEmpty()) return;
  CIMImageHelper pic(&image);
  if (pic.GetWidth() <= 0 || pic.GetHeight() <= 0) return;
  pic.MarginsBlt(dc, dest, CRect(0, 0, pic.GetWidth(), pic.GetHeight()), CRect(image.GetSkinMargins()), SRCCOPY);
}

}  // namespace

void CIMPTPChatDlg::InstallLayoutHandlers() {
  OnMessage(WM_ERASEBKGND,
            [this](WPARAM wParam, LPARAM) -> LRESULT { return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam))); });
  // The skinned title bar's maximise/restore, which only the big room has.
  OnCommand(IDC_MAXRESTORE, [this] {
    if (m_RoomType == ROOM_TYPE_TEN) return;
    SendMessage(WM_SYSCOMMAND, m_Compact ? SC_MAXIMIZE : SC_RESTORE, 1);
  });
  OnCommand(IDC_USERTAB, [this] {
    PressButton(this, IDC_USERTAB, true);
    PressButton(this, IDC_MANAGERTAB, false);
    ShowPane(m_ManaList.get(), false);
    ShowPane(m_UserList.get(), true);
  });
  OnCommand(IDC_MANAGERTAB, [this] {
    PressButton(this, IDC_MANAGERTAB, true);
    PressButton(this, IDC_USERTAB, false);
    ShowPane(m_UserList.get(), false);
    ShowPane(m_ManaList.get(), true);
  });
  OnCommand(IDC_TAB_ADJUST, [this] {
    if (m_SidePane != 1) {
      m_SidePane = 1;
      ShowPane(FindPane<CVideoAdjust>(this), true);
      ShowPane(FindPane<CTenGiftSelDlg>(this), false);
    }
    PressButton(this, IDC_TAB_ADJUST, true);
    PressButton(this, IDC_TAB_GIFTS, false);
  });
  OnCommand(IDC_TAB_GIFTS, [this] {
    if (m_SidePane != 2) {
      m_SidePane = 2;
      ShowPane(FindPane<CTenGiftSelDlg>(this), true);
      ShowPane(FindPane<CVideoAdjust>(this), false);
    }
    PressButton(this, IDC_TAB_GIFTS, true);
    PressButton(this, IDC_TAB_ADJUST, false);
  });
}

void CIMPTPChatDlg::RecalcLayout() {
  CRect client;
  GetClientRect(&client);
  const int W = client.Width();
  const int H = client.Height();
  CTextChatDlg* text = Exists(m_TextChat.get()) ? m_TextChat.get() : nullptr;

  if (m_RoomType == ROOM_TYPE_TEN) {
    const int Hm = ImageSize(MainRoomImage(CAFCMainRoomResource::IMG_ROOM_TITLE)).cy;
    // The slot window's background picture ("b9" of the video-show table).
    const CSize show = ImageSize(CIMImageLink::m_VideoShowResource.m_Button[8]);
    const int Ws = show.cx;
    const int Hs = show.cy;
    const int top = Hm + 7;
    const int n = m_SlotCount;
    const int perRow = n / 2;
    const int gap = (W - n * Ws / 2 + 2) / 6;
    for (int i = 0; i < n; ++i) {
      const int column = i < perRow ? i : i - perRow;
      const int y = i < perRow ? top : top + Hs + 2;
      Place(SlotShow(i), gap + column * (gap + Ws), y, Ws, Hs);
    }
    const int y0 = Hm + 2 * Hs + 11;
    Place(m_UserList.get(), 4, y0, Ws, H - y0 - 5);
    // The text pane ends above the send-mode button, which has the strip
    // under it to itself.
    const int sendModeTop = H - 30;
    Place(text, Ws + 8, y0 + 1, W - 158 - Ws - 8, sendModeTop - 2 - (y0 + 1));
    // The banner ends above the first row of slots.
    PlaceItem(this, IDC_BANNER, 365, 5, W - 380, std::min(35, top - 2 - 5));
    PlaceItem(this, IDC_SENDMODE, W - 158 - 78, sendModeTop, 68, 25);
    // The tabs stand on the side pane's top edge: a frame as wide as their
    // picture, no higher than the room above the pane.
    const int tabHeight = 18;
    const CSize adjustTab = ButtonFrame(CAFCUBBResource::IMG_BT_TENMANA);
    const CSize giftTab = ButtonFrame(CAFCUBBResource::IMG_BT_TENGIFT);
    PlaceItem(this, IDC_TAB_ADJUST, W - 150, y0 - 1, adjustTab.cx, std::min<int>(adjustTab.cy, tabHeight));
    PlaceItem(this, IDC_TAB_GIFTS, W - 150 + adjustTab.cx + 4, y0 - 1, giftTab.cx,
              std::min<int>(giftTab.cy, tabHeight));
    // The side panes reach down to the window's bottom edge.
    Place(FindPane<CVideoAdjust>(this), W - 150, y0 + 17, 148, H - 2 - (y0 + 17));
    Place(FindPane<CTenGiftSelDlg>(this), W - 156, y0 + 20, 154, H - 2 - (y0 + 20));
    for (CNormalBitmapButtonEx* button : {&m_btAdjustTab, &m_btGiftTab})
      if (button->GetSafeHwnd()) button->SetTranColor(CIMImageLink::m_ButtonResource.m_crTrans);
    return;
  }
  if (m_RoomType != ROOM_TYPE_LARGE) return;

  const CSize panel = ImageSize(CIMImageLink::m_VideoPanelResource.m_BackPic);
  const int Wp = panel.cx;
  const int Hp = panel.cy;
  const int x0 = W - 210;  // the right column
  for (int i = 0; i < m_SlotCount; ++i) Place(SlotPanel(i), 1, 2 + i * (Hp + 2), Wp, Hp);
  Place(m_Broadcast.get(), 1, 2 * Hp + 6, Wp, H - 2 * Hp - 14);

  PlaceItem(this, IDC_MICLIST, x0, 2, 100, 20);
  PlaceItem(this, IDC_AUTOMIC, W - 108, 2, 90, 20);
  Place(m_MicList.get(), x0, 22, 210, 120);
  PlaceItem(this, IDC_USERTAB, x0, 144, 100, 17);
  PlaceItem(this, IDC_MANAGERTAB, W - 108, 144, 100, 17);
  ShowPane(GetDlgItem(IDC_USERTAB), true);
  ShowPane(GetDlgItem(IDC_MANAGERTAB), true);
  Place(m_ManaList.get(), x0, 161, 210, H - 518);
  Place(m_UserList.get(), x0, 161, 210, H - 518);

  Place(FindPane<CGiftSelectDlg>(this), x0, H - 355, 200, 295);
  // Two rows of two under the chooser; a missing button leaves its place to
  // the next one.
  int place = 0;
  for (UINT id : {IDC_FAVOURITE, IDC_MANAGE, IDC_INVITE, IDC_SOUND}) {
    CWnd* button = GetDlgItem(id);
    if (!Exists(button)) continue;
    Place(button, (place % 2 == 0) ? W - 208 : W - 104, H - 58 + (place / 2) * 27, 102, 25);
    ++place;
  }

  CWnd* banner = GetDlgItem(IDC_BANNER);
  Place(banner, Wp + 2, 2, W - (Wp + 2) - 212, 35);
  ShowPane(banner, true);
  Place(FindPane<CGiftShowDlg>(this), Wp + 2, 39, x0 - Wp - 4, 225);
  // The microphone row under the text pane: the send-mode button, then the
  // microphone button of the moment (only one of them shows), ending where
  // the pane ends.
  const CSize mic = ButtonFrame(CAFCUBBResource::IMG_Mic_Get);
  const CSize sendMode = ButtonFrame(CAFCUBBResource::IMG_BUTTON_SENDSTYLE);
  const int rowHeight = std::max<int>(mic.cy, sendMode.cy);
  const int rowTop = H - 10 - rowHeight;
  Place(text, Wp + 2, 266, x0 - Wp - 4, rowTop - 3 - 266);
  const int micLeft = x0 - 2 - 6 - mic.cx;
  for (UINT id : {IDC_MIC_TAKE, IDC_MIC_LEAVEQUEUE, IDC_MIC_GIVEUP}) PlaceItem(this, id, micLeft, rowTop, mic.cx, mic.cy);
  PlaceItem(this, IDC_SENDMODE, micLeft - 6 - sendMode.cx, rowTop, sendMode.cx, sendMode.cy);
  // A picture button's shape was cut for the size it had when its picture
  // came; at its new size it is cut again, or the part outside the old
  // shape would let a person's click through to what lies beneath.
  for (CNormalBitmapButtonEx* button : {&m_btTakeMic, &m_btGiveUpMic, &m_btLeaveQueue})
    if (button->GetSafeHwnd()) button->SetTranColor(CIMImageLink::m_ButtonResource.m_crTrans);
}

void CIMPTPChatDlg::OnSize(UINT nType, int cx, int cy) {
  TalvoDialog::OnSize(nType, cx, cy);
  if (nType == SIZE_MINIMIZED) {
    m_Minimized = true;
    return;
  }
  RecalcLayout();
  if (CGiftShowDlg* show = FindPane<CGiftShowDlg>(this)) {
    CRect rect;
    show->GetWindowRect(&rect);
    ScreenToClient(&rect);
    if (!rect.IsRectEmpty()) m_GiftShowRect = rect;
  }
  Invalidate();
}

void CIMPTPChatDlg::OnSizing(UINT fwSide, LPRECT pRect) {
  TalvoDialog::OnSizing(fwSide, pRect);
  if (!m_Compact || pRect == nullptr) return;
  const bool right = fwSide == WMSZ_RIGHT || fwSide == WMSZ_TOPRIGHT || fwSide == WMSZ_BOTTOMRIGHT;
  const bool bottom = fwSide == WMSZ_BOTTOM || fwSide == WMSZ_BOTTOMLEFT || fwSide == WMSZ_BOTTOMRIGHT;
  bool corrected = false;
  if (pRect->right - pRect->left <= kMinCompactWidth - 1) {
    if (right) {
      pRect->right = pRect->left + kMinCompactWidth;
    } else {
      pRect->left = pRect->right - kMinCompactWidth;
    }
    corrected = true;
  }
  if (pRect->bottom - pRect->top < kMinCompactHeight) {
    if (bottom) {
      pRect->bottom = pRect->top + kMinCompactHeight;
    } else {
      pRect->top = pRect->bottom - kMinCompactHeight;
    }
    corrected = true;
  }
  if (corrected) MoveWindow(pRect);
}

void CIMPTPChatDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  const UINT command = nID & 0xFFF0;
  // Closing always leaves the room, minimised or not: the default close
  // would skip the exit and leave the user in the room without a window.
  if (command == SC_CLOSE) {
    OnCancel();
    return;
  }
  if (m_Minimized) {
    m_Minimized = false;
    TalvoDialog::OnSysCommand(nID, lParam);
    return;
  }
  if ((command == SC_RESTORE || command == SC_MAXIMIZE) && lParam != 0) {
    ToggleCompactSize();
    return;
  }
  TalvoDialog::OnSysCommand(nID, lParam);
}

void CIMPTPChatDlg::ToggleCompactSize() {
  m_Compact = !m_Compact;
  int width = kCompactWidth;
  int height = kCompactHeight;
  if (!m_Compact) {
    width = GetSystemMetrics(SM_CXFULLSCREEN);
    height = GetSystemMetrics(SM_CYMAXIMIZED) - 8;
  }
  MoveWindow(0, 0, width, height);
  ModifyStyle(WS_THICKFRAME, 0);
  CenterWindow();
  ShowWindow(SW_SHOW);
  RecalcLayout();
  Invalidate();
}

void CIMPTPChatDlg::OnSetFocus(CWnd* pOldWnd) {
  TalvoDialog::OnSetFocus(pOldWnd);
  for (int i = 0; i < m_SlotCount; ++i)
    if (CWnd* slot = SlotWindow(i)) slot->RedrawWindow();
}

void CIMPTPChatDlg::OnPaint() {
  if (IsIconic()) {
    TalvoDialog::OnPaint();
    return;
  }
  // The background, frames included, is the erase; the skinned dialog's own
  // fill would paint over the frames, so only its title bar follows.
  {
    CPaintDC dc(this);
    SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
  }
  Default();
  OnNcPaint();
}

BOOL CIMPTPChatDlg::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  const int W = client.Width();
  const int H = client.Height();
  if (pDC == nullptr || W <= 0 || H <= 0) return TRUE;
  // Only the part being repainted is copied, from the background kept for
  // this size: the scrolling banner repaints a strip of the room many times
  // a second, and stretching the skin's pictures over the whole window each
  // time would cost as much as repainting the whole room.
  CRect box;
  if (pDC->GetClipBox(&box) == ERROR || !box.IntersectRect(box, client)) return TRUE;
  if (!m_backDC || m_backSize != CSize(W, H)) {
    m_backDC.reset();
    m_backPicture = std::make_unique<CBitmap>();
    m_backPicture->CreateCompatibleBitmap(pDC, W, H);
    m_backDC = std::make_unique<CDC>();
    m_backDC->CreateCompatibleDC(pDC);
    m_backDC->SelectObject(m_backPicture.get());
    DrawBackground(m_backDC.get(), W, H);
    m_backSize = CSize(W, H);
  }
  pDC->BitBlt(box.left, box.top, box.Width(), box.Height(), m_backDC.get(), box.left, box.top, SRCCOPY);
  return TRUE;
}

void CIMPTPChatDlg::DrawBackground(CDC* mem, int W, int H) {
  DrawBackFace(mem, 0, 0, W, H);
  if (m_RoomType == ROOM_TYPE_TEN) {
    const int Hm = ImageSize(MainRoomImage(CAFCMainRoomResource::IMG_ROOM_TITLE)).cy;
    const CSize show = ImageSize(CIMImageLink::m_VideoShowResource.m_Button[8]);
    DrawSkinFrame(mem, MainRoomImage(CAFCMainRoomResource::IMG_ROOM_FRAME),
              CRect(show.cx + 8, Hm + 2 * show.cy + 11, W - 158, H - 1));
    DrawSkinFrame(mem, MainRoomImage(CAFCMainRoomResource::IMG_ROOM_FRAME_2), CRect(360, 1, W - 10, 28));
  } else if (m_RoomType == ROOM_TYPE_LARGE) {
    const CSize panel = ImageSize(CIMImageLink::m_VideoPanelResource.m_BackPic);
    DrawSkinFrame(mem, MainRoomImage(CAFCMainRoomResource::IMG_ROOM_FRAME), CRect(panel.cx + 2, 42, W - 212, H - 8));
    // One pixel outside the system broadcast pane.
    DrawSkinFrame(mem, MainRoomImage(CAFCMainRoomResource::IMG_ROOM_FRAME_MIDDLE),
              CRect(0, 2 * panel.cy + 5, panel.cx + 2, H - 7));
  }
}

}  // namespace IMPTPChat
