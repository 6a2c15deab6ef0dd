// The table window's audio and video: the engine session, the chairs' video
// frames and their controls, the enlarged pop-ups, and the window's sounds.

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "avengine/session/MevoLibApi.h"
#include "game/tablebase/AVConfig.h"
#include "game/tablebase/AVShow.h"
#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/GameAvDlg.h"
#include "game/tablebase/PlayerAVDlg.h"
#include "game/tablebase/PresentDialogs.h"
#include "game/tablebase/SkinIni.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/GbkText.h"
#include "platform/sys/Module.h"
#include "platform/sys/PrivateProfile.h"

namespace {

// Runs the table window's sound and video through one engine session that the other methods reach
// as m_pSessionManager; while that is null they mostly do nothing. InitAVWindow or CreateAVWindow
// first builds the chairs' frames or seat panels, and then StartSession loads the engine, starts
// the own devices and opens channels. The engine calls back through SendAVSignal, whose bytes are
// queued for the window's thread, and DrawShowInAVWnd, which paints a player's picture.
// m_PlayerShowLock guards the frames against that painting. EndAV takes everything down again, so
// the pop-ups' places have to be stored before it.
constexpr int kMaxChairs = 6;
// The engine library of the whole process; the last start's load.
HMODULE g_hSessionModule = nullptr;

// Where a pop-up without a stored place opens, and its scale.
constexpr RECT kDefaultPopup{352, 264, 672, 504};
constexpr int kDefaultScale = 3;

// Writes the lowest byte first, whatever the machine's own order: 0x01020304 becomes the bytes 04
// 03 02 01.
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// ---- sounds ----

void CBaseGameDlg::RegisterSounds() {
  // AddSound keeps the first path given for an id, so kSoundCalled must lie outside 0 to 9, or the
  // time sound of the same number would be dropped.
  AddSound(kSoundCalled, "Share/sound/call.wav");
  for (int i = 0; i < 10; ++i) {
    CString path;
    path.Format("Share/sound/time_%d.wav", i);
    AddSound(i, path);
  }
}

// Registers the window with the engine just long enough to read the level. Without a session, a
// window or an answer from the engine the caller gets `otherwise` back.
int CBaseGameDlg::CurrentSpeakerVolume(int otherwise) {
  const HWND self = CWnd::GetSafeHwnd();
  if (!m_pSessionManager || !self) return otherwise;
  // The engine tells the level only to a window it is to keep informed; the
  // window has no use for the notices, so it stops them at once.
  const VolumeRange* range = m_pSessionManager->RegisterSpeakerVolumeWindow(self);
  // The level is copied out before the window is unregistered, so the engine's pointer is not used
  // after that call.
  const int level = range ? range->current : otherwise;
  m_pSessionManager->UnregisterSpeakerVolumeWindow(self);
  return level;
}

// Refuses an id that is already listed and leaves its path alone: after RegisterSounds,
// AddSound(3, ...) returns false and time_3.wav stays. ModifySound is the way to change it.
bool CBaseGameDlg::AddSound(int id, CString path) { return m_lstSounds.emplace(id, path).second; }

// The counterpart of AddSound: it replaces the path of a listed id and returns false, adding
// nothing, for an unknown one.
bool CBaseGameDlg::ModifySound(int id, CString path) {
  auto it = m_lstSounds.find(id);
  if (it == m_lstSounds.end()) return false;
  it->second = path;
  return true;
}

// Stays silent without a message when sound is switched off, no session runs or the id is not
// listed.
void CBaseGameDlg::OnPlaySound(int id) {
  if (!m_bSound || !m_pSessionManager) return;
  auto it = m_lstSounds.find(id);
  if (it == m_lstSounds.end()) return;
  m_pSessionManager->PlaySoundEx(CWnd::GetSafeHwnd(), it->second, m_nVolume, 0);
}

// ---- the session ----

CAVShow* CBaseGameDlg::FrameOfChair(int chair) const {
  // Callers pass a player's chair unchecked, so a number outside the table gives null here. A null
  // result is also normal for a chair that has no frame, and each caller tests for it.
  if (chair < 0 || chair >= kMaxChairs) return nullptr;
  // In show mode the seat panels hold the frames, once they have them.
  if (m_bShowModle) return m_pGameAvDlg[chair] ? m_pGameAvDlg[chair]->m_pAVShow : nullptr;
  return m_pAVShow[chair];
}

// Entered from InitAVWindow, when the window itself holds the chairs' controls; OnStartAV is
// entered from CreateAVWindow, when the seat panels hold them.
void CBaseGameDlg::StartAV() { StartSession(false); }

void CBaseGameDlg::OnStartAV() { StartSession(true); }

// Loads the engine, starts the own camera and microphone as the lobby's configuration says, then
// opens the channels. The frames must exist before this, since their window handles are given to
// the engine. If the library or its entry function is missing, m_pSessionManager is not set.
void CBaseGameDlg::StartSession(bool panels) {
  g_hSessionModule = LoadLibraryA("MevoDll.dll");
  if (!g_hSessionModule) return;
  auto get = reinterpret_cast<GetMevoSessionManagerFunc>(GetProcAddress(g_hSessionModule, "GetMevoSessionManager"));
  // The engine keeps some process-wide objects for its whole life.
  plat::KeepMappedAfterFree(g_hSessionModule);
  MevoLibApiImpl* engine = get ? get() : nullptr;
  if (!engine) return;
  m_pSessionManager = engine;

  tablekit::InitializeAVEngine(engine, &CBaseGameDlg::DrawShowInAVWnd, &CBaseGameDlg::SendAVSignal);

  if (!m_pGameDesk) return;
  CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();
  // A spectator gets the engine and nothing more.
  if (!self || !self->IsSeated()) return;
  const int c = self->GetChairInDesk();
  CAVShow* own = FrameOfChair(c);
  // An own frame without a window, as when the skin gives no rectangle for it, starts no devices;
  // the channels below are still opened.
  if (own && own->GetSafeHwnd()) {
    // In show mode the own seat panel's controls.
    CGameAvDlg* panel = panels ? m_pGameAvDlg[c] : nullptr;
    // From here on either set of controls is handled alike. Any of these may be null, because a
    // skin can leave a control out.
    CBmpCheckBox* videoBox = panels ? (panel ? &panel->m_chkVideo : nullptr) : m_pVideoCheck[c];
    CBmpCheckBox* audioBox = panels ? (panel ? &panel->m_chkAudio : nullptr) : m_pAudioCheck[c];
    CBmpButton* zoom = panels ? (panel ? &panel->m_btnZoom : nullptr) : m_pZoomBtn[c];
    CBmpButton* photo = panels ? (panel ? &panel->m_btnPhoto : nullptr) : m_pPhotoBtn[c];
    // A checked box means "off" throughout this window. A missing UseVideo reads as 0, so the
    // camera stays off and the box is checked.
    if (tablekit::LobbyConfigInt("AVSetting", "UseVideo") != 0) {
      engine->StartVideoCapture(own->GetSafeHwnd(), true);
      // Success is read from the engine's state after the start, not from a return value. Without
      // a picture of one's own there is nothing to enlarge or photograph, so both buttons are
      // disabled too.
      if (!engine->IsVideoCapturing()) {
        if (videoBox) videoBox->SetCheck(1);
        if (zoom) zoom->EnableWindow(FALSE);
        if (photo) photo->EnableWindow(FALSE);
      }
    } else if (videoBox) {
      videoBox->SetCheck(1);
    }
    const int useAudio = tablekit::LobbyConfigInt("AVSetting", "UseAudio");
    const int useMic = tablekit::LobbyConfigInt("AVSetting", "UseMic");
    // With UseAudio at 0 nothing is heard or sent, so the audio boxes of all chairs are checked,
    // not just the own one.
    if (useAudio == 0) {
      engine->MuteAll(true);
      engine->MuteMic(true);
      if (!panels) {
        for (CBmpCheckBox* box : m_pAudioCheck) {
          if (!box) continue;
          box->SetCheck(1);
          if (box->GetSafeHwnd()) box->Invalidate(TRUE);
        }
      } else {
        for (CGameAvDlg* seat : m_pGameAvDlg) {
          if (!seat || !seat->m_chkAudio.GetSafeHwnd()) continue;
          seat->m_chkAudio.SetCheck(1);
          seat->m_chkAudio.Invalidate(TRUE);
        }
      }
    } else {
      engine->MuteAll(false);
      // UseMic matters only when UseAudio is on: at 0 the others are still heard, while the own
      // microphone is muted and the own box checked.
      if (useMic != 0) {
        engine->MuteMic(false);
        if (!engine->StartAudioCapture(own->GetSafeHwnd()) && audioBox) {
          audioBox->SetCheck(1);
          engine->MuteMic(true);
        }
      } else {
        if (audioBox) audioBox->SetCheck(1);
        engine->MuteMic(true);
      }
    }
  }

  // Of two seated players the higher chair opens the channel; the lower one
  // gets his side with the first signal.
  const int chairs = std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs);
  // At a table of four with the own chair 2, this opens channels to chairs 0 and 1; the player on
  // chair 3 opens the one to us. Were both sides to open, each pair would start two channels.
  for (int i = 0; i < chairs && i < c; ++i) {
    CGamePlayerInfo* p = m_pGameDesk->GetPlayerInfoByChair(i);
    CAVShow* frame = FrameOfChair(i);
    if (!p || !frame) continue;
    const ChannelCreateInfo info{p->GetUserId(), frame->GetSafeHwnd(), 1};
    // No first signal exists yet on the opening side, hence null and 0; SetSignal passes the
    // received bytes when it creates the other side.
    engine->CreateChannel(&info, nullptr, 0);
  }
}

