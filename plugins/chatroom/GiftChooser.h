// What the two gift choosers share: the kind buttons, the picture grid, the
// receiver, the chosen gift and its count with the total price, the money
// labels, the checks before a gift is given and the way a gift goes out on
// the room's connection. CGiftSelectDlg (large rooms) and CTenGiftSelDlg
// (ten-person rooms) add their own layout, names, texts and balances.
// A child dialog of its room window, which holds it as a member and stores
// the room id in it before making its window; UI thread only.
#pragma once

#include <cstdint>

#include "libs/uicontrols/BitmapButton.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "plugins/chatroom/CurrentUser.h"
#include "plugins/chatroom/GiftGrid.h"
#include "plugins/chatroom/GiftModel.h"

namespace IMPTPChat {

class IRoomWindow;

// A kind button: the skin strip's pressed face while its kind is chosen.
class CGiftKindButton : public CNormalBitmapButtonEx {
 public:
  void SetDown(bool down);
  bool IsDown() const { return m_bDown; }
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

 private:
  bool m_bDown = false;
};

// The control ids of one chooser's template.
struct GiftChooserIds {
  UINT kinds[kGiftKinds];
  UINT receiver, giftName, price, money, received;  // value labels
  UINT count;                                       // the count edit
  UINT give;
  UINT receivedCaption;                             // the "礼金:" caption
  UINT setReceiverMessage;                          // 2525 or 2526 from the text chat pane
};

class CGiftChooserBase : public CDialog, public CCurrentUserObserver {
 public:
  CGiftChooserBase(UINT templateId, const GiftChooserIds& ids, CGiftGridDlg& grid);
  ~CGiftChooserBase() override;

  // Makes the pane as a child of its room window.
  BOOL Create(CWnd* pRoomWindow);

  // ---- handlers (public so the room window and tests can drive them) ----
  void OnKind(int kind);
  // WM_COMMAND 20000 + position from the grid.
  void OnSelectPosition(int position);
  // EN_CHANGE of the count edit.
  void OnCountChanged();
  // The receiver chosen anywhere in the room; 0 or the own number clears it.
  void SetReceiver(DWORD uin);
  void OnCurrentUserChanged(CWnd* sender, DWORD uin) override;

  // ---- state ----
  DWORD m_dwRoomId = 0;
  HWND m_hRoomWnd = nullptr;
  BYTE m_byKind = 1;
  int m_nSelected = -1;  // gift index, -1 none
  UINT m_nCount = 0;
  DWORD m_dwReceiver = 0;
  CString m_strReceiver;
  CString m_strGiftName;

  CGiftKindButton m_btnKinds[kGiftKinds];
  CGiftGridDlg& m_Grid;

  // The total price text of the chosen gift and count.
  CString PriceText() const;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnOK() override {}
  void OnCancel() override {}

  // Each chooser's template, gift names, receiver text and picture.
  virtual const DlgTemplate& Template() const = 0;
  virtual CString GiftNameOf(int index) const = 0;
  virtual CString ReceiverText(const CString& name, DWORD uin) const = 0;
  virtual void PaintBackground(CDC* pDC, const CRect& client) = 0;

  IRoomWindow* Room() const;
  DWORD MyUin() const;
  // The checks before giving, in their order; false after the first that
  // fails, with its message box (`caption` null: a box without caption).
  bool CheckGive(const char* caption, const char* moneyFormat);
  // The receiver becomes the text chat pane's chat target, then the gift
  // goes out. The connection's result (1282 sent).
  int SendGift();
  void ShowPrice();
  void ShowMoney(uint64_t money);
  void ShowReceived(uint64_t received);
  void RedrawKinds();
  // The image list of a kind from the host (null without a host).
  static CImageList* KindImages(int kind);
  void SetLabel(UINT id, const CString& text);

  const GiftChooserIds m_Ids;

 private:
  LRESULT OnSetReceiverMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);

  UINT m_nTemplate;
  bool m_bObserving = false;
  bool m_bWritingCount = false;
};

}  // namespace IMPTPChat
