/*
 * Paints member rows from the decimal texts in their columns and keeps one hover tip for the row
 * under the mouse. The list's custom-draw notification is reflected to the base class, which fills
 * each cell and hands column 0 to the derived class's DrawMemberCell; that lays out 16-pixel
 * pictures from left to right and ends with the name. The free functions hold the rules for money,
 * level, colour and tip text, apart from any window. The picture files must be registered before
 * the image lists are filled, which the base constructor does in that order.
 */
#include "plugins/chatroom/ListCtrlEx.h"

#include <QImage>
#include <cstdlib>
#include <mutex>
#include <string>

#include "libs/avatars/CustomFace.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/ToolTipConst.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/SallivoStrings.h"

namespace IMPTPChat {

namespace {

// Pixels of this colour become the transparent part of each picture, so the strips must not use it
// for visible content.
constexpr COLORREF kPictureMask = RGB(255, 0, 255);
constexpr UINT kTipTool = 1;

void RegisterMemberListPictures() {
  static std::once_flag once;
  // Each control's constructor comes through here, but the registration runs once per process. The
  // id is part of the file name: 8281 maps to bitmap8281.bmp.
  std::call_once(once, [] {
    const std::string folder = plat::ProgramFolder() + "/res/sallivo/";
    HINSTANCE module = SallivoModule();
    for (UINT id : {IDB_MEMBER_STATE, IDB_MEMBER_ROLE, IDB_MEMBER_MONEY, IDB_MEMBER_LEVEL})
      plat::ui::RegisterResourceFile(module, plat::ui::ResourceType::Bitmap, id,
                                     folder + "bitmap" + std::to_string(id) + ".bmp");
  });
}

void FillPictures(CImageList& list, UINT bitmapId) {
  // The 3 is the initial size, not a limit. The list grows by one as needed, so the seven money
  // pictures fit too.
  list.Create(16, 16, ILC_MASK | ILC_COLOR8, 3, 1);
  const QImage picture =
      plat::ui::LoadResourceImage(SallivoModule(), plat::ui::ResourceType::Bitmap, MAKEINTRESOURCE(bitmapId));
  // A missing picture leaves the list empty, and DrawPicture's range check then skips the drawing,
  // so the rows still work without it.
  if (picture.isNull()) return;
  CBitmap strip;
  strip.Attach(plat::ui::BitmapFromImage(picture));
  list.Add(&strip, kPictureMask);
}

bool RichOrderCounts(int richOrder) { return richOrder >= 1 && richOrder <= 10; }

}  // namespace

// Tests run from the highest bound down, so the first match is the right tier: 999 gives 1, 1000
// gives 2, 9999 still gives 2, 10000 gives 3 and 10000000 gives 7.
int MoneyTier(uint64_t money) {
  if (money > 9999999) return 7;
  if (money > 4999999) return 6;
  if (money > 999999) return 5;
  if (money > 99999) return 4;
  if (money > 9999) return 3;
  if (money >= 1000) return 2;
  if (money >= 1) return 1;
  return 0;
}

int LevelPicture(int level, int richOrder) {
  // The rich mark replaces the level picture: level 2 with rich order 10 gives 3, while level 2
  // with order 11 gives 1. Level 4 without a rich order gives -1.
  if (RichOrderCounts(richOrder)) return 3;
  if (level >= 1 && level <= 3) return level - 1;
  return -1;
}

COLORREF MemberNameColour(int richOrder, int vip, int level, int rank, DWORD status, COLORREF windowText) {
  COLORREF colour;
  if (RichOrderCounts(richOrder)) {
    colour = kRichNameColour;
  } else if (vip == 1) {
    colour = kVipNameColour;
  } else if (level >= 1 && level <= 3) {
    colour = kLevelNameColour;
  } else if (level > 3) {
    colour = kHighLevelNameColour;
  } else {
    colour = status != 0 ? kAwayNameColour : windowText;
  }
  // Applied last so that it overrides the colour chosen above: rank 4 with rich order 1 ends as
  // kRankNameColour, while rank 1 changes nothing.
  if (rank > 1) colour = kRankNameColour;
  return colour;
}

CString MemberTipText(const CString& name, DWORD uin, int rank, int level, int richOrder, bool titles) {
  CString text;
  if (!titles) {
    text.Format("%s(%d)", name.GetString(), static_cast<int>(uin));
    return text;
  }
  const char* rich = richOrder > 1 ? " 大款" : "";
  // Bit 4 is tested before bit 8, so the text holds at most one role. Name "A", number 123, rank 4
  // and level 2 give "A(123) 管理 中级会员".
  const char* role = (rank & 4) ? " 管理" : (rank & 8) ? " 室主" : "";
  const char* grade = level == 1 ? " 初级会员" : level == 2 ? " 中级会员" : level == 3 ? " 高级会员" : "";
  text.Format("%s(%d)%s%s%s", name.GetString(), static_cast<int>(uin), rich, role, grade);
  return text;
}

// ---------------------------------------------------------------- base

CMemberListCtrlBase::CMemberListCtrlBase()
    : m_WindowColour(::GetSysColor(COLOR_WINDOW)),
      m_HighlightTextColour(::GetSysColor(COLOR_HIGHLIGHTTEXT)),
      m_HighlightColour(::GetSysColor(COLOR_HIGHLIGHT)) {
  RegisterMemberListPictures();
  FillPictures(m_StatePictures, IDB_MEMBER_STATE);
  FillPictures(m_RolePictures, IDB_MEMBER_ROLE);
  FillPictures(m_MoneyPictures, IDB_MEMBER_MONEY);
  FillPictures(m_LevelPictures, IDB_MEMBER_LEVEL);
  // The list view sends its notifications to its parent; the reflected form brings them back here,
  // so the control can paint itself without help from the pane.
  OnMessage(OCM_NOTIFY, &CMemberListCtrlBase::OnReflectedNotify);
}

CMemberListCtrlBase::~CMemberListCtrlBase() {
  if (m_Tip.GetSafeHwnd()) m_Tip.DestroyWindow();
}

void CMemberListCtrlBase::CreateTip() {
  // Safe to call repeatedly: it does nothing once the tip exists or while the list has no window.
  // The tip starts inactive and OnMouseMove switches it on.
  if (m_Tip.GetSafeHwnd() || !GetSafeHwnd()) return;
  if (m_Tip.Create(this, TTS_ALWAYSTIP)) m_Tip.Activate(FALSE);
}

void CMemberListCtrlBase::PreSubclassWindow() {
  CListCtrl::PreSubclassWindow();
  // Covers a control attached to an existing window, while OnCreate covers one that creates its
  // own. CreateTip allows both to run.
  CreateTip();
}

int CMemberListCtrlBase::OnCreate() {
  const int result = CListCtrl::OnCreate();
  if (result != -1) CreateTip();
  return result;
}

BOOL CMemberListCtrlBase::PreTranslateMessage(MSG* pMsg) {
  if (GetSafeHwnd() && m_Tip.GetSafeHwnd()) m_Tip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
  return CWnd::PreTranslateMessage(pMsg);
}

LRESULT CMemberListCtrlBase::OnReflectedNotify(WPARAM, LPARAM lParam) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr == nullptr || hdr->code != NM_CUSTOMDRAW) return Default();
  // For a list view, NM_CUSTOMDRAW carries an NMLVCUSTOMDRAW that begins with the NMHDR, which
  // makes this cast valid.
  return OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(hdr));
}

