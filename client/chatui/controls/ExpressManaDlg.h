// CExpressManaDlg: the custom emoticon manager "表情管理". Lists the user's
// own emoticons with a thumbnail, the number and the stored file, previews the
// one clicked, adds a picture file (copied into the user's "UserFace" folder
// under the next number) and deletes one from the list, keeping its file. The
// records go through the host services; without a host the list is empty and
// nothing can be added.
//
// Modeless and on its own: the constructor creates and shows it on the
// desktop, and it deletes itself once its window is gone (close button,
// Escape or the caption's close). Several may be open at once; each shows the
// state read when it opened plus its own changes. UI thread only.
#pragma once

#include <string>

#include "client/chatui/controls/SortListCtrl.h"
#include "client/chatui/controls/TransparentStatic.h"
#include "libs/uicontrols/BitmapButton.h"
#include "libs/uicontrols/MyDlg.h"
#include "platform/ui/ListViews.h"

class CPictureEx;

// The custom emoticons' limits: the most records, the largest picture file.
constexpr size_t EXPRESS_MAX_COUNT = 885;
constexpr unsigned long long EXPRESS_MAX_BYTES = 524288;

// The resource ids and message texts of one manager: the conversation
// windows' own, or another owner's set (the chat rooms use theirs).
struct ExpressManaIds {
  UINT dialog = 566;
  UINT list = 863;
  UINT add = 1215;
  UINT del = 865;
  UINT help = 1221;
  std::string addFailed = "添加表情失败!";
  std::string alreadyAdded = "已经添加过此表情!";
  std::string added = "添加表情完成";
  std::string tooLarge = "所要添加的表情文件太大,添加不成功!";
};

class CExpressManaDlg : public CMyDlg {
 public:
  static constexpr UINT IDD = 566;
  static constexpr UINT IDC_EXPRESS_LIST = 863;
  static constexpr UINT IDC_EXPRESS_ADD = 1215;
  static constexpr UINT IDC_EXPRESS_DELETE = 865;
  static constexpr UINT IDC_EXPRESS_HELP = 1221;
  static constexpr UINT IDC_EXPRESS_COUNT = 1219;
  static constexpr UINT IDC_EXPRESS_HINT = 1217;
  static constexpr UINT IDC_EXPRESS_PREVIEW_LABEL = 1225;
  static constexpr UINT IDC_EXPRESS_PREVIEW_FRAME = 1223;
  static constexpr UINT IDC_EXPRESS_PREVIEW = 1604;
  static constexpr int kThumbSize = 20;

  // Creates and shows the dialog; `pOwner` is the window that asked for it.
  explicit CExpressManaDlg(CWnd* pOwner = nullptr);
  // The same with the owner's own ids and texts.
  CExpressManaDlg(CWnd* pOwner, const ExpressManaIds& ids);
  ~CExpressManaDlg() override;

  // The dialog's template, registered in the program's table (idempotent).
  static void RegisterTemplate();
  static void RegisterTemplate(const ExpressManaIds& ids);
  const ExpressManaIds& Ids() const { return m_ids; }

  void OnListClick(NMHDR* pNMHDR, LRESULT* pResult);
  void OnAdd();
  void OnDelete();
  void OnHelp();
  // Shows the picture of `path` in the preview; a picture that does not load
  // leaves the previous one.
  void ShowPreview(const CString& path);
  // Appends a row for emoticon `number` stored as `file`, with its thumbnail.
  void AddRow(DWORD number, const CString& file, int count);
  // Deletes the record whose stored file is `path` (the file stays).
  void DeleteByFile(const CString& path);

  // What the window shows (tests and the owner's own checks).
  CSortListCtrl& List() { return m_list; }
  CImageList& Thumbnails() { return m_ImageList; }
  CPictureEx* Preview() const { return m_pPreview; }
  int Selected() const { return m_nSelected; }

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

 private:
  void ShowCount(size_t count);
  // The thumbnail of `file` fitted into the square at `left` of the bitmap
  // drawn on `dc`; a picture that does not load leaves the square as it is.
  static void DrawThumbnail(CDC* dc, int left, const CString& file);
  void Notice(const char* text, const char* caption);

  ExpressManaIds m_ids;
  CWnd* m_pOwner;
  CSortListCtrl m_list;
  CImageList m_ImageList;
  CNormalBitmapButtonEx m_btAdd, m_btDelete, m_btClose, m_btHelp;
  CTransparentStatic m_count, m_hint, m_previewLabel;
  CPictureEx* m_pPreview = nullptr;
  int m_nSelected = -1;
};
