/*
 * Runs a child dialog of the room window with its video chat and microphone buttons and its two
 * volume sliders. OnInitDialog binds the controls to the skin pictures and the mixer lines, and
 * shows those that belong to m_RoomType, so the room type has to be set before Create. A video
 * chat or microphone click disables its button, starts a guard timer and posts a request to the
 * room window. The button comes back when the room window answers with a WM_ADJUST message or when
 * the timer runs out. Sliders write to the mixer lines, whose notification sinks move the sliders
 * in turn. Layout also leaves in m_Split the height at which OnPaint divides the background.
 */
#include "plugins/chatroom/VideoAdjust.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMBase.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/SliderNotify.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Shell.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/RoomAVSetDlg.h"
#include "plugins/chatroom/SallivoStrings.h"

namespace IMPTPChat {

// These three hooks are static, so one assignment serves every panel; the panel clicked is passed
// along so that the hook knows which room it is for.
std::function<void(CVideoAdjust&)> CVideoAdjust::s_OpenInviteMeetDlg;
std::function<void(CVideoAdjust&)> CVideoAdjust::s_OpenInviteDlg;
std::function<void(CVideoAdjust&)> CVideoAdjust::s_OpenPersonManaDlg;

namespace {

// This caption is also the button's state: OnVideoChat compares the button's text with it to tell
// an enter request from a leave request. The text must therefore be set from this constant, in the
// template as well as at run time.
constexpr const char* kEnterVideoChat = "进入视聊";
constexpr const char* kLeaveVideoChat = "退出视聊";
constexpr const char* kVideoChatPassword = "视聊需要密码!";
constexpr const char* kBoxCaption = "注意";
// Holds one %s, filled with kBrandName, as does kRequestPending. OnVideoChat formats both into a
// 128-byte buffer, and snprintf cuts off what does not fit.
constexpr const char* kInVideoChat = "已经有%s正在视聊中，请退出当前视聊!";
constexpr const char* kInTenRoom = "已经在十人房间中，请退出当前十人房间!";
constexpr const char* kRequestPending = "已经有%s正在申请视聊,请稍候...";
constexpr const char* kBrandName = "Xolva";
// The desktop's volume control, started by the sound settings button when it
// is installed.
constexpr const char* kVolumeControl = "pavucontrol";
// Loaded by OnInitDialog into m_Bitmaps index for index, so the order here is the order there, and
// the loop count of 6 has to follow this array's size.
constexpr UINT kBitmapIds[6] = {8053, 8055, 8057, 8059, 8061, 8063};

// Pixels of the client area, used by Layout; the template's own coordinates are dialog units and
// are not comparable with these.
constexpr int kEdge = 7;
constexpr int kColumnGap = 6;
constexpr int kButtonHeight = 22;
constexpr int kCaptionHeight = 20;
constexpr int kIconSize = 24;
// Where the lower part of the ten-person bar starts when nothing is squeezed: the second caption
// lies here, and the microphone, sound and volume rows are placed relative to it.
constexpr int kTenRoomSplit = 160;
// The ten-person bar's rows reach this far down at their usual places; the
// upper rows may close up by this much in a lower bar.
constexpr int kTenRoomExtent = kTenRoomSplit + 125 + kIconSize + 4;
// At the full 48 the distance between upper rows falls from 50 to 26, which still leaves 4 pixels
// between buttons 22 high. A larger value would soon make them overlap.
constexpr int kTenRoomMostSqueeze = 48;

// Registers the texts under the module's handle once per process, however many panels are opened;
// call_once also makes simultaneous first calls wait for the one that registers.
void RegisterAdjustStrings() {
  static std::once_flag once;
  std::call_once(once, [] {
    const HINSTANCE module = SallivoModule();
    plat::ui::RegisterString(module, IDS_MIC_DELAY, "麦克操作延时");
    plat::ui::RegisterString(module, IDS_GIVE_UP_MIC, "放    麦");
    plat::ui::RegisterString(module, IDS_TAKE_MIC, "拿    麦");
    plat::ui::RegisterString(module, IDS_VIDEOCHAT_DELAY, "视聊操作延时");
  });
}

// Goes through the registration first, so a caller may ask for a text at any time without a set-up
// call of its own.
std::string AdjustString(UINT id) {
  RegisterAdjustStrings();
  return LoadSallivoString(id);
}

// Built on the first call and kept for the life of the process, so Create can pass the reference
// on. The positions are only a start: Layout moves the controls that the room type shows, and the
// others are hidden. A new item needs a place in Layout or an entry in OnInitDialog's hide lists,
// for both room types.
const DlgTemplate& VideoAdjustTemplate() {
  static const DlgTemplate t = [] {
    constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;
    constexpr DWORD kDrawn = BS_OWNERDRAW | WS_TABSTOP;
    constexpr DWORD kSlider = TBS_HORZ | TBS_NOTICKS | WS_TABSTOP;
    DlgTemplate d;
    d.id = IDD_VIDEO_ADJUST;
    d.cx = 130;
    d.cy = 210;
    d.style = WS_CHILD | WS_CLIPCHILDREN;
    d.items = {
        {IDC_ADJUST_AVCAPTION, "Button", "音视频管理", 0, 0, 130, 13, BS_OWNERDRAW, 0},
        {IDC_ADJUST_MANAGECAPTION, "Button", " 管理区", 0, 106, 130, 13, BS_OWNERDRAW, 0},
        {IDC_ADJUST_GROUPBOX, "Button", "", 2, 0, 126, 100, BS_GROUPBOX, 0},
        {IDC_ADJUST_VIDEOCHAT, "Button", kEnterVideoChat, 5, 16, 56, 14, kDrawn, 0},
        {IDC_ADJUST_TAKEMIC, "Button", "拿    麦", 67, 16, 56, 14, kPush, 0},
        {IDC_ADJUST_INVITEMEET, "Button", "邀入视聊", 5, 33, 56, 14, kPush, 0},
        {IDC_ADJUST_INVITE, "Button", "邀入群", 67, 33, 56, 14, kPush, 0},
        {IDC_ADJUST_PERSONAL, "Button", "个人设置", 5, 50, 56, 14, kPush, 0},
        {IDC_ADJUST_PHOTO, "Button", "本地视频", 67, 50, 56, 14, kPush, 0},
        {IDC_ADJUST_FAVORITE, "Button", "收藏", 5, 67, 56, 14, kPush, 0},
        {IDC_ADJUST_VIDEOSWITCH, "Button", "视频开关", 67, 67, 56, 14, kPush, 0},
        {IDC_ADJUST_EFFECTS, "Button", "视频特效", 5, 84, 56, 14, kPush, 0},
        {IDC_ADJUST_SOUNDSET, "Button", "声音设置", 67, 84, 56, 14, kPush, 0},
        {IDC_ADJUST_ROOMMANAGE, "Button", "房间管理", 5, 122, 56, 14, kPush, 0},
        {IDC_ADJUST_GROUPMANAGE, "Button", "群管理", 67, 122, 56, 14, kPush, 0},
        {IDC_ADJUST_ADDMEMBER, "Button", "加入成员", 5, 139, 56, 14, kDrawn, 0},
        {IDC_ADJUST_LEAVEGROUP, "Button", "退出此群", 67, 139, 56, 14, kPush, 0},
        {IDC_ADJUST_UNUSED, "Button", "", 5, 156, 56, 14, kPush, 0},
        {IDC_ADJUST_SPEAKER, "Button", "", 5, 175, 16, 16, kDrawn, 0},
        {IDC_ADJUST_OUTPUT, "msctls_trackbar32", "", 22, 177, 40, 12, kSlider, 0},
        {IDC_ADJUST_SOUNDCTRL, "Button", "", 66, 175, 16, 16, kDrawn, 0},
        {IDC_ADJUST_INPUT, "msctls_trackbar32", "", 84, 177, 40, 12, kSlider, 0},
    };
    return d;
  }();
  return t;
}

CIMImage& Ubb(int index) { return CIMImageLink::m_UBBResource.m_Image[index]; }
CIMImage& PanelFrame() {
  return CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_ROOM_UNIT_MANAFRAME];
}

// Stretches the skin's frame picture over dest, with the skin margins marking off its borders. A
// picture without width or an empty target draws nothing, which leaves the plain colour filled by
// OnPaint.
void DrawFrame(CDC* dc, const CRect& dest) {
  CIMImage& frame = PanelFrame();
  CIMImageHelper lock(&frame);
  if (frame.GetWidth() <= 0 || dest.IsRectEmpty()) return;
  frame.MarginsBlt(dc, dest, CRect(0, 0, frame.GetWidth(), frame.GetHeight()), CRect(frame.GetSkinMargins()));
}

// The full path of `program` on the search path, "" when it is not there.
std::string FindOnPath(const char* program) {
  // Splits PATH at the colons and returns the first match, so earlier directories win. Empty parts
  // are skipped: "/usr/bin::/bin" tries /usr/bin and then /bin, never the current directory.
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string dirs(path);
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + program;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // After the last part end equals the string's size, so start becomes size + 1 and the loop
    // ends.
    start = end + 1;
  }
  return {};
}

