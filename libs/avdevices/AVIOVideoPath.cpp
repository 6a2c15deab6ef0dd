// The device manager's video path: the camera, the video-input registry and
// its mixing, the effects, encoding and delivery, and the snapshots.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/BmpSnapshot.h"
#include "libs/avdevices/AVIOVideoCap.h"
#include "platform/core/Tick.h"
#include "platform/sys/Path.h"
#include "platform/ui/Wnd.h"

namespace {

constexpr RGBX kWhite{0xFF, 0xFF, 0xFF, 0xFF};

// The local time stamp of snapshot file names.
std::string SnapshotStamp() {
  const std::time_t now = plat::Now();
  std::tm local{};
  localtime_r(&now, &local);
  char text[32] = {};
  // Month, day, hour, minute and second come out as ten digits, so the stamp holds no character a
  // file name could not carry.
  std::strftime(text, sizeof(text), "%m%d%H%M%S", &local);
  return text;
}

// folder/<id>, made when missing; false when it cannot be.
bool SubFolder(const std::string& folder, unsigned long id, std::string& out) {
  std::string native;
  if (!plat::NativePath(folder + "/" + std::to_string(id), native)) return false;
  std::error_code ec;
  // create_directory makes one level only, so the parent folder must already exist.
  if (!std::filesystem::is_directory(native, ec) && !std::filesystem::create_directory(native, ec)) return false;
  // Hands back the program path, not the native one, because the snapshot writer maps the path
  // itself.
  out = folder + "/" + std::to_string(id);
  return true;
}

}  // namespace

// ---- The camera ----

int CAVIODevManager::VideoImageSize() {
  return static_cast<int>(m_codec.GetBitmapInfo()->bmiHeader.biSizeImage);
}

int CAVIODevManager::InitCap() {
  DestroyCap();
  // The pace comes first: it holds whether or not a camera opens.
  if (m_nVideoQualityMode) {
    // A rate of 15 gives 1000 / 15 = 66 ms; a rate of zero or less counts as 1 and gives 1000 ms.
    StartPace(static_cast<unsigned>(1000 / (m_nVideoFrameRate > 0 ? m_nVideoFrameRate : 1)));
    m_bAutoFrameRate = 0;
  } else {
    StartPace(125);
    m_bAutoFrameRate = 1;
  }
  const HWND window = m_hMainWnd;
  if (m_nVideoType != 0) {
    m_pCapture = std::make_unique<CAVIOVideoCap>(this, 0, window);
  } else {
    m_pCapture = std::make_unique<CAVIOVideoCapDx>(this, 0, window);
  }
  m_pPrimary = m_pCapture.get();
  return m_pCapture->InitVideoInput();
}

int CAVIODevManager::DestroyCap() {
  m_paceTimer.Stop();
  // An input registered in the camera's place is stopped by whoever takes it
  // out of the registry (the session's end, the restore), so it is stopped
  // once; here only the camera goes.
  std::unique_ptr<IAVIOVideoInputBase> camera = std::move(m_pCapture);
  m_pPrimary = nullptr;
  // Ownership has moved to the local by now, so m_pCapture is already null while the camera shuts
  // down.
  if (camera) camera->DestroyVideoInput();
  camera.reset();
  return 1;
}

// ---- Video inputs ----

void CAVIODevManager::RegisterVideoInputBase(unsigned long id, IAVIOVideoInputBase* input) {
  if (m_nStatus != 1 || !input) return;
  const auto key = static_cast<uint32_t>(id);
  IAVIOVideoInputBase* replaced = nullptr;
  bool entered = false;
  bool mix = false;
  {
    avio::LockHold hold(m_hVideoInToken);
    if (m_videoInputs.count(key)) return;
    const bool primary = input->GetVideoInputType() == 0;
    // Secondary inputs enter only in a mixing mode. A primary, type 0, enters in either case while
    // fewer than two inputs are registered, and takes over from the current primary.
    if (m_nVideoInputMode != 0 && !primary) {
      m_videoInputs[key] = input;
      entered = true;
    } else if (primary && m_videoInputs.size() < 2) {
      m_videoInputs[key] = input;
      entered = true;
      if (m_pPrimary != input) replaced = m_pPrimary;
      m_pPrimary = input;
    }
    mix = entered && m_nVideoInputMode != 0 && m_videoInputs.size() > 1;
  }
  // Stopped after the lock: its capture thread may be waiting for it.
  if (replaced) replaced->DestroyVideoInput();
  if (mix) InitVideoMix();
}

