/*
 * Paints one slot of a video room and turns mouse input on its icon strip into messages for the
 * owner window. SetUser stores the member's state and invalidates part or all of the window; the
 * next paint reads that state back in OnEraseBkgnd, and OnPaint lays the newest frame and level
 * bar on top. Frames and peaks arrive as WM_AVIO_VIDEO and WM_AVIO_AUDIO and are either passed to
 * a forward window or kept in m_frame and m_nLevel. SetOwner must come first for clicks to reach a
 * room, since Notify does nothing without an owner.
 */
#include "plugins/chatroom/IpVideoShow.h"

#include <algorithm>
#include <cstdio>

#include "include/hostadd/IMBase.h"
#include "libs/avdevices/VideoMessageFrame.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/ui/Dib.h"

namespace IMPTPChat {

namespace {

constexpr COLORREF kEmptyColour = RGB(192, 192, 192);
constexpr COLORREF kIconKey = RGB(128, 128, 128);
constexpr COLORREF kLevelColour = RGB(255, 255, 0);
constexpr size_t kNameBytes = 10;
constexpr DWORD kFaceCount = 84;

// Indexes here count from 0 while the header's skin names count from 1: its b9 is m_Button[8] and
// its w5 is m_rcRect[4].
CAFCVideoShowResource& Skin() { return CIMImageLink::m_VideoShowResource; }
CIMImage& LevelIcon() { return Skin().m_Button[0]; }
CIMImage& MicIcon() { return Skin().m_Button[1]; }
CIMImage& PhotoIcon() { return Skin().m_Button[2]; }
CIMImage& FunctionIcon() { return Skin().m_Button[3]; }
CIMImage& BackPicture() { return Skin().m_Button[8]; }

// Icon columns, measured from the icon strip's edges.
constexpr int kCellOffset = 14;   // the first icon cell: R + 14 to R + 29
constexpr int kCellWidth = 14;
constexpr int kFunctionOffset = 125;

// Half-open range, so neighbouring ranges can share a bound: with from = 31 and to = 47, x = 46 is
// inside and x = 47 is not.
bool Within(int x, int from, int to) { return x >= from && x < to; }

}  // namespace

CRect CIpVideoShow::VideoRect() { return Skin().m_rcRect[0]; }
CRect CIpVideoShow::NameRect() { return Skin().m_rcRect[1]; }
CRect CIpVideoShow::IconStrip() { return Skin().m_rcRect[2]; }
CRect CIpVideoShow::ActivityRect() { return Skin().m_rcRect[3]; }
CRect CIpVideoShow::LevelBarRect() { return Skin().m_rcRect[4]; }

CIpVideoShow::CIpVideoShow() {
  OnMessage(WM_AVIO_VIDEO, &CIpVideoShow::OnVideoMessage);
  OnMessage(WM_AVIO_AUDIO, &CIpVideoShow::OnAudioLevel);
  OnCommand(IDC_SLOT_MICBUTTON, &CIpVideoShow::OnMicButton);
}

CIpVideoShow::~CIpVideoShow() {
  // The window goes while this class's part of the object still exists; from the base destructor
  // the OnDestroy override could no longer be reached.
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CIpVideoShow::Create(const RECT& rect, CWnd* pParent) {
  return CWnd::Create(nullptr, nullptr, WS_CHILD, rect, pParent, 0);
}

int CIpVideoShow::OnCreate() {
  const int result = CWnd::OnCreate();
  m_pMicButton = std::make_unique<CNormalBitmapButtonEx>();
  // Created without WS_VISIBLE and with an empty rectangle. The caption doubles as the button's
  // state, which OnMicButton compares, so the two literals must stay the same.
  m_pMicButton->Create("Button", "上麦", WS_CHILD, CRect(0, 0, 0, 0), this, IDC_SLOT_MICBUTTON);
  m_ToolTip.Create(this);
  m_ToolTip.Activate(FALSE);
  return result;
}

void CIpVideoShow::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  if (m_pMicButton && m_pMicButton->GetSafeHwnd()) m_pMicButton->ShowWindow(SW_HIDE);
}

void CIpVideoShow::OnDestroy() {
  CWnd::OnDestroy();
  // The button's window is destroyed before its object is freed. OnMicButton and OnSize test the
  // pointer because it is null from here on.
  if (m_pMicButton && m_pMicButton->GetSafeHwnd()) m_pMicButton->DestroyWindow();
  m_pMicButton.reset();
}

// Yields 0 while no view is set, so callers need no null check of their own.
int CIpVideoShow::RoomType() const { return m_pOwnerView ? m_pOwnerView->GetRoomType() : 0; }

void CIpVideoShow::SetUser(DWORD uin, BYTE present, const char* name, DWORD value1, DWORD flags, DWORD face,
                           BYTE micState, BYTE value2, DWORD repaintAll) {
  m_dwUin = uin;
  // Cut on a character boundary: half a double-byte character would show as
  // a broken glyph, or join the dots into a wrong one.
  m_strName = CutName(name ? name : "", kNameBytes);
  m_dwValue1 = value1;
  // Faces run from 0 to 83 and a larger number falls back to face 0. The file names count from 1,
  // so face 83 loads 84.bmp and face 84 loads 1.bmp.
  m_nFace = face >= kFaceCount ? 0 : face;
  m_byMicState = micState;
  m_bPresent = present;
  m_dwFlags = flags;
  m_byValue2 = value2;
  m_dwRepaintAll = repaintAll;
  if (present) {
    std::string root;
    IMBase* host = IMBase::GetIMInstance();
    if (!host || !host->GetConfigString("ROOTDIR", &root)) root = ".\\";
    char file[512];
    std::snprintf(file, sizeof file, "%savchat\\pic\\%u.bmp", root.c_str(), static_cast<unsigned>(m_nFace + 1));
    m_strPictureFile = file;
    m_Picture.Load(file);
    m_bPictureLoaded = 1;
  } else {
    m_bPictureLoaded = 0;
    m_nAudioActivity = 0;
  }
  // Without repaintAll a small area is invalidated: a fixed rectangle when the microphone state is
  // 0, otherwise the 15-pixel first icon cell. Changes to the name or the large face may therefore
  // need repaintAll to show at once.
  if (repaintAll) {
    Invalidate(TRUE);
  } else if (m_byMicState == 0) {
    CRect fixed(7, 128, 168, 158);
    InvalidateRect(&fixed, TRUE);
  } else {
    const CRect strip = IconStrip();
    CRect cell(strip.right + kCellOffset, strip.top, strip.right + kCellOffset + 15, strip.bottom);
    InvalidateRect(&cell, TRUE);
  }
}

void CIpVideoShow::SetAudioIndicator(int value) {
  // Painting tests this value for zero or not: a present member's function icon takes frame 2
  // instead of 1 while it is non-zero. SetUser clears it when the member is absent.
  m_nAudioActivity = static_cast<DWORD>(value);
  CRect area = ActivityRect();
  area.bottom += 10;
  InvalidateRect(&area, TRUE);
}

BOOL CIpVideoShow::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  // All drawing below goes to the memory DC, so the layers are not seen building up one by one.
  IM_CMemDC mem(pDC, &client);
  mem->FillSolidRect(&client, kEmptyColour);
  CIMImageHelper back(&BackPicture());
  back.BitBlt(mem, 0, 0);

