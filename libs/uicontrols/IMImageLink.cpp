/*
 * Fills and empties the shared tables of skin pictures, colours, fonts, cursors and rectangles
 * that drawing code reads. Three initialisers cover overlapping groups; each names its pictures
 * through Describe, and with m_bAutoLock set they are loaded at once, so the skin has to be
 * readable by then. InitPlaceResource does not create m_VFont, m_HFont or the hand cursor, which
 * come from the other two. Each initialiser has a counterpart that drops pictures only and leaves
 * colours, fonts and cursors in place. Initialising again is allowed: fonts and brushes are
 * deleted before being created anew, and cursors already loaded are kept.
 */
#include "libs/uicontrols/IMImageLink.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "include/vernizo/Vernizo.h"
#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/ui/Resources.h"

// An entry without a skin item becomes an empty text and still takes its place, so positions in
// these tables stay equal to the IMG_ positions.
#define IM_ITEM_NAME(name) #name,
#define IM_NO_ITEM(name) "",

const char* const CIMImageLink::kMainRoomItems[CAFCMainRoomResource::IMG_COUNT] = {
    IM_MAINROOM_IMAGES(IM_ITEM_NAME, IM_NO_ITEM)};
const char* const CIMImageLink::kUBBItems[CAFCUBBResource::IMG_COUNT] = {IM_UBB_IMAGES(IM_ITEM_NAME, IM_NO_ITEM)};
const char* const CIMImageLink::kOutBarKeys[CAFCOutBarResource::IMG_COUNT] = {
    IM_OUTBAR_KEYS(IM_ITEM_NAME, IM_NO_ITEM)};

static_assert(CAFCMainRoomResource::IMG_COUNT == 32);
static_assert(CAFCUBBResource::IMG_COUNT == 87);

// Read by Describe while a table is being filled, so a change affects later initialisations only.
// When false, a picture is loaded at a helper's first lock instead.
bool CIMImageLink::m_bAutoLock = true;
CFont CIMImageLink::m_VFont;
CFont CIMImageLink::m_HFont;
HCURSOR CIMImageLink::m_hHandCursor = nullptr;
CAFCTitleResource CIMImageLink::m_TitleResource;
CAFCTabResource CIMImageLink::m_TabResource;
CAFCButtonResource CIMImageLink::m_ButtonResource;
CAFCListResource CIMImageLink::m_ListResource;
CAFCDialogResource CIMImageLink::m_DialogResource;
CAFCEditResource CIMImageLink::m_EditResource;
CAFCSplitResource CIMImageLink::m_SplitResource;
CAFCColorResource CIMImageLink::m_ColorResource;
CAFCExpessionResource CIMImageLink::m_ExpessionResource;
CAFCMainRoomResource CIMImageLink::m_MainRoomResource;
CAFCNavigationResource CIMImageLink::m_NavigationResource;
CAFCSetModifyResource CIMImageLink::m_SetModifyResource;
CAFCOutBarResource CIMImageLink::m_OutBarResource;
CAFCUBBResource CIMImageLink::m_UBBResource;
CAFCVideoShowResource CIMImageLink::m_VideoShowResource;
CAFCVideoShowResource CIMImageLink::m_VideoIMShowResource;
IMVideoPanelResource CIMImageLink::m_VideoPanelResource;

