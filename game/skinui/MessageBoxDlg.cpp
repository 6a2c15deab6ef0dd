/*
 * Set-up runs in a fixed order in OnInitDialog: find the game module from the parent's title,
 * split the text, load the icons, then compute the size, which needs the longest line, the line
 * count and the icon's width. The base dialog is set up only after that size is given, and the
 * buttons are placed from the resulting client area. Painting reuses the stored origin and line
 * height without measuring again. The buttons and the timer's expiry both end in OnOK or OnCancel,
 * which stop the timer and close the box according to whether it is modal.
 */
#include "game/skinui/MessageBoxDlg.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <cstring>
#include <vector>

#include "game/skinui/TableskinResources.h"
#include "platform/sys/PrivateProfile.h"

namespace {

constexpr UINT_PTR kCountdownTimer = 1;
constexpr const char* kGameIni = "Lobby/game.ini";

using LoadMessageBitmapFn = bool (*)(CBitmap*, int);
using GetFilePathFn = void (*)(char*);

// The standard icons come from the toolkit's style.
HICON StandardIcon(QStyle::StandardPixmap which) {
  // Answers null when there is no style or its picture is empty; m_msgIcon then stays null, its
  // size stays 0 and the text is laid out without room for it.
  const QStyle* style = QApplication::style();
  if (!style) return nullptr;
  const QImage image = style->standardIcon(which).pixmap(32, 32).toImage();
  return image.isNull() ? nullptr : plat::ui::IconFromImage(image);
}

}  // namespace

CMessageBoxDlg::CMessageBoxDlg(CWnd* pParent) : CBaseHallDialog(tableskin::IDD_MESSAGE_BOX, pParent) {
  m_textFont.CreatePointFont(90, "宋体");
  m_titleFont.CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
}

CMessageBoxDlg::~CMessageBoxDlg() {
  // This releases the module reference OnCreateBtns took; LoadDlgPic takes and releases one of its
  // own.
  if (m_module) FreeLibrary(m_module);
  if (m_titleIcon) DestroyIcon(m_titleIcon);
  if (m_msgIcon) DestroyIcon(m_msgIcon);
}

// The whole value is compared, so 32 and 48 give two buttons, and so does a combined value such as
// 17, which also matches no icon in LoadMesIcon.
bool CMessageBoxDlg::HasCancel() const { return m_type != 0 && m_type != 16 && m_type != 64; }

// The game whose name the parent's title starts with, by Lobby/game.ini
// [GameInfo] "0", "1" ... = id,name,module,order,group.
CString CMessageBoxDlg::GetDllName() const {
  if (!m_pParentWnd) return CString();
  CString title;
  m_pParentWnd->GetWindowText(title);
  const std::string caption(title);
  // Keys are read upwards from "0" and the first missing or empty one ends the search, so entries
  // after a gap in the numbering are not seen.
  for (int i = 0;; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "%d", i);
    char value[1024] = {};
    GetPrivateProfileStringA("GameInfo", key, "", value, 1024, kGameIni);
    if (!value[0]) break;
    std::vector<std::string> fields;
    std::string field;
    // The closing zero counts as a separator too, so the last field is stored as well. Empty
    // fields are kept, which holds the later ones at their positions.
    for (const char* c = value;; ++c) {
      if (*c == ',' || !*c) {
        fields.push_back(field);
        field.clear();
        if (!*c) break;
      } else {
        field += *c;
      }
    }
    // An entry with fewer than three fields is passed over without ending the search.
    if (fields.size() < 3) continue;
    // The first entry whose name is a prefix of the title wins: "7,Chess,chess,1,2" and the title
    // "Chess Room 3" give "chess.dll".
    if (caption.compare(0, fields[1].size(), fields[1]) == 0) return CString((fields[2] + ".dll").c_str());
  }
  return CString();
}