int CMemberListCtrlBase::ColumnValue(int item, int column) const {
  // An empty or non-numeric text reads as 0, so an unset column means no level, no role and no
  // flags.
  return std::atoi(GetItemText(item, column).GetString());
}

uint64_t CMemberListCtrlBase::ColumnValue64(int item, int column) const {
  // Money and member numbers go through this version because they can exceed the range of int.
  return std::strtoull(GetItemText(item, column).GetString(), nullptr, 10);
}

LRESULT CMemberListCtrlBase::OnCustomDraw(NMLVCUSTOMDRAW* cd) {
  const DWORD stage = cd->nmcd.dwDrawStage;
  // Asking for sub-item notices at both stages leads the control down to single cells. Any other
  // answer here would leave the rows to its default drawing.
  if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
  if (stage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) return CDRF_DODEFAULT;

  const int item = static_cast<int>(cd->nmcd.dwItemSpec);
  const int column = cd->iSubItem;
  CDC* pDC = CDC::FromHandle(cd->nmcd.hdc);
  if (pDC == nullptr) return CDRF_SKIPDEFAULT;
  CRect cell;
  if (column == 0) {
    CRect row;
    // The bounds of item 0's column span the entire row, so the cell is cut at the left edge of
    // column 1. Without that, column 0 would paint over the other columns.
    GetItemRect(item, &row, LVIR_BOUNDS);
    cell = row;
    CRect second;
    if (GetColumnCount() > 1 && GetSubItemRect(item, 1, LVIR_BOUNDS, second)) cell.right = second.left;
  } else {
    GetSubItemRect(item, column, LVIR_BOUNDS, cell);
  }
  const bool selected = (GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED) != 0;
  pDC->FillSolidRect(&cell, selected ? m_HighlightColour : m_WindowColour);
  cell.DeflateRect(2, 1);
  // The other columns get just the background fill, which keeps their number texts from showing.
  // The returned CDRF_SKIPDEFAULT stops the control from drawing the text itself.
  if (column == 0) DrawMemberCell(pDC, item, cell, selected);
  return CDRF_SKIPDEFAULT;
}

