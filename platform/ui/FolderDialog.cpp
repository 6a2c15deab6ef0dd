/*
 * Runs a folder chooser and wraps the chosen path in a heap item list whose pointer serves as a
 * handle. The answer comes from the prompt answerer if one is set, else from a Qt dialog, and both
 * paths meet at one check that the folder exists. Handles are entered in a registry under a mutex;
 * reading and freeing look there first, so an unknown or already freed pointer is refused without
 * being dereferenced.
 */
#include "platform/ui/FolderDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/ui/Gdi.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Wnd.h"

struct ITEMIDLIST {
  std::string path;  // GBK
};

namespace {

std::mutex& Mu() {
  static std::mutex mu;
  return mu;
}

std::set<const ITEMIDLIST*>& Live() {
  static std::set<const ITEMIDLIST*> live;
  return live;
}

// Compares the pointer value only, so it can be asked about null or a stale pointer.
bool Known(const ITEMIDLIST* p) {
  std::lock_guard<std::mutex> lock(Mu());
  return Live().count(p) != 0;
}

// Cuts the text to MAX_PATH - 1 bytes plus the NUL, so the buffer must hold MAX_PATH bytes.
void CopyOut(const std::string& s, LPSTR out) {
  if (!out) return;
  const size_t n = std::min<size_t>(s.size(), MAX_PATH - 1);
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

}  // namespace

LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO lpbi) {
  if (!lpbi) return nullptr;
  // The root serves as the starting folder only; it does not confine the choice to what lies below
  // it.
  const CString start = lpbi->pidlRoot && Known(lpbi->pidlRoot) ? CString(lpbi->pidlRoot->path) : CString();
  CString chosen;
  if (plat::ui::PromptAnswerer* a = plat::ui::GetPromptAnswerer()) {
    plat::ui::FileDialogRequest r;
    r.open = true;
    r.owner = lpbi->hwndOwner;
    r.fileName = start;
    r.filter = lpbi->lpszTitle ? lpbi->lpszTitle : "";
    r.flags = OFN_KIT_FOLDER | lpbi->ulFlags;
    if (!a->AnswerFileDialog(r, &chosen)) return nullptr;
  } else {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return nullptr;
    // The dialog runs its own event loop, in which its owner may be destroyed and take the dialog
    // along. The guarded pointer then turns null, which is tested before the selection is read;
    // deleting null does nothing.
    QPointer<QFileDialog> dialog = new QFileDialog(plat::ui::detail::PickerOwner(lpbi->hwndOwner));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setWindowTitle(plat::ui::detail::ToQ(lpbi->lpszTitle ? lpbi->lpszTitle : ""));
    const QString given = plat::ui::detail::ToQ(start);
    dialog->setDirectory(!given.isEmpty() && QFileInfo(plat::ui::FilePath(start)).isDir()
                             ? plat::ui::FilePath(start)
                             : plat::ui::detail::PickerStartFolder(false));
    const bool accepted = plat::ui::detail::RunPicker(dialog.data(), lpbi->hwndOwner) && dialog;
    const QStringList picked = accepted ? dialog->selectedFiles() : QStringList();
    delete dialog.data();
    if (picked.isEmpty() || picked.front().isEmpty()) return nullptr;
    const QString dir = picked.front();
    plat::ui::detail::RememberPickerFolder(dir);
    chosen = plat::ui::detail::FromQ(QDir::toNativeSeparators(dir));
  }
  // Only folders that exist are handed back.
  const QFileInfo info(plat::ui::FilePath(chosen));
  if (chosen.IsEmpty() || !info.isDir()) return nullptr;
  auto* pidl = new ITEMIDLIST{std::string(chosen)};
  {
    std::lock_guard<std::mutex> lock(Mu());
    Live().insert(pidl);
  }
  // A root folder such as "/" has an empty file name, so its whole path becomes the display name.
  CopyOut(std::string(plat::ui::detail::FromQ(info.fileName().isEmpty() ? info.absoluteFilePath() : info.fileName())),
          lpbi->pszDisplayName);
  return pidl;
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPSTR pszPath) {
  if (!pszPath) return FALSE;
  if (!Known(pidl)) {
    pszPath[0] = '\0';
    return FALSE;
  }
  CopyOut(pidl->path, pszPath);
  // A path of MAX_PATH bytes or more is still copied, cut short, but reported as FALSE.
  return pidl->path.size() < MAX_PATH ? TRUE : FALSE;
}

void ILFree(LPITEMIDLIST pidl) {
  {
    std::lock_guard<std::mutex> lock(Mu());
    // Erasing decides who frees: of two calls with the same handle only the first finds it and
    // goes on to delete.
    if (!Live().erase(pidl)) return;
  }
  delete pidl;
}

void CoTaskMemFree(LPVOID pv) { ILFree(static_cast<LPITEMIDLIST>(pv)); }
