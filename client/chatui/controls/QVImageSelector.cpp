#include "client/chatui/controls/QVImageSelector.h"

#include <QImageReader>
#include <algorithm>
#include <cstdio>

#include "client/chatui/controls/MsgEdit.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/SystemMetrics.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kPreviewSize = 80;
// Rows from this one on are the button strip, never a cell.
constexpr int kLastCellRow = 9;

// A custom emoticon's stored picture, formats tried in the imaging kit's
// order (GIF first).
bool LoadThumbnail(const std::string& file, CCutImage& out) {
  std::string native;
  if (file.empty() || !plat::NativePath(file, native)) return false;
  const QString path = QString::fromStdString(native);
  for (const char* format : {"gif", "bmp", "jpeg", "png"}) {
    QImageReader reader(path, format);
    QImage image = reader.read();
    if (!image.isNull()) {
      out.CreateFromImage(image);
      return true;
    }
  }
  return false;
}

// "ROOTDIR" of the host services, ending with a separator; the program
// folder when no host answers.
std::string RootFolder() {
  std::string root;
  IChatEmotionSource* source = GetChatEmotionSource();
  if (!source || !source->GetRootFolder(&root) || root.empty()) root = plat::ProgramFolder() + "/";
  if (root.back() != '\\' && root.back() != '/') root += '\\';
  return root;
}

}  // namespace

QVImageSelector::QVImageSelector(CImageList* images, const char* const* names, int x, int y, int columns,
                                 CWnd* owner)
    : QVImageSelector(images, names, x, y, columns, owner, ImageSelectorIds{}) {}

QVImageSelector::QVImageSelector(CImageList* images, const char* const* names, int x, int y, int columns,
                                 CWnd* owner, const ImageSelectorIds& ids)
    : m_ids(ids), m_images(images), m_names(names), m_columns(std::max(columns, 1)), m_owner(owner) {
  OnCommand(m_ids.pageUp, [this] { OnPageUp(); });
  OnCommand(m_ids.pageDown, [this] { OnPageDown(); });
  OnCommand(m_ids.manager, [this] { OnSimpleCommand(m_ids.managerMessage); });
  OnCommand(m_ids.reserved1, [this] { OnSimpleCommand(m_ids.reserved1Message); });
  OnCommand(m_ids.reserved2, [this] { OnSimpleCommand(m_ids.reserved2Message); });
  OnMessage(WM_ERASEBKGND, [](WPARAM, LPARAM) -> LRESULT { return 1; });
  OnMessage(WM_NCPAINT, [this](WPARAM, LPARAM) -> LRESULT {
    // The border of a bordered pop-up, in the window frame colour.
    CRect window;
    GetWindowRect(&window);
    CWindowDC dc(this);
    CBrush frame(GetSysColor(COLOR_WINDOWFRAME));
    CRect all(0, 0, window.Width(), window.Height());
    dc.FrameRect(&all, &frame);
    return 0;
  });

  // 1. Cells: the emoticon picture and 3 pixels around it.
  int imageWidth = 22, imageHeight = 22;
  if (m_images) m_images->GetIconSize(&imageWidth, &imageHeight);
  m_cellWidth = imageWidth + 6;
  m_cellHeight = imageHeight + 6;

  // 3. Size.
  const int height = (91 / m_columns) * m_cellHeight + 73;
  const int width = m_cellWidth * std::min(m_columns, kStandardCount);

  // 4. Inside the work area: above the point when it would pass the bottom.
  RECT work{0, 0, 0, 0};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  if (y + height > work.bottom) y = y - height - 22;
  if (x + m_cellWidth * m_columns > work.right) x = work.right - m_cellWidth * m_columns;

  // 5. The window.
  CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE | WS_BORDER, CRect(x, y, x + width, y + height), owner, 0);

  // 6. Buttons at the bottom right, sized by their pictures.
  CIMImage* up = &CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_PAGE_UP];
  CIMImage* down = &CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_PAGE_DOWN];
  CIMImage* manager = &CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_EXP_MANA];
  int w1 = 0, w3 = 0, h = 0;
  {
    CIMImageHelper upLock(up);
    CIMImageHelper managerLock(manager);
    w1 = up->GetWidth() / 5;
    h = up->GetHeight();
    w3 = manager->GetWidth() / 5;
  }
  const int top = height - h - 5;
  const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  struct Button {
    CNormalBitmapButtonEx* button;
    UINT id;
    int left;
    CIMImage* picture;
  };
  const Button buttons[] = {
      {&m_manager, m_ids.manager, width - 2 * w1 - w3 - 23, manager},
      {&m_pageUp, m_ids.pageUp, width - 2 * w1 - 20, up},
      {&m_pageDown, m_ids.pageDown, width - w1 - 20, down},
  };
  for (const Button& b : buttons) {
    b.button->Create(nullptr, "", buttonStyle, CRect(b.left, top, b.left + std::max(w1, 1), top + std::max(h, 1)), this,
                     b.id);
    b.button->LoadButtonBitmap(b.picture, false);
    b.button->SetTranColor(CIMImageLink::m_ButtonResource.m_crTrans);
  }

  // 7. Tool tips over the standard cells.
  m_toolTip.Create(this);
  m_toolTip.SetTipTextColor(kTipTextColor);
  for (int i = 0; i < kStandardCount; ++i) {
    const CRect cell = CellRect(i);
    m_toolTip.AddTool(this, m_names ? m_names[i] : "", &cell, ID_FIRST_TIP + static_cast<UINT>(i));
  }

  // 8. The first page and the preview.
  LoadPage();
  m_preview.Create(nullptr, "", WS_CHILD, CRect(2, 2, 2 + kPreviewSize, 2 + kPreviewSize), this, m_ids.preview);

  // A new visible pop-up is the active window: it has the focus, so that
  // losing it closes the picker.
  SetForegroundWindow();
  SetFocus();
}

