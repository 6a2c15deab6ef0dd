// The installable video compressor calls the device library is written
// against: open a compressor by type and FourCC, ask it for the compressed
// format of a frame format, compress a sequence of frames, decompress frames,
// close it. Two compressors are installed.
//
// "XVID", MPEG-4 over libxvidcore (Xvid.h), compresses frame by frame
// (ICCompressBegin, ICCompress) and decompresses 24-bit uncompressed frames of
// one size, rows bottom-up; libxvidcore is loaded at ICCompressBegin and
// ICDecompressBegin, which fail when it or an entry point is missing.
//
// "X264", H.264 over H264Encoder and H264Decoder (H264.h), compresses frame
// sequences (ICSeqCompressFrame...), 24-bit frames only. Like its counterpart on other
// systems it reads its settings when opened, from the registry store under
// HKEY_CURRENT_USER "Software\GNU\X264": "keyint_max" and "keyint_min" (frames
// between key frames at most and at least). It never holds a frame back: each
// frame in gives one coded frame out, so it makes no B-frames whatever "bmax"
// says, and each coded frame decodes at once.
//
// Handles are checked: a closed or made-up handle is refused, never touched.
// One handle is used by one thread at a time; different handles may be used
// from different threads. Whoever opens a handle closes it.
#pragma once

#include <cstddef>

#include "platform/bitmapinfo.h"
#include "platform/wintypes.h"

struct HIC__;
typedef HIC__* HIC;

#ifndef mmioFOURCC
#define mmioFOURCC(a, b, c, d)                                                         \
  (static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) | \
   (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24))
#endif

#define ICTYPE_VIDEO mmioFOURCC('v', 'i', 'd', 'c')

// ICOpen modes.
#define ICMODE_COMPRESS 1
#define ICMODE_DECOMPRESS 2
#define ICMODE_FASTDECOMPRESS 3
#define ICMODE_QUERY 4
#define ICMODE_FASTCOMPRESS 5
#define ICMODE_DRAW 8

// Results.
#define ICERR_OK 0L
#define ICERR_UNSUPPORTED (-1L)
#define ICERR_BADFORMAT (-2L)
#define ICERR_MEMORY (-3L)
#define ICERR_INTERNAL (-4L)
#define ICERR_BADFLAGS (-5L)
#define ICERR_BADPARAM (-6L)
#define ICERR_BADSIZE (-7L)
#define ICERR_BADHANDLE (-8L)
#define ICERR_ERROR (-100L)

#define ICMF_COMPVARS_VALID 0x00000001u

// The flags word ICCompress fills: the coded frame is a key frame.
#define AVIIF_KEYFRAME 0x00000010L

// The settings of a frame sequence being compressed. The caller fills the
// fields up to lQ; the rest belongs to the compressor.
struct COMPVARS {
  LONG cbSize = 0;
  DWORD dwFlags = 0;
  HIC hic = nullptr;
  DWORD fccType = 0;
  DWORD fccHandler = 0;
  LPBITMAPINFO lpbiIn = nullptr;
  LPBITMAPINFO lpbiOut = nullptr;
  LPVOID lpBitsOut = nullptr;
  LPVOID lpBitsPrev = nullptr;
  LONG lFrame = 0;
  LONG lKey = 0;       // kept: the installed compressor places key frames by its own settings
  LONG lDataRate = 0;  // kilobytes per second; kept, the desired frame size rules
  LONG lQ = 0;         // quality 0 ... 10,000; kept likewise
  LONG lKeyCount = 0;
  LPVOID lpState = nullptr;
  LONG cbState = 0;
};
typedef COMPVARS* PCOMPVARS;

// Opens the compressor of `fccType` (ICTYPE_VIDEO) and `fccHandler` (the
// FourCC, case ignored): "X264" or "XVID". Null when no such compressor is
// installed or H.264 cannot be opened (plat::media::H264Available).
HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT mode);
LRESULT ICClose(HIC hic);
// How many handles are open, for tests that check nothing is left open.
size_t ICOpenCountForTest();