void CAVIODevManager::unRegisterVideoInputBase(unsigned long id) { unRegisterVideoInputBase(id, nullptr); }

void CAVIODevManager::unRegisterVideoInputBase(unsigned long id, IAVIOVideoInputBase* input) {
  const auto key = static_cast<uint32_t>(id);
  bool restart = false;
  bool stopMix = false;
  {
    avio::LockHold hold(m_hVideoInToken);
    auto it = m_videoInputs.find(key);
    // With `input` given, the entry goes only if it is still that object, so a late call cannot
    // remove another input that has since taken the id.
    if (it == m_videoInputs.end() || (input && it->second != input)) return;
    IAVIOVideoInputBase* leaving = it->second;
    m_videoInputs.erase(it);
    IAVIOVideoInputBase* camera = m_pCapture.get();
    // The camera comes back when the leaving id was the primary in its place. Its restart waits
    // until the lock is released, as its capture thread may take the same lock in InputVideoData.
    if (camera && camera->GetVideoInputID() != static_cast<int>(id) && m_pPrimary &&
        m_pPrimary->GetVideoInputID() == static_cast<int>(id)) {
      m_pPrimary = camera;
      restart = true;
    } else if (m_pPrimary == leaving && leaving != camera) {
      // Never keep a pointer to an input that may be deleted next.
      m_pPrimary = camera;
    }
    stopMix = m_nVideoInputMode != 0 && m_videoInputs.size() < 2;
  }
  if (stopMix) DestroyVideoMix();
  if (restart && m_pCapture) m_pCapture->InitVideoInput();
}

void CAVIODevManager::StopVideoInputs() {
  std::map<uint32_t, IAVIOVideoInputBase*> videoInputs;
  {
    avio::LockHold hold(m_hVideoInToken);
    // The swap empties the registry in one step under the lock; the inputs are then stopped from
    // the local copy, without the lock their threads may want.
    videoInputs.swap(m_videoInputs);
  }
  DestroyVideoMix();
  for (auto& [id, input] : videoInputs) input->DestroyVideoInput();
}

void CAVIODevManager::SetVideoInputMode(int mode) {
  // The restore comes first because it sets the mode to 0 and empties the registry; inputs have to
  // register again for the new mode.
  RestoreDefaultVideoInput();
  m_nVideoInputMode = mode;
}

void CAVIODevManager::RestoreDefaultVideoInput() {
  m_nVideoInputMode = 0;
  StopVideoInputs();
  m_bCapOpened = InitCap() != 0;
}

// ---- Frames ----

void CAVIODevManager::InputVideoData(unsigned long, char* pixels, int len) {
  if (m_nStatus != 1 || len <= 0 || !pixels) return;
  // Only whole frames of the format: anything else would leave stale or
  // foreign bytes in front of the encoder.
  if (len != VideoImageSize() || len > kMaxVideoFrame) return;
  // While two or more inputs are registered in a mixing mode, the frame only refreshes the base
  // picture, and the pace is left for the mixer, which does the encoding. With fewer, the frame
  // goes on as in mode 0.
  if (m_nVideoInputMode != 0) {
    avio::LockHold hold(m_hVideoInToken);
    if (m_videoInputs.size() > 1) {
      std::memcpy(m_mixBase.data(), pixels, static_cast<size_t>(len));
      return;
    }
  }
  if (!TakeVideoPace()) return;
  std::memcpy(m_localVideo, pixels, static_cast<size_t>(len));
  m_bLocalVideo = true;
  OnEncodeVideoData(m_localVideo, len);
}

// Lets one caller through per raise: the exchange succeeds only when it finds 1 and leaves 0, so
// two threads cannot both take the same tick.
bool CAVIODevManager::TakeVideoPace() {
  // Lowered as it is taken, before the encode: the pace timer may raise it
  // again while the frame is encoded, and that raise belongs to the next one.
  int raised = 1;
  return s_bVideoPace.compare_exchange_strong(raised, 0);
}

// Pixels are stored blue, green, red. The division drops an incomplete last pixel, so 8 bytes
// convert two; the fourth byte of each RGBX is left as it was.
void CAVIODevManager::CoverPixelsToRGBX(RGBX* dst, char* pixels, int len) {
  const auto* p = reinterpret_cast<const unsigned char*>(pixels);
  for (int i = 0; i < len / 3; ++i) {
    dst[i].blue = p[3 * i];
    dst[i].green = p[3 * i + 1];
    dst[i].red = p[3 * i + 2];
  }
}

