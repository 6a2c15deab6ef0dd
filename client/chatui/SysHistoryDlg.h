// CSysHistoryDlg: the list of stored system messages (the message store's
// key 0), newest first, from which a stored one opens in its own window and
// records are deleted one by one or all at once. Registered with the link as
// window type 8 (no user); the main window brings an open one to the front.
//
// Modeless, on the desktop. The window owns itself and the loaded records:
// closing it frees the records, destroys the window and deletes the object.
// UI thread only.
#pragma once

#include "client/core/NuqMsg.h"
#include "client/core/NuqWindow.h"
#include "client/dialogs/MyDlg.h"
#include "client/mainwnd/ListCtrlEx.h"

constexpr UINT IDD_SYSHISTORY = 176;
constexpr UINT IDC_SYSHISTORY_LIST = 743;
constexpr UINT IDC_SYSHISTORY_DELETE = 701;
constexpr UINT IDC_SYSHISTORY_DELETE_ALL = 702;
constexpr UINT IDS_HISTORY_FROM = 280;
constexpr UINT IDS_HISTORY_DATE = 261;
constexpr UINT IDS_HISTORY_TIME = 446;
constexpr UINT IDS_HISTORY_TEXT = 259;
constexpr UINT IDS_HISTORY_NO_SELECTION = 391;
constexpr UINT IDS_HISTORY_DELETE_ALL = 347;
constexpr UINT IDS_HISTORY_WARNING = 465;

class CSysHistoryDlg : public talvo::CMyDlg, public NuqWindow {
 public:
  // The user it shows goes (sign-off, a removed contact): the window closes.
  void onUserGone() override;
  explicit CSysHistoryDlg(CWnd* parent);
  ~CSysHistoryDlg() override;

  static void RegisterResources();

  CListCtrlEx& List() { return m_list; }
  // The record of a list item, or null.
  NuqMsg* Record(int item) const;

  // Commands (also reached through the controls).
  void OnDelete();
  void OnDeleteAll();
  void OnOpenItem();

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  void PostNcDestroy() override;
  void OnSize(UINT nType, int cx, int cy) override;
  // However the window goes (closed, or deleted by the link at sign-off),
  // its records go with it.
  void OnDestroy() override;

 private:
  void FreeRecords();
  void Layout(int cx, int cy);
  int SelectedItem() const;

  CListCtrlEx m_list;
  bool m_bInDestructor = false;
};
