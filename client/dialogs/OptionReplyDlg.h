// COptionReplyDlg: the preferences page of the automatic status change, the
// automatic replies when away and the quick replies. The two reply lists
// live in "autoreply.txt" and "quickreply.txt" of the signed-in account; the
// page shows each list as numbered entries with one edit for the chosen
// entry, and rewrites both files and its option fields only in OnOK.
// UI thread; its maker owns it and the option record.
#pragma once

#include <string>
#include <vector>

#include "client/core/NuqOption.h"
#include "include/hostadd/IMOptionDlg.h"

constexpr UINT IDD_OPTION_REPLY = 161;
constexpr UINT IDC_REPLY_IDLE = 638;           // "自动转换状态"
constexpr UINT IDC_REPLY_CANCEL_AWAY = 635;    // cancel away on input
constexpr UINT IDC_REPLY_IDLE_MINUTES = 637;
constexpr UINT IDC_REPLY_IDLE_STATUS = 972;
constexpr UINT IDC_REPLY_AUTO = 636;           // automatic reply when away
constexpr UINT IDC_REPLY_AUTO_LIST = 675;
constexpr UINT IDC_REPLY_AUTO_TEXT = 985;
constexpr UINT IDC_REPLY_AUTO_ADD = 620;
constexpr UINT IDC_REPLY_AUTO_DELETE = 698;
constexpr UINT IDC_REPLY_QUICK_LIST = 676;
constexpr UINT IDC_REPLY_QUICK_TEXT = 986;
constexpr UINT IDC_REPLY_QUICK_ADD = 622;
constexpr UINT IDC_REPLY_QUICK_DELETE = 700;

class COptionReplyDlg : public IMOptionDlg {
 public:
  COptionReplyDlg(const char* caption, NuqOption& options);

  static void RegisterTemplate();
  void OnOK() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  // One reply list: its entries, the entry the edit shows and its controls.
  struct ReplyList {
    UINT selector, edit, add, remove;
    std::vector<std::string> entries;
    int current = -1;
  };

  void Fill(ReplyList& list, const std::string& currentText);
  void OnSelChange(ReplyList& list);
  void OnAdd(ReplyList& list);
  void OnDelete(ReplyList& list);
  void OnIdle();
  void OnAutoReply();
  // The edit's text into the shown entry.
  void KeepEdit(ReplyList& list);

  NuqOption& m_options;
  int m_bIdle = 0;
  int m_bCancelAway = 0;
  int m_bAutoReply = 0;
  UINT m_nIdleMinutes = 0;
  ReplyList m_auto{IDC_REPLY_AUTO_LIST, IDC_REPLY_AUTO_TEXT, IDC_REPLY_AUTO_ADD, IDC_REPLY_AUTO_DELETE, {}, -1};
  ReplyList m_quick{IDC_REPLY_QUICK_LIST, IDC_REPLY_QUICK_TEXT, IDC_REPLY_QUICK_ADD, IDC_REPLY_QUICK_DELETE, {}, -1};
};