void CAVIODevManager::CoverRGBXToPixels(char* dst, RGBX* src, int len) {
  auto* p = reinterpret_cast<unsigned char*>(dst);
  for (int i = 0; i < len / 3; ++i) {
    p[3 * i] = src[i].blue;
    p[3 * i + 1] = src[i].green;
    p[3 * i + 2] = src[i].red;
  }
}

// Colours read as 0xRRGGBB, so 0x102030 gives red 0x10, green 0x20 and blue 0x30. Zero and white
// fill whole pixels, while other colours leave the fourth byte untouched.
int CAVIODevManager::FillRGBX(RGBX* pixels, CSize size, unsigned long colour) {
  if (!pixels || size.cx <= 0 || size.cy <= 0) return 0;
  const size_t n = static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy);
  if (colour == 0) {
    std::fill(pixels, pixels + n, RGBX{});
  } else if (colour == 0xFFFFFF || colour == 0xFFFFFFFF) {
    std::fill(pixels, pixels + n, kWhite);
  } else {
    for (size_t i = 0; i < n; ++i) {
      pixels[i].red = static_cast<BYTE>(colour >> 16);
      pixels[i].green = static_cast<BYTE>(colour >> 8);
      pixels[i].blue = static_cast<BYTE>(colour);
    }
  }
  return 1;
}

// Runs the effects over the frame in place, then encodes and sends it. The callers pass
// m_localVideo, so a snapshot taken afterwards shows the effects too.
void CAVIODevManager::OnEncodeVideoData(char* pixels, int len) {
  if (m_bVideoSend && m_nStatus == 1) {
    const BITMAPINFOHEADER& h = m_codec.GetBitmapInfo()->bmiHeader;
    {
      avio::LockHold hold(m_hVideoOutToken);
      const CSize size(h.biWidth, h.biHeight);
      const size_t pixelCount = static_cast<size_t>(h.biWidth) * static_cast<size_t>(h.biHeight);
      if (!m_processors.empty() && h.biBitCount == 24 && len >= static_cast<int>(pixelCount * 3)) {
        std::vector<RGBX> first(pixelCount), second(pixelCount);
        const int bytes = static_cast<int>(pixelCount * 3);
        CoverPixelsToRGBX(first.data(), pixels, bytes);
        std::fill(second.begin(), second.end(), kWhite);
        bool worked = false;
        for (auto& [id, processor] : m_processors) {
          const CSize dest = processor->CalcDestSize(size);
          // A processor that would change the size is passed over, since the buffers and the
          // encoder stay at the format's size.
          if (dest.cx != size.cx || dest.cy != size.cy) continue;
          if (processor->ProcessPixels(first.data(), size, second.data(), size) == 0) continue;
          // The output becomes the next processor's input, so the effects add up in registry
          // order.
          first = second;
          std::fill(second.begin(), second.end(), kWhite);
          worked = true;
        }
        if (worked) CoverRGBXToPixels(pixels, first.data(), bytes);
      }
    }
    if (m_bEnableVideo) {
      int size = 0, keyFrame = 0;
      const bool ok = m_codec.EncodeVideoData(pixels, len, m_videoEncoded, &size, &keyFrame) == 1;
      if (ok && m_nCustomCount > 0) {
        {
          avio::LockHold hold(m_hCustomToken);
          for (auto& [id, endpoint] : m_customs) {
            unsigned int sent = 0;
            endpoint->SendVideoData(sent, m_nVideoFrameNo, keyFrame, m_videoEncoded, static_cast<unsigned>(size));
            m_nDataSend += sent;
          }
        }
        if (HWND wnd = m_hLocalVideoWnd) ::PostMessage(wnd, WM_AVIO_VIDEO, 0, reinterpret_cast<LPARAM>(this));
      }
      // Wraps from 255 to 0, and advances even when the encoder gave nothing.
      m_nVideoFrameNo = static_cast<unsigned char>(m_nVideoFrameNo + 1);
    }
  }
  ++m_nFrameCount;
}

// ---- The video mixer ----

void CAVIODevManager::InitVideoMix() {
  m_videoMixer.Start([this] { return AVIOVideoMixWaveThread(); }, 10);
}

void CAVIODevManager::DestroyVideoMix() { m_videoMixer.Stop(); }

