/*
 * Draws one microphone slot and turns clicks on it into messages to the parent window or the chat
 * pane. Layout computes the rectangles that painting, hit testing and partial repaints share, so a
 * change there moves all three together. Frames come in as a window message or as a direct call
 * from the media thread; both ways store into m_frame and end in FrameArrived on the UI thread.
 * State lives in plain fields that OnPaint reads afresh, so whoever changes one must also
 * invalidate the part that shows it.
 */
#include "plugins/chatroom/VideoPanel.h"

#include <algorithm>
#include <cstdio>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOInterface.h"
#include "libs/avdevices/VideoMessageFrame.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/ui/Dib.h"
#include "platform/ui/Input.h"
#include "plugins/chatroom/ChatLogItem.h"

namespace IMPTPChat {

namespace {

// Posted to the panel itself when the receiver handed over a frame.
constexpr UINT WM_VIDEOPANEL_FRAMEREADY = WM_USER + 0x2F0;

constexpr COLORREF kLevelKey = RGB(125, 125, 125);
constexpr COLORREF kSwitchKey = RGB(128, 128, 128);
constexpr COLORREF kButtonKey = RGB(0, 0, 0);
constexpr COLORREF kBarEmpty = RGB(192, 192, 192);
constexpr COLORREF kBarLevel = RGB(115, 189, 202);
constexpr int kRegionGap = 2;

CIMImage& Ubb(int index) { return CIMImageLink::m_UBBResource.m_Image[index]; }
CIMImage& SlotStateImage() { return CIMImageLink::m_VideoShowResource.m_Button[7]; }  // "b8"

// Built once, on the first call. The sizes here are only a start: Layout moves the three statics
// and hides them, because OnPaint draws the panel's whole content itself.
const DlgTemplate& VideoPanelTemplate() {
  static const DlgTemplate t = [] {
    DlgTemplate d;
    d.id = IDD_VIDEO_PANEL;
    d.cx = 134;
    d.cy = 120;
    d.style = WS_CHILD;
    d.items = {{IDC_VIDEO_PANEL_VIDEO, "Static", "视频显示区域", 0, 0, 107, 80, 0, 0, true},
               {IDC_VIDEO_PANEL_BAR, "Static", "", 0, 80, 107, 7, 0, 0, true},
               {IDC_VIDEO_PANEL_INFO, "Static", "用户信息", 0, 87, 107, 10, 0, 0, true}};
    return d;
  }();
  return t;
}

// The level icon's state for the member's level flags; -1 for none.
int LevelFrame(DWORD flags) {
  // The order of the tests is the priority: flags 9 (8 and 1) give frame 0, flags 5 give frame 1,
  // flag 1 alone gives no icon and flags 0 give frame 2.
  if (flags & 8) return 0;
  if (flags & 4) return 1;
  if (flags & 1) return -1;
  return 2;
}

}  // namespace

const SIZE CVideoPanel::kVideoSizes[6] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {800, 608}};

CVideoPanel::CVideoPanel() : CDialog(IDD_VIDEO_PANEL) {
  OnMessage(WM_AVIO_VIDEO, &CVideoPanel::OnVideoMessage);
  OnMessage(WM_AVIO_AUDIO, &CVideoPanel::OnAudioLevel);
  OnMessage(WM_VIDEOPANEL_FRAMEREADY, &CVideoPanel::OnFrameReady);
}

