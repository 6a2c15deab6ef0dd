/*
 * Decodes a picture from a file or memory block and paints it scaled into a display area, playing
 * a GIF of several frames on a thread. A load fills either m_still or the shared frames and ends
 * in CreateBackBuffer, which sets m_ready. StartDraw comes after the load and either renders the
 * still into the back buffer or starts Animation::Run. Run draws one frame after another into that
 * buffer and posts WM_PICTUREEX_FRAMEDRAWN, whose handler invalidates the window so that OnPaint
 * shows the buffer. The window must exist before the load, since CreateBackBuffer refuses to work
 * without a handle.
 */
#include "client/chatui/controls/PictureEx.h"

#include <QFile>
#include <QPainter>
#include <cstring>
#include <string>

#include "platform/image/CutImage.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBorderColor = RGB(0, 128, 255);
constexpr DWORD kStopWaitMs = 5000;

QColor ColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QImage Decode(const BYTE* data, size_t size, const char* format = nullptr) {
  QImage image;
  // loadFromData takes its length as an int, so a larger size would turn negative in the cast. The
  // null image returned here is what callers take as a failed decode.
  if (size == 0 || size > static_cast<size_t>(INT32_MAX)) return image;
  image.loadFromData(data, static_cast<int>(size), format);
  return image;
}

}  // namespace

const std::vector<GifFrame> CPictureEx::kNoFrames;

CPictureEx::CPictureEx(UINT border) : m_border(border), m_shared(std::make_shared<Animation>()) {
  OnMessage(WM_PICTUREEX_FRAMEDRAWN, &CPictureEx::OnFrameDrawn);
}

// Joins or lets go of the drawing thread before the members are destroyed.
CPictureEx::~CPictureEx() { FreePicture(); }

COLORREF CPictureEx::GetBackgroundColor() const {
  std::lock_guard<std::mutex> guard(m_shared->lock);
  return m_shared->background;
}

// Hands out a reference, hence the static empty list for the null case. Don't keep it across a
// load, FreePicture or StopAnimation, as each can replace m_shared.
const std::vector<GifFrame>& CPictureEx::Frames() const { return m_shared ? m_shared->frames : kNoFrames; }

QImage CPictureEx::BackBuffer() const {
  std::lock_guard<std::mutex> guard(m_shared->lock);
  return m_shared->backBuffer;
}

// ------------------------------------------------------------------ loading

bool CPictureEx::LoadPictureFile(LPCTSTR path) {
  if (!path) return false;
  std::string native;
  if (!plat::NativePath(path, native)) return false;
  QFile file(QString::fromStdString(native));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const qint64 length = file.size();
  if (length <= 0 || length > 0x7FFFFFFF) return false;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(length));
  if (!block) return false;
  bool ok = false;
  if (void* bytes = GlobalLock(block)) {
    const qint64 read = file.read(static_cast<char*>(bytes), length);
    GlobalUnlock(block);
    // A failure up to here leaves the earlier picture in place, because the old one is freed only
    // inside LoadPictureData. A short read counts as a failure.
    if (read == length) ok = LoadPictureData(block, static_cast<DWORD>(length));
  }
  GlobalFree(block);
  return ok;
}

