// The shared skin pictures, colours, fonts, brushes and cursors that every
// window of the IM side paints with. The client fills them from the skin at
// start-up (after Vernizo has loaded it) and empties them at exit; the
// plug-ins read them directly. Static records, constructed when Widgetry is
// loaded. UI thread only.
#pragma once

#include <string>

#include "libs/uicontrols/IMImage.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Geometry.h"
#include "platform/wintypes.h"

// Picture lists: X(NAME) is an image of the skin item NAME, N(NAME) a place
// that is constructed but never described. Each table names its pictures by
// position as IMG_<NAME>.
#define IM_MAINROOM_IMAGES(X, N)                                                                                   \
  N(NONE_0) X(VIEW_BOTTOM) X(PLACE_VIEW_BOTTOM) X(PLACE_LIST_BAR_TOP) X(PLACE_OWNER_BAR) X(LOGIN_BACK) X(REG_BACK) \
  X(REG_BACK1) N(NONE_8) N(NONE_9) X(SEARCH_BACK) X(ROOM_TITLE) X(ROOM_FRAME) X(ROOM_FRAME_2)                    \
  X(ROOM_FRAME_MIDDLE) X(ROOM_FRAME_MIDDLE1) X(SEND_TITLE_BAR) X(SEARCH_WIZDT) X(SEARCH_WIZROW) X(SCREENCUT_BACK) \
  X(ROOM_ADV_MSG) X(ROOM_UINT_FRAME) X(GIFT_SHOW_FRAME) X(ROOM_UNIT_MANAFRAME) X(MUSIC_ROOMPLAYER)                \
  X(ROOM_AVSET_DLG) X(TIP_MAIN_WINDOW) X(TIP_BT_CLOSE) X(TIP_BT_SHOW) X(PLACE_MEDIA_SKIN) X(ROOM_TAB) X(NEW_SYS)

#define IM_UBB_IMAGES(X, N)                                                                                        \
  X(BUTTON_MIN) X(BUTTON_CLOSE) X(BUTTON_MAX) X(BUTTON_RES) X(RADIO_BACK) X(ROOM_BT_SPEAK0) X(ROOM_BT_SPEAK1)      \
  X(ROOM_BT_MIC0) X(ROOM_BT_MIC1) X(BUTTON_SCREENCUT) X(BUTTON_SCREENQUIT) X(ROOM_BT_SWITCH0) X(ROOM_BT_SWITCH1)   \
  X(BT_VISITORMODIY) N(NONE_14) X(PLACE_BUTTON_FIND) X(PLACE_BUTTON_FRIEND) X(PLACE_BUTTON_GAME)                   \
  X(BUTTON_FINDGAMEROOM) X(PLACE_BUTTON_MINIROOM) X(PLACE_SELECT) X(PLACE_BUTTON_MENU) X(PLACE_BUTTON_MESSAGE)     \
  X(SEND_UINT1) X(SEND_UINT2) X(SEND_UINT3) X(SEARCH_WIZ_BT) N(NONE_27) X(PLACE_LIST_BUTTON) X(PLACE_UINT_BAR)     \
  X(PLACE_UINT_BAR2) X(PAGE_UP) X(PAGE_DOWN) X(EXP_MANA) X(LOGON_BT_DELBK) X(LOGON_BT_DELBK1) X(LOGON_BT_REG)      \
  N(NONE_37) X(BUTTON_BL_MYVIDEO) X(BUTTON_MR_BUY) X(BUTTON_MR_FIND) X(MENU_BK) X(MENU_SPAC) X(MENU_BT_STAT2)      \
  X(MENU_BT_STAT1) X(MENU_BT_CUSER) X(MENU_BT_EXIT) X(MENU_BT_ACTIVITY) X(MEDIA_CBAR_BACK) X(MEDIA_CBAR_PLAY)       \
  X(MEDIA_CBAR_STOP) X(MEDIA_CBAR_PAUSE) X(MEDIA_CBAR_NEXT) X(MEDIA_CBAR_PRE) X(MEDIA_CBAR_MUSICMANA)              \
  X(MEDIA_BTN_MAX) X(MEDIA_BTN_MIN) X(MEDIA_BTN_FULL) X(MUSICPLAY_PLAY) X(MUSICPLAY_STOP) X(MUSICPLAY_FOR)         \
  X(MUSICPLAY_BACK) X(MUSICPLAY_LIST) X(MUSICPLAY_PAS) X(ROOMMINI_AUDIOSTOP) X(ROOMMINI_AUDIOPLAY)                 \
  X(ROOMMINI_MEET) X(ROOMMINI_AUDIOSTOP1) X(ROOMMINI_AUDIOPLAY1) X(ROOMMINI_MEET1) X(LARGEBUTTON) X(BT_TENMANA)    \
  X(BT_TENGIFT) X(BUTTON_SEND) X(BUTTON_SENDSTYLE) X(BUTTON_GETMIC) X(GIVEUPMICLIST) X(GIVEUPMIC)                  \
  X(BTN_GETMICLIST) X(NET_STATE) X(MIC_STATE) X(VIDEO_STATE) X(LEVEL_IMAGE) X(BT_BUYMONEY) X(Mic_Get) X(Mic_Drop)  \
  X(Mic_Droplist)

