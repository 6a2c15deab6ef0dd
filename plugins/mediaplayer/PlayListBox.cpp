/*
 * Drives the player's current play list from a list box, using the box index as the index into
 * that list. Adding and deleting change the box and the player's list together, and AddFiles and
 * DeleteSelected also update the host's stored list when there is a host. ShowPlaying rewrites the
 * entry texts to move the playing mark. SetPlayer has to come first, since the adding, deleting
 * and playing methods do nothing without a player.
 */
#include "plugins/mediaplayer/PlayListBox.h"

#include <algorithm>
#include <list>
#include <string>

#include "client/core/Records.h"
#include "include/hostadd/IMBase.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Resources.h"
#include "plugins/mediaplayer/MediaPlayerCtrl.h"
#include "plugins/mediaplayer/MediaPlayerDlg.h"

namespace {

// Length of either prefix in bytes: the star takes two, as in GBK, and two spaces follow.
// ShowPlaying strips this many, so a changed prefix needs a changed count.
constexpr size_t kPrefixBytes = 4;

// The host's stored play list; the caller gets the entries and frees them.
std::list<NuqMediaList*> HostPlayList() {
  IMBase* host = IMBase::GetIMInstance();
  return host ? host->GetPlayList() : std::list<NuqMediaList*>();
}

// The list holds plain pointers, so clearing it alone would leak the entries.
void FreeEntries(std::list<NuqMediaList*>& list) {
  for (NuqMediaList* entry : list) delete entry;
  list.clear();
}

}  // namespace

CPlayListBox::CPlayListBox() {
  OnReflect(LBN_DBLCLK, [this] {
    PlaySelected();
    return FALSE;
  });
}

// Adds to the player's list and the box only; unlike AddFiles it stores nothing with the host.
void CPlayListBox::AddFile(const CString& path) {
  if (path.IsEmpty() || !m_player) return;
  WmpPlaylistPtr list = m_player->currentPlaylist();
  if (!list) return;
  WmpMediaPtr media = m_player->newMedia(path.str());
  list->appendItem(media);
  AddString(media->name().c_str());
  const int sel = GetCurSel();
  // Passes over the whole box, which gives the new entry its prefix. The mark goes to the selected
  // entry, or to entry 0 when none is selected.
  ShowPlaying(sel >= 0 ? sel : 0);
}

void CPlayListBox::AddFiles(int kind) {
  if (!m_player) return;
  std::string filter;
  plat::ui::LoadStringResource(CMediaPlayerDlg::Module(), IDS_MEDIA_FILES, filter);
  filter += kind == 0 ? "|*.wav;*.mid;*.mp3;|All Files|*.*||" : "|*.avi;*.mpg;*.dat;*.mpeg;*.asf;|All Files|*.*||";
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                     filter.c_str(), GetParent());
  if (dialog.DoModal() != IDOK) return;
  WmpPlaylistPtr list = m_player->currentPlaylist();
  if (!list) return;
  // Taken before the loop, because the appends below make the count nonzero. Playback restarts
  // only for a list that began empty, so adding to a filled list does not interrupt the player.
  const bool wasEmpty = list->count() == 0;
  IMBase* host = IMBase::GetIMInstance();
  for (const CString& path : dialog.GetPathNames()) {
    WmpMediaPtr media = m_player->newMedia(path.str());
    list->appendItem(media);
    AddString(media->name().c_str());
    if (!host) continue;
    // Read again for each file so that the id just handed out counts too: stored ids 3 and 7 give
    // 8, then 9. An empty stored list gives 1.
    std::list<NuqMediaList*> stored = HostPlayList();
    DWORD largest = 0;
    for (const NuqMediaList* entry : stored) largest = std::max(largest, entry->id);
    FreeEntries(stored);
    host->AddPlayListItem(largest + 1, static_cast<DWORD>(kind), path);
  }
  if (wasEmpty) {
    m_player->stop();
    m_player->put_currentPlaylist(list);
    m_player->play();
  }
}

void CPlayListBox::DeleteSelected() {
  const int sel = GetCurSel();
  if (sel < 0 || !m_player) return;
  DeleteString(static_cast<UINT>(sel));
  WmpPlaylistPtr list = m_player->currentPlaylist();
  WmpMediaPtr media = list ? list->item(sel) : nullptr;
  if (!media) return;
  if (IMBase* host = IMBase::GetIMInstance()) {
    std::list<NuqMediaList*> stored = HostPlayList();
    // Matched by source URL, not by position, so each stored entry with that name goes, duplicates
    // included.
    for (const NuqMediaList* entry : stored)
      if (entry->name == media->sourceURL()) host->DeletePlayListItem(entry->id);
    FreeEntries(stored);
  }
  if (m_player->currentItem() == media) m_player->stop();
  list->removeItem(media);
  m_player->put_currentPlaylist(list);
}

void CPlayListBox::PlaySelected() {
  const int sel = GetCurSel();
  if (sel < 0 || !m_player) return;
  WmpPlaylistPtr list = m_player->currentPlaylist();
  WmpMediaPtr media = list ? list->item(sel) : nullptr;
  m_player->stop();
  if (media) m_player->put_currentItem(media);
  m_player->play();
  ShowPlaying(sel);
  SetCurSel(sel);
}

void CPlayListBox::ShowPlaying(int index) {
  // -1 marks no entry as playing.
  const int count = GetCount();
  // An index past the end leaves the present marks alone.
  if (index < -1 || index >= count) return;
  const int top = GetTopIndex();
  for (int i = 0; i < count; ++i) {
    CString text;
    GetText(i, text);
    std::string entry = text.str();
    // Strips the old prefix so that prefixes do not pile up; a bare name, as AddFiles adds it,
    // stays whole.
    if (entry.compare(0, kPrefixBytes, kPlayingPrefix) == 0 || entry.compare(0, kPrefixBytes, kIdlePrefix) == 0)
      entry.erase(0, kPrefixBytes);
    entry.insert(0, i == index ? kPlayingPrefix : kIdlePrefix);
    // A list box text cannot be changed in place, so the entry is deleted and inserted again. That
    // loses its item data and selection, which are saved here and put back below.
    const DWORD_PTR data = GetItemData(i);
    const bool selected = GetCurSel() == i;
    DeleteString(static_cast<UINT>(i));
    InsertString(i, entry.c_str());
    SetItemData(i, data);
    if (selected) SetCurSel(i);
  }
  SetTopIndex(top);
  Invalidate();
}

void CPlayListBox::SelectPlaying(int index) {
  // Selected before ShowPlaying, which carries the current selection through its rewrite.
  SetCurSel(index);
  if (CWnd* parent = GetParent()) {
    if (auto* dialog = dynamic_cast<CDialog*>(parent)) dialog->UpdateData(FALSE);
  }
  ShowPlaying(index);
}
