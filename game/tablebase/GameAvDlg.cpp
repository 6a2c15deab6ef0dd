/*
 * Builds one chair's panel from the skin and turns clicks on it into engine calls or requests to
 * the desk. The desk and chair must be set before the dialog is created, because OnInitDialog
 * makes the buttons and the video frame for them. Clicks use the table window's engine, while
 * m_pSessionManager belongs to the panel's own session, started by OnStartAV. That session's
 * callbacks find the panel through g_currentPanel: outgoing signals are queued for the UI thread,
 * and player pictures are drawn on the calling thread under the table window's m_PlayerShowLock.
 */
#include "game/tablebase/GameAvDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "avengine/session/MevoLibApi.h"
#include "game/tablebase/AVConfig.h"
#include "game/tablebase/AVShow.h"
#include "game/tablebase/BaseGameDesk.h"
#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/BitmapRegion.h"
#include "game/tablebase/ColorMenu.h"
#include "game/tablebase/PlayerAVDlg.h"
#include "game/tablebase/SkinIni.h"
#include "include/tavolex/GameMessage.h"
#include "platform/sys/Module.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/OwnerDraw.h"

namespace {

// Bounds the chair index into the table window's arrays of panels and video pop-ups.
constexpr int kMaxChairs = 6;
// The panel's own engine signals are waiting for its thread.
constexpr UINT WM_PANEL_AV_SIGNAL = WM_USER + 0x204;

// The most recently constructed panel, for the engine's callbacks; cleared
// when that panel goes, so a callback never reaches a deleted panel.
std::mutex g_panelLock;
CGameAvDlg* g_currentPanel = nullptr;

void RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_GAME_AV_DLG;
    t.cx = 200;
    t.cy = 166;
    t.style = WS_CHILD | WS_CLIPCHILDREN;
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

// A null player counts as level 0, so callers can pass the result of a lookup unchecked.
int MemberLevel(const CGamePlayerInfo* p) { return p ? p->GetUserKind() : 0; }

// The message is eight bytes with the user id at offset 4. The first four stay zero here; SendMsg
// gets the message id and the length as arguments.
void SendUserRequest(CBaseGameDesk* desk, WORD id, DWORD userId) {
  uint8_t out[8] = {};
  tavolex::MsgWriter(out, sizeof out).U32(4, userId);
  desk->SendMsg(reinterpret_cast<msg_header*>(out), id, sizeof out);
}

}  // namespace

// A parent of another type leaves m_pGameDlg null, which the later code tests for; the skin folder
// is then an empty string. The newest panel takes over g_currentPanel from an older one that may
// still live.
CGameAvDlg::CGameAvDlg(CWnd* parent) : CDialog(IDD_GAME_AV_DLG, parent) {
  RegisterTemplate();
  m_pGameDlg = dynamic_cast<CBaseGameDlg*>(parent);
  {
    std::lock_guard<std::mutex> lock(g_panelLock);
    g_currentPanel = this;
  }
  for (UINT id : {IDC_AV_VIDEO_CHECK, IDC_AV_AUDIO_CHECK, IDC_AV_PHOTO_BTN, IDC_AV_ZOOM_BTN})
    OnCommand(id, std::function<void()>([this, id] { OnBnClickedAV(id); }));
  OnCommand(IDC_AV_HIDE_BTN, std::function<void()>([this] { OnBmClickedHide(IDC_AV_HIDE_BTN); }));
  OnCommand(ID_PLAYER_CALL, &CGameAvDlg::OnShowPlayerCall);
  OnCommand(ID_PLAYER_KICK_SPECTATOR, &CGameAvDlg::OnShowPlayerKickSpectator);
  OnCommand(ID_PLAYER_PRESENT_ROSE, &CGameAvDlg::OnShowPlayerPresentRose);
  OnCommand(ID_PLAYER_PRESENT_EGG, &CGameAvDlg::OnShowPlayerPresentEgg);
  OnMessage(WM_PANEL_AV_SIGNAL, [this](WPARAM w, LPARAM l) -> LRESULT { return OnSignalMessage(w, l); });
  // The kit's paint does not erase by itself; the background goes in on erase.
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
  // The player menu draws its own items.
  OnMessage(WM_MEASUREITEM, [this](WPARAM, LPARAM l) -> LRESULT {
    auto* mis = reinterpret_cast<LPMEASUREITEMSTRUCT>(l);
    // m_pTrackedMenu is set only while OnRButtonUp runs its menu. Outside that time, or for an
    // item that is not a menu's, the message takes its default course.
    if (m_pTrackedMenu && mis && mis->CtlType == ODT_MENU) {
      m_pTrackedMenu->MeasureItem(mis);
      return TRUE;
    }
    return Default();
  });
  OnMessage(WM_DRAWITEM, [this](WPARAM, LPARAM l) -> LRESULT {
    auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(l);
    if (m_pTrackedMenu && dis && dis->CtlType == ODT_MENU) {
      m_pTrackedMenu->DrawItem(dis);
      return TRUE;
    }
    return Default();
  });
}