bool CAVIODevManager::AVIOVideoMixWaveThread() {
  // Without a raised pace the tick ends here, so the output follows the pace timer and not the
  // mixer's own period.
  if (!TakeVideoPace()) return false;
  const int image = std::min(VideoImageSize(), kMaxVideoFrame);
  {
    avio::LockHold hold(m_hVideoInToken);
    // Each mix starts again from the base picture; otherwise the overlays would pile up on the
    // previous result.
    std::memcpy(m_localVideo, m_mixBase.data(), static_cast<size_t>(image));
    m_bLocalVideo = true;
    switch (m_nVideoInputMode) {
      case 1: VideoInputCombin(); break;
      case 2: VideoInputOverlap(); break;
      case 3: VideoInputTransparent(); break;
      default: break;
    }
  }
  // Encoding runs after the input lock is released, so capture threads do not wait for it.
  OnEncodeVideoData(m_localVideo, image);
  return false;
}

// Draws each type 1 input as a reduced picture over the local frame, averaging the source pixels
// behind each output pixel. The caller holds m_hVideoInToken, which keeps the registry still
// during the walk. Inputs are drawn in ascending id order, so a higher id covers a lower one.
void CAVIODevManager::VideoInputCombin() {
  const BITMAPINFOHEADER& h = m_codec.GetBitmapInfo()->bmiHeader;
  if (h.biBitCount != 24) return;
  const int W = h.biWidth, H = h.biHeight;
  auto* local = reinterpret_cast<unsigned char*>(m_localVideo);
  for (auto& [id, input] : m_videoInputs) {
    if (input->GetVideoInputType() != 1) continue;
    // Taken inside m_hVideoInToken; code that took the two in the opposite order could deadlock
    // with this.
    avio::LockHold hold(avio::OpenNamedLock("VideoInputBase"));
    const auto* src = reinterpret_cast<const unsigned char*>(input->GetVideoData());
    if (!src) continue;
    double s = input->GetVideoInputFactor();
    if (!(s > 0 && s < 1)) s = 0.5;
    const double r = 1 - s;
    const int w = static_cast<int>(s * W), hh = static_cast<int>(s * H);
    int rowOff = 0, colOff = 0;
    // With a positive height, row 0 of a DIB is the bottom row, so a larger rowOff sits higher.
    // For 320 x 240 and s = 0.25 the inset is 80 x 60, and position 2 puts it at row 180, column
    // 240, the top right corner.
    switch (input->GetVideoInputPos()) {
      case 0: rowOff = static_cast<int>(r * H); break;
      case 1: break;
      case 2: rowOff = static_cast<int>(r * H); colOff = static_cast<int>(r * W); break;
      case 3: colOff = static_cast<int>(r * W); break;
      case 4: rowOff = static_cast<int>(0.5 * r * H); break;
      case 5: rowOff = static_cast<int>(0.5 * r * H); colOff = static_cast<int>(r * W); break;
      case 6: rowOff = static_cast<int>(r * H); colOff = static_cast<int>(0.5 * r * W); break;
      case 7: colOff = static_cast<int>(0.5 * r * W); break;
      case 8: rowOff = static_cast<int>(0.5 * r * H); colOff = static_cast<int>(0.5 * r * W); break;
      default: break;
    }
    // The source ranges of each output column and row.
    auto ranges = [s](int out, int full) {
      std::vector<std::pair<int, int>> spans;
      int first = 0;
      for (int k = 0; k < out; ++k) {
        // Halving 320 columns gives the spans 0-2, 3-4, 5-6 and so on, with the last one clamped
        // to 319.
        int last = std::min(full - 1, static_cast<int>(-0.5 / s + (k + 1) / s) + 1);
        const int from = std::min(first, full - 1);
        // Keeps each span at least one pixel wide, so the count divided by below is never zero.
        last = std::max(last, from);
        spans.emplace_back(from, last);
        first = last + 1;
      }
      return spans;
    };
    const auto cols = ranges(w, W), rows = ranges(hh, H);
    for (int y = 0; y < hh; ++y) {
      const int dy = rowOff + y;
      if (dy < 0 || dy >= H) continue;
      for (int k = 0; k < w; ++k) {
        const int dx = colOff + k;
        if (dx < 0 || dx >= W) continue;
        unsigned sum[3] = {0, 0, 0};
        unsigned count = 0;
        for (int sy = rows[static_cast<size_t>(y)].first; sy <= rows[static_cast<size_t>(y)].second; ++sy) {
          for (int sx = cols[static_cast<size_t>(k)].first; sx <= cols[static_cast<size_t>(k)].second; ++sx) {
            // Rows are addressed as packed, W * 3 bytes each, which equals a DIB's padded row when
            // W is a multiple of 4.
            const unsigned char* p = src + (static_cast<size_t>(sy) * W + sx) * 3;
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
            ++count;
          }
        }
        unsigned char* d = local + (static_cast<size_t>(dy) * W + dx) * 3;
        for (int c = 0; c < 3; ++c) d[c] = static_cast<unsigned char>(sum[c] / count);
      }
    }
  }
}