  if (m_bOccupied) CIMLogoRes::DrawLargeBackLogo(m_nFace, mem, VideoRect());

  CFont* oldFont = mem->SelectObject(&Skin().m_Font);
  mem->SetBkMode(TRANSPARENT);
  mem->SetTextColor(RGB(0, 0, 0));
  CRect name = NameRect();
  mem->DrawText(CString(m_strName), &name, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  mem->SelectObject(oldFont);

  const CRect strip = IconStrip();
  // The tests run in order of precedence: absence wins over every flag, then bit 8, bit 4 and bit
  // 1. Flags of 12 give frame 0 and flags of 5 give frame 1; flags of 1 alone give -1, which draws
  // nothing, and no flags give frame 2.
  if (m_nLevelIcon != 0) {
    int state = 2;
    if (!m_bPresent) {
      state = 4;
    } else if (m_dwFlags & 8) {
      state = 0;
    } else if (m_dwFlags & 4) {
      state = 1;
    } else if (m_dwFlags & 1) {
      state = -1;
    }
    if (state >= 0) DrawImageFrame(mem, LevelIcon(), state, 5, strip.left, strip.top, kIconKey);
  }
  const int cell1 = strip.right + kCellOffset;
  const int cell2 = cell1 + 15 + 2;
  const int picture = m_bPictureLoaded ? 1 : 0;
  // A big room puts the photo icon first and the microphone second, and both frames follow
  // m_bPictureLoaded. Other rooms swap the two and let the first follow m_byMicState. The tips in
  // OnMouseMove and the clicks in OnLButtonUp depend on the same order.
  if (RoomType() == ROOM_TYPE_BIG) {
    if (m_nLevelIcon != 0) DrawImageFrame(mem, PhotoIcon(), picture, 2, cell1, strip.top, kIconKey);
    DrawImageFrame(mem, MicIcon(), picture, 2, cell2, strip.top, kIconKey);
  } else {
    DrawImageFrame(mem, MicIcon(), m_byMicState ? 1 : 0, 2, cell1, strip.top, kIconKey);
    DrawImageFrame(mem, PhotoIcon(), picture, 2, cell2, strip.top, kIconKey);
  }
  int function = 0;
  if (m_bPresent) {
    // The test for 0 keeps a slot without a member from matching when the view also reports 0 as
    // the user's own number.
    const bool self = m_pOwnerView && m_dwUin != 0 && m_dwUin == m_pOwnerView->GetMyUin();
    function = (self || m_nAudioActivity) ? 2 : 1;
  }
  // The x position works out to strip.right + 14 + 17 + 14 + 80 = strip.right + 125, the start of
  // the function range in the two mouse handlers.
  DrawImageFrame(mem, FunctionIcon(), function, 3, cell2 + kCellWidth + 80, strip.top - 3, kIconKey);
  return TRUE;
}

void CIpVideoShow::OnPaint() {
  CPaintDC dc(this);
  // The kit paints on a blank surface each time: everything, then the
  // newest frame and level over it.
  OnEraseBkgnd(&dc);
  if (!m_bOccupied) return;
  m_frame.Draw(&dc, VideoRect(), COLORONCOLOR);
  // A level of -1 means no peak has arrived yet, and then the skin's background shows where the
  // bar would be.
  if (m_nLevel >= 0) {
    const CRect bar = LevelBarRect();
    CRect inner = bar;
    inner.DeflateRect(1, 1);
    dc.FillSolidRect(&inner, kEmptyColour);
    // Scales the peak to the inside of the one-pixel border: for a bar 102 wide, 16384 gives 100 *
    // 16384 / 32768 = 50 pixels and 32767 gives 99. The product is taken in 64 bits so that it
    // cannot overflow an int.
    const int width = static_cast<int>(static_cast<long long>(bar.Width() - 2) * m_nLevel / 32768);
    if (width > 0) dc.FillSolidRect(inner.left, inner.top, width, inner.Height(), kLevelColour);
  }
}

// The second forward window takes pictures but not levels, so with m_bForward set the slot still
// draws its own bar. OnVideoMessage makes the same choice in the same order; change both together.
HWND CIpVideoShow::ForwardWindow(bool levels) const {
  if (GetVideoDisplayMode() == 1 && RoomType() == ROOM_TYPE_BIG) return m_hForward[0];
  if (!levels && m_bForward) return m_hForward[1];
  return nullptr;
}

LRESULT CIpVideoShow::OnVideoMessage(WPARAM wParam, LPARAM lParam) {
  if (!m_bOccupied) return 1;
  if (GetVideoDisplayMode() == 1 && RoomType() == ROOM_TYPE_BIG) {
    // SendMessage waits, so the sender gets the forward window's own result.
    return ::SendMessage(m_hForward[0], WM_AVIO_VIDEO, wParam, lParam);
  }
  if (m_bForward) return ::SendMessage(m_hForward[1], WM_AVIO_VIDEO, wParam, lParam);
  VideoMessageFrame frame;
  // A frame that cannot be read or stored returns 0 and leaves the window as it is. An unoccupied
  // slot answers 1 instead and drops the frame.
  if (!ReadVideoMessageFrame(wParam, lParam, frame) || !m_frame.Store(frame.pixels, frame.length, frame.format))
    return 0;
  CRect video = VideoRect();
  InvalidateRect(&video, FALSE);
  // Create leaves out WS_VISIBLE, so the first stored frame can be what brings the slot into view.
  if (!IsWindowVisible()) ShowWindow(SW_SHOW);
  return 1;
}

LRESULT CIpVideoShow::OnAudioLevel(WPARAM wParam, LPARAM lParam) {
  if (!m_bOccupied || !m_bLevelMeter) return 0;
  if (HWND forward = ForwardWindow(true)) {
    ::PostMessage(forward, WM_AVIO_AUDIO, wParam, lParam);
    return 0;
  }
  // The message carries the frame's peak: the sender's buffer may already
  // hold the next frame by the time a posted message is handled.
  m_nLevel = static_cast<int>(std::min<WPARAM>(wParam, 32767));
  CRect bar = LevelBarRect();
  InvalidateRect(&bar, FALSE);
  return 0;
}

void CIpVideoShow::OnMouseMove(UINT nFlags, CPoint point) {
  const CRect strip = IconStrip();
  const int L = strip.left, R = strip.right;
  const bool big = RoomType() == ROOM_TYPE_BIG;
  const char* tip = nullptr;
  // Tips appear on the strip's rows while a member's picture counts as loaded. The second and
  // third ranges overlap from R + 29 to R + 32, where the earlier test wins.
  if (m_bPictureLoaded && point.y >= strip.top && point.y < strip.bottom) {
    if (Within(point.x, L, L + 16)) {
      tip = "等级";
    } else if (Within(point.x, R + 17, R + 33)) {
      tip = big ? "照相" : "麦克";
    } else if (Within(point.x, R + 29, R + 45)) {
      tip = big ? "音视频调节" : "照相";
    } else if (Within(point.x, R + 125, R + 141)) {
      tip = "功能";
    }
  }
  if (m_ToolTip.GetSafeHwnd()) {
    if (tip) {
      // One tool with id 1 covers the whole window and is added at the first tip; after that just
      // its text changes with the icon under the mouse.
      if (m_ToolTip.GetToolCount() > 0) {
        m_ToolTip.UpdateTipText(tip, this, 1);
      } else {
        m_ToolTip.AddTool(this, tip, nullptr, 1);
      }
      m_ToolTip.Activate(TRUE);
    } else {
      m_ToolTip.Activate(FALSE);
    }
  }
  CWnd::OnMouseMove(nFlags, point);
}

void CIpVideoShow::Notify(UINT message) {
  // Sent, not posted: the room has handled the message before this returns. The member's number in
  // lParam tells it which slot was meant.
  if (m_pOwner) m_pOwner->SendMessage(message, 0, static_cast<LPARAM>(m_dwUin));
}

void CIpVideoShow::OnLButtonUp(UINT nFlags, CPoint point) {
  const CRect strip = IconStrip();
  const int R = strip.right;
  if (m_bPictureLoaded && point.y >= strip.top && point.y < strip.bottom) {
    // These ranges are separate from those in OnMouseMove and from the drawing positions, so
    // moving an icon means changing all three places. Outside big rooms a photo click also needs a
    // chat state of 2, and the microphone icon has no click action.
    if (RoomType() == ROOM_TYPE_BIG) {
      if (Within(point.x, R + 15, R + 31)) {
        Notify(WM_ROOM_SLOTPHOTO);
      } else if (Within(point.x, R + 31, R + 47)) {
        Notify(WM_ROOM_SLOTCONTROLS);
      }
    } else if (Within(point.x, R + 29, R + 45)) {
      if (m_pOwnerView && m_pOwnerView->GetVideoChatState() == 2) Notify(WM_ROOM_SLOTPHOTO);
    }
    if (Within(point.x, R + 125, R + 141)) Notify(WM_ROOM_MEMBERMENU);
  }
  CWnd::OnLButtonUp(nFlags, point);
}

void CIpVideoShow::OnMicButton() {
  if (!m_pMicButton) return;
  CString text;
  m_pMicButton->GetWindowText(text);
  WPARAM giveUp = 1;
  // The caption before the click decides: "上麦" posts 0 to ask for the microphone, the other
  // caption posts 1 to give it up. The caption changes at once, without waiting for the room's
  // answer.
  if (text == CString("上麦")) {
    m_pMicButton->SetWindowText("下麦");
    giveUp = 0;
  } else {
    m_pMicButton->SetWindowText("上麦");
  }
  if (m_pOwner) m_pOwner->PostMessage(WM_ROOM_CONFBUTTON, giveUp, 0);
  // Blocks a second request while the first is pending. This class does not enable the button
  // again; the owner can do so through GetMicButton.
  m_pMicButton->EnableWindow(FALSE);
}

BOOL CIpVideoShow::PreTranslateMessage(MSG* pMsg) {
  // The tip control learns of mouse movement over this window from the relayed messages, so
  // without this call no tip would appear.
  if (m_ToolTip.GetSafeHwnd()) m_ToolTip.RelayEvent(pMsg);
  return CWnd::PreTranslateMessage(pMsg);
}

}  // namespace IMPTPChat
