// The player's item box: the modeless window that lists the items he owns
// (CMyItemDlg), the two-column grid of cells inside it with each item's
// picture, name, count, expiry and its Use, Buy (Renew) and Discard buttons
// (CMyItemView). The main server fills the box one entry per message.
//
// Both live on the UI thread. CHallGlobal creates the box on first use and
// keeps it until the lobby ends; Exit only hides it. The box owns the grid
// and the description view and deletes them; the grid owns its pictures and
// its cell buttons.
#pragma once

#include <QImage>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/ItemShop.h"
#include "game/lobby/MessageHandleDlg.h"
#include "game/skinui/BmpButton.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/ui/ScrollView.h"

class CMyItemDlg;

constexpr UINT IDD_MY_ITEM_DLG = 31001;
constexpr UINT IDC_MYITEM_SHOP = 31101;
constexpr UINT IDC_MYITEM_EXIT = 31102;
constexpr UINT IDC_MYITEM_SHOW = 31103;
constexpr UINT IDC_MYITEM_ITEMS = 31104;
constexpr UINT kMyItemViewId = 0xE901;
// The cell buttons: three ids per item from here on (Use, Buy/Renew, Discard).
constexpr UINT kFirstCellButton = 100001;

// The items the box treats specially.
constexpr uint32_t kSpeakerItem = 2;
constexpr uint32_t kMemberItem = 3;
constexpr uint32_t kScoreResetItem = 6;
constexpr uint32_t kDoubleScoreItem = 7;
constexpr uint32_t kDoubleScoreOnItem = 10;
constexpr uint32_t kDoubleScoreOffItem = 11;

// The shop page under the service's web site.
inline constexpr char kShopPagePath[] = "/shop/shop.aspx";
// The big speaker's addressee.
inline constexpr char kAllPlayers[] = "所有玩家";

inline constexpr char kDoubleScoreRunningText[] = "同一时间只能开启一个双倍积分卡道具";
inline constexpr char kDoubleScoreNoRoomText[] = "双倍积分卡不能在这里使用！";
inline constexpr char kDoubleScoreWealthText[] = "双倍积分卡不能在财富区房间内使用！";
inline constexpr char kDoubleScoreMatchText[] = "比赛房间不能开启双倍积分卡";
inline constexpr char kRetryOnText[] = "请重试!";
inline constexpr char kRetryOffText[] = "请重试";

// A cell's count line ("数量：5", " -- " for the membership item) and expiry
// line (the date as UTC without leading zeros, " --" for an item of no
// validity days).
std::string MyItemCountText(const MyItemInfo& item);
std::string MyItemExpiryText(const MyItemInfo& item);

class CMyItemView : public CView {
 public:
  CMyItemView();
  ~CMyItemView() override;

  // The box that hears about selection changes and is brought to the top
  // after a refusal; may stay null (the view alone).
  void SetOwner(CMyItemDlg* owner) { m_owner = owner; }

  // Selection 0, the two cell backgrounds loaded from the skin folder.
  void OnInitialUpdate() override;

  void AddItem(MyItemInfo item);
  // A purchase of `count` units of an item valid `days` days each.
  void ShowNewItems(int itemId, int count, int days);
  // One unit of the item was used up.
  void ReloadItems(int itemId);
  MyItemInfo* GetSelectedItem();
  const QImage* GetSelectedPicture();
  void ClearItems();
  // Forgets every entry (after ClearItems: the server sends the list anew).
  void EmptyList();

  void UseItem(int index);
  void OpenBuyDialog(int index);
  void DiscardItem(int index);

  // ---- geometry, for the box and its tests ----
  const std::vector<MyItemInfo>& Items() const { return m_items; }
  int GetSelection() const { return m_selection; }
  POINT CellOrigin(int index) const;
  // The band of the cell used for hit testing and repainting.
  CRect CellStrip(int index) const;
  // The item index a point falls on by the grid's arithmetic (it may be past
  // the last item).
  int IndexAt(POINT point) const;
  // True over the inner part of an occupied cell.
  bool IsHandAt(POINT point) const;
  CBmpButton* CellButton(int index, int action);

 protected:
  void OnDraw(CDC* pDC) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  void OnDestroy() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  int CellWidth() const;
  int CellHeight() const;
  int ClientWidth() const;
  void MakeButtons(int index);
  // Takes entry `index` out and lays the rest out again from cell 0.
  void RemoveAt(int index);
  void RepaintStrip(int index);
  void Refused(const char* text);
  void ToTop();

  CMyItemDlg* m_owner = nullptr;
  std::vector<MyItemInfo> m_items;
  int m_selection = 0;
  CMaskBitmap m_selectedBack;
  CMaskBitmap m_otherBack;
  std::map<uint32_t, std::unique_ptr<QImage>> m_pictures;
  std::map<int, std::unique_ptr<CBmpButton>> m_useButtons, m_buyButtons, m_discardButtons;
  CFont m_font;
};

class CMyItemDlg : public CMessageHandleDlg {
 public:
  explicit CMyItemDlg(CWnd* parent = nullptr);
  ~CMyItemDlg() override;

  // Empties the grid and asks the main server for the list again.
  void RequestItemList();
  void OnSelChanged();
  BOOL OnMessage(msg_header* msg, int size, int a, int b) override;

  CMyItemView* GetView() { return m_view; }
  CItemIntroView* GetIntroView() { return m_introView; }
  CBmpButton& ShopButton() { return m_btnShop; }
  CBmpButton& ExitButton() { return m_btnExit; }
  CBmpRadioBox& ItemsRadio() { return m_btnItems; }
  CBmpRadioBox& ShowRadio() { return m_btnShow; }

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;
  void OnDestroy() override;
  BOOL OnSetCursor(CWnd*, UINT, UINT) override;
  void OnLButtonDblClk(UINT, CPoint) override {}
  void OnCancel() override;

 private:
  void OnShop();
  bool ReadRect(const char* key, CRect& rect) const;
  bool ReadPoint(const char* key, POINT& point) const;

  CMyItemView* m_view = nullptr;
  CItemIntroView* m_introView = nullptr;
  CFont m_font;
  CBmpButton m_btnShop, m_btnExit;
  CBmpRadioBox m_btnItems, m_btnShow;
  CRect m_rcValid;
  POINT m_imgPos{0, 0};
  POINT m_textPos{0, 0};
  ItemInfo m_noItem;
};