CVideoPanel::~CVideoPanel() {
  // Destroying the window here, while the object is still a CVideoPanel, lets this class's
  // OnDestroy run; from the base destructor the virtual call would no longer reach it.
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CVideoPanel::Create(CWnd* pParent, ISlotWindowOwner* owner) {
  m_pOwner = owner;
  return CreateIndirect(VideoPanelTemplate(), pParent);
}

BOOL CVideoPanel::OnInitDialog() {
  CDialog::OnInitDialog();
  // Must come before Layout, which measures the timer text with this font.
  m_font.CreateFont(13, 0, 0, 0, FW_LIGHT, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "新宋体");
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  // The switches start from what the device manager is sending now; afterwards each click on the
  // microphone or camera icon flips them locally.
  m_bAudioOn = manager.GetAudioSend() ? 1 : 0;
  m_bVideoOn = manager.GetVideoSend() ? 1 : 0;
  Layout();
  m_ToolTip.Create(this);
  m_ToolTip.Activate(FALSE);
  return TRUE;
}

void CVideoPanel::SetPanelUser(const std::string& name, BYTE shown, DWORD uin, DWORD levelFlags, DWORD face,
                               BYTE extra, WORD remainingSeconds) {
  // Only stores the values. Occupancy, the arrived flag, the countdown timer and the repaint are
  // left to the caller.
  m_strName = name;
  m_bShown = shown;
  m_dwUin = uin;
  m_dwLevelFlags = levelFlags;
  m_nFace = face;
  m_byExtra = extra;
  m_nRemainSeconds = remainingSeconds;
}

void CVideoPanel::SetButtonState(int state) {
  // Setting the same state again costs no repaint. States other than 0 to 2 are kept as given and
  // clamped only when drawn.
  if (state == m_nButtonState) return;
  m_nButtonState = state;
  InvalidateRect(&m_rcRegion[REGION_TOOL], FALSE);
}

void CVideoPanel::ShowToolButtons(bool show) {
  m_bToolShown = show;
  Invalidate(FALSE);
}

void CVideoPanel::EnableToolButton(bool enable) {
  m_bToolEnabled = enable;
  Invalidate(FALSE);
}

void CVideoPanel::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  Layout();
}

void CVideoPanel::Layout() {
  CRect client;
  GetClientRect(&client);
  const int index = std::clamp(m_nVideoSizeIndex, 0, 5);
  const SIZE video = kVideoSizes[index];
  // A panel narrower than the chosen video keeps the rectangles of its last layout: with size
  // index 2 nothing moves below a width of 320.
  if (client.Width() < video.cx) return;

  const int left = (client.Width() - video.cx) / 2;
  if (CWnd* box = GetDlgItem(IDC_VIDEO_PANEL_VIDEO)) {
    box->MoveWindow(left, 2, video.cx, video.cy);
    box->ShowWindow(SW_HIDE);
  }
  const IMVideoPanelResource& skin = CIMImageLink::m_VideoPanelResource;
  // The painted video area comes from the skin. The size index decides only the width check above
  // and the places of the hidden statics.
  m_rcVideo = skin.m_rcVideo;
  if (CWnd* bar = GetDlgItem(IDC_VIDEO_PANEL_BAR)) {
    bar->MoveWindow(left, 2 + video.cy, video.cx, 10);
    bar->ShowWindow(SW_HIDE);
  }
  if (CWnd* info = GetDlgItem(IDC_VIDEO_PANEL_INFO)) {
    info->MoveWindow(left, 2 + video.cy + 10, video.cx, 16);
    info->ShowWindow(SW_HIDE);
  }
  m_rcAudio = skin.m_rcAudio;
  m_rcStrip = CRect(client.left, client.bottom - skin.m_rcButton.Height(), client.right, client.bottom);

  // Sizes of the regions, from their pictures; the timer as wide as "00:00".
  CSize timer(30, 13);
  // Layout can run before OnInitDialog has made the font; the fixed 30 by 13 then stands in for
  // the measured size.
  if (m_font.GetSafeHandle()) {
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_font);
    timer = dc.GetTextExtent(CString("00:00"));
    dc.SelectObject(old);
  }
  // The entries follow the order of the Region enum, since place() indexes them by region. The
  // name has width 0 here because it gets its right edge last, and the tool region takes the size
  // of the first button picture for all its states.
  const CSize sizes[REGION_COUNT] = {FrameSize(Ubb(CAFCUBBResource::IMG_NET_STATE), 2),
                                     FrameSize(Ubb(CAFCUBBResource::IMG_LEVEL_IMAGE), 4),
                                     CSize(0, timer.cy),
                                     timer,
                                     FrameSize(Ubb(CAFCUBBResource::IMG_BUTTON_GETMIC), 5),
                                     FrameSize(SlotStateImage(), 3),
                                     FrameSize(Ubb(CAFCUBBResource::IMG_MIC_STATE), 2),
                                     FrameSize(Ubb(CAFCUBBResource::IMG_VIDEO_STATE), 2)};
  // Centres a region vertically in the strip: a picture 16 high in a strip 24 high starts 4 below
  // its top.
  const auto place = [this, &sizes](int region, int x) {
    const int top = m_rcStrip.top + (m_rcStrip.Height() - sizes[region].cy) / 2;
    m_rcRegion[region] = CRect(x, top, x + sizes[region].cx, top + sizes[region].cy);
  };
  // Left to right: network, level, name ... timer, microphone, camera, tool
  // button, slot state; the name takes what the others leave.
  int x = m_rcStrip.left + kRegionGap;
  // With pictures 16 and 20 wide and the strip starting at 0, the network icon lands at 2, the
  // level icon at 20 and the name at 42.
  for (int region : {REGION_NET, REGION_LEVEL}) {
    place(region, x);
    x += sizes[region].cx + kRegionGap;
  }
  const int nameLeft = x;
  x = m_rcStrip.right - kRegionGap;
  // Runs from the right edge inwards, so the list is the reverse of the order on screen. The width
  // comes off before placing and the gap after it.
  for (int region : {REGION_SLOT, REGION_TOOL, REGION_CAMERA, REGION_MIC, REGION_TIMER}) {
    x -= sizes[region].cx;
    place(region, x);
    x -= kRegionGap;
  }
  place(REGION_NAME, nameLeft);
  // When the two sides meet on a narrow panel the name gets an empty rectangle instead of a
  // negative width, and no click can hit it.
  m_rcRegion[REGION_NAME].right = std::max(nameLeft, x);
}

