/*
 * A set of stateless helpers for files, text, links, drawing, level tables and rich edit
 * streaming. File checks first turn the path into a native one, and bad input gives a default,
 * empty or FALSE result. The level tables and the title lookup work as a pair: a table yields a
 * string id, which the lookup turns into text. Rich edit transfers run through callbacks that
 * receive their buffer or string as the cookie.
 */
#include "include/tavolex/HelperMisc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/sys/Path.h"
#include "platform/sys/VersionStamp.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/RichEdit.h"
#include "platform/ui/Shell.h"

namespace {

// Null and empty paths are refused here, so the callers need no check of their own.
bool ToNative(const char* path, std::string& native) {
  if (!path || !*path) return false;
  return plat::NativePath(path, native);
}

// Title string ids of the default tables.
constexpr UINT kMoneyTitleFirst = 40001;
constexpr UINT kBonusTitleFirst = 40101;

// Only the first row names an id; each 0 means one more than the row before. The title arrays
// below must therefore keep the order and length of these tables.
const LevelMapEntry kMoneyMap[] = {
    {0, kMoneyTitleFirst}, {1000, 0}, {10000, 0}, {100000, 0}, {1000000, 0}, {10000000, 0},
};
const LevelMapEntry kBonusMap[] = {
    {0, kBonusTitleFirst}, {100, 0}, {500, 0}, {2000, 0}, {10000, 0}, {50000, 0},
};

const char* const kMoneyTitles[] = {"平民", "小康", "财主", "富商", "富翁", "巨富"};
const char* const kBonusTitles[] = {"新手", "入门", "熟手", "高手", "大师", "宗师"};

}  // namespace

// Gives only the low 16 bits of ls. Any failure returns defaultVersion, so a caller cannot tell it
// from a file that really has that number.
WORD CHelperMisc::GetFileVersion(const char* path, WORD defaultVersion) {
  std::string native;
  if (!ToNative(path, native)) return defaultVersion;
  BYTE block[2048];
  size_t size = 0;
  if (!version_stamp::ReadBlock(native.c_str(), block, sizeof block, &size)) return defaultVersion;
  DWORD ms = 0, ls = 0;
  if (!version_stamp::FixedFileVersion(block, size, &ms, &ls)) return defaultVersion;
  return static_cast<WORD>(ls & 0xFFFF);
}

BOOL CHelperMisc::CheckFileExist(const char* path) {
  std::string native;
  if (!ToNative(path, native)) return FALSE;
  struct stat st {};
  return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? TRUE : FALSE;
}

// Stops at the first zero byte or after n bytes, so a fixed array filled to its end needs no
// terminator.
std::string CHelperMisc::ConvertArrayToString(const void* bytes, int n) {
  if (!bytes || n <= 0) return std::string();
  const char* s = static_cast<const char*>(bytes);
  const void* zero = std::memchr(s, 0, static_cast<size_t>(n));
  return std::string(s, zero ? static_cast<size_t>(static_cast<const char*>(zero) - s) : static_cast<size_t>(n));
}