// The slider works in percent whatever units the mixer line uses. The range goes in before the
// position because a trackbar keeps its position within the range it has at that moment.
void SetSliderFrom(CSliderCtrl& slider, IVolume& volume) {
  slider.SetRange(0, 100);
  slider.SetPageSize(10);
  slider.SetPos(VolumeToSliderPos(volume.GetCurrentVolume(), volume.GetMinimalVolume(), volume.GetMaximalVolume()));
}

}  // namespace

CVideoAdjust::CVideoAdjust() : CDialog(IDD_VIDEO_ADJUST) {
  OnCommand(IDC_ADJUST_VIDEOCHAT, [this] { OnVideoChat(); });
  OnCommand(IDC_ADJUST_TAKEMIC, [this] { OnTakeMic(); });
  // The hook is tested first because calling an empty std::function throws; without a hook the
  // button does nothing.
  OnCommand(IDC_ADJUST_INVITEMEET, [this] {
    if (s_OpenInviteMeetDlg) s_OpenInviteMeetDlg(*this);
  });
  OnCommand(IDC_ADJUST_INVITE, [this] {
    if (s_OpenInviteDlg) s_OpenInviteDlg(*this);
  });
  OnCommand(IDC_ADJUST_PERSONAL, [this] {
    if (s_OpenPersonManaDlg) s_OpenPersonManaDlg(*this);
  });
  OnCommand(IDC_ADJUST_PHOTO, [this] { OnPhoto(); });
  OnCommand(IDC_ADJUST_FAVORITE, [this] { OnFavorite(); });
  OnCommand(IDC_ADJUST_VIDEOSWITCH, [this] { OnVideoSwitch(); });
  OnCommand(IDC_ADJUST_EFFECTS, [this] { OnVideoEffects(); });
  OnCommand(IDC_ADJUST_SOUNDSET, [this] { OnSoundSettings(); });
  OnCommand(IDC_ADJUST_SPEAKER, [this] { OnSpeaker(); });
  OnCommand(IDC_ADJUST_SOUNDCTRL, [this] { OnMicrophone(); });
  OnNotify(IDC_ADJUST_OUTPUT, NM_RELEASEDCAPTURE, &CVideoAdjust::OnOutputReleased);
  OnNotify(IDC_ADJUST_INPUT, NM_RELEASEDCAPTURE, &CVideoAdjust::OnInputReleased);
  OnMessage(WM_ADJUST_MICSTATE, &CVideoAdjust::OnMicState);
  OnMessage(WM_ADJUST_VIDEOCHATSTATE, &CVideoAdjust::OnVideoChatState);
  OnMessage(WM_ADJUST_VIDEOCHATPASSWORD, &CVideoAdjust::OnVideoChatPassword);
  OnMessage(WM_ADJUST_NOTHING, [](WPARAM, LPARAM) -> LRESULT { return 0; });
}

