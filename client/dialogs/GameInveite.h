// CGameInveite: the user picks friends to invite into a game. Modal; after
// IDOK the caller reads the picked numbers (ticked friends that are still
// valid contacts) and sends the invitations itself. The caller owns the
// object. UI thread only.
#pragma once

#include <vector>

#include "client/dialogs/InviteTree.h"
#include "client/dialogs/MyDlg.h"
#include "libs/uicontrols/BitmapButton.h"

class IMBase;

constexpr UINT IDD_GAME_INVITE = 129;
constexpr UINT IDC_GAME_INVITE_TREE = 1000;

class CGameInveite : public talvo::CMyDlg {
 public:
  // `host` gives the contact groups; null leaves the tree empty.
  explicit CGameInveite(CWnd* pParentWnd, IMBase* host);

  static void RegisterTemplate();

  // The picked friends, empty until "邀请".
  std::vector<DWORD> m_Friends;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnPaint() override;

 private:
  IMBase* m_host;
  CInviteTree m_tree;
  CNormalBitmapButtonEx m_btOK;
  CNormalBitmapButtonEx m_btCancel;
};