namespace {

// Cursor resources of Widgetry.
constexpr UINT IDC_WIDGETRY_HAND = 146;
constexpr UINT IDC_WIDGETRY_SPLIT_H = 214;
constexpr UINT IDC_WIDGETRY_SPLIT_V = 215;
constexpr UINT IDC_WIDGETRY_SPLIT_NO = 216;

constexpr const char* kFontFace = "新宋体";
constexpr const char* kImageName = "ImageName";

// Skin pictures need a non-null handle here too: CIMImage::Load reads a null module as a file
// source and would not look at the item.
HINSTANCE Widgetry() { return plat::ui::ModuleHandle("Widgetry"); }

// Widgetry's cursor resources are pictures the build draws into the program
// folder; they join Widgetry's table before anyone asks for them. The table
// takes file paths as GBK text.
void RegisterResources() {
  const std::pair<UINT, const char*> cursors[] = {{IDC_WIDGETRY_HAND, "hand.png"},
                                                  {IDC_WIDGETRY_SPLIT_H, "splith.png"},
                                                  {IDC_WIDGETRY_SPLIT_V, "splitv.png"},
                                                  {IDC_WIDGETRY_SPLIT_NO, "no.png"}};
  std::string folder;
  if (!plat::Utf8ToGbk(plat::ProgramFolder() + "/res/widgetry/", folder)) return;
  for (const auto& [id, file] : cursors) {
    plat::ui::RegisterResourceFile(Widgetry(), plat::ui::ResourceType::Cursor, id, folder + file);
  }
  // Its WAVE resources, by name, are tones the build writes beside them.
  const std::pair<const char*, const char*> sounds[] = {
      {"BUTTON_MOVE", "button_move.wav"}, {"SYSTEM_MSG", "system_msg.wav"}, {"WARN", "warn.wav"}};
  for (const auto& [name, file] : sounds) {
    plat::ui::RegisterResourceFile(Widgetry(), plat::ui::ResourceType::Sound, name, folder + file);
  }
}

// A cursor resource is shared and lives as long as the program: a table that
// is filled again keeps the one it has.
void LoadHandCursor() {
  if (CIMImageLink::m_hHandCursor) return;
  // Registration comes first, since LoadCursor looks the number up in the table it fills.
  RegisterResources();
  CIMImageLink::m_hHandCursor = LoadCursor(Widgetry(), MAKEINTRESOURCE(IDC_WIDGETRY_HAND));
}

void Describe(CIMImage& image, const char* item, const char* key = kImageName) {
  image.SetLoadInfo(Widgetry(), item, key, CIMImageLink::m_bAutoLock);
}

template <size_t N>
void SetColors(COLORREF (&to)[N], std::initializer_list<COLORREF> colors) {
  // Colours go in from position 0. The list may not be longer than the array; with a shorter one
  // the remaining entries keep their values.
  size_t i = 0;
  for (COLORREF c : colors) to[i++] = c;
}

void Brush(CBrush& brush, COLORREF color) {
  brush.DeleteObject();
  brush.CreateSolidBrush(color);
}

// The positions [first, last] of the UBB table that an initialisation owns.
struct Range {
  int first, last;
};
// InitCommResource and DestoryCommResource walk the same ranges, so what one describes the other
// unloads. The bounds are enumerators, so an entry added between two of them joins that range by
// itself.
constexpr Range kCommUBB[] = {{CAFCUBBResource::IMG_BUTTON_MIN, CAFCUBBResource::IMG_BT_VISITORMODIY},
                              {CAFCUBBResource::IMG_LOGON_BT_DELBK, CAFCUBBResource::IMG_LOGON_BT_REG},
                              {CAFCUBBResource::IMG_BUTTON_BL_MYVIDEO, CAFCUBBResource::IMG_Mic_Droplist}};
constexpr Range kPlaceUBB[] = {{CAFCUBBResource::IMG_PLACE_BUTTON_FIND, CAFCUBBResource::IMG_SEARCH_WIZ_BT},
                               {CAFCUBBResource::IMG_PLACE_LIST_BUTTON, CAFCUBBResource::IMG_EXP_MANA}};
constexpr int kPlayerUBB[] = {CAFCUBBResource::IMG_BUTTON_MIN, CAFCUBBResource::IMG_BUTTON_CLOSE,
                              CAFCUBBResource::IMG_BUTTON_MAX};

// Both ends are included: {3, 5} calls fn with 3, 4 and 5.
template <size_t N, class Fn>
void ForRanges(const Range (&ranges)[N], Fn fn) {
  for (const Range& r : ranges) {
    for (int i = r.first; i <= r.last; ++i) fn(i);
  }
}

// The order has to follow the IMG_AVIO_ positions: InitPlayerResource picks IMG_AVIO_BOTTOM_VIEW
// by its enumerator and names the item itself.
const char* const kAvioItems[CAFCVideoShowResource::IMG_AVIO_COUNT] = {"AVIO_BTN_SPK0", "AVIO_BTN_SPK1",
                                                                       "AVIO_BTN_MIC0", "AVIO_BTN_MIC1",
                                                                       "AVIO_BOTTOM_VIEW"};

void CreateFonts() {
  CIMImageLink::m_VFont.DeleteObject();
  // 900 is in tenths of a degree, so this font runs turned by 90 degrees. A height of -12 asks for
  // characters 12 units high, not counting the internal leading.
  CIMImageLink::m_VFont.CreateFont(-12, 0, 900, 900, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, kFontFace);
  CIMImageLink::m_HFont.DeleteObject();
  CIMImageLink::m_HFont.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 3, 2, 1, 2, kFontFace);
}

