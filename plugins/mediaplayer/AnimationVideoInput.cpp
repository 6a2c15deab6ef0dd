/*
 * Turns a GIF file into video frames. LoadGifFile reads the whole file, CGifWalk cuts it into
 * one-frame GIFs, and PictureFrom decodes those into pictures before the animation thread starts.
 * AnimationLoop then draws the pictures onto one shared canvas, and SendCanvas scales that canvas
 * to the device format and passes it to DeliverFrame. The canvas, the frame list and the current
 * index have no lock, so StopAnimation has to join the thread before FreeFrames or a reload
 * touches them.
 */
#include "plugins/mediaplayer/AnimationVideoInput.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/pictures/IMPictrue.h"
#include "platform/com/Stream.h"
#include "platform/sys/Path.h"
#include "platform/ui/OlePicture.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"

// ---- the block walk --------------------------------------------------------

namespace {

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailerByte = 0x3B;
constexpr size_t kHeaderLength = 13;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The top bit says whether a table follows and the low three bits give its size, at three bytes an
// entry. 0xF7 gives 3 * 256 = 768 bytes, 0x80 gives 3 * 2 = 6, and 0x77 gives 0 because its top
// bit is clear.
size_t ColourTableLength(uint8_t packed) {
  return (packed & 0x80) ? 3u * (1u << ((packed & 7) + 1)) : 0u;
}

}  // namespace

bool CGifWalk::ReadHeader() {
  m_pos = m_first = 0;
  if (!m_data || !Has(0, kHeaderLength) || std::memcmp(m_data, "GIF", 3) != 0) return false;
  m_screenWidth = Le16(m_data + 6);
  m_screenHeight = Le16(m_data + 8);
  m_globalTable = ColourTableLength(m_data[10]);
  if (!Has(kHeaderLength, m_globalTable)) return false;
  // The background index comes from the file and may point past the table. With a two-entry table
  // (6 bytes) index 1 passes, as 3 + 3 <= 6, while index 2 fails and the default colour stays.
  const size_t entry = static_cast<size_t>(m_data[11]) * 3;
  if (m_globalTable > 0 && entry + 3 <= m_globalTable) {
    const uint8_t* rgb = m_data + kHeaderLength + entry;
    m_background = static_cast<uint32_t>(rgb[0]) | (static_cast<uint32_t>(rgb[1]) << 8) |
                   (static_cast<uint32_t>(rgb[2]) << 16);
  }
  m_pos = m_first = kHeaderLength + m_globalTable;
  return true;
}

CGifWalk::BlockKind CGifWalk::BlockKindAt(size_t pos) const {
  if (!Has(pos, 1)) return kUnknown;
  const uint8_t first = m_data[pos];
  if (first == kImageSeparator) return kImage;
  if (first == kTrailerByte) return kTrailer;
  if (first != kExtension || !Has(pos, 2)) return kUnknown;
  switch (m_data[pos + 1]) {
    case 0xFF: return kApplication;
    case 0xFE: return kComment;
    case 0xF9: return kGraphicControl;
    case 0x01: return kPlainText;
    default: return kUnknown;
  }
}

// A sub-block is a length byte and that many bytes, and a zero length ends the chain: 03 a b c 00
// measures 4 + 1 = 5. Only the length byte is checked on each turn; a sub-block that runs past the
// data makes the next check fail, so a non-zero result lies wholly inside the data.
size_t CGifWalk::DataBlocksLength(size_t pos) const {
  size_t length = 0;
  for (;;) {
    if (!Has(pos, length + 1)) return 0;
    const size_t block = static_cast<size_t>(m_data[pos + length]) + 1;
    length += block;
    if (block == 1) return length;
  }
}