CGameAvDlg::~CGameAvDlg() {
  {
    // Taking the lock waits for a callback that is already using this panel. The entry is cleared
    // only if it is still this panel's, since a newer one may have replaced it. The lock is
    // released before the frame is removed, so this path never holds it together with
    // m_PlayerShowLock.
    std::lock_guard<std::mutex> lock(g_panelLock);
    if (g_currentPanel == this) g_currentPanel = nullptr;
  }
  LeaveDistroyVideoWnd();
  if (GetSafeHwnd()) DestroyWindow();
  if (m_hBkBitmap) ::DeleteObject(m_hBkBitmap);
  m_hBkBitmap = nullptr;
  // The engine belongs to the process; the panel only lets go of its load.
  m_pSessionManager = nullptr;
  if (m_hSessionModule) FreeLibrary(m_hSessionModule);
  m_hSessionModule = nullptr;
}

std::string CGameAvDlg::SkinFolder() const {
  return m_pGameDlg ? static_cast<std::string>(m_pGameDlg->GetSkinPath()) : std::string();
}

// LoadSrc goes first because the window size and the frame's margins come from it. A picture of
// 300 by 250 with a bottom frame of 30 gives a window of 300 by 220. The video frame is laid out
// from the client area, so the resize has to precede InitAvDevice.
BOOL CGameAvDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadSrc();
  MoveWindow(0, 0, m_nWidth, m_nHeight - m_nBottomFrameHeight, TRUE);
  ApplyRegion();
  OnCreateAvBtn();
  InitAvDevice();

  const std::string ini = SkinFolder() + "skin.ini";
  m_btnHide.LoadBMP((SkinFolder() + tablekit::SkinString(ini, "AudioVideo", "BtnhideAvPic", "BtnhideAv.bmp")).c_str());
  m_btnHide.CreateBtn(this, IDC_AV_HIDE_BTN);
  POINT at{0, 0};
  tablekit::SkinPoint(ini, "AudioVideo", "BtnhideAvPos", &at);
  m_btnHide.MoveTo(at.x, at.y);
  m_btnHide.ShowWindow(SW_SHOW);
  return TRUE;
}

// If the picture does not load, the earlier width and height stay, at first 300 by 250. The clip
// flag is read from the skin here, so a SetClip made before this call is overwritten.
void CGameAvDlg::LoadSrc() {
  if (m_hBkBitmap) ::DeleteObject(m_hBkBitmap);
  m_hBkBitmap = nullptr;
  CBitmap bmp;
  if (bmp.LoadFromFile((SkinFolder() + "AvBk.bmp").c_str())) {
    const CSize size = bmp.GetSize();
    m_nWidth = size.cx;
    m_nHeight = size.cy;
    // Detach passes the handle to the panel; otherwise the local CBitmap would delete it on
    // leaving the block.
    m_hBkBitmap = static_cast<HBITMAP>(bmp.Detach());
  }
  const std::string ini = SkinFolder() + "Skin.ini";
  m_nBottomFrameHeight = tablekit::SkinInt(ini, "AudioVideo", "BottomFrameHeight", 0);
  m_nAvLROffset = tablekit::SkinInt(ini, "AudioVideo", "AvlRoffset", 0);
  m_nAvTopOffset = tablekit::SkinInt(ini, "AudioVideo", "AvTopOffset", 0);
  m_nAvBottomOffset = tablekit::SkinInt(ini, "AudioVideo", "AvBottomOffset", 0);
  m_bBitmapClip = tablekit::SkinInt(ini, "AudioVideo", "bBitmapClip", 0);
}

