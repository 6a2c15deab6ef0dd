/*
 * Shows one broadcast record in a window that is filled once and then only painted. The
 * constructor registers the template and creates the window; OnInitDialog takes over the controls,
 * splits the text and sets fonts, places and colours. The end can start from either side:
 * destroying the window leads to PostNcDestroy, which deletes the object, while deleting the
 * object destroys the window first, with m_bInDestructor keeping PostNcDestroy from deleting it
 * again.
 */
#include "client/chatui/HalcyIMSysDlg.h"

#include <ctime>
#include <mutex>

#include "client/core/NuqLink.h"
#include "client/core/UpdateCheck.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"

namespace {

constexpr COLORREF kBroadcastRed = RGB(255, 0, 0);
const char kBodyIndent[] = "        ";

}  // namespace

void CHalcyIMSysDlg::RegisterResources() {
  static std::once_flag once;
  // Every constructor calls this; the template and icon are registered once per process.
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_HALCYIMSYS;
    t.caption = "";
    t.cx = 256;
    t.cy = 176;
    // Not visible: the opener shows it.
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN | DS_CENTER;
    t.fontFace = "宋体";
    t.pointSize = 9;
    auto id = [](UINT n) { return static_cast<int>(n); };
    t.items = {
        {id(IDC_BROADCAST_TITLE), "Static", "", 53, 13, 133, 10, SS_LEFT},
        {id(IDC_BROADCAST_BODY), "RichEdit20A", "", 12, 32, 232, 78,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL},
        {id(IDC_BROADCAST_SIGNATURE), "Static", "", 100, 116, 100, 8, SS_LEFT},
        {id(IDC_BROADCAST_TIME), "Static", "", 100, 126, 100, 8, SS_LEFT},
        {id(IDC_BROADCAST_FOCUS), "Button", "", 0, 0, 1, 1, BS_PUSHBUTTON},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
    // OnInitDialog loads the icon by this same number.
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Icon, IDI_BROADCAST,
                                   plat::ProgramFolder() + "/res/talvo/128.png");
  });
}

// "A&B&C&D" gives title "A", body "B" behind the indent and signature "C&D"; "A&B" gives title
// "A", signature "B" and a body of the indent alone.
BroadcastParts CHalcyIMSysDlg::SplitBroadcast(const std::string& text) {
  BroadcastParts parts;
  std::string rest = text;
  const size_t first = text.find('&');
  if (first != std::string::npos) {
    parts.title = text.substr(0, first);
    rest = text.substr(first + 1);
  }
  // Counted within `rest`, not `text`: for "Hi&Text&Ops" `first` is 2, `rest` is "Text&Ops" and
  // `second` is 4.
  const size_t second = first == std::string::npos ? std::string::npos : rest.find('&');
  if (second != std::string::npos) {
    parts.body = kBodyIndent + rest.substr(0, second);
    parts.signature = rest.substr(second + 1);
  } else {
    // Without a second "&" the rest is the signature and the body stays
    // empty, so a plain text still shows in full.
    parts.body = kBodyIndent;
    parts.signature = rest;
  }
  return parts;
}

// `time` counts seconds since the start of 1970 UTC. 0 is a valid time and gives that date; the
// fallback text appears only when conversion or formatting fails.
std::string CHalcyIMSysDlg::PublishTime(DWORD time) {
  const time_t t = static_cast<time_t>(time);
  struct tm local {};
  char text[64];
  if (localtime_r(&t, &local) == nullptr || std::strftime(text, sizeof text, "%Y年%m月%d日%H:%M:%S", &local) == 0)
    return "未知的发布时间";
  return text;
}

// ---------------------------------------------------------------- life

CHalcyIMSysDlg::CHalcyIMSysDlg(NuqMsg* msg, CWnd*, bool ownsMsg)
    : talvo::CMyDlg(IDD_HALCYIMSYS, nullptr), NuqWindow(NW_SYS_DIALOG, 0), m_pMsg(msg), m_bOwnsMsg(ownsMsg ? 1 : 0) {
  // Must precede Create, which looks the template up by its number. The parent argument is not
  // used: the window has no parent.
  RegisterResources();
  Create(IDD_HALCYIMSYS, nullptr);
}

CHalcyIMSysDlg::~CHalcyIMSysDlg() {
  if (GetSafeHwnd()) {
    // Set before DestroyWindow, because PostNcDestroy runs within that call.
    m_bInDestructor = true;
    DestroyWindow();
  }
  if (m_bOwnsMsg) delete m_pMsg;
  m_pMsg = nullptr;
  // Released only after the window that shows it is gone.
  if (m_hDialogIcon) DestroyIcon(m_hDialogIcon);
}

