#include "platform/ui/CommonDialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <cstring>

#include "platform/core/GbkText.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/MessageBox.h"

using plat::ui::detail::FromQ;
using plat::ui::detail::ToQ;

namespace {

bool Headless() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

// "Name|pattern|Name|pattern||" -> "Name (pattern);;Name (pattern)".
QString QtFilter(const CString& filter) {
  const QStringList parts = ToQ(filter).split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString pattern = parts[i + 1];
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << QStringLiteral("%1 (%2)").arg(parts[i], pattern);
  }
  return out.join(QStringLiteral(";;"));
}

int LastSeparator(const CString& path) { return std::max(path.ReverseFind('\\'), path.ReverseFind('/')); }

}  // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : m_dwFlags(dwFlags), m_open(bOpenFileDialog), m_defExt(lpszDefExt), m_fileName(lpszFileName),
      m_filter(lpszFilter), m_parent(pParentWnd) {}

INT_PTR CFileDialog::DoModal() {
  m_paths.clear();
  if (plat::ui::PromptAnswerer* a = plat::ui::GetPromptAnswerer()) {
    plat::ui::FileDialogRequest r;
    r.open = m_open;
    r.owner = m_parent ? m_parent->m_hWnd : nullptr;
    r.defaultExt = m_defExt;
    r.fileName = m_fileName;
    r.filter = m_filter;
    r.flags = m_dwFlags;
    CString chosen;
    if (!a->AnswerFileDialog(r, &chosen)) return IDCANCEL;
    int start = 0;
    while (start <= chosen.GetLength()) {
      int end = chosen.Find('\n', start);
      if (end < 0) end = chosen.GetLength();
      if (end > start) m_paths.push_back(chosen.Mid(start, end - start));
      start = end + 1;
    }
    return m_paths.empty() ? IDCANCEL : IDOK;
  }
  if (Headless()) return IDCANCEL;
  QWidget* owner = m_parent ? m_parent->GetWidget() : nullptr;
  QStringList chosen;
  if (m_open && (m_dwFlags & OFN_ALLOWMULTISELECT)) {
    chosen = QFileDialog::getOpenFileNames(owner, QString(), ToQ(m_fileName), QtFilter(m_filter));
  } else if (m_open) {
    chosen << QFileDialog::getOpenFileName(owner, QString(), ToQ(m_fileName), QtFilter(m_filter));
  } else {
    QString path = QFileDialog::getSaveFileName(owner, QString(), ToQ(m_fileName), QtFilter(m_filter));
    if (!path.isEmpty() && !m_defExt.IsEmpty() && !path.contains(QLatin1Char('.'))) path += QLatin1Char('.') + ToQ(m_defExt);
    chosen << path;
  }
  for (const QString& p : chosen) {
    if (!p.isEmpty()) m_paths.push_back(FromQ(p));
  }
  return m_paths.empty() ? IDCANCEL : IDOK;
}

CString CFileDialog::GetPathName() const { return m_paths.empty() ? CString() : m_paths.front(); }

CString CFileDialog::GetFileName() const {
  const CString p = GetPathName();
  return p.Mid(LastSeparator(p) + 1);
}

CString CFileDialog::GetFileExt() const {
  const CString n = GetFileName();
  const int dot = n.ReverseFind('.');
  return dot < 0 ? CString() : n.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  const CString n = GetFileName();
  const int dot = n.ReverseFind('.');
  return dot < 0 ? n : n.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
  const CString p = GetPathName();
  const int sep = LastSeparator(p);
  return sep < 0 ? CString() : p.Left(sep);
}

CFontDialog::CFontDialog(LPLOGFONT lplfInitial, DWORD, CDC*, CWnd* pParentWnd) : m_parent(pParentWnd) {
  if (lplfInitial) m_lf = *lplfInitial;
}

INT_PTR CFontDialog::DoModal() {
  if (plat::ui::PromptAnswerer* a = plat::ui::GetPromptAnswerer()) {
    plat::ui::FontDialogRequest r;
    r.owner = m_parent ? m_parent->m_hWnd : nullptr;
    r.font = m_lf;
    r.color = m_color;
    return a->AnswerFontDialog(r, &m_lf, &m_color) ? IDOK : IDCANCEL;
  }
  if (Headless()) return IDCANCEL;
  CFont initial;
  initial.CreateFontIndirect(&m_lf);
  bool ok = false;
  const QFont f = QFontDialog::getFont(&ok, plat::ui::QFontOf(initial), m_parent ? m_parent->GetWidget() : nullptr);
  if (!ok) return IDCANCEL;
  std::string face = plat::QStringToGbk(f.family());
  std::memset(m_lf.lfFaceName, 0, sizeof(m_lf.lfFaceName));
  std::strncpy(m_lf.lfFaceName, face.c_str(), sizeof(m_lf.lfFaceName) - 1);
  m_lf.lfHeight = f.pixelSize() > 0 ? -f.pixelSize() : -static_cast<LONG>(f.pointSizeF() * 96 / 72 + 0.5);
  m_lf.lfWeight = f.bold() ? FW_BOLD : FW_NORMAL;
  m_lf.lfItalic = f.italic();
  m_lf.lfUnderline = f.underline();
  m_lf.lfStrikeOut = f.strikeOut();
  return IDOK;
}

void CFontDialog::GetCurrentFont(LPLOGFONT lplf) const {
  if (lplf) *lplf = m_lf;
}

CString CFontDialog::GetFaceName() const { return CString(m_lf.lfFaceName, static_cast<int>(strnlen(m_lf.lfFaceName, sizeof(m_lf.lfFaceName)))); }

int CFontDialog::GetSize() const {
  const LONG h = m_lf.lfHeight < 0 ? -m_lf.lfHeight : m_lf.lfHeight;
  return static_cast<int>((h * 720 + 48) / 96);
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd)
    : m_color(clrInit), m_flags(dwFlags), m_parent(pParentWnd) {}

INT_PTR CColorDialog::DoModal() {
  if (plat::ui::PromptAnswerer* a = plat::ui::GetPromptAnswerer()) {
    plat::ui::ColorDialogRequest r;
    r.owner = m_parent ? m_parent->m_hWnd : nullptr;
    r.color = m_color;
    r.flags = m_flags;
    return a->AnswerColorDialog(r, &m_color) ? IDOK : IDCANCEL;
  }
  if (Headless()) return IDCANCEL;
  const QColor chosen = QColorDialog::getColor(plat::ui::QColorOf(m_color), m_parent ? m_parent->GetWidget() : nullptr);
  if (!chosen.isValid()) return IDCANCEL;
  m_color = RGB(chosen.red(), chosen.green(), chosen.blue());
  return IDOK;
}
