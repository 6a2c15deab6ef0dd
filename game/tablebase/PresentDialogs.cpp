/*
 * Gathers what a present of roses or eggs needs from its sender and shows its effect over the
 * receiver's chair. The two question dialogs place their controls in OnInitDialog and keep running
 * until OnOK accepts the input, so their result members are meant to be read after IDOK. The
 * animation window is a small state machine: OnShowWindow captures a background, the slide timer
 * moves the drawing up, and the hide timer resets everything for the next showing. m_bNeedSnap
 * ties these steps together, since it decides whether a showing takes a fresh capture.
 */
#include "game/tablebase/PresentDialogs.h"

#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <mutex>
#include <string>

#include "game/tablebase/BaseGameDesk.h"
#include "platform/core/GbkText.h"
#include "platform/ui/Dc.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/ScreenGrab.h"
#include "platform/ui/Snapshot.h"

namespace {

constexpr int kMaxCount = 9999;
constexpr size_t kMaxPasswordBytes = 32;
constexpr int kPricePerPresent = 10000;
const char kPresentFolder[] = "Share/image/BaseGame/Share/Present/";

// Registers all three templates on the first call and does nothing later. Each constructor calls
// it, so a template is known before its dialog can be created, whichever dialog comes first.
void RegisterTemplates() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate count;
    count.id = IDD_PRESENT_ASK_NUM;
    count.cx = 250;
    count.cy = 124;
    count.style = WS_POPUP | WS_SYSMENU;
    // The controls start at (0, 0) because OnInitDialog moves them to pixel positions; only their
    // size here counts.
    count.items = {{static_cast<int>(IDC_PRESENT_NUM), "Edit", "", 0, 0, 100, 14, ES_NUMBER | WS_TABSTOP | WS_BORDER}};
    plat::ui::RegisterDialogTemplate(nullptr, count);

    DlgTemplate password;
    password.id = IDD_PRESENT_ASK_PASSWORD;
    password.cx = 249;
    password.cy = 152;
    password.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    password.items = {
        {static_cast<int>(IDC_PRESENT_PASSWORD_LABEL), "Static", "二级密码：", 0, 0, 44, 10},
        {static_cast<int>(IDC_PRESENT_PASSWORD), "Edit", "", 0, 0, 110, 14, ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
    };
    plat::ui::RegisterDialogTemplate(nullptr, password);

    DlgTemplate anim;
    anim.id = IDD_PRESENT_ANIM;
    anim.cx = 100;
    anim.cy = 60;
    anim.style = WS_POPUP;
    plat::ui::RegisterDialogTemplate(nullptr, anim);
  });
}

// Moves a control to (x, y) of its dialog, its size kept.
void MoveControl(CWnd* dlg, UINT id, int x, int y) {
  CWnd* c = dlg->GetDlgItem(id);
  if (!c) return;
  CRect r;
  // The rectangle is in screen coordinates, but only its width and height are used, so it needs no
  // conversion to the dialog's coordinates.
  c->GetWindowRect(&r);
  c->MoveWindow(x, y, r.Width(), r.Height());
}

// The folder must end in a slash, as the file name is simply appended. Passing IDOK or IDCANCEL as
// the id makes a picture button act like the stock one and reach OnOK or OnCancel.
void PlaceButton(CBmpButton& b, CWnd* parent, const std::string& folder, const char* file, UINT id, int x, int y) {
  b.LoadBMP((folder + file).c_str());
  b.CreateBtn(parent, id);
  b.MoveTo(x, y);
}

void DrawLine(CDC* dc, CFont* font, int x, int y, const CString& text) {
  CFont* old = dc->SelectObject(font);
  dc->TextOut(x, y, text);
  // Puts the former font back, so the dialog's own font is not left selected in the device
  // context.
  if (old) dc->SelectObject(old);
}

QImage LoadPresentPicture(const char* name) {
  QImage img;
  // A picture that fails to load comes back as a null image of width 0, which the animation's
  // paint copes with.
  img.load(plat::GbkToQString(std::string(kPresentFolder) + name));
  return img;
}

}  // namespace

// ---- CPresentAskNum ----

CPresentAskNum::CPresentAskNum(int kind, CWnd* parent) : CBmpDialog(IDD_PRESENT_ASK_NUM, parent), m_nKind(kind) {
  RegisterTemplates();
}

CPresentAskNum::~CPresentAskNum() = default;

void CPresentAskNum::DoDataExchange(CDataExchange* pDX) {
  CBmpDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PRESENT_NUM, m_edit);
  // Exchanges the count in both directions; the member's start value of 1 is what the edit is
  // filled with.
  DDX_Text(pDX, IDC_PRESENT_NUM, m_nCount);
}