// Sizes a block as its fixed head plus the sub-block chain behind it. The image head is the
// separator, nine descriptor bytes and the code-size byte, 11 in all, with a local colour table
// added when the packed byte at offset 9 announces one.
size_t CGifWalk::BlockLengthAt(size_t pos) const {
  size_t fixed = 0;
  switch (BlockKindAt(pos)) {
    case kApplication: fixed = 14; break;
    case kComment: fixed = 2; break;
    case kPlainText: fixed = 15; break;
    case kGraphicControl: return Has(pos, 8) ? 8 : 0;
    case kTrailer: return 1;
    case kImage: {
      if (!Has(pos, 11)) return 0;
      fixed = 11 + ColourTableLength(m_data[pos + 9]);
      break;
    }
    case kUnknown: return 0;
  }
  if (!Has(pos, fixed)) return 0;
  const size_t chain = DataBlocksLength(pos + fixed);
  if (chain == 0) return 0;
  return fixed + chain;
}

bool CGifWalk::StepBlock() {
  const size_t length = BlockLengthAt(m_pos);
  if (length == 0 || !Has(m_pos, length)) return false;
  m_pos += length;
  return true;
}

bool CGifWalk::WalkFrame(size_t* control, size_t* image) {
  *control = *image = static_cast<size_t>(-1);
  for (;;) {
    const BlockKind kind = BlockKindAt(m_pos);
    if (kind == kUnknown || kind == kTrailer) return false;
    if (kind == kImage) {
      *image = m_pos;
      return StepBlock();
    }
    // Only the first control extension before an image is noted. A later one is still stepped over
    // and stays within the bytes that ExtractFrameGif copies.
    if (kind == kGraphicControl && *control == static_cast<size_t>(-1)) *control = m_pos;
    if (!StepBlock()) return false;
  }
}

bool CGifWalk::StepFrame() {
  size_t control = 0, image = 0;
  return WalkFrame(&control, &image);
}

bool CGifWalk::ExtractFrameGif(Frame& frame) {
  size_t control = 0, image = 0;
  if (!WalkFrame(&control, &image)) return false;
  frame = Frame();
  const bool hasControl = control != static_cast<size_t>(-1);
  if (hasControl) {
    frame.disposal = (m_data[control + 3] >> 2) & 7;
    frame.delay = Le16(m_data + control + 4);
  }
  const uint8_t* descriptor = m_data + image;
  frame.left = Le16(descriptor + 1);
  frame.top = Le16(descriptor + 3);
  frame.width = Le16(descriptor + 5);
  frame.height = Le16(descriptor + 7);

  // Header and global table, the frame's blocks, the trailer. The copy's
  // screen is the frame's own size and its image sits at 0, 0: the picture
  // made of it is the frame alone, drawn where the frame belongs.
  const size_t start = hasControl ? control : image;
  const size_t end = m_pos;
  frame.gif.reserve(m_first + (end - start) + 1);
  frame.gif.assign(m_data, m_data + m_first);
  frame.gif[6] = descriptor[5];
  frame.gif[7] = descriptor[6];
  frame.gif[8] = descriptor[7];
  frame.gif[9] = descriptor[8];
  frame.gif.insert(frame.gif.end(), m_data + start, m_data + end);
  // Offset of the image separator inside the copy. With no global table m_first is 13; an 8-byte
  // control extension directly before the image makes it 13 + 8 = 21, and the four bytes cleared
  // at 22 to 25 are the left and top values.
  const size_t copied = m_first + (image - start);
  std::memset(frame.gif.data() + copied + 1, 0, 4);
  frame.gif.push_back(kTrailerByte);
  return true;
}

// Walks the file twice, first to count and then, after Rewind, to extract. A file cut off after
// its first whole frame still succeeds with the frames before the break. `header` is filled once
// the header reads, even if no frame follows.
bool CGifWalk::Parse(const uint8_t* data, size_t size, CGifWalk* header, std::vector<Frame>* frames) {
  CGifWalk walk(data, size);
  if (!walk.ReadHeader()) return false;
  size_t count = 0;
  while (walk.StepFrame()) ++count;
  if (header) *header = walk;
  if (count == 0) return false;
  if (frames) {
    frames->clear();
    walk.Rewind();
    Frame frame;
    while (walk.ExtractFrameGif(frame)) frames->push_back(std::move(frame));
  }
  return true;
}