#define IM_OUTBAR_KEYS(X, N)                                                                                 \
  X(SelectedFolder) X(NormalFolder) X(PressedUpArrowButton) X(UpArrowButton) X(PressedDownArrowButton)       \
  X(DownArrowButton) X(BackImg)

#define IM_IMAGE_ENUM(name) IMG_##name,

struct CAFCTitleResource {
  CIMImage m_BackPic;  // TITLE_NOR
  COLORREF m_crTextColor = 0;
};

struct CAFCTabResource {
  CIMImage m_BackPic;     // TAB_BACK
  CIMImage m_BackPicNew;  // TAB_BACK_NEW
  CIMImage m_Spare[3];
  COLORREF m_crColor[5] = {};
};

struct CAFCButtonResource {
  bool m_bSound = false;  // hover sound
  HCURSOR m_hCursor = nullptr;
  COLORREF m_crColor[9] = {};  // the colour button's nine colours
  COLORREF m_crTrans = 0;      // transparent colour of button pictures
  CIMImage m_BackPic;          // BUTTON_BACK
  CIMImage m_BackPic1;         // BUTTON_BACK1
};

struct CAFCListResource {
  CIMImage m_TitlePic;  // LIST_TITLE
  COLORREF m_crColor[11] = {};
};

struct CAFCDialogResource {
  CBrush m_BackBrush;
  COLORREF m_crControlText = 0;
  COLORREF m_crControlBack = 0;
  CIMImage m_TitlePic;     // TITLE_NOR
  CIMImage m_LeftFrame;    // LEFT_FRAME
  CIMImage m_RightFrame;   // RIGHT_FRAME
  CIMImage m_BottomFrame;  // BOTTOM_FRAME
  COLORREF m_crColor[3] = {};
};

struct CAFCEditResource {
  CBrush m_Brush[3];
  COLORREF m_crColor[6] = {};
};

struct CAFCSplitResource {
  HCURSOR m_hCursor[3] = {};  // horizontal move, vertical move, not allowed
};

struct CAFCColorResource {
  COLORREF m_crColor[9] = {};
};

struct CAFCExpessionResource {
  int m_nNumber = 0;
  COLORREF m_crColor = 0;
};

struct CAFCMainRoomResource {
  enum : int { IM_MAINROOM_IMAGES(IM_IMAGE_ENUM, IM_IMAGE_ENUM) IMG_COUNT };
  COLORREF m_crMainColor = 0;  // MAINCOLOR of the skin
  CIMImage m_Image[IMG_COUNT];
};