void DescribeVideoShow(CAFCVideoShowResource& table, const char* item) {
  char key[8];
  for (int i = 0; i < 9; ++i) {
    // Keys count from 1 and positions from 0: m_Button[0] takes "b1" and m_Button[8] takes "b9".
    std::snprintf(key, sizeof key, "b%d", i + 1);
    Describe(table.m_Button[i], item, key);
  }
  // These items do not depend on `item`, so both video tables load the same pictures, each into
  // images of its own.
  for (int i = 0; i < CAFCVideoShowResource::IMG_AVIO_COUNT; ++i) Describe(table.m_Avio[i], kAvioItems[i]);
}

}  // namespace

// Reads "left,top,right,bottom". For "10,20,110,80" the commas are at 2, 5 and 9, so the numbers
// start at 0, 3, 6 and 10 and give 10, 20, 110 and 80. A null or empty text sets only the bottom,
// to 0, and leaves the other sides as they were.
void CIMImageLink::GetRectFromString(LPCTSTR text, CRect& rect) {
  const std::string s = text ? text : "";
  const auto find = [&s](int from) {
    const size_t at = s.find(',', static_cast<size_t>(from < 0 ? 0 : from));
    return at == std::string::npos ? -1 : static_cast<int>(at);
  };
  // The leading decimal number of s.substr(pos, count): digits only, none gives 0.
  const auto number = [&s](int pos, int count) {
    LONG value = 0;
    for (int i = pos; count > 0 && i < static_cast<int>(s.size()) && i < pos + count; ++i) {
      // Anything but a digit ends the number, spaces and signs included: " 20" and "-5" both give
      // 0.
      if (s[i] < '0' || s[i] > '9') break;
      // Unsigned arithmetic lets an overlong number wrap instead of overflowing a signed type.
      value = static_cast<LONG>(static_cast<ULONG>(value) * 10u + static_cast<ULONG>(s[i] - '0'));
    }
    return value;
  };
  const int len = static_cast<int>(s.size());
  const int c1 = find(0);
  const int c2 = find(c1 + 1);
  const int c3 = find(c2 + 1);
  if (c1 != -1) rect.left = number(0, len);
  if (c2 != -1) rect.top = number(c1 + 1, len);
  if (c3 != -1) rect.right = number(c2 + 1, len);
  const int start = c3 == -1 ? 0 : c3 + 1;
  int k = find(start);
  // With no comma after the fourth number the count becomes len - 1: for "10,20,110,80" that is 11
  // characters from position 10, and the end of the text stops the reading after 2.
  if (k == -1) k = len - 1;
  // k is a position taken as a count of characters from `start`: a text
  // without commas loses its last digit. Skins write all four numbers, and
  // they were drawn up against exactly this reading.
  rect.bottom = number(start, k);
}