// Destroys the window while this object is still whole. Left to the base destructor, the virtual
// OnDestroy would no longer reach this class, and the player would not be told about the room.
CVideoAdjust::~CVideoAdjust() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CVideoAdjust::Create(CWnd* pParent) { return CreateIndirect(VideoAdjustTemplate(), pParent); }

// An explicitly set handle wins over the parent window. The result is null when there is neither.
HWND CVideoAdjust::RoomWnd() {
  if (m_hRoomWnd) return m_hRoomWnd;
  CWnd* parent = GetParent();
  return parent ? parent->GetSafeHwnd() : nullptr;
}

// Looked up from the handle on each call rather than stored. Callers test the result for null.
IRoomWindow* CVideoAdjust::Room() { return RoomWindowFromHandle(RoomWnd()); }

void CVideoAdjust::AddChatLine(UINT stringId) {
  if (IRoomWindow* room = Room()) room->AddChatSystemLine(CString(AdjustString(stringId).c_str()));
}

BOOL CVideoAdjust::OnInitDialog() {
  CDialog::OnInitDialog();
  const bool tenRoom = m_RoomType == 1;

  // Pictures of the skin.
  auto& ubb = CIMImageLink::m_UBBResource;
  CIMImage* captionImage = &ubb.m_Image[tenRoom ? CAFCUBBResource::IMG_PLACE_UINT_BAR2 : CAFCUBBResource::IMG_PLACE_UINT_BAR];
  m_btManageCaption.SubclassDlgItem(IDC_ADJUST_MANAGECAPTION, this);
  m_btManageCaption.LoadButtonBitmap(captionImage, true);
  m_btAVCaption.SubclassDlgItem(IDC_ADJUST_AVCAPTION, this);
  m_btAVCaption.LoadButtonBitmap(captionImage, true);
  m_btVideoChat.SubclassDlgItem(IDC_ADJUST_VIDEOCHAT, this);
  m_btVideoChat.LoadButtonBitmap(&Ubb(CAFCUBBResource::IMG_LOGON_BT_DELBK), true);
  m_btAddMember.SubclassDlgItem(IDC_ADJUST_ADDMEMBER, this);
  m_btAddMember.LoadButtonBitmap(&Ubb(CAFCUBBResource::IMG_LOGON_BT_DELBK), true);
  // Only the ten-person bar draws this button with a skin picture; elsewhere it stays the plain
  // push button of the template.
  if (tenRoom) {
    m_btTakeMic.SubclassDlgItem(IDC_ADJUST_TAKEMIC, this);
    m_btTakeMic.LoadButtonBitmap(&Ubb(CAFCUBBResource::IMG_LOGON_BT_DELBK), true);
  }
  const COLORREF trans = CIMImageLink::m_ButtonResource.m_crTrans;
  m_btSpeaker.SubclassDlgItem(IDC_ADJUST_SPEAKER, this);
  m_btSpeaker.LoadButtonBitmap(&Ubb(CAFCUBBResource::IMG_ROOM_BT_SPEAK0), false);
  m_btSpeaker.SetTranColor(trans);
  m_btMic.SubclassDlgItem(IDC_ADJUST_SOUNDCTRL, this);
  m_btMic.LoadButtonBitmap(&Ubb(CAFCUBBResource::IMG_ROOM_BT_MIC0), false);
  m_btMic.SetTranColor(trans);
  for (int i = 0; i < 6; ++i) m_Bitmaps[i].LoadBitmap(kBitmapIds[i]);
  SetTakeMicCaption(0);

  // The mixer lines of the devices the user chose.
  int deviceIn = 0;
  int deviceOut = 0;
  if (IMBase* host = IMBase::GetIMInstance()) {
    host->GetConfigInt("WAVEDEVIN", &deviceIn);
    host->GetConfigInt("WAVEDEVOUT", &deviceOut);
  }
  // The wave and master lines belong to the output device and the input line to the recording
  // device. They are initialised before the sliders are filled, because SetSliderFrom reads their
  // range and current volume.
  m_WaveVolume.Init(static_cast<UINT>(deviceOut));
  m_MasterVolume.Init(static_cast<UINT>(deviceOut));
  m_InputVolume.Init(static_cast<UINT>(deviceIn));
  // The sinks are static functions, so the panel travels as the user value and is cast back there.
  // The master line has no sink: the output slider follows the wave line alone.
  m_WaveVolume.RegisterNotificationSink(&CVideoAdjust::OnWaveChanged, reinterpret_cast<DWORD_PTR>(this));
  m_InputVolume.RegisterNotificationSink(&CVideoAdjust::OnInputChanged, reinterpret_cast<DWORD_PTR>(this));
  m_OutputSlider.SubclassDlgItem(IDC_ADJUST_OUTPUT, this);
  m_InputSlider.SubclassDlgItem(IDC_ADJUST_INPUT, this);
  SetSliderFrom(m_OutputSlider, m_WaveVolume);
  SetSliderFrom(m_InputSlider, m_InputVolume);

  // Controls of the room type. Buttons without a place in a layout stay out
  // of sight.
  auto show = [this](int id, bool visible) {
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(visible ? SW_SHOW : SW_HIDE);
  };
  for (int id : {IDC_ADJUST_ROOMMANAGE, IDC_ADJUST_UNUSED, IDC_ADJUST_ADDMEMBER, IDC_ADJUST_LEAVEGROUP,
                 IDC_ADJUST_GROUPBOX})
    show(id, false);
  // In a ten-person room the microphone can be asked for at once. In other rooms its button starts
  // disabled and waits for OnVideoChatState to report that the user is in the video chat.
  if (tenRoom) {
    for (int id : {IDC_ADJUST_INVITEMEET, IDC_ADJUST_PHOTO, IDC_ADJUST_VIDEOCHAT}) show(id, false);
    GetDlgItem(IDC_ADJUST_TAKEMIC)->EnableWindow(TRUE);
    SetDlgItemText(IDC_ADJUST_INVITE, "邀请");
    SetDlgItemText(IDC_ADJUST_GROUPMANAGE, "房间管理");
  } else {
    for (int id : {IDC_ADJUST_FAVORITE, IDC_ADJUST_EFFECTS, IDC_ADJUST_VIDEOSWITCH, IDC_ADJUST_AVCAPTION})
      show(id, false);
    GetDlgItem(IDC_ADJUST_TAKEMIC)->EnableWindow(FALSE);
  }
  Layout();
  return TRUE;
}