BOOL CHelperMisc::OpenIE(const char* address) {
  if (!address || !*address) return FALSE;
  HINSTANCE h = ShellExecute(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecute reports success with a value above 32; smaller ones are error codes.
  return reinterpret_cast<intptr_t>(h) > 32 ? TRUE : FALSE;
}

BOOL CHelperMisc::IsURL(const char* text) {
  // Only the scheme is examined: "http:" and "mailto:" pass, "c:" does not. The cast matters
  // because isalpha is undefined for negative char values.
  if (!text || !std::isalpha(static_cast<unsigned char>(text[0]))) return FALSE;
  int n = 1;
  while (std::isalnum(static_cast<unsigned char>(text[n])) || text[n] == '+' || text[n] == '-' || text[n] == '.') ++n;
  // One letter before the colon is a drive, not a scheme.
  return n >= 2 && text[n] == ':' ? TRUE : FALSE;
}

int CHelperMisc::CountNumberBase10(int64_t value) {
  // Negating as unsigned also works for the smallest int64_t, which has no positive counterpart.
  // The sign is not counted: -120 gives 3 and 0 gives 1.
  uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int digits = 1;
  while (v >= 10) {
    v /= 10;
    ++digits;
  }
  return digits;
}

BOOL CHelperMisc::DrawMaskBitmap(CDC* dc, int x, int y, HBITMAP bitmap, COLORREF transparent) {
  CBitmap* bmp = bitmap ? CBitmap::FromHandle(bitmap) : nullptr;
  if (!dc || !bmp) return FALSE;
  const CSize size = bmp->GetSize();
  if (size.cx <= 0 || size.cy <= 0) return FALSE;
  CDC mem;
  if (!mem.CreateCompatibleDC(dc)) return FALSE;
  CBitmap* old = mem.SelectObject(bmp);
  const BOOL ok = dc->TransparentBlt(x, y, size.cx, size.cy, &mem, 0, 0, size.cx, size.cy, transparent);
  // The caller's bitmap must leave the memory DC before that DC is destroyed.
  mem.SelectObject(old);
  return ok;
}

const LevelMapEntry* CHelperMisc::GetDefaultMoneyMap() { return kMoneyMap; }
int CHelperMisc::GetDefaultMoneyMapSize() { return static_cast<int>(std::size(kMoneyMap)); }
const LevelMapEntry* CHelperMisc::GetDefaultBonusMap() { return kBonusMap; }
int CHelperMisc::GetDefaultBonusMapSize() { return static_cast<int>(std::size(kBonusMap)); }

// An id outside both title ranges gives an empty string.
std::string CHelperMisc::GetDefaultLevelTitle(UINT stringId) {
  if (stringId >= kMoneyTitleFirst && stringId < kMoneyTitleFirst + std::size(kMoneyTitles))
    return kMoneyTitles[stringId - kMoneyTitleFirst];
  if (stringId >= kBonusTitleFirst && stringId < kBonusTitleFirst + std::size(kBonusTitles))
    return kBonusTitles[stringId - kBonusTitleFirst];
  return std::string();
}

void CHelperMisc::DrawGradientVert(CDC* dc, const RECT& rect, COLORREF top, COLORREF bottom) {
  if (!dc) return;
  const int height = rect.bottom - rect.top;
  if (height <= 0 || rect.right <= rect.left) return;
  for (int y = 0; y < height; ++y) {
    // Row by row between the two colours, the last row exactly `bottom`.
    auto mix = [&](int a, int b) { return height == 1 ? a : a + (b - a) * y / (height - 1); };
    const COLORREF c = RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
                           mix(GetBValue(top), GetBValue(bottom)));
    dc->FillSolidRect(rect.left, rect.top + y, rect.right - rect.left, 1, c);
  }
}

namespace {

// Read position over a caller's buffer; at never passes size, so the subtraction in ReadBuffer
// cannot wrap.
struct BufferSource {
  const char* data;
  size_t size;
  size_t at;
};

// Once the buffer is used up it reports 0 bytes read, which ends the stream; the return value 0
// means no error.
DWORD ReadBuffer(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* read) {
  auto* src = reinterpret_cast<BufferSource*>(cookie);
  const size_t n = std::min<size_t>(count > 0 ? static_cast<size_t>(count) : 0, src->size - src->at);
  if (n) std::memcpy(buffer, src->data + src->at, n);
  src->at += n;
  *read = static_cast<LONG>(n);
  return 0;
}

DWORD WriteString(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* written) {
  auto* out = reinterpret_cast<std::string*>(cookie);
  if (count > 0) out->append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count));
  *written = count;
  return 0;
}

}  // namespace

BOOL CHelperMisc::StreamRichEditBufferIn(CRichEditCtrl* edit, const char* buffer, int length, int format) {
  if (!edit || !edit->GetSafeHwnd() || !buffer || length < 0) return FALSE;
  // The cookie points to this local object, so it is valid only while this call runs.
  BufferSource src{buffer, static_cast<size_t>(length), 0};
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&src);
  es.pfnCallback = ReadBuffer;
  edit->StreamIn(format, es);
  return es.dwError == 0 ? TRUE : FALSE;
}

// Appends to *out and returns just the number of bytes added. Unusable arguments also give 0, the
// same as an empty stream.
int CHelperMisc::StreamRichEditBufferOut(CRichEditCtrl* edit, std::string* out, int format) {
  if (!edit || !edit->GetSafeHwnd() || !out) return 0;
  const size_t before = out->size();
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(out);
  es.pfnCallback = WriteString;
  edit->StreamOut(format, es);
  return static_cast<int>(out->size() - before);
}