bool CIMImageLink::InitCommResource(LPCTSTR) {
  CreateFonts();
  LoadHandCursor();

  m_TitleResource.m_crTextColor = RGB(255, 255, 255);
  SetColors(m_TabResource.m_crColor,
            {RGB(255, 255, 255), RGB(0, 0, 0), RGB(125, 125, 125), RGB(0, 0, 0), RGB(255, 0, 0)});
  m_ButtonResource.m_bSound = false;
  m_ButtonResource.m_hCursor = nullptr;
  SetColors(m_ButtonResource.m_crColor, {RGB(255, 120, 80), RGB(0, 0, 255), RGB(0, 0, 0), RGB(0, 0, 255),
                                         RGB(0, 64, 128), RGB(230, 230, 230), RGB(128, 128, 128),
                                         RGB(255, 255, 255), RGB(0, 128, 255)});
  m_ButtonResource.m_crTrans = RGB(128, 128, 128);
  SetColors(m_ListResource.m_crColor,
            {RGB(255, 255, 255), RGB(233, 233, 233), RGB(125, 125, 125), RGB(0, 0, 255), RGB(0, 0, 255),
             RGB(0, 0, 0), RGB(0, 0, 255), RGB(0, 0, 255), RGB(0, 0, 255), RGB(0, 0, 255), RGB(0, 0, 255)});
  // Brush and m_crControlBack carry the same grey, and CIMFaceGo::OnControlColor hands both to
  // static controls, so they are to be changed together.
  Brush(m_DialogResource.m_BackBrush, RGB(240, 240, 240));
  m_DialogResource.m_crControlText = RGB(0, 0, 0);
  m_DialogResource.m_crControlBack = RGB(240, 240, 240);
  SetColors(m_DialogResource.m_crColor, {RGB(0, 80, 255), RGB(0, 52, 214), RGB(255, 255, 255)});
  const COLORREF editBrushes[3] = {RGB(255, 255, 0), RGB(255, 255, 255), RGB(125, 125, 125)};
  for (int i = 0; i < 3; ++i) Brush(m_EditResource.m_Brush[i], editBrushes[i]);
  SetColors(m_EditResource.m_crColor, {RGB(255, 255, 0), RGB(255, 255, 255), RGB(125, 125, 125), RGB(200, 0, 0),
                                       RGB(0, 0, 0), RGB(255, 255, 255)});
  const UINT splitCursors[3] = {IDC_WIDGETRY_SPLIT_H, IDC_WIDGETRY_SPLIT_V, IDC_WIDGETRY_SPLIT_NO};
  for (int i = 0; i < 3; ++i) {
    // A loaded split cursor is kept, as the hand cursor is. RegisterResources is called here as
    // well because LoadHandCursor skips it once its own cursor is there.
    if (!m_SplitResource.m_hCursor[i]) {
      RegisterResources();
      m_SplitResource.m_hCursor[i] = LoadCursor(Widgetry(), MAKEINTRESOURCE(splitCursors[i]));
    }
  }
  SetColors(m_ColorResource.m_crColor, {RGB(0, 0, 0), RGB(255, 255, 255), RGB(240, 240, 240), RGB(255, 0, 0),
                                        RGB(255, 0, 0), RGB(0, 0, 200), RGB(0, 0, 0), RGB(0, 0, 0),
                                        RGB(233, 233, 233)});
  m_ExpessionResource.m_nNumber = 22;
  m_ExpessionResource.m_crColor = RGB(0, 128, 128);

  Describe(m_TitleResource.m_BackPic, "TITLE_NOR");
  Describe(m_TabResource.m_BackPic, "TAB_BACK");
  Describe(m_TabResource.m_BackPicNew, "TAB_BACK_NEW");
  Describe(m_ButtonResource.m_BackPic, "BUTTON_BACK");
  Describe(m_ButtonResource.m_BackPic1, "BUTTON_BACK1");
  Describe(m_ListResource.m_TitlePic, "LIST_TITLE");
  Describe(m_DialogResource.m_TitlePic, "TITLE_NOR");
  Describe(m_DialogResource.m_LeftFrame, "LEFT_FRAME");
  Describe(m_DialogResource.m_RightFrame, "RIGHT_FRAME");
  Describe(m_DialogResource.m_BottomFrame, "BOTTOM_FRAME");
  ForRanges(kCommUBB, [](int i) { Describe(m_UBBResource.m_Image[i], kUBBItems[i]); });
  return true;
}