void CVideoAdjust::SetTakeMicCaption(DWORD onMic) {
  SetDlgItemText(IDC_ADJUST_TAKEMIC, AdjustString(onMic ? IDS_GIVE_UP_MIC : IDS_TAKE_MIC).c_str());
}

void CVideoAdjust::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  Layout();
}

// Places the controls for the current client size and room type. It may be called before the
// window or its controls exist, since OnSize calls it too; the video chat button serves as the
// sign that they do.
void CVideoAdjust::Layout() {
  if (!GetSafeHwnd() || !GetDlgItem(IDC_ADJUST_VIDEOCHAT)) return;
  CRect client;
  GetClientRect(&client);
  const int width = client.Width();
  // Two equal columns between the edges: a width of 200 gives (200 - 14 - 6) / 2 = 90, with the
  // right column at 103. An odd pixel goes into the gap, and the lower limit of 1 keeps a very
  // narrow panel from producing a negative width.
  const int column = std::max(1, (width - 2 * kEdge - kColumnGap) / 2);
  const int right = width - kEdge - column;
  auto place = [this](int id, int x, int y, int cx, int cy) {
    if (CWnd* w = GetDlgItem(id)) w->MoveWindow(x, y, cx, cy);
  };
  auto row = [&](int y, int leftId, int rightId) {
    place(leftId, kEdge, y, column, kButtonHeight);
    place(rightId, right, y, column, kButtonHeight);
  };
  if (m_RoomType == 1) {
    // A bar lower than its rows draws the upper rows closer together, so
    // that the microphone, sound and volume rows stay inside it.
    const int squeeze = std::clamp(kTenRoomExtent - client.Height(), 0, kTenRoomMostSqueeze);
    // At a height of 290 the squeeze is 313 - 290 = 23, so the step is 39 and the split 137: the
    // upper rows start at 20, 59 and 98, and the last volume row covers 262 to 286. Below a height
    // of 265 the squeeze has reached its limit and the lower rows begin to run out of the bar.
    const int step = 50 - squeeze / 2;
    const int split = kTenRoomSplit - squeeze;
    place(IDC_ADJUST_AVCAPTION, 0, 0, width, kCaptionHeight);
    row(20, IDC_ADJUST_INVITE, IDC_ADJUST_FAVORITE);
    row(20 + step, IDC_ADJUST_EFFECTS, IDC_ADJUST_VIDEOSWITCH);
    row(20 + 2 * step, IDC_ADJUST_GROUPMANAGE, IDC_ADJUST_PERSONAL);
    place(IDC_ADJUST_MANAGECAPTION, 0, split, width, kCaptionHeight);
    row(split + 45, IDC_ADJUST_TAKEMIC, IDC_ADJUST_SOUNDSET);
    place(IDC_ADJUST_SPEAKER, kEdge, split + 90, kIconSize, kIconSize);
    place(IDC_ADJUST_OUTPUT, kEdge + kIconSize + 4, split + 90, 100, kIconSize);
    place(IDC_ADJUST_SOUNDCTRL, kEdge, split + 125, kIconSize, kIconSize);
    place(IDC_ADJUST_INPUT, kEdge + kIconSize + 4, split + 125, 100, kIconSize);
    m_Split = split;
  } else {
    place(IDC_ADJUST_MANAGECAPTION, 0, 0, width, kCaptionHeight);
    row(25, IDC_ADJUST_INVITE, IDC_ADJUST_PERSONAL);
    row(50, IDC_ADJUST_VIDEOCHAT, IDC_ADJUST_GROUPMANAGE);
    row(85, IDC_ADJUST_INVITEMEET, IDC_ADJUST_TAKEMIC);
    row(110, IDC_ADJUST_SOUNDSET, IDC_ADJUST_PHOTO);
    // The two sliders share what the edges, icons and gaps leave. A width of 200 gives 63 each:
    // icon at 7, slider at 33, icon at 100, slider from 126 to 189.
    const int slider = std::max(1, (width - 2 * kEdge - 2 * kIconSize - 3 * 4) / 2);
    int x = kEdge;
    place(IDC_ADJUST_SPEAKER, x, 145, kIconSize, kIconSize);
    x += kIconSize + 2;
    place(IDC_ADJUST_OUTPUT, x, 149, slider, 20);
    x += slider + 4;
    place(IDC_ADJUST_SOUNDCTRL, x, 145, kIconSize, kIconSize);
    x += kIconSize + 2;
    place(IDC_ADJUST_INPUT, x, 149, slider, 20);
  }
  // The frames drawn by OnPaint depend on the size and on m_Split, so the whole panel is repainted
  // after the controls have moved.
  Invalidate();
}