// ---- the input -------------------------------------------------------------

namespace {

std::mutex g_hookLock;
CAnimationVideoInput::WaitHook g_waitHook;

// A picture decoded from `bytes`; null when they hold none.
IPicture* PictureFrom(const uint8_t* bytes, size_t length) {
  if (!bytes || length == 0 || length > 0x7FFFFFFF) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length);
  if (!block) return nullptr;
  void* data = GlobalLock(block);
  if (!data) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(data, bytes, length);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  // The stream frees the block when it goes.
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
    GlobalFree(block);
    return nullptr;
  }
  IPicture* picture = nullptr;
  if (FAILED(OleLoadPicture(stream, static_cast<LONG>(length), FALSE, &picture))) picture = nullptr;
  stream->Release();
  return picture;
}

}  // namespace

void CAnimationVideoInput::SetWaitHookForTest(WaitHook hook) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  g_waitHook = std::move(hook);
}

CAnimationVideoInput::CAnimationVideoInput(CAVIODevManager* manager, const char* path, int type, HWND window)
    : IAVIOVideoInputBase(manager, type, window),
      m_strPath(path ? path : ""),
      m_nTimerID(static_cast<unsigned>(GetVideoInputID()) + kTimerIdBase) {}

CAnimationVideoInput::~CAnimationVideoInput() {
  StopAnimation();
  FreeFrames();
}

// Order matters: the pictures and the canvas must exist before the thread starts, since
// AnimationLoop uses them without a lock. A second call starts afresh, as LoadGifFile stops the
// thread and drops the old frames first.
int CAnimationVideoInput::InitVideoInput() {
  if (!LoadGifFile()) return 0;
  StartAnimation();
  m_bStarted = true;
  return 1;
}

int CAnimationVideoInput::DestroyVideoInput() {
  StopAnimation();
  FreeFrames();
  m_bStarted = false;
  return 1;
}

int CAnimationVideoInput::SetVideoInputFrame(int) { return 1; }

bool CAnimationVideoInput::LoadGifFile() {
  StopAnimation();
  FreeFrames();
  std::string native;
  if (!plat::NativePath(static_cast<LPCTSTR>(m_strPath), native)) return false;
  std::ifstream file(native, std::ios::binary);
  if (!file) return false;
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  // ParseGif comes first, as CreateCanvas takes its size from the screen size set there. If either
  // fails, the pictures already decoded are released.
  if (!ParseGif(data) || !CreateCanvas()) {
    FreeFrames();
    return false;
  }
  return true;
}

bool CAnimationVideoInput::ParseGif(const std::vector<uint8_t>& data) {
  CGifWalk header(nullptr, 0);
  std::vector<CGifWalk::Frame> cut;
  if (!CGifWalk::Parse(data.data(), data.size(), &header, &cut)) return false;
  m_nScreenWidth = header.ScreenWidth();
  m_nScreenHeight = header.ScreenHeight();
  m_crBackground = header.Background();
  if (cut.size() == 1) {
    // A one-image file is decoded whole instead of from the cut copy, and m_frames stays empty;
    // that emptiness is how AnimationLoop recognises a still.
    m_pSinglePicture = PictureFrom(data.data(), data.size());
    return m_pSinglePicture != nullptr;
  }
  for (const CGifWalk::Frame& piece : cut) {
    IPicture* picture = PictureFrom(piece.gif.data(), piece.gif.size());
    // A frame that does not decode is dropped and the others are kept; parsing fails only if none
    // is left.
    if (!picture) continue;
    AnimationFrame frame;
    frame.picture = picture;
    frame.width = piece.width;
    frame.height = piece.height;
    frame.left = piece.left;
    frame.top = piece.top;
    frame.delay = piece.delay;
    frame.disposal = piece.disposal;
    m_frames.push_back(frame);
  }
  return !m_frames.empty();
}

