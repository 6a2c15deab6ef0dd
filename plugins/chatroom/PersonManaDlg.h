// The personal settings of one room: CPersonManaDlg, a modal container of
// two pages, CPersonMediaDlg ("基本设置": how video slots look, media blocked
// in public and private chat, members entering and leaving announced) and
// CPersonMsgDlg ("消息设置": which room messages arrive, public media
// notices). Values live in the room's settings record of the plug-in object
// and, for the enter/leave announcements, in the room window. "修改" saves
// the page shown at that moment only, over a record read afresh.
//
//   IMPTPChat::CPersonManaDlg dlg(roomWindow);  // CWnd* of an IRoomWindow
//   dlg.DoModal();
//
// Also CPasswordDlg, the room password prompt:
//   IMPTPChat::CPasswordDlg dlg(parent);
//   dlg.m_strCaption = "...";                   // optional
//   if (dlg.DoModal() == IDOK) use(dlg.m_strPassword);
// UI thread; the caller owns the objects, the container its pages.
#pragma once

#include <memory>

#include "include/hostadd/IMOptionDlg.h"
#include "libs/uicontrols/BitmapButton.h"
#include "platform/ui/Controls.h"
#include "plugins/chatroom/MyDlg.h"
#include "plugins/chatroom/RoomSettingsRecord.h"

namespace IMPTPChat {

class IRoomWindow;

constexpr UINT IDD_PERSON_MANAGE = 8216;
constexpr UINT IDD_PERSON_MEDIA = 8226;
constexpr UINT IDD_PERSON_MSG = 8231;
constexpr UINT IDD_ROOM_PASSWORD = 8077;

// Container.
constexpr int IDC_PERSON_HEADER = 203;
constexpr int IDC_PERSON_MEDIA_PAGE = 338;
constexpr int IDC_PERSON_MSG_PAGE = 347;
constexpr int IDC_PERSON_AREA = 198;
constexpr int IDC_PERSON_CAPTION = 202;
// Media page.
constexpr int IDC_SHOW_VIDEO = 246;
constexpr int IDC_SHOW_PICTURE = 215;
constexpr int IDC_BLOCK_PUBLIC_MEDIA = 341;
constexpr int IDC_BLOCK_PRIVATE_MEDIA = 342;
constexpr int IDC_ENTER_LEAVE = 543;
// Message page: the old group (hidden) and the one in use.
constexpr int IDC_OLD_MSG_BOX = 393;
constexpr int IDC_MSG_BOX = 392;
constexpr int IDC_MSG_ALL = 347;
constexpr int IDC_MSG_TO_ME = 315;
constexpr int IDC_MSG_NONE = 349;
constexpr int IDC_MSG_TO_ME_AND_ALL = 218;
constexpr int IDC_MEDIA_NOTICE_BOX = 549;
constexpr int IDC_NO_MEDIA_NOTICE = 354;
// Password prompt.
constexpr int IDC_ROOM_PASSWORD = 214;

class CPersonMediaDlg : public IMOptionDlg {
 public:
  CPersonMediaDlg();
  static void RegisterTemplate();

  IRoomWindow* m_pRoom = nullptr;
  DWORD m_dwRoomId = 0;
  int m_nShowMode = 0;  // 0: video output (246), 1: pictures (215)
  int m_bBlockPublic = 0;
  int m_bBlockPrivate = 0;
  int m_bEnterLeave = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};

class CPersonMsgDlg : public IMOptionDlg {
 public:
  CPersonMsgDlg();
  static void RegisterTemplate();

  int m_nMsgMode = 0;  // 0 all, 1 to me, 2 none, 3 to me and to everyone
  int m_bNoMediaNotice = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};

class CPersonManaDlg : public CMyDlg {
 public:
  explicit CPersonManaDlg(CWnd* pRoomWnd);
  ~CPersonManaDlg() override;
  static void RegisterTemplate();

  // The page shown, -1 before the first.
  int CurrentPage() const { return m_nCurPage; }
  CPersonMediaDlg& MediaPage() { return m_MediaPage; }
  CPersonMsgDlg& MsgPage() { return m_MsgPage; }
  void ShowPage(int page);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnClose() override;
  void OnDestroy() override;
  void OnPaint() override;

 private:
  struct Page {
    IMOptionDlg* dlg;
    UINT templateId;
    const char* caption;
  };
  void OnMediaPage();
  void OnMsgPage();
  IRoomWindow* Room() const;
  RoomSettingsRecord ReadRecord() const;
  void SaveRecord(const RoomSettingsRecord& record) const;

  CWnd* m_pRoomWnd;
  DWORD m_dwRoomId = 0;
  CPersonMediaDlg m_MediaPage;
  CPersonMsgDlg m_MsgPage;
  Page m_Pages[2];
  int m_nCurPage = -1;
  CRect m_rcArea;
  CStatic m_Caption;
  CNormalBitmapButtonEx m_btHeader, m_btMedia, m_btMsg;
  CButton m_btOK, m_btExit;
};

class CPasswordDlg : public CMyDlg {
 public:
  explicit CPasswordDlg(CWnd* pParent = nullptr);
  ~CPasswordDlg() override;
  static void RegisterTemplate();

  CString m_strPassword;
  CString m_strCaption;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};

}  // namespace IMPTPChat