// Reports the background as erased because OnPaint fills the whole client area itself; erasing
// here as well would only add flicker.
BOOL CVideoAdjust::OnEraseBkgnd(CDC*) { return TRUE; }

void CVideoAdjust::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, CIMImageLink::m_MainRoomResource.m_crMainColor);
  if (m_RoomType == 1) {
    DrawFrame(&dc, CRect(client.left, client.top, client.right, m_Split));
    DrawFrame(&dc, CRect(client.left, m_Split, client.right, client.bottom));
  } else {
    DrawFrame(&dc, client);
  }
}

// ---- the buttons ----

void CVideoAdjust::OnVideoChat() {
  CString caption;
  GetDlgItemText(IDC_ADJUST_VIDEOCHAT, caption);
  CWnd* button = GetDlgItem(IDC_ADJUST_VIDEOCHAT);
  // Any other caption counts as being in the video chat, so the click asks to leave (wParam 0).
  // Leaving skips the checks below, which concern entering only.
  if (caption != kEnterVideoChat) {
    SetTimer(TIMER_ADJUST_VIDEOCHAT, kAdjustGuardMs, nullptr);
    ::PostMessage(RoomWnd(), WM_ROOM_VIDEOCHAT, 0, 0);
    if (button) button->EnableWindow(FALSE);
    return;
  }
  // These checks use the plugin's state, which is shared between rooms, so a chat or a request in
  // another room also blocks this one. Without a plugin nothing blocks.
  IMPTPChatPlugin* plugin = g_pPlugin;
  const DWORD mode = plugin ? plugin->m_VideoChatState : 0;
  char text[128];
  if (mode == 2) {
    std::snprintf(text, sizeof text, kInVideoChat, kBrandName);
    MessageBox(text, kBoxCaption, MB_OK);
    return;
  }
  if (mode == 3) {
    MessageBox(kInTenRoom, kBoxCaption, MB_OK);
    return;
  }
  if (plugin && plugin->m_VideoRequestRoom != 0) {
    std::snprintf(text, sizeof text, kRequestPending, kBrandName);
    MessageBox(text, kBoxCaption, MB_OK);
    return;
  }
  // Claims the one pending request for this room, so that another room's panel finds it taken.
  // OnTimer gives the claim back when no answer comes in time.
  if (plugin) plugin->m_VideoRequestRoom = m_dwRoomId;
  SetTimer(TIMER_ADJUST_VIDEOCHAT, kAdjustGuardMs, nullptr);
  ::PostMessage(RoomWnd(), WM_ROOM_VIDEOCHAT, 1, 0);
  if (button) button->EnableWindow(FALSE);
}