void CMessageBoxDlg::StrLogic() {
  // Both lists are emptied first, so the split can be run again. The text "ab\n\tc" gives "ab"
  // with length 2 and "    c" with length 5.
  m_lines.clear();
  m_linesByLength.clear();
  std::string text(m_text);
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string expanded;
    for (char c : line) {
      if (c == '\t')
        expanded += "    ";
      else
        expanded += c;
    }
    const CString l(expanded.c_str());
    m_lines.emplace_back(l, l.GetLength());
    m_linesByLength.emplace_back(l, l.GetLength());
    // The test comes after the line is stored, so an empty text gives one empty line and a
    // trailing newline adds another; m_lines is not empty once this has run.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Ascending order puts the line with the greatest length last, where InitDate picks it up;
  // m_lines keeps the reading order for painting.
  m_linesByLength.sort([](const auto& a, const auto& b) { return a.second < b.second; });
}

void CMessageBoxDlg::LoadMesIcon() {
  tableskin::RegisterResources();
  m_titleIcon = LoadIcon(tableskin::Module(), MAKEINTRESOURCE(tableskin::IDI_TITLE));
  switch (m_type) {
    case 16:
      m_msgIcon = StandardIcon(QStyle::SP_MessageBoxCritical);
      break;
    case 32:
      m_msgIcon = StandardIcon(QStyle::SP_MessageBoxQuestion);
      break;
    case 48:
      m_msgIcon = StandardIcon(QStyle::SP_MessageBoxWarning);
      break;
    case 64:
      m_msgIcon = StandardIcon(QStyle::SP_MessageBoxInformation);
      break;
    default:
      // Clearing the flag keeps InitDate from reserving width for an icon and OnDrawTitle from
      // drawing one.
      m_iconFlag = 0;
      break;
  }
  if (m_msgIcon) {
    const QImage image = plat::ui::QImageOf(m_msgIcon);
    m_msgIconSize = CSize(image.width(), image.height());
  }
}

void CMessageBoxDlg::InitDate() {
  CClientDC dc(this);
  CFont* old = dc.SelectObject(&m_textFont);
  const CString longest = m_linesByLength.empty() ? CString() : m_linesByLength.back().first;
  // A space is measured in place of an empty line, so the line height is still real while the
  // width counts as 0.
  const CSize extent = dc.GetTextExtent(longest.IsEmpty() ? CString(" ") : longest);
  const int lineWidth = longest.IsEmpty() ? 0 : extent.cx;
  m_lineHeight = extent.cy;
  if (old) dc.SelectObject(old);
  CRect ok = m_btnOk.GetRect();
  if (ok.Height() == 0) {
    // The OK picture is not loaded yet: its standard picture tells the height.
    m_btnOk.LoadBMP(tableskin::GivenFile("Lobby/Skins/Skin2/Btn_Ok.bmp").c_str());
    ok = m_btnOk.GetRect();
  }
  const int lines = static_cast<int>(m_lines.size());
  const int iconWidth = m_iconFlag ? m_msgIconSize.cx : 0;
  // With a 100-pixel line, a 32-pixel icon, three lines of 16 and an OK button 25 high, the width
  // is max(200, 172) = 200 and the height max(150, 153) = 153. The text then starts at x = 50 + 16
  // = 66 and y = (153 - 48) / 2 = 52.
  m_width = std::max(200, lineWidth + 40 + iconWidth);
  m_height = std::max(150, ok.Height() + 80 + m_lineHeight * lines);
  m_textOrigin.x = (m_width - lineWidth) / 2 + iconWidth / 2;
  m_textOrigin.y = (m_height - m_lineHeight * lines) / 2;
}

BOOL CMessageBoxDlg::OnInitDialog() {
  m_moduleName = GetDllName();
  StrLogic();
  LoadMesIcon();
  InitDate();
  CRect dlg(0, 0, m_width, m_height);
  SetDlgSize(dlg);
  CBaseHallDialog::OnInitDialog();
  CRect client;
  GetClientRect(&client);
  const CRect ok = GetOkSize();
  const CRect cancel = GetCancleSize();
  const int y = client.bottom - ok.Height() - 10;
  if (!HasCancel()) {
    SetBtnOkInfo((client.Width() - ok.Width()) / 2, y, true);
  } else {
    // Each button is centred in its own half: in a client 300 wide, buttons of 60 start at 45 and
    // 195.
    const int half = client.Width() / 2;
    SetBtnOkInfo((half - ok.Width()) / 2, y, true);
    SetBtnCancleInfo(half + (half - cancel.Width()) / 2, y, true);
  }
  HideMin();
  HideMax();
  SetTimer(kCountdownTimer, 1000);
  return TRUE;
}

