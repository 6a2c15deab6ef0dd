// CSendMedia: the modal dialog that sends a media address to the room. The
// user picks a kind (music, Flash, movie, picture), types an address or
// takes one from that kind's history or from the media favourites; on OK
// the caller reads GetAddress() and GetKind(). Per kind a history file of
// addresses sent before lies under the host's ROOTDIR.
//
// Opened by the room's input editor:
//   CSendMedia dlg(parentOfTheEditor);
//   if (dlg.DoModal() == IDOK) { send(dlg.GetAddress(), dlg.GetKind()); }
// UI thread; the caller owns the object.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "plugins/chatroom/MacRadioButton.h"
#include "plugins/chatroom/MediaFavDlg.h"
#include "plugins/chatroom/MediaHistory.h"
#include "plugins/chatroom/MyDlg.h"

namespace IMPTPChat {

constexpr UINT IDD_SEND_MEDIA = 8083;
constexpr int IDC_MEDIA_ADDRESS = 247;
constexpr int IDC_MEDIA_KIND_BOX = 250;
constexpr int IDC_MEDIA_KIND_LABEL = 333;
constexpr int IDC_MEDIA_PROMPT = 332;
constexpr int IDC_MEDIA_EXAMPLE = 334;
constexpr int IDC_MEDIA_CLEAR = 258;
constexpr int IDC_MEDIA_FAVORITES = 379;
constexpr int IDC_MEDIA_ADD_FAVORITE = 380;

// The room input's media button: runs the dialog over `pane` and hands back
// the chosen kind and address; false when the user cancelled.
bool RunRoomMediaDialog(CWnd* pane, int* kind, CString* address);

class CSendMedia : public CMyDlg {
 public:
  explicit CSendMedia(CWnd* pParent = nullptr);
  ~CSendMedia() override;
  static void RegisterTemplate();

  // What the dialog returns.
  const CString& GetAddress() const { return m_strAddress; }
  int GetKind() const { return m_nKind; }

  // The history file of `kind` (0 to 3) under the host's ROOTDIR; "" without
  // a host.
  static std::string HistoryPath(int kind);
  // The pop-up while it exists (tests and the add dialog's placement).
  CMediaFavDlg* Favorites() const { return m_pFavDlg.get(); }

  CString m_strAddress;
  int m_nKind = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnDestroy() override;

 private:
  void OnKind(int kind);
  // Opens the history of `kind` and shows its addresses; the typed address stays.
  void SwitchHistory(int kind);
  void OnClearHistory();
  void OnFavorites();
  void OnAddFavorite();
  void OnAddressChange();
  LRESULT OnPickFavorite(WPARAM wParam, LPARAM lParam);
  LRESULT OnCloseFavorites(WPARAM wParam, LPARAM lParam);
  LRESULT OnDropRetired(WPARAM wParam, LPARAM lParam);
  void FillList();
  // The pop-up leaves at once but its object lives until the messages of
  // the moment are done: it may be the one asking.
  void RetireFavorites();
  CPoint FavoritesCorner();

  CComboBox m_Address;
  CMacRadioButton m_Kinds[4];
  CButton m_btClear, m_btCancel, m_btOK, m_btFavorites, m_btAddFavorite;
  CStatic m_Labels[3];
  MediaHistoryFile m_History;
  std::string m_Paths[4];
  std::unique_ptr<CMediaFavDlg> m_pFavDlg;
  std::unique_ptr<CMediaFavDlg> m_pRetiredFav;
};

}  // namespace IMPTPChat