CString CVideoPanel::CountdownText() const {
  // Only an occupied slot 0 with time left has a countdown. 125 seconds read "02:05"; minutes are
  // not capped, so 6000 seconds read "100:00".
  if (!m_bOccupied || m_nSlotIndex != 0 || m_nRemainSeconds == 0) return CString();
  CString minutes, seconds, text;
  minutes.Format("%.2d", m_nRemainSeconds / 60);
  seconds.Format("%.2d", m_nRemainSeconds % 60);
  text.Format("%s:%s", static_cast<const char*>(minutes), static_cast<const char*>(seconds));
  return text;
}

void CVideoPanel::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  IM_CMemDC mem(&dc, &client);
  CIMImageHelper back(&CIMImageLink::m_VideoPanelResource.m_BackPic);
  // Later drawing covers earlier drawing, so the order matters: background, face, icons, texts,
  // tool button, video frame and last the level bar.
  back.StretchBlt(mem, client);

  if (m_bOccupied) {
    CIMLogoRes::DrawLargeBackLogo(m_nFace, mem, m_rcVideo);
    const CRect& level = m_rcRegion[REGION_LEVEL];
    // Frames 0 to 2 of the level picture come from LevelFrame, where -1 draws nothing; frame 3 is
    // reserved for a member who is not shown, who also gets no microphone or camera icon.
    if (m_bShown) {
      const int frame = LevelFrame(m_dwLevelFlags);
      if (frame >= 0) DrawImageFrame(mem, Ubb(CAFCUBBResource::IMG_LEVEL_IMAGE), frame, 4, level.left, level.top, kLevelKey);
      DrawImageFrame(mem, Ubb(CAFCUBBResource::IMG_MIC_STATE), m_bAudioOn ? 0 : 1, 2, m_rcRegion[REGION_MIC].left,
                     m_rcRegion[REGION_MIC].top, kSwitchKey);
      DrawImageFrame(mem, Ubb(CAFCUBBResource::IMG_VIDEO_STATE), m_bVideoOn ? 0 : 1, 2,
                     m_rcRegion[REGION_CAMERA].left, m_rcRegion[REGION_CAMERA].top, kSwitchKey);
    } else {
      DrawImageFrame(mem, Ubb(CAFCUBBResource::IMG_LEVEL_IMAGE), 3, 4, level.left, level.top, kLevelKey);
    }
    DrawImageFrame(mem, SlotStateImage(), m_bShown ? 2 : 0, 3, m_rcRegion[REGION_SLOT].left,
                   m_rcRegion[REGION_SLOT].top, kButtonKey);
    DrawImageFrame(mem, Ubb(CAFCUBBResource::IMG_NET_STATE), m_bVideoArrived ? 0 : 1, 2, m_rcRegion[REGION_NET].left,
                   m_rcRegion[REGION_NET].top, kSwitchKey);

    CFont* oldFont = mem->SelectObject(&m_font);
    mem->SetBkMode(TRANSPARENT);
    CString name;
    // The cast makes the argument match %lu whatever type DWORD is; a variadic call does not
    // convert it.
    name.Format("%s(%lu)", m_strName.c_str(), static_cast<unsigned long>(m_dwUin));
    mem->SetTextColor(RGB(0, 0, 0));
    CRect nameRect = m_rcRegion[REGION_NAME];
    // A long name keeps its start and ends in an ellipsis.
    mem->DrawText(name, &nameRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    const CString countdown = CountdownText();
    if (!countdown.IsEmpty()) {
      mem->SetTextColor(RGB(255, 0, 0));
      CRect timerRect = m_rcRegion[REGION_TIMER];
      mem->DrawText(countdown, &timerRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    mem->SelectObject(oldFont);
  }

  if (m_bToolShown) {
    const CRect& tool = m_rcRegion[REGION_TOOL];
    // An enabled button shows frame 0 of the picture for its state; a disabled one shows frame 4
    // of the first picture whatever the state. The clamp keeps an odd state inside the array.
    if (m_bToolEnabled) {
      const int images[3] = {CAFCUBBResource::IMG_BUTTON_GETMIC, CAFCUBBResource::IMG_GIVEUPMICLIST,
                             CAFCUBBResource::IMG_GIVEUPMIC};
      DrawImageFrame(mem, Ubb(images[std::clamp(m_nButtonState, 0, 2)]), 0, 5, tool.left, tool.top, kButtonKey);
    } else {
      DrawImageFrame(mem, Ubb(CAFCUBBResource::IMG_BUTTON_GETMIC), 4, 5, tool.left, tool.top, kButtonKey);
    }
  }

  // Qt repaints the whole panel: the newest frame goes over the face.
  if (m_bVideoEnabled) m_frame.Draw(mem, m_rcVideo, COLORONCOLOR);

  // The bar shows the last level taken; a switched-off bar takes none.
  if (m_nLevel >= 0) {
    CRect inner = m_rcAudio;
    inner.DeflateRect(1, 1);
    mem->FillSolidRect(&inner, kBarEmpty);
    // The scale is 32768 and the product is taken in 64 bits. In a bar 100 wide, level 16384 fills
    // 50 pixels and the top level 32767 fills 99.
    const int width = static_cast<int>(static_cast<long long>(m_nLevel) * inner.Width() / 32768);
    if (width > 0) mem->FillSolidRect(inner.left, inner.top, width, inner.Height(), kBarLevel);
  }
}

LRESULT CVideoPanel::OnVideoMessage(WPARAM wParam, LPARAM lParam) {
  if (!m_bVideoEnabled) return 0;
  // The network icon changes on the first message, before the frame is read, so it changes even if
  // that frame cannot be used.
  if (!m_bVideoArrived) {
    m_bVideoArrived = 1;
    InvalidateRect(&m_rcRegion[REGION_NET], FALSE);
  }
  VideoMessageFrame frame;
  if (!ReadVideoMessageFrame(wParam, lParam, frame) || !m_frame.Store(frame.pixels, frame.length, frame.format))
    return 0;
  FrameArrived();
  return 1;
}

int CVideoPanel::OnVideoFrame(const void* pixels, BITMAPINFO* format) {
  // On the media thread this touches only the frame store; the arrived flag and the repaint wait
  // for OnFrameReady. A negative height means a top-down picture and is valid, so only 0 is
  // refused.
  if (!pixels || !format) return 0;
  const BITMAPINFOHEADER& h = format->bmiHeader;
  if (h.biWidth <= 0 || h.biHeight == 0) return 0;
  // The decoder's buffer holds exactly the picture its header describes.
  const size_t bytes = plat::ui::DibStride(h.biWidth, h.biBitCount) *
                       static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  // Stored before the message is posted, so the handler finds the frame in place. A 320 by 240
  // picture at 24 bits takes 960 * 240 = 230400 bytes.
  if (!m_frame.Store(pixels, bytes, format)) return 0;
  ::PostMessage(GetSafeHwnd(), WM_VIDEOPANEL_FRAMEREADY, 0, 0);
  return 1;
}

LRESULT CVideoPanel::OnFrameReady(WPARAM, LPARAM) {
  // The media thread stores frames without looking at the video switch, so a frame that came while
  // video is off is dropped here; otherwise it would reappear when video is switched on again.
  if (!m_bVideoEnabled) {
    m_frame.Clear();
    return 0;
  }
  if (!m_bVideoArrived) {
    m_bVideoArrived = 1;
    InvalidateRect(&m_rcRegion[REGION_NET], FALSE);
  }
  FrameArrived();
  return 0;
}

void CVideoPanel::FrameArrived() {
  InvalidateRect(&m_rcVideo, FALSE);
  // A hidden panel brings itself up with the first frame that reaches it.
  if (!IsWindowVisible()) ShowWindow(SW_SHOW);
}

LRESULT CVideoPanel::OnAudioLevel(WPARAM wParam, LPARAM) {
  if (!m_bLevelEnabled) return 0;
  // The minimum is taken while the value is still unsigned, so a huge wParam becomes 32767 and not
  // a negative level, which OnPaint would take for "none yet".
  m_nLevel = static_cast<int>(std::min<WPARAM>(wParam, 32767));
  InvalidateRect(&m_rcAudio, FALSE);
  return 0;
}

void CVideoPanel::OnMouseMove(UINT nFlags, CPoint point) {
  // Windows sends one WM_MOUSELEAVE per request, so OnMouseLeave clears the flag and the next move
  // asks again.
  if (!m_bTracking) {
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = GetSafeHwnd();
    ::TrackMouseEvent(&track);
    m_bTracking = true;
  }
  m_bHover = m_rcVideo.PtInRect(point) != FALSE;
  if (m_ToolTip.GetSafeHwnd()) {
    const CRect& timer = m_rcRegion[REGION_TIMER];
    // The same conditions as in CountdownText, so the tip appears only where a countdown is drawn.
    // The tool is registered on the first such hover; later ones just switch the tip on.
    if (m_nSlotIndex == 0 && m_nRemainSeconds != 0 && m_bOccupied && timer.PtInRect(point)) {
      if (m_ToolTip.GetToolCount() == 0) m_ToolTip.AddTool(this, "倒计时结束,将自动下麦", &timer, 1);
      m_ToolTip.Activate(TRUE);
    } else {
      m_ToolTip.Activate(FALSE);
    }
  }
  CDialog::OnMouseMove(nFlags, point);
}

void CVideoPanel::OnMouseLeave() {
  m_bHover = false;
  m_bTracking = false;
}

void CVideoPanel::OnLButtonUp(UINT nFlags, CPoint point) {
  bool videoHit = m_bOccupied && m_rcVideo.PtInRect(point);
  int hit = -1;
  for (int region = 0; region < REGION_COUNT; ++region) {
    if (!m_rcRegion[region].PtInRect(point)) continue;
    // The tool button counts by its own two flags, so it also works on an empty slot; every other
    // region needs a member. Where regions overlap, the higher number wins.
    const bool counts = region == REGION_TOOL ? (m_bToolShown && m_bToolEnabled) : m_bOccupied != 0;
    if (counts) hit = region;
  }
  if (hit >= 0) videoHit = false;
  CWnd* room = GetParent();
  switch (hit) {
    case REGION_NAME:
      SendChatTarget();
      break;
    case REGION_TOOL:
      // State 0 asks for the slot (1), any other state gives it up (0).
      if (room) room->PostMessage(WM_ROOM_MICREQUEST, static_cast<WPARAM>(m_nSlotIndex), m_nButtonState == 0 ? 1 : 0);
      break;
    case REGION_SLOT:
      if (room) room->SendMessage(WM_ROOM_MEMBERMENU, 0, static_cast<LPARAM>(m_dwUin));
      break;
    case REGION_MIC:
    case REGION_CAMERA: {
      BYTE& on = hit == REGION_MIC ? m_bAudioOn : m_bVideoOn;
      on = on ? 0 : 1;
      AVSwitchParam param;
      param.uin = m_dwUin;
      param.kind = hit == REGION_MIC ? AVSWITCH_SOUND : AVSWITCH_VIDEO;
      param.on = on;
      // Sent and not posted, because param lives on this stack frame and must be read before the
      // call returns.
      if (room) room->SendMessage(WM_ROOM_AVSWITCH, 0, reinterpret_cast<LPARAM>(&param));
      InvalidateRect(&m_rcRegion[hit], FALSE);
      break;
    }
    default:
      // Clicks on the network, level and timer regions also arrive here but do nothing, since a
      // region hit has cleared videoHit.
      if (videoHit) SendChatTarget();
      break;
  }
  CDialog::OnLButtonUp(nFlags, point);
}

void CVideoPanel::SendChatTarget() {
  // A slot without a member has no one to talk to.
  if (m_dwUin == 0 || !m_pOwner) return;
  HWND pane = m_pOwner->GetChatPaneWnd();
  auto* action = new UserActionParam;
  action->uin = static_cast<int>(m_dwUin);
  // A successful post hands the action over to the chat pane, which then has to free it; without a
  // pane or after a failed post it is freed here.
  if (!pane || !::PostMessage(pane, WM_CHATLOG_ACTION, 1, reinterpret_cast<LPARAM>(action))) delete action;
}

void CVideoPanel::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_VIDEO_PANEL_COUNTDOWN) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  // The test keeps the unsigned counter from wrapping from 0 to 65535. The tick that reaches 0
  // stops the timer, and its repaint wipes the text.
  if (m_nRemainSeconds > 0) --m_nRemainSeconds;
  if (m_nRemainSeconds == 0) KillTimer(TIMER_VIDEO_PANEL_COUNTDOWN);
  InvalidateRect(&m_rcRegion[REGION_TIMER], FALSE);
}

void CVideoPanel::OnDestroy() {
  m_font.DeleteObject();
  KillTimer(TIMER_VIDEO_PANEL_COUNTDOWN);
  CDialog::OnDestroy();
}

BOOL CVideoPanel::PreTranslateMessage(MSG* pMsg) {
  // Escape would end the dialog: the panel is part of the room window.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) return TRUE;
  // The tool tip learns of mouse messages only through this relay.
  if (m_ToolTip.GetSafeHwnd()) m_ToolTip.RelayEvent(pMsg);
  return CDialog::PreTranslateMessage(pMsg);
}

}  // namespace IMPTPChat