void CMessageBoxDlg::LoadDlgPic() {
  bool loaded = false;
  if (!m_moduleName.IsEmpty()) {
    if (HMODULE module = LoadLibraryA(m_moduleName)) {
      auto load = reinterpret_cast<LoadMessageBitmapFn>(GetProcAddress(module, "LoadMessageBitmap"));
      if (load) {
        // Pieces 1-9 as the module numbers them: top-left, top, top-right,
        // right, bottom-right, bottom, bottom-left, left, centre.
        const int mine[9] = {0, 1, 2, 5, 8, 7, 6, 3, 4};
        loaded = true;
        for (int piece = 1; piece <= 9 && loaded; ++piece) {
          // The slots run row by row while the module counts around the edge: piece 4, the right
          // side, goes to slot 5 and piece 9, the centre, to slot 4.
          CBitmap& b = m_pieces[mine[piece - 1]];
          // The old bitmap goes first, so the handle test below can only succeed on what the
          // module has just delivered.
          b.DeleteObject();
          loaded = load(&b, piece) && b.GetSafeHandle();
        }
      }
      FreeLibrary(module);
    }
  }
  // One failed piece is enough to fall back to the base's pictures, so a frame is not left half
  // from the module.
  if (!loaded) CBaseHallDialog::LoadDlgPic();
  for (int i = 0; i < 9; ++i) SetImageSize(&m_pieces[i], m_pieceSize[i]);
}

void CMessageBoxDlg::OnCreateBtns() {
  CBaseHallDialog::OnCreateBtns();
  if (m_moduleName.IsEmpty()) return;
  // This reference is held until the destructor.
  m_module = LoadLibraryA(m_moduleName);
  if (!m_module) return;
  if (auto path = reinterpret_cast<GetFilePathFn>(GetProcAddress(m_module, "GetFilePath"))) {
    char buf[1024] = {};
    path(buf);
    buf[sizeof buf - 1] = '\0';  // a module may fill the whole buffer
    m_gameSkinFolder = buf;
  }
  const std::string ini = std::string(m_gameSkinFolder) + "Skin.ini";
  struct Key {
    const char* name;
    CBmpButton* button;
    UINT id;
  };
  const Key keys[3] = {{"btnClosePic ", &m_btnClose, IDC_BASE_BTN_CLOSE},
                       {"btnOkPic ", &m_btnOk, IDC_BASE_BTN_OK},
                       {"btnCanclePic ", &m_btnCancle, IDC_BASE_BTN_CANCLE}};
  for (const Key& k : keys) {
    char value[1024] = {};
    GetPrivateProfileStringA("MessageBox", k.name, "", value, sizeof value, ini.c_str());
    // A button without an entry keeps the picture and window the base gave it.
    if (!value[0]) continue;
    if (k.button->m_hWnd) k.button->DestroyWindow();
    k.button->LoadBMP(tableskin::GivenFile(std::string(m_gameSkinFolder) + value).c_str());
    k.button->CreateBtn(this, k.id);
    k.button->ShowWindow(SW_HIDE);
  }
}

bool CMessageBoxDlg::ProcessBtnOk() {
  OnOK();
  return true;
}

bool CMessageBoxDlg::ProcessBtnCancle() {
  OnCancel();
  return false;
}

void CMessageBoxDlg::OnOK() {
  KillTimer(kCountdownTimer);
  // A modeless box has no modal loop to end, so its window is destroyed, and PostNcDestroy then
  // frees the object.
  if (m_modeless)
    DestroyWindow();
  else
    EndDialog(IDOK);
}

void CMessageBoxDlg::OnCancel() {
  KillTimer(kCountdownTimer);
  if (m_modeless)
    DestroyWindow();
  else
    EndDialog(IDCANCEL);
}

BOOL CMessageBoxDlg::PreTranslateMessage(MSG* pMsg) {
  // A double click on the box's top does not maximise it.
  if (pMsg && pMsg->message == WM_LBUTTONDBLCLK && pMsg->hwnd == m_hWnd &&
      static_cast<short>(HIWORD(pMsg->lParam)) < 31)
    return TRUE;
  return CBaseHallDialog::PreTranslateMessage(pMsg);
}