void CMemberListCtrlBase::DrawPicture(CDC* pDC, CImageList& list, int index, int x, int y) {
  // The upper bound also covers lists whose picture failed to load: their count is 0, so no index
  // passes.
  if (index < 0 || index >= list.GetImageCount()) return;
  list.Draw(pDC, index, CPoint(x, y), ILD_TRANSPARENT);
}

void CMemberListCtrlBase::DrawMoney(CDC* pDC, int x, int y, int level, uint64_t money) {
  if (level < 1) return;
  const int tier = MoneyTier(money);
  // Tiers count from 1 and pictures from 0, so tier 7 uses picture 6. Tier 0 has no picture.
  if (tier > 0) DrawPicture(pDC, m_MoneyPictures, tier - 1, x, y);
}

void CMemberListCtrlBase::DrawFace(CDC* pDC, int x, int y, DWORD uin, DWORD status, int faceImage) {
  // The list sits in a pane of the room window.
  CWnd* pane = GetParent();
  // The room is found two parents up. If the list is placed elsewhere the cast gives null and the
  // stock face is used.
  IRoomWindow* room = pane ? dynamic_cast<IRoomWindow*>(pane->GetParent()) : nullptr;
  if (CCustomFace* avatar = room ? room->GetMemberFace(uin) : nullptr) {
    if (avatar->IsVisagioExist()) {
      POINT at{x, y};
      // Face indexes follow the header's face + status * 84, at most 83 + 2 * 84 = 251, so the
      // value fits an unsigned char.
      avatar->Draw(pDC, false, at, status, static_cast<unsigned char>(faceImage));
      return;
    }
  }
  if (CImageList* faces = GetImageList(LVSIL_SMALL)) DrawPicture(pDC, *faces, faceImage, x, y);
}

void CMemberListCtrlBase::DrawName(CDC* pDC, int item, const CRect& cell, int x, bool selected) {
  // m_NameColour is overwritten for each row, so after painting it holds the colour of the last
  // row drawn. A selected row still computes it but is written in the highlight text colour.
  m_NameColour = MemberNameColour(ColumnValue(item, MEMBER_COL_RICH), ColumnValue(item, MEMBER_COL_VIP),
                                  ColumnValue(item, MEMBER_COL_LEVEL), ColumnValue(item, MEMBER_COL_RANK),
                                  static_cast<DWORD>(ColumnValue(item, MEMBER_COL_STATUS)),
                                  ::GetSysColor(COLOR_WINDOWTEXT));
  CString text;
  text.Format("%s(%s)", GetItemText(item, MEMBER_COL_NAME).GetString(),
              GetItemText(item, MEMBER_COL_UIN).GetString());
  CRect place = cell;
  place.OffsetRect(x, 0);
  const COLORREF old = pDC->SetTextColor(selected ? m_HighlightTextColour : m_NameColour);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  pDC->DrawText(text, &place, DT_VCENTER | DT_NOCLIP);
  // The DC belongs to the list's own painting, so its mode and colour are put back for whatever is
  // drawn next.
  pDC->SetBkMode(oldMode);
  pDC->SetTextColor(old);
}

void CMemberListCtrlBase::OnMouseMove(UINT nFlags, CPoint point) {
  const int item = HitTest(point);
  if (item >= 0) {
    const DWORD uin = static_cast<DWORD>(ColumnValue64(item, MEMBER_COL_UIN));
    // The tip is rebuilt when the mouse reaches a different member, not on every move, which would
    // keep restarting it. Rows whose number reads as 0 leave the current tip alone.
    if (uin != 0 && uin != m_TipUin) {
      CreateTip();
      const CString text = MemberTipText(GetItemText(item, MEMBER_COL_NAME), uin, ColumnValue(item, MEMBER_COL_RANK),
                                         ColumnValue(item, MEMBER_COL_LEVEL), ColumnValue(item, MEMBER_COL_RICH),
                                         TipWithTitles());
      // Tools other than ours would never leave: stop once the count no
      // longer falls.
      for (int count = m_Tip.GetToolCount(); count > 0;) {
        m_Tip.DelTool(this, kTipTool);
        const int after = m_Tip.GetToolCount();
        if (after >= count) break;
        count = after;
      }
      CRect row;
      GetItemRect(item, &row, LVIR_BOUNDS);
      // The row's rectangle is the tool's area, so the tip belongs to this row and not to the
      // whole list.
      m_Tip.AddTool(this, text, &row, kTipTool);
      m_Tip.Activate(TRUE);
      m_TipUin = uin;
    }
  }
  CListCtrl::OnMouseMove(nFlags, point);
}

// ---------------------------------------------------------------- the two controls

CListCtrlEx::CListCtrlEx() = default;