// The compressed format of frames of `in`: its size and FourCC, and the
// largest coded frame (biSizeImage, the uncompressed image size).
// ICERR_BADFORMAT for anything but 24-bit uncompressed frames of even width
// and height that the decoder can take.
LRESULT ICCompressGetFormat(HIC hic, const BITMAPINFO* in, BITMAPINFO* out);

// "XVID": starts compressing frames of `in` (24-bit uncompressed) into `out`
// (the compressed format ICCompressGetFormat gave for it); begins anew when
// called again. ICERR_BADFORMAT for other formats, ICERR_ERROR when
// libxvidcore cannot be loaded or refuses.
LRESULT ICCompressBegin(HIC hic, const BITMAPINFO* in, const BITMAPINFO* out);
// Compresses the frame at `bits` (in->biSizeImage is not read: a frame is
// always the begun format's width × height × 3 bytes) into `data`, which holds
// the compressed format's biSizeImage bytes; no coded frame is larger. On
// ICERR_OK out->biSizeImage is the coded length and *aviFlags AVIIF_KEYFRAME
// for a key frame, else 0. The flags, chunk id, frame number, frame size,
// quality and previous frame are not used: key frames and sizes follow the
// compressor's own settings.
DWORD ICCompress(HIC hic, DWORD flags, LPBITMAPINFOHEADER outFormat, LPVOID data, LPBITMAPINFOHEADER inFormat,
                 LPVOID bits, LPDWORD ckid, LPDWORD aviFlags, LONG frameNum, DWORD frameSize, DWORD quality,
                 LPBITMAPINFOHEADER prevFormat, LPVOID prev);
LRESULT ICCompressEnd(HIC hic);

// Starts compressing frames of `in` with the compressor in pc->hic. FALSE when
// the format or the compressor's settings are refused.
BOOL ICSeqCompressFrameStart(PCOMPVARS pc, const BITMAPINFO* in);
// Compresses one frame of the started format (its biSizeImage bytes at
// `bits`). *plSize is the desired size of the coded frame on entry (0: keep the
// current one) and its length on return. The result stays valid until the
// next call with the same handle; null on failure, and for a coded frame
// larger than the compressed format allows.
LPVOID ICSeqCompressFrame(PCOMPVARS pc, UINT flags, LPVOID bits, BOOL* pfKey, LONG* plSize);
void ICSeqCompressFrameEnd(PCOMPVARS pc);
// Ends the sequence and closes pc->hic, which becomes null.
void ICCompressorFree(PCOMPVARS pc);

// The uncompressed format frames of `in` decompress to: for "XVID" 24 bits,
// same size, image size width × height × 3. An input that is not compressed
// is copied to `out` as it is.
LRESULT ICDecompressGetFormat(HIC hic, const BITMAPINFO* in, BITMAPINFO* out);

// Starts decompressing frames of `in` (the compressed format) into frames of
// `out` (24-bit uncompressed). "XVID" takes its picture size from `out` and
// also accepts an uncompressed `in` of that size; it loads libxvidcore here.
LRESULT ICDecompressBegin(HIC hic, const BITMAPINFO* in, const BITMAPINFO* out);
// Decodes in->biSizeImage bytes at `data` into `bits`, writing exactly a
// frame of the begun format, or nothing at all when it fails (ICERR_ERROR for
// a packet that gives no picture, ICERR_BADSIZE when out->biSizeImage is
// smaller than a frame of the begun format; "XVID" also refuses with
// ICERR_BADFORMAT a stream announcing a picture size other than the begun
// one, and a compression other than "XVID" in `in`).
DWORD ICDecompress(HIC hic, DWORD flags, const BITMAPINFOHEADER* in, LPVOID data, const BITMAPINFOHEADER* out,
                   LPVOID bits);
LRESULT ICDecompressEnd(HIC hic);
