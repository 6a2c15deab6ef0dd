// A media type and frame as a player hands them to the video tap: whatever
// type block passes the tap's checks, converting and fitting its frame must
// stay inside the frame and the work buffers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugins/taps/Kinemod.h"
#include "plugins/taps/TapShared.h"

namespace {

// Reads low byte first and keeps the sign: FF FF becomes -1, so inputs can reach negative sizes
// and rectangle edges.
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// The selector takes its byte modulo 7, so that number must change together with this table.
const GUID* const kSubtypes[] = {&MEDIASUBTYPE_YV12,  &MEDIASUBTYPE_YUY2,   &MEDIASUBTYPE_UYVY,  &MEDIASUBTYPE_RGB32,
                                 &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The selectors and sizes lie in bytes 0 to 18; frame data starts at offset 20.
  constexpr size_t kHeader = 20;
  if (size < kHeader) return 0;
  const bool v2 = data[1] & 1;
  DMO_MEDIA_TYPE type;
  // The format block must be as large as the structure it is cast to below, since fields are
  // written through that pointer.
  MoInitMediaType(&type, v2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER));
  type.majortype = MEDIATYPE_Video;
  type.subtype = *kSubtypes[data[0] % 7];
  type.formattype = v2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
  RECT* rc;
  BITMAPINFOHEADER* bmi;
  if (v2) {
    auto* v = reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat);
    rc = &v->rcSource;
    bmi = &v->bmiHeader;
  } else {
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat);
    rc = &v->rcSource;
    bmi = &v->bmiHeader;
  }
  bmi->biSize = 40;
  bmi->biWidth = I16(data + 2);
  bmi->biHeight = I16(data + 4);
  bmi->biBitCount = data[6];
  *rc = RECT{I16(data + 7), I16(data + 9), I16(data + 11), I16(data + 13)};
  // The unsigned cast comes first so the remainder cannot be negative: -1 becomes 65535 and gives
  // 1535.
  const DWORD targetW = static_cast<uint16_t>(I16(data + 15)) % 2000;
  const DWORD targetH = static_cast<uint16_t>(I16(data + 17)) % 2000;

  int result = 0;
  const DWORD frameSize = taps::CKinemod::FrameSizeOf(&type);
  // The second test caps the frame at 4 MiB before anything is allocated for it.
  if (SUCCEEDED(taps::CKinemod::CheckMediaType(&type, nullptr)) && frameSize <= (1u << 22)) {
    // The buffer has exactly the reported size, so a conversion reading further leaves the
    // allocation. A short input leaves the rest zero.
    std::vector<BYTE> frame(frameSize, 0);
    std::memcpy(frame.data(), data + kHeader, std::min<size_t>(frameSize, size - kHeader));
    // One user for the whole run: the buffers stay, as in a playing tap.
    static const bool user = (taps::CVideoParam::AddUser(), true);
    (void)user;
    taps::CVideoParam* p = taps::CVideoParam::Instance();
    p->targetWidth = targetW;
    p->targetHeight = targetH;
    // Three bytes per pixel, with labs because the height may be negative: 320 by -240 needs
    // 230400 bytes.
    const size_t source = static_cast<size_t>(bmi->biWidth) * std::labs(bmi->biHeight) * 3;
    const size_t target = static_cast<size_t>(targetW) * targetH * 3;
    // The larger of the two sizes is reserved, so the buffers can hold both the converted and the
    // fitted picture.
    if (p->Reserve(std::max(source, target))) {
      // The parameter object is shared between inputs, so the previous frame's source state is
      // cleared before converting.
      p->ClearSource();
      if (taps::CKinemod::ConvertFrame(frame.data(), frameSize, &type, p)) {
        if (p->sourceBytes != p->sourceWidth * p->sourceHeight * 3 || p->sourceBytes > p->capacity) std::abort();
        if (target > 0 && target <= taps::kVideoPixelBytes) {
          taps::CIMImageResizer resizer;
          resizer.Resize(p->bufferA.data(), p->sourceBytes, p->sourceWidth, p->sourceHeight);
          // The fitted picture may be smaller than the target but must not exceed it in either
          // direction.
          if (resizer.ScaledWidth() > targetW || resizer.ScaledHeight() > targetH) std::abort();
        }
        result = p->bufferA[0];
      }
    }
  }
  // Frees the format block; rc and bmi point into it and must not be used afterwards.
  MoFreeMediaType(&type);
  return result == 256 ? 1 : 0;
}
