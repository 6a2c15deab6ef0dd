/*
 * Runs the emoticon manager window from creation to self-deletion. The constructor registers the
 * template, binds the handlers and creates the window, and OnInitDialog then fills the list from
 * the host's records. The stored path in a row's third column links the parts: a click hands it to
 * the preview, and a deletion uses it to find the record. OnListClick leaves the clicked row in
 * m_nSelected for OnDelete. Closing destroys the window, and PostNcDestroy then deletes the
 * object, so a manager has to be created with new.
 */
#include "client/chatui/controls/ExpressManaDlg.h"

#include <algorithm>
#include <filesystem>
#include <list>
#include <system_error>

#include "client/chatui/controls/PictureEx.h"
#include "client/core/Records.h"
#include "include/hostadd/IMBase.h"
#include "platform/core/GbkText.h"
#include "platform/image/CutImage.h"
#include "platform/sys/Path.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageDc.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WinApp.h"

namespace {

const char kTitle[] = "表情管理";
// Column order matters: rows are added as picture, number, stored file, and OnListClick and
// OnDelete read the path back from column 2.
const char kHeadings[] = "表情,90;编号,50;定位,108";
const char kCountFormat[] = "当前共有%d个自定义表情!";
const char kNote[] = "注意";
const char kTooMany[] = "表情个数超过最大限定";
const char kFilter[] = "表情文件 (*.jpg)|*.jpg|表情文件 (*.gif)|*.gif|表情文件 (*.bmp)|*.bmp||";
// A COLORREF holds blue, green, red from the high byte down, so this is red 0, green 63, blue 140.
constexpr COLORREF kStaticText = 0x8C3F00;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kTransparentKey = RGB(255, 0, 255);

// Whether `needle` stands in `text` at a position above 0.
bool FoundAfterStart(const std::string& text, const char* needle) {
  // The start is excluded so that a bare extension does not count: ".jpg" is found at 0 and gives
  // false, "a.jpg" at 1 gives true.
  const size_t at = text.find(needle);
  return at != std::string::npos && at > 0;
}

// Works byte by byte on ASCII letters, so the second byte of a GBK character can change as well.
// The result is fit for searching; OnAdd keeps using the untouched path for the file itself.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The lists fetched from the host hold plain pointers that the caller deletes. Each fetched list
// has to pass through here once, after the last use of its records; clearing it leaves no dangling
// pointers behind.
void FreeList(std::list<NuqUserExpress*>& list) {
  for (NuqUserExpress* record : list) delete record;
  list.clear();
}

}  // namespace

void CExpressManaDlg::RegisterTemplate() { RegisterTemplate(ExpressManaIds{}); }

