// The media favourites as the media dialog offers them: the borderless
// pop-up CMediaFavDlg with its list CFavList (click an entry to send it at
// once, right click to open, delete or modify), and CAddFavoriteDlg, the
// modal dialog that adds a favourite or modifies one. The favourites
// themselves are the host's (IMBase media favourites).
//
// The media dialog owns the pop-up (a window owned by it, made modeless);
// whoever runs CAddFavoriteDlg owns that. UI thread only.
#pragma once

#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "plugins/chatroom/MyDlg.h"

class IMBase;

namespace IMPTPChat {

constexpr UINT IDD_MEDIA_FAVORITES = 8257;
constexpr UINT IDD_ADD_FAVORITE = 8258;
constexpr int IDC_FAV_LIST = 378;
constexpr int IDC_FAV_ADDRESS = 386;
constexpr int IDC_FAV_DESCRIPTION = 388;
constexpr int IDC_FAV_OK = 383;
constexpr int IDC_FAV_CANCEL = 384;
// The kind radio group, in kind order: music, Flash, movie, picture.
constexpr int IDC_MEDIA_MUSIC = 248;
constexpr int IDC_MEDIA_FLASH = 259;
constexpr int IDC_MEDIA_MOVIE = 215;
constexpr int IDC_MEDIA_PICTURE = 216;

// Context menu of the list.
constexpr UINT ID_FAVORITE_OPEN = 32820;
constexpr UINT ID_FAVORITE_DELETE = 32821;
constexpr UINT ID_FAVORITE_MODIFY = 32822;
constexpr UINT ID_FAVORITE_BACK = 32823;

// List -> pop-up, wParam and lParam the list index.
constexpr UINT WM_FAVLIST_OPEN = 2025;
constexpr UINT WM_FAVLIST_DELETE = 2026;
constexpr UINT WM_FAVLIST_MODIFY = 2027;
// wParam the window getting the focus.
constexpr UINT WM_FAVLIST_HIDE = 2028;
// Pop-up -> media dialog: wParam and lParam the chosen favourite's key.
constexpr UINT WM_SENDMEDIA_PICKFAVORITE = 3124;
constexpr UINT WM_SENDMEDIA_CLOSEFAVORITES = 3125;

// One favourite as the host keeps it.
struct MediaFavorite {
  DWORD key = 0;
  DWORD kind = 0;  // 0 music, 1 Flash, 2 movie, 3 picture
  CString address;
  CString description;
};

// The host's favourites in ascending key order (empty without a host).
std::vector<MediaFavorite> ReadMediaFavorites(IMBase* host);
// "[音乐]", "[Flash]", "[电影]", "[图片]"; "" for any other kind.
const char* MediaKindName(DWORD kind);

class CMediaFavDlg;

class CFavList : public CListBox {
 public:
  static constexpr int kRowHeight = 20;
  CMediaFavDlg* m_pOwner = nullptr;

 protected:
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  void OnKillFocus(CWnd* pNewWnd) override;

 private:
  // Selects the row under `point` when it exists and is not selected yet.
  void SelectRowAt(CPoint point);
  void PostToOwner(UINT message, WPARAM wParam, LPARAM lParam);
};

class CMediaFavDlg : public CDialog {
 public:
  // `position`: screen co-ordinates of the pop-up's left top corner.
  CMediaFavDlg(CWnd* mediaDialog, CPoint position);
  ~CMediaFavDlg() override;
  BOOL Create();
  void SetPosition(CPoint position) { m_ptPos = position; }

  static void RegisterTemplate();
  CFavList m_List;

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnOK() override;

 private:
  LRESULT OnOpen(WPARAM wParam, LPARAM lParam);
  LRESULT OnDelete(WPARAM wParam, LPARAM lParam);
  LRESULT OnModify(WPARAM wParam, LPARAM lParam);
  LRESULT OnHide(WPARAM wParam, LPARAM lParam);

  CWnd* m_pMediaDlg;
  CPoint m_ptPos;
};

class CAddFavoriteDlg : public CMyDlg {
 public:
  explicit CAddFavoriteDlg(CWnd* pParent = nullptr);
  ~CAddFavoriteDlg() override;
  static void RegisterTemplate();

  CString m_strAddress;
  CString m_strDescription;
  int m_nKind = -1;          // 0 to 3, -1 none chosen
  bool m_bModify = false;
  DWORD m_dwKey = static_cast<DWORD>(-1);  // the favourite modified
  // Where the dialog shows its left top corner (screen); none: centred.
  bool m_bHasPosition = false;
  CPoint m_ptPos;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void OnConfirm();
  LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);
  CBrush m_brBack;
};

}  // namespace IMPTPChat
