#include "game/lobby/ChatRecordDlg.h"

#include <mutex>

#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Dc.h"
#include "platform/ui/NonClient.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

void RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_CHAT_RECORD;
    t.cx = 200;
    t.cy = 80;
    t.style = WS_POPUP;
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 8;
    t.items = {{IDC_CHAT_RECORD_TEXT, "RichEdit20A", "", 0, 0, 200, 80,
                ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, 0}};
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

}  // namespace

std::string LobbyChatSkinFolder() {
  char name[1024] = {};
  GetPrivateProfileStringA("DefaultSkin", "Name", "", name, sizeof name, "Lobby/Skins/Skin.ini");
  if (!name[0]) return "lobby/Skins/Skin0/ChatDlg/";
  return std::string("Lobby/Skins/") + name + "/ChatDlg/";
}

CChatRecordDlg::CChatRecordDlg(CWnd* pParent) : CDialog(IDD_CHAT_RECORD, pParent), m_rcOwner(0, 0, 0, 0) {
  RegisterTemplate();
  m_strSkinFolder = LobbyChatSkinFolder();
  m_font.CreateFont(15, 0, 0, 0, 500, 0, 0, 0, 0x86, 0, 0, 0, 0, "宋体");
  // The skinned scroll bars of the record ask this window to paint them.
  OnNotify(IDC_CHAT_RECORD_TEXT, NM_COOLSB_CUSTOMDRAW,
           [this](NMHDR* h, LRESULT* r) { *r = m_scrollBar.OnCoolSBCustromDraw(h, this); });
}

CChatRecordDlg::~CChatRecordDlg() = default;

void CChatRecordDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_CHAT_RECORD_TEXT, m_richRecord);
}

BOOL CChatRecordDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Directly below the owner, as wide, half as high.
  MoveWindow(m_rcOwner.left, m_rcOwner.bottom, m_rcOwner.Width(), m_rcOwner.Height() / 2);
  m_richRecord.SetFont(&m_font);
  CRect client;
  GetClientRect(&client);
  m_richRecord.MoveWindow(5, 10, client.Width() - 10, client.Height() - 10);
  m_richRecord.SetBackgroundColor(FALSE, kWhite);
  ShowWindow(SW_SHOW);
  m_scrollBar.Initialize(m_strSkinFolder.c_str());
  if (CSkinMaker::m_spSkinMaker) CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(&m_richRecord, this);
  return TRUE;
}

// A plain popup: no frame around the record.
QWidget* CChatRecordDlg::CreateWidget(QWidget* parent) {
  QWidget* w = CDialog::CreateWidget(parent);
  plat::ui::UseOwnFrame(w, m_dwStyle);
  return w;
}

BOOL CChatRecordDlg::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  pDC->FillSolidRect(&client, kWhite);
  return TRUE;
}

void CChatRecordDlg::ShowRecordText(std::unique_ptr<char[]> text) {
  m_richRecord.SetWindowText("");
  UpdateData(FALSE);
  m_richRecord.SetSel(-1, -1);
  CHARFORMAT cf;
  cf.dwMask = CFM_COLOR | CFM_LINK;
  cf.dwEffects = 0;
  cf.crTextColor = kBlack;
  m_richRecord.SetSelectionCharFormat(cf);
  if (text) m_richRecord.ReplaceSel(text.get());
  // `text` is freed on leaving.
}