void CMessageBoxDlg::DrawText(CDC* dc, int x, int y, const CString& text, CFont& font, DWORD argb) {
  // An alpha of 0 draws nothing; any other alpha draws solid text, since only the lower three
  // bytes reach the DC.
  if ((argb >> 24) == 0) return;
  CFont* old = dc->SelectObject(&font);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF));
  dc->TextOut(x, y, text);
  if (old) dc->SelectObject(old);
}

void CMessageBoxDlg::OnDrawTitle(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  if (m_titleIcon) dc->DrawIconEx(client.left + 5, client.top + 2, m_titleIcon, 16, 16);
  if (m_iconFlag && m_msgIcon)
    dc->DrawIconEx(client.left + 10, (client.bottom - m_msgIconSize.cy - client.top) / 2, m_msgIcon,
                   m_msgIconSize.cx, m_msgIconSize.cy);
  // 26 is the icon's left offset of 5, its 16 pixels and a gap of 5.
  DrawText(dc, client.left + (m_titleIcon ? 26 : 10), client.top + 5, m_title, m_titleFont, m_titleBrush);
}

void CMessageBoxDlg::OnPaint() {
  CPaintDC dc(this);
  OnDrawTitle(&dc);
  int y = m_textOrigin.y;
  // All lines share one x, so the block is centred by its longest line and the others align with
  // its left edge.
  for (const auto& line : m_lines) {
    DrawText(&dc, m_textOrigin.x, y, line.first, m_textFont, m_textBrush);
    y += m_lineHeight;
  }
}

void CMessageBoxDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kCountdownTimer) {
    ++m_elapsed;
    // The box closes on the tick after the count reaches 0: with 10 seconds, on the eleventh.
    if (m_elapsed > m_seconds) {
      KillTimer(kCountdownTimer);
      OnCancel();
      // OnCancel may already have deleted a modeless box, so no member is touched after it.
      return;
    }
    // With 20 seconds, the first number shown is 15, on the fifth tick.
    if (m_seconds - m_elapsed < 16) {
      CString left;
      left.Format("%d", m_seconds - m_elapsed);
      const CRect ok = GetOkSize();
      m_btnOk.SetBtnText(left, &m_textFont, 0xFF000000);
      m_btnOk.SetBtnTextRect(static_cast<float>(ok.Width() - 20), 0, 20, static_cast<float>(ok.Height()));
      if (m_btnOk.m_hWnd) m_btnOk.Invalidate(FALSE);
    }
  }
  CBaseHallDialog::OnTimer(nIDEvent);
}

void CMessageBoxDlg::OnDestroy() { CBaseHallDialog::OnDestroy(); }

// A modeless box goes once the kit is done with its window, not inside its
// own WM_DESTROY, after which the kit still uses the object.
void CMessageBoxDlg::PostNcDestroy() {
  CBaseHallDialog::PostNcDestroy();
  // m_self is set only by SetModeless, so the box DefMessageBox keeps on its stack is not deleted
  // here.
  if (m_modeless && m_self == this) delete this;
}

int DefMessageBox(CWnd* parent, const char* text, const char* title, UINT type, int seconds, int* result) {
  CMessageBoxDlg box(parent);
  box.SetText(text ? text : "");
  if (title) box.SetTitle(title);
  if (type) box.SetType(type);
  if (seconds) box.SetSeconds(seconds);
  const INT_PTR r = box.DoModal();
  if (result) *result = static_cast<int>(r);
  return 0;
}

BOOL DefUnModleMessageBox(CWnd* parent, const char* text, const char* title, UINT type, int seconds, LPARAM extra) {
  auto* box = new CMessageBoxDlg(parent);
  // This must precede Create, so that closing the box from then on destroys the window instead of
  // ending a modal loop.
  box->SetModeless(extra);
  box->SetText(text ? text : "");
  if (title) box->SetTitle(title);
  if (seconds) box->SetSeconds(seconds);
  if (type) box->SetType(type);
  if (!box->Create(tableskin::IDD_MESSAGE_BOX, parent)) {
    delete box;
    return FALSE;
  }
  return box->ShowWindow(SW_SHOWNORMAL);
}