bool CPictureEx::LoadPictureData(HGLOBAL block, DWORD size) {
  // Stops the thread and gives the control a new Animation before anything is filled in. From here
  // on a failed load leaves m_ready false, so nothing of the old picture is drawn.
  FreePicture();
  const BYTE* data = static_cast<const BYTE*>(GlobalLock(block));
  if (!data) return false;
  // Never read past the block, whatever size the caller names.
  const size_t length = std::min<size_t>(size, GlobalSize(block));
  bool ok = false;
  // The content decides, not a file name. Data too short to compare goes to the still readers,
  // which refuse it if they can't decode it.
  if (length < 3 || std::memcmp(data, "GIF", 3) != 0) {
    ok = LoadStill(data, length, false);
    GlobalUnlock(block);
    return ok;
  }

  // Set before the header is read; the failure paths below put it back through FreePicture.
  m_isGif = true;
  GifScanner scanner(data, length);
  if (!scanner.ReadHeader()) {
    GlobalUnlock(block);
    FreePicture();
    return false;
  }
  m_pictureWidth = scanner.ScreenWidth();
  m_pictureHeight = scanner.ScreenHeight();
  const size_t count = scanner.CountFrames();
  if (count == 0) {
    GlobalUnlock(block);
    FreePicture();
    return false;
  }
  // One frame needs no thread, so the whole GIF is decoded as a still. The size stays that of the
  // logical screen read above.
  if (count == 1) {
    ok = LoadStill(data, length, true);
    GlobalUnlock(block);
    if (!ok) FreePicture();
    return ok;
  }

  scanner.Rewind();
  std::vector<GifFrame> frames;
  GifScanner::RawFrame raw;
  while (scanner.ExtractFrame(raw)) {
    QImage decoded = Decode(raw.gif.data(), raw.gif.size(), "GIF");
    // A frame that does not decode is dropped and the others are kept; the load fails when none is
    // left.
    if (decoded.isNull()) continue;
    // The reader gives the whole logical screen; the frame keeps only its
    // own rectangle, drawn at its place over what the earlier frames left.
    // A rectangle reaching past the screen is cut to it: a frame header may
    // claim any size, and a picture that size could exhaust the memory.
    const QRect own = QRect(static_cast<int>(raw.left), static_cast<int>(raw.top), static_cast<int>(raw.width),
                            static_cast<int>(raw.height)) &
                      decoded.rect();
    // For example, a 20 x 20 frame at (90, 10) on a 100 x 80 screen keeps 10 x 20. A frame wholly
    // outside the screen is empty here and is dropped.
    if (own.isEmpty()) continue;
    GifFrame frame;
    frame.width = static_cast<decltype(frame.width)>(own.width());
    frame.height = static_cast<decltype(frame.height)>(own.height());
    frame.left = static_cast<decltype(frame.left)>(own.left());
    frame.top = static_cast<decltype(frame.top)>(own.top());
    frame.delay = raw.delay;
    frame.disposal = raw.disposal;
    // The rectangle lies inside the decoded image, so equal sizes mean that it covers all of it
    // and no cut is needed.
    if (decoded.size() == own.size())
      frame.picture = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    else
      frame.picture = decoded.copy(own).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (frame.picture.isNull()) continue;
    frames.push_back(std::move(frame));
  }
  GlobalUnlock(block);
  if (frames.empty()) {
    FreePicture();
    return false;
  }
  // Needs no lock: FreePicture made this Animation, no thread has it yet, and the frames do not
  // change once one is started.
  m_shared->frames = std::move(frames);
  if (!CreateBackBuffer()) {
    FreePicture();
    return false;
  }
  return true;
}

// With keepSize the picture size set by the caller stays and StartDraw stretches the image to it;
// otherwise the image's own size becomes the picture size.
bool CPictureEx::LoadStill(const BYTE* data, size_t size, bool keepSize) {
  QImage image = Decode(data, size);
  if (image.isNull()) return false;
  m_still = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (!keepSize) {
    m_pictureWidth = static_cast<UINT>(image.width());
    m_pictureHeight = static_cast<UINT>(image.height());
  }
  return CreateBackBuffer();
}

// The last step of a load, and the one place that sets m_ready. It needs a window and a picture
// size without a zero side, and it resets the background to white.
bool CPictureEx::CreateBackBuffer() {
  if (!GetSafeHwnd()) return false;
  if (m_pictureWidth == 0 || m_pictureHeight == 0) return false;
  QImage buffer(static_cast<int>(m_pictureWidth), static_cast<int>(m_pictureHeight), QImage::Format_RGB32);
  if (buffer.isNull()) return false;
  buffer.fill(Qt::white);
  {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->backBuffer = std::move(buffer);
    m_shared->background = kWhite;
    m_shared->width = m_pictureWidth;
    m_shared->height = m_pictureHeight;
  }
  m_ready = true;
  return true;
}

// ------------------------------------------------------------------ showing

bool CPictureEx::StartDraw(UINT displayWidth, UINT displayHeight) {
  // Kept even when nothing is loaded, because OnPaint draws the border from it.
  m_displayWidth = displayWidth;
  m_displayHeight = displayHeight;
  if (!m_ready) return false;
  // A second start without a new load would run two threads on one buffer.
  StopAnimation();
  if (IsAnimation()) {
    auto thread = std::make_unique<plat::Thread>();
    // The handle is copied before the thread starts, so that the thread needs nothing from the
    // control itself. The lambda holds its own reference to the shared state.
    m_shared->window = GetSafeHwnd();
    std::shared_ptr<Animation> shared = m_shared;
    if (!thread->Start([shared] { shared->Run(); })) return false;
    m_thread = std::move(thread);
    return false;
  }
  if (m_still.isNull()) return false;
  {
    // The whole picture goes into the buffer; painting fits it into the
    // display area.
    std::lock_guard<std::mutex> guard(m_shared->lock);
    QPainter painter(&m_shared->backBuffer);
    painter.drawImage(QRect(0, 0, static_cast<int>(m_pictureWidth), static_cast<int>(m_pictureHeight)), m_still);
  }
  Invalidate(FALSE);
  return true;
}

