// The room's two invitation pickers, both modal over the room window.
// CInviteDlg: the own contacts with tick boxes; on IDOK GetUins() holds the
// ticked ones that are still valid contacts, in tree order. The caller hands
// them to the room invitation (see InviteContactsToRoom below).
// CInviteMeetDlg: the members present in the room; on IDOK GetUin() is the
// one picked, for an invitation to a video chat.
//
//   IMPTPChat::CInviteDlg dlg(roomWindow);      // roomWindow: CWnd* of the room
//   if (dlg.DoModal() == IDOK) IMPTPChat::InviteContactsToRoom(dlg.GetUins(), kind, roomId);
//   IMPTPChat::CInviteMeetDlg meet(roomWindow);
//   if (meet.DoModal() == IDOK) use(meet.GetUin());
//
// The room window (an IRoomWindow behind the parent's handle) is told of the
// open dialog while it is shown. UI thread; the caller owns the objects.
#pragma once

#include <functional>
#include <vector>

#include "client/dialogs/InviteTree.h"
#include "libs/uicontrols/BitmapButton.h"
#include "platform/ui/ListViews.h"
#include "plugins/chatroom/MyDlg.h"

namespace IMPTPChat {

constexpr UINT IDD_INVITE = 8047;
constexpr UINT IDD_INVITE_MEET = 8204;
constexpr int IDC_INVITE_TREE = 233;

// The room invitation of the plug-in: confirms with the user and sends the
// invitation document through the host. Set by whoever owns it (the member
// list code); while unset the call does nothing. An empty list sends nothing.
using InviteContactsFn = std::function<void(const std::vector<DWORD>& uins, int kind, DWORD roomId)>;
void SetInviteContactsToRoom(InviteContactsFn fn);
void InviteContactsToRoom(const std::vector<DWORD>& uins, int kind, DWORD roomId);

class CInviteDlg : public CMyDlg {
 public:
  explicit CInviteDlg(CWnd* pParent);
  ~CInviteDlg() override;
  static void RegisterTemplate();

  const std::vector<DWORD>& GetUins() const { return m_Uins; }
  CInviteTree& Tree() { return m_Tree; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnClose() override;
  void OnDestroy() override;
  void OnPaint() override;

 private:
  CInviteTree m_Tree;
  CNormalBitmapButtonEx m_btOK, m_btCancel;
  CWnd* m_pParent;
  std::vector<DWORD> m_Uins;
};

class CInviteMeetDlg : public CMyDlg {
 public:
  explicit CInviteMeetDlg(CWnd* pParent);
  ~CInviteMeetDlg() override;
  static void RegisterTemplate();

  DWORD GetUin() const { return m_dwUin; }
  CTreeCtrl& Tree() { return m_Tree; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnDestroy() override;

 private:
  void OnTreeDblClk(NMHDR* pNMHDR, LRESULT* pResult);

  CTreeCtrl m_Tree;
  CNormalBitmapButtonEx m_btOK, m_btCancel;
  CWnd* m_pParent;
  DWORD m_dwUin = 0;
};

}  // namespace IMPTPChat
