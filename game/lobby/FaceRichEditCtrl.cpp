/*
 * Keeps a map from byte offsets in the text to face numbers in step with the edits of a rich edit
 * control, where each face is an inserted picture counted as one byte. The owner passes on the
 * control's notices: OwnerSelChange remembers the selection before an edit, and OwnerChange moves
 * the faces by comparing it with the new caret. Edits that correct the map themselves raise
 * m_bInserting or m_bDeleting, so that the following change notice does not move the faces twice.
 * Copying, pasting and deleting faces start in HandleKeyDown, before the control sees the key.
 */
#include "game/lobby/FaceRichEditCtrl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "include/tavolex/ImageDataObject.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/GlobalMemory.h"

namespace {

// CharAtByte looks at character positions 0 to this one.
constexpr LONG kLastSearchedChar = 129;
// Stands for "not found". No character position is negative, so callers need to test only cpMin.
constexpr LONG kNoChar = -99;

// The clipboard's text (GBK), empty when it holds none.
std::string ClipboardText(HWND owner) {
  std::string text;
  if (!OpenClipboard(owner)) return text;
  if (HGLOBAL h = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
    if (const char* p = static_cast<const char*>(GlobalLock(h))) {
      // The block may be larger than its text, and the bound keeps the search for the terminator
      // inside it.
      text.assign(p, strnlen(p, GlobalSize(h)));
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return text;
}

}  // namespace

CFaceRichEditCtrl::CFaceRichEditCtrl() = default;
CFaceRichEditCtrl::~CFaceRichEditCtrl() = default;

LRESULT CFaceRichEditCtrl::CallDefault() { return Default(); }

// Converts character positions to byte offsets by selecting from 0 to the position and measuring
// the selected text. After two double-byte characters, position 2 gives 4 bytes. The result is
// never below the position itself. The selection really moves meanwhile, so m_bConverting makes
// OwnerSelChange ignore it, and the selection and both remembered ranges are put back at the end.
void CFaceRichEditCtrl::GetSelBytes(const CHARRANGE* range, long* byteStart, long* byteEnd) {
  if (!range || !byteStart || !byteEnd) return;
  m_bConverting = true;
  CHARRANGE now;
  GetSel(now);
  const CHARRANGE prev = m_prevSel, cur = m_curSel;
  auto bytesBefore = [this](long cp) {
    SetSel(0, cp);
    return std::max<long>(GetSelText().GetLength(), cp);
  };
  *byteStart = bytesBefore(range->cpMin);
  *byteEnd = range->cpMin == range->cpMax ? *byteStart : bytesBefore(range->cpMax);
  SetSel(now);
  m_prevSel = prev;
  m_curSel = cur;
  m_bConverting = false;
}

// The reverse of GetSelBytes, found by trying one position after another. An offset in the middle
// of a double-byte character matches none and gives kNoChar.
CHARRANGE CFaceRichEditCtrl::CharAtByte(long byte) {
  for (LONG i = 0; i <= kLastSearchedChar; ++i) {
    const CHARRANGE at{i, i};
    long start = 0, end = 0;
    GetSelBytes(&at, &start, &end);
    if (start == byte) return at;
  }
  return CHARRANGE{kNoChar, kNoChar};
}

void CFaceRichEditCtrl::InsertFace(uint32_t start, uint32_t end, int face) {
  CImageDataObject::InsertGif(this, FacePictureOf(face).c_str(), static_cast<DWORD>(face));
  RedrawWindow();
  if (start == end) {
    if (!m_faces.empty()) ShiftFacesRight(1, start);
  } else if (end - start == 1) {
    // One byte goes and one face comes, so the faces behind it keep their offsets.
    m_faces.erase(start);
  } else if (end > start) {
    // The picture puts one byte back, so later faces move left by one less than the length
    // removed. Replacing 2 to 5 gives d = 2: a face at 6 moves to 4, and those at 2, 3 and 4 are
    // dropped.
    const uint32_t d = end - start - 1;
    std::map<uint32_t, int32_t> kept;
    for (const auto& [pos, number] : m_faces) {
      if (pos < start)
        kept[pos] = number;
      else if (pos >= end)
        kept[pos - d] = number;
    }
    m_faces.swap(kept);
  }
  m_faces[start] = face;
}

// Without a selection, the caret's movement is the length typed or deleted. With one, the faces
// inside it go first and those behind it follow the caret: replacing 2 to 6 by one byte leaves the
// caret at 3, so a face at 6 moves left by 3.
void CFaceRichEditCtrl::OnTextChange(uint32_t oldStart, uint32_t oldEnd, uint32_t newCaret, uint32_t) {
  if (m_faces.empty()) return;
  if (oldStart == oldEnd) {
    if (newCaret >= oldStart)
      ShiftFacesRight(newCaret - oldStart, oldStart);
    else
      ShiftFacesLeft(oldStart - newCaret, oldStart);
    return;
  }
  for (auto it = m_faces.lower_bound(oldStart); it != m_faces.end() && it->first < oldEnd;) it = m_faces.erase(it);
  if (newCaret > oldEnd) ShiftFacesRight(newCaret - oldEnd, oldEnd);
  if (newCaret < oldEnd) ShiftFacesLeft(oldEnd - newCaret, oldEnd);
}

void CFaceRichEditCtrl::ShiftFacesRight(uint32_t delta, uint32_t from) {
  if (delta == 0) return;
  // Downwards, so that a moved entry never meets one not yet moved.
  std::vector<std::pair<uint32_t, int32_t>> moved;
  for (auto it = m_faces.lower_bound(from); it != m_faces.end();) {
    moved.emplace_back(it->first + delta, it->second);
    it = m_faces.erase(it);
  }
  for (const auto& [pos, number] : moved) m_faces[pos] = number;
}

void CFaceRichEditCtrl::ShiftFacesLeft(uint32_t delta, uint32_t from) {
  if (delta == 0) return;
  std::vector<std::pair<uint32_t, int32_t>> moved;
  for (auto it = m_faces.lower_bound(from); it != m_faces.end();) {
    // Offsets are unsigned, so a shift past the start is held at 0 instead of wrapping round.
    moved.emplace_back(it->first >= delta ? it->first - delta : 0, it->second);
    it = m_faces.erase(it);
  }
  for (const auto& [pos, number] : moved) m_faces[pos] = number;
}

// Drops the faces in the half-open range and closes the gap. Removing 2 to 4 drops a face at 3 and
// moves one at 5 to 3; an empty range changes nothing.
void CFaceRichEditCtrl::RemoveFaces(uint32_t from, uint32_t to) {
  if (to < from) return;
  std::vector<std::pair<uint32_t, int32_t>> moved;
  for (auto it = m_faces.lower_bound(from); it != m_faces.end();) {
    if (it->first >= to) moved.emplace_back(it->first - to + from, it->second);
    it = m_faces.erase(it);
  }
  for (const auto& [pos, number] : moved) m_faces[pos] = number;
}

CHARRANGE CFaceRichEditCtrl::CharBeside(long at, bool before) {
  CString text;
  GetWindowText(text);
  const std::string s(text);
  const LONG length = static_cast<LONG>(s.size());
  const LONG here = static_cast<LONG>(std::clamp<long>(at, 0, length));
  // Walk the characters from the start: a break "\r\n" and a double-byte
  // character are one character of two bytes.
  LONG pos = 0;
  while (pos < length) {
    const auto lead = static_cast<unsigned char>(s[static_cast<size_t>(pos)]);
    LONG width = 1;
    if (pos + 1 < length && ((lead == '\r' && s[static_cast<size_t>(pos) + 1] == '\n') || lead >= 0x81)) width = 2;
    // An empty range means there is nothing to take: the position is at the edge or inside a
    // two-byte character. In "a\r\nb", going back from 3 gives 1 to 3, the whole line break.
    if (before && pos + width >= here) return pos + width == here ? CHARRANGE{pos, here} : CHARRANGE{here, here};
    if (!before && pos >= here) return pos == here ? CHARRANGE{here, pos + width} : CHARRANGE{here, here};
    pos += width;
  }
  return CHARRANGE{here, here};
}

void CFaceRichEditCtrl::PasteWithFaces() {
  CHARRANGE sel;
  GetSel(sel);
  long start = 0, end = 0;
  GetSelBytes(&sel, &start, &end);
  if (start != end) return;  // no paste over a selection while faces are copied
  // The clipboard holds the copied selection with the faces' pictures; the
  // faces are put back as faces below, so the text goes in without them.
  std::string text = ClipboardText(m_hWnd);
  // Relies on at least one copied face; HandleKeyDown comes here only while m_bFacesCopied is set.
  const uint32_t first = m_copiedFaces.begin()->first;
  // The clipboard counts as the copied selection only if its length matches and a blank stands at
  // each face's offset. Otherwise nothing is cut out of the text.
  bool ours = text.size() == m_copiedLength;
  for (const auto& [pos, number] : m_copiedFaces) {
    const size_t at = m_copiedOffset + (pos - first);
    ours = ours && at < text.size() && text[at] == ' ';
  }
  // Erased from the back, so the offsets still to come stay valid. A copy of bytes 10 to 15 with
  // faces at 11 and 13 loses its bytes 3 and then 1.
  if (ours)
    for (auto it = m_copiedFaces.rbegin(); it != m_copiedFaces.rend(); ++it)
      text.erase(m_copiedOffset + (it->first - first), 1);
  ReplaceSel(text.c_str(), TRUE);
  for (const auto& [pos, number] : m_copiedFaces) {
    // The faces go in by ascending offset. Each one restores the byte erased for it, so the next
    // target is right again.
    const long target = start + static_cast<long>(m_copiedOffset + (pos - first));
    const CHARRANGE at = CharAtByte(target);
    if (at.cpMin != kNoChar) SetSel(at.cpMin, at.cpMax);
    m_bInserting = true;
    InsertFace(static_cast<uint32_t>(target), static_cast<uint32_t>(target), number);
  }
  const CHARRANGE after = CharAtByte(start + static_cast<long>(m_copiedLength));
  if (after.cpMin != kNoChar) SetSel(after.cpMin, after.cpMax);
}

// True swallows the key, as PreTranslateMessage then keeps it from the control; false lets the
// control act on it.
bool CFaceRichEditCtrl::HandleKeyDown(UINT vk) {
  const bool readOnly = (GetStyle() & ES_READONLY) != 0;
  if (vk == VK_CONTROL) {
    m_bCtrlHeld = true;
    return false;
  }
  // Ctrl let go while another window had the keyboard: not held any more.
  if (m_bCtrlHeld && GetKeyState(VK_CONTROL) >= 0) m_bCtrlHeld = false;
  if (m_bCtrlHeld && (vk == 'Z' || vk == 'z' || vk == 'X' || vk == 'x')) return true;
  if (m_bCtrlHeld && vk == 'C') {
    m_copiedFaces.clear();
    m_bFacesCopied = false;
    CHARRANGE sel;
    GetSel(sel);
    long start = 0, end = 0;
    GetSelBytes(&sel, &start, &end);
    const auto from = static_cast<uint32_t>(start), to = static_cast<uint32_t>(end);
    for (auto it = m_faces.lower_bound(from); it != m_faces.end() && it->first < to; ++it) {
      // The first face fixes its distance from the start of the selection and the length of the
      // whole copy, the two values PasteWithFaces needs. The control still does the copying
      // itself.
      if (!m_bFacesCopied) {
        m_bFacesCopied = true;
        m_copiedOffset = it->first - from;
        m_copiedLength = to - from;
      }
      m_copiedFaces[it->first] = it->second;
    }
    return false;
  }
  if (vk == VK_BACK && readOnly) return true;
  // Without copied faces the key passes on, and the control pastes in its ordinary way.
  if (m_bCtrlHeld && m_bFacesCopied && vk == 'V') {
    if (!readOnly) PasteWithFaces();
    return true;
  }
  if ((vk == VK_BACK || vk == VK_DELETE) && !readOnly) {
    CHARRANGE sel;
    GetSel(sel);
    if (sel.cpMin == sel.cpMax) sel = CharBeside(sel.cpMin, vk == VK_BACK);
    // Nothing to delete (the caret at an edge): no change will follow.
    if (sel.cpMin == sel.cpMax) return false;
    long start = 0, end = 0;
    GetSelBytes(&sel, &start, &end);
    // Must come before the control deletes, while the range can still be measured. The flag then
    // makes OwnerChange leave the map alone.
    RemoveFaces(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
    m_bDeleting = true;
    return false;
  }
  return false;
}

BOOL CFaceRichEditCtrl::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYUP && pMsg->wParam == VK_CONTROL) m_bCtrlHeld = false;
  if (pMsg->message == WM_KEYDOWN && HandleKeyDown(static_cast<UINT>(pMsg->wParam))) return TRUE;
  return CRichEditCtrl::PreTranslateMessage(pMsg);
}

void CFaceRichEditCtrl::OwnerSelChange() {
  // GetSelBytes moves the selection to measure it; recording those moves would lose the real
  // previous selection.
  if (m_bConverting) return;
  m_prevSel = m_curSel;
  m_prevByteStart = m_curByteStart;
  m_prevByteEnd = m_curByteEnd;
  GetSel(m_curSel);
  GetSelBytes(&m_curSel, &m_curByteStart, &m_curByteEnd);
}

void CFaceRichEditCtrl::OwnerChange() {
  // Each flag covers a single change notice and is cleared by it, so the next ordinary edit is
  // tracked again.
  if (m_bInserting) {
    m_bInserting = false;
    return;
  }
  if (m_bDeleting) {
    m_bDeleting = false;
    return;
  }
  CHARRANGE sel;
  GetSel(sel);
  long start = 0, end = 0;
  GetSelBytes(&sel, &start, &end);
  // The selection has been reported before the change: the previous one is
  // what the edit replaced.
  OnTextChange(static_cast<uint32_t>(m_prevByteStart), static_cast<uint32_t>(m_prevByteEnd),
               static_cast<uint32_t>(start), static_cast<uint32_t>(end));
}

void CFaceRichEditCtrl::InsertPickedFace(const CHARRANGE& saved, int face) {
  // Raised before the insertion, because the change notice may arrive while the picture is still
  // being put in.
  m_bInserting = true;
  SetSel(saved.cpMin, saved.cpMax);
  long start = 0, end = 0;
  GetSelBytes(&saved, &start, &end);
  InsertFace(static_cast<uint32_t>(start), static_cast<uint32_t>(end), face);
  // A picture is one character, so the caret ends up right behind it.
  SetSel(saved.cpMin + 1, saved.cpMin + 1);
}
