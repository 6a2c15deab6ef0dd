#include "platform/ui/Dialog.h"

#include <QEventLoop>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <typeinfo>

#include "platform/core/GbkText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Diagnostics.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/Resources.h"

namespace plat::ui {

namespace {

struct Stored {
  DlgTemplate tmpl;
  std::list<std::string> texts;  // the template's pointers refer here
  const char* Keep(const char* s) {
    if (!s) return nullptr;
    texts.emplace_back(s);
    return texts.back().c_str();
  }
};

struct Templates {
  std::mutex mu;
  std::map<std::pair<HINSTANCE, UINT>, std::unique_ptr<Stored>> byId;
};

Templates& T() {
  static Templates* t = new Templates;  // process lifetime
  return *t;
}

HINSTANCE ModuleOrProgram(HINSTANCE m) { return m ? m : ModuleHandle(nullptr); }

// A copy of the template whose texts live in `keep`, so that the table may
// change while a dialog is built.
bool FindTemplate(HINSTANCE module, UINT id, DlgTemplate& out, std::list<std::string>& keep) {
  Templates& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  for (HINSTANCE m : {ModuleOrProgram(module), ModuleHandle(nullptr)}) {
    auto it = t.byId.find({m, id});
    if (it == t.byId.end()) continue;
    auto re = [&keep](const char* s) -> const char* {
      if (!s) return nullptr;
      keep.emplace_back(s);
      return keep.back().c_str();
    };
    out = it->second->tmpl;
    out.caption = re(out.caption);
    out.className = re(out.className);
    out.fontFace = re(out.fontFace);
    for (auto& item : out.items) {
      item.className = re(item.className);
      item.text = re(item.text);
    }
    return true;
  }
  return false;
}

}  // namespace

void RegisterDialogTemplate(HINSTANCE module, const DlgTemplate& tmpl) {
  auto s = std::make_unique<Stored>();
  s->tmpl = tmpl;
  s->tmpl.caption = s->Keep(tmpl.caption ? tmpl.caption : "");
  s->tmpl.className = s->Keep(tmpl.className);
  s->tmpl.fontFace = s->Keep(tmpl.fontFace);
  for (auto& item : s->tmpl.items) {
    item.className = s->Keep(item.className ? item.className : "");
    item.text = s->Keep(item.text ? item.text : "");
  }
  Templates& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  t.byId[{ModuleOrProgram(module), tmpl.id}] = std::move(s);
}

RECT DialogUnitsToPixels(int x, int y, int cx, int cy) {
  // Base units of the dialog font: 6 pixels wide, 12 high.
  const int l = x * 6 / 4;
  const int t = y * 12 / 8;
  return CRect(l, t, l + cx * 6 / 4, t + cy * 12 / 8);
}

}  // namespace plat::ui

using plat::ui::detail::FromQ;
using plat::ui::detail::ToQ;

// ---------------------------------------------------------------- CDialog

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

namespace {

// What a running DoModal learns when its dialog's object is deleted under it
// (with the window that owns it, when it is that window's member).
struct ModalEnd {
  bool objectGone = false;
  int result = -1;
};

// The objects whose DoModal runs now; UI thread.
std::map<const CDialog*, ModalEnd*>& RunningModals() {
  static auto* running = new std::map<const CDialog*, ModalEnd*>;  // process lifetime
  return *running;
}

}  // namespace

CDialog::~CDialog() {
  if (m_loop) m_loop->quit();
  auto running = RunningModals().find(this);
  if (running != RunningModals().end()) {
    running->second->objectGone = true;
    running->second->result = m_nModalResult;
    RunningModals().erase(running);
  }
}

QWidget* CDialog::CreateWidget(QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setMouseTracking(true);
  if (!(m_dwStyle & WS_CHILD)) w->setWindowFlags(Qt::Dialog);
  return w;
}