HRGN CGameAvDlg::BitmapToRegion(HBITMAP bitmap) { return tablekit::BitmapToRegion(bitmap); }

void CGameAvDlg::ApplyRegion() {
  if (!m_bBitmapClip || !GetSafeHwnd()) return;
  // After a successful SetWindowRgn the system owns the region, so it is not deleted here.
  if (HRGN region = BitmapToRegion(m_hBkBitmap)) SetWindowRgn(region, TRUE);
}

// The client rectangle that GetWndRc returns is refreshed here, so it dates from the last erase.
// TRUE is returned even when nothing was drawn, which keeps the default erase away.
BOOL CGameAvDlg::OnEraseBkgnd(CDC* pDC) {
  GetClientRect(&m_rcClient);
  if (!pDC || !m_hBkBitmap) return TRUE;
  CDC mem;
  if (!mem.CreateCompatibleDC(pDC)) return TRUE;
  CBitmap* old = mem.SelectObject(CBitmap::FromHandle(m_hBkBitmap));
  pDC->BitBlt(0, 0, m_rcClient.right - m_rcClient.left, m_rcClient.bottom - m_rcClient.top, &mem, 0, 0, SRCCOPY);
  // The old bitmap goes back in before the memory DC ends, so that the panel's bitmap is not left
  // selected in it.
  mem.SelectObject(old);
  return TRUE;
}

