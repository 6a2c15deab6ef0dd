// The broadcast pane of a room window: a child dialog holding the broadcast
// display. The room window hands it every broadcast the room server delivers
// (AddBroadcast) and tells it which room it belongs to; a click on a room
// link of another room asks the host to enter that room.
// Lives on the UI thread; the room window holds it as a member.
#pragma once

#include "platform/ui/Dialog.h"
#include "plugins/chatroom/BroadMsgHtmlCtrl.h"

namespace IMPTPChat {

constexpr UINT IDD_SYSTEM_BROADCAST = 2001;
constexpr UINT IDC_BROADCAST_VIEW = 2016;

// What the room window knows of a broadcast's sender and look.
struct BroadcastRecord {
  DWORD uin = 0;
  CString nickname;
  COLORREF colour = 0;
  long height = 0;  // twips
  // Also carried, not shown: the kind of broadcast, the sender's room and
  // the sender's bold and italic choice.
  BYTE actionType = 0;
  DWORD roomId = 0;
  bool bold = false;
  bool italic = false;
};

class CSystemBroadDlg : public CDialog {
 public:
  CSystemBroadDlg();
  ~CSystemBroadDlg() override;

  // Makes the pane's window as a child of `pParent` (template 2001).
  BOOL Create(CWnd* pParent);
  void AddBroadcast(const CString& text, const BroadcastRecord& record);
  LRESULT OnEnterRoom(WPARAM wParam, LPARAM lParam);

  DWORD m_dwRoomId = 0;
  CBroadMsgHtmlCtrl m_view;

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT nType, int cx, int cy) override;
};

// The pane's dialog template.
const DlgTemplate& SystemBroadTemplate();

}  // namespace IMPTPChat