BOOL CPresentAskNum::OnInitDialog() {
  // The picture folder and the dialog's rectangle are set before the base class runs, so that it
  // finds them filled in. The buttons and the edit are placed after it, when the controls exist.
  m_strPicPath = "Share/image/BaseGame/Share/BmpDlg/";
  m_rcDlg = CRect(0, 0, 375, 190);
  CBmpDialog::OnInitDialog();
  const std::string folder = static_cast<std::string>(m_strPicPath);
  PlaceButton(m_btnOk, this, folder, "BtnOk.png", IDOK, 75, 140);
  PlaceButton(m_btnCancel, this, folder, "BtnCancel.png", IDCANCEL, 240, 140);
  MoveControl(this, IDC_PRESENT_NUM, 110, 100);
  return TRUE;
}

void CPresentAskNum::OnPaint() {
  CPaintDC dc(this);
  const bool rose = m_nKind == kPresentRose;
  const bool egg = m_nKind == kPresentEgg;
  // Any other kind of present gets no text at all.
  if (!rose && !egg) return;
  DrawTextAt(&dc, 125, 50, rose ? "玫瑰花语，惊喜连连~" : "用鸡蛋糗死他/（她）~");
  DrawTextAt(&dc, 105, 70, rose ? "请输入要赠送玫瑰花的数量:" : "请输入要扔的鸡蛋数量:");
}

void CPresentAskNum::OnOK() {
  BOOL ok = FALSE;
  // Reads the edit directly, as a signed number. Empty or unreadable text clears ok and becomes 0,
  // so it is refused together with zero and negative numbers: 0 is refused, 1 and 9999 pass, 10000
  // is too large.
  m_nCount = static_cast<int>(GetDlgItemInt(IDC_PRESENT_NUM, &ok, TRUE));
  if (!ok) m_nCount = 0;
  const char* refusal = nullptr;
  if (m_nCount <= 0) refusal = "您输入的数量不正确，请重新输入。";
  else if (m_nCount > kMaxCount) refusal = "您输入的数量太大，请重新输入。";
  if (refusal) {
    MessageBox(refusal);
    m_edit.SetWindowText("");
    m_edit.SetFocus();
    // Returning before EndDialog keeps the question open. m_nCount still holds the refused value
    // at this point, so it means something only after IDOK.
    return;
  }
  EndDialog(IDOK);
}

// ---- CPresentRoseAskUserPassWord ----

CPresentRoseAskUserPassWord::CPresentRoseAskUserPassWord(BOOL vip, int kind, int count, DWORD receiverId,
                                                         CString receiverName, CWnd* parent)
    : CBmpDialog(IDD_PRESENT_ASK_PASSWORD, parent),
      m_nKind(kind),
      m_nCount(count),
      m_dwReceiverId(receiverId),
      m_strReceiverName(receiverName),
      m_bVip(vip) {
  RegisterTemplates();
  // The fonts are members because every paint uses them; Lines picks the bold one through the
  // title flag.
  m_bodyFont.CreateFont(13, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0x20, "宋体");
  m_titleFont.CreateFont(14, 0, 0, 0, 700, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0x20, "宋体");
}

CPresentRoseAskUserPassWord::~CPresentRoseAskUserPassWord() = default;

void CPresentRoseAskUserPassWord::DoDataExchange(CDataExchange* pDX) {
  CBmpDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PRESENT_PASSWORD, m_edit);
  DDX_Control(pDX, IDC_PRESENT_PASSWORD_LABEL, m_label);
  DDX_Text(pDX, IDC_PRESENT_PASSWORD, m_strPassword);
}

BOOL CPresentRoseAskUserPassWord::OnInitDialog() {
  m_strPicPath = "Share/image/BaseGame/Share/BmpDlg/";
  m_rcDlg = CRect(0, 0, 373, 233);
  CBmpDialog::OnInitDialog();
  const std::string folder = static_cast<std::string>(m_strPicPath);
  PlaceButton(m_btnOk, this, folder, "BtnOk.png", IDOK, 57, 190);
  PlaceButton(m_btnCancel, this, folder, "BtnCancel.png", IDCANCEL, 273, 190);
  MoveControl(this, IDC_PRESENT_PASSWORD_LABEL, 40, 151);
  MoveControl(this, IDC_PRESENT_PASSWORD, 110, 146);
  return TRUE;
}