void CGameAvDlg::InitAvDevice() {
  if (!m_pDesk || !m_pGameDlg || !GetSafeHwnd()) return;
  CGamePlayerInfo* p = m_pDesk->GetPlayerInfoByChair(m_nChairId);
  if (!p) return;
  {
    // The frame is replaced and filled in under the lock, because DrawShowAVWnd reads the panels'
    // frames and their players from engine threads under the same lock.
    std::lock_guard<std::recursive_mutex> lock(m_pGameDlg->m_PlayerShowLock);
    m_pGameDlg->m_PlayerShow.LoadPlayerShow(p->m_UserInfo);
    delete m_pAVShow;
    m_pAVShow = new CAVShow;
    m_pAVShow->m_pShowLock = &m_pGameDlg->m_PlayerShowLock;
    m_pAVShow->m_pPlayer = p;
    m_pAVShow->m_pPlayerShow = &m_pGameDlg->m_PlayerShow;
  }
  CRect client;
  GetClientRect(&client);
  // The frame is the client area less the skin's margins. A client of 300 by 220 with a side
  // offset of 10, top 5 and bottom 8 gives left 10, top 5, right 290 and bottom 212.
  m_rcAV = RECT{client.left + m_nAvLROffset, client.top + m_nAvTopOffset, client.right - m_nAvLROffset,
                client.bottom - m_nAvBottomOffset};
  m_pAVShow->Create(nullptr, "", WS_CHILD, m_rcAV, this, 0xFFFF);
  m_pAVShow->ShowWindow(SW_SHOW);
  // The frame comes after the buttons: they stay above it.
  for (CWnd* w : Controls()) w->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // During OnInitDialog this button does not exist yet; the test matters then, and a later call
  // raises the button above the new frame.
  if (m_btnHide.GetSafeHwnd())
    m_btnHide.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The chair of the local player decides which controls work. Without a self record the chair
// counts as 0, but then the viewer is a spectator and every control made here is disabled anyway.
void CGameAvDlg::OnCreateAvBtn() {
  if (!m_pDesk) return;
  const CGamePlayerInfo* self = m_pDesk->GetSelfInfo();
  const int own = self ? self->GetChairInDesk() : 0;
  if (own > m_pDesk->GetPlayerPerDesk()) return;
  const bool spectator = !self || !self->IsSeated();
  const std::string ini = SkinFolder() + "skin.ini";
  struct Control {
    CBmpButton* button;
    const char* posKey;
    const char* picture;
    UINT id;
  } controls[] = {{&m_chkVideo, "nBtnVideoPos", "BtnVideo.bmp", IDC_AV_VIDEO_CHECK},
                  {&m_chkAudio, "nBtnAudioPos", "BtnAudio.bmp", IDC_AV_AUDIO_CHECK},
                  {&m_btnPhoto, "PhotoBtnPos", "BtnPhoto.bmp", IDC_AV_PHOTO_BTN},
                  {&m_btnZoom, "ZoomBtnPos", "BtnZoom.bmp", IDC_AV_ZOOM_BTN}};
  for (const Control& c : controls) {
    POINT pt{};
    // A control the skin gives no position for is not created at all. It then has no window
    // handle, and Controls() leaves it out.
    if (!tablekit::SkinPoint(ini, "AudioVideo", c.posKey, &pt)) continue;
    c.button->LoadBMP((SkinFolder() + c.picture).c_str());
    c.button->CreateBtn(this, c.id);
    c.button->MoveTo(pt.x, pt.y);
    c.button->ShowWindow(SW_SHOW);
    // The camera box turns the own camera on and off: it serves the own
    // chair only.
    const bool othersCamera = c.id == IDC_AV_VIDEO_CHECK && static_cast<int>(m_nChairId) != own;
    if (spectator || othersCamera) c.button->EnableWindow(FALSE);
  }
  // The controls start hidden, matching bar state 0; the first click on the bar button brings them
  // up.
  for (CWnd* w : Controls()) w->ShowWindow(SW_HIDE);
}

std::vector<CWnd*> CGameAvDlg::Controls() {
  std::vector<CWnd*> out;
  for (CWnd* w : std::initializer_list<CWnd*>{&m_chkVideo, &m_chkAudio, &m_btnPhoto, &m_btnZoom})
    if (w->GetSafeHwnd()) out.push_back(w);
  return out;
}

void CGameAvDlg::UpdateAvBtn() {
  const int show = m_pAVShow && m_nBarState == 0 ? SW_SHOW : SW_HIDE;
  for (CWnd* w : Controls()) w->ShowWindow(show);
}

// UpdateAvBtn reads m_nBarState, so it must run before the state changes. From 0 it shows the
// controls, if there is a frame, and the state becomes 1; from 1 it hides them and the state
// returns to 0. Changing the state first would swap the two.
void CGameAvDlg::OnBmClickedHide(UINT) {
  if (m_nBarState == 0) {
    if (m_pGameDlg) m_pGameDlg->UpdateAvWndPos(m_nChairId, 0);
    ApplyRegion();
    UpdateAvBtn();
    m_nBarState = 1;
  } else {
    UpdateAvBtn();
    if (m_pGameDlg) m_pGameDlg->UpdateAvWndPos(m_nChairId, 1);
    ApplyRegion();
    m_nBarState = 0;
  }
  if (GetSafeHwnd()) Invalidate(TRUE);
}

void CGameAvDlg::OnBnClickedAV(UINT id) {
  if (!m_pGameDlg || !m_pGameDlg->m_pSessionManager || !m_pDesk) return;
  MevoLibApiImpl* engine = m_pGameDlg->m_pSessionManager;
  const int c = static_cast<int>(m_nChairId);
  const CGamePlayerInfo* self = m_pDesk->GetSelfInfo();
  const bool own = self && self->IsSeated() && self->GetChairInDesk() == c;
  // The pop-up exists only for chairs within the array; for a higher chair the pointer is null and
  // the cases below skip it.
  CPlayerAVDlg* popup = c < kMaxChairs ? m_pGameDlg->m_pPlayerAVDlg[c] : nullptr;
  HWND frameWnd = m_pAVShow ? m_pAVShow->GetSafeHwnd() : nullptr;
  switch (id) {
    case IDC_AV_AUDIO_CHECK:
      if (own) {
        // A ticked box means off, for the microphone and the camera alike. The check state read
        // here is already the new one after the click.
        if (m_chkAudio.GetCheck()) {
          engine->MuteMic(true);
          if (m_chkVideo.GetCheck() && frameWnd) m_pAVShow->Invalidate(TRUE);
        } else {
          engine->MuteMic(false);
          // Capture that is already running is left alone and only unmuted. If starting fails, the
          // box is ticked again and the microphone muted, so box and engine agree.
          if (!engine->IsAudioCapturing() && !engine->StartAudioCapture(frameWnd)) {
            m_pGameDlg->InsertSysMessage("尝试启动麦克风失败，请检查您的录音设备！\n");
            m_chkAudio.SetCheck(1);
            engine->MuteMic(true);
          }
        }
      } else if (CGamePlayerInfo* p = m_pDesk->GetPlayerInfoByChair(m_nChairId)) {
        // On another player's panel the box acts on that player's channel and leaves the own
        // microphone as it is.
        engine->MuteChannel(p->GetUserId(), m_chkAudio.GetCheck() != 0);
      }
      break;
    case IDC_AV_VIDEO_CHECK:
      if (!own) break;
      if (m_chkVideo.GetCheck()) {
        engine->StopVideoCapture();
        if (m_chkAudio.GetCheck() && frameWnd) m_pAVShow->Invalidate(TRUE);
        if (popup && !popup->m_bHidden) popup->Hide();
      } else {
        engine->StartVideoCapture(frameWnd, true);
        // Success is judged by asking whether the engine is capturing, not by the start call. On
        // failure the box goes back to ticked and the pop-up is not opened.
        if (!engine->IsVideoCapturing()) {
          m_chkVideo.SetCheck(1);
          m_pGameDlg->InsertSysMessage("尝试启动摄像头失败，请检查您的摄像头！\n");
        } else if (popup && popup->m_bHidden) {
          popup->Show();
        }
      }
      if (m_chkVideo.GetSafeHwnd()) m_chkVideo.Invalidate(TRUE);
      break;
    case IDC_AV_PHOTO_BTN:
      // The text names the player: it is shown as it is, never read as a
      // format.
      if (m_pAVShow) m_pGameDlg->InsertSysMessage("%s", static_cast<const char*>(m_pAVShow->CapturePhoto()));
      break;
    case IDC_AV_ZOOM_BTN:
      if (!popup) break;
      if (popup->m_bHidden)
        popup->Show();
      else
        popup->Hide();
      break;
    default:
      break;
  }
}

// The menu opens only for a click inside the video frame and while the chair holds a player.
// Elsewhere the click goes straight to the base class.
void CGameAvDlg::OnRButtonUp(UINT nFlags, CPoint point) {
  CGamePlayerInfo* target = m_pDesk ? m_pDesk->GetPlayerInfoByChair(m_nChairId) : nullptr;
  if (m_pAVShow && target && CRect(m_rcAV).PtInRect(point)) {
    CMenu loaded;
    if (loaded.LoadMenu(IDR_GAME_PLAYER_MENU) && loaded.GetSubMenu(0)) {
      const HMENU popup = loaded.GetSubMenu(0)->GetSafeHmenu();
      // The colour menu takes the pop-up over.
      loaded.m_hMenu->items[0].sub = nullptr;
      CColorMenu menu(this);
      menu.Attach(popup);
      const CGamePlayerInfo* self = m_pDesk->GetSelfInfo();
      const bool own = self && self->GetChairInDesk() == static_cast<int>(m_nChairId) && self->IsSeated();
      if (own)
        for (UINT id : {ID_PLAYER_CALL, ID_PLAYER_ADD_FRIEND, ID_PLAYER_PRESENT_ROSE, ID_PLAYER_PRESENT_EGG})
          menu.EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
      menu.EnableMenuItem(ID_PLAYER_ADD_BLACKLIST, MF_BYCOMMAND | MF_GRAYED);
      // Kicking needs a viewer at or above kVipKickLevel, and a target who is below it, is not
      // seated and is someone else. If one condition fails, the item is greyed.
      const bool mayKick = MemberLevel(self) >= kVipKickLevel && !target->IsSeated() && self &&
                           self->GetUserId() != target->GetUserId() && MemberLevel(target) < kVipKickLevel;
      if (!mayKick) menu.EnableMenuItem(ID_PLAYER_KICK_SPECTATOR, MF_BYCOMMAND | MF_GRAYED);
      menu.ChangeToOwnerDraw();
      CPoint screen = point;
      ClientToScreen(&screen);
      // The handle is copied because the menu runs its own message loop, in which this panel may
      // be deleted. Afterwards only the local copy may be used until IsWindow has confirmed the
      // window.
      const HWND window = m_hWnd;
      m_pTrackedMenu = &menu;
      menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
      if (!::IsWindow(window)) return;  // the window went while its menu ran
      m_pTrackedMenu = nullptr;
    }
  }
  CDialog::OnRButtonUp(nFlags, point);
}

// The player is looked up again when the command runs, since the chair may have changed hands
// while the menu was open. Calling oneself does nothing.
void CGameAvDlg::OnShowPlayerCall() {
  CGamePlayerInfo* p = m_pDesk ? m_pDesk->GetPlayerInfoByChair(m_nChairId) : nullptr;
  if (!p) return;
  const CGamePlayerInfo* self = m_pDesk->GetSelfInfo();
  if (self && self->GetUserId() == p->GetUserId()) return;
  SendUserRequest(m_pDesk, MSG_RS_PLAYER_CALL_REQ, p->GetUserId());
  if (m_pGameDlg) {
    m_pGameDlg->InsertGameMessage("你正在呼叫%s！\n", p->GetPlayerName().c_str());
    m_pGameDlg->OnPlaySound(kSoundCalled);
  }
}

void CGameAvDlg::OnShowPlayerKickSpectator() {
  CGamePlayerInfo* p = m_pDesk ? m_pDesk->GetPlayerInfoByChair(m_nChairId) : nullptr;
  if (!p) return;
  const CGamePlayerInfo* self = m_pDesk->GetSelfInfo();
  // The player's state may have changed since the menu was built, so seat, identity and the
  // viewer's level are tested again before the request is sent.
  if (p->IsSeated() || !self || self->GetUserId() == p->GetUserId() || MemberLevel(self) < kVipKickLevel) return;
  SendUserRequest(m_pDesk, MSG_RS_VIP_KICK_SPECTATOR_REQ, p->GetUserId());
  if (m_pGameDlg) m_pGameDlg->InsertGameMessage("你把%s踢出本桌！\n", p->GetPlayerName().c_str());
}

void CGameAvDlg::OnShowPlayerPresentRose() {
  if (CGamePlayerInfo* p = m_pDesk ? m_pDesk->GetPlayerInfoByChair(m_nChairId) : nullptr)
    m_pDesk->SendPresentRose(p->GetUserId());
}

void CGameAvDlg::OnShowPlayerPresentEgg() {
  if (CGamePlayerInfo* p = m_pDesk ? m_pDesk->GetPlayerInfoByChair(m_nChairId) : nullptr)
    m_pDesk->SendPresentEgg(p->GetUserId());
}

// The pointer is cleared under the lock DrawShowAVWnd holds while it walks the panels, so no later
// drawing can pick up this frame. The local copy is deleted after the lock is released. A second
// call finds no frame and returns, which lets the destructor call this at any time.
void CGameAvDlg::LeaveDistroyVideoWnd() {
  for (CWnd* w : Controls()) w->ShowWindow(SW_HIDE);
  CAVShow* frame = m_pAVShow;
  if (!frame) return;
  if (m_pGameDlg) {
    std::lock_guard<std::recursive_mutex> lock(m_pGameDlg->m_PlayerShowLock);
    m_pAVShow = nullptr;
  } else {
    m_pAVShow = nullptr;
  }
  delete frame;
}

// ---- the panel's own session ----

void CGameAvDlg::OnStartAV() {
  m_hSessionModule = LoadLibraryA("MevoDll.dll");
  if (!m_hSessionModule) {
    MessageBox("加载音视频设备Dll时失败！");
    return;
  }
  // The engine keeps some process-wide objects for its whole life.
  plat::KeepMappedAfterFree(m_hSessionModule);
  auto get = reinterpret_cast<GetMevoSessionManagerFunc>(GetProcAddress(m_hSessionModule, "GetMevoSessionManager"));
  MevoLibApiImpl* engine = get ? get() : nullptr;
  if (!engine) return;
  // This is set before the callbacks are handed over, because DrawShowAVWnd returns without
  // drawing while the panel has no engine.
  m_pSessionManager = engine;
  tablekit::InitializeAVEngine(engine, &CGameAvDlg::DrawShowAVWnd, &CGameAvDlg::SendAVSignalTo);

  if (!m_pDesk) return;
  CGamePlayerInfo* self = m_pDesk->GetSelfInfo();
  if (!self || !self->IsSeated()) return;
  const int c = self->GetChairInDesk();
  // Capture belongs to the own chair's panel.
  if (c == static_cast<int>(m_nChairId) && m_pAVShow && m_pAVShow->GetSafeHwnd()) {
    HWND own = m_pAVShow->GetSafeHwnd();
    // The lobby settings decide the starting state. A camera that is switched off, or that fails
    // to start, leaves the video box ticked; only the failure also disables zoom and photo.
    if (tablekit::LobbyConfigInt("AVSetting", "UseVideo") != 0) {
      engine->StartVideoCapture(own, true);
      if (!engine->IsVideoCapturing()) {
        m_chkVideo.SetCheck(1);
        m_btnZoom.EnableWindow(FALSE);
        m_btnPhoto.EnableWindow(FALSE);
      }
    } else {
      m_chkVideo.SetCheck(1);
    }
    // UseAudio at 0 mutes everything, and UseMic is then not read. Otherwise sound is on and
    // UseMic alone decides about the microphone, which is muted again if its capture does not
    // start.
    if (tablekit::LobbyConfigInt("AVSetting", "UseAudio") == 0) {
      engine->MuteAll(true);
      engine->MuteMic(true);
      m_chkAudio.SetCheck(1);
    } else {
      engine->MuteAll(false);
      if (tablekit::LobbyConfigInt("AVSetting", "UseMic") != 0) {
        engine->MuteMic(false);
        if (!engine->StartAudioCapture(own)) {
          m_chkAudio.SetCheck(1);
          engine->MuteMic(true);
        }
      } else {
        m_chkAudio.SetCheck(1);
        engine->MuteMic(true);
      }
    }
  }
  if (!m_pGameDlg) return;
  const int chairs = std::min(m_pDesk->GetPlayerPerDesk(), kMaxChairs);
  // Channels are created only toward lower chairs: from chair 2 to chairs 0 and 1, from chair 0 to
  // none. Chairs without a player, a panel or a frame are passed over.
  for (int i = 0; i < chairs && i < c; ++i) {
    CGamePlayerInfo* p = m_pDesk->GetPlayerInfoByChair(i);
    CGameAvDlg* panel = m_pGameDlg->m_pGameAvDlg[i];
    if (!p || !panel || !panel->m_pAVShow) continue;
    const ChannelCreateInfo info{p->GetUserId(), panel->m_pAVShow->GetSafeHwnd(), 1};
    engine->CreateChannel(&info, nullptr, 0);
  }
}

// The panel lock is held until the message is posted, so the panel cannot be deleted in between.
// Only the signal that finds the queue empty posts a message; later ones are picked up by the same
// run of OnSignalMessage.
void CGameAvDlg::SendAVSignalTo(UINT uin, const char* data, int len) {
  if (len < 0 || (len > 0 && !data)) return;
  std::lock_guard<std::mutex> lock(g_panelLock);
  CGameAvDlg* panel = g_currentPanel;
  if (!panel || !panel->GetSafeHwnd()) return;
  // The bytes live only during this call, and the desk's connection belongs
  // to the panel's thread: a copy waits there.
  bool first = false;
  {
    std::lock_guard<std::mutex> queued(panel->m_signalLock);
    first = panel->m_pendingSignals.empty();
    panel->m_pendingSignals.emplace_back(uin, std::string(data ? data : "", static_cast<size_t>(len)));
  }
  if (first) ::PostMessage(panel->GetSafeHwnd(), WM_PANEL_AV_SIGNAL, 0, 0);
}

// The queue is swapped out under the lock and sent after it, so engine threads do not wait for the
// sending. The queue is empty from then on, so the next signal posts a new message. Without a desk
// the batch is dropped.
LRESULT CGameAvDlg::OnSignalMessage(WPARAM, LPARAM) {
  std::vector<std::pair<UINT, std::string>> queued;
  {
    std::lock_guard<std::mutex> lock(m_signalLock);
    queued.swap(m_pendingSignals);
  }
  if (!m_pDesk) return 0;
  for (const auto& [uin, bytes] : queued) {
    // Twelve bytes come before the data: the user id lies at offset 4 and the data length at
    // offset 8. Five bytes of data give a size of 17, held in five 32-bit words so the header is
    // aligned; only the 17 bytes are sent.
    const size_t size = 12 + bytes.size();
    std::vector<uint32_t> aligned((size + 3) / 4, 0);
    auto* out = reinterpret_cast<uint8_t*>(aligned.data());
    tavolex::MsgWriter(out, static_cast<int>(size)).U32(4, uin).U32(8, static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(out + 12, bytes.data(), bytes.size());
    m_pDesk->SendMsg(reinterpret_cast<msg_header*>(out), MSG_RS_GAME_AV_SIGNAL, static_cast<int>(size));
  }
  return 0;
}

// Draws the player's picture only while the engine reports the user's video as idle. The locks are
// taken in a fixed order, g_panelLock first and m_PlayerShowLock second; code that holds the
// second must not ask for the first, or the two threads could block each other.
void CGameAvDlg::DrawShowAVWnd(UINT uin, HDC dc, CRect& rc) {
  std::lock_guard<std::mutex> lock(g_panelLock);
  CGameAvDlg* panel = g_currentPanel;
  if (!panel || !panel->m_pSessionManager || !panel->m_pGameDlg || !dc) return;
  if (!panel->m_pSessionManager->IsVideoIdle(uin)) return;
  CBaseGameDlg* window = panel->m_pGameDlg;
  std::lock_guard<std::recursive_mutex> show(window->m_PlayerShowLock);
  const CGamePlayerInfo* p = nullptr;
  for (const CGameAvDlg* seat : window->m_pGameAvDlg)
    if (seat && seat->m_pAVShow && seat->m_pAVShow->m_pPlayer && seat->m_pAVShow->m_pPlayer->GetUserId() == uin)
      p = seat->m_pAVShow->m_pPlayer;
  // An id that no panel's frame shows is drawn as the local player; without a self record nothing
  // is drawn.
  if (!p && panel->m_pDesk) p = panel->m_pDesk->GetSelfInfo();
  if (!p) return;
  CDC* cdc = CDC::FromHandle(dc);
  if (!cdc) return;
  window->m_PlayerShow.SetClipRect(1);
  window->m_PlayerShow.DrawPlayerShow(cdc, rc, p->m_UserInfo);
}
