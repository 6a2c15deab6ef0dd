// The item shop: the buy dialog for one item (CItemDlg), the scrolling
// description pane it and the hover pop-up use (CItemIntroView), the item
// button with its hover pop-up (CItemInfoBtn, CItemInfoDlg) and the small
// dialog in which a present's receiver is typed twice (CMyAskUserIdDlg).
//
// All live on the UI thread. The buy dialog is modal and single: the flag
// g_bItemDlgOpened is set by its openers and cleared by its destructor.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>

#include "game/lobby/HallGlobal.h"
#include "game/lobby/MessageHandleDlg.h"
#include "game/skinui/BaseHallDialog.h"
#include "game/skinui/BmpButton.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/ui/ScrollView.h"

constexpr UINT IDD_ITEM_DLG = 31000;
constexpr UINT IDD_ITEM_INFO = 148;
constexpr UINT IDD_ASK_USER_ID = 147;
constexpr UINT IDC_ITEM_BUY = 31099;
constexpr UINT IDC_ITEM_PRESENT = 31100;
constexpr UINT IDC_ITEM_COUNT = 1092;
constexpr UINT IDC_ITEM_PASSWORD = 1089;
constexpr UINT IDC_INTRO_UP = 31100;
constexpr UINT IDC_INTRO_DOWN = 31101;
constexpr UINT IDC_ASK_ID_FIRST = 30323;
constexpr UINT IDC_ASK_ID_SECOND = 1077;
constexpr UINT kIntroViewId = 0xE900;
// The hover timers of the item button.
constexpr UINT_PTR kHoverShowTimer = 1;
constexpr UINT_PTR kHoverHideTimer = 2;
constexpr UINT_PTR kHoverLeaveTimer = 3;
constexpr UINT_PTR kHoverInsideTimer = 4;
// The roses and the eggs.
constexpr uint32_t kRoseItem = 4;
constexpr uint32_t kEggItem = 5;

inline constexpr char kItemDlgOpenText[] = "您已经打开了1个购买窗口。";
inline constexpr char kItemDlgOpenCaption[] = "提示";

// A shop item: the 236-byte catalogue entry, read within its fields (a name
// or description without its NUL ends at the field's end).
struct ItemInfo {
  static constexpr int kSize = 236;
  uint32_t id = 0;
  std::string name;   // at most 16 bytes
  std::string intro;  // at most 200 bytes
  uint32_t listPrice = 0, curPrice = 0, memberPrice = 0, days = 0;

  // False (and what fits) when the entry is not wholly inside.
  bool Read(const tavolex::MsgReader& reader, int offset);
  static ItemInfo FromRecord(const ItemRecord& record);
  void Write(uint8_t* out) const;  // kSize bytes
};

// A price as the shop shows it ("12000两"), and a period (" 30 天", " -- "
// for none).
std::string ItemPriceText(uint32_t value);
std::string ItemDaysText(uint32_t days);

// An owned item: the catalogue entry, the count and the expiry (seconds since
// 1970, UTC).
struct MyItemInfo {
  static constexpr int kSize = 244;
  ItemInfo item;
  uint32_t count = 0;
  uint32_t expiry = 0;

  bool Read(const tavolex::MsgReader& reader, int offset);
  void Write(uint8_t* out) const;  // kSize bytes
};

extern bool g_bItemDlgOpened;

// Opens the buy dialog for `item` with `parent` unless one is open (then it
// says so and returns -1). Returns what the dialog's DoModal returned.
INT_PTR OpenItemBuyDialog(const MyItemInfo& item, CWnd* parent);

// The item's picture; a framed "?" in its place when it does not load.
QImage LoadItemImage(uint32_t itemId);

class CItemIntroView : public CScrollView {
 public:
  CItemIntroView();
  ~CItemIntroView() override;

  void SetItem(const ItemInfo* item);
  void SetLineLimit(int limit) { m_lineLimit = limit; }
  void ScrollUp();
  void ScrollDown();

  int GetOffset() const { return m_offset; }
  int GetLines() const { return m_lines; }
  CBmpButton* UpButton() { return m_up.get(); }
  CBmpButton* DownButton() { return m_down.get(); }

 protected:
  void OnDraw(CDC* pDC) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Layout();
  std::string m_text;
  int m_offset = 0;
  int m_lines = 0;
  int m_lineLimit = 11;
  COLORREF m_background = RGB(255, 255, 255);
  CFont m_font;
  std::unique_ptr<CBmpButton> m_up, m_down;
};

class CItemDlg : public CMessageHandleDlg {
 public:
  explicit CItemDlg(CWnd* parent);
  ~CItemDlg() override;

  void LoadItemPicture(MyItemInfo item);
  BOOL OnMessage(msg_header* msg, int size, int a, int b) override;
  void OnBtnPresent();

  CItemIntroView* IntroView() { return m_view; }
  const MyItemInfo& Item() const { return m_item; }

  // The lower-case MD5 text of the password's lower-case form.
  static std::string GetPasswordDigest(const std::string& password);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnPaint() override;
  BOOL OnSetCursor(CWnd*, UINT, UINT) override;
  void OnLButtonDblClk(UINT, CPoint) override {}

 private:
  // Checks the count and the password; false (and says why) when they fail.
  bool CheckInput();
  POINT Pos(const char* key) const;
  void Move(UINT id, const char* key);
  void FocusAfterWait();

  CString m_count = "1";
  CString m_password;
  CEdit m_countEdit, m_passwordEdit;
  CBmpButton m_btnBuy, m_btnPresent;
  MyItemInfo m_item;
  QImage m_picture;
  CItemIntroView* m_view = nullptr;
  uint32_t m_countSent = 0;
  bool m_focusPassword = false;
  CFont m_font;
};

class CItemInfoDlg : public CBaseHallDialog {
 public:
  explicit CItemInfoDlg(CWnd* parent = nullptr);
  ~CItemInfoDlg() override;

  void SetItem(const ItemInfo& item);
  CItemIntroView* IntroView() { return m_view; }

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;
  BOOL OnSetCursor(CWnd*, UINT, UINT) override { return TRUE; }
  void OnLButtonDblClk(UINT, CPoint) override {}

 private:
  ItemInfo m_item;
  QImage m_picture;
  CItemIntroView* m_view = nullptr;
  CFont m_font;
};

class CItemInfoBtn : public CBmpButton {
 public:
  CItemInfoBtn();
  ~CItemInfoBtn() override;

  void LoadItemPicture(const ItemInfo& item);
  virtual void OnTrackMouse(UINT flags, CPoint point);
  // True when the window under the cursor is not `wnd`.
  virtual BOOL IsMouseOut(CWnd* wnd);

  CItemInfoDlg& Popup() { return m_popup; }
  bool MayShow() const { return m_mayShow; }

 protected:
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnTimer(UINT_PTR nIDEvent) override;

 private:
  CItemInfoDlg m_popup;
  CPoint m_previous{-1, -1};
  CPoint m_current{-1, -1};
  bool m_mayShow = true;
};

class CMyAskUserIdDlg : public CBaseHallDialog {
 public:
  explicit CMyAskUserIdDlg(CWnd* parent);
  ~CMyAskUserIdDlg() override;

  BOOL m_confirmed = FALSE;
  uint32_t m_userId = 0;

  BOOL OnSetCursor(CWnd*, UINT, UINT) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  CString m_first, m_second;
};
