/*
 * Walks and edits a pugixml tree through three node handles: the parent level, the main position
 * and the child position. An empty handle has a meaning of its own: without a parent the level is
 * the document, without a main or child position the next search starts at the first node.
 * Searches go through NextElement; adding puts the new element next to the position and moves the
 * position onto it. The child position belongs to the main one, so whatever moves the main
 * position also clears or resets the child. The handles point into m_doc and must be reset
 * whenever it is replaced.
 */
#include "platform/xml/Markup.h"

#include <cstring>

namespace {

bool NameMatches(const pugi::xml_node& node, const char* name) {
  if (node.type() != pugi::node_element) return false;
  return name == nullptr || *name == '\0' || std::strcmp(node.name(), name) == 0;
}

// `from` itself is tested first, so callers pass the sibling after their position. An empty node
// comes back empty.
pugi::xml_node NextElement(pugi::xml_node from, const char* name) {
  for (; from; from = from.next_sibling()) {
    if (NameMatches(from, name)) return from;
  }
  return {};
}

// Collects the printed text.
struct StringWriter : pugi::xml_writer {
  std::string text;
  // Appends, because pugixml may hand over one document in several pieces.
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

void SetText(pugi::xml_node node, const char* data) {
  if (data != nullptr && *data != '\0') node.append_child(pugi::node_pcdata).set_value(data);
}

}  // namespace

CMarkup::CMarkup() = default;

CMarkup::CMarkup(const char* doc) { SetDoc(doc); }

CMarkup::CMarkup(const CMarkup& other) { *this = other; }

CMarkup& CMarkup::operator=(const CMarkup& other) {
  // Copying from itself would empty the tree before it could be read.
  if (this != &other) {
    m_doc.reset(other.m_doc);
    // The old handles belonged to the tree just dropped, and those of `other` point into its own
    // tree, so neither can be kept.
    ResetPos();
  }
  return *this;
}

bool CMarkup::SetDoc(const char* doc) {
  m_doc.reset();
  ResetPos();
  if (doc == nullptr || *doc == '\0') return true;
  // The bytes are GBK: read them as they are, whatever the declaration says.
  // A text is read as written: its line ends are kept, and a text of spaces
  // alone is a text; the spacing between elements means nothing and is not.
  const unsigned flags =
      (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata_single | pugi::parse_declaration;
  const pugi::xml_parse_result result = m_doc.load_string(doc, flags);
  // A declaration alone is a document still to be built on.
  if (!result && result.status != pugi::status_no_document_element) {
    // A failed parse can leave the part read so far in the tree; the second reset drops it.
    m_doc.reset();
    return false;
  }
  return true;
}

std::string CMarkup::GetDoc() const {
  StringWriter out;
  for (pugi::xml_node node = m_doc.first_child(); node; node = node.next_sibling()) {
    // The declaration is put together by hand to get the space before "?>" and the CR LF after it;
    // other nodes go through print.
    if (node.type() == pugi::node_declaration) {
      out.text += "<?";
      out.text += node.name();
      for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        out.text += ' ';
        out.text += a.name();
        out.text += "=\"";
        out.text += a.value();
        out.text += '"';
      }
      out.text += " ?>\r\n";
    } else {
      node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    }
  }
  return out.text;
}

void CMarkup::ResetPos() {
  m_parent = pugi::xml_node();
  m_main = pugi::xml_node();
  m_child = pugi::xml_node();
}

void CMarkup::ResetMainPos() {
  m_main = pugi::xml_node();
  m_child = pugi::xml_node();
}

void CMarkup::ResetChildPos() { m_child = pugi::xml_node(); }

pugi::xml_node CMarkup::Level() const { return m_parent ? m_parent : static_cast<pugi::xml_node>(m_doc); }

bool CMarkup::FindElem(const char* name) {
  const pugi::xml_node start = m_main ? m_main.next_sibling() : Level().first_child();
  const pugi::xml_node found = NextElement(start, name);
  if (!found) return false;
  m_main = found;
  m_child = pugi::xml_node();
  return true;
}

bool CMarkup::FindChildElem(const char* name) {
  // The main element taken here stays the main position even when the child search then fails.
  if (!m_main && !FindElem()) return false;
  const pugi::xml_node start = m_child ? m_child.next_sibling() : m_main.first_child();
  m_child = NextElement(start, name);
  return static_cast<bool>(m_child);
}

bool CMarkup::IntoElem() {
  if (!m_main) return false;
  m_parent = m_main;
  // Without a child position this leaves the main position empty, so the next FindElem starts at
  // the first child of the element entered.
  m_main = m_child;
  m_child = pugi::xml_node();
  return true;
}

bool CMarkup::OutOfElem() {
  if (!m_parent) return false;
  // The order matters: each handle is saved one level down before it is overwritten.
  m_child = m_main;
  m_main = m_parent;
  m_parent = m_parent.parent();
  // The parent of the root element is the document node. It is turned into the empty handle,
  // because that is how the other methods recognise the top level.
  if (m_parent == m_doc) m_parent = pugi::xml_node();
  return true;
}

std::string CMarkup::GetTagName() const { return m_main ? m_main.name() : ""; }
std::string CMarkup::GetData() const { return m_main ? m_main.child_value() : ""; }
std::string CMarkup::GetChildTagName() const { return m_child ? m_child.name() : ""; }
std::string CMarkup::GetChildData() const { return m_child ? m_child.child_value() : ""; }

std::string CMarkup::GetAttrib(const char* name) const {
  return (m_main && name != nullptr) ? m_main.attribute(name).value() : "";
}

std::string CMarkup::GetChildAttrib(const char* name) const {
  return (m_child && name != nullptr) ? m_child.attribute(name).value() : "";
}

bool CMarkup::SetAttrib(const char* name, const char* value) {
  if (!m_main || name == nullptr || *name == '\0') return false;
  pugi::xml_attribute attr = m_main.attribute(name);
  // An attribute of that name is reused, so setting it twice does not write it twice.
  if (!attr) attr = m_main.append_attribute(name);
  return attr.set_value(value != nullptr ? value : "");
}

bool CMarkup::SetAttrib(const char* name, int value) {
  return SetAttrib(name, std::to_string(value).c_str());
}

bool CMarkup::AddElem(const char* name, const char* data) {
  if (name == nullptr || *name == '\0') return false;
  pugi::xml_node level = Level();
  // document_element passes over a declaration, so a document holding nothing else still accepts
  // its root.
  if (!m_parent && m_doc.document_element()) return false;
  pugi::xml_node added = m_main ? level.insert_child_after(pugi::node_element, m_main)
                                : level.append_child(pugi::node_element);
  if (!added) return false;
  added.set_name(name);
  SetText(added, data);
  m_main = added;
  m_child = pugi::xml_node();
  return true;
}

bool CMarkup::AddElem(const char* name, int data) { return AddElem(name, std::to_string(data).c_str()); }

bool CMarkup::AddChildElem(const char* name, const char* data) {
  if (!m_main || name == nullptr || *name == '\0') return false;
  pugi::xml_node added = m_child ? m_main.insert_child_after(pugi::node_element, m_child)
                                 : m_main.append_child(pugi::node_element);
  if (!added) return false;
  added.set_name(name);
  SetText(added, data);
  m_child = added;
  return true;
}

bool CMarkup::AddChildElem(const char* name, int data) {
  return AddChildElem(name, std::to_string(data).c_str());
}

namespace {

void ReplaceText(pugi::xml_node node, const char* data) {
  // Removes leading texts only and stops at the first other node: with "x", <T>a<N/>b</T> becomes
  // <T>x<N/>b</T>.
  while (pugi::xml_node text = node.first_child()) {
    if (text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata) break;
    node.remove_child(text);
  }
  // Text sits before any child element, as AddElem writes it.
  if (data != nullptr && *data != '\0') {
    pugi::xml_node added = node.first_child() ? node.insert_child_before(pugi::node_pcdata, node.first_child())
                                              : node.append_child(pugi::node_pcdata);
    added.set_value(data);
  }
}

}  // namespace

bool CMarkup::SetData(const char* data) {
  if (!m_main) return false;
  ReplaceText(m_main, data);
  return true;
}

bool CMarkup::SetChildData(const char* data) {
  if (!m_child) return false;
  ReplaceText(m_child, data);
  return true;
}

bool CMarkup::RemoveElem() {
  if (!m_main) return false;
  // Looked up before the removal, since the siblings cannot be reached from a removed node. With
  // the second of three elements removed, the first becomes the main position and the next
  // FindElem gives the third.
  pugi::xml_node previous = m_main.previous_sibling();
  while (previous && previous.type() != pugi::node_element) previous = previous.previous_sibling();
  m_main.parent().remove_child(m_main);
  m_main = previous;
  m_child = pugi::xml_node();
  return true;
}