// Lays the row out in 16-pixel steps. With m_TypeOneFlag set, flag 6 and room type 1, the role
// sits at 0, level at 16, state at 32, money at 48, face at 64, the second state picture at 80 and
// the name at 96. With none of these set, level is at 0, money at 16, face at 32 and the name at
// 48.
void CListCtrlEx::DrawMemberCell(CDC* pDC, int item, const CRect& cell, bool selected) {
  const int level = ColumnValue(item, MEMBER_COL_LEVEL);
  const int richOrder = ColumnValue(item, MEMBER_COL_RICH);
  const int rank = ColumnValue(item, MEMBER_COL_RANK);
  const int flag = ColumnValue(item, MEMBER_COL_FLAG);
  const uint64_t money = ColumnValue64(item, MEMBER_COL_MONEY);
  const DWORD uin = static_cast<DWORD>(ColumnValue64(item, MEMBER_COL_UIN));
  const int faceImage = ColumnValue(item, MEMBER_COL_FACE);
  const DWORD status = static_cast<DWORD>(ColumnValue(item, MEMBER_COL_STATUS));

  const int left = cell.left;
  const int y = cell.top;
  int x = 0;
  if (m_TypeOneFlag != 0) {
    // The owner's picture goes over the manager's.
    if (rank & 4) DrawPicture(pDC, m_RolePictures, 1, left + x, y);
    if (rank & 8) DrawPicture(pDC, m_RolePictures, 0, left + x, y);
    // The role and level columns keep their width even when nothing is drawn in them, so the
    // pictures after them line up from row to row.
    DrawPicture(pDC, m_LevelPictures, LevelPicture(level, richOrder), left + x + 16, y);
    x = 32;
  } else {
    DrawPicture(pDC, m_LevelPictures, LevelPicture(level, richOrder), left + x, y);
    x = 16;
  }
  if (flag & 2) {
    DrawPicture(pDC, m_StatePictures, 2, left + x, y);
    x += 16;
  }
  DrawMoney(pDC, left + x, y, level, money);
  // The step is taken even when DrawMoney draws nothing. The state pictures differ: they take up
  // room just when they are shown.
  x += 16;
  DrawFace(pDC, left + x, y, uin, status, faceImage);
  if (m_RoomType == 1 && (flag & 4)) {
    x += 16;
    DrawPicture(pDC, m_StatePictures, 1, left + x, y);
  }
  x += 16;
  // Takes x without left, because DrawName shifts the whole cell itself; passing left + x would
  // count the left edge twice.
  DrawName(pDC, item, cell, x, selected);
}

CListCtrlMic::CListCtrlMic() = default;

void CListCtrlMic::DrawMemberCell(CDC* pDC, int item, const CRect& cell, bool selected) {
  // Reserves the width of two digits and a space, so positions up to 99 share one column and the
  // pictures start at the same x in each row.
  const CSize measure = pDC->GetTextExtent(CString("11 "));
  const int w = measure.cx;
  CString number;
  // The position comes from the row index, so rows must stand in queue order: row 0 shows 1.
  number.Format("%d", item + 1);
  CRect place(cell.left + 3, cell.top, cell.left + w + 3, cell.top + measure.cy);
  const COLORREF old = pDC->SetTextColor(0);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  pDC->DrawText(number, &place, DT_VCENTER | DT_NOCLIP);
  pDC->SetBkMode(oldMode);
  pDC->SetTextColor(old);

  const int level = ColumnValue(item, MEMBER_COL_LEVEL);
  const int richOrder = ColumnValue(item, MEMBER_COL_RICH);
  const int flag = ColumnValue(item, MEMBER_COL_FLAG);
  const uint64_t money = ColumnValue64(item, MEMBER_COL_MONEY);
  const DWORD uin = static_cast<DWORD>(ColumnValue64(item, MEMBER_COL_UIN));
  const int faceImage = ColumnValue(item, MEMBER_COL_FACE);
  const DWORD status = static_cast<DWORD>(ColumnValue(item, MEMBER_COL_STATUS));
  const int left = cell.left;
  const int y = cell.top;
  // The pictures start after the number. If w is 18 and flag is 0, level is at 18, money at 34,
  // face at 50 and the name at 66; with bit 2 set, the state picture takes 34 and the rest move 16
  // to the right.
  int x = w;
  DrawPicture(pDC, m_LevelPictures, LevelPicture(level, richOrder), left + x, y);
  x += 16;
  if (flag & 2) {
    DrawPicture(pDC, m_StatePictures, 2, left + x, y);
    x += 16;
  }
  DrawMoney(pDC, left + x, y, level, money);
  x += 16;
  DrawFace(pDC, left + x, y, uin, status, faceImage);
  x += 16;
  DrawName(pDC, item, cell, x, selected);
}

}  // namespace IMPTPChat