// The wParam carries the state last reported by the room window, not the one wanted. m_bOnMic and
// the caption change only when an answer arrives.
void CVideoAdjust::OnTakeMic() {
  if (CWnd* button = GetDlgItem(IDC_ADJUST_TAKEMIC)) button->EnableWindow(FALSE);
  SetTimer(TIMER_ADJUST_MIC, kAdjustGuardMs, nullptr);
  ::PostMessage(RoomWnd(), WM_ROOM_TAKEMIC, m_bOnMic, 0);
}

// Sent, not posted: the call returns after the room window has handled it, so there is no guard
// timer and the button is not disabled.
void CVideoAdjust::OnPhoto() { ::SendMessage(RoomWnd(), WM_ROOM_PHOTO, 0, 0); }

// The favourite is still added when the room window cannot be found, but with an empty name.
void CVideoAdjust::OnFavorite() {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return;
  IRoomWindow* room = Room();
  host->AddFavoriteRoom(m_dwRoomId, 0, room ? room->GetRoomName() : CString());
}

void CVideoAdjust::OnVideoSwitch() {
  if (IRoomWindow* room = Room()) room->OnVideoSwitch();
}

void CVideoAdjust::OnVideoEffects() {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return;
  if (HostAddin* player = host->FindPluginByClass(kPlayerPluginClass))
    player->InvokeFromFidPlugin(GetSafeHwnd(), m_dwRoomId);
}