// Moves the start left by 7 pixels for each two bytes of the name, so a longer name spreads evenly
// around the centre. For roses, a name of 8 bytes starts at 152 - 28 = 124, and for eggs at 124 -
// 28 = 96.
int CPresentRoseAskUserPassWord::NameX(int kind, int nameBytes) {
  const int base = kind == kPresentRose ? 152 : 124;
  return base - 7 * (nameBytes / 2) + 4 * (nameBytes % 2);
}

// Builds the text without drawing it. For a kind that is neither roses nor eggs, the cost, charm
// and hint lines stay empty, while the general title, the name and the last line remain.
std::vector<CPresentRoseAskUserPassWord::Line> CPresentRoseAskUserPassWord::Lines() const {
  const bool rose = m_nKind == kPresentRose;
  const bool egg = m_nKind == kPresentEgg;
  std::vector<Line> lines;
  lines.push_back({8, 5, true, rose ? "赠送玫瑰" : egg ? "扔鸡蛋" : "赠送"});
  CString cost, charm, hint;
  // The run of blanks leaves room for the name, which is a separate line entry drawn over it.
  // Changing the blanks means changing the bases in NameX too. The price shown is per piece, not
  // the total.
  if (rose) cost.Format("您将赠送给玩家             %d朵玫瑰(%d两/朵)，", m_nCount, kPricePerPresent);
  if (egg) cost.Format("您将扔玩家             %d个鸡蛋(%d两/个)，", m_nCount, kPricePerPresent);
  lines.push_back({15, 45, false, cost});
  // The name sits centred in the cost line's run of blanks.
  lines.push_back({NameX(m_nKind, m_strReceiverName.GetLength()), 44, false, m_strReceiverName});
  // Each piece changes the charm by 10 points, or by 11 when m_bVip is set: 5 roses give 50 or 55.
  // The largest count, 9999, gives 109989 at most, well within an int.
  const int change = m_nCount * (m_bVip ? 11 : 10);
  CString effect;
  if (rose) effect.Format("增加%d，", change);
  if (egg) effect.Format("降低%d，", change);
  if (rose || egg) charm = m_strReceiverName + "的魅力值将" + effect + "并收获意想不到的效果！";
  lines.push_back({15, 68, false, charm});
  if (rose || egg) hint = CString("温馨提示：本次赠送将首先扣除您物品箱中的") + (rose ? "玫瑰数量。" : "鸡蛋数量。");
  lines.push_back({15, 91, false, hint});
  lines.push_back({15, 114, false, "若不足则扣除多出银两。"});
  return lines;
}

void CPresentRoseAskUserPassWord::OnPaint() {
  CPaintDC dc(this);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(255, 255, 255));
  for (const Line& line : Lines())
    if (!line.text.IsEmpty()) DrawLine(&dc, line.title ? &m_titleFont : &m_bodyFont, line.x, line.y, line.text);
}

void CPresentRoseAskUserPassWord::OnOK() {
  m_edit.GetWindowText(m_strPassword);
  if (m_strPassword.IsEmpty()) {
    MessageBox("请输入二级密码，若没有设置二级密码，请输入登录密码。");
    m_edit.SetFocus();
    return;
  }
  // The length is counted in bytes, so 32 passes and 33 is refused. A password that is too long is
  // wiped from the edit, and the dialog stays open for another try.
  if (static_cast<size_t>(m_strPassword.GetLength()) > kMaxPasswordBytes) {
    MessageBox("密码长度过长，请确认后重新输入。");
    m_edit.SetWindowText("");
    m_edit.SetFocus();
    return;
  }
  EndDialog(IDOK);
}

// ---- CPresentDlg ----

CPresentDlg::CPresentDlg(CWnd* parent) : CDialog(IDD_PRESENT_ANIM, parent) {
  RegisterTemplates();
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
}

CPresentDlg::~CPresentDlg() = default;

BOOL CPresentDlg::CreateHidden(CWnd* parent) { return Create(IDD_PRESENT_ANIM, parent); }

QWidget* CPresentDlg::CreateWidget(QWidget* parent) {
  QWidget* w = CDialog::CreateWidget(parent);
  plat::ui::UseOwnFrame(w, m_dwStyle);
  return w;
}

BOOL CPresentDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // m_rcScreen has to be filled in before the window is created, because both the window's place
  // and the start of the slide come from it.
  MoveWindow(&m_rcScreen, FALSE);
  m_title = LoadPresentPicture("title.png");
  m_word = LoadPresentPicture("word.png");
  m_num = LoadPresentPicture("num.png");
  m_titleSub = LoadPresentPicture("titlesub.png");
  m_wordSub = LoadPresentPicture("wordsub.png");
  m_numSub = LoadPresentPicture("numsub.png");
  m_nOffsetX = 10;
  // The drawing starts 20 pixels above the lower edge; the hide timer restores this same value.
  m_nOffsetY = (m_rcScreen.bottom - m_rcScreen.top) - 20;
  return TRUE;
}