QVImageSelector::~QVImageSelector() = default;

QWidget* QVImageSelector::CreateWidget(QWidget* parent) {
  // The one-pixel border is the window's own, inside the rectangle it was
  // given, as a bordered pop-up's frame is.
  QWidget* widget = CWnd::CreateWidget(parent);
  plat::ui::UseOwnFrame(widget, m_dwStyle);
  return widget;
}

CRect QVImageSelector::CellRect(int index) const {
  const int column = index % m_columns;
  const int row = index / m_columns;
  return CRect(m_cellWidth * column, m_cellHeight * row, m_cellWidth * (column + 1), m_cellHeight * (row + 1));
}

std::vector<CustomEmotionInfo> QVImageSelector::ReadCustomList() const {
  IChatEmotionSource* source = GetChatEmotionSource();
  return source ? source->GetCustomEmotionList() : std::vector<CustomEmotionInfo>{};
}

void QVImageSelector::LoadPage() {
  m_thumbnails.clear();
  m_thumbnailFiles.clear();
  const std::vector<CustomEmotionInfo> list = ReadCustomList();
  // Each record belongs to exactly one page: the first page takes list
  // positions 0-29 only (a picture that does not load leaves its slot to
  // nobody), page m the 90 positions from 30 + 90 (m - 1) on.
  size_t first = 0, end = 0;
  if (m_page == 0) {
    end = std::min<size_t>(list.size(), kFirstPageCustoms);
  } else {
    first = kFirstPageCustoms + static_cast<size_t>(kPageCustoms) * static_cast<size_t>(m_page - 1);
    end = list.size();
  }
  const size_t capacity = m_page == 0 ? kFirstPageCustoms : kPageCustoms;
  for (size_t i = first; i < end && m_thumbnails.size() < capacity; ++i) {
    CCutImage picture;
    if (!LoadThumbnail(list[i].file, picture)) continue;
    m_thumbnails.push_back(std::move(picture));
    m_thumbnailFiles.push_back(list[i].file);
  }
}