// Static, because the engine takes it as a plain callback; the window is found through
// GetCurrentGameDlg. A length of 0 is valid and queues an empty signal, while a negative length,
// or null data with a length above 0, is dropped.
void CBaseGameDlg::SendAVSignal(UINT uin, const char* data, int len) {
  CBaseGameDlg* dlg = GetCurrentGameDlg();
  if (!dlg || len < 0 || (len > 0 && !data)) return;
  // The bytes live only during this call, and the desk's connection belongs
  // to the window's thread: a copy waits there.
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(dlg->m_signalLock);
    // Only the signal that finds the queue empty posts a message. Three signals arriving before
    // the window's thread gets there make one message and three queued entries, which
    // OnAVSignalMessage sends together.
    first = dlg->m_pendingSignals.empty();
    dlg->m_pendingSignals.emplace_back(uin, std::string(data ? data : "", static_cast<size_t>(len)));
  }
  if (first) ::PostMessage(dlg->CWnd::GetSafeHwnd(), WM_GAME_AV_SIGNAL, 0, 0);
}

LRESULT CBaseGameDlg::OnAVSignalMessage(WPARAM, LPARAM) {
  std::vector<std::pair<UINT, std::string>> queued;
  {
    std::lock_guard<std::mutex> lock(m_signalLock);
    // The swap empties the queue in one step, so the lock is not held while sending and the next
    // SendAVSignal posts a new message. Without a desk the batch is dropped.
    queued.swap(m_pendingSignals);
  }
  if (!m_pGameDesk) return 0;
  for (const auto& [uin, bytes] : queued) {
    // The packet has a head of 12 bytes: the first four stay zero here, then come uin at 4 and the
    // byte count at 8, and the signal itself starts at 12.
    const size_t size = 12 + bytes.size();
    // Whole 32-bit words keep the memory aligned for msg_header. A signal of 5 bytes makes a size
    // of 17, so (17 + 3) / 4 = 5 words, or 20 bytes, are held, but 17 are sent.
    std::vector<uint32_t> aligned((size + 3) / 4, 0);
    auto* out = reinterpret_cast<uint8_t*>(aligned.data());
    PutU32(out + 4, uin);
    PutU32(out + 8, static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(out + 12, bytes.data(), bytes.size());
    m_pGameDesk->SendMsg(reinterpret_cast<msg_header*>(out), MSG_RS_GAME_AV_SIGNAL, static_cast<int>(size));
  }
  return 0;
}

// The engine's painting callback. It draws the player's show picture only while that user's video
// is idle, so it does not cover a running video.
void CBaseGameDlg::DrawShowInAVWnd(UINT uin, HDC dc, CRect& rc) {
  CBaseGameDlg* dlg = GetCurrentGameDlg();
  if (!dlg || !dlg->m_pSessionManager || !dc) return;
  if (!dlg->m_pSessionManager->IsVideoIdle(uin)) return;
  // The desk's player lists belong to the window's thread; the frames'
  // records change only under this lock, and a record leaves the desk only
  // after its frame is gone.
  std::lock_guard<std::recursive_mutex> lock(dlg->m_PlayerShowLock);
  const CGamePlayerInfo* p = nullptr;
  for (int chair = 0; chair < kMaxChairs; ++chair) {
    const CAVShow* frame = dlg->FrameOfChair(chair);
    if (frame && frame->m_pPlayer && frame->m_pPlayer->GetUserId() == uin) p = frame->m_pPlayer;
  }
  // The own preview (uin 0), or a player without a frame: the own picture.
  if (!p && dlg->m_pGameDesk) p = dlg->m_pGameDesk->GetSelfInfo();
  if (!p) return;
  CDC* cdc = CDC::FromHandle(dc);
  if (!cdc) return;
  // m_PlayerShow is one painter shared by the frames and this callback, so its clipping is set
  // anew before each drawing, under the lock already held.
  dlg->m_PlayerShow.SetClipRect(1);
  dlg->m_PlayerShow.DrawPlayerShow(cdc, rc, p->m_UserInfo);
}

void CBaseGameDlg::SetSignal(DWORD sender, const void* data, int length) {
  if (!m_pSessionManager) return;
  const char* bytes = static_cast<const char*>(data);
  // The engine is asked first. Only when it does not take the signal is a channel created with
  // these bytes as its first signal, which is how the lower chair of a pair gets its side. A
  // sender who is not at the desk or has no frame is ignored.
  if (m_pSessionManager->OnIncomingSignal(sender, bytes, length)) return;
  if (!m_pGameDesk) return;
  CGamePlayerInfo* p = m_pGameDesk->GetPlayerInfoById(sender);
  if (!p) return;
  // In show mode 1 the chair's frame is that of its seat panel.
  CAVShow* frame = FrameOfChair(p->GetChairInDesk());
  if (!frame) return;
  const ChannelCreateInfo info{sender, frame->GetSafeHwnd(), 1};
  m_pSessionManager->CreateChannel(&info, bytes, length);
}

void CBaseGameDlg::EndAV() {
  const int chairs = m_pGameDesk ? std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs) : 0;
  const CGamePlayerInfo* self = m_pGameDesk ? m_pGameDesk->GetSelfInfo() : nullptr;
  const int own = self ? self->GetChairInDesk() : -1;
  if (m_pSessionManager) {
    // Capture and channels are stopped before any frame is deleted, because the engine was given
    // the frames' window handles to work with.
    m_pSessionManager->StopVideoCapture();
    m_pSessionManager->StopAudioCapture();
    for (int i = 0; i < chairs; ++i) {
      if (i == own) continue;
      if (CGamePlayerInfo* p = m_pGameDesk->GetPlayerInfoByChair(i)) m_pSessionManager->CloseChannel(p->GetUserId());
    }
  }
  {
    // DrawShowInAVWnd walks these slots under the same lock, so it finds either a whole frame or
    // null. Clearing each slot also makes a second EndAV harmless here, since deleting null does
    // nothing.
    std::lock_guard<std::recursive_mutex> lock(m_PlayerShowLock);
    for (int i = 0; i < kMaxChairs; ++i) {
      delete m_pAVShow[i];
      m_pAVShow[i] = nullptr;
      delete m_pPresentDlg[i];
      m_pPresentDlg[i] = nullptr;
      delete m_pVideoCheck[i];
      m_pVideoCheck[i] = nullptr;
      delete m_pAudioCheck[i];
      m_pAudioCheck[i] = nullptr;
      delete m_pPhotoBtn[i];
      m_pPhotoBtn[i] = nullptr;
      delete m_pZoomBtn[i];
      m_pZoomBtn[i] = nullptr;
      delete m_pPlayerAVDlg[i];
      m_pPlayerAVDlg[i] = nullptr;
    }
  }
  // The engine's painting looks the seat panels up under the lock: each
  // leaves its slot before it goes.
  for (CGameAvDlg*& slot : m_pGameAvDlg) {
    CGameAvDlg* panel = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(m_PlayerShowLock);
      panel = slot;
      slot = nullptr;
    }
    delete panel;
  }
  m_pSessionManager = nullptr;
  if (g_hSessionModule) {
    auto release =
        reinterpret_cast<FreeMevoSessionManagerFunc>(GetProcAddress(g_hSessionModule, "FreeMevoSessionManager"));
    // The release function lives in the library, so it must run before FreeLibrary. If it is not
    // exported, the library stays loaded and its handle is kept.
    if (release) {
      release();
      FreeLibrary(g_hSessionModule);
      g_hSessionModule = nullptr;
    }
  }
}

