// The room's emoticon picker and custom emoticon manager: the chat controls'
// picker and manager opened with the room's own command ids, messages,
// dialog and texts. Both find the user's emoticons through the host.
// UI thread; each window deletes itself when it closes.
#pragma once

#include "client/chatui/controls/ExpressManaDlg.h"
#include "client/chatui/controls/QVImageSelector.h"

namespace IMPTPChat {

// The manager's dialog, its controls and its texts.
constexpr UINT IDD_ROOM_EXPRESSMANA = 8244;
constexpr UINT IDC_ROOM_EXPRESS_LIST = 367;
constexpr UINT IDC_ROOM_EXPRESS_DELETE = 368;
constexpr UINT IDC_ROOM_EXPRESS_ADD = 369;
constexpr UINT IDC_ROOM_EXPRESS_HELP = 374;
constexpr UINT IDS_ROOM_EXPRESS_ADDFAILED = 8246;
constexpr UINT IDS_ROOM_EXPRESS_ALREADY = 8247;
constexpr UINT IDS_ROOM_EXPRESS_ADDED = 8248;
constexpr UINT IDS_ROOM_EXPRESS_TOOLARGE = 8256;

// The ids the room's picker and manager use.
ImageSelectorIds RoomPickerIds();
ExpressManaIds RoomManagerIds();

// Opens the picker at the screen point (x, y) with the room's 15 columns;
// its choices go to `owner`.
QVImageSelector* OpenRoomEmotionPicker(CImageList* images, int x, int y, CWnd* owner);
// Opens a new manager on the desktop.
CExpressManaDlg* OpenRoomEmotionManager(CWnd* owner);

// The format bar's button texts and the manager's texts, registered in the
// plug-in's table once.
void RegisterRoomInputStrings();

}  // namespace IMPTPChat
