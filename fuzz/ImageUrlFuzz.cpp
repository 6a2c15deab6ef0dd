// Arbitrary bytes as an upload host's reply page. The address must be a
// piece of the page lying between the first "<body>" and the first
// "</body>", with no white space at either end, and nothing at all when the
// page opens with "<body>".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/core/ImageUrl.h"

namespace {
bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const std::string url = ExtractImageUrl(page);
  if (url.empty()) return 0;
  const size_t open = page.find("<body>");
  const size_t close = page.find("</body>");
  if (open == std::string_view::npos || open == 0 || close == std::string_view::npos) std::abort();
  if (Space(url.front()) || Space(url.back())) std::abort();
  const size_t at = page.find(url, open + 6);
  if (at == std::string_view::npos || at + url.size() > close) std::abort();
  // Only white space lies between the tags and the address.
  for (size_t i = open + 6; i < at; ++i)
    if (!Space(page[i])) std::abort();
  for (size_t i = at + url.size(); i < close; ++i)
    if (!Space(page[i])) std::abort();
  return 0;
}
