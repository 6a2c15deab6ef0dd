// The list bar: a stack of folder headers (20 pixels each) with the items of
// the selected folder between the headers above and below it. Items scroll
// with two small buttons and the wheel, are found by their first letter and
// can be dragged onto another folder's header; every user action goes to one
// listener. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Wnd.h"

// One entry of a folder.
class OutBarItem {
 public:
  virtual ~OutBarItem() = default;
  std::string name;
  int image = 0;      // into the large or the small image list
  int subImage = -1;  // into the sub-icon list, -1 none
  BYTE level = 0;     // 0 none; n draws image n - 1 of the level list
  void* data = nullptr;
};

// A folder: its name, its items (owned) and its first visible item.
struct OutBarFolder {
  OutBarFolder() = default;
  OutBarFolder(const OutBarFolder&) = delete;
  OutBarFolder& operator=(const OutBarFolder&) = delete;
  ~OutBarFolder() {
    for (OutBarItem* item : items) delete item;
  }
  std::string name;
  std::vector<OutBarItem*> items;
  int firstVisible = 0;
};

// What the list bar reports. "kind" is 1 folder, 2 item.
class OutBarListener {
 public:
  virtual ~OutBarListener() = default;
  virtual void OnRenamed(int kind, int index, const char* text) = 0;
  virtual void OnItemDropped(int item, int folder, UINT flags, int x, int y) = 0;
  virtual void OnFolderChanging(int oldFolder) = 0;
  virtual void OnItemClick(int item) = 0;
  virtual void OnItemDblClick(int item) = 0;
  virtual void OnSubIconClick(int item, int reserved) = 0;
  virtual void OnSubIconDblClick(int item, int reserved) = 0;
  virtual void OnRightClick(int kind, int index) = 0;
  virtual void OnItemHover(int item) = 0;
};

class OutBarCtrl;

// The in-place editor of a folder or item name. Enter and losing the focus
// commit, Escape cancels; the list bar ends the rename after the key's
// handling is over, so the editor is never deleted inside its own handler.
class OutBarEdit : public CEdit {
 public:
  OutBarEdit(OutBarCtrl* owner, int kind, int index) : m_pOwner(owner), m_kind(kind), m_index(index) {}
  OutBarCtrl* m_pOwner;
  int m_kind;  // 1 folder, 2 item
  int m_index;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  void OnKillFocus(CWnd* pNewWnd) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

 private:
  void Finish(bool commit);
  bool m_finishing = false;
};

class OutBarCtrl : public CWnd {
 public:
  // Element codes: kind in the high 16 bits, index in the low 16; -1 nothing.
  enum Kind { kFolder = 1, kItem = 2, kScroll = 3, kSubIcon = 4 };
  static constexpr int Code(int kind, int index) { return (kind << 16) | (index & 0xFFFF); }
  static constexpr int KindOf(int code) { return code == -1 ? 0 : code >> 16; }
  static constexpr int IndexOf(int code) { return code == -1 ? -1 : code & 0xFFFF; }

  static constexpr int kFolderHeight = 20;
  static constexpr int kLargeItemHeight = 48;
  static constexpr int kSmallItemHeight = 22;
  static constexpr UINT_PTR kScrollTimer = 1001;
  static constexpr UINT_PTR kItemClickTimer = 1002;
  static constexpr UINT_PTR kSubIconClickTimer = 1003;
  // Steps the folder switch's slide.
  static constexpr UINT_PTR kSlideTimer = 1004;
  static constexpr int kSlideStep = 20;  // pixels per step
  static constexpr UINT kSlideInterval = 10;  // ms between steps

  OutBarCtrl();
  ~OutBarCtrl() override;

  // Slots after those of the window, in this order; the lists of the main
  // window override them.
  virtual int GetItemCount();
  virtual void DrawBackground(CDC* pDC, const CRect& rect);
  virtual void DrawItemText(CDC* pDC, int index, COLORREF color);
  virtual void DrawFolder(CDC* pDC, int folder, bool pressed, bool hot);
  virtual void DrawScrollButton(CDC* pDC, int which, bool pressed);
  virtual void OnHotChange() {}
  virtual void OnItemHot(int) {}
  virtual void OnSubIconHot(int) {}
  virtual void DrawItemIcon(CDC* pDC, int index, CPoint pt);
  virtual int HitTest(CPoint pt);

