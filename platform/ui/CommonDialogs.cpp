/*
 * Runs the file, font and colour choosers. Each DoModal first lets a prompt answerer decide, then
 * gives up on a headless platform, and otherwise builds a Qt dialog, passes it to RunPicker and
 * copies the choice out before deleting it. RunPicker blocks in a nested event loop, during which
 * the owner and the dialog may both disappear; hence the QPointers and the null checks after it.
 * Results stay in the dialog object for its getters.
 */
#include "platform/ui/CommonDialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>
#include <cstring>
#include <optional>

#include "platform/core/GbkText.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/MessageBox.h"

using plat::ui::detail::FromQ;
using plat::ui::detail::ToQ;

namespace plat::ui::detail {

namespace {
QString& LastFolder() {
  static auto* folder = new QString;  // process lifetime; UI thread
  return *folder;
}
}  // namespace

QWidget* PickerOwner(HWND owner) {
  // Before the dialog is made: it takes its texts as it is made.
  EnsureToolkitTranslations();
  CWnd* w = CWnd::FromHandle(owner);
  return w && w->GetWidget() ? w->GetWidget()->window() : nullptr;
}

QString PickerStartFolder(bool forSaving) {
  const QString& last = LastFolder();
  // The remembered folder may have been removed since, so it is checked each time.
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  if (forSaving) {
    // What the program saves for the person (a received file) goes where
    // the desktop keeps downloads, when there is such a folder.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) return downloads;
  }
  return QDir::homePath();
}

// Shared by all file dialogs, for opening and for saving, until the program ends.
void RememberPickerFolder(const QString& folder) { LastFolder() = folder; }

bool RunPicker(QDialog* made, HWND owner) {
  // Modal to its owner alone, as the kit's own dialogs are: the toolkit's
  // modal run would block every window of the program. Made on the heap and
  // watched: the owner's widget, deleted while the picker runs, takes the
  // picker with it; the picker ends as soon as its owner is destroyed.
  QPointer<QDialog> dialog = made;
  dialog->setWindowModality(Qt::NonModal);
  CWnd* ownerWnd = CWnd::FromHandle(owner);
  std::optional<ModalScope> hold;
  hold.emplace(ownerWnd ? ownerWnd->GetWidget() : nullptr, dialog.data());
  QEventLoop loop;
  QObject::connect(dialog.data(), &QDialog::finished, &loop, &QEventLoop::quit);
  // A dialog deleted along with its owner emits no finished signal; without this connection the
  // loop would never end.
  QObject::connect(dialog.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
  bool ownerGone = false;
  std::optional<ReleaseWatch> watch;
  if (owner) {
    // The callback holds ownerGone by reference, so the watch must not outlive this call.
    watch.emplace(owner, [&ownerGone, dialog] {
      ownerGone = true;
      if (dialog) dialog->reject();
    });
  }
  dialog->show();
  // A quit() that comes before exec() is lost, so a dialog that is already closed must not enter
  // the loop.
  if (dialog->isVisible()) {
    ModalLoopBegins();
    loop.exec(QEventLoop::DialogExec);
  }
  watch.reset();
  // The pointer is tested first because the dialog may be gone. ownerGone overrides an acceptance
  // that came just before the owner was destroyed.
  const bool accepted = dialog && !ownerGone && dialog->result() == QDialog::Accepted;
  // Only hidden, not deleted: the caller still has to read the selection and then delete it.
  if (dialog) dialog->hide();
  hold.reset();
  return accepted;
}

}  // namespace plat::ui::detail

namespace {

bool Headless() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

// "Name|pattern|Name|pattern||" -> "Name (pattern);;Name (pattern)".
QString QtFilter(const CString& filter) {
  // "Pictures|*.bmp;*.jpg|All|*.*||" splits into six parts, the last two empty. The pairs give
  // "Pictures (*.bmp *.jpg);;All (*.*)", and the empty caption at index 4 ends the loop. A last
  // caption without a pattern is left out.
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

// Paths may mix both separators, so the later one counts; -1 when there is none.
int LastSeparator(const CString& path) { return std::max(path.ReverseFind('\\'), path.ReverseFind('/')); }

}  // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : m_dwFlags(dwFlags), m_open(bOpenFileDialog), m_defExt(lpszDefExt), m_fileName(lpszFileName),
      m_filter(lpszFilter), m_parent(pParentWnd) {}

INT_PTR CFileDialog::DoModal() {
  // A cancelled run thus leaves no paths from an earlier one, and the getters return empty
  // strings.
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
    // The answer holds one path per line, and empty lines are skipped. For "a\nb" the pieces start
    // at 0 and 2, then start becomes 4, past the length of 3, and the loop ends.
    while (start <= chosen.GetLength()) {
      int end = chosen.Find('\n', start);
      if (end < 0) end = chosen.GetLength();
      if (end > start) m_paths.push_back(chosen.Mid(start, end - start));
      start = end + 1;
    }
    // An answer without a single path counts as cancelled.
    return m_paths.empty() ? IDCANCEL : IDOK;
  }
  if (Headless()) return IDCANCEL;
  const HWND owner = m_parent ? m_parent->m_hWnd : nullptr;
  QPointer<QFileDialog> dialog = new QFileDialog(plat::ui::detail::PickerOwner(owner));
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setNameFilters(QtFilter(m_filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts));
  if (m_open) {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode((m_dwFlags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The caller that asks its own question about a file that is there
    // already (resume it or not) leaves this flag out.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !(m_dwFlags & OFN_OVERWRITEPROMPT));
    if (!m_defExt.IsEmpty()) dialog->setDefaultSuffix(ToQ(m_defExt));
  }
  // A name with a folder opens there; a bare name, or none, opens in the
  // folder used last (else home, or the downloads for a saved file).
  QString given = ToQ(m_fileName);
  given.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // "C:\docs\a.txt" gives the folder "C:/docs" and the name "a.txt". Without a slash the index is
  // -1, so mid(0) takes the whole text as the name.
  const int slash = given.lastIndexOf(QLatin1Char('/'));
  QString folder = slash >= 0 ? given.left(slash) : QString();
  const QString name = given.mid(slash + 1);
  // A folder that does not exist is replaced, but the name is still proposed.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = plat::ui::detail::PickerStartFolder(!m_open);
  dialog->setDirectory(folder);
  if (!name.isEmpty()) dialog->selectFile(name);
  const bool accepted = plat::ui::detail::RunPicker(dialog.data(), owner);
  QStringList chosen;
  if (accepted && dialog) chosen = dialog->selectedFiles();
  // The paths are copied by now. If the dialog went with its owner, the pointer is null and the
  // delete does nothing.
  delete dialog.data();
  for (const QString& p : chosen) {
    if (!p.isEmpty()) m_paths.push_back(FromQ(p));
  }
  // Runs only after an accepted choice, so cancelling keeps the earlier folder.
  if (!chosen.isEmpty()) plat::ui::detail::RememberPickerFolder(QFileInfo(chosen.front()).absolutePath());
  return m_paths.empty() ? IDCANCEL : IDOK;
}

CString CFileDialog::GetPathName() const { return m_paths.empty() ? CString() : m_paths.front(); }

CString CFileDialog::GetFileName() const {
  const CString p = GetPathName();
  // Without a separator this is Mid(0), the whole path.
  return p.Mid(LastSeparator(p) + 1);
}

CString CFileDialog::GetFileExt() const {
  const CString n = GetFileName();
  // The last dot divides the name: "a.tar.gz" has the extension "gz" and the title "a.tar".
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
  // The separator is not included: "C:\docs\a.txt" gives "C:\docs".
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
    // The answerer writes straight into the members that the getters read.
    return a->AnswerFontDialog(r, &m_lf, &m_color) ? IDOK : IDCANCEL;
  }
  if (Headless()) return IDCANCEL;
  CFont initial;
  initial.CreateFontIndirect(&m_lf);
  const HWND owner = m_parent ? m_parent->m_hWnd : nullptr;
  QPointer<QFontDialog> dialog = new QFontDialog(plat::ui::QFontOf(initial), plat::ui::detail::PickerOwner(owner));
  dialog->setOption(QFontDialog::DontUseNativeDialog, true);
  // Tests the dialog again after the run, since the next line dereferences it.
  const bool ok = plat::ui::detail::RunPicker(dialog.data(), owner) && dialog;
  const QFont f = ok ? dialog->selectedFont() : QFont();
  delete dialog.data();
  if (!ok) return IDCANCEL;
  std::string face = plat::QStringToGbk(f.family());
  std::memset(m_lf.lfFaceName, 0, sizeof(m_lf.lfFaceName));
  // Copying one byte less than the field, after zeroing it, keeps the name NUL-terminated even
  // when it is cut.
  std::strncpy(m_lf.lfFaceName, face.c_str(), sizeof(m_lf.lfFaceName) - 1);
  // A negative height means character height in pixels. pixelSize() is -1 for a font set in
  // points, which is then converted at 96 dpi: 12 points give 16.5, cut to 16 and stored as -16.
  m_lf.lfHeight = f.pixelSize() > 0 ? -f.pixelSize() : -static_cast<LONG>(f.pointSizeF() * 96 / 72 + 0.5);
  // Only two weights are stored, so finer grades are lost.
  m_lf.lfWeight = f.bold() ? FW_BOLD : FW_NORMAL;
  m_lf.lfItalic = f.italic();
  m_lf.lfUnderline = f.underline();
  m_lf.lfStrikeOut = f.strikeOut();
  return IDOK;
}

void CFontDialog::GetCurrentFont(LPLOGFONT lplf) const {
  if (lplf) *lplf = m_lf;
}

// The bounded length covers a face name that fills the field without a NUL.
CString CFontDialog::GetFaceName() const { return CString(m_lf.lfFaceName, static_cast<int>(strnlen(m_lf.lfFaceName, sizeof(m_lf.lfFaceName)))); }

int CFontDialog::GetSize() const {
  const LONG h = m_lf.lfHeight < 0 ? -m_lf.lfHeight : m_lf.lfHeight;
  // Pixels at 96 dpi to tenths of a point, with 48 as half the divisor for rounding. A height of
  // -16 gives 11568 / 96 = 120, or 12 points; -13, stored for 10 points, gives 98.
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
  const HWND owner = m_parent ? m_parent->m_hWnd : nullptr;
  QPointer<QColorDialog> dialog =
      new QColorDialog(plat::ui::QColorOf(m_color), plat::ui::detail::PickerOwner(owner));
  dialog->setOption(QColorDialog::DontUseNativeDialog, true);
  const bool ok = plat::ui::detail::RunPicker(dialog.data(), owner) && dialog;
  const QColor chosen = ok ? dialog->selectedColor() : QColor();
  delete dialog.data();
  // An invalid colour stands for a dismissed or vanished dialog alike; m_color then keeps its
  // earlier value.
  if (!chosen.isValid()) return IDCANCEL;
  m_color = RGB(chosen.red(), chosen.green(), chosen.blue());
  return IDOK;
}