void CPictureEx::StopAnimation() {
  std::shared_ptr<Animation> shared = m_shared;
  // The flag goes first: a thread woken by the event must already see it, or it would go on to the
  // next frame.
  shared->exit = true;
  shared->exitEvent.Set();
  bool stillRunning = false;
  if (m_thread) {
    if (!m_thread->Join(kStopWaitMs)) {
      // It keeps its own reference to what it draws on; the control goes
      // on with a copy.
      m_thread->Detach();
      stillRunning = true;
    }
    m_thread.reset();
  }
  if (stillRunning) {
    // The old state keeps its exit flag set, which ends the detached thread at its next check. The
    // new one starts with the flag clear and without a window handle, which StartDraw fills in.
    auto fresh = std::make_shared<Animation>();
    fresh->frames = shared->frames;
    fresh->width = shared->width;
    fresh->height = shared->height;
    fresh->current = 0;
    {
      std::lock_guard<std::mutex> guard(shared->lock);
      fresh->backBuffer = shared->backBuffer.copy();
      fresh->background = shared->background;
    }
    m_shared = std::move(fresh);
    return;
  }
  // Reached when no thread is left. A flag still set would end the next Run before its first
  // frame.
  shared->exitEvent.Reset();
  shared->exit = false;
}

void CPictureEx::FreePicture() {
  StopAnimation();
  m_shared = std::make_shared<Animation>();
  m_still = QImage();
  m_ready = false;
  m_isGif = false;
  m_pictureWidth = m_pictureHeight = 0;
}

// Belongs between the load and StartDraw, since it also wipes a still that was already rendered.
// An animation uses the colour for disposal 2 and at each new round.
void CPictureEx::SetBackgroundColor(COLORREF color) {
  if (!m_ready) return;
  std::lock_guard<std::mutex> guard(m_shared->lock);
  m_shared->background = color;
  m_shared->backBuffer.fill(ColorOf(color));
}

LRESULT CPictureEx::OnFrameDrawn(WPARAM, LPARAM) {
  Invalidate(FALSE);
  return 0;
}

void CPictureEx::OnDestroy() {
  // The thread posts to this window's handle, so it is stopped before the window goes. The
  // pictures stay loaded.
  StopAnimation();
  CWnd::OnDestroy();
}

// ----------------------------------------------------------------- painting

CPictureEx::Placement CPictureEx::PlacePicture(UINT dw, UINT dh, UINT pw, UINT ph) {
  Placement p;
  if (pw == 0 || ph == 0) return p;
  // The display sides are unsigned: a side too small for the margins wraps
  // to a huge offset, which the "more than half" rule turns back into 1.
  auto fix = [](UINT value, UINT side) { return static_cast<int>(value == 0 || value > side / 2 ? 1 : value); };
  // Smaller on both sides: own size, centred. A 40 x 30 picture in 100 x 80 goes to (28, 23). At
  // width 98 the offset (100 - 98 - 4) / 2 wraps and becomes 1.
  if (pw < dw && ph < dh) {
    p.centred = true;
    p.width = static_cast<int>(pw);
    p.height = static_cast<int>(ph);
    p.x = fix((dw - pw - 4) / 2, dw);
    p.y = fix((dh - ph - 4) / 2, dh);
  } else if (ph < pw) {
    // Wider than high: the width fills the display and the height follows. A 200 x 100 picture in
    // 100 x 80 becomes 98 x 48 at (1, 16).
    p.width = static_cast<int>(dw) - 2;
    p.height = static_cast<int>((static_cast<long long>(dw) - 3) * ph / pw);
    p.y = fix((dh - static_cast<UINT>(p.height)) / 2, dh);
  } else {
    // Square or higher than wide: the height leads. A 100 x 200 picture in 100 x 80 becomes 38 x
    // 78 at (31, 1).
    p.height = static_cast<int>(dh) - 2;
    p.width = static_cast<int>((static_cast<long long>(dh) - 3) * pw / ph);
    p.x = fix((dw - static_cast<UINT>(p.width)) / 2, dw);
  }
  return p;
}

