// QVImageSelector: the emoticon picker that the message input opens under
// its emoticon button. A bordered pop-up grid: the first page holds the 90
// standard emoticons (their names as tool tips) and up to 30 of the user's
// custom emoticons, each further page 90 more custom ones. Hovering frames a
// cell and previews its picture, animated, in an 80 x 80 box; a click sends
// the choice to the owner and closes the picker. Buttons at the bottom right
// page back, page forward and open the custom emoticon manager.
//
// Results are sent (not posted) to the owner, so the owner acts while the
// picker is still there: WM_COMMAND 10000 + index for a standard emoticon,
// WM_IM_INSERTCUSTOMFACE (number, the stored file's path as a NUL-terminated
// GBK text valid during the call) for a custom one, WM_IM_OPENFACEMANAGER
// and the two reserved messages from commands 10003 to 10005.
//
// UI thread. Created with new; it shows itself at once, closes when it loses
// the focus to anything but its own buttons, and deletes itself once its
// window is gone. Nobody keeps a pointer to it.
#pragma once

#include <string>
#include <vector>

#include "client/chatui/controls/PictureEx.h"
#include "client/chatui/controls/RichEditCtrlEx.h"
#include "libs/uicontrols/BitmapButton.h"
#include "platform/image/CutImage.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Wnd.h"

// The command ids and messages of one picker: the conversation windows'
// defaults, or another owner's own set (the chat rooms use theirs).
struct ImageSelectorIds {
  UINT pageUp = 10001;
  UINT pageDown = 10002;
  UINT manager = 10003;
  UINT reserved1 = 10004;
  UINT reserved2 = 10005;
  UINT preview = 10011;
  UINT customMessage = 2024;
  UINT managerMessage = 2025;
  UINT reserved1Message = 2026;
  UINT reserved2Message = 2027;
};

class QVImageSelector : public CWnd {
 public:
  static constexpr UINT ID_PAGE_UP = 10001;
  static constexpr UINT ID_PAGE_DOWN = 10002;
  static constexpr UINT ID_FACE_MANAGER = 10003;
  static constexpr UINT ID_PICKER_RESERVED1 = 10004;
  static constexpr UINT ID_PICKER_RESERVED2 = 10005;
  static constexpr UINT IDC_PREVIEW = 10011;
  static constexpr UINT ID_FIRST_EMOTION = 10000;
  static constexpr UINT ID_FIRST_TIP = 1000;
  // Custom emoticons on the first page, and on each page after it.
  static constexpr int kFirstPageCustoms = 30;
  static constexpr int kPageCustoms = 90;
  static constexpr int kStandardCount = 90;
  static constexpr COLORREF kFrameColor = 0xD69D83;
  static constexpr COLORREF kTipTextColor = 0x808000;

  // `names` holds the 90 standard emoticon names; (x, y) is the screen point
  // under which the picker opens.
  QVImageSelector(CImageList* images, const char* const* names, int x, int y, int columns, CWnd* owner);
  // The same with the owner's own command ids and messages.
  QVImageSelector(CImageList* images, const char* const* names, int x, int y, int columns, CWnd* owner,
                  const ImageSelectorIds& ids);
  const ImageSelectorIds& Ids() const { return m_ids; }

  int Page() const { return m_page; }
  int CellWidth() const { return m_cellWidth; }
  int CellHeight() const { return m_cellHeight; }
  // Custom emoticons shown on the current page, in slot order.
  int FilledSlots() const { return static_cast<int>(m_thumbnailFiles.size()); }
  const std::string& SlotFile(int slot) const { return m_thumbnailFiles[static_cast<size_t>(slot)]; }
  // The path the preview shows last, empty before any.
  const std::string& PreviewPath() const { return m_previewPath; }
  CPictureEx& Preview() { return m_preview; }
  CToolTipCtrl& ToolTip() { return m_toolTip; }
  // The row and column framed last; -1 when none.
  int HoverRow() const { return m_hoverRow; }
  int HoverColumn() const { return m_hoverColumn; }
  // The cell `index` of the grid, in client coordinates.
  CRect CellRect(int index) const;

 protected:
  void OnPaint() override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnKillFocus(CWnd* pNewWnd) override;
  void PostNcDestroy() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  QWidget* CreateWidget(QWidget* parent) override;

 private:
  ~QVImageSelector() override;

  std::vector<CustomEmotionInfo> ReadCustomList() const;
  void LoadPage();
  void DrawThumbnail(CDC* pDC, int slot, int cell);
  // Whether cell `index` of the current page holds something to frame.
  bool CellHoldsEmotion(int index, size_t customCount) const;
  std::string PreviewFile(int index) const;
  // Sends the custom emoticon of `slot` to the owner when its record is
  // still in the list.
  void SendCustom(int slot);
  CWnd* ResultTarget() const;
  // False when the picker went away while the owner handled the message.
  bool SendToOwner(UINT message, WPARAM wParam, LPARAM lParam);
  void Close();

  void OnPageUp();
  void OnPageDown();
  void OnSimpleCommand(UINT message);

  ImageSelectorIds m_ids;
  CImageList* m_images = nullptr;
  const char* const* m_names = nullptr;
  int m_columns = 15;
  int m_cellWidth = 28;
  int m_cellHeight = 28;
  int m_hoverRow = -1;
  int m_hoverColumn = -1;
  bool m_hoverFramed = false;
  int m_page = 0;
  bool m_closing = false;
  CWnd* m_owner = nullptr;
  std::vector<CCutImage> m_thumbnails;
  std::vector<std::string> m_thumbnailFiles;
  std::string m_previewPath;
  CPictureEx m_preview{1};
  CNormalBitmapButtonEx m_pageUp;
  CNormalBitmapButtonEx m_pageDown;
  CNormalBitmapButtonEx m_manager;
  CToolTipCtrl m_toolTip;
};