// Writes the places that InitAVDlg reads back. It must run while the pop-ups exist: after EndAV
// the slots are null and nothing would be stored.
void CBaseGameDlg::StoreVideoPopupPlaces() {
  if (!m_pGameDesk) return;
  const CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();
  const int chairs = std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs);
  const int c0 = self ? self->GetChairInDesk() : 0;
  if (chairs <= 0 || !GetSafeHwnd()) return;
  CRect window;
  GetWindowRect(&window);
  // Key 0 is always the own chair's, then round the desk.
  for (int k = 0; k < chairs; ++k) {
    // With four chairs and the own chair 2, keys 0, 1, 2 and 3 stand for chairs 2, 3, 0 and 1. The
    // places therefore follow the view from the own seat, even when the player sits elsewhere next
    // time.
    CPlayerAVDlg* dlg = m_pPlayerAVDlg[(c0 + k) % chairs];
    if (!dlg || !dlg->GetSafeHwnd()) continue;
    CRect r;
    dlg->GetWindowRect(&r);
    char key[32], value[96];
    std::snprintf(key, sizeof key, "VideoRect%d", k);
    // Places are stored relative to the table window: a pop-up at left 452 with the window at left
    // 100 is written as 352. InitAVDlg adds the window's position of that day.
    std::snprintf(value, sizeof value, "%d,%d,%d,%d,%d", static_cast<int>(r.left - window.left),
                  static_cast<int>(r.top - window.top), static_cast<int>(r.right - window.left),
                  static_cast<int>(r.bottom - window.top), dlg->m_nScale);
    WritePrivateProfileStringA("Video", key, value, tablekit::kLobbyConfig);
  }
}

