// The room window's microphone slots: the slot windows, who is shown on
// which slot, and binding the slot windows to the receivers and links that
// play the members on them.
#include <algorithm>

#include "libs/avdevices/AVIODevManager.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/RoomMediaMessages.h"
#include "plugins/chatroom/RoomMembers.h"

namespace IMPTPChat {

using namespace media;

namespace {

// Period of the countdown timer that BindSlotReceivers starts on panels with seconds left.
constexpr UINT_PTR kPanelCountdownMs = 1000;

}  // namespace

// Gives null for an index out of range and for a slot whose window was not created or is already
// gone. Callers can therefore pass the -1 of FindSlotByUin or FindFreeSlot straight in and test
// only the result.
CIpVideoShow* CIMPTPChatDlg::SlotShow(int slot) {
  if (slot < 0 || slot >= static_cast<int>(m_SlotShows.size())) return nullptr;
  CIpVideoShow* show = m_SlotShows[slot].get();
  return show != nullptr && show->GetSafeHwnd() != nullptr ? show : nullptr;
}

CVideoPanel* CIMPTPChatDlg::SlotPanel(int slot) {
  if (slot < 0 || slot >= static_cast<int>(m_SlotPanels.size())) return nullptr;
  CVideoPanel* panel = m_SlotPanels[slot].get();
  return panel != nullptr && panel->GetSafeHwnd() != nullptr ? panel : nullptr;
}

// Picks the window by room type; a room of neither type has no slot windows and gets null.
CWnd* CIMPTPChatDlg::SlotWindow(int slot) {
  if (m_RoomType == ROOM_TYPE_TEN) return SlotShow(slot);
  if (m_RoomType == ROOM_TYPE_LARGE) return SlotPanel(slot);
  return nullptr;
}

void CIMPTPChatDlg::CreateSlotWindows() {
  if (m_RoomType == ROOM_TYPE_TEN) {
    m_SlotShows.clear();
    for (int i = 0; i < m_SlotCount; ++i) {
      auto show = std::make_unique<CIpVideoShow>();
      show->SetOwner(this, SlotOwner());
      if (show->Create(CRect(0, 0, 10, 10), this) && !m_Compact) show->ShowWindow(SW_SHOW);
      // Kept even when Create failed, so that the index in the vector stays the slot number;
      // SlotShow then answers null for it.
      m_SlotShows.push_back(std::move(show));
    }
  } else if (m_RoomType == ROOM_TYPE_LARGE) {
    m_SlotPanels.clear();
    for (int i = 0; i < m_SlotCount; ++i) {
      auto panel = std::make_unique<CVideoPanel>();
      panel->m_nSlotIndex = i;
      // The skin's panels are about 200 px wide: with the panel's default
      // 320 x 240 it would never lay itself out (no face, name or video).
      panel->m_nVideoSizeIndex = 0;
      if (panel->Create(this, SlotOwner())) panel->ShowWindow(SW_SHOW);
      m_SlotPanels.push_back(std::move(panel));
    }
  }
  PlaceSlotWindows();
}

void CIMPTPChatDlg::PlaceSlotWindows() { RecalcLayout(); }

void CIMPTPChatDlg::DestroySlotWindows() {
  for (auto& show : m_SlotShows) {
    // The window goes first, while its object still exists to handle the messages of its
    // destruction.
    if (show && show->GetSafeHwnd()) show->DestroyWindow();
    show.reset();
  }
  m_SlotShows.clear();
  for (auto& panel : m_SlotPanels) {
    if (panel && panel->GetSafeHwnd()) panel->DestroyWindow();
    panel.reset();
  }
  m_SlotPanels.clear();
}

// Returns the zero-based slot, or -1 when nobody with that number is shown. Slots without a window
// are passed over.
int CIMPTPChatDlg::FindSlotByUin(DWORD uin) {
  for (int i = 0; i < m_SlotCount; ++i) {
    if (CIpVideoShow* show = m_RoomType == ROOM_TYPE_TEN ? SlotShow(i) : nullptr) {
      if (show->m_dwUin == uin) return i;
    } else if (CVideoPanel* panel = m_RoomType == ROOM_TYPE_LARGE ? SlotPanel(i) : nullptr) {
      if (panel->m_dwUin == uin) return i;
    }
  }
  return -1;
}

// Goes by m_bOccupied alone, not by the member number, and takes the lowest free index; -1 means
// all usable slots are taken.
int CIMPTPChatDlg::FindFreeSlot() {
  for (int i = 0; i < m_SlotCount; ++i) {
    if (CIpVideoShow* show = m_RoomType == ROOM_TYPE_TEN ? SlotShow(i) : nullptr) {
      if (!show->m_bOccupied) return i;
    } else if (CVideoPanel* panel = m_RoomType == ROOM_TYPE_LARGE ? SlotPanel(i) : nullptr) {
      if (!panel->m_bOccupied) return i;
    }
  }
  return -1;
}

namespace {

// Empties a slot. The flag is reset here because FindFreeSlot reads it to hand the slot out again.
void ClearShow(CIpVideoShow* show, DWORD repaint) {
  show->m_bOccupied = 0;
  show->SetUser(0, 0, "", 0, 0, 0, 0, 0, repaint);
}

void ClearPanel(CVideoPanel* panel) {
  panel->m_bOccupied = 0;
  panel->m_bVideoArrived = 0;
  panel->SetPanelUser("", 0, 0, 0, 0, 0, 0);
  panel->SetButtonState(0);
  panel->Invalidate();
}

}  // namespace

// State 2 puts the member on a slot; any other state takes the member off and empties the slot.
// `slotNumber` counts from 1 and matters only for a member not shown yet: 3 means index 2, while 0
// or a number above m_SlotCount leaves the slots as they are. A member already on a slot stays
// there.
void CIMPTPChatDlg::SetMemberMicState(DWORD uin, int state, int on, int slotNumber, int seconds) {
  if (state != 2) {
    // Done before the slot lookup, so the member's media are removed even when no slot shows the
    // member.
    RemoveMemberMedia(uin);
    const int slot = FindSlotByUin(uin);
    if (slot < 0) return;
    if (CIpVideoShow* show = m_RoomType == ROOM_TYPE_TEN ? SlotShow(slot) : nullptr) ClearShow(show, on);
    if (CVideoPanel* panel = m_RoomType == ROOM_TYPE_LARGE ? SlotPanel(slot) : nullptr) ClearPanel(panel);
    return;
  }
  // Held to the end because `info` points at a member entry that is read until the last SetUser or
  // SetPanelUser.
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  CChatUserInfoEx* info = FindMember(uin);
  if (info == nullptr) return;
  int slot = FindSlotByUin(uin);
  if (slot < 0) {
    if (slotNumber <= 0 || slotNumber > m_SlotCount) return;
    slot = slotNumber - 1;
  }
  const std::string name = info->m_Name.GetString();
  if (m_RoomType == ROOM_TYPE_TEN) {
    if (CIpVideoShow* show = SlotShow(slot)) {
      show->m_bOccupied = 1;
      show->SetUser(uin, 1, name.c_str(), info->m_Flag, info->m_Rank, info->m_Face, IsConfMember(uin) ? 1 : 0,
                    info->m_Level, on);
    }
  } else if (m_RoomType == ROOM_TYPE_LARGE) {
    if (CVideoPanel* panel = SlotPanel(slot)) {
      panel->m_bOccupied = 1;
      panel->SetPanelUser(name, 1, uin, info->m_Rank, info->m_Face, info->m_Level, static_cast<WORD>(seconds));
      panel->Invalidate();
    }
    // Posted, not sent: the call returns without waiting for the handler while m_MemberLock is
    // held.
    PostMessage(WM_ROOM_MICREFRESH, 1, uin);
  }
}

void CIMPTPChatDlg::ClearSlotWindows() {
  for (int i = 0; i < m_SlotCount; ++i) {
    if (CIpVideoShow* show = m_RoomType == ROOM_TYPE_TEN ? SlotShow(i) : nullptr) ClearShow(show, 1);
    if (CVideoPanel* panel = m_RoomType == ROOM_TYPE_LARGE ? SlotPanel(i) : nullptr) ClearPanel(panel);
  }
}

// Shows changed member data on the slot the member already has; it assigns no slot and does
// nothing for a member without one.
void CIMPTPChatDlg::RefreshSlotUser(DWORD uin) {
  const int slot = FindSlotByUin(uin);
  if (slot < 0 || uin == 0) return;
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  CChatUserInfoEx* info = FindMember(uin);
  if (info == nullptr) return;
  const std::string name = info->m_Name.GetString();
  if (CIpVideoShow* show = m_RoomType == ROOM_TYPE_TEN ? SlotShow(slot) : nullptr)
    show->SetUser(uin, 1, name.c_str(), info->m_Flag, info->m_Rank, info->m_Face, IsConfMember(uin) ? 1 : 0,
                  info->m_Level, 1);
  if (CVideoPanel* panel = m_RoomType == ROOM_TYPE_LARGE ? SlotPanel(slot) : nullptr) {
    // The panel's own remaining seconds are handed back to it, so a changed name or rank does not
    // restart the speaking time.
    panel->SetPanelUser(name, 1, uin, info->m_Rank, info->m_Face, info->m_Level, panel->m_nRemainSeconds);
    panel->Invalidate();
  }
}

// ---- message 1639 ----

void CIMPTPChatDlg::ShowMemberOnSlot(DWORD uin, WPARAM wParam) {
  // The own number is left out: no peer link is bound for it here, and RefreshTenRoomSlots just
  // repaints its window.
  if (uin == m_Self.number) return;
  int slot = -1;
  CIpVideoShow* show = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    CChatUserInfoEx* info = FindMember(uin);
    if (info == nullptr) return;
    slot = FindSlotByUin(uin);
    // With all slots taken this is -1, SlotShow turns it into null and the member is not shown.
    if (slot < 0) slot = FindFreeSlot();
    show = SlotShow(slot);
    if (show == nullptr) return;
    show->m_bOccupied = 1;
    show->SetUser(uin, 1, info->m_Name.GetString(), info->m_Flag, info->m_Rank, info->m_Face,
                  IsConfMember(uin) ? 1 : 0, info->m_Level, wParam == 0 ? 1 : 0);
  }
  // Not inside the member lock: the host's audio thread asks the member
  // lock while it holds the link lock.
  std::lock_guard<std::mutex> links(m_PeerLinkLock);
  auto it = m_PeerLinks.find(uin);
  // A link with a slot of 0 or more is bound already and keeps its windows, so repeated calls bind
  // it once.
  if (it != m_PeerLinks.end() && it->second.link != nullptr && it->second.slot < 0) {
    it->second.link->SetRemoteVideoRcvWnd(show->GetSafeHwnd());
    it->second.link->SetRemoteAudioRcvWnd(show->GetSafeHwnd());
    it->second.slot = slot;
  }
}

