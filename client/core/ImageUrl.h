// Reading the picture's address out of an upload host's reply page. Pure, so
// that it can be fuzzed on its own.
#pragma once

#include <string>
#include <string_view>

// The text between the first "<body>" and the first "</body>", trimmed of
// white space. Empty when either tag is missing, when "</body>" comes first,
// or when "<body>" opens the page.
std::string ExtractImageUrl(std::string_view page);