// ---- the chairs' frames and controls ----

void CBaseGameDlg::BuildSeatControls(int pos, int chair) {
  // `pos` is the place counted round the desk from the own chair and picks the skin's keys and the
  // arrow's data; `chair` is the desk's number and picks the frame and the controls. The two must
  // not be mixed up.
  CAVShow* frame = m_pAVShow[chair];
  if (!frame || !m_pGameDesk) return;
  const std::string ini = SkinFile("skin.ini");
  char key[32];
  std::snprintf(key, sizeof key, "VideoRect%d", pos);
  RECT rc{};
  // A skin without a rectangle for this place gets neither a frame window nor controls; the frame
  // object stays, with no window handle.
  if (!tablekit::SkinRect(ini, "AudioVideo", key, &rc)) return;
  frame->Create(nullptr, key, WS_CHILD, rc, this, 0xFFFF);
  frame->ShowWindow(SW_SHOW);

  const CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();
  const bool spectator = !self || !self->IsSeated();
  const int own = self ? self->GetChairInDesk() : -1;
  struct Control {
    const char* posKey;
    const char* picKey;
    const char* picture;
    UINT base;
    bool checkBox;
  };
  static const Control controls[] = {{"VideoBtnPos", "VideoBtnPic", "BtnVideo.bmp", IDC_AV_VIDEO_CHECK, true},
                                     {"AudioBtnPos", "AudioBtnPic", "BtnAudio.bmp", IDC_AV_AUDIO_CHECK, true},
                                     {"PhotoBtnPos", "PhotoBtnPic", "BtnPhoto.bmp", IDC_AV_PHOTO_BTN, false},
                                     {"ZoomBtnPos", "ZoomBtnPic", "BtnZoom.bmp", IDC_AV_ZOOM_BTN, false}};
  for (const Control& c : controls) {
    char posKey[32], picKey[32];
    std::snprintf(posKey, sizeof posKey, "%s%d", c.posKey, pos);
    std::snprintf(picKey, sizeof picKey, "%s%d", c.picKey, pos);
    POINT pt{};
    // A skin leaves a control out by giving it no position, and its slot is then not touched.
    if (!tablekit::SkinPoint(ini, "AudioVideo", posKey, &pt)) continue;
    CBmpButton* button = nullptr;
    switch (c.base) {
      case IDC_AV_VIDEO_CHECK:
        // The old control is deleted first because InitAVWindowInQuickStart builds a chair again
        // for each newcomer.
        delete m_pVideoCheck[chair];
        button = m_pVideoCheck[chair] = new CBmpCheckBox;
        break;
      case IDC_AV_AUDIO_CHECK:
        delete m_pAudioCheck[chair];
        button = m_pAudioCheck[chair] = new CBmpCheckBox;
        break;
      case IDC_AV_PHOTO_BTN:
        delete m_pPhotoBtn[chair];
        button = m_pPhotoBtn[chair] = new CBmpButton;
        break;
      default:
        delete m_pZoomBtn[chair];
        button = m_pZoomBtn[chair] = new CBmpButton;
        break;
    }
    button->LoadBMP((static_cast<std::string>(m_strSkinPath) + tablekit::SkinString(ini, "AudioVideo", picKey, c.picture))
                        .c_str());
    // OnBnClickedAV gets the chair back from this sum of base and chair.
    button->CreateBtn(this, c.base + chair);
    button->MoveTo(pt.x, pt.y);
    button->ShowWindow(SW_SHOW);
    // The camera can be switched only at the own chair, whereas the audio box of another chair
    // stays usable to mute that player. A spectator can use none of the four.
    if ((c.base == IDC_AV_VIDEO_CHECK && chair != own) || spectator) button->EnableWindow(FALSE);
  }

  char arrowKey[32];
  std::snprintf(arrowKey, sizeof arrowKey, "ArrowIndex%d", pos);
  // Without an arrow entry the controls stay visible and this place is finished; the rest is for
  // places whose controls are reached through an arrow.
  if (!tablekit::SkinHas(ini, "AudioVideo", arrowKey)) return;
  m_byArrowKind[pos] = static_cast<BYTE>(tablekit::SkinInt(ini, "AudioVideo", arrowKey, 0));
  char pointKey[32];
  std::snprintf(pointKey, sizeof pointKey, "ArrowPos%d", pos);
  tablekit::SkinPoint(ini, "AudioVideo", pointKey, &m_ptArrow[pos]);
  std::snprintf(pointKey, sizeof pointKey, "BtnListBackPos%d", pos);
  tablekit::SkinPoint(ini, "AudioVideo", pointKey, &m_ptListBack[pos]);
  auto load = [this](const char* file) {
    auto* img = new QImage;
    img->load(plat::GbkToQString(SkinFile(file)));
    return img;
  };
  // The images come in pairs, and the first of a pair stands for both. The pointer is set even
  // when a file cannot be read, so loading is not tried again until InitAVWindow clears the slots.
  if (!m_pArrowImages[0]) {
    m_pArrowImages[0] = load("ArrowLeft.png");
    m_pArrowImages[1] = load("BtnListBackLeft.png");
  }
  if (!m_pArrowImages[2]) {
    m_pArrowImages[2] = load("ArrowRight.png");
    m_pArrowImages[3] = load("BtnListBackRight.png");
  }
  for (CWnd* w : std::initializer_list<CWnd*>{m_pVideoCheck[chair], m_pAudioCheck[chair], m_pPhotoBtn[chair],
                                              m_pZoomBtn[chair]})
    if (w && w->GetSafeHwnd()) w->ShowWindow(SW_HIDE);
}