// Lays type 1 pictures over the frame at full size, leaving out pixels of the mask colour. Nothing
// is scaled, so the source must hold as many pixels as the frame.
void CAVIODevManager::VideoInputOverlap() {
  const BITMAPINFOHEADER& h = m_codec.GetBitmapInfo()->bmiHeader;
  if (h.biBitCount != 24) return;
  const size_t pixels = static_cast<size_t>(h.biWidth) * static_cast<size_t>(h.biHeight);
  auto* local = reinterpret_cast<unsigned char*>(m_localVideo);
  for (auto& [id, input] : m_videoInputs) {
    if (input->GetVideoInputType() != 1) continue;
    avio::LockHold hold(avio::OpenNamedLock("VideoInputBase"));
    const auto* src = reinterpret_cast<const unsigned char*>(input->GetVideoData());
    if (!src) continue;
    const unsigned mask = input->GetVideoInputMaskColor();
    for (size_t i = 0; i < pixels; ++i) {
      const unsigned char* p = src + 3 * i;
      // Packed as 0xRRGGBB and compared exactly: a near match is still drawn, and a mask with a
      // bit set above the low 24 matches nothing.
      const unsigned value = (static_cast<unsigned>(p[2]) << 16) | (static_cast<unsigned>(p[1]) << 8) | p[0];
      if (value != mask) std::memcpy(local + 3 * i, p, 3);
    }
  }
}

void CAVIODevManager::VideoInputTransparent() {
  const BITMAPINFOHEADER& h = m_codec.GetBitmapInfo()->bmiHeader;
  if (h.biBitCount != 24) return;
  const size_t bytes = static_cast<size_t>(h.biWidth) * static_cast<size_t>(h.biHeight) * 3;
  auto* local = reinterpret_cast<unsigned char*>(m_localVideo);
  for (auto& [id, input] : m_videoInputs) {
    if (input->GetVideoInputType() != 1) continue;
    avio::LockHold hold(avio::OpenNamedLock("VideoInputBase"));
    const auto* src = reinterpret_cast<const unsigned char*>(input->GetVideoData());
    if (!src) continue;
    const int alpha = input->GetVideoInputAlpha();
    for (size_t i = 0; i < bytes; ++i) {
      const int in = src[i], here = local[i];
      // Alpha counts in 256ths: 0 keeps the local byte, 256 takes the input's. With in = 200, here
      // = 100 and alpha = 128 the result is (12800 + 25600) >> 8 = 150.
      local[i] = static_cast<unsigned char>(((in - here) * alpha + here * 256) >> 8);
    }
  }
}

// ---- Snapshots ----

int CAVIODevManager::CaptureVideoToPicture(const char* path) {
  if (!m_bLocalVideo) return 0;
  return WriteBmpSnapshot(path, m_codec.GetBitmapInfo()->bmiHeader, m_localVideo, kMaxVideoFrame);
}

int CAVIODevManager::CaptureLocalVideoToPicture(const char* folder) {
  if (!folder) return 0;
  std::string native;
  std::error_code ec;
  if (!plat::NativePath(folder, native) || !std::filesystem::is_directory(native, ec)) return 0;
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return 0;
  IMContact me;
  host->GetMyInfo(&me);
  std::string sub;
  if (!SubFolder(folder, me.number, sub)) return 0;
  return CaptureVideoToPicture((sub + "/" + SnapshotStamp() + ".bmp").c_str());
}

int CAVIODevManager::CaptureRemoteVideoToPicture(const char* folder) {
  if (!folder) return 0;
  // One stamp for the whole round gives pictures taken together the same file name; the id folders
  // keep them apart.
  const std::string stamp = SnapshotStamp();
  avio::LockHold hold(m_hCustomToken);
  for (auto& [id, endpoint] : m_customs) {
    std::string sub;
    if (!SubFolder(folder, id, sub)) continue;
    endpoint->CaptureVideoToPicture((sub + "/" + stamp + ".bmp").c_str());
  }
  // Endpoints whose folder could not be made were skipped; the result is 1 whatever was saved.
  return 1;
}
