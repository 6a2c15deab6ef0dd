// The game tree view from which the lobby's left pane derives: a tree view
// (its own window only hosts) with the owner-drawn tree below a 35-pixel
// coloured band, the lobby tree's fixed groups, the library's icons, and the
// insert and lookup operations for rooms, web activities and numbered items.
// CTreeViewIterator walks a subtree and applies a function to each item.
//
// Item data: the root 0, the groups 3 to 9, the account service items 12 to
// 21, a web activity (key << 24) | 22, a room (room id << 16) | (game id << 8).
//
// UI thread; the splitter that makes it from its run-time class owns it.
#pragma once

#include "game/skinui/SkinTreeCtrl.h"
#include "platform/ui/RuntimeClass.h"
#include "platform/ui/TreeView.h"

// From the owner, passed on to the tree as WM_SKINTREE_CHANGESCROLL and
// WM_SKINTREE_RESTORESCROLL.
constexpr UINT WM_LEFTVIEW_SETSCROLLBAR = 0x83F0;
constexpr UINT WM_LEFTVIEW_SETSCROLLBARRESTORE = 0x83F1;

constexpr UINT IDC_LEFTVIEW_TREE = 1000000;
constexpr int kLeftViewBandHeight = 35;

class CLeftView;

class CTreeViewIterator : public CTreeCtrl {
 public:
  // Calls `fn` for `start` and then each of its descendants, parents before
  // children, on the view's tree. 0 as soon as `fn` answers 0; otherwise 1
  // when `start` lies below the top level, -1 when it is a top-level item.
  static int ApplyFunction(CLeftView* view, HTREEITEM start, int (*fn)(CLeftView*, HTREEITEM));
};

class CLeftView : public CTreeView, public CObject {
  DECLARE_DYNCREATE(CLeftView)

 public:
  ~CLeftView() override;

  CWnd* GetLeftViewTreeCtrl() { return &m_tree; }
  CSkinTreeCtrl& GetSkinTree() { return m_tree; }
  void HideTreeCtrl(int nCmdShow);
  HTREEITEM GetItemHotActivity() const { return m_hotActivity; }
  HTREEITEM GetItemQoEnterKtv() const { return m_ktv; }
  HTREEITEM GetItemRecentPlayGame() const { return m_recent; }
  HTREEITEM GetItemHotGame() const { return m_hotGames; }
  HTREEITEM GetItemEnterGame() const { return m_casual; }
  HTREEITEM GetItemVelmoraGame() const { return m_regional; }
  HTREEITEM GetItemMatchGame() const { return m_match; }
  HTREEITEM GetRootItemOfTree() const { return m_root; }
  const CString& GetSelectionText() const { return m_selectionText; }
  CImageList& GetImageListOfTree() { return m_images; }

  // index = the image count, then the icon joins the list.
  int& AddIconInImageList(HICON hIcon, int& index);
  // Tableskin's icon resource `id`, null when there is none.
  HICON LoadICON(WORD id);
  // Appends an item with the image as both images; its data is the low byte
  // of `data`.
  HTREEITEM AddItemInTreeCtrl(CSkinTreeCtrl* tree, HTREEITEM parent, const int& data, CString caption,
                              const int& image);
  void AddUserServerInfo(HTREEITEM parent);
  // The icon joins the image list; the activity becomes the first child.
  HTREEITEM InsertTreeItemNetActivityInfo(const CString& caption, const int& key, HICON icon, HTREEITEM parent);
  // A room under `parent`, its children kept in order of room id (equal ids
  // in the order they came).
  HTREEITEM InsertTreeItemRoom(CSkinTreeCtrl* tree, BYTE gameId, BYTE roomId, CString caption, HTREEITEM parent);
  HTREEITEM FindTreeItemRoom(BYTE gameId, BYTE roomId, HTREEITEM parent);
  // The first item with that data along the shown rows from the top, each
  // row opened before it is compared (every group passed stays open).
  HTREEITEM FindItem(long data);
  void UpdateHeaderInfo(HTREEITEM*, CString) {}

  void OnInitialUpdate() override;

  // Handlers the derived view calls from its own.
  void OnSize(UINT nType, int cx, int cy) override;
  void OnSelchanged(NMHDR* pNMHDR, LRESULT* pResult);

 protected:
  CLeftView();
  void OnDraw(CDC* pDC) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnPaint() override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  LRESULT OnMessageSetScorllBar(WPARAM wParam, LPARAM lParam);
  LRESULT OnMessageSetScorllBarRestore(WPARAM wParam, LPARAM lParam);

  // The image list of the library's icons, in the tree's order.
  void AddGameIcon();
  // The fixed items of the lobby tree.
  void GameListInfo();

 private:
  static int AppendItemText(CLeftView* view, HTREEITEM item);
  HTREEITEM AddFixed(HTREEITEM parent, const char* caption, int data, int image, bool withCount);

  CString m_selectionText;
  CSkinTreeCtrl m_tree;
  CImageList m_images;
  CObject* m_owned = nullptr;
  HTREEITEM m_root = nullptr;
  HTREEITEM m_ktv = nullptr;
  HTREEITEM m_hotActivity = nullptr;
  HTREEITEM m_recent = nullptr;
  HTREEITEM m_hotGames = nullptr;
  HTREEITEM m_casual = nullptr;
  HTREEITEM m_regional = nullptr;
  HTREEITEM m_match = nullptr;
  DWORD m_bandColour = 0xFFB4E3FF;  // ARGB
};
