// Arbitrary bytes of any length as a received iLBC frame, through the codec
// the decode-play path uses, in both frame modes. Whatever comes in, a whole
// block of PCM comes out and nothing past the input is read.
#include <cstdint>
#include <cstdlib>

#include "avengine/devices/CodecILBC.h"

namespace {

mevo::ICodecBase* Decoder(uint32_t format) {
  mevo::ICodecBase* codec = mevo::CCodecILBCFactory::Instance().CreateInstance(0);
  if (!codec || codec->SelectFormat(format) != 0 || codec->InitDecoder() != 0) std::abort();
  return codec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole run, so frames meet a decoder with history.
  static mevo::ICodecBase* const codecs[2] = {Decoder(0), Decoder(1)};
  const int length = size > 4096 ? 4096 : static_cast<int>(size);
  for (mevo::ICodecBase* codec : codecs) {
    uint8_t pcm[480];
    int outLength = -1;
    if (codec->Decode(data, length, pcm, &outLength) != 0) std::abort();
    if (outLength != codec->GetRawFrameSize()) std::abort();
  }
  return 0;
}