bool CIMImageLink::InitPlaceResource(LPCTSTR) {
  for (int i = 0; i < CAFCMainRoomResource::IMG_COUNT; ++i) {
    // Positions without an item are passed over, as LoadSkin shows an error box for a name it
    // cannot find in the skin.
    if (*kMainRoomItems[i]) Describe(m_MainRoomResource.m_Image[i], kMainRoomItems[i]);
  }
  Describe(m_NavigationResource.m_BackPic, "PLACE_NAV_BACK");
  Describe(m_SetModifyResource.m_BackPic, "PLACE_STATIC_BAR");
  for (int i = 0; i < CAFCOutBarResource::IMG_COUNT; ++i) {
    // These pictures share one item and differ by key, the reverse of the main room table, where
    // the item changes and the key stays.
    Describe(m_OutBarResource.m_Image[i], "PLACE_SKINOUTBAR", kOutBarKeys[i]);
  }
  Describe(m_VideoPanelResource.m_BackPic, "VIDEO_PANEL_BACK", "backimgname");
  DescribeVideoShow(m_VideoShowResource, "SkinVideo");
  DescribeVideoShow(m_VideoIMShowResource, "SkinVideoRoom");
  ForRanges(kPlaceUBB, [](int i) { Describe(m_UBBResource.m_Image[i], kUBBItems[i]); });

  // CIMFaceGo::DrawBackFace fills with this colour when it does not stretch, so it paints the
  // skin's value only after this call.
  VernizoGetColor(VernizoGetItem("MAINCOLOR"), "SetColor", &m_MainRoomResource.m_crMainColor);

  char buffer[51];
  int capacity = 50;
  for (auto [table, item] : {std::pair{&m_VideoShowResource, "SkinVideo"},
                             std::pair{&m_VideoIMShowResource, "SkinVideoRoom"}}) {
    HVZITEM handle = VernizoGetItem(item);
    for (int i = 0; i < 6; ++i) {
      char key[8];
      std::snprintf(key, sizeof key, "w%d", i + 1);
      // Cleared for each key: if a read writes nothing, the parser sees an empty text and not the
      // previous rectangle. Keys "w1" to "w6" fill m_rcRect[0] to m_rcRect[5].
      std::memset(buffer, 0, sizeof buffer);
      VernizoGetText(handle, key, buffer, &capacity);
      GetRectFromString(buffer, table->m_rcRect[i]);
    }
    table->m_Font.DeleteObject();
    // A positive height of 12 counts the internal leading in, so these letters come out no larger
    // than those of m_HFont at -12.
    table->m_Font.CreateFont(12, 0, 0, 0, FW_LIGHT, 0, 0, 0, GB2312_CHARSET, 3, 1, 1, 2, kFontFace);
  }
  // The panel's three texts share the buffer without clearing it in between.
  HVZITEM panel = VernizoGetItem("VIDEO_PANEL_BACK");
  VernizoGetText(panel, "videorect", buffer, &capacity);
  GetRectFromString(buffer, m_VideoPanelResource.m_rcVideo);
  VernizoGetText(panel, "audiorect", buffer, &capacity);
  GetRectFromString(buffer, m_VideoPanelResource.m_rcAudio);
  VernizoGetText(panel, "buttonrect", buffer, &capacity);
  GetRectFromString(buffer, m_VideoPanelResource.m_rcButton);
  return true;
}