void CBaseGameDlg::InitAVWindow() {
  // The slots are overwritten, not deleted, so this must run while they hold nothing, either at
  // the start or after EndAV. The arrow images below are freed.
  for (int i = 0; i < kMaxChairs; ++i) {
    m_pAVShow[i] = nullptr;
    m_pVideoCheck[i] = nullptr;
    m_pAudioCheck[i] = nullptr;
    m_pPhotoBtn[i] = nullptr;
    m_pZoomBtn[i] = nullptr;
    m_bArrowExpanded[i] = TRUE;
    m_byArrowKind[i] = 0;
  }
  for (QImage*& img : m_pArrowImages) {
    delete img;
    img = nullptr;
  }
  if (!m_pGameDesk) return;
  const CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();
  const int chairs = std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs);
  const int c0 = self ? self->GetChairInDesk() : 0;
  if (chairs <= 0 || c0 > chairs) return;
  for (int i = 0; i < chairs; ++i) {
    const int c = (c0 + i) % chairs;
    auto* frame = new CAVShow;
    // Held while the frame is filled in and its controls are built. The lock is recursive, so a
    // frame that paints on this thread meanwhile can take it again.
    std::lock_guard<std::recursive_mutex> lock(m_PlayerShowLock);
    m_pAVShow[c] = frame;
    frame->m_pShowLock = &m_PlayerShowLock;
    CGamePlayerInfo* p = m_pGameDesk->GetPlayerInfoByChair(c);
    // An empty chair keeps a frame without a window or a player. In a quick-start game
    // InitAVWindowInQuickStart replaces it when someone sits down.
    if (!p) {
      if (!m_pGameDesk->IsQuickStart()) frame->m_pPlayerShow = &m_PlayerShow;
      continue;
    }
    frame->m_pPlayer = p;
    frame->m_pPlayerShow = &m_PlayerShow;
    BuildSeatControls(i, c);
  }
  // Comes last because the session needs the own frame's window and the own chair's controls.
  StartAV();
}