// Builds the template in dialog units. The list, the dialog and three of the buttons take their
// ids from `ids`, while the close button and the labels have fixed ones. OnInitDialog attaches the
// member controls by the same ids, so the two must change together.
void CExpressManaDlg::RegisterTemplate(const ExpressManaIds& ids) {
  constexpr DWORD kButton = BS_OWNERDRAW | WS_TABSTOP;
  DlgTemplate t;
  t.id = ids.dialog;
  t.caption = kTitle;
  t.cx = 269;
  t.cy = 163;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;
  t.items = {
      {static_cast<int>(ids.list), "SysListView32", "", 7, 7, 172, 124,
       LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP},
      {static_cast<int>(IDC_EXPRESS_PREVIEW_LABEL), "Static", "表情预览", 189, 7, 72, 9, SS_LEFT},
      {static_cast<int>(IDC_EXPRESS_PREVIEW_FRAME), "Static", "", 189, 18, 72, 62, SS_LEFT, WS_EX_STATICEDGE},
      {static_cast<int>(ids.add), "Button", "添加表情", 189, 86, 72, 14, kButton},
      {static_cast<int>(ids.del), "Button", "删除表情", 189, 104, 72, 14, kButton},
      {static_cast<int>(ids.help), "Button", "帮    助", 189, 122, 72, 14, kButton},
      {IDOK, "Button", "退    出", 189, 142, 72, 14, kButton},
      {static_cast<int>(IDC_EXPRESS_COUNT), "Static", "", 7, 136, 172, 9, SS_LEFT},
      {static_cast<int>(IDC_EXPRESS_HINT), "Static", "单击\"添加\"按钮,创建自定义表情", 7, 148, 172, 9, SS_LEFT},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CExpressManaDlg::CExpressManaDlg(CWnd* pOwner) : CExpressManaDlg(pOwner, ExpressManaIds{}) {}

// Works on a copy of `ids`, so the caller's set may go away afterwards. The template has to be
// registered before Create, which looks it up by the dialog id, and the handlers are bound first
// so that they are in place once the window exists.
CExpressManaDlg::CExpressManaDlg(CWnd* pOwner, const ExpressManaIds& ids)
    : CMyDlg(ids.dialog, nullptr), m_ids(ids), m_pOwner(pOwner) {
  RegisterTemplate(m_ids);
  OnNotify(m_ids.list, NM_CLICK, &CExpressManaDlg::OnListClick);
  OnCommand(m_ids.add, &CExpressManaDlg::OnAdd);
  OnCommand(m_ids.del, &CExpressManaDlg::OnDelete);
  OnCommand(m_ids.help, &CExpressManaDlg::OnHelp);
  // A child of the desktop: it outlives the window that opened it.
  Create(m_ids.dialog, nullptr);
}

// After a normal close PostNcDestroy has already cleared m_pPreview and this delete does nothing;
// it matters when the object goes without that call.
CExpressManaDlg::~CExpressManaDlg() {
  delete m_pPreview;
  m_pPreview = nullptr;
}

// Attaches the controls, paints the thumbnails into one strip, splits the strip into the image
// list and prepares a hidden preview before showing the window. Without a host the record list
// stays empty and the window still opens.
BOOL CExpressManaDlg::OnInitDialog() {
  CMyDlg::OnInitDialog();
  m_list.SubclassDlgItem(m_ids.list, this);
  m_btAdd.SubclassDlgItem(m_ids.add, this);
  m_btDelete.SubclassDlgItem(m_ids.del, this);
  m_btClose.SubclassDlgItem(IDOK, this);
  m_btHelp.SubclassDlgItem(m_ids.help, this);
  m_count.SubclassDlgItem(IDC_EXPRESS_COUNT, this);
  m_hint.SubclassDlgItem(IDC_EXPRESS_HINT, this);
  m_previewLabel.SubclassDlgItem(IDC_EXPRESS_PREVIEW_LABEL, this);

  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_list.SetHeadings(kHeadings);

  std::list<NuqUserExpress*> records;
  if (IMBase* host = IMBase::GetIMInstance()) records = host->GetCustomEmotionList();
  const int n = static_cast<int>(records.size());
  ShowCount(records.size());

  // One strip of thumbnails, white where a picture does not load.
  plat::ui::CImageDC strip(std::max(1, n) * kThumbSize, kThumbSize, kWhite);
  // k is both the picture's place in the strip and its image index: record 2 is drawn from x = 40
  // and becomes image 2.
  int k = 0;
  for (NuqUserExpress* record : records) {
    CString number;
    number.Format("%lu", static_cast<unsigned long>(record->id));
    const int row = m_list.AddItem("", number.GetString(), record->file.c_str());
    m_list.SetItemImage(row, k);
    DrawThumbnail(&strip, k * kThumbSize, CString(record->file));
    ++k;
  }
  // The rows and the strip now hold what they need from the records, so these can go before the
  // image list is built.
  FreeList(records);

  m_ImageList.Create(kThumbSize, kThumbSize, ILC_COLOR16, 0, 1);
  m_ImageList.SetBkColor(kWhite);
  // Adding a strip splits it by image width: three records make 60 x 20 pixels and three images.
  // With no records the strip still has one blank square, which must stay out, or the first
  // emoticon added later would not be image 0.
  if (n > 0) m_ImageList.Add(CBitmap::FromHandle(strip.GetPicture()), kTransparentKey);
  m_list.SetImageList(&m_ImageList, LVSIL_SMALL);
  for (int row = 0; row < n; ++row) m_list.SetItemImage(row, row);

  CRect place(0, 0, 0, 0);
  if (CWnd* frame = GetDlgItem(IDC_EXPRESS_PREVIEW_FRAME)) {
    frame->GetWindowRect(&place);
    ScreenToClient(&place);
    place.DeflateRect(2, 2);
  }
  // Created without WS_VISIBLE and without a picture; ShowPreview shows it after the first
  // successful load. The two pixels taken off each side keep it inside the frame's edge.
  m_pPreview = new CPictureEx;
  m_pPreview->Create(nullptr, "", WS_CHILD, place, this, IDC_EXPRESS_PREVIEW);

  for (CTransparentStatic* text : {&m_count, &m_hint, &m_previewLabel}) text->SetTextColor(kStaticText);

  SetForegroundWindow();
  SetFocus();
  ShowWindow(SW_SHOW);
  CenterWindow();
  return TRUE;
}

BOOL CExpressManaDlg::PreTranslateMessage(MSG* pMsg) {
  // Escape closes this dialog, unlike the other dialogs of its base.
  if (pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
    // OnCancel destroys the window and with it this object, so nothing after it may touch a
    // member. Returning TRUE also keeps the key from being passed on to the base class.
    OnCancel();
    return TRUE;
  }
  return CMyDlg::PreTranslateMessage(pMsg);
}

// A modeless dialog is ended by DestroyWindow, not EndDialog. The object is gone when the call
// returns.
void CExpressManaDlg::OnOK() { DestroyWindow(); }

void CExpressManaDlg::OnCancel() { DestroyWindow(); }

// The last call the window makes on its object. The preview is released first, and nothing may
// follow `delete this`.
void CExpressManaDlg::PostNcDestroy() {
  if (m_pPreview) {
    m_pPreview->FreePicture();
    delete m_pPreview;
    m_pPreview = nullptr;
  }
  delete this;
}

void CExpressManaDlg::ShowCount(size_t count) {
  CString text;
  text.Format(kCountFormat, static_cast<int>(count));
  m_count.SetWindowText(text);
}

void CExpressManaDlg::Notice(const char* text, const char* caption) { MessageBox(text, caption, MB_OK); }

void CExpressManaDlg::DrawThumbnail(CDC* dc, int left, const CString& file) {
  // Stored paths are the system's (the data root, then '\' separators).
  std::string native, gbk;
  // The stored path becomes a native one and then GBK for Load; if either step fails the square
  // keeps its background.
  if (!plat::NativePath(std::string(file), native) || !plat::Utf8ToGbk(native, gbk)) return;
  CCutImage picture;
  if (!picture.Load(gbk.c_str()) || picture.GetWidth() <= 0 || picture.GetHeight() <= 0) return;
  // The longer side is scaled to 20 pixels and the shorter follows. A 100 x 50 picture gives scale
  // 5 and 20 x 10, drawn 5 pixels from the top; a 10 x 10 one gives 0.5 and is enlarged to 20 x
  // 20.
  const double scale = static_cast<double>(std::max(picture.GetWidth(), picture.GetHeight())) / kThumbSize;
  // At least one pixel each way: 1000 x 10 gives scale 50 and a height of 0.2, which would be cut
  // to 0.
  const int w = std::max(1, static_cast<int>(picture.GetWidth() / scale));
  const int h = std::max(1, static_cast<int>(picture.GetHeight() / scale));
  picture.Draw(dc, left + kThumbSize / 2 - w / 2, kThumbSize / 2 - h / 2, w, h);
}

void CExpressManaDlg::OnListClick(NMHDR*, LRESULT* pResult) {
  if (pResult) *pResult = 0;
  POSITION pos = m_list.GetFirstSelectedItemPosition();
  // A click that leaves no row selected changes neither m_nSelected nor the preview.
  if (!pos) return;
  m_nSelected = m_list.GetNextSelectedItem(pos);
  ShowPreview(m_list.GetItemText(m_nSelected, 2));
}

void CExpressManaDlg::ShowPreview(const CString& path) {
  CWnd* frame = GetDlgItem(IDC_EXPRESS_PREVIEW_FRAME);
  if (!frame || !m_pPreview) return;
  CRect place;
  frame->GetWindowRect(&place);
  ScreenToClient(&place);
  place.DeflateRect(2, 2);
  frame->Invalidate();
  // Loading comes before moving and showing, so a failed load leaves the preview window where it
  // was.
  if (!m_pPreview->LoadPictureFile(path)) return;
  m_pPreview->MoveWindow(&place);
  // Clamped at 0 because a negative size would turn into a huge UINT.
  m_pPreview->StartDraw(static_cast<UINT>(std::max(0, place.Width() - 4)),
                        static_cast<UINT>(std::max(0, place.Height() - 4)));
  m_pPreview->ShowWindow(SW_SHOW);
}

// Goes through the checks from cheap to costly and copies the file before telling the host, so a
// refused or failed file leaves no record. The list is read afresh for the limit, since another
// manager may have added emoticons meanwhile.
void CExpressManaDlg::OnAdd() {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return;
  {
    std::list<NuqUserExpress*> records = host->GetCustomEmotionList();
    const size_t count = records.size();
    FreeList(records);
    // With 884 records one more is accepted; with 885 the file dialog does not even open.
    if (count >= EXPRESS_MAX_COUNT) {
      CWinApp* app = AfxGetApp();
      Notice(kTooMany, app ? static_cast<const char*>(app->m_pszAppName) : "");
      return;
    }
  }
  CFileDialog dialog(TRUE, "jpg|gif", nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, kFilter, nullptr);
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();

  std::string native;
  std::error_code ec;
  if (!plat::NativePath(std::string(path), native) || !std::filesystem::is_regular_file(native, ec)) {
    Notice(m_ids.addFailed.c_str(), kNote);
    return;
  }
  // On failure file_size sets `ec` and returns the largest value of its type, so the comparison is
  // true as well; `ec` then picks the message. A file of exactly 524288 bytes passes.
  if (std::filesystem::file_size(native, ec) > EXPRESS_MAX_BYTES || ec) {
    Notice(ec ? m_ids.addFailed.c_str() : m_ids.tooLarge.c_str(), kNote);
    return;
  }
  const std::string lower = Lower(std::string(path));
  // A picture from a UserFace folder counts as one already added.
  if (FoundAfterStart(lower, "userface/")) {
    Notice(m_ids.alreadyAdded.c_str(), kNote);
    return;
  }
  // The host answers with the number to store the file under, or 0 for a picture it already has.
  const DWORD number = host->FindCustomEmotion(path);
  if (number == 0) {
    Notice(m_ids.alreadyAdded.c_str(), kNote);
    return;
  }

  std::string root;
  host->GetConfigString("ROOTDIR", &root);
  IMContact me;
  host->GetMyInfo(&me);
  CString folder;
  folder.Format("%s\\%lu\\UserFace\\", root.c_str(), static_cast<unsigned long>(me.number));

  // The extension is normalised: "Cat.JPEG" is found through the lowered path and stored as "jpg".
  // Another type ends the method silently, before a folder or file is made.
  const char* ext = nullptr;
  if (FoundAfterStart(lower, ".jpg") || FoundAfterStart(lower, ".jpeg")) {
    ext = "jpg";
  } else if (FoundAfterStart(lower, ".bmp")) {
    ext = "bmp";
  } else if (FoundAfterStart(lower, ".gif")) {
    ext = "gif";
  } else {
    return;
  }

  CString stored;
  // Folder, number and extension form the stored name, such as "7.jpg" in the user's UserFace
  // folder. The record and the list row both carry this path, and DeleteByFile compares against
  // it.
  stored.Format("%s%lu.%s", folder.GetString(), static_cast<unsigned long>(number), ext);
  plat::CreateDirectories(std::string(folder));
  std::string target;
  if (!plat::NativePath(std::string(stored), target) ||
      !std::filesystem::copy_file(native, target, std::filesystem::copy_options::overwrite_existing, ec)) {
    Notice(m_ids.addFailed.c_str(), kNote);
    return;
  }

  host->AddCustomEmotion(number, stored, path, ext);
  // Read again after adding, so that the count shown is the host's own.
  std::list<NuqUserExpress*> records = host->GetCustomEmotionList();
  const size_t count = records.size();
  FreeList(records);
  AddRow(number, stored, static_cast<int>(count));
  Notice(m_ids.added.c_str(), kNote);
  ShowCount(count);
}

// Adds one image and one row. The image list and the rows do not stay in step after a deletion,
// which removes the row but not its image, so the new row takes the last image rather than its own
// row number.
void CExpressManaDlg::AddRow(DWORD number, const CString& file, int) {
  plat::ui::CImageDC square(kThumbSize, kThumbSize, kWhite);
  DrawThumbnail(&square, 0, file);
  m_ImageList.Add(CBitmap::FromHandle(square.GetPicture()), kTransparentKey);
  CString text;
  text.Format("%lu", static_cast<unsigned long>(number));
  const int row = m_list.AddItem("", text.GetString(), file.GetString());
  if (row >= 0) m_list.SetItemImage(row, m_ImageList.GetImageCount() - 1);
}

void CExpressManaDlg::OnDelete() {
  if (m_nSelected == -1) return;
  // The path has to be read before the row goes. Later rows move up afterwards, so the remembered
  // index is dropped and a second press does nothing until another row is clicked.
  DeleteByFile(m_list.GetItemText(m_nSelected, 2));
  m_list.DeleteItem(m_nSelected);
  m_nSelected = -1;
}

// Looks for the first record whose path matches byte for byte and deletes that one. An unknown
// path changes nothing.
void CExpressManaDlg::DeleteByFile(const CString& path) {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return;
  std::list<NuqUserExpress*> records = host->GetCustomEmotionList();
  const std::string wanted(path);
  for (NuqUserExpress* record : records) {
    if (record->file != wanted) continue;
    host->DeleteCustomEmotion(record->id);
    // The list was read before the deletion, hence one less: five records read show as 4.
    ShowCount(records.size() - 1);
    break;
  }
  FreeList(records);
}

void CExpressManaDlg::OnHelp() {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return;
  IMContact me;
  host->GetMyInfo(&me);
  // The address signs the user in to the help pages with the session key: it
  // goes to the shell only, never to a log or the window.
  CString address;
  address.Format("http://%s/help.asp?myuin=%lu&myskey=%s", host->GetServiceHost("www").GetString(),
                 static_cast<unsigned long>(me.number), host->GetSessionKey().GetString());
  ShellExecute(nullptr, "open", address, nullptr, nullptr, SW_SHOWMAXIMIZED);
}
