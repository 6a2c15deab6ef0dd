// The room's microphone queue pane: members waiting for the microphone, in
// the order the room window appends them, each row numbered. Managers move a
// member up, drop him from the queue or put him on the public screen. UI
// thread only; the room window owns it.
#pragma once

#include "plugins/chatroom/UserListFrame.h"

namespace IMPTPChat {

class CMicListFrame : public CMemberPane {
 public:
  CMicListFrame();
  ~CMicListFrame() override;

  // Lists every status and never sorts; an already listed own uin is
  // refreshed in place.
  int InsertMember(int index, DWORD uin, const char* name, int faceImage, WORD flag, WORD rank, DWORD status,
                   uint64_t money, BYTE level, int vip, BYTE richOrder);
  // Rebuilds a listed member's row at its place: its index, -1 when not listed.
  int UpdateMember(DWORD uin, WORD face, const char* name, WORD flag, DWORD status, uint64_t money, BYTE level,
                   WORD rank, int vip, BYTE richOrder);
  void DeleteMember(int index) override;
  void Clear() override;

  CListCtrl& List() override { return m_List; }
  CListCtrlMic& ListMic() { return m_List; }

 private:
  void OnClick(NMHDR* hdr, LRESULT* result);
  void OnRightClick(NMHDR* hdr, LRESULT* result);
  void OnQueueCommand(UINT id);

  CListCtrlMic m_List;
};

}  // namespace IMPTPChat
