// Three more controls: the extended combo box (items with pictures from an
// image list), the check list box (a list box whose entries carry a check
// box) and the hot-key control (shows and takes a key combination). Each
// works both made by the kit from a template ("ComboBoxEx32",
// "msctls_hotkey32") and subclassed over a template's control. UI thread.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/ListViews.h"

class QLineEdit;
class QListWidget;

#define CBEIF_TEXT 0x00000001
#define CBEIF_IMAGE 0x00000002
#define CBEIF_SELECTEDIMAGE 0x00000004
#define CBEIF_OVERLAY 0x00000008
#define CBEIF_INDENT 0x00000010
#define CBEIF_LPARAM 0x00000020

struct COMBOBOXEXITEM {
  UINT mask = 0;
  INT_PTR iItem = 0;  // -1 appends
  LPSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = -1;
  int iSelectedImage = -1;
  int iOverlay = 0;
  int iIndent = 0;
  LPARAM lParam = 0;
};
typedef COMBOBOXEXITEM* PCOMBOBOXEXITEM;

class CComboBoxEx : public CComboBox {
 public:
  // The picture of each item comes from this list (not owned).
  CImageList* SetImageList(CImageList* pImageList);
  CImageList* GetImageList() const { return m_images; }
  // The new item's index, -1 on failure.
  int InsertItem(const COMBOBOXEXITEM* pCBItem);
  int DeleteItem(int iIndex);
  // Fills the fields the mask asks for; FALSE for a bad index.
  BOOL GetItem(COMBOBOXEXITEM* pCBItem) const;
  BOOL SetItem(const COMBOBOXEXITEM* pCBItem);

 private:
  void Refresh(int index);
  CImageList* m_images = nullptr;
};

// Notification (WM_COMMAND code) when the user ticks or clears an entry.
#define CLBN_CHKCHANGE 40

class CCheckListBox : public CListBox {
 public:
  // BS_CHECKBOX or BS_AUTOCHECKBOX (both tick on a click), BS_AUTO3STATE.
  void SetCheckStyle(UINT nStyle) { m_checkStyle = nStyle; }
  UINT GetCheckStyle() const { return m_checkStyle; }
  // 0 clear, 1 ticked, 2 undetermined; -1 / LB_ERR for a bad index.
  void SetCheck(int nIndex, int nCheck);
  int GetCheck(int nIndex) const;
  void Enable(int nIndex, BOOL bEnabled = TRUE);
  BOOL IsEnabled(int nIndex) const;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void PreSubclassWindow() override;

 private:
  void Arm(QListWidget* list);
  UINT m_checkStyle = BS_AUTOCHECKBOX;
  bool m_setting = false;
};

#define HOTKEYF_SHIFT 0x01
#define HOTKEYF_CONTROL 0x02
#define HOTKEYF_ALT 0x04
#define HOTKEYF_EXT 0x08

class CHotKeyCtrl : public CWnd {
 public:
  void SetHotKey(WORD wVirtualKeyCode, WORD wModifiers);
  // Low byte the virtual key, next byte the HOTKEYF_ modifiers.
  DWORD GetHotKey() const;
  void GetHotKey(WORD& wVirtualKeyCode, WORD& wModifiers) const;
  // The text the control shows, "Ctrl + Alt + A" ("无" for none).
  CString GetHotKeyName() const;
  static CString GetKeyName(UINT vk, BOOL fExtended);
  void SetRules(WORD, WORD) {}

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void PreSubclassWindow() override;
  QString WidgetText() const override;
  void SetWidgetText(const QString&) override {}

 private:
  QLineEdit* Edit() const;
  void Show();
  // A key pressed in the control; true when it became the hot key.
  bool TakeKey(int qtKey, Qt::KeyboardModifiers mods);
  WORD m_vk = 0;
  WORD m_mods = 0;
};