void CBaseGameDlg::CreateAVWindow() {
  const int chairs = m_pGameDesk ? std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs) : 0;
  for (int chair = 0; chair < chairs; ++chair) {
    auto* panel = new CGameAvDlg(this);
    {
      // The slot is filled under the lock because the engine's painting reads it through
      // FrameOfChair.
      std::lock_guard<std::recursive_mutex> lock(m_PlayerShowLock);
      m_pGameAvDlg[chair] = panel;
    }
    panel->SetDesk(m_pGameDesk);
    panel->SetChairId(static_cast<DWORD>(chair));
    // The panel lays itself out at the window's top-left corner; a game
    // module moves it (UpdateAvWndPos is its hook).
    panel->Create(IDD_GAME_AV_DLG, this);
    panel->ShowWindow(SW_SHOW);
  }
  OnStartAV();
}

void CBaseGameDlg::InitAVDlg() {
  for (CPlayerAVDlg*& dlg : m_pPlayerAVDlg) dlg = nullptr;
  if (!m_pGameDesk) return;
  const CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();
  const int chairs = std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs);
  const int c0 = self ? self->GetChairInDesk() : 0;
  if (chairs <= 0 || c0 > chairs) return;
  CRect screen;
  GetWindowRect(&screen);
  const std::string ini = SkinFile("skin.ini");
  for (int i = 0; i < chairs; ++i) {
    const int c = (c0 + i) % chairs;
    auto* dlg = new CPlayerAVDlg(this);
    m_pPlayerAVDlg[c] = dlg;
    dlg->m_pGameDlg = this;
    dlg->m_bSelf = c == c0;
    CGamePlayerInfo* p = m_pGameDesk->GetPlayerInfoByChair(c);
    dlg->SetPlayer(p);
    dlg->SetShow(&m_PlayerShow);
    char key[32];
    std::snprintf(key, sizeof key, "VideoRect%d", i);
    RECT rc = kDefaultPopup;
    int scale = kDefaultScale;
    // The same key name serves two files: here the lobby's configuration gives the pop-up's last
    // place, and further down skin.ini gives the chair's rectangle.
    const std::string stored = tablekit::SkinString(tablekit::kLobbyConfig, "Video", key, "");
    int l = 0, t = 0, r = 0, b = 0, s = 0;
    // All five numbers must be there, otherwise the default place and scale are kept; so it is for
    // an empty chair as well.
    if (p && std::sscanf(stored.c_str(), "%d,%d,%d,%d,%d", &l, &t, &r, &b, &s) == 5) {
      rc = RECT{l + screen.left, t + screen.top, r + screen.left, b + screen.top};
      scale = s;
    }
    dlg->m_rcWnd = rc;
    dlg->m_nScale = scale;
    dlg->Create(IDD_PLAYER_AV_DLG, this);
    dlg->ShowWindow(SW_HIDE);

    if (tablekit::SkinRect(ini, "AudioVideo", key, &m_rcChairInfo[c])) {
      auto* present = new CPresentDlg(this);
      m_pPresentDlg[c] = present;
      present->m_rcChair = m_rcChairInfo[c];
      CRect onScreen(m_rcChairInfo[c]);
      // The skin's rectangle is relative to the window. With the window at (100, 50), a chair at
      // left 20, top 30 lies at (120, 80) on the screen.
      onScreen.OffsetRect(screen.left, screen.top);
      present->m_rcScreen = onScreen;
      // The frame's window must already exist to be found here, so InitAVWindow has to come before
      // this method.
      present->m_hSnapWnd = m_pAVShow[c] ? m_pAVShow[c]->GetSafeHwnd() : nullptr;
      present->CreateHidden(this);
    }
  }
}