  // Folders and items. Indices out of range are ignored.
  int AddFolder(const char* name);
  // An empty folder after the selected one, made hot and renamed in place.
  void InsertFolderAfterSelected();
  void RemoveFolder(int index);
  void RemoveAllFolders();
  void RenameFolder(int index, const char* name);
  void SetSelFolder(int index);
  int GetSelFolder();
  int GetFolderCount() const { return static_cast<int>(m_folders.size()); }
  // The folder's name; "" for a folder that does not exist.
  std::string GetFolderName(int folder) const {
    return folder >= 0 && folder < GetFolderCount() ? m_folders[static_cast<size_t>(folder)]->name : std::string();
  }
  int GetFolderItemCount(int folder) const;
  void InsertItem(int folder, int position, OutBarItem* item, BYTE level);
  // The item at `index` of `folder`; null when either is out of range.
  OutBarItem* ItemIn(int folder, int index) const;
  void RemoveItem(int folder, int index);
  void* GetItemData(int folder, int index) const;
  int GetFirstVisible();
  void InvalidateItems();
  // Renames the hot folder or item in place.
  void StartEdit();
  OutBarEdit* GetEditor() const { return m_pEdit; }
  // Message by which the editor asks the control to end the rename
  // (wParam 1 commit, 0 cancel).
  static constexpr UINT kEndEditMessage = WM_APP + 0x310;

  // Geometry (client coordinates).
  CRect GetItemArea();
  CRect GetFolderRect(int folder);
  int GetItemHeight() const { return m_bLargeIcon ? kLargeItemHeight : kSmallItemHeight; }
  int GetVisibleCount();
  int GetLastVisible();
  CRect GetItemRect(int index);
  CRect GetScrollButtonRect(int which);
  bool CanScrollUp();
  bool CanScrollDown();
  void ScrollUp(int n);
  void ScrollDown(int n);

  int GetHotCode() const { return m_hot; }
  // A folder switch is sliding into view.
  bool IsSwitching() const { return m_slide.active; }

  OutBarListener* m_pListener = nullptr;
  CImageList* m_pLargeImages = nullptr;
  CImageList* m_pSmallImages = nullptr;
  CImageList* m_pSubImages = nullptr;
  CImageList* m_pLevelImages = nullptr;
  COLORREF m_crBackground;
  COLORREF m_crText = 0;
  int m_bLargeIcon = 1;

 protected:
  std::vector<OutBarFolder*> m_folders;
  int m_selFolder = 0;
  int m_hot = -1;
  int m_pressed = -1;
  int m_clicked = -1;
  int m_dragged = -1;
  OutBarEdit* m_pEdit = nullptr;
  // The cursor shown now (null: the default) and those of the program's
  // resources: over a folder header, dragging, dragging over another folder.
  HCURSOR m_hCursor = nullptr;
  HCURSOR m_hFolderCursor = nullptr;
  HCURSOR m_hDragCursor = nullptr;
  HCURSOR m_hDropCursor = nullptr;

  // The picture as last painted, kept so that a hover change redraws only
  // the icons it concerns and a switch can slide between two pictures. Every
  // other paint draws the whole picture.
  CDC m_backDc;
  CBitmap m_backBmp;
  CBitmap* m_pBackOld = nullptr;
  CSize m_backSize;
  bool m_bFullPending = true;
  std::vector<int> m_hoverRedraw;  // items whose icon areas alone are redrawn
  struct Slide {
    bool active = false;
    bool later = false;    // to a folder below the old one
    int top = 0, bottom = 0;  // the band that changes
    int distance = 0;      // how far the moving headers travel
    int done = 0;          // pixels travelled so far
    CDC oldDc, newDc;
    CBitmap oldBmp, newBmp;
    CBitmap *oldPrev = nullptr, *newPrev = nullptr;
  } m_slide;

  void EndEdit(bool commit);
  void PlaceEditor();

  OutBarItem* Item(int index);
  void SetHot(int code);
  void PaintTo(CDC* pDC);
  void SwitchFolder(int folder);
  // Everything is painted again at the next paint.
  void RedrawAll();
  // Only the icon, sub-icon and overlay areas of the items of these codes.
  void RedrawHover(int oldCode, int newCode);
  void PaintItemIcons(CDC* pDC, int index);
  CRect IconArea(int index);
  CRect SubIconArea(int index);
  bool EnsureBackBuffer(const CRect& client);
  void PaintSlideFrame();
  void EndSlide();
  void LoadCursors();
  void UpdateCursor();

  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
};
