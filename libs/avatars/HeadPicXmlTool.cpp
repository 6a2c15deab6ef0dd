/*
 * Keeps the user index by loading the whole file into a CMarkup document, scanning its records
 * from the front and, for a change, writing the whole document back. SetItem and GetPicPath both
 * call CreateXml first, so even a lookup can create an empty index. LoadIndex then leaves the
 * position inside the root, where repeated FindElem calls step through the records. No document is
 * kept between calls, so each call sees what is on disk.
 */
#include "libs/avatars/HeadPicXmlTool.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/sys/Path.h"
#include "platform/xml/Markup.h"

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n";
constexpr char kRoot[] = "VISAGIO";
constexpr char kItem[] = "ITEM";
constexpr char kUin[] = "UIN";
constexpr char kPicPath[] = "PICPATH";

bool Exists(const std::string& native) {
  struct stat st {};
  return ::stat(native.c_str(), &st) == 0;
}

bool ReadAll(const std::string& native, std::string& text) {
  std::ifstream in(native, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteAll(const std::string& native, const std::string& text) {
  std::FILE* f = std::fopen(native.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the condition so that the file is closed even after a short fwrite. Its
  // result counts too, since buffered bytes may only fail to reach the disk at this point.
  return std::fclose(f) == 0 && written;
}

// Loads the index and enters its root; false when it cannot be read or the
// root is not "VISAGIO".
bool LoadIndex(const std::string& native, CMarkup& xml) {
  std::string text;
  if (!ReadAll(native, text) || text.empty()) return false;
  if (!xml.SetDoc(text)) return false;
  xml.ResetPos();
  if (!xml.FindElem(kRoot)) return false;
  return xml.IntoElem();
}

// Plain decimal without padding, because records are matched as text: a stored "0123" would not
// match user 123. The 24 bytes hold the 20 digits of the largest 64-bit value and the terminating
// zero.
std::string UinText(unsigned long uin) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%lu", uin);
  return buf;
}

}  // namespace

bool CHeadPicXmlTool::CreateXml() {
  std::string native;
  if (!plat::NativePath(m_strXmlPath, native)) return true;
  if (Exists(native)) return true;
  const std::string::size_type slash = native.rfind('/');
  if (m_strXmlPath.find('\\') != std::string::npos && slash != std::string::npos && slash > 0) {
    ::mkdir(native.substr(0, slash).c_str(), 0700);
  }
  CMarkup xml(kDeclaration);
  xml.AddElem(kRoot);
  WriteAll(native, xml.GetDoc());
  return true;
}

bool CHeadPicXmlTool::SetItem(unsigned long uin, const char* picPath) {
  if (!picPath) return false;
  CreateXml();
  std::string native;
  CMarkup xml;
  if (!plat::NativePath(m_strXmlPath, native) || !LoadIndex(native, xml)) return false;
  const std::string uinText = UinText(uin);
  bool found = false;
  // The first record with this id is changed and the search stops there, the same one GetPicPath
  // would find.
  while (xml.FindElem(kItem)) {
    if (xml.GetAttrib(kUin) == uinText) {
      xml.SetAttrib(kPicPath, picPath);
      found = true;
      break;
    }
  }
  if (!found) {
    // New users go to the end of the root, after every other record.
    xml.ResetMainPos();
    xml.AddElem(kItem);
    xml.SetAttrib(kUin, uinText.c_str());
    xml.SetAttrib(kPicPath, picPath);
  }
  return WriteAll(native, xml.GetDoc());
}

bool CHeadPicXmlTool::GetPicPath(unsigned long uin, CString& picPath) {
  CreateXml();
  std::string native;
  CMarkup xml;
  if (!plat::NativePath(m_strXmlPath, native) || !LoadIndex(native, xml)) return false;
  const std::string uinText = UinText(uin);
  while (xml.FindElem(kItem)) {
    if (xml.GetAttrib(kUin) == uinText) {
      picPath = xml.GetAttrib(kPicPath);
      return true;
    }
  }
  return false;
}