BOOL CDialog::Build(const DlgTemplate& tmpl, CWnd* pParentWnd, bool modal) {
  if (m_hWnd || !IsUiThread()) return FALSE;
  const bool child = (tmpl.style & WS_CHILD) && pParentWnd && pParentWnd->GetWidget();
  m_dwStyle = tmpl.style;
  m_dwExStyle = tmpl.exStyle;
  QWidget* parentWidget = nullptr;
  if (pParentWnd && pParentWnd->GetWidget()) parentWidget = child ? pParentWnd->GetWidget() : pParentWnd->GetWidget()->window();
  QWidget* w = CreateWidget(parentWidget);
  if (!w) return FALSE;
  if (!m_font.GetSafeHandle()) {
    std::string face;
    if (tmpl.fontFace) {
      face = tmpl.fontFace;
    } else {
      plat::Utf8ToGbk("宋体", face);
    }
    m_font.CreateFont(-(tmpl.pointSize * 96 + 36) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0,
                      face.c_str());
  }
  w->setFont(plat::ui::QFontOf(m_font));
  CRect r = plat::ui::DialogUnitsToPixels(tmpl.x, tmpl.y, tmpl.cx, tmpl.cy);
  // The template gives the client area; a window drawing its own frame
  // grows by the band around it.
  const RECT band = plat::ui::detail::OwnFrameBand(w);
  r.right += band.left + band.right;
  r.bottom += band.top + band.bottom;
  if (child) r.OffsetRect(plat::ui::detail::ClientOrigin(parentWidget).x(), plat::ui::detail::ClientOrigin(parentWidget).y());
  w->setGeometry(r.left, r.top, r.Width(), r.Height());
  if (!AttachWidget(w, pParentWnd, 0, tmpl.style, tmpl.exStyle, tmpl.className ? tmpl.className : "#32770")) {
    delete w;
    return FALSE;
  }
  SetWindowText(tmpl.caption);
  // As the desktop makes a dialog from its template: the window's own set-up
  // and WM_CREATE come first, before its controls exist and before
  // WM_INITDIALOG; -1 from WM_CREATE fails the creation.
  {
    const HWND made = m_hWnd;
    PreSubclassWindow();
    if (!::IsWindow(made)) return FALSE;
    if (SendMessage(WM_CREATE) == static_cast<LRESULT>(-1)) {
      if (::IsWindow(made)) DestroyWindow();
      return FALSE;
    }
    if (!::IsWindow(made)) return FALSE;
  }
  // The dialog's background: the brush its own WM_CTLCOLORDLG handler answers
  // (skinned windows paint their face colour this way), laid before the
  // dialog's WM_PAINT and its controls draw. Without an answer the window
  // keeps its usual face.
  plat::ui::BeforePaint(w, [w] {
    CWnd* dlg = plat::ui::detail::WndFromWidget(w);
    if (!dlg) return;
    QPainter painter(w);
    plat::ui::PainterDC dc(&painter, nullptr);
    const LRESULT r = dlg->SendMessage(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                                       reinterpret_cast<LPARAM>(dlg->m_hWnd));
    auto* brush = r ? dynamic_cast<HBRUSH>(reinterpret_cast<HGDIOBJ>(r)) : nullptr;
    if (!brush || !plat::ui::detail::IsLive(dlg->m_hWnd)) return;
    const QRect all = w->rect();
    CRect area(all.left(), all.top(), all.right() + 1, all.bottom() + 1);
    dc.FillRect(&area, CBrush::FromHandle(brush));
  });
  for (const DlgItemTemplate& item : tmpl.items) {
    CWnd* ctl = plat::ui::NewControlForClass(item.className);
    if (typeid(*ctl) == typeid(CWnd)) {
      // The kit has no control for this class: the window would silently
      // miss it, so say which one.
      plat::ui::KitDiagnostic("control class \"%s\" (control %d of dialog %u) is not supported",
                              item.className ? item.className : "", item.id, tmpl.id);
    } else {
      plat::ui::CheckControlStyle(item.className, item.id, item.style);
    }
    const CRect ir = plat::ui::DialogUnitsToPixels(item.x, item.y, item.cx, item.cy);
    const DWORD style = item.style | WS_CHILD | (item.hidden ? 0 : WS_VISIBLE);
    if (!ctl->CreateEx(item.exStyle, item.className, item.text, style, ir, this, static_cast<UINT>(item.id))) {
      delete ctl;
      continue;
    }
    ctl->m_bAutoDelete = true;
    // A control the template keeps invisible must stay so when the dialog
    // shows (a child widget never hidden shows with its parent).
    ctl->ShowWindow(item.hidden ? SW_HIDE : SW_SHOW);
  }
  const HWND self = m_hWnd;
  const QPoint placed = w->pos();
  SendMessage(WM_INITDIALOG);
  if (!::IsWindow(self)) return FALSE;
  // Centred with the size OnInitDialog gave it, unless it placed itself
  // there: that place holds.
  if (((tmpl.style & DS_CENTER) || (modal && !child)) && GetWidget()->pos() == placed) CenterWindow(pParentWnd);
  return TRUE;
}

