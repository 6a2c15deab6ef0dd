/*
 * Opens the chat controls' emoticon picker and custom emoticon manager for the room. Both open
 * functions first see to it that an emoticon source is installed, then build the window with a set
 * of ids; the manager's set carries its message texts too. Those texts are looked up by id in the
 * plug-in's string table, which is filled on first use, with a built-in wording behind each.
 */
#include "plugins/chatroom/RoomPicker.h"

#include <mutex>

#include "client/chatui/controls/Emotions.h"
#include "client/chatui/controls/RichEditCtrlEx.h"
#include "client/core/Records.h"
#include "include/hostadd/IMBase.h"
#include "platform/ui/Resources.h"
#include "plugins/chatroom/MsgEdit.h"
#include "plugins/chatroom/SallivoStrings.h"

namespace IMPTPChat {

namespace {

// The chat controls ask this for the user's emoticons: inside the plug-in
// they come from the host.
class HostEmotions : public IChatEmotionSource {
 public:
  CImageList* GetEmotionImageList() override {
    IMBase* host = IMBase::GetIMInstance();
    return host ? host->GetEmotionImageList() : nullptr;
  }
  std::vector<CustomEmotionInfo> GetCustomEmotionList() override {
    std::vector<CustomEmotionInfo> out;
    IMBase* host = IMBase::GetIMInstance();
    if (!host) return out;
    // The records from the host are owned here: each is copied into a CustomEmotionInfo and then
    // deleted. A null entry is skipped, and deleting it does nothing.
    for (NuqUserExpress* record : host->GetCustomEmotionList()) {
      if (record) out.push_back({record->id, record->shortcut, record->file});
      delete record;
    }
    return out;
  }
  bool GetRootFolder(std::string* folder) override {
    IMBase* host = IMBase::GetIMInstance();
    // False when there is no host, no place for the answer, or the host itself answers false.
    return host && folder && host->GetConfigString("ROOTDIR", folder);
  }
};

void UseHostEmotions() {
  // Static because only its address is handed over, and the picker and manager outlive this call.
  static HostEmotions source;
  // The client's own source serves as well where it is installed.
  if (!GetChatEmotionSource()) SetChatEmotionSource(&source);
}

std::string Text(UINT id, const char* fallback) {
  // The table must be filled before the lookup, so no caller has to remember to register first.
  RegisterRoomInputStrings();
  const std::string text = LoadSallivoString(id);
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace

void RegisterRoomInputStrings() {
  static std::once_flag once;
  // Each text lookup comes through here, so the table is filled the first time and later calls do
  // nothing.
  std::call_once(once, [] {
    struct Entry {
      UINT id;
      const char* text;
    };
    static const Entry kStrings[] = {
        {ID_ROOMBAR_FONT, "字体"},         {ID_ROOMBAR_EMOTION, "表情"},
        {ID_ROOMBAR_MEDIA, "媒体"},        {ID_ROOMBAR_SCREENCOPY, "屏幕拷贝"},
        {ID_ROOMBAR_CONTACTINFO, "好友资料"}, {ID_ROOMBAR_ADDFRIEND, "加为好友"},
        {ID_ROOMBAR_KICKOUT, "踢出本房间"}, {ID_ROOMBAR_LOCKUSER, "锁定用户"},
        {ID_ROOMBAR_TRUMPET, "发送小喇叭"}, {IDS_ROOM_EXPRESS_ADDFAILED, "添加表情失败!"},
        {IDS_ROOM_EXPRESS_ALREADY, "已经添加过此表情!"}, {IDS_ROOM_EXPRESS_ADDED, "添加表情完成"},
        {IDS_ROOM_EXPRESS_TOOLARGE, "所要添加的表情文件太大,添加不成功!"},
    };
    for (const Entry& e : kStrings) plat::ui::RegisterString(SallivoModule(), e.id, e.text);
  });
}

ImageSelectorIds RoomPickerIds() {
  ImageSelectorIds ids;
  ids.pageUp = ID_ROOMPICKER_PAGEUP;
  ids.pageDown = ID_ROOMPICKER_PAGEDOWN;
  ids.manager = ID_ROOMPICKER_MANAGER;
  // The two spare buttons of the client's picker have no room counterpart:
  // ids no control carries.
  ids.reserved1 = 20004;
  ids.reserved2 = 20005;
  ids.preview = IDC_ROOMPICKER_PREVIEW;
  ids.customMessage = WM_ROOM_INSERTCUSTOMFACE;
  ids.managerMessage = WM_ROOM_OPENFACEMANAGER;
  ids.reserved1Message = WM_ROOM_PICKERRESERVED1;
  ids.reserved2Message = WM_ROOM_PICKERRESERVED2;
  return ids;
}

ExpressManaIds RoomManagerIds() {
  ExpressManaIds ids;
  ids.dialog = IDD_ROOM_EXPRESSMANA;
  ids.list = IDC_ROOM_EXPRESS_LIST;
  ids.add = IDC_ROOM_EXPRESS_ADD;
  ids.del = IDC_ROOM_EXPRESS_DELETE;
  ids.help = IDC_ROOM_EXPRESS_HELP;
  ids.addFailed = Text(IDS_ROOM_EXPRESS_ADDFAILED, "添加表情失败!");
  ids.alreadyAdded = Text(IDS_ROOM_EXPRESS_ALREADY, "已经添加过此表情!");
  ids.added = Text(IDS_ROOM_EXPRESS_ADDED, "添加表情完成");
  ids.tooLarge = Text(IDS_ROOM_EXPRESS_TOOLARGE, "所要添加的表情文件太大,添加不成功!");
  return ids;
}

QVImageSelector* OpenRoomEmotionPicker(CImageList* images, int x, int y, CWnd* owner) {
  UseHostEmotions();
  return new QVImageSelector(images, EmotionNames, x, y, ROOMPICKER_COLUMNS, owner, RoomPickerIds());
}

CExpressManaDlg* OpenRoomEmotionManager(CWnd* owner) {
  UseHostEmotions();
  return new CExpressManaDlg(owner, RoomManagerIds());
}

}  // namespace IMPTPChat
