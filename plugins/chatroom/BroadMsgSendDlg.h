// The broadcast composer "发送小喇叭": a short coloured text that the room
// servers deliver to the broadcast panes of every room. The member picks a
// size (9 to 14 points) and one of sixteen colours, which are remembered per
// room in the room's settings record, and sends at most 100 bytes through
// the room window's connection. One composer for the whole plug-in: opening
// it again only brings it forward, even from another room.
// Modeless on the desktop; lives on the UI thread and deletes itself once
// its window is gone.
#pragma once

#include <string>

#include "client/chatui/controls/RichEditCtrlEx.h"
#include "libs/uicontrols/LoadFileBmp.h"
#include "platform/ui/Controls.h"
#include "plugins/chatroom/ColorPickerCB.h"
#include "plugins/chatroom/IRoomWindow.h"

namespace IMPTPChat {

constexpr UINT IDD_BROADMSG_SEND = 2002;
constexpr UINT IDC_BROADMSG_COLOR = 2023;
constexpr UINT IDC_BROADMSG_SIZE = 2029;
constexpr UINT IDC_BROADMSG_TEXT = 2028;
constexpr UINT IDC_BROADMSG_REMAIN = 2031;
constexpr UINT IDC_BROADMSG_SEND = 2020;
constexpr UINT IDC_BROADMSG_MOOD = 2019;
constexpr UINT IDC_BROADMSG_ROOMLINK = 2030;
constexpr UINT IDI_BROADMSG = 8232;
constexpr int BROADMSG_MAX_BYTES = 100;

// The short brand name the plug-in's captions use.
std::string GetBrandName();

// The composer's text field: its text with "<" and ">" escaped, and an edit
// menu without the font item.
class CBoradMsgRichEditCtrl : public ::CRichEditCtrlEx {
 public:
  CBoradMsgRichEditCtrl();
  CString GetEscapedText() const;

 private:
  BOOL OnRightButton(NMHDR* hdr, LRESULT* result);
};

class CBroadMsgSendDlg : public CLoadFileBmp {
 public:
  // Opens the composer for the room, or brings the open one forward.
  static CBroadMsgSendDlg* OpenBroadcastDialog(DWORD myUin, DWORD roomId, const std::string& nickname, int roomType,
                                               IRoomWindow* room);
  // The open composer, null when none.
  static CBroadMsgSendDlg* Instance();
  // Closes the open composer, if any.
  static void DestroyInstance();

  // ---- Handlers (public so tests can drive them) ----
  void OnSend();
  void OnSizeChanged();
  LRESULT OnColorChanged(WPARAM, LPARAM);
  void OnTextChanged();
  void ApplyComposeFormat();

  CColorPickerCB m_Colors;
  CComboBox* m_pSizes = nullptr;
  CBoradMsgRichEditCtrl m_Text;

  DWORD m_dwMyUin = 0;
  std::string m_strNickname;
  DWORD m_dwRoomId = 0;
  int m_nRoomType = 0;
  HWND m_hRoomWnd = nullptr;
  CHARFORMAT m_cf{};

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  void PostNcDestroy() override;

 private:
  CBroadMsgSendDlg();
  ~CBroadMsgSendDlg() override;
  void ShowRemaining();
  void StoreChoice(bool size, bool colour);
  COLORREF SelectedColour() const;
  int SelectedSize() const;

  HICON m_hComposerIcon = nullptr;  // big and small icon, the dialog's own
};

}  // namespace IMPTPChat