bool CAnimationVideoInput::CreateCanvas() {
  if (m_nScreenWidth <= 0 || m_nScreenHeight <= 0) return false;
  CDC screen;
  auto dc = std::make_unique<CDC>();
  auto bitmap = std::make_unique<CBitmap>();
  if (!dc->CreateCompatibleDC(&screen) || !bitmap->CreateCompatibleBitmap(&screen, m_nScreenWidth, m_nScreenHeight))
    return false;
  dc->SelectObject(bitmap.get());
  dc->FillSolidRect(0, 0, m_nScreenWidth, m_nScreenHeight, GetSysColor(COLOR_MENU));
  m_pCanvasDC = std::move(dc);
  m_pCanvasBitmap = std::move(bitmap);
  m_crBackground = GetSysColor(COLOR_BTNFACE);
  m_bCanvasReady = true;
  return true;
}

void CAnimationVideoInput::StartAnimation() {
  if (!m_bCanvasReady || (m_frames.size() < 2 && !m_pSinglePicture)) return;
  m_nCurrent = 0;
  m_thread.Start([this] { AnimationLoop(); });
}

void CAnimationVideoInput::StopAnimation() {
  m_bRunning = false;
  // Set before the event is signalled, because WaitStop returns this flag once it wakes. The other
  // way round, the thread could wake, read false and go on drawing.
  m_bStop = true;
  {
    std::lock_guard<std::mutex> hold(m_eventLock);
    m_bEvent = true;
  }
  m_eventWake.notify_all();
  // Until the thread has ended: it draws on the canvas that is freed next.
  m_thread.Join();
  {
    std::lock_guard<std::mutex> hold(m_eventLock);
    m_bEvent = false;
  }
  // Cleared only after the join, so the old loop cannot miss the stop and a later StartAnimation
  // does not end at once.
  m_bStop = false;
}

// Must run only while the thread is stopped. Each DC is destroyed before its bitmap, since GDI
// does not delete a bitmap still selected into a DC. The null checks let it run on an empty or
// half-loaded object.
void CAnimationVideoInput::FreeFrames() {
  if (m_pSinglePicture) m_pSinglePicture->Release();
  m_pSinglePicture = nullptr;
  for (AnimationFrame& frame : m_frames)
    if (frame.picture) frame.picture->Release();
  m_frames.clear();
  if (m_pSavedDC) m_pSavedDC->SelectObject(static_cast<CBitmap*>(nullptr));
  m_pSavedDC.reset();
  m_pSavedBitmap.reset();
  if (m_pCanvasDC) m_pCanvasDC->SelectObject(static_cast<CBitmap*>(nullptr));
  m_pCanvasDC.reset();
  m_pCanvasBitmap.reset();
  m_bCanvasReady = false;
  m_nScreenWidth = m_nScreenHeight = 0;
  m_nCurrent = 0;
  m_crBackground = 0xFFFFFF;
}

bool CAnimationVideoInput::WaitStop(unsigned ms) {
  // The hook is copied under the lock and called after its release, so a hook may itself call
  // SetWaitHookForTest without deadlock.
  WaitHook hook;
  {
    std::lock_guard<std::mutex> hold(g_hookLock);
    hook = g_waitHook;
  }
  if (hook) {
    hook(ms);
    return m_bStop;
  }
  std::unique_lock<std::mutex> hold(m_eventLock);
  m_eventWake.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_bEvent; });
  return m_bStop;
}

bool CAnimationVideoInput::Render(IPicture* picture, int left, int top, int width, int height) {
  if (!picture || width <= 0 || height <= 0) return false;
  LONG hmWidth = 0, hmHeight = 0;
  picture->get_Width(&hmWidth);
  picture->get_Height(&hmHeight);
  // OLE measures pictures upwards from the bottom, so the source starts at y = hmHeight with a
  // negative height; otherwise the image would come out upside down.
  return SUCCEEDED(picture->Render(m_pCanvasDC->GetSafeHdc(), left, top, width, height, 0, hmHeight, hmWidth,
                                   -hmHeight, nullptr));
}

