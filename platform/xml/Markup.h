// An XML document with a current position, in the way the suite's code walks
// and builds its small documents: a main position (an element at the current
// level), a child position (a child of the main element) and the parent level
// the main position moves in. Finding continues after the current position,
// adding inserts after it. Texts are GBK bytes and pass through unchanged.
//
// The suite's one XML reader and writer: every module that reads or writes
// XML (channel signalling, avatars, the chat-room plug-in, the game side) does
// so through this class. Backed by pugixml. One object belongs to one thread
// at a time.
#pragma once

#include <pugixml.hpp>
#include <string>

class CMarkup {
 public:
  CMarkup();
  explicit CMarkup(const char* doc);
  // Copies the document; the copy starts at the reset position.
  CMarkup(const CMarkup& other);
  CMarkup& operator=(const CMarkup& other);

  // Replaces the document by `doc` (null or "" makes it empty) and resets the
  // position. False, and an empty document, when the text is not well-formed.
  bool SetDoc(const char* doc);
  bool SetDoc(const std::string& doc) { return SetDoc(doc.c_str()); }
  // The document's text: an XML declaration as "<?xml ... ?>" and CR LF, then
  // the elements without added white space.
  std::string GetDoc() const;

  // Back to the top level with no main and no child position.
  void ResetPos();
  void ResetMainPos();
  void ResetChildPos();

  // The next element after the main position at the current level (the first
  // one without a main position) whose name is `name` (any name for null or
  // ""). Found: it becomes the main position and the child position is
  // cleared. Not found: false, nothing moves.
  bool FindElem(const char* name = nullptr);
  // The next child of the main element after the child position; without a
  // main position the first element of the level is taken first. Found: it
  // becomes the child position. Not found: false and the child position is
  // cleared, so the next search starts again at the first child.
  bool FindChildElem(const char* name = nullptr);
  // Into the main element (its child becomes the main position), and back.
  bool IntoElem();
  bool OutOfElem();

  std::string GetTagName() const;
  std::string GetData() const;
  std::string GetChildTagName() const;
  std::string GetChildData() const;
  // Attribute of the main element; "" when absent.
  std::string GetAttrib(const char* name) const;
  std::string GetChildAttrib(const char* name) const;
  bool SetAttrib(const char* name, const char* value);
  bool SetAttrib(const char* name, int value);

  // A new element after the main position (at the end of the level without
  // one); it becomes the main position. The top level holds one element only.
  bool AddElem(const char* name, const char* data = nullptr);
  bool AddElem(const char* name, int data);
  // A new child of the main element after the child position (at the end
  // without one); it becomes the child position.
  bool AddChildElem(const char* name, const char* data = nullptr);
  bool AddChildElem(const char* name, int data);

  // Replaces the text of the main element (of the child element) by `data`;
  // false without that element.
  bool SetData(const char* data);
  bool SetChildData(const char* data);
  // Removes the main element; the element before it becomes the main
  // position (none when it was the first).
  bool RemoveElem();

 private:
  pugi::xml_node Level() const;

  pugi::xml_document m_doc;
  pugi::xml_node m_parent;  // empty: the top level
  pugi::xml_node m_main;
  pugi::xml_node m_child;
};
