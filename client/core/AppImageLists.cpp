/*
 * Fills the image lists from two sources: resources of the program for the icon, emoticons and
 * small lists, and bitmap files under the program folder for the gifts. Loading runs in a fixed
 * order and stops at the first gift file it cannot find, so what comes after it stays uncreated.
 * Pictures pass through one helper that turns a chosen colour into transparency.
 */
#include "client/core/AppImageLists.h"

#include <QImage>
#include <filesystem>

#include "platform/sys/Path.h"
#include "platform/ui/Resources.h"

namespace {

#ifndef ILC_COLOR8
#define ILC_COLOR8 0x0008
#endif

// Adds a picture to a list as a bitmap object that lives for the call only
// (the list keeps its own copy); a null picture adds nothing.
void AddPicture(CImageList& list, const QImage& picture, COLORREF mask) {
  if (picture.isNull()) return;
  CBitmap bitmap;
  bitmap.Attach(plat::ui::BitmapFromImage(picture));
  list.Add(&bitmap, mask);
}

QImage ResourcePicture(UINT id) {
  return plat::ui::LoadResourceImage(AfxGetInstanceHandle(), plat::ui::ResourceType::Bitmap, MAKEINTRESOURCE(id));
}

}  // namespace

CAppImageLists::~CAppImageLists() {
  if (m_hAppIcon) DestroyIcon(m_hAppIcon);
}

BOOL CAppImageLists::LoadImageLists() {
  // A repeated load would otherwise lose the handle of the earlier icon.
  if (m_hAppIcon) DestroyIcon(m_hAppIcon);
  m_hAppIcon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME_ICON));

  m_emotionImageList.Create(22, 22, ILC_COLOR24 | ILC_MASK, 90, 0);
  AddPicture(m_emotionImageList, ResourcePicture(IDB_EMOTIONS), GIFT_MASK_COLOR);

  const std::string folder = m_strPath + "\\face\\Gift\\";
  struct Group {
    const char* file;
    CImageList* list;
  };
  const Group groups[] = {{"giftfirst.bmp", &m_firstGiftImages},
                          {"giftSecond.bmp", &m_secondGiftImages},
                          {"giftthird.bmp", &m_thirdGiftImages}};
  for (const Group& g : groups) {
    std::string native;
    std::error_code ec;
    // The error code overload keeps a failing file system query from throwing; it counts as a
    // missing file. The icon, the emoticons and any earlier gift group stay loaded on this return.
    if (!plat::NativePath(folder + g.file, native) || !std::filesystem::exists(native, ec)) return FALSE;
    g.list->Create(32, 60, ILC_COLOR24 | ILC_MASK, 10, 0);
    // Read by its native name: the program folder may hold non-GBK bytes.
    AddPicture(*g.list, QImage(QString::fromUtf8(native.c_str())), GIFT_MASK_COLOR);
  }

  m_smallIconList.Create(16, 16, ILC_COLORDDB | ILC_MASK, 5, 0);
  for (UINT id : {IDI_SMALL_FIRST, IDI_SMALL_SECOND}) {
    HICON icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(id));
    m_smallIconList.Add(icon);
    if (icon) DestroyIcon(icon);
  }

  m_smallBitmapList.Create(16, 16, ILC_COLOR8 | ILC_MASK, 3, 1);
  AddPicture(m_smallBitmapList, ResourcePicture(IDB_SMALL_STRIP), RGB(255, 255, 255));
  return TRUE;
}

// The pointer refers to a member, so it is valid only as long as this object and must not be
// deleted.
CImageList* CAppImageLists::GetGiftImageList(int kind) {
  if (kind == 1) return &m_firstGiftImages;
  if (kind == 2) return &m_secondGiftImages;
  return &m_thirdGiftImages;
}
