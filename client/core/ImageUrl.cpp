/*
 * Finds the address by plain search for the two lower-case body tags, without parsing HTML, so an
 * opening tag with attributes does not match.
 */
#include "client/core/ImageUrl.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string ExtractImageUrl(std::string_view page) {
  const size_t p1 = page.find("<body>");
  const size_t p2 = page.find("</body>");
  if (p1 == std::string_view::npos || p1 == 0 || p2 == std::string_view::npos || p2 == 0) return std::string();
  // Steps over the six characters of the opening tag.
  size_t begin = p1 + 6;
  size_t end = p2;
  if (end < begin) return std::string();
  while (begin < end && IsSpace(page[begin])) ++begin;
  while (end > begin && IsSpace(page[end - 1])) --end;
  return std::string(page.substr(begin, end - begin));
}