void CAnimationVideoInput::SendCanvas() {
  if (!m_pAVIODevManager) return;
  const BITMAPINFO* format = m_pAVIODevManager->GetBitampInfo();
  if (!format || format->bmiHeader.biSizeImage == 0) return;
  // Sized to the device frame: a fixed buffer would be too small for the
  // larger video sizes.
  CIMPictrue fitted;
  if (!fitted.FitBitmap(static_cast<HBITMAP>(*m_pCanvasBitmap), format->bmiHeader.biWidth,
                        std::abs(format->bmiHeader.biHeight)))
    return;
  const size_t frameBytes = format->bmiHeader.biSizeImage;
  // The receiver is told biSizeImage bytes, so a smaller fitted buffer is not sent, as it could be
  // read past its end.
  if (fitted.FrameSize() < frameBytes) return;
  DeliverFrame(reinterpret_cast<char*>(fitted.FrameBuffer()), static_cast<int>(frameBytes));
}

void CAnimationVideoInput::DeliverFrame(char* frame, int length) { InputVideoData(frame, length); }

void CAnimationVideoInput::AnimationLoop() {
  m_bRunning = true;
  while (!m_bStop) {
    if (m_frames.empty()) {
      // One image: the picture itself, once a second.
      if (Render(m_pSinglePicture, 0, 0, m_nScreenWidth, m_nScreenHeight)) SendCanvas();
      if (WaitStop(kStillPeriodMs)) break;
      continue;
    }
    if (m_nCurrent >= m_frames.size()) m_nCurrent = 0;
    const AnimationFrame& frame = m_frames[m_nCurrent];
    if (frame.picture) {
      // Disposal 3 restores what lay under the frame, so that area is saved before drawing. If the
      // save fails, m_pSavedDC stays null and the restore below is skipped.
      if (frame.disposal == 3 && frame.width > 0 && frame.height > 0) {
        CDC screen;
        auto dc = std::make_unique<CDC>();
        auto bitmap = std::make_unique<CBitmap>();
        if (dc->CreateCompatibleDC(&screen) && bitmap->CreateCompatibleBitmap(&screen, frame.width, frame.height)) {
          dc->SelectObject(bitmap.get());
          dc->BitBlt(0, 0, frame.width, frame.height, m_pCanvasDC.get(), frame.left, frame.top, SRCCOPY);
          m_pSavedDC = std::move(dc);
          m_pSavedBitmap = std::move(bitmap);
        }
      }
      if (Render(frame.picture, frame.left, frame.top, frame.width, frame.height)) SendCanvas();
      // The delay is in hundredths of a second: 5 gives 50 ms and 12 gives 120 ms. Values up to 4,
      // including the -1 of a frame without a control extension, become 100 ms, which keeps tiny
      // delays from spinning the thread.
      const unsigned wait = frame.delay > 4 ? static_cast<unsigned>(frame.delay) * 10u : 100u;
      if (WaitStop(wait)) break;
      // Disposal comes after the wait, so the change to the canvas shows only with the next frame
      // sent.
      if (frame.disposal == 2) {
        m_pCanvasDC->FillSolidRect(frame.left, frame.top, frame.width, frame.height, m_crBackground);
      } else if (frame.disposal == 3 && m_pSavedDC) {
        m_pCanvasDC->BitBlt(frame.left, frame.top, frame.width, frame.height, m_pSavedDC.get(), 0, 0, SRCCOPY);
        m_pSavedDC->SelectObject(static_cast<CBitmap*>(nullptr));
        m_pSavedDC.reset();
        m_pSavedBitmap.reset();
      }
    }
    if (++m_nCurrent >= m_frames.size()) {
      m_nCurrent = 0;
      // The next pass starts on a cleared canvas; otherwise leftovers of this one would show
      // through transparent parts of the first frame.
      m_pCanvasDC->FillSolidRect(0, 0, m_nScreenWidth, m_nScreenHeight, m_crBackground);
    }
  }
  m_bRunning = false;
}
