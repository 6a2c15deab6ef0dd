/*
 * Converts between the semicolon-separated file text and the file list stored in the open title.
 * SplitTitleEntries cuts the text into names, StoreTitleFileList brings the files into the work
 * folder and records their base names, and JoinTitleEntries builds text again from stored values.
 * Text is handled as GBK bytes.
 */
#include "plugins/mediaplayer/TitleFileList.h"

#include <filesystem>
#include <system_error>

#include "platform/sys/Path.h"
#include "plugins/mediaplayer/ConfigMrg.h"
#include "plugins/mediaplayer/ZipFiles.h"

namespace fs = std::filesystem;

namespace {

// "\" or "/" outside a double-byte character (whose second byte may be 0x5C).
bool HasFolder(const std::string& entry) {
  for (size_t i = 0; i < entry.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(entry[i]);
    // A lead byte takes the next byte with it, so 81 5C 61 reads as one character and a letter,
    // with no folder in it.
    if (c >= 0x81 && c <= 0xFE && i + 1 < entry.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') return true;
  }
  return false;
}

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// Works on single bytes and may alter the second half of a double-byte character, so the result
// serves for comparing only.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::vector<std::string> SplitTitleEntries(const std::string& text) {
  std::vector<std::string> out;
  // A lone ";" counts as no entries, as does any other single byte.
  if (text.size() <= 1) return out;
  size_t pos = 0;
  // "a.avi; b.avi;" gives "a.avi" and "b.avi"; the closing semicolon adds nothing. "a;;b" has an
  // empty middle entry, which StoreTitleFileList skips. A semicolon cannot be the second byte of a
  // GBK character, so a plain byte search will do.
  while (pos < text.size()) {
    const size_t semi = text.find(';', pos);
    const size_t end = semi == std::string::npos ? text.size() : semi;
    std::string entry;
    for (size_t i = pos; i < end; ++i)
      if (text[i] != ';') entry += text[i];
    out.push_back(Trimmed(entry));
    pos = end + 1;
  }
  return out;
}

CStringList StoreTitleFileList(const std::string& listKey, const std::vector<std::string>& entries) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  CStringList kept;
  // Without an open title there is no list to write, and nothing is copied
  // into the scratch folder.
  if (mrg->GetCurrentTitle().empty()) return kept;
  const std::string work = mrg->GetWorkFolder();
  for (const std::string& entry : entries) {
    if (entry.empty()) continue;
    const bool outside = HasFolder(entry);
    // A bare name means a file already in the work folder; an entry with a folder is used as the
    // path itself.
    const std::string source = outside ? entry : work + "\\" + entry;
    std::string nativeSource;
    std::error_code ec;
    // Entries whose file is missing or is not a regular file are dropped without a message.
    if (!plat::NativePath(source, nativeSource) || !fs::is_regular_file(nativeSource, ec)) continue;
    const std::string name = ZipBaseName(entry);
    // These would name a folder, not a file in it.
    if (name.empty() || name == "." || name == "..") continue;
    if (outside) {
      std::string target;
      // A file of the same name in the work folder is overwritten. If the copy fails, the entry is
      // left out of the list.
      if (!plat::NativeWritePath(work + "\\" + name, target)) continue;
      // A file chosen from the title folder itself is already in place.
      if (!fs::equivalent(nativeSource, target, ec) &&
          !fs::copy_file(nativeSource, target, fs::copy_options::overwrite_existing, ec))
        continue;
    }
    kept.push_back(CString(name));
  }
  // With nothing kept, the key is not touched.
  if (!kept.empty()) {
    mrg->AddKey(listKey, 1);
    mrg->AddValues(listKey, &kept);
  }
  return kept;
}

std::string JoinTitleEntries(const CStringList& values, const std::vector<const char*>& extensions) {
  std::string out;
  for (const CString& value : values) {
    const std::string v = value.str();
    bool take = extensions.empty();
    // Extensions must be given in lower case and match anywhere in the name: ".avi" takes "a.AVI"
    // and also "a.avi.bak". The original spelling goes into the result.
    for (const char* ext : extensions)
      if (Lower(v).find(ext) != std::string::npos) take = true;
    if (take) out += v + ";";
  }
  return out;
}
