// The lobby's rich edit with faces: small animated pictures inserted into the
// text as picture objects (user value: the face number). Beside the text it
// keeps the face list, byte position -> face number, and keeps it right while
// the user types, deletes, copies and pastes, so that the owner can turn the
// faces into face codes when the text is sent.
//
// Positions: a byte position counts the bytes of the control's GBK text
// before a place, in which each picture stands as one placeholder byte. The
// kit's own positions already count those bytes, so character and byte
// positions coincide here; the conversion is kept because the owners rely on
// its guard flag.
//
// Owner duties (a dialog hosting the control as an editable input): pass the
// control's EN_SELCHANGE to OwnerSelChange and its EN_CHANGE to OwnerChange
// (with ENM_SELCHANGE | ENM_CHANGE in the event mask), and insert a face the
// user picked with InsertPickedFace.
//
// UI thread.
#pragma once

#include <cstdint>
#include <map>

#include "platform/ui/RichEdit.h"

class CFaceRichEditCtrl : public CRichEditCtrl {
 public:
  CFaceRichEditCtrl();
  ~CFaceRichEditCtrl() override;

  // Passes the current message to the kit's default handling.
  virtual LRESULT CallDefault();
  // Inserts the picture of `face` at the current selection (replacing it)
  // and records the face at byte `start`; [start, end) is the selection in
  // bytes.
  virtual void InsertFace(uint32_t start, uint32_t end, int face);
  // Moves the faces for an edit that replaced bytes [oldStart, oldEnd) and
  // left the caret at byte `newCaret`.
  virtual void OnTextChange(uint32_t oldStart, uint32_t oldEnd, uint32_t newCaret, uint32_t newEnd);
  virtual void ShiftFacesRight(uint32_t delta, uint32_t from);
  virtual void ShiftFacesLeft(uint32_t delta, uint32_t from);
  // Removes the faces of [from, to) and moves those at or after `to` down by
  // to - from.
  virtual void RemoveFaces(uint32_t from, uint32_t to);
  // A character range in byte positions; nothing when a pointer is missing.
  virtual void GetSelBytes(const CHARRANGE* range, long* byteStart, long* byteEnd);

  // The empty range at the character (0 to 129) whose byte position is
  // `byte`; cpMin -99 when there is none.
  CHARRANGE CharAtByte(long byte);

  BOOL PreTranslateMessage(MSG* pMsg) override;

  // Owner duties.
  void OwnerSelChange();
  void OwnerChange();
  // Inserts face `face` at the owner's saved selection and puts the caret
  // after it.
  void InsertPickedFace(const CHARRANGE& saved, int face);

  // The face list, in ascending position; the owner reads it to encode the
  // faces and clears it after sending.
  std::map<uint32_t, int32_t> m_faces;
  bool m_bConverting = false;    // GetSelBytes is moving the selection
  bool m_bInserting = false;     // ignore the next change: a face goes in
  bool m_bDeleting = false;      // ignore the next change: faces removed already
  CHARRANGE m_prevSel{0, 0};
  long m_prevByteStart = 0;
  long m_prevByteEnd = 0;
  CHARRANGE m_curSel{0, 0};
  long m_curByteStart = 0;
  long m_curByteEnd = 0;
  bool m_bCtrlHeld = false;
  bool m_bFacesCopied = false;
  std::map<uint32_t, int32_t> m_copiedFaces;
  uint32_t m_copiedOffset = 0;  // first copied face - start of the copied selection
  uint32_t m_copiedLength = 0;  // bytes of the copied selection

 private:
  bool HandleKeyDown(UINT vk);
  void PasteWithFaces();
  // The range of the character before (or after) byte `at`.
  CHARRANGE CharBeside(long at, bool before);
};