BOOL CDialog::CreateIndirect(const DlgTemplate& tmpl, CWnd* pParentWnd) {
  m_pParentWnd = pParentWnd;
  m_ended = false;
  if (!Build(tmpl, pParentWnd, false)) return FALSE;
  if ((tmpl.style & WS_VISIBLE) && !m_ended) ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  DlgTemplate tmpl;
  std::list<std::string> keep;
  if (!plat::ui::FindTemplate(AfxGetResourceHandle(), nIDTemplate, tmpl, keep)) return FALSE;
  m_nIDTemplate = nIDTemplate;
  if (pParentWnd) m_pParentWnd = pParentWnd;
  return CreateIndirect(tmpl, m_pParentWnd);
}

INT_PTR CDialog::DoModal() {
  DlgTemplate tmpl;
  std::list<std::string> keep;
  if (m_hWnd || !plat::ui::FindTemplate(AfxGetResourceHandle(), m_nIDTemplate, tmpl, keep)) return -1;
  tmpl.style &= ~static_cast<DWORD>(WS_CHILD);
  m_ended = false;
  m_nModalResult = -1;
  // The dialog's object may be deleted while its loop runs: from then on
  // only what it left here is read.
  ModalEnd end;
  ModalEnd* const outer = RunningModals().count(this) ? RunningModals()[this] : nullptr;
  RunningModals()[this] = &end;
  struct Forget {
    ModalEnd& end;
    const CDialog* self;
    ModalEnd* outer;
    ~Forget() {
      if (end.objectGone) return;
      if (outer) {
        RunningModals()[self] = outer;
      } else {
        RunningModals().erase(self);
      }
    }
  } forget{end, this, outer};
  if (!Build(tmpl, m_pParentWnd, true)) {
    if (end.objectGone) return end.result;
    return m_ended ? m_nModalResult : -1;
  }
  if (end.objectGone) return end.result;
  // The loop holds the owner's window (and its owners) only; without an
  // owner it holds nothing. When the owner is destroyed meanwhile, the
  // dialog goes with it (it is one of the owner's windows) and the loop ends.
  std::optional<plat::ui::detail::ModalScope> hold;
  if (!m_ended && m_hWnd) {
    QWidget* owner = m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr;
    hold.emplace(owner, GetWidget());
    ShowWindow(SW_SHOW);
  }
  // Under tests the answerer plays the user, on the dialog as it stands after
  // OnInitDialog.
  if (!m_ended && m_hWnd) {
    if (plat::ui::PromptAnswerer* a = plat::ui::GetPromptAnswerer()) a->AnswerDialog(m_nIDTemplate, this);
    if (end.objectGone) return end.result;
  }
  if (!m_ended && m_hWnd) {
    QEventLoop loop;
    m_loop = &loop;
    plat::ui::detail::ModalLoopBegins();
    if (!m_ended) loop.exec(QEventLoop::DialogExec);
    if (end.objectGone) return end.result;
    m_loop = nullptr;
  }
  if (m_hWnd) DestroyWindow();
  if (end.objectGone) return end.result;
  hold.reset();
  return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
  m_ended = true;
  if (m_loop) {
    m_loop->quit();
  } else if (m_hWnd) {
    ShowWindow(SW_HIDE);
  }
}

