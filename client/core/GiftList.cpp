/*
 * Fills three vectors of gift names from an XML file and serves them through one flat index.
 * LoadGiftList empties the vectors first, so a second call replaces the names, and it then pads
 * the short groups; when the file cannot be read or parsed, the padding alone supplies the names.
 */
#include "client/core/GiftList.h"

#include <strings.h>

#include <cstdio>
#include <pugixml.hpp>

#include "client/core/TextModeFile.h"

namespace {

std::string Trim(const char* text) {
  std::string s = text ? text : "";
  const char* ws = " \t\r\n";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

}  // namespace

void CGiftList::LoadGiftList() {
  m_firstGiftNames.clear();
  m_secondGiftNames.clear();
  m_thirdGiftNames.clear();

  std::string raw;
  pugi::xml_document doc;
  // The names are GBK bytes: parsed as they are, never converted.
  if (cfgfile::ReadBinary(m_strPath + "\\face\\gift\\gift.xml", raw) &&
      doc.load_buffer(raw.data(), raw.size(), pugi::parse_default, pugi::encoding_utf8)) {
    pugi::xml_node set = doc.child("GIFTSET");
    for (pugi::xml_node gift = set.child("GIFT"); gift; gift = gift.next_sibling("GIFT")) {
      const char* id = gift.attribute("ID").value();
      std::vector<std::string>* names = nullptr;
      // Group IDs match in any letter case. Two GIFT elements with the same ID add to the same
      // vector.
      if (strcasecmp(id, "first") == 0) {
        names = &m_firstGiftNames;
      } else if (strcasecmp(id, "second") == 0) {
        names = &m_secondGiftNames;
      } else if (strcasecmp(id, "THIRD") == 0) {
        names = &m_thirdGiftNames;
      } else {
        continue;
      }
      // ID0 .. ID10, each searched onwards from the last child taken, so a
      // child numbered below one already taken is passed over.
      pugi::xml_node last;
      for (int i = 0; i <= 10; ++i) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "ID%d", i);
        // Repeated tags are all taken before the number moves on. Children in the order ID0, ID2,
        // ID1 yield ID0 and ID1: the search for ID2 starts after ID1 and finds nothing.
        for (;;) {
          pugi::xml_node next = last ? last.next_sibling(tag) : gift.child(tag);
          if (!next) break;
          names->push_back(Trim(next.text().get()));
          last = next;
        }
      }
    }
  }

  for (std::vector<std::string>* names : {&m_firstGiftNames, &m_secondGiftNames, &m_thirdGiftNames}) {
    if (names->size() >= 10) continue;
    // All ten defaults are added, not just the missing ones: a group with 3 names ends up with 13,
    // and its positions 3 to 9 show defaults 1 to 7.
    for (int i = 1; i <= 10; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "礼物%d", i);
      names->push_back(name);
    }
  }
}

std::string CGiftList::GetListItemText(UINT giftIndex) const {
  const std::vector<std::string>* groups[] = {&m_firstGiftNames, &m_secondGiftNames, &m_thirdGiftNames};
  if (giftIndex >= 30) return "礼物";
  const std::vector<std::string>& names = *groups[giftIndex / 10];
  const size_t pos = giftIndex % 10;
  // Index 17 is position 7 of the second group. The size test covers a call made before the lists
  // are loaded.
  return pos < names.size() ? names[pos] : "礼物";
}