// Sets up one chair when a player sits down while the table is already open. In show mode the seat
// panel does the work; otherwise the frame is replaced and its controls are built again.
void CBaseGameDlg::InitAVWindowInQuickStart(int chair) {
  if (chair < 0 || chair >= kMaxChairs || !m_pGameDesk) return;
  const CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();
  const int chairs = std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs);
  const int c0 = self ? self->GetChairInDesk() : 0;
  if (m_bShowModle && m_pGameAvDlg[chair]) {
    // A seat panel builds its own frame.
    CGameAvDlg* panel = m_pGameAvDlg[chair];
    panel->InitAvDevice();
    CGamePlayerInfo* p = m_pGameDesk->GetPlayerInfoByChair(chair);
    if (m_pPlayerAVDlg[chair]) m_pPlayerAVDlg[chair]->SetPlayer(p);
    // As below: the own side opens the channel to a newcomer below.
    if (p && panel->m_pAVShow && m_pSessionManager && self && self->IsSeated() && chair < c0) {
      const ChannelCreateInfo info{p->GetUserId(), panel->m_pAVShow->GetSafeHwnd(), 1};
      m_pSessionManager->CreateChannel(&info, nullptr, 0);
    }
    return;
  }
  if (m_bShowModle) return;
  if (chairs <= 0) return;
  int pos = 0;
  for (int k = 1; k < kMaxChairs; ++k) {
    // Turns the desk's chair into its place round the desk, the reverse of (c0 + i) % chairs in
    // InitAVWindow. With four chairs and the own chair 2, chair 1 is place 3, as (2 + 3) % 4 = 1.
    if ((c0 + k) % chairs == chair) {
      pos = k;
      break;
    }
  }
  CGamePlayerInfo* p = m_pGameDesk->GetPlayerInfoByChair(chair);
  {
    // Deleting the old frame and filling in the new one happen under one lock, so the engine's
    // painting does not meet a deleted or half-set frame.
    std::lock_guard<std::recursive_mutex> lock(m_PlayerShowLock);
    delete m_pAVShow[chair];
    auto* frame = new CAVShow;
    m_pAVShow[chair] = frame;
    frame->m_pShowLock = &m_PlayerShowLock;
    frame->m_pPlayer = p;
    frame->m_pPlayerShow = &m_PlayerShow;
  }
  if (m_pPlayerAVDlg[chair]) m_pPlayerAVDlg[chair]->SetPlayer(p);
  if (!p) return;
  BuildSeatControls(pos, chair);
  // Sessions that started before him never open a channel to a newcomer
  // below the own chair: the own side opens it.
  if (m_pSessionManager && self && self->IsSeated() && chair < c0) {
    // BuildSeatControls must have run by now, since it creates the frame's window whose handle
    // goes to the engine.
    const ChannelCreateInfo info{p->GetUserId(), m_pAVShow[chair]->GetSafeHwnd(), 1};
    m_pSessionManager->CreateChannel(&info, nullptr, 0);
  }
}

