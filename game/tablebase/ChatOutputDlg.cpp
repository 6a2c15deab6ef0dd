/*
 * Runs the chat pane, from its skin-driven layout to the text and links inside it. Construction
 * registers the dialog template and the message handlers; OnInitDialog then takes the skin folder
 * from the game window and reads positions, colours and font from skin.ini. Text goes in at the
 * end of the rich edit, each run after the insertion format has been reset, with face pictures
 * placed between runs. Link clicks and the close button come back as notifications, and closing
 * hides the pane without destroying it.
 */
#include "game/tablebase/ChatOutputDlg.h"

#include <cstring>
#include <mutex>
#include <string>

#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/FaceCodes.h"
#include "game/tablebase/PictureDialogShape.h"
#include "game/tablebase/SkinIni.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/ImageDataObject.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/Shell.h"

#ifndef SWP_FRAMECHANGED
#define SWP_FRAMECHANGED 0x0020
#endif

namespace {

constexpr char kSection[] = "GameChat";
constexpr int kCloseMargin = 3;
constexpr int kTwipsPerPixel = 15;

void RegisterTemplate() {
  static std::once_flag once;
  // Each pane's constructor comes through here, but the template is registered just once per
  // process.
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_CHAT_OUTPUT;
    t.cx = 100;
    t.cy = 60;
    t.style = WS_CHILD | WS_CLIPCHILDREN;
    t.items = {{static_cast<int>(IDC_CHAT_OUTPUT_TALK), "RichEdit20A", "", 0, 0, 100, 60,
                ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL}};
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *prefix) return false;
  }
  return true;
}

}  // namespace

bool tablekit::IsWebAddress(const char* text) {
  return text && CHelperMisc::IsURL(text) && (StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://"));
}

CChatOutputDlg::CChatOutputDlg(CWnd* parent) : CDialog(IDD_CHAT_OUTPUT, parent) { Register(); }

CChatOutputDlg::CChatOutputDlg(UINT templateId, CWnd* parent) : CDialog(templateId, parent) { Register(); }

void CChatOutputDlg::Register() {
  RegisterTemplate();
  OnCommand(IDC_CHAT_OUTPUT_CLOSE, &CChatOutputDlg::OnBtnWindowHide);
  OnNotify(IDC_CHAT_OUTPUT_TALK, EN_LINK, &CChatOutputDlg::OnEnLinkRicheditTalk);
  OnNotify(IDC_CHAT_OUTPUT_TALK, NM_COOLSB_CUSTOMDRAW, &CChatOutputDlg::OnCoolSBCustomDraw);
  // The kit's paint does not erase by itself; the picture is drawn on erase.
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
}

CChatOutputDlg::~CChatOutputDlg() {
  // The window goes while the object is still whole, since its messages reach handlers here that
  // use the members and the background picture.
  if (GetSafeHwnd()) DestroyWindow();
  delete m_pBkImage;
}

void CChatOutputDlg::SetParentPoint() {
  // Without a game window the desk and skin path keep the values they had.
  if (!m_pGameDlg) return;
  m_pGameDesk = m_pGameDlg->GetGameDesk();
  m_strSkinPath = m_pGameDlg->GetSkinPath();
}

void CChatOutputDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_CHAT_OUTPUT_TALK, m_richTalk);
}

void CChatOutputDlg::PreSubclassWindow() {
  // m_bPopup has to be set before the window is created; changing it afterwards has no effect on
  // the style.
  if (m_bPopup) ModifyStyle(WS_CHILD, WS_POPUP, SWP_FRAMECHANGED);
  CDialog::PreSubclassWindow();
}

BOOL CChatOutputDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetParentPoint();
  // A rich edit sends EN_LINK only when its event mask asks for it; the bits already set are kept.
  m_richTalk.SetEventMask(m_richTalk.GetEventMask() | ENM_LINK);

  const std::string skin = static_cast<std::string>(m_strSkinPath);
  const std::string ini = skin + "skin.ini";
  tablekit::SkinRect(ini, kSection, "OutputRect", &m_rcOutput);
  delete m_pBkImage;
  m_pBkImage = tablekit::LoadSkinPicture(skin + tablekit::SkinString(ini, kSection, "OutputPicName", "ChatOutput.bmp"));
  m_nWidth = m_rcOutput.right - m_rcOutput.left;
  m_nHeight = m_rcOutput.bottom - m_rcOutput.top;
  // The edit first fills the whole pane; an OutputEdit entry in the skin then replaces that
  // rectangle.
  m_richTalk.MoveWindow(0, 0, m_nWidth, m_nHeight);
  RECT edit{};
  if (tablekit::SkinRect(ini, kSection, "OutputEdit", &edit))
    m_richTalk.MoveWindow(edit.left, edit.top, edit.right - edit.left, edit.bottom - edit.top);

  if (tablekit::SkinInt(ini, kSection, "BtnClose", 0) != 0) {
    m_btnClose.LoadBMP((skin + "ChatOutClose.bmp").c_str());
    m_btnClose.CreateBtn(this, IDC_CHAT_OUTPUT_CLOSE);
    // The starting position is the top right corner, used when the skin names none: a pane 300
    // wide with a button of 20 gives x = 277.
    POINT pt{m_nWidth - m_btnClose.GetRect().Width() - kCloseMargin, kCloseMargin};
    tablekit::SkinPoint(ini, kSection, "BtnClosePos", &pt);
    m_btnClose.MoveTo(pt.x, pt.y);
    m_btnClose.ShowWindow(SW_SHOW);
  }

  if (CSkinMaker::m_spSkinMaker) CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(&m_richTalk, this);

  CHARFORMAT2 cf;
  cf.dwMask = CFM_FACE | CFM_BOLD | CFM_COLOR | CFM_SIZE;
  cf.dwEffects = 0;
  std::strncpy(cf.szFaceName, "宋体", sizeof cf.szFaceName - 1);
  COLORREF text = RGB(255, 255, 255);
  // OutputTextColor wins; DefaultTextColor is looked up only when it is missing, and white remains
  // when both are. Just a colour found in the skin is passed on to the game window.
  const bool given = tablekit::SkinColor(ini, kSection, "OutputTextColor", &text) ||
                     tablekit::SkinColor(ini, kSection, "DefaultTextColor", &text);
  if (given && m_pGameDlg) m_pGameDlg->m_clrChatText = text;
  cf.crTextColor = text;
  // Rich edit heights are in twips, 1440 to the inch, so at 96 dots per inch a pixel is 15. The
  // default size 12 becomes 180.
  cf.yHeight = tablekit::SkinInt(ini, kSection, "FontSize", 12) * kTwipsPerPixel;
  m_richTalk.SetDefaultCharFormat(cf);
  COLORREF back = RGB(22, 57, 105);
  tablekit::SkinColor(ini, kSection, "OutputBkColor", &back);
  m_richTalk.SetBackgroundColor(FALSE, back);
  return TRUE;
}