bool CIMImageLink::InitPlayerResource(LPCTSTR) {
  // Fonts, title colour and button settings equal those of InitCommResource; keeping the two in
  // step makes the result independent of which ran last.
  CreateFonts();
  LoadHandCursor();
  m_TitleResource.m_crTextColor = RGB(255, 255, 255);
  m_ButtonResource.m_bSound = false;
  m_ButtonResource.m_hCursor = nullptr;
  SetColors(m_ButtonResource.m_crColor, {RGB(255, 120, 80), RGB(0, 0, 255), RGB(0, 0, 0), RGB(0, 0, 255),
                                         RGB(0, 64, 128), RGB(230, 230, 230), RGB(128, 128, 128),
                                         RGB(255, 255, 255), RGB(0, 128, 255)});
  m_ButtonResource.m_crTrans = RGB(128, 128, 128);
  Describe(m_ButtonResource.m_BackPic, "BUTTON_BACK");
  Describe(m_ButtonResource.m_BackPic1, "BUTTON_BACK1");
  for (int i : kPlayerUBB) Describe(m_UBBResource.m_Image[i], kUBBItems[i]);
  Describe(m_DialogResource.m_TitlePic, "TITLE_NOR");
  Describe(m_DialogResource.m_LeftFrame, "LEFT_FRAME");
  Describe(m_DialogResource.m_RightFrame, "RIGHT_FRAME");
  Describe(m_DialogResource.m_BottomFrame, "BOTTOM_FRAME");
  // Only this one picture of the video table is described here; its buttons and rectangles come
  // from InitPlaceResource.
  Describe(m_VideoShowResource.m_Avio[CAFCVideoShowResource::IMG_AVIO_BOTTOM_VIEW], "AVIO_BOTTOM_VIEW");
  return true;
}

bool CIMImageLink::DestoryCommResource() {
  // The list mirrors the single Describe calls of InitCommResource; a picture added there but not
  // here would stay loaded after this call.
  for (CIMImage* image : {&m_TitleResource.m_BackPic, &m_TabResource.m_BackPic, &m_TabResource.m_BackPicNew,
                          &m_ButtonResource.m_BackPic, &m_ButtonResource.m_BackPic1, &m_ListResource.m_TitlePic,
                          &m_DialogResource.m_TitlePic, &m_DialogResource.m_LeftFrame,
                          &m_DialogResource.m_RightFrame, &m_DialogResource.m_BottomFrame}) {
    image->SetUnLoadInfo();
  }
  ForRanges(kCommUBB, [](int i) { m_UBBResource.m_Image[i].SetUnLoadInfo(); });
  return true;
}

bool CIMImageLink::DestoryPlaceResource() {
  // Entries that were never described have no item name, and SetUnLoadInfo returns at once for
  // them.
  for (CIMImage& image : m_MainRoomResource.m_Image) image.SetUnLoadInfo();
  m_NavigationResource.m_BackPic.SetUnLoadInfo();
  m_SetModifyResource.m_BackPic.SetUnLoadInfo();
  for (CIMImage& image : m_OutBarResource.m_Image) image.SetUnLoadInfo();
  m_VideoPanelResource.m_BackPic.SetUnLoadInfo();
  for (CAFCVideoShowResource* table : {&m_VideoShowResource, &m_VideoIMShowResource}) {
    for (CIMImage& image : table->m_Button) image.SetUnLoadInfo();
    for (CIMImage& image : table->m_Avio) image.SetUnLoadInfo();
  }
  ForRanges(kPlaceUBB, [](int i) { m_UBBResource.m_Image[i].SetUnLoadInfo(); });
  return true;
}

bool CIMImageLink::DestoryPlayerResource() {
  // The button, title and frame pictures are the same objects that InitCommResource fills, so this
  // call empties them for the common set as well.
  m_ButtonResource.m_BackPic.SetUnLoadInfo();
  m_ButtonResource.m_BackPic1.SetUnLoadInfo();
  for (int i : kPlayerUBB) m_UBBResource.m_Image[i].SetUnLoadInfo();
  m_DialogResource.m_TitlePic.SetUnLoadInfo();
  m_DialogResource.m_LeftFrame.SetUnLoadInfo();
  m_DialogResource.m_RightFrame.SetUnLoadInfo();
  m_DialogResource.m_BottomFrame.SetUnLoadInfo();
  // InitPlaceResource describes this picture too, and after this call it is gone from that set as
  // well.
  m_VideoShowResource.m_Avio[CAFCVideoShowResource::IMG_AVIO_BOTTOM_VIEW].SetUnLoadInfo();
  return true;
}