void CPictureEx::OnPaint() {
  CPaintDC dc(this);
  const int dw = static_cast<int>(m_displayWidth);
  const int dh = static_cast<int>(m_displayHeight);
  if (m_border) {
    CRect ground(1, 1, dw - 1, dh - 1);
    dc.FillSolidRect(&ground, kWhite);
  }
  if (m_ready && dw > 0 && dh > 0) {
    const Placement p = PlacePicture(m_displayWidth, m_displayHeight, m_pictureWidth, m_pictureHeight);
    QImage frame;
    {
      std::lock_guard<std::mutex> guard(m_shared->lock);
      // QImage shares its pixels until one side writes, so the lock is held only briefly. The next
      // painter on backBuffer detaches it, and the scaling below works on an unchanging frame.
      frame = m_shared->backBuffer;
    }
    if (p.width > 0 && p.height > 0 && !frame.isNull()) {
      CCutImage picture;
      picture.CreateFromImage(frame);
      picture.Draw(&dc, p.x, p.y, p.width, p.height);
    }
  }
  // Drawn last, so that the picture cannot cover the frame.
  if (m_border) {
    CBrush frameBrush(kBorderColor);
    CRect all(0, 0, dw, dh);
    dc.FrameRect(&all, &frameBrush);
  }
}

// ---------------------------------------------------------- drawing thread

void CPictureEx::Animation::ApplyDisposal(const GifFrame& frame) {
  std::lock_guard<std::mutex> guard(lock);
  const QRect area(static_cast<int>(frame.left), static_cast<int>(frame.top), static_cast<int>(frame.width),
                   static_cast<int>(frame.height));
  // Disposal 2 clears the frame's rectangle to the background and 3 puts back what SaveArea kept;
  // with other values the frame stays as a base for the next.
  if (frame.disposal == 2) {
    QPainter painter(&backBuffer);
    painter.fillRect(area, ColorOf(background));
  } else if (frame.disposal == 3 && hasSavedArea) {
    QPainter painter(&backBuffer);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), savedArea);
    savedArea = QImage();
    hasSavedArea = false;
  }
}

// Must run before RenderFrame, or the saved area would already contain the frame it is meant to
// undo.
void CPictureEx::Animation::SaveArea(const GifFrame& frame) {
  std::lock_guard<std::mutex> guard(lock);
  savedArea = backBuffer.copy(static_cast<int>(frame.left), static_cast<int>(frame.top), static_cast<int>(frame.width),
                              static_cast<int>(frame.height));
  hasSavedArea = !savedArea.isNull();
}

bool CPictureEx::Animation::RenderFrame(const GifFrame& frame) {
  if (frame.picture.isNull()) return false;
  std::lock_guard<std::mutex> guard(lock);
  QPainter painter(&backBuffer);
  painter.drawImage(QRect(static_cast<int>(frame.left), static_cast<int>(frame.top), static_cast<int>(frame.width),
                          static_cast<int>(frame.height)),
                    frame.picture);
  return true;
}

void CPictureEx::Animation::Advance() {
  // With three frames, current goes 0, 1, 2 and then back to 0 on a cleared buffer.
  if (++current < frames.size()) return;
  current = 0;
  std::lock_guard<std::mutex> guard(lock);
  backBuffer.fill(ColorOf(background));
}

void CPictureEx::Animation::Run() {
  if (frames.empty()) return;
  if (current >= frames.size()) current = 0;
  // After a stop during the wait, the current frame is still in the buffer undisposed; this clears
  // it up before the loop draws the same frame again.
  ApplyDisposal(frames[current]);
  while (!exit) {
    const GifFrame& frame = frames[current];
    if (frame.disposal == 3) SaveArea(frame);
    // Posted, not sent: the UI thread may be waiting in StopAnimation, and a sent message would
    // hold both up until the timeout.
    if (RenderFrame(frame)) ::PostMessage(window, WM_PICTUREEX_FRAMEDRAWN, 0, 0);
    if (exit) break;
    // Serves as the frame's delay and as the stop signal, so a long delay does not hold up
    // StopAnimation.
    exitEvent.Wait(GifFrameWaitMs(frame.delay));
    if (exit) break;
    ApplyDisposal(frame);
    Advance();
  }
}