// When the program is not on the search path the click passes without a message.
void CVideoAdjust::OnSoundSettings() {
  const std::string program = FindOnPath(kVolumeControl);
  if (program.empty()) return;
  ShellExecute(GetSafeHwnd(), "open", program.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Switches the wave and master lines together and changes the picture to match. The output slider
// keeps its position, as the lines are switched off rather than turned down.
void CVideoAdjust::OnSpeaker() {
  m_bSpeakerOn = !m_bSpeakerOn;
  if (m_bSpeakerOn) {
    m_WaveVolume.Enable();
    m_MasterVolume.Enable();
  } else {
    m_WaveVolume.Disable();
    m_MasterVolume.Disable();
  }
  m_btSpeaker.LoadButtonBitmap(&Ubb(m_bSpeakerOn ? CAFCUBBResource::IMG_ROOM_BT_SPEAK0 : CAFCUBBResource::IMG_ROOM_BT_SPEAK1),
                               false);
}

// Unlike the speaker, the microphone is switched by volume: off sets the level to 0, on sets it to
// 50 percent. The level before switching off is not remembered. The slider is not moved here; it
// follows through OnInputChanged.
void CVideoAdjust::OnMicrophone() {
  m_bMicOn = !m_bMicOn;
  if (m_bMicOn) {
    SetVolumePercent(m_InputVolume, 50);
  } else if (m_InputVolume.IsAvailable()) {
    m_InputVolume.SetCurrentVolume(0);
  }
  m_btMic.LoadButtonBitmap(&Ubb(m_bMicOn ? CAFCUBBResource::IMG_ROOM_BT_MIC0 : CAFCUBBResource::IMG_ROOM_BT_MIC1),
                           false);
}

void CVideoAdjust::OnOutputReleased(NMHDR*, LRESULT* result) {
  // The lowest level the slider can set is 1 percent: dragged fully to the left it reads 0 and 1
  // is used. Silence is left to the speaker button.
  const int pos = std::max(1, m_OutputSlider.GetPos());
  SetVolumePercent(m_MasterVolume, pos);
  SetVolumePercent(m_WaveVolume, pos);
  if (result) *result = 0;
}

void CVideoAdjust::OnInputReleased(NMHDR*, LRESULT* result) {
  // Here 0 is accepted and counts as switching the microphone off, so the flag and picture follow
  // the slider: 0 shows the off picture, 30 the on picture. The next click on the microphone
  // button then starts from the right state.
  const int pos = m_InputSlider.GetPos();
  SetVolumePercent(m_InputVolume, pos);
  m_bMicOn = pos > 0 ? TRUE : FALSE;
  m_btMic.LoadButtonBitmap(&Ubb(m_bMicOn ? CAFCUBBResource::IMG_ROOM_BT_MIC0 : CAFCUBBResource::IMG_ROOM_BT_MIC1),
                           false);
  if (result) *result = 0;
}

// Called with the volume in the line's own units, so it is converted with the line's range before
// it reaches the slider. A panel without a window is passed over. SetPos causes no
// NM_RELEASEDCAPTURE, so the change is not written back to the mixer.
void CVideoAdjust::OnWaveChanged(DWORD volume, DWORD_PTR self) {
  auto* panel = reinterpret_cast<CVideoAdjust*>(self);
  if (!panel || !panel->GetSafeHwnd()) return;
  panel->m_OutputSlider.SetPos(VolumeToSliderPos(static_cast<int>(volume), panel->m_WaveVolume.GetMinimalVolume(),
                                                 panel->m_WaveVolume.GetMaximalVolume()));
}

void CVideoAdjust::OnInputChanged(DWORD volume, DWORD_PTR self) {
  auto* panel = reinterpret_cast<CVideoAdjust*>(self);
  if (!panel || !panel->GetSafeHwnd()) return;
  panel->m_InputSlider.SetPos(VolumeToSliderPos(static_cast<int>(volume), panel->m_InputVolume.GetMinimalVolume(),
                                                panel->m_InputVolume.GetMaximalVolume()));
}

// ---- the room window's answers ----

LRESULT CVideoAdjust::OnMicState(WPARAM wParam, LPARAM) {
  const DWORD state = static_cast<DWORD>(wParam);
  // A repeated state is no answer to a request: the button stays disabled and the guard timer runs
  // on until the state changes or OnTimer enables the button.
  if (state == m_bOnMic) return 0;
  m_bOnMic = state;
  SetTakeMicCaption(state);
  KillTimer(TIMER_ADJUST_MIC);
  if (CWnd* button = GetDlgItem(IDC_ADJUST_TAKEMIC)) button->EnableWindow(TRUE);
  return 0;
}

// Only a wParam of 1 means being in the chat; every other value means being out of it. Taking the
// microphone and inviting into the chat are possible only inside, so both buttons follow the
// state.
LRESULT CVideoAdjust::OnVideoChatState(WPARAM wParam, LPARAM) {
  const BOOL inChat = wParam == 1 ? TRUE : FALSE;
  // Entering and leaving both start off the microphone, so a later OnMicState with a nonzero state
  // counts as a change and updates the caption.
  m_bOnMic = 0;
  if (inChat) {
    SetDlgItemText(IDC_ADJUST_VIDEOCHAT, kLeaveVideoChat);
  } else {
    SetDlgItemText(IDC_ADJUST_VIDEOCHAT, kEnterVideoChat);
    SetTakeMicCaption(0);
  }
  for (int id : {IDC_ADJUST_TAKEMIC, IDC_ADJUST_INVITEMEET})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(inChat);
  KillTimer(TIMER_ADJUST_VIDEOCHAT);
  if (CWnd* w = GetDlgItem(IDC_ADJUST_VIDEOCHAT)) w->EnableWindow(TRUE);
  return 0;
}

// Ends the wait without changing the chat state: the caption stays as it was, and stopping the
// timer keeps the delay message from following the password message.
LRESULT CVideoAdjust::OnVideoChatPassword(WPARAM, LPARAM) {
  KillTimer(TIMER_ADJUST_VIDEOCHAT);
  if (CWnd* w = GetDlgItem(IDC_ADJUST_VIDEOCHAT)) w->EnableWindow(TRUE);
  if (IRoomWindow* room = Room()) room->AddChatSystemLine(kVideoChatPassword);
  return 0;
}

// Reached only when no answer stopped the timer first. SetTimer repeats until it is killed, so
// each guard kills itself; otherwise the delay message would be added to the chat again and again.
void CVideoAdjust::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == TIMER_ADJUST_MIC) {
    AddChatLine(IDS_MIC_DELAY);
    KillTimer(TIMER_ADJUST_MIC);
    if (CWnd* w = GetDlgItem(IDC_ADJUST_TAKEMIC)) w->EnableWindow(TRUE);
    return;
  }
  if (nIDEvent == TIMER_ADJUST_VIDEOCHAT) {
    // Gives up the claim only if it is still this room's, so a late timer here cannot drop a
    // request that another room has made since.
    if (g_pPlugin && g_pPlugin->m_VideoRequestRoom == m_dwRoomId) g_pPlugin->m_VideoRequestRoom = 0;
    AddChatLine(IDS_VIDEOCHAT_DELAY);
    KillTimer(TIMER_ADJUST_VIDEOCHAT);
    if (CWnd* w = GetDlgItem(IDC_ADJUST_VIDEOCHAT)) w->EnableWindow(TRUE);
    return;
  }
  CDialog::OnTimer(nIDEvent);
}