// Pseudo-transparency: the picture under the window is captured once per
// showing and painted behind the animation from then on. The capture is
// taken as the window is being shown, before its first erase: the chair's
// frame cannot be drawn from inside this window's paint.
void CPresentDlg::OnShowWindow(BOOL bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  // Captures only on the first showing after a reset. m_bCapturing shuts out the nested show that
  // the hide and show below can cause, which would otherwise start another capture.
  if (!bShow || !m_bNeedSnap || m_bCapturing) return;
  const int w = m_rcScreen.right - m_rcScreen.left;
  const int h = m_rcScreen.bottom - m_rcScreen.top;
  QImage source;
  if (CWnd* snap = m_hSnapWnd ? CWnd::FromHandle(m_hSnapWnd) : nullptr) {
    // Cuts the rendered picture to the window's size from its top left corner, so it lines up with
    // this window when drawn at (0, 0).
    source = plat::ui::RenderToImage(snap).copy(0, 0, w, h);
  } else {
    // No video frame under the chair: the screen where the window stands,
    // without the window itself.
    m_bCapturing = TRUE;
    if (QWidget* self = GetWidget()) self->hide();
    source = plat::ui::GrabDesktop().copy(m_rcScreen.left, m_rcScreen.top, w, h);
    if (QWidget* self = GetWidget()) self->show();
    m_bCapturing = FALSE;
  }
  m_background = source.isNull() ? QImage() : source.convertToFormat(QImage::Format_RGB32);
}

BOOL CPresentDlg::OnEraseBkgnd(CDC* pDC) {
  if (!m_bNeedSnap) return TRUE;
  if (pDC && !m_background.isNull())
    if (QPainter* p = pDC->Painter()) p->drawImage(0, 0, m_background);
  // The first erase uses up the request for a capture. Later erases draw nothing, and OnPaint lays
  // down the background itself.
  m_bNeedSnap = FALSE;
  return TRUE;
}

void CPresentDlg::OnPaint() {
  CPaintDC dc(this);
  QPainter* p = dc.Painter();
  if (!p) return;
  if (!m_background.isNull()) p->drawImage(0, 0, m_background);
  // Zero and negative numbers use the second set of pictures.
  const bool gain = m_nAnim >= 1;
  const QImage& title = gain ? m_title : m_titleSub;
  const QImage& word = gain ? m_word : m_wordSub;
  const QImage& num = gain ? m_num : m_numSub;
  p->drawImage(m_nOffsetX, gain ? m_nOffsetY : m_nOffsetY + 7, title);
  p->drawImage(m_nOffsetX + title.width() + 1, m_nOffsetY, word);
  // The number picture is a strip of ten equal cells, digits 0 to 9 from left to right. A missing
  // or too narrow strip gives 0 and no digits are drawn.
  const int cell = num.width() / 10;
  if (cell <= 0) return;
  // Drops the sign, as the picture set already shows the direction. The wider type keeps even the
  // smallest int representable: -25 becomes "25" and draws cells 2 and 5.
  const std::string digits = std::to_string(std::abs(static_cast<long long>(m_nAnim)));
  const int x0 = m_nOffsetX + title.width() + word.width() + 1;
  for (size_t i = 0; i < digits.size(); ++i) {
    const int value = digits[i] - '0';
    p->drawImage(QPoint(x0 + static_cast<int>(i) * cell, m_nOffsetY), num, QRect(value * cell, 0, cell, num.height()));
  }
}

void CPresentDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kPresentSlideTimer) {
    if (m_bSliding) {
      m_nOffsetY -= 3;
      // The slide stops at the first offset below 10. In a window 100 pixels high it starts at 80
      // and ends at 8, after 24 ticks.
      if (m_nOffsetY < 10) m_bSliding = FALSE;
    }
    Invalidate(FALSE);
    return;
  }
  if (nIDEvent == kPresentHideTimer) {
    // Both timers end here, so each showing has to start them again. The offset, the slide and the
    // capture request are reset before hiding, which leaves the window ready to be shown anew.
    KillTimer(kPresentSlideTimer);
    KillTimer(kPresentHideTimer);
    m_bNeedSnap = TRUE;
    m_nOffsetY = (m_rcScreen.bottom - m_rcScreen.top) - 20;
    m_bSliding = TRUE;
    m_background = QImage();
    ShowWindow(SW_HIDE);
    return;
  }
  CDialog::OnTimer(nIDEvent);
}