void CDialog::OnWindowReleased() {
  if (m_loop) m_loop->quit();
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  if (!m_hWnd) return FALSE;
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return dx.m_bFailed ? FALSE : TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog();
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    OnOK();
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    // The close box of a dialog means Cancel.
    if (plat::ui::detail::Dispatch* d = plat::ui::detail::Dispatch::Current(); d && d->wnd == this) d->defaulted = true;
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return 0;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  if (!pMsg || pMsg->message != WM_KEYDOWN) return FALSE;
  if ((pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN) && (GetStyle() & WS_CHILD) &&
      dynamic_cast<CDialog*>(GetParent())) {
    // A dialog inside a dialog (a page of a sheet or of a settings window) is
    // part of that dialog: Escape and Enter are the outer dialog's Cancel and
    // default button, never the page's own. A push button of the page that
    // holds the focus is pressed by Enter all the same.
    if (pMsg->wParam == VK_RETURN) {
      auto* b = dynamic_cast<CButton*>(CWnd::FromHandle(pMsg->hwnd));
      const UINT type = b ? (b->GetStyle() & BS_TYPEMASK) : 0;
      if (b && b->GetParent() == this &&
          (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW)) {
        if (b->IsWindowEnabled())
          SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(b->GetDlgCtrlID()), BN_CLICKED),
                      reinterpret_cast<LPARAM>(b->m_hWnd));
        return TRUE;
      }
    }
    return FALSE;
  }
  if (pMsg->wParam == VK_ESCAPE) {
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (cancel && !cancel->IsWindowEnabled()) return TRUE;
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), cancel ? reinterpret_cast<LPARAM>(cancel->m_hWnd) : 0);
    return TRUE;
  }
  if (pMsg->wParam == VK_RETURN) {
    CWnd* focus = CWnd::FromHandle(pMsg->hwnd);
    if (focus && focus != this) {
      // A multi-line edit that wants Enter keeps it.
      if (dynamic_cast<CEdit*>(focus) && (focus->GetStyle() & ES_MULTILINE) && (focus->GetStyle() & ES_WANTRETURN)) {
        return FALSE;
      }
    }
    UINT id = m_defId;
    if (auto* b = dynamic_cast<CButton*>(focus); b && b->GetParent() == this) {
      const UINT type = b->GetStyle() & BS_TYPEMASK;
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW) id = static_cast<UINT>(b->GetDlgCtrlID());
    }
    CWnd* target = GetDlgItem(static_cast<int>(id));
    if (target && !target->IsWindowEnabled()) return TRUE;
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), target ? reinterpret_cast<LPARAM>(target->m_hWnd) : 0);
    return TRUE;
  }
  return FALSE;
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  if (pWndCtrl) pWndCtrl->SetFocus();
}

void CDialog::MapDialogRect(LPRECT r) const {
  if (r) *r = plat::ui::DialogUnitsToPixels(r->left, r->top, r->right - r->left, r->bottom - r->top);
}

// ---------------------------------------------------------------- data exchange

