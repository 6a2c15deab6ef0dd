#include "client/core/AppImageLists.h"

#include <QPainter>
#include <filesystem>

#include "platform/sys/Path.h"
#include "platform/ui/Resources.h"

namespace {

// Image list creation flags, as the lists are described.
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLORDDB = 0x00FE;

QImage ResourcePicture(plat::ui::ResourceType type, UINT id) {
  return plat::ui::LoadResourceImage(AfxGetInstanceHandle(), type, MAKEINTRESOURCE(id));
}

}  // namespace

BOOL CAppImageList::Create(int cx, int cy, UINT /*flags*/, int initial, int /*grow*/) {
  if (cx <= 0 || cy <= 0) return FALSE;
  m_cx = cx;
  m_cy = cy;
  m_images.clear();
  if (initial > 0) m_images.reserve(static_cast<size_t>(initial));
  m_created = true;
  return TRUE;
}

int CAppImageList::Add(const QImage& strip, COLORREF mask) {
  if (!m_created || strip.isNull() || strip.width() < m_cx) return -1;
  QImage source = strip.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
  for (int y = 0; y < source.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      if ((line[x] & 0x00FFFFFF) == (key & 0x00FFFFFF)) line[x] = 0;
    }
  }
  const int first = GetImageCount();
  for (int x = 0; x + m_cx <= source.width(); x += m_cx) {
    QImage cell(m_cx, m_cy, QImage::Format_ARGB32);
    cell.fill(Qt::transparent);
    QPainter painter(&cell);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, source, x, 0, m_cx, std::min(m_cy, source.height()));
    painter.end();
    m_images.push_back(cell);
  }
  return first;
}

int CAppImageList::Add(HICON icon) {
  if (!m_created || !icon) return -1;
  QImage image = plat::ui::QImageOf(icon);
  if (image.isNull()) return -1;
  if (image.width() != m_cx || image.height() != m_cy) {
    image = image.scaled(m_cx, m_cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  m_images.push_back(image.convertToFormat(QImage::Format_ARGB32));
  return GetImageCount() - 1;
}

QImage CAppImageList::GetImage(int index) const {
  if (index < 0 || index >= GetImageCount()) return QImage();
  return m_images[static_cast<size_t>(index)];
}

CAppImageLists::~CAppImageLists() {
  if (m_hAppIcon) DestroyIcon(m_hAppIcon);
}

BOOL CAppImageLists::LoadImageLists() {
  if (m_hAppIcon) DestroyIcon(m_hAppIcon);
  m_hAppIcon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME_ICON));

  m_emotionImageList.Create(22, 22, ILC_COLOR24 | ILC_MASK, 90, 0);
  m_emotionImageList.Add(ResourcePicture(plat::ui::ResourceType::Bitmap, IDB_EMOTIONS), GIFT_MASK_COLOR);

  const std::string folder = m_strPath + "\\face\\Gift\\";
  struct Group {
    const char* file;
    CAppImageList* list;
  };
  const Group groups[] = {{"giftfirst.bmp", &m_firstGiftImages},
                          {"giftSecond.bmp", &m_secondGiftImages},
                          {"giftthird.bmp", &m_thirdGiftImages}};
  for (const Group& g : groups) {
    std::string native;
    std::error_code ec;
    if (!plat::NativePath(folder + g.file, native) || !std::filesystem::exists(native, ec)) return FALSE;
    g.list->Create(32, 60, ILC_COLOR24 | ILC_MASK, 10, 0);
    g.list->Add(QImage(QString::fromUtf8(native.c_str())), GIFT_MASK_COLOR);
  }

  m_smallIconList.Create(16, 16, ILC_COLORDDB | ILC_MASK, 5, 0);
  for (UINT id : {IDI_SMALL_FIRST, IDI_SMALL_SECOND}) {
    HICON icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(id));
    m_smallIconList.Add(icon);
    if (icon) DestroyIcon(icon);
  }

  m_smallBitmapList.Create(16, 16, ILC_COLOR8 | ILC_MASK, 3, 1);
  m_smallBitmapList.Add(ResourcePicture(plat::ui::ResourceType::Bitmap, IDB_SMALL_STRIP), RGB(255, 255, 255));
  return TRUE;
}

CAppImageList* CAppImageLists::GetGiftImageList(int kind) {
  if (kind == 1) return &m_firstGiftImages;
  if (kind == 2) return &m_secondGiftImages;
  return &m_thirdGiftImages;
}