BOOL CChatOutputDlg::OnEraseBkgnd(CDC* pDC) {
  if (m_pBkImage) tablekit::DrawPictureBackground(pDC, *m_pBkImage);
  return TRUE;
}

void CChatOutputDlg::OnBtnWindowHide() {
  CWnd* parent = GetParent();
  if (parent) parent->PostMessage(WM_GAME_CHATOUT_HIDDEN);
  // The game window gets its own message only when it is not the parent, so it hears of the
  // closing once in either case.
  if (m_pGameDlg && parent != m_pGameDlg) m_pGameDlg->PostMessage(WM_GAME_CHATOUT_HIDDEN);
  ShowWindow(SW_HIDE);
}

void CChatOutputDlg::OnEnLinkRicheditTalk(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  const auto* link = reinterpret_cast<const ENLINK*>(nm);
  // EN_LINK also reports other mouse messages over a link; acting on the button's release alone
  // opens the page once per click.
  if (!link || link->msg != WM_LBUTTONUP) return;
  // The notification carries character positions, not text, so the range is selected to read the
  // address and the selection is dropped again at the end.
  m_richTalk.SetSel(link->chrg.cpMin, link->chrg.cpMax);
  const CString address = m_richTalk.GetSelText();
  // ShellExecute would open a file or start a program just as readily, and the address comes out
  // of chat text, so this test must stay in front of it.
  if (tablekit::IsWebAddress(address))
    ShellExecute(GetSafeHwnd(), "open", address, nullptr, nullptr, SW_SHOWNORMAL);
  m_richTalk.SetSel(-1, -1);
}

void CChatOutputDlg::OnCoolSBCustomDraw(NMHDR* nm, LRESULT* result) {
  // Without a game window the answer is 0, which asks for the default drawing.
  const LRESULT r = m_pGameDlg ? m_pGameDlg->m_ScrollBar.OnCoolSBCustromDraw(nm, this) : 0;
  if (result) *result = r;
}

void CChatOutputDlg::SelectEndInDefaultFormat() {
  m_richTalk.SetSel(-1, -1);
  // The current format is the pane's own: a coloured name or tag before it
  // does not run on into the text.
  CHARFORMAT2 cf;
  m_richTalk.GetDefaultCharFormat(cf);
  // The mask names the attributes to apply. CFE_AUTOCOLOR has to be off or the control would
  // ignore the text colour, and CFE_LINK off so that text after a link is not part of it.
  cf.dwMask |= CFM_COLOR | CFM_LINK;
  cf.dwEffects &= ~static_cast<DWORD>(CFE_AUTOCOLOR | CFE_LINK);
  m_richTalk.SetSelectionCharFormat(cf);
}

void CChatOutputDlg::InsertNormalText(const char* text, DWORD) {
  if (!text || !m_richTalk.GetSafeHwnd()) return;
  SelectEndInDefaultFormat();
  m_richTalk.ReplaceSel(text);
}

BOOL CChatOutputDlg::InsertOthersFaceText(const char* text, DWORD colour) {
  if (!text || !m_richTalk.GetSafeHwnd()) return FALSE;
  // Runs and faces are appended as the walk meets them, so "hi//fs3//fdyo" becomes "hi", picture
  // 3, "yo".
  const bool walked = tablekit::WalkFaceCodes(
      text, [&](const std::string& run) { InsertNormalText(run.c_str(), colour); },
      [&](int face) {
        // The picture goes in at the selection, so the end is selected again before each one.
        m_richTalk.SetSel(-1, -1);
        CImageDataObject::InsertGif(&m_richTalk, FacePictureOf(face).c_str(), static_cast<DWORD>(face));
      });
  if (!walked) return FALSE;
  m_richTalk.UpdateWindow();
  return TRUE;
}
