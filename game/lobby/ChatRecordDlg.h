// The chat record viewer: a small window below the friend chat window that
// shows the chat's text history in a read-only rich edit with faces. The
// owner writes its own screen rectangle into m_rcOwner, creates the window
// from template 164 and hands it the history text.
//
// Also the folder of the lobby's chat skin, shared by the friend chat window.
// UI thread.
#pragma once

#include <memory>
#include <string>

#include "game/lobby/FaceRichEditCtrl.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"

constexpr UINT IDD_CHAT_RECORD = 164;
constexpr int IDC_CHAT_RECORD_TEXT = 1078;

// "Lobby/Skins/<[DefaultSkin] Name of Lobby/Skins/Skin.ini>/ChatDlg/", or
// "lobby/Skins/Skin0/ChatDlg/" when the name is missing or empty.
std::string LobbyChatSkinFolder();

class CChatRecordDlg : public CDialog {
 public:
  explicit CChatRecordDlg(CWnd* pParent = nullptr);
  ~CChatRecordDlg() override;

  // Shows `text` (NUL-terminated) in black in place of what was shown, and
  // frees it.
  void ShowRecordText(std::unique_ptr<char[]> text);

  // The owner's rectangle in screen coordinates, written before creation.
  CRect m_rcOwner;
  CFaceRichEditCtrl m_richRecord;
  std::string m_strSkinFolder;
  CFont m_font;
  CSkinScrollBar m_scrollBar;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  QWidget* CreateWidget(QWidget* parent) override;
};
