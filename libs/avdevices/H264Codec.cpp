#include "libs/avdevices/H264Codec.h"

namespace {

const char kX264Key[] = "Software\\GNU\\X264";
// Asked of the compressor as ever; it makes no B-frames regardless, since
// each frame must decode on the peer as soon as it arrives.
constexpr int kBFramesAsked = 3;

}  // namespace

H264Codec::H264Codec(int keyintMax, int keyintMin)
    : VideoCodecBase("X264"), m_nKeyintMax(keyintMax), m_nKeyintMin(keyintMin) {}

bool H264Codec::InitCodec(CodecParam* param) {
  SetH264Setting(m_nKeyintMax, m_nKeyintMin, kBFramesAsked);
  return VideoCodecBase::InitCodec(param);
}

void H264Codec::SetKeyValue(int keyintMax, int keyintMin) {
  m_nKeyintMax = keyintMax;
  m_nKeyintMin = keyintMin;
}

bool H264Codec::SetH264Setting(int keyintMax, int keyintMin, int bmax) {
  const struct {
    const char* name;
    int value;
  } settings[] = {
      {"keyint_max", keyintMax}, {"keyint_min", keyintMin}, {"log_level", 0}, {"disable_decoder", 0}, {"bmax", bmax},
  };
  for (const auto& s : settings) {
    if (!SetRegKeyValue(HKEY_CURRENT_USER, kX264Key, s.name, static_cast<DWORD>(s.value))) return false;
  }
  return true;
}

bool H264Codec::SetRegKeyValue(HKEY root, CString key, CString name, DWORD value) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root, key, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) {
    opened = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &opened, nullptr) != ERROR_SUCCESS) {
      return false;
    }
  }
  // REG_DWORD data is the value's four bytes, least significant first.
  const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                        static_cast<BYTE>(value >> 24)};
  const bool ok = RegSetValueExA(opened, name, 0, REG_DWORD, data, sizeof(data)) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return ok;
}
