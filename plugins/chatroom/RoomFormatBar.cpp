/*
 * Builds a room's format bar in one Create call and paints its background. Create registers the
 * bitmap files and strings first, makes the tool bar window, gives it the room type's commands as
 * buttons, then cuts the matching picture strip into an image list for the window. The first step
 * that fails ends Create with false, so the steps after it don't run. Painting is independent of
 * this and takes its picture from the shared main-room skin.
 */
#include "plugins/chatroom/RoomFormatBar.h"

#include <mutex>

#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/MsgEdit.h"
#include "plugins/chatroom/RoomPicker.h"
#include "plugins/chatroom/SallivoStrings.h"

namespace IMPTPChat {

namespace {

constexpr int kPicture = 16;

// The flag is shared by the whole process, so opening further rooms registers nothing again. Id
// 8283 maps to "bitmap8283.bmp" in the res/sallivo folder.
void RegisterBarBitmaps() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string folder = plat::ProgramFolder() + "/res/sallivo/";
    for (UINT id : {IDB_ROOMBAR_TEN, IDB_ROOMBAR_LARGE})
      plat::ui::RegisterResourceFile(SallivoModule(), plat::ui::ResourceType::Bitmap, id,
                                     folder + "bitmap" + std::to_string(id) + ".bmp");
  });
}

}  // namespace

std::vector<UINT> RoomBarCommands(int roomType) {
  if (roomType == ROOM_TYPE_LARGE)
    return {ID_ROOMBAR_FONT, ID_ROOMBAR_EMOTION, ID_ROOMBAR_SCREENCOPY, ID_ROOMBAR_LOCKUSER, ID_ROOMBAR_TRUMPET};
  return {ID_ROOMBAR_FONT, ID_ROOMBAR_EMOTION, ID_ROOMBAR_MEDIA, ID_ROOMBAR_SCREENCOPY, ID_ROOMBAR_LOCKUSER};
}

CFormatBar::CFormatBar() {
  // The system font's measures, kept for the bar's owner.
  CClientDC dc(nullptr);
  // The previous font has to be selected back before the DC goes away, so it is kept here. If the
  // metrics can't be read, both measures stay 0.
  CFont* old = dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(GetStockObject(SYSTEM_FONT))));
  TEXTMETRIC tm{};
  if (dc.GetTextMetrics(&tm)) {
    m_cxChar = tm.tmAveCharWidth;
    m_cyChar = tm.tmHeight;
  }
  dc.SelectObject(old);
}

CFormatBar::~CFormatBar() = default;

bool CFormatBar::Create(CWnd* pParentWnd, int roomType) {
  RegisterBarBitmaps();
  RegisterRoomInputStrings();
  if (!CreateEx(pParentWnd, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOOLTIPS | CBRS_SIZE_FIXED, CRect(0, 0, 0, 0),
                AFX_IDW_TOOLBAR))
    return false;
  const std::vector<UINT> commands = RoomBarCommands(roomType);
  if (!SetButtons(commands.data(), static_cast<int>(commands.size()))) return false;
  SetSizes(CSize(23, 22), CSize(kPicture, kPicture));
  const QImage strip = plat::ui::LoadResourceImage(
      SallivoModule(), plat::ui::ResourceType::Bitmap,
      MAKEINTRESOURCE(roomType == ROOM_TYPE_LARGE ? IDB_ROOMBAR_LARGE : IDB_ROOMBAR_TEN));
  // A strip narrower than one picture would make the picture count below 0.
  if (strip.isNull() || strip.width() < kPicture) return false;
  CBitmap bitmap;
  bitmap.Attach(plat::ui::BitmapFromImage(strip));
  m_images.DeleteImageList();
  // The count comes from the strip's width: 80 pixels give 80 / 16 = 5 pictures.
  if (!m_images.Create(kPicture, strip.height(), ILC_COLOR24 | ILC_MASK, strip.width() / kPicture, 0)) return false;
  if (m_images.Add(&bitmap, ROOMBAR_MASK) < 0) return false;
  // The window only borrows the image list, so m_images must live as long as the bar uses it.
  SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images.GetSafeHandle()));
  return true;
}

BOOL CFormatBar::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  CIMImage& strip = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_VIEW_BOTTOM];
  CIMImageHelper lock(&strip);
  if (lock.GetWidth() > 0 && lock.GetHeight() > 0) {
    lock.StretchBlt(pDC, 0, 0, client.Width(), client.Height());
  } else {
    // Without a loaded skin picture the bar gets the plain button colour.
    pDC->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  }
  return TRUE;
}

}  // namespace IMPTPChat