namespace {

CWnd* Item(CDataExchange* pDX, int nIDC) {
  if (!pDX || !pDX->m_pDlgWnd) return nullptr;
  pDX->m_idLastControl = nIDC;
  CWnd* w = pDX->m_pDlgWnd->GetDlgItem(nIDC);
  if (!w) pDX->Fail();
  return w;
}

bool ParseInt(const CString& text, long long* v) {
  CString t(text);
  t.Trim();
  if (t.IsEmpty()) return false;
  char* end = nullptr;
  *v = std::strtoll(t.GetString(), &end, 10);
  return end && *end == '\0';
}

void NumberError(CDataExchange* pDX) {
  std::string text;
  plat::Utf8ToGbk("请输入一个整数。", text);
  ::MessageBox(pDX->m_pDlgWnd->m_hWnd, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
  pDX->Fail();
}

}  // namespace

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  if (rControl.m_hWnd) return;
  if (!pDX || !pDX->m_pDlgWnd || !rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd)) {
    if (pDX) pDX->Fail();
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  CWnd* w = Item(pDX, nIDC);
  if (!w) return;
  if (pDX->m_bSaveAndValidate) {
    w->GetWindowText(value);
  } else {
    w->SetWindowText(value);
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  CWnd* w = Item(pDX, nIDC);
  if (!w) return;
  if (pDX->m_bSaveAndValidate) {
    CString s;
    w->GetWindowText(s);
    long long v = 0;
    if (!ParseInt(s, &v)) return NumberError(pDX);
    value = static_cast<int>(v);
  } else {
    CString s;
    s.Format("%d", value);
    w->SetWindowText(s);
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
  CWnd* w = Item(pDX, nIDC);
  if (!w) return;
  if (pDX->m_bSaveAndValidate) {
    CString s;
    w->GetWindowText(s);
    long long v = 0;
    if (!ParseInt(s, &v) || v < 0) return NumberError(pDX);
    value = static_cast<UINT>(v);
  } else {
    CString s;
    s.Format("%u", value);
    w->SetWindowText(s);
  }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  CWnd* w = Item(pDX, nIDC);
  if (!w) return;
  if (pDX->m_bSaveAndValidate) {
    value = static_cast<int>(w->SendMessage(BM_GETCHECK));
  } else {
    w->SendMessage(BM_SETCHECK, static_cast<WPARAM>(value));
  }
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  CWnd* first = Item(pDX, nIDC);
  if (!first) return;
  // The group runs from the first radio button to the next one marked WS_GROUP.
  std::vector<CWnd*> group;
  bool in = false;
  for (CWnd* c : pDX->m_pDlgWnd->GetChildren()) {
    if (c == first) in = true;
    if (!in) continue;
    if (c != first && (c->GetStyle() & WS_GROUP)) break;
    const UINT type = c->GetStyle() & BS_TYPEMASK;
    if (!dynamic_cast<CButton*>(c) || (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON)) break;
    group.push_back(c);
  }
  if (pDX->m_bSaveAndValidate) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      if (group[i]->SendMessage(BM_GETCHECK) == BST_CHECKED) value = static_cast<int>(i);
    }
  } else {
    for (size_t i = 0; i < group.size(); ++i) {
      group[i]->SendMessage(BM_SETCHECK, static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
  CWnd* w = Item(pDX, nIDC);
  if (!w) return;
  if (pDX->m_bSaveAndValidate) {
    index = static_cast<int>(w->SendMessage(CB_GETCURSEL));
  } else {
    w->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
  }
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
  CWnd* w = Item(pDX, nIDC);
  if (!w) return;
  if (pDX->m_bSaveAndValidate) {
    w->GetWindowText(value);
    return;
  }
  auto* combo = dynamic_cast<CComboBox*>(w);
  const int at = combo ? combo->FindString(-1, value) : CB_ERR;
  if (combo && at != CB_ERR) {
    combo->SetCurSel(at);
  } else {
    w->SetWindowText(value);
  }
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
  CWnd* w = Item(pDX, nIDC);
  auto* list = dynamic_cast<CListBox*>(w);
  if (!list) {
    if (pDX && w) pDX->Fail();
    return;
  }
  if (pDX->m_bSaveAndValidate) {
    index = list->GetCurSel();
  } else {
    list->SetCurSel(index);
  }
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
  if (!pDX) return;
  if (pDX->m_bSaveAndValidate) {
    if (value.GetLength() > nChars) pDX->Fail();
  } else if (CWnd* w = pDX->m_pDlgWnd->GetDlgItem(pDX->m_idLastControl)) {
    if (auto* e = dynamic_cast<CEdit*>(w)) e->SetLimitText(static_cast<UINT>(nChars));
  }
}