void QVImageSelector::DrawThumbnail(CDC* pDC, int slot, int cell) {
  const CCutImage& picture = m_thumbnails[static_cast<size_t>(slot)];
  const int w = picture.GetWidth();
  const int h = picture.GetHeight();
  if (w <= 0 || h <= 0) return;
  // Fitted into the 20 x 20 box 3 pixels inside the cell, centred on it.
  const double scale = std::max(w, h) / 20.0;
  const int drawnWidth = std::max(1, static_cast<int>(w / scale));
  const int drawnHeight = std::max(1, static_cast<int>(h / scale));
  const CRect area = CellRect(cell);
  picture.Draw(pDC, area.left + 13 - drawnWidth / 2, area.top + 13 - drawnHeight / 2, drawnWidth, drawnHeight);
}

void QVImageSelector::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
  CBitmap* old = memory.SelectObject(&bitmap);
  memory.FillSolidRect(&client, kWhite);
  if (m_page == 0) {
    for (int i = 0; i < kStandardCount && m_images; ++i) {
      const CRect cell = CellRect(i);
      m_images->Draw(&memory, i, CPoint(cell.left + 3, cell.top + 3), ILD_TRANSPARENT);
    }
    for (int k = 0; k < FilledSlots(); ++k) DrawThumbnail(&memory, k, kStandardCount + k);
  } else {
    for (int k = 0; k < FilledSlots(); ++k) DrawThumbnail(&memory, k, k);
  }
  if (m_hoverFramed && m_hoverRow >= 0) {
    CBrush frame(kFrameColor);
    const CRect cell = CellRect(m_hoverRow * m_columns + m_hoverColumn);
    memory.FrameRect(&cell, &frame);
  }
  dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
  memory.SelectObject(old);
}

bool QVImageSelector::CellHoldsEmotion(int index, size_t customCount) const {
  // Counted against the whole list, not only the pictures that loaded.
  if (m_page == 0) return index < kStandardCount || static_cast<size_t>(index - kStandardCount) < customCount;
  const size_t position =
      kFirstPageCustoms + static_cast<size_t>(kPageCustoms) * static_cast<size_t>(m_page - 1) + static_cast<size_t>(index);
  return position < customCount;
}

std::string QVImageSelector::PreviewFile(int index) const {
  if (m_page == 0 && index < kStandardCount) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", index + 1);
    return RootFolder() + "face\\Emotion\\Emotion" + number + ".gif";
  }
  const int slot = m_page == 0 ? index - kStandardCount : index;
  if (slot >= 0 && slot < FilledSlots()) return m_thumbnailFiles[static_cast<size_t>(slot)];
  return std::string();
}

void QVImageSelector::OnMouseMove(UINT nFlags, CPoint point) {
  if (point.x < 0 || point.y < 0) {
    CWnd::OnMouseMove(nFlags, point);
    return;
  }
  const int row = point.y / m_cellHeight;
  const int column = point.x / m_cellWidth;
  if ((row == m_hoverRow && column == m_hoverColumn) || row >= kLastCellRow || column >= m_columns) {
    CWnd::OnMouseMove(nFlags, point);
    return;
  }
  const int index = row * m_columns + column;
  const bool framedBefore = m_hoverFramed;
  m_hoverFramed = CellHoldsEmotion(index, ReadCustomList().size());
  if (framedBefore || m_hoverFramed) Invalidate(FALSE);

  const std::string path = PreviewFile(index);
  if (!path.empty()) {
    m_preview.SetBackgroundColor(kWhite);
    if (m_preview.LoadPictureFile(path.c_str())) {
      m_previewPath = path;
      m_preview.StartDraw(kPreviewSize, kPreviewSize);
      // The preview keeps clear of the pointer: to the left when the
      // pointer is at the right, to the right when it is at the left.
      if (column > m_columns - 5)
        m_preview.MoveWindow(2, 2, kPreviewSize, kPreviewSize);
      else if (column < 4)
        m_preview.MoveWindow(15 * m_cellWidth - 84, 2, kPreviewSize, kPreviewSize);
      m_preview.ShowWindow(SW_SHOW);
    }
  }
  m_hoverRow = row;
  m_hoverColumn = column;
  CWnd::OnMouseMove(nFlags, point);
}

