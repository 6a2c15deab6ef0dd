// The room window's own audio and video, the members' media on the slots
// (the big room's receivers, the ten-person room's peer links), the host's
// media entry points and the sound and video switches.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/MediaPacket.h"
#include "platform/core/Tick.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/RoomMediaMessages.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/RoomMembers.h"
#include "plugins/chatroom/RoomSettingsRecord.h"
#include "plugins/chatroom/RoomAVSetDlg.h"
#include "plugins/chatroom/VideoAdjust.h"
#include "platform/ui/Input.h"

namespace IMPTPChat {

using namespace media;

namespace {

// Posted to the window: make the link of a member whose room audio arrived
// before he had one (lParam the member).
constexpr UINT WM_ROOM_MAKEPEERLINK = 1640;

// Blocks the calling thread, so a window handler that reaches it handles no messages for that
// long.
void Pause(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

CAVIODevManager& Devices() { return CAVIODevManager::getInstance(); }

// Strips both kinds of separator, so "/data/" and "/data\" both become "/data". The last remaining
// character is kept, which leaves a bare "/" as it is, and an empty path comes back empty.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// The shutter sound is a file the suite is given: under the host's root
// folder, and when that root is the data root, through the platform's one
// lookup (the data root first, then the program folder), so that an install
// whose data root lies elsewhere still finds the sound it was given.
std::string ShutterSoundName(const std::string& rootDir, const std::string& underRoot) {
  std::string rootNative;
  // Both sides are trimmed before they are compared, so a root written with a trailing separator
  // still matches. If the root can't be converted, the name under the host's root is used.
  if (plat::NativePath(rootDir, rootNative) &&
      WithoutTrailingSeparators(rootNative) == WithoutTrailingSeparators(plat::DataRoot()))
    return "sound\\cap.wav";
  return underRoot;
}

// The link is the custom object of a channel that the channel manager creates. The result is null
// when there is no channel, and also when the channel carries an object of another type, so
// callers must check it.
CIMPTPChatCustom* NewPeerLink(DWORD uin) {
  CUDPChannel* channel = CUDPChannelManager::getInstance().creatUDPChannel("IMPTPCHAT", uin, 9);
  return channel != nullptr ? dynamic_cast<CIMPTPChatCustom*>(channel->getChannelCustom()) : nullptr;
}

}  // namespace

void CIMPTPChatDlg::InstallMediaHandlers() {
  // In rooms other than the large one, lParam 0 refreshes the whole set of slots, while a member's
  // number refreshes his slot alone and passes wParam on. In a large room a nonzero number rebinds
  // the receivers and 0 does nothing.
  OnMessage(WM_ROOM_MICREFRESH, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
    const DWORD uin = static_cast<DWORD>(lParam);
    if (m_RoomType != ROOM_TYPE_LARGE) {
      if (uin == 0)
        RefreshTenRoomSlots();
      else
        ShowMemberOnSlot(uin, wParam);
    } else if (uin != 0) {
      BindSlotReceivers();
    }
    return 0;
  });
  // lParam carries the link itself. Code 1 enters it in the link map, 5 registers it with the
  // devices and 6 starts the decision on who calls whom; other codes are ignored.
  OnMessage(WM_AVIO_CHANNELEVENT, [this](WPARAM code, LPARAM lParam) -> LRESULT {
    auto* link = reinterpret_cast<CIMPTPChatCustom*>(lParam);
    if (link == nullptr) return 0;
    const DWORD peer = link->GetDestUin();
    if (code == 1) {
      // The member values first: the member lock is never taken inside the
      // link lock.
      CString name;
      GetMemberName(peer, name);
      const bool flagBit2 = GetMemberFlagBit2(peer);
      std::lock_guard<std::mutex> links(m_PeerLinkLock);
      // The first link entered for a member stays: a later event for the same number changes
      // neither the link nor the name stored with it.
      if (m_PeerLinks.count(peer) == 0) {
        PeerLinkEntry& entry = m_PeerLinks[peer];
        entry.link = link;
        if (m_RoomType == ROOM_TYPE_LARGE) entry.roomType = 2;
        entry.name = name;
        entry.flagBit2 = flagBit2;
      }
    } else if (code == 5) {
      RegisterRoomAVCustom(peer, link);
    } else if (code == 6) {
      OnPeerLinkRequest(peer);
    }
    return 0;
  });
  OnMessage(WM_ROOM_MAKEPEERLINK, [this](WPARAM, LPARAM lParam) -> LRESULT {
    const DWORD uin = static_cast<DWORD>(lParam);
    const int slot = FindSlotByUin(uin);
    // Several audio packets can post this message before the first one is handled. The later ones
    // find the link already there and do nothing. The member may also have left his slot
    // meanwhile, hence the new slot lookup.
    if (slot < 0 || slot > 9 || PeerLink(uin) != nullptr) return 0;
    CIMPTPChatCustom* link = NewPeerLink(uin);
    if (link == nullptr) return 0;
    // The link is established before it enters the map, because OnRcvPeerAudio queues data on a
    // link as soon as it finds one there. The map lock is taken only now, since PeerLink above
    // takes the same non-recursive mutex.
    link->OnEstablished(uin);
    std::lock_guard<std::mutex> links(m_PeerLinkLock);
    m_PeerLinks[uin].link = link;
    m_PeerLinks[uin].roomType = m_RoomType;
    return 0;
  });
  OnMessage(WM_ROOM_SOUNDSWITCH, [this](WPARAM wParam, LPARAM) -> LRESULT {
    m_SoundOn = wParam != 0;
    for (SlotReceiverEntry& entry : m_SlotReceivers) {
      // Receivers not bound to a slot keep their listening state; m_SoundOn still records the
      // choice.
      if (!entry.receiver || entry.slot < 0) continue;
      entry.receiver->SetListening(m_SoundOn);
      if (CWnd* w = SlotWindow(entry.slot)) w->Invalidate();
    }
    return 0;
  });
  // One handler serves both messages. They differ in the repaint at the end: a sound change
  // repaints the slot only when it comes as a setting, a video change in either case. lParam
  // points to the caller's record, which must stay valid until the handler has run.
  const auto avSwitch = [this](LPARAM lParam, bool setting) -> LRESULT {
    const auto* param = reinterpret_cast<const AVSwitchParam*>(lParam);
    if (param == nullptr) return 0;
    const int slot = FindSlotByUin(param->uin);
    if (slot < 0) return 0;
    CWnd* window = SlotWindow(slot);
    // For another member the switch decides whether his media is taken, and has an effect only on
    // slots 0 and 1, which have receivers. For the own number it controls the local camera or
    // microphone.
    if (param->uin != m_Self.number) {
      CIMPTSChatCustom* receiver = slot <= 1 ? SlotReceiver(slot) : nullptr;
      if (receiver != nullptr) {
        if (param->kind == AVSWITCH_SOUND)
          receiver->SetListening(param->on != 0);
        else
          receiver->SetVideoAccepted(param->on != 0);
      }
    } else if (param->kind == AVSWITCH_VIDEO) {
      // A still picture that was feeding the video is dropped first, whether the video goes on or
      // off. With the video off, the local picture loses its window as well.
      m_BitmapInput.reset();
      Devices().SetLocalVideoRcvWnd(param->on && window != nullptr ? window->GetSafeHwnd() : nullptr);
      Devices().VideoSend(param->on);
    } else {
      Devices().SetAudioRec(param->on);
    }
    if (window != nullptr && (setting || param->kind == AVSWITCH_VIDEO)) window->Invalidate();
    return 0;
  };
  OnMessage(media::WM_ROOM_AVSETTING, [avSwitch](WPARAM, LPARAM lParam) { return avSwitch(lParam, true); });
  OnMessage(WM_ROOM_AVSWITCH, [avSwitch](WPARAM, LPARAM lParam) { return avSwitch(lParam, false); });
  OnMessage(WM_ROOM_SLOTCONTROLS, [this](WPARAM, LPARAM lParam) -> LRESULT {
    ShowSlotControls(static_cast<DWORD>(lParam));
    return 0;
  });
  OnMessage(media::WM_ROOM_PHOTO, [this](WPARAM, LPARAM) -> LRESULT {
    if (IMBase* host = IMBase::GetIMInstance()) host->ShowPhotoDialog(this);
    return 0;
  });
  OnMessage(WM_ROOM_SLOTPHOTO, [this](WPARAM, LPARAM lParam) -> LRESULT {
    TakeSlotPhoto(static_cast<DWORD>(lParam));
    return 0;
  });
  OnCommand(IDC_ROOM_SOUND_BUTTON, [this] {
    CWnd* button = GetDlgItem(IDC_ROOM_SOUND_BUTTON);
    if (button == nullptr) return;
    CString caption;
    button->GetWindowText(caption);
    // The caption serves as the state: it names what the next press does. Reading 关闭声音 means the
    // sound is on, so the press posts 0 and the button turns to 打开声音. With a different caption the
    // press switches the sound on.
    if (std::string(caption.GetString()) == "关闭声音") {
      PostMessage(WM_ROOM_SOUNDSWITCH, 0, 0);
      button->SetWindowText("打开声音");
    } else {
      PostMessage(WM_ROOM_SOUNDSWITCH, 1, 0);
      button->SetWindowText("关闭声音");
    }
  });
  OnCommand(ID_ROOM_VIDEOSWITCH, [this] { OnVideoSwitch(); });
  OnCommand(ID_ROOM_VOICESWITCH, [this] {
    // The lock is held through the switch, because a link is taken out of the map under this lock
    // before it is deleted. A link that isn't registered with the devices yet can't be switched.
    std::lock_guard<std::mutex> links(m_PeerLinkLock);
    auto it = m_PeerLinks.find(m_SelectedUin);
    if (it == m_PeerLinks.end() || it->second.link == nullptr || !it->second.link->IsRegistered()) return;
    it->second.link->SetAudioReceive(!it->second.link->GetAudioReceive());
  });
}

// The settings pop-up for the user on a big room's slot, at the cursor: the
// own devices' sending and volumes, or whether a member's sound and video are
// taken.
void CIMPTPChatDlg::ShowSlotControls(DWORD uin) {
  // The selection is stored even when no pop-up can be shown; the voice switch command acts on
  // this number.
  m_SelectedUin = uin;
  CRoomAVSetDlg* dlg = m_AVSetDlg && m_AVSetDlg->GetSafeHwnd() ? m_AVSetDlg.get() : nullptr;
  if (dlg == nullptr) return;
  POINT cursor{0, 0};
  ::GetCursorPos(&cursor);
  // Up to 800 the pop-up opens at the cursor; further right it moves 65 to the left, so 801 gives
  // 736.
  const int x = cursor.x < 801 ? cursor.x : cursor.x - 65;
  if (uin == m_Self.number) {
    dlg->InitVolumeSliders();
    dlg->ShowDeviceControls(true);
    dlg->SetWindowPos(nullptr, x, cursor.y, 199, dlg->FullHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
    dlg->SetAVState(Devices().GetAudioSend() != 0, Devices().GetVideoSend() != 0, uin);
  } else {
    // A member on no slot, or on one above index 1, has no receiver, and the pop-up is then not
    // shown for him.
    CIMPTSChatCustom* receiver = SlotReceiver(FindSlotByUin(uin));
    if (receiver == nullptr) return;
    dlg->ShowDeviceControls(false);
    dlg->SetWindowPos(nullptr, x, cursor.y, 182, 65, SWP_NOZORDER | SWP_NOACTIVATE);
    dlg->SetAVState(receiver->IsListening(), receiver->IsVideoAccepted(), uin);
  }
  dlg->ShowWindow(SW_SHOW);
}

// The video adjust bar's switch names what pressing it does.
void CIMPTPChatDlg::SetVideoSwitchCaption(bool videoOn) {
  // With the video on the button reads 关闭视频, otherwise 打开视频. Nothing happens while the bar or its
  // button doesn't exist.
  if (CVideoAdjust* bar = VideoBar())
    if (CWnd* button = bar->GetDlgItem(IDC_ADJUST_VIDEOSWITCH))
      button->SetWindowText(videoOn ? "关闭视频" : "打开视频");
}

// ---- own media ----

void CIMPTPChatDlg::CreateRoomMedia() {
  m_Sender = std::make_unique<CChatAVIOCustom>(m_Self.number, this);
  m_Sender->m_nMode = m_RoomType;
  // The receivers' registration starts the device session, after which the
  // manager takes no codec; the room's stereo codec is chosen before it, as
  // for every endpoint, so that the own microphone's frames can be encoded
  // when the sender joins later (StartOwnMedia's own choice is then ignored).
  Devices().SetAudioCodec("SPEEXSTEREO", nullptr);
  Devices().SetVideoSize(2);
  for (unsigned id : {1u, 2u}) {
    // Device ids 1 and 2 belong to receivers 0 and 1. Id 0 is the own sender's, and peer links are
    // registered under their member's number.
    SlotReceiverEntry& entry = m_SlotReceivers[id - 1];
    // On a repeated call the old receiver is unregistered before it is stopped and replaced,
    // because the manager was given a plain pointer to it.
    if (entry.receiver) {
      Devices().unRegisterAVIOCustom(id);
      entry.receiver->StopMedia();
    }
    entry.receiver = std::make_unique<CIMPTSChatCustom>(id);
    // A new receiver belongs to no slot until one is bound to it; until then the sound switch
    // passes it over.
    entry.slot = -1;
    if (!entry.receiver->IsMediaStarted()) entry.receiver->StartMedia();
    entry.receiver->SetRoomWnd(this);
    Devices().RegisterAVIOCustom(id, entry.receiver.get(), 9, 0, 1);
  }
}

// Only slots 0 and 1 have a receiver. Other indexes, including the -1 of a failed slot lookup,
// give null, so callers can pass the result of FindSlotByUin unchecked.
CIMPTSChatCustom* CIMPTPChatDlg::SlotReceiver(int index) {
  if (index < 0 || index > 1) return nullptr;
  return m_SlotReceivers[index].receiver.get();
}

// Returns false and changes nothing when the media already runs, when no slot is free or when a
// large room's slot number lies outside 1 to m_SlotCount. In other rooms slotNumber is ignored and
// the free slot found here is used.
bool CIMPTPChatDlg::StartOwnMedia(int slotNumber, int seconds) {
  if (m_MediaStarted) return false;
  const int freeSlot = FindFreeSlot();
  if (freeSlot < 0) return false;
  if (m_RoomType == ROOM_TYPE_LARGE && (slotNumber < 1 || slotNumber > m_SlotCount)) return false;
  m_MediaStarted = true;
  // StopOwnMedia destroys the sender, so a second start in the same room has to build it again.
  if (!m_Sender) {
    m_Sender = std::make_unique<CChatAVIOCustom>(m_Self.number, this);
    m_Sender->m_nMode = m_RoomType;
  }
  // Slot numbers count from 1 and indexes from 0: slot number 3 of a large room becomes media
  // index 2 and window index 2. Outside large rooms the media index is 0 whichever slot is used.
  m_Sender->m_nMediaIndex = static_cast<unsigned char>(m_RoomType == ROOM_TYPE_LARGE ? slotNumber - 1 : 0);
  const int slot = m_RoomType == ROOM_TYPE_LARGE ? slotNumber - 1 : freeSlot;
  if (CWnd* window = SlotWindow(slot)) {
    Devices().SetLocalVideoRcvWnd(window->GetSafeHwnd());
    Devices().SetLocalAudioRcvWnd(window->GetSafeHwnd());
  }
  ShowOwnVideo(slot, seconds);
  if (CVideoPanel* panel = m_RoomType == ROOM_TYPE_LARGE ? SlotPanel(slot) : nullptr) panel->Invalidate();
  m_SenderRegistered = true;
  RoomSettingsRecord settings;
  if (m_Plugin != nullptr) m_Plugin->GetRoomSettings(m_RoomId, &settings);
  Devices().SetAudioCodec("SPEEXSTEREO", nullptr);
  Devices().SetVideoSize(2);
  Devices().RegisterAVIOCustom(0, m_Sender.get(), 9, 1, 1);
  Devices().SetVideoFrame(5);
  // The microphone starts switched off; a sound switch for the own number turns it on later.
  Devices().SetAudioRec(0);
  Devices().SetVideoQuality(100);
  Devices().VideoSend(settings.showCameraVideo);
  return true;
}

// The settings choose one of three sources: the camera, else a still picture, else nothing. After
// that the own user is entered on the slot, whichever source was taken.
void CIMPTPChatDlg::ShowOwnVideo(int slot, int seconds) {
  RoomSettingsRecord settings;
  if (m_Plugin != nullptr) m_Plugin->GetRoomSettings(m_RoomId, &settings);
  CWnd* window = SlotWindow(slot);
  const HWND hwnd = window != nullptr ? window->GetSafeHwnd() : nullptr;
  if (settings.showCameraVideo != 0) {
    m_VideoOn = true;
    SetVideoSwitchCaption(true);
    m_BitmapInput.reset();
    Devices().SetLocalVideoRcvWnd(hwnd);
    Devices().VideoSend(1);
  } else {
    // This stays false for a still picture too, although video is then sent. The next press of the
    // video switch therefore goes to the camera instead of turning the picture off.
    m_VideoOn = false;
    m_BitmapInput.reset();
    if (settings.useStillPicture != 0) {
      Devices().SetVideoInputMode(0);
      // The length is bounded by the size of the field, so a path that fills it without a
      // terminating zero is not read beyond its end.
      const std::string path(settings.stillPicturePath,
                             strnlen(settings.stillPicturePath, sizeof settings.stillPicturePath));
      m_BitmapInput = std::make_unique<CBitmapVideoInput>(&Devices(), path.c_str(), GetSafeHwnd());
      m_BitmapInput->InitVideoInput();
      Devices().SetLocalVideoRcvWnd(hwnd);
      Devices().VideoSend(1);
    } else {
      Devices().SetLocalVideoRcvWnd(nullptr);
      Devices().VideoSend(0);
    }
  }
  // The lock covers the reading of the own record, which other threads may change. Without a
  // record the slot shows zero for flag, rank and level.
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  CChatUserInfoEx* own = FindMember(m_Self.number);
  const WORD flag = own != nullptr ? own->m_Flag : 0;
  const WORD rank = own != nullptr ? own->m_Rank : 0;
  const BYTE level = own != nullptr ? own->m_Level : 0;
  if (CIpVideoShow* show = m_RoomType == ROOM_TYPE_TEN ? SlotShow(slot) : nullptr) {
    show->m_bOccupied = 1;
    show->SetUser(m_Self.number, 1, m_Self.nickname.c_str(), flag, rank, m_Self.face,
                  IsConfMember(m_Self.number) ? 1 : 0, level, static_cast<DWORD>(seconds));
  } else if (CVideoPanel* panel = m_RoomType == ROOM_TYPE_LARGE ? SlotPanel(slot) : nullptr) {
    panel->m_bOccupied = 1;
    panel->SetPanelUser(m_Self.nickname, 1, m_Self.number, rank, m_Self.face, level, static_cast<WORD>(seconds));
    panel->Invalidate();
  }
}

// May be called again or without a start: it then only clears m_VideoOn. The slot keeps showing
// the user, since clearing it is the work of RemoveMemberMedia.
void CIMPTPChatDlg::StopOwnMedia() {
  m_VideoOn = false;
  if (!m_MediaStarted) return;
  m_BitmapInput.reset();
  m_MediaStarted = false;
  Devices().SetLocalVideoRcvWnd(nullptr);
  Devices().SetAudioRec(0);
  // The manager was given a plain pointer to the sender, so id 0 is unregistered before the sender
  // is destroyed.
  Devices().unRegisterAVIOCustom(0);
  m_Sender.reset();
  m_SenderRegistered = false;
}

void CIMPTPChatDlg::OnVideoSwitch() {
  const int slot = FindSlotByUin(m_Self.number);
  CWnd* own = SlotWindow(slot);
  CVideoPanel* panel = m_RoomType == ROOM_TYPE_LARGE ? SlotPanel(slot) : nullptr;
  if (m_VideoOn) {
    m_VideoOn = false;
    SetVideoSwitchCaption(false);
    if (panel != nullptr) panel->m_bVideoOn = 0;
    if (own != nullptr) own->Invalidate();
    Devices().VideoSend(0);
    Devices().SetLocalVideoRcvWnd(nullptr);
  } else {
    SetVideoSwitchCaption(true);
    Devices().VideoSend(1);
    // Ends a still picture that ShowOwnVideo may have started, so that the camera takes over.
    m_BitmapInput.reset();
    m_VideoOn = true;
    if (panel != nullptr) {
      panel->m_bVideoOn = 1;
      panel->Invalidate();
    }
    Devices().SetLocalVideoRcvWnd(own != nullptr ? own->GetSafeHwnd() : nullptr);
    Devices().VideoSend(1);
  }
}

// ---- photos ----

void CIMPTPChatDlg::TakeSlotPhoto(DWORD uin) {
  // The own pictures go to photo\myphoto, a member's to a folder named by his number, such as
  // photo\12345. If a folder can't be created, the method ends before the shutter sounds.
  m_SelectedUin = uin;
  const std::string photoDir = m_RootDir + "photo";
  char folder[600];
  if (uin == m_Self.number)
    std::snprintf(folder, sizeof folder, "%s\\myphoto", photoDir.c_str());
  else
    std::snprintf(folder, sizeof folder, "%s\\%d", photoDir.c_str(), static_cast<int>(uin));
  // The parent folder comes first, then the one inside it.
  for (const std::string& dir : {photoDir, std::string(folder)})
    if (!plat::CreateDirectories(dir)) return;
  // Without a time stamp there is no name to save under: nothing is taken
  // and nothing asked.
  const std::string stamp = FormatPhotoTimestamp(plat::Now());
  if (stamp.empty()) return;
  char name[160];
  std::snprintf(name, sizeof name, "%s.bmp", stamp.c_str());
  char path[800];
  std::snprintf(path, sizeof path, "%s\\%s", folder, name);
  // Only a picture that was written is announced: before the camera or the
  // member's stream has given one there is nothing to save (the shutter
  // still sounds, as for a member on no slot).
  bool taken = false;
  // The picture comes from the own camera, from the member's link in a ten-person room or from the
  // slot's receiver in a large one. A member without link or receiver leaves taken false.
  if (uin == m_Self.number) {
    taken = Devices().CaptureVideoToPicture(path) == 1;
  } else if (m_RoomType == ROOM_TYPE_TEN) {
    if (CIMPTPChatCustom* link = PeerLink(uin)) taken = link->CaptureVideoToPicture(path) == 1;
  } else if (m_RoomType == ROOM_TYPE_LARGE) {
    if (CIMPTSChatCustom* receiver = SlotReceiver(FindSlotByUin(uin))) taken = receiver->CaptureVideoToPicture(path) == 1;
  }
  // Played asynchronously, so the question below doesn't wait for the sound to end.
  PlaySound(ShutterSoundName(m_RootDir, m_ShutterSound).c_str(), nullptr, SND_ASYNC | SND_FILENAME);
  if (!taken) return;
  char question[1024];
  std::snprintf(question, sizeof question, "照片已经保存到本地\n路径%s\n您现在是否需要打开此照片?", path);
  if (AfxMessageBox(question, MB_YESNO) == IDYES)
    ShellExecute(GetSafeHwnd(), "open", path, nullptr, folder, SW_SHOWNORMAL);
}

// ---- members' media ----

CIMPTPChatCustom* CIMPTPChatDlg::PeerLink(DWORD uin) {
  // The lock covers the lookup only, and the caller uses the pointer after it is released. That
  // holds on the UI thread, where links are dropped; another thread must keep the lock while it
  // uses a link, as OnRcvPeerAudio does.
  std::lock_guard<std::mutex> links(m_PeerLinkLock);
  auto it = m_PeerLinks.find(uin);
  return it != m_PeerLinks.end() ? it->second.link : nullptr;
}

// With a link, the link is ended and the slot cleared along the way. Without one, as for the own
// user or in a large room, only the slot is cleared. The map lock is not held while the link stops
// or during the wait.
void CIMPTPChatDlg::RemoveMemberMedia(DWORD uin) {
  CIMPTPChatCustom* link = PeerLink(uin);
  if (link != nullptr) {
    unsigned long seq = 0;
    link->StopLink(seq);  // also stops its playout timer
    Pause(50);
    if (CIpVideoShow* show = SlotShow(FindSlotByUin(uin))) {
      show->m_bOccupied = 0;
      show->SetUser(0, 0, "", 0, 0, 0, 0, 0, 1);
    }
    m_ConfMembers.erase(uin);
    // The device manager and the map both hold a plain pointer to the link. Both must have let go
    // of it before the delete below.
    Devices().unRegisterAVIOCustom(uin);
    {
      std::lock_guard<std::mutex> links(m_PeerLinkLock);
      m_PeerLinks.erase(uin);
    }
    delete link;
    return;
  }
  const int slot = FindSlotByUin(uin);
  if (slot < 0) return;
  if (CIpVideoShow* show = m_RoomType == ROOM_TYPE_TEN ? SlotShow(slot) : nullptr) {
    show->m_bOccupied = 0;
    show->SetUser(0, 0, "", 0, 0, 0, 0, 0, 1);
  }
  if (CVideoPanel* panel = m_RoomType == ROOM_TYPE_LARGE ? SlotPanel(slot) : nullptr) {
    panel->m_bOccupied = 0;
    // Cleared so that the next member on this slot gets his own first-media repaint from
    // MarkArrived.
    panel->m_bVideoArrived = 0;
    panel->SetPanelUser("", 0, 0, 0, 0, 0, 0);
    panel->SetButtonState(0);
    panel->Invalidate();
    // When the own user leaves slot index 1, its tool buttons depend on his flags again: either
    // bit 8 or bit 4 is enough. A value of 5 shows them, 3 hides them.
    if (uin == m_Self.number && slot == 1) {
      const WORD rank = GetMyMemberFlags();
      panel->ShowToolButtons((rank & 8) != 0 || (rank & 4) != 0);
    }
  }
}

// Takes the room's media down in order: own sending, own slot, peer links, receivers, sender,
// windows. The windows go last because clearing the own slot still needs its panel.
void CIMPTPChatDlg::ReleaseRoomMedia() {
  StopOwnMedia();
  RemoveMemberMedia(m_Self.number);
  Pause(10);
  std::map<DWORD, PeerLinkEntry> links;
  {
    std::lock_guard<std::mutex> hold(m_PeerLinkLock);
    // The map is emptied in one step under the lock, and the links are stopped and deleted outside
    // it. From here the host's audio thread finds no link to queue on, and it isn't held up while
    // each one stops.
    links.swap(m_PeerLinks);
  }
  for (auto& entry : links) {
    if (entry.second.link == nullptr) continue;
    unsigned long seq = 0;
    entry.second.link->StopLink(seq);
    Devices().unRegisterAVIOCustom(entry.first);
    delete entry.second.link;
  }
  Pause(50);
  if (m_RoomType == ROOM_TYPE_LARGE) {
    for (unsigned id : {1u, 2u}) {
      SlotReceiverEntry& entry = m_SlotReceivers[id - 1];
      // Receivers may be absent, for instance when the method runs a second time.
      if (!entry.receiver) continue;
      Devices().unRegisterAVIOCustom(id);
      entry.receiver->StopMedia();
      entry.receiver.reset();
      entry.slot = -1;
    }
  }
  Pause(5);
  m_Sender.reset();
  DestroySlotWindows();
}

// ---- ten-person room links ----

void CIMPTPChatDlg::ConnectPeer(DWORD uin, int call) {
  // Does nothing for the own number or with call 0. A member who already has a link loses it
  // first, together with what his slot shows, and gets a new one.
  if (uin == m_Self.number || call == 0) return;
  if (PeerLink(uin) != nullptr) RemoveMemberMedia(uin);
  CIMPTPChatCustom* link = NewPeerLink(uin);
  if (link == nullptr) return;
  unsigned long seq = 0;
  // The call goes out before the link enters the map, and without the map lock held.
  link->CallPeer(m_RoomId, seq);
  std::lock_guard<std::mutex> links(m_PeerLinkLock);
  // An entry that appeared since the check above is kept, and the new link is then not stored.
  if (m_PeerLinks.count(uin) == 0) {
    m_PeerLinks[uin].link = link;
    if (m_RoomType == ROOM_TYPE_TEN) m_PeerLinks[uin].roomType = 1;
  }
}

// Registers the link as a device endpoint under the member's number and marks it registered, which
// the voice switch requires. An existing map entry stays unchanged; otherwise one is made here.
void CIMPTPChatDlg::RegisterRoomAVCustom(DWORD uin, CIMPTPChatCustom* link) {
  if (link == nullptr) return;
  Devices().RegisterAVIOCustom(uin, link, 9, 0, 1);
  link->SetRegistered(true);
  // Read before the link lock is taken, to keep the same lock order as the channel event handler.
  CString name;
  GetMemberName(uin, name);
  const bool flagBit2 = GetMemberFlagBit2(uin);
  {
    std::lock_guard<std::mutex> links(m_PeerLinkLock);
    if (m_PeerLinks.count(uin) == 0) {
      PeerLinkEntry& entry = m_PeerLinks[uin];
      entry.link = link;
      if (m_RoomType == ROOM_TYPE_TEN) entry.roomType = 1;
      entry.name = name;
      entry.flagBit2 = flagBit2;
    }
  }
  // Posted, so the slot is refreshed after this handler has returned, and only in conference state
  // 2.
  if (m_ConfState == 2) PostMessage(WM_ROOM_MICREFRESH, 0, uin);
  if (CIpVideoShow* show = SlotShow(FindSlotByUin(uin))) show->SetAudioIndicator(1);
}

void CIMPTPChatDlg::OnPeerLinkRequest(DWORD uin) {
  const DWORD myUin = m_Plugin != nullptr ? m_Plugin->m_MyUin : m_Self.number;
  // Both sides make the same comparison, so just one of them calls: between 100 and 200, 100 calls
  // and 200 waits. Equal numbers don't call.
  if (myUin >= uin) return;  // the peer calls
  ConnectPeer(uin, 1);
  PostMessage(WM_ROOM_MICREFRESH, 0, uin);
}

// False also when the member has no link. The lock is held while the link is asked, so it can't be
// deleted in between.
bool CIMPTPChatDlg::IsPeerVoiceOn(DWORD uin) {
  std::lock_guard<std::mutex> links(m_PeerLinkLock);
  auto it = m_PeerLinks.find(uin);
  return it != m_PeerLinks.end() && it->second.link != nullptr && it->second.link->GetAudioReceive();
}

// ---- host media (the plug-in's room lock is held; not the UI thread) ----

void CIMPTPChatDlg::OnRcvPeerAudio(DWORD uin, const char* data, unsigned length) {
  // Counted before the checks, so the totals include audio that is dropped below.
  ++m_PeerAudioCount;
  m_PeerAudioBytes += length;
  const int slot = FindSlotByUin(uin);
  if (slot < 0 || slot > 9) return;
  // Held until the packet is queued: this is not the UI thread, and the UI thread deletes a link
  // only after taking it out of the map under this lock.
  std::lock_guard<std::mutex> links(m_PeerLinkLock);
  auto it = m_PeerLinks.find(uin);
  if (it == m_PeerLinks.end() || it->second.link == nullptr) {
    // Links are made and dropped on the UI thread only; until his exists the
    // member's audio is dropped.
    PostMessage(WM_ROOM_MAKEPEERLINK, 0, uin);
    return;
  }
  it->second.link->QueueAudioPacket(reinterpret_cast<const BYTE*>(data), length);
}

namespace {

// The panel of a big-room slot with a receiver notes the first media of its
// member; false without a panel.
bool MarkArrived(CVideoPanel* panel) {
  if (panel == nullptr) return false;
  // Only the first packet repaints the panel; later ones find the mark set and cost no redraw.
  if (!panel->m_bVideoArrived) {
    panel->m_bVideoArrived = 1;
    panel->Invalidate();
  }
  return true;
}

}  // namespace

void CIMPTPChatDlg::OnRcvChatAudio(DWORD uin, const char* data, unsigned length) {
  ++m_ChatAudioCount;
  const int slot = FindSlotByUin(uin);
  CIMPTSChatCustom* receiver = SlotReceiver(slot);
  // The receiver is tested first, so a panel whose slot has no receiver is never marked. Without a
  // panel the audio is dropped.
  if (receiver == nullptr || !MarkArrived(SlotPanel(slot))) return;
  // The audio and video paths differ in their counter and in this last argument: 770 here, 771 for
  // video.
  receiver->OnRcvRoomMedia(data, static_cast<int>(length), 770);
}

void CIMPTPChatDlg::OnRcvChatVideo(DWORD uin, const char* data, unsigned length) {
  ++m_ChatVideoCount;
  const int slot = FindSlotByUin(uin);
  CIMPTSChatCustom* receiver = SlotReceiver(slot);
  if (receiver == nullptr || !MarkArrived(SlotPanel(slot))) return;
  receiver->OnRcvRoomMedia(data, static_cast<int>(length), 771);
}

// Finds the receiver by the packet's microphone index, not by a member's number, so only indexes 0
// and 1 get through.
void CIMPTPChatDlg::OnRcvMediaPacket(MediaPacket*& packet) {
  ++m_MediaPacketCount;
  if (packet == nullptr) return;
  const int index = packet->micIndex;
  CIMPTSChatCustom* receiver = SlotReceiver(index);
  if (receiver == nullptr) return;
  DWORD shown = 0;
  if (CIpVideoShow* show = m_RoomType == ROOM_TYPE_TEN ? SlotShow(index) : nullptr) shown = show->m_dwUin;
  if (CVideoPanel* panel = m_RoomType == ROOM_TYPE_LARGE ? SlotPanel(index) : nullptr) shown = panel->m_dwUin;
  // Zero means that nobody is shown on that slot, or that it has no window to ask; the packet is
  // then not passed on.
  if (shown == 0) return;
  receiver->OnRcvMediaPacket(packet);
}

}  // namespace IMPTPChat