// Numbers are collected under the member lock and shown after it is released. The lock is
// recursive, so calling ShowMemberOnSlot inside the block would still hold it while m_PeerLinkLock
// is taken, the order that can deadlock with the audio thread. In a ten room everybody but the
// user is collected, otherwise only members with m_Mode 2.
void CIMPTPChatDlg::RefreshTenRoomSlots() {
  std::vector<DWORD> members;
  {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    for (auto& entry : m_Members)
      if (entry.second != nullptr && entry.first != m_Self.number &&
          (m_RoomType == ROOM_TYPE_TEN || entry.second->m_Mode == 2))
        members.push_back(entry.first);
  }
  for (DWORD uin : members) ShowMemberOnSlot(uin, 0);
  if (CWnd* own = SlotWindow(FindSlotByUin(m_Self.number))) own->Invalidate();
}

// Gives each member with m_Mode 2 a panel, starts its countdown and connects the receiver of that
// slot. The own panel gets only the countdown and a repaint.
void CIMPTPChatDlg::BindSlotReceivers() {
  std::vector<DWORD> members;
  {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    for (auto& entry : m_Members)
      if (entry.second != nullptr && entry.second->m_Mode == 2) members.push_back(entry.first);
  }
  for (DWORD uin : members) {
    if (uin == m_Self.number) {
      if (CVideoPanel* panel = SlotPanel(FindSlotByUin(uin))) {
        // SetTimer with an id already running on the window restarts that timer, so repeated calls
        // do not add timers.
        if (panel->m_nRemainSeconds != 0) panel->SetTimer(TIMER_VIDEO_PANEL_COUNTDOWN, kPanelCountdownMs, nullptr);
        panel->Invalidate();
      }
      continue;
    }
    int slot = FindSlotByUin(uin);
    if (slot < 0) slot = FindFreeSlot();
    CVideoPanel* panel = SlotPanel(slot);
    if (panel == nullptr) continue;
    // Marked at once, so that FindFreeSlot does not give the same panel to the next member in this
    // loop.
    panel->m_bOccupied = 1;
    panel->Invalidate();
    if (panel->m_nRemainSeconds != 0) panel->SetTimer(TIMER_VIDEO_PANEL_COUNTDOWN, kPanelCountdownMs, nullptr);
    // Receivers are used for slots 0 and 1 only; a panel at index 2 or higher has its countdown
    // but is not bound here.
    if (slot > 1) continue;
    SlotReceiverEntry& entry = m_SlotReceivers[slot];
    // A slot of 0 or more marks a receiver that is already bound; it is left alone.
    if (!entry.receiver || entry.slot >= 0) continue;
    entry.receiver->SetRemoteVideoRcvWnd(panel->GetSafeHwnd());
    entry.receiver->SetRemoteMedieaInterFace(panel);
    entry.receiver->SetRemoteAudioRcvWnd(panel->GetSafeHwnd());
    entry.slot = slot;
    // A newly bound receiver takes over the room's current sound setting.
    entry.receiver->SetListening(m_SoundOn);
  }
}

}  // namespace IMPTPChat