struct CAFCNavigationResource {
  CIMImage m_BackPic;  // PLACE_NAV_BACK
};

struct CAFCSetModifyResource {
  CIMImage m_BackPic;  // PLACE_STATIC_BAR
};

struct CAFCOutBarResource {
  enum : int { IM_OUTBAR_KEYS(IM_IMAGE_ENUM, IM_IMAGE_ENUM) IMG_COUNT };
  CIMImage m_Image[IMG_COUNT];  // keys of PLACE_SKINOUTBAR
};

struct CAFCUBBResource {
  enum : int { IM_UBB_IMAGES(IM_IMAGE_ENUM, IM_IMAGE_ENUM) IMG_COUNT };
  CIMImage m_Image[IMG_COUNT];
};

struct CAFCVideoShowResource {
  enum : int { IMG_AVIO_BTN_SPK0, IMG_AVIO_BTN_SPK1, IMG_AVIO_BTN_MIC0, IMG_AVIO_BTN_MIC1, IMG_AVIO_BOTTOM_VIEW,
               IMG_AVIO_COUNT };
  CIMImage m_Button[9];  // keys b1 to b9 of the table's item
  CRect m_rcRect[6];     // keys w1 to w6 of the table's item
  CFont m_Font;
  CIMImage m_Avio[IMG_AVIO_COUNT];
};

struct IMVideoPanelResource {
  CIMImage m_BackPic;  // VIDEO_PANEL_BACK:backimgname
  CRect m_rcVideo;     // videorect
  CRect m_rcAudio;     // audiorect
  CRect m_rcButton;    // buttonrect
};

class CIMImageLink {
 public:
  CIMImageLink& operator=(const CIMImageLink&) { return *this; }

  // Each returns true; the text is not used.
  static bool InitCommResource(LPCTSTR text);
  static bool InitPlaceResource(LPCTSTR text);
  static bool InitPlayerResource(LPCTSTR text);
  // Let go of the pictures the matching initialisation described; fonts,
  // brushes and cursors stay.
  static bool DestoryCommResource();
  static bool DestoryPlaceResource();
  static bool DestoryPlayerResource();

  static bool m_bAutoLock;
  static CFont m_VFont;
  static CFont m_HFont;
  static HCURSOR m_hHandCursor;
  static CAFCTitleResource m_TitleResource;
  static CAFCTabResource m_TabResource;
  static CAFCButtonResource m_ButtonResource;
  static CAFCListResource m_ListResource;
  static CAFCDialogResource m_DialogResource;
  static CAFCEditResource m_EditResource;
  static CAFCSplitResource m_SplitResource;
  static CAFCColorResource m_ColorResource;
  static CAFCExpessionResource m_ExpessionResource;
  static CAFCMainRoomResource m_MainRoomResource;
  static CAFCNavigationResource m_NavigationResource;
  static CAFCSetModifyResource m_SetModifyResource;
  static CAFCOutBarResource m_OutBarResource;
  static CAFCUBBResource m_UBBResource;
  static CAFCVideoShowResource m_VideoShowResource;
  static CAFCVideoShowResource m_VideoIMShowResource;
  static IMVideoPanelResource m_VideoPanelResource;

  // Item names of the tables' pictures by position; empty where a place has
  // no item.
  static const char* const kMainRoomItems[CAFCMainRoomResource::IMG_COUNT];
  static const char* const kUBBItems[CAFCUBBResource::IMG_COUNT];
  static const char* const kOutBarKeys[CAFCOutBarResource::IMG_COUNT];

 private:
  friend struct CIMImageLinkProbe;  // tests reach the rectangle text reader

  // Four decimal numbers separated by commas: left, top, right, bottom. A
  // member whose comma is missing keeps its value; bottom is always set.
  static void GetRectFromString(LPCTSTR text, CRect& rect);
};