void CBaseGameDlg::SetPlayerShow(int chair, void*, void*) {
  // Removes what refers to a leaving player, so it has to run while his record still exists.
  if (chair < 0 || chair >= kMaxChairs || !m_pGameDesk) return;
  // The leaving player's record goes with him.
  if (CPlayerAVDlg* dlg = m_pPlayerAVDlg[chair]) {
    if (dlg->GetSafeHwnd() && !dlg->m_bHidden) dlg->Hide();
    dlg->SetPlayer(nullptr);
  }
  if (m_bShowModle) {
    if (CGameAvDlg* panel = m_pGameAvDlg[chair]) {
      panel->LeaveDistroyVideoWnd();
      panel->UpdateAvBtn();
    }
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(m_PlayerShowLock);
    // Once the frame is gone under the lock, DrawShowInAVWnd can no longer reach the player's
    // record through it.
    delete m_pAVShow[chair];
    m_pAVShow[chair] = nullptr;
  }
  const CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();
  const int chairs = std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs);
  const int c0 = self ? self->GetChairInDesk() : 0;
  if (chairs <= 0) return;
  for (int k = 1; k <= 3; ++k) {
    if ((c0 + k) % chairs != chair) continue;
    m_ptArrow[k] = POINT{0, 0};
    m_ptListBack[k] = POINT{0, 0};
    m_byArrowKind[k] = 0;
    break;
  }
}

// ---- the chairs' controls ----

void CBaseGameDlg::OnBnClickedAV(UINT id) {
  if (!m_pSessionManager || !m_pGameDesk) return;
  const int chairs = std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs);
  if (chairs <= 0) return;
  // The chair is read from the last two decimal digits, which fits ids built as base + chair as
  // long as the bases are multiples of 100. An id ending in 03 at a table of four is chair 3.
  const int c = static_cast<int>((id % 100) % static_cast<UINT>(chairs));
  const CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();
  const int own = self ? self->GetChairInDesk() : -1;
  CAVShow* frame = m_pAVShow[c];
  CPlayerAVDlg* popup = m_pPlayerAVDlg[c];
  HWND frameWnd = frame ? frame->GetSafeHwnd() : nullptr;
  // The tests run from the highest id range down to the lowest, so the first match is the right
  // one; a new kind of control must be put in by its id.
  if (id >= IDC_AV_ZOOM_BTN) {
    if (!popup) return;
    if (popup->m_bHidden)
      popup->Show();
    else
      popup->Hide();
  } else if (id >= IDC_AV_PHOTO_BTN) {
    if (frame) InsertSysMessage("%s", static_cast<const char*>(frame->CapturePhoto()));
  } else if (id >= IDC_AV_AUDIO_CHECK) {
    CBmpCheckBox* box = m_pAudioCheck[c];
    if (!box) return;
    // The own box mutes the microphone, another chair's box mutes what comes from that player.
    if (c == own) {
      if (box->GetCheck()) {
        m_pSessionManager->MuteMic(true);
        // With camera and microphone both off, the frame is repainted so that it shows the
        // player's picture again.
        if (m_pVideoCheck[c] && m_pVideoCheck[c]->GetCheck() && frame && frameWnd) frame->Invalidate(TRUE);
      } else {
        m_pSessionManager->MuteMic(false);
        // A microphone that is already capturing only needs the unmuting above. If the start
        // fails, the box is checked again and the mute restored, so the control shows the real
        // state.
        if (!m_pSessionManager->IsAudioCapturing() && !m_pSessionManager->StartAudioCapture(frameWnd)) {
          InsertSysMessage("尝试启动麦克风失败，请检查您的录音设备！\n");
          box->SetCheck(1);
          m_pSessionManager->MuteMic(true);
        }
      }
    } else if (CGamePlayerInfo* p = m_pGameDesk->GetPlayerInfoByChair(c)) {
      m_pSessionManager->MuteChannel(p->GetUserId(), box->GetCheck() != 0);
    }
  } else if (id >= IDC_AV_VIDEO_CHECK) {
    CBmpCheckBox* box = m_pVideoCheck[c];
    // The camera belongs to the own chair, so a click for any other chair is ignored.
    if (c != own || !box) return;
    if (box->GetCheck()) {
      m_pSessionManager->StopVideoCapture();
      if (m_pAudioCheck[c] && m_pAudioCheck[c]->GetCheck() && frame && frameWnd) frame->Invalidate(TRUE);
      if (popup && !popup->m_bHidden) popup->Hide();
    } else {
      m_pSessionManager->StartVideoCapture(frameWnd, true);
      // As in StartSession, the engine's state tells whether the camera started. On failure the
      // box goes back to checked; on success the own pop-up opens, as switching off closes it.
      if (!m_pSessionManager->IsVideoCapturing()) {
        box->SetCheck(1);
        InsertSysMessage("尝试启动摄像头失败，请检查您的摄像头！\n");
      } else if (popup && popup->m_bHidden) {
        popup->Show();
      }
    }
    if (box->GetSafeHwnd()) box->Invalidate(TRUE);
  }
}
