/*
 * Turns a manifest into text an XML parser accepts: LoadText reads the raw bytes, and one forward
 * scan copies them while adding quotes around bare attribute values.
 */
#include "client/core/ManifestFile.h"

#include "client/core/TextModeFile.h"

namespace manifest {

std::string QuoteBareAttributes(const std::string& in) {
  std::string out;
  out.reserve(in.size() + 16);
  size_t i = 0;
  while (i < in.size()) {
    // Copied whole, so that a '=' or '>' inside is not taken for markup; one that is never closed
    // runs to the end of the input.
    if (in.compare(i, 4, "<!--") == 0 || in.compare(i, 9, "<![CDATA[") == 0 || in.compare(i, 2, "<?") == 0) {
      const char* close = in.compare(i, 4, "<!--") == 0 ? "-->" : in.compare(i, 2, "<?") == 0 ? "?>" : "]]>";
      size_t end = in.find(close, i);
      end = end == std::string::npos ? in.size() : end + std::char_traits<char>::length(close);
      out.append(in, i, end - i);
      i = end;
      continue;
    }
    if (in[i] != '<') {
      out.push_back(in[i++]);
      continue;
    }
    // A tag: copy it, quoting bare values after '='.
    char quote = 0;
    while (i < in.size()) {
      const char c = in[i];
      out.push_back(c);
      ++i;
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      } else if (c == '=') {
        while (i < in.size() && (in[i] == ' ' || in[i] == '\t')) out.push_back(in[i++]);
        if (i < in.size() && in[i] != '"' && in[i] != '\'') {
          out.push_back('"');
          // A bare value ends at white space, '>' or "/>", while a lone '/' stays in it:
          // VENDER=IM> becomes VENDER="IM">.
          while (i < in.size() && in[i] != ' ' && in[i] != '\t' && in[i] != '\r' && in[i] != '\n' &&
                 in[i] != '>' && !(in[i] == '/' && i + 1 < in.size() && in[i + 1] == '>')) {
            // A double quote inside would end the added quoting early.
            out.push_back(in[i] == '"' ? '\'' : in[i]);
            ++i;
          }
          out.push_back('"');
        }
      }
    }
  }
  return out;
}

bool LoadText(const std::string& winPath, std::string& xml) {
  std::string raw;
  if (!cfgfile::ReadBinary(winPath, raw)) return false;
  xml = QuoteBareAttributes(raw);
  return true;
}

}  // namespace manifest