// The timers go first: one that was still running would enable its button again through OnTimer.
// Setting the caption back makes the next video chat click an enter request, once the button is
// enabled.
void CVideoAdjust::ResetVideoChatButtons() {
  KillTimer(TIMER_ADJUST_MIC);
  KillTimer(TIMER_ADJUST_VIDEOCHAT);
  for (int id : {IDC_ADJUST_INVITE, IDC_ADJUST_VIDEOCHAT, IDC_ADJUST_GROUPMANAGE, IDC_ADJUST_TAKEMIC,
                 IDC_ADJUST_PERSONAL, IDC_ADJUST_INVITEMEET, IDC_ADJUST_SOUNDSET, IDC_ADJUST_PHOTO})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
  SetDlgItemText(IDC_ADJUST_VIDEOCHAT, kEnterVideoChat);
}

// Uses the same room id that OnVideoEffects passed to the player, and runs before the base class
// finishes the destruction. Without a host or a player there is nothing to tell.
void CVideoAdjust::OnDestroy() {
  // The media player forgets this room's video effects.
  if (IMBase* host = IMBase::GetIMInstance())
    if (HostAddin* player = host->FindPluginByClass(kPlayerPluginClass)) player->Destroyfid(m_dwRoomId);
  CDialog::OnDestroy();
}

}  // namespace IMPTPChat
