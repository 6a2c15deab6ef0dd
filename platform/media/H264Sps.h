// Reading the picture size an H.264 stream declares, from its sequence
// parameter sets, before a decoder sees them: a peer's stream must not make
// the decoder allocate for a picture larger than the system ever sends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::media {

// The coded picture size of one sequence parameter set NAL unit (`nal` starts
// at the NAL header byte; emulation-prevention bytes still in it). False when
// it is not an SPS or does not parse.
bool ReadSpsSize(const uint8_t* nal, size_t length, int& width, int& height);

// True when every SPS in the Annex-B `packet` parses and declares at most
// `maxWidth` × `maxHeight`; a packet without an SPS fits.
bool SpsSizesFit(const uint8_t* packet, size_t length, int maxWidth, int maxHeight);

}  // namespace plat::media