CWnd* QVImageSelector::ResultTarget() const { return m_owner ? m_owner : GetParent(); }

bool QVImageSelector::SendToOwner(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND self = m_hWnd;
  CWnd* target = ResultTarget();
  if (target && target->GetSafeHwnd()) target->SendMessage(message, wParam, lParam);
  // The owner may have moved the focus (and so closed us) meanwhile.
  return ::IsWindow(self) != FALSE;
}

void QVImageSelector::SendCustom(int slot) {
  if (slot < 0 || slot >= FilledSlots()) return;
  const std::string file = m_thumbnailFiles[static_cast<size_t>(slot)];
  // The record may have been deleted since the page was loaded.
  for (const CustomEmotionInfo& record : ReadCustomList()) {
    if (record.file != file) continue;
    CString path(file.c_str());
    SendToOwner(m_ids.customMessage, record.number, reinterpret_cast<LPARAM>(path.GetString()));
    return;
  }
}

void QVImageSelector::OnLButtonDown(UINT, CPoint point) {
  m_preview.ShowWindow(SW_HIDE);
  const HWND self = m_hWnd;
  if (m_hoverRow >= 0 && !(m_page == 0 && point.y / m_cellHeight >= kLastCellRow)) {
    const int index = m_hoverRow * m_columns + m_hoverColumn;
    if (m_page == 0 && index < kStandardCount) {
      SendToOwner(WM_COMMAND, MAKEWPARAM(ID_FIRST_EMOTION + static_cast<UINT>(index), 0), reinterpret_cast<LPARAM>(self));
    } else {
      SendCustom(m_page == 0 ? index - kStandardCount : index);
    }
  }
  if (::IsWindow(self)) Close();
}

void QVImageSelector::OnPageUp() {
  m_preview.ShowWindow(SW_HIDE);
  SetFocus();
  if (m_page > 0) --m_page;
  LoadPage();
  Invalidate(FALSE);
}

void QVImageSelector::OnPageDown() {
  m_preview.ShowWindow(SW_HIDE);
  const size_t count = ReadCustomList().size();
  SetFocus();
  if (count > kFirstPageCustoms + static_cast<size_t>(kPageCustoms) * static_cast<size_t>(m_page)) {
    ++m_page;
    LoadPage();
    Invalidate(FALSE);
  }
}

void QVImageSelector::OnSimpleCommand(UINT message) {
  m_preview.ShowWindow(SW_HIDE);
  if (SendToOwner(message, 0, 0)) Close();
}

void QVImageSelector::OnKillFocus(CWnd* pNewWnd) {
  if (m_closing) return;
  // The kit reports the new focus window through the focus itself.
  CWnd* next = pNewWnd ? pNewWnd : CWnd::GetFocus();
  if (next && (next == &m_pageUp || next == &m_pageDown || next == &m_manager)) return;
  if (next && next != this) Default();
  if (next != this) Close();
}

BOOL QVImageSelector::PreTranslateMessage(MSG* pMsg) {
  if (m_page == 0 && pMsg && pMsg->hwnd == m_hWnd) m_toolTip.RelayEvent(pMsg);
  return CWnd::PreTranslateMessage(pMsg);
}

void QVImageSelector::Close() {
  if (m_closing) return;
  m_closing = true;
  DestroyWindow();
}

void QVImageSelector::PostNcDestroy() {
  m_thumbnails.clear();
  m_thumbnailFiles.clear();
  delete this;
}
