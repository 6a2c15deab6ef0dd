#include "platform/ui/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <strings.h>

#include "platform/ui/Controls.h"
#include "platform/ui/ExtraControls.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/RichEdit.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/WinConst.h"

namespace plat::ui {

namespace {

struct Reports {
  std::mutex mu;
  std::vector<std::string> list;
  std::set<std::string> seen;
};

Reports& R() {
  static Reports* r = new Reports;  // process lifetime: reports may come from any thread at exit
  return *r;
}

// A bounded log: a window that keeps sending an unsupported message must not
// grow it without end (distinct texts only, and at most this many).
constexpr size_t kMaxReports = 1000;

// The class-specific style bits the kit implements, per control class. A
// class's "type" field (the low bits that hold one value, not flags) lists the
// values it knows; the other bits are flags.
struct StyleTable {
  const char* className;
  DWORD typeMask;           // 0: no type field
  std::vector<DWORD> types;  // the known values of the type field
  DWORD flags;              // the known flag bits
};

const std::vector<StyleTable>& Tables() {
  static const std::vector<StyleTable> tables = {
      // Push, default, check boxes, radio buttons, group box, owner-drawn;
      // BS_ICON, BS_BITMAP, the alignment bits, BS_MULTILINE, BS_NOTIFY, BS_FLAT.
      {"Button", BS_TYPEMASK, {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x9, 0xB},
       BS_ICON | BS_BITMAP | 0x0F00 | 0x2000 | 0x4000 | BS_FLAT},
      // Alignment, multi-line, case, password, scrolling, ES_NOHIDESEL,
      // read-only, want-return, number.
      {"Edit", 0, {}, ES_CENTER | ES_RIGHT | ES_MULTILINE | ES_UPPERCASE | ES_LOWERCASE | ES_PASSWORD |
                          ES_AUTOVSCROLL | ES_AUTOHSCROLL | 0x0100 | ES_READONLY | ES_WANTRETURN | ES_NUMBER},
      // Text, icon, black rectangle, owner-drawn, bitmap, etched line;
      // SS_NOPREFIX, SS_NOTIFY, SS_CENTERIMAGE.
      {"Static", SS_TYPEMASK, {0x0, 0x1, 0x2, 0x3, 0x4, 0xD, 0xE, 0x10}, 0x0080 | SS_NOTIFY | SS_CENTERIMAGE},
      // Simple, drop-down, drop-down list; owner-drawn fixed and variable,
      // CBS_AUTOHSCROLL, CBS_SORT, CBS_HASSTRINGS, CBS_NOINTEGRALHEIGHT.
      {"ComboBox", 0x3, {0x1, 0x2, 0x3}, 0x0010 | 0x0020 | CBS_AUTOHSCROLL | CBS_SORT | CBS_HASSTRINGS | 0x0400},
      // LBS_NOTIFY, LBS_SORT, multiple and extended selection, owner-drawn
      // fixed and variable, LBS_HASSTRINGS, LBS_NOINTEGRALHEIGHT.
      {"ListBox", 0, {}, LBS_NOTIFY | LBS_SORT | LBS_MULTIPLESEL | 0x0010 | 0x0020 | LBS_HASSTRINGS | 0x0100 |
                             LBS_EXTENDEDSEL},
      // Icon, report, small icon, list; single selection, show selection,
      // shared image lists, owner-drawn report, no column header, no sort header.
      {"SysListView32", LVS_TYPEMASK, {0x0, 0x1, 0x2, 0x3},
       LVS_SINGLESEL | LVS_SHOWSELALWAYS | 0x0040 | 0x0400 | LVS_NOCOLUMNHEADER | 0x8000},
      // Buttons, lines, lines at root, no drag, show selection, check boxes,
      // full-row selection.
      {"SysTreeView32", 0, {}, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | 0x0010 | TVS_SHOWSELALWAYS | 0x0100 | 0x1000},
      // Auto ticks, vertical, ticks on top/left or both sides, no ticks.
      {"msctls_trackbar32", 0, {}, 0x0001 | TBS_VERT | 0x0004 | 0x0008 | TBS_NOTICKS},
      {"msctls_progress32", 0, {}, PBS_SMOOTH | PBS_VERTICAL},
  };
  return tables;
}

// Control classes whose messages live from WM_USER up (list view, tree view
// and the other common controls): there, an unanswered message in that range
// is one the kit's control does not implement.
bool IsCommonControlClass(const char* c) {
  static const char* const kClasses[] = {"SysListView32", "SysTreeView32", "SysTabControl32", "SysHeader32",
                                         "msctls_trackbar32", "msctls_progress32", "msctls_hotkey32",
                                         "ToolbarWindow32", "ComboBoxEx32", "tooltips_class32"};
  if (!c) return false;
  for (const char* k : kClasses) {
    if (strcasecmp(c, k) == 0) return true;
  }
  return strncasecmp(c, "RichEdit", 8) == 0;
}

// Messages of the standard controls below WM_USER: edit (EM_), scroll bar
// (SBM_), button (BM_), combo box (CB_), static (STM_) and list box (LB_).
bool IsControlMessage(UINT m) {
  return (m >= 0x00B0 && m <= 0x00FF) || (m >= 0x0140 && m <= 0x0165) || (m >= 0x0170 && m <= 0x0173) ||
         (m >= 0x0180 && m <= 0x01B0);
}

}  // namespace

void KitDiagnostic(const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  Reports& r = R();
  {
    std::lock_guard<std::mutex> lock(r.mu);
    if (r.list.size() >= kMaxReports || !r.seen.insert(buf).second) return;
    r.list.emplace_back(buf);
  }
  std::fprintf(stderr, "window kit: %s\n", buf);
}

std::vector<std::string> KitDiagnostics() {
  Reports& r = R();
  std::lock_guard<std::mutex> lock(r.mu);
  return r.list;
}

void ClearKitDiagnostics() {
  Reports& r = R();
  std::lock_guard<std::mutex> lock(r.mu);
  r.list.clear();
  r.seen.clear();
}

bool IsControlStyleSupported(const char* className, DWORD style, DWORD* unsupported) {
  if (unsupported) *unsupported = 0;
  if (!className) return true;
  for (const StyleTable& t : Tables()) {
    if (strcasecmp(className, t.className) != 0) continue;
    const DWORD own = style & 0xFFFF;  // the high word holds the WS_ bits every window has
    DWORD bad = own & ~(t.flags | t.typeMask);
    if (t.typeMask) {
      const DWORD type = own & t.typeMask;
      bool known = false;
      for (DWORD v : t.types) known = known || v == type;
      if (!known) bad |= type;
    }
    if (unsupported) *unsupported = bad;
    return bad == 0;
  }
  return true;
}

void CheckControlStyle(const char* className, int id, DWORD style) {
  DWORD bad = 0;
  if (IsControlStyleSupported(className, style, &bad)) return;
  KitDiagnostic("style 0x%04X of control %d (class \"%s\") is not supported", static_cast<unsigned>(bad), id,
                className);
}

const char* ControlClassOf(const CWnd* wnd) {
  if (!wnd) return "";
  // Derived classes before their bases.
  if (dynamic_cast<const CComboBoxEx*>(wnd)) return "ComboBoxEx32";
  if (dynamic_cast<const CComboBox*>(wnd)) return "ComboBox";
  if (dynamic_cast<const CListBox*>(wnd)) return "ListBox";
  if (dynamic_cast<const CButton*>(wnd)) return "Button";
  if (dynamic_cast<const CEdit*>(wnd)) return "Edit";
  if (dynamic_cast<const CStatic*>(wnd)) return "Static";
  if (dynamic_cast<const CRichEditCtrl*>(wnd)) return "RichEdit20A";
  if (dynamic_cast<const CListCtrl*>(wnd)) return "SysListView32";
  if (dynamic_cast<const CTreeCtrl*>(wnd)) return "SysTreeView32";
  if (dynamic_cast<const CHeaderCtrl*>(wnd)) return "SysHeader32";
  if (dynamic_cast<const CTabCtrl*>(wnd)) return "SysTabControl32";
  if (dynamic_cast<const CToolTipCtrl*>(wnd)) return "tooltips_class32";
  if (dynamic_cast<const CSliderCtrl*>(wnd)) return "msctls_trackbar32";
  if (dynamic_cast<const CProgressCtrl*>(wnd)) return "msctls_progress32";
  if (dynamic_cast<const CHotKeyCtrl*>(wnd)) return "msctls_hotkey32";
  if (dynamic_cast<const CToolBar*>(wnd)) return "ToolbarWindow32";
  return "";
}

void CheckUnhandledMessage(const char* className, UINT message) {
  const bool control = IsControlMessage(message) ||
                       (message >= WM_USER && message < WM_APP && IsCommonControlClass(className));
  if (!control) return;
  KitDiagnostic("message 0x%04X to a \"%s\" window is not supported", message, className ? className : "");
}

}  // namespace plat::ui
