// CMenuWnd: the main menu, a small skinned pop-up window with one picture
// button per item. Clicking an item hides the menu and sends the item's
// message to the main window; losing the focus to anything but its own
// buttons hides it. Above the left column it lists the plug-ins' entries,
// each with the plug-in's caption and picture; clicking one sends the
// main window the entry's command (62000 + its index). The window grows
// taller when they need more room than the column leaves. The main window makes it hidden at start-up, places and
// shows it (ShowMainMenu, ShowMainMenuAtCursor) and deletes it when it goes.
// UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "client/core/Customface.h"
#include "libs/uicontrols/BitmapButton.h"
#include "platform/ui/String.h"
#include "platform/ui/Wnd.h"

class CImageList;
class CMainRoomEx;

class CMenuWnd : public CWnd {
 public:
  static constexpr int kWidth = 188;
  static constexpr int kHeight = 260;
  static constexpr COLORREF kFillColour = 0xD07C42;
  static constexpr COLORREF kTextColour = 0x8C3C03;
  static constexpr int kItemCount = 10;

  // One item: its button id, caption and the message the owner gets.
  struct Item {
    UINT id;
    const char* caption;
    UINT message;
  };
  static const Item kItems[kItemCount];

  // Makes the (hidden) window at once, owned by the main window.
  explicit CMenuWnd(CMainRoomEx* owner);
  ~CMenuWnd() override;

  void SetOwnerInfo(int face, const CString& nick, DWORD uin, Customface customFace);

  // The message of the button `id`, 0 for none (1504 has one, but no button).
  static UINT MessageOf(UINT id);
  CNormalBitmapButtonEx* Button(UINT id);
  const CString& Nick() const { return m_strNick; }

  // Lists the plug-ins' entries: caption i with picture i of `images`,
  // command 62000 + i; replaces those listed before.
  void SetPluginItems(const std::vector<CString>& captions, CImageList& images);
  size_t PluginItemCount() const { return m_PluginButtons.size(); }
  CNormalBitmapButtonEx* PluginButton(size_t index);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  int OnCreate() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnKillFocus(CWnd* pNewWnd) override;

 private:
  // Sizes and places every button from the skin's picture sizes, and sizes
  // the window for the plug-ins' entries.
  void LayOutButtons();
  // How much taller than its usual height the plug-ins' entries make it.
  int ExtraHeight() const;

  CMainRoomEx* m_pOwner;
  int m_nFace = 0;
  CString m_strNick;
  DWORD m_dwUin = 0;
  CNormalBitmapButtonEx m_Buttons[kItemCount];
  std::vector<std::unique_ptr<CNormalBitmapButtonEx>> m_PluginButtons;
  Customface m_CustomFace;
};