void CHalcyIMSysDlg::PostNcDestroy() {
  talvo::CMyDlg::PostNcDestroy();
  // Nothing may touch the object after this, including code that follows a DestroyWindow call.
  if (!m_bInDestructor) delete this;
}

void CHalcyIMSysDlg::OnCancel() { DestroyWindow(); }

BOOL CHalcyIMSysDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  // From here on the members stand for the template's controls; fonts, colours and texts below go
  // through them, so this comes first.
  m_title.SubclassDlgItem(IDC_BROADCAST_TITLE, this);
  m_signature.SubclassDlgItem(IDC_BROADCAST_SIGNATURE, this);
  m_time.SubclassDlgItem(IDC_BROADCAST_TIME, this);
  m_body.SubclassDlgItem(IDC_BROADCAST_BODY, this);
  // Links in the service's texts: a click opens only web and mail addresses.
  m_body.SetAutoUrlDetect(true);
  m_hDialogIcon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_BROADCAST));
  if (m_hDialogIcon) {
    SetIcon(m_hDialogIcon, TRUE);
    SetIcon(m_hDialogIcon, FALSE);
  }

  LOGFONT lf{};
  ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  lf.lfHeight = 14;
  lf.lfWeight = 700;
  m_titleFont.CreateFontIndirect(&lf);
  m_title.SetFont(&m_titleFont);
  ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // The font data was fetched afresh just above, so the title's bold weight of 700 does not carry
  // over to the body.
  lf.lfHeight = 12;
  m_bodyFont.CreateFontIndirect(&lf);
  m_body.SetFont(&m_bodyFont);

  std::string caption = std::string(GetBrandCaption()) + "--系统消息";
  SetWindowText(caption.c_str());

  // Pixels, replacing the dialog units of the template. The body keeps its template place.
  m_title.MoveWindow(80, 20, 200, 16);
  m_signature.MoveWindow(150, 175, 150, 12);
  m_time.MoveWindow(150, 190, 150, 12);
  for (CTransparentStatic* s : {&m_title, &m_signature, &m_time}) s->SetTextColor(kBroadcastRed);
  CHARFORMAT cf;
  cf.dwMask = CFM_COLOR;
  // Also clears the automatic colour effect, which would make the control ignore crTextColor.
  cf.dwEffects = 0;
  cf.crTextColor = kBroadcastRed;
  m_body.SetDefaultCharFormat(cf);

  // Without a record the texts are empty and the time below is that of 0.
  const BroadcastParts parts = SplitBroadcast(m_pMsg ? m_pMsg->text : std::string());
  m_title.SetWindowText(parts.title.c_str());
  m_body.SetWindowText(parts.body.c_str());
  m_signature.SetWindowText(parts.signature.c_str());

  // The one-pixel button is moved aside and takes the focus, so the body does not get it.
  if (CWnd* holder = GetDlgItem(IDC_BROADCAST_FOCUS)) {
    holder->MoveWindow(500, 500, 1, 1);
    holder->SetFocus();
  }
  m_time.SetWindowText(PublishTime(m_pMsg ? m_pMsg->time : 0).c_str());
  // FALSE tells the dialog that the focus is already set; TRUE would let it choose a control
  // itself.
  return FALSE;
}

// ---------------------------------------------------------------- painting

BOOL CHalcyIMSysDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CHalcyIMSysDlg::OnPaint() {
  // Made before the early return, since it is what marks the window as painted; without it paint
  // messages would keep coming.
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  CIMImage& tab = CIMImageLink::m_TabResource.m_BackPic;
  // A picture that is not loaded has no width and is skipped. OnEraseBkgnd paints nothing, so this
  // one covers the whole client area.
  if (tab.GetWidth() > 0) tab.StretchBlt(&dc, client);
  CIMImage& sys = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_NEW_SYS];
  if (sys.GetWidth() > 0) {
    CRect inset = client;
    // Leaves a 3-pixel rim of the back picture: a client of 384 x 264 gives 378 x 258.
    inset.DeflateRect(3, 3);
    sys.MarginsBlt(&dc, inset, CRect(0, 0, sys.GetWidth(), sys.GetHeight()), CRect(sys.GetSkinMargins()));
  }
}

void CHalcyIMSysDlg::onUserGone() {
  // The object is deleted during this call, so nothing may follow it.
  if (GetSafeHwnd()) DestroyWindow();
}
