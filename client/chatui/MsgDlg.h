// CMsgDlg: the client's skinned notice box. A caption, a text, one or two
// buttons ("确定", "确定"/"取消" or "是(&Y)"/"否(&N)" by the message-box style
// bits), an optional red underlined link and the warning sound. Modeless and
// owned by no one: callers create it with new and forget it; any of its two
// buttons (and Enter, Escape) closes it and the object deletes itself once its
// window is gone. Nothing is reported back. UI thread only.
//
// It stands on the client's dialog base, so it is part of the client's
// library (the main window creates it); the sound is a given file found by
// the platform's lookup, the data root first, then the program folder, which
// needs no host services (the main window shows notices before they exist).
#pragma once

#include "client/chatui/controls/TransparentStatic.h"
#include "client/dialogs/MyDlg.h"
#include "libs/uicontrols/BitmapButton.h"

class CMsgDlg : public talvo::CMyDlg {
 public:
  static constexpr UINT IDD = 154;
  static constexpr UINT IDC_MSG_ICON = 948;
  static constexpr UINT IDC_MSG_TEXT = 990;
  static constexpr UINT IDC_MSG_LINK = 1303;
  static constexpr UINT IDI_MSG = 128;
  static constexpr const char* kSoundFile = "sound\\Warning.wav";

  // Creates the window at once, always with the desktop as parent (the box
  // outlives whatever window asked for it). Texts are GBK; null is empty.
  CMsgDlg(LPCTSTR caption, LPCTSTR text, UINT style, LPCTSTR linkCaption, LPCTSTR linkTarget,
          CWnd* parent = nullptr);
  ~CMsgDlg() override;

  // How many notice boxes exist (their objects), for the tests of their
  // self-deletion.
  static int LiveCount();
  // Puts template 154 into the program's table (done by each construction).
  static void RegisterTemplate();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

 private:
  void OnLink();

  CString m_strCaption;
  CString m_strText;
  UINT m_nStyle;
  CString m_strLinkCaption;
  CString m_strLinkTarget;
  CString m_strSoundPath = kSoundFile;
  HICON m_hOwnIcon = nullptr;  // icon 128, owned

  CTransparentStatic m_icon;
  CTransparentStatic m_text;
  CNormalBitmapButtonEx m_btOK;
  CNormalBitmapButtonEx m_btCancel;
  CNormalBitmapButtonEx m_btLink;
};
