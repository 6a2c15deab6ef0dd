#include "platform/ui/RichEdit.h"
#include "platform/ui/ServerRtf.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <array>
#include <cstring>
#include <string>

#include "platform/core/GbkText.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/KitInternal.h"

using plat::ui::detail::FromQ;
using plat::ui::detail::ToQ;

namespace {

// Properties of the document's formats.
constexpr int kObjectId = QTextFormat::UserProperty + 1;  // image: the picture's id
// The user value travels with the picture's character, so one picture placed twice can carry two
// different values.
constexpr int kUserValue = QTextFormat::UserProperty + 2;  // image: the user value
constexpr int kLink = QTextFormat::UserProperty + 3;       // CFE_LINK
constexpr int kProtected = QTextFormat::UserProperty + 4;  // CFE_PROTECTED
// Character set, pitch and offset are only stored: DeltaOf writes them into the format and
// FormatOf reads them back, so a caller gets the values it set.
constexpr int kCharSet = QTextFormat::UserProperty + 5;
constexpr int kPitch = QTextFormat::UserProperty + 6;
constexpr int kOffset = QTextFormat::UserProperty + 7;
// Tells automatic black from black that was asked for. Both paint alike, but FormatOf reports
// CFE_AUTOCOLOR only for the first, and WriteRtf then leaves the colour out.
constexpr int kAutoColor = QTextFormat::UserProperty + 8;

// Holds for typing and pasting from the start; changes made by the program are held to a limit
// only after LimitText (see Room).
constexpr long kDefaultLimit = 32767;
constexpr const char* kFragmentMime = "application/x-talvo-richedit";
constexpr COLORREF kSysWindowColor = RGB(255, 255, 255);
constexpr COLORREF kSysTextColor = RGB(0, 0, 0);

const QChar kObjectChar = QChar::ObjectReplacementCharacter;

// Picture 12 is named "reobj:12". As a URL that has the scheme "reobj" and the path "12", which is
// how loadResource finds the id again.
QString ObjectName(quint64 id) { return QStringLiteral("reobj:%1").arg(id); }

// Bytes of one character of the window text (GBK; a picture reads as one
// blank, a break as "\r\n").
int ByteLength(char32_t cp) {
  // These lengths must agree with what TextOf puts out for the same characters (a blank for a
  // picture, "\r\n" for a break), or byte offsets would no longer point into the window text.
  if (cp < 0x80) return 1;
  if (cp == 0x2028 || cp == 0x2029) return 2;
  if (cp == 0xFFFC) return 1;
  if (cp > 0xFFFF) return 4;
  // A cache with one slot for each 16-bit character. Zero means not asked yet; a character whose
  // conversion is empty is stored as 1, so a filled slot is never zero.
  static std::array<uint8_t, 0x10000> table{};
  if (!table[cp]) {
    const std::string g = plat::QStringToGbk(QString(QChar(static_cast<char16_t>(cp))));
    table[cp] = static_cast<uint8_t>(g.empty() ? 1 : g.size());
  }
  return table[cp];
}

// URL detection: the schemes the control knows, or "www.".
const QRegularExpression& UrlPattern() {
  static const QRegularExpression re(
      QStringLiteral("(?:\\b(?:https?|ftp|file|mailto|news|nntp|telnet|gopher|wais|prospero):|\\bwww\\.)"
                     "[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]+"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

QColor ColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF RefOf(const QColor& c) {
  return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

WPARAM MouseFlags(const QMouseEvent* e) {
  WPARAM k = 0;
  if (e->buttons() & Qt::LeftButton) k |= MK_LBUTTON;
  if (e->buttons() & Qt::RightButton) k |= MK_RBUTTON;
  if (e->modifiers() & Qt::ShiftModifier) k |= MK_SHIFT;
  if (e->modifiers() & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

}  // namespace

// ---------------------------------------------------------------- pictures

namespace plat::ui::detail {

// The frames and delays run in parallel, one delay in milliseconds for each frame. The file's
// bytes are kept only when there is more than one frame; for a still picture they stay empty.
struct RichPicture {
  quint64 id = 0;
  std::vector<QImage> frames;
  std::vector<int> delays;
  QByteArray gif;  // the file's bytes when it was an animated GIF
};

namespace {
// Every live picture by id, so a picture copied from one control resolves in
// another. UI thread.
std::map<quint64, IOleObject*>& Pictures() {
  // The map holds plain pointers and no references. An entry is valid because the constructor adds
  // it and the destructor takes it out, so whoever wants to keep a picture found here must AddRef
  // it, as Adopt does.
  static std::map<quint64, IOleObject*> all;
  return all;
}
// Ids only count up, so copied markup that names a picture already destroyed finds nothing, rather
// than some newer picture.
quint64 g_nextPicture = 1;
}  // namespace

}  // namespace plat::ui::detail

using plat::ui::detail::RichPicture;

IOleObject::IOleObject() : m_p(std::make_unique<RichPicture>()) {
  m_p->id = plat::ui::detail::g_nextPicture++;
  plat::ui::detail::Pictures()[m_p->id] = this;
}

IOleObject::~IOleObject() { plat::ui::detail::Pictures().erase(m_p->id); }

// The creators return null on failure. On success the caller holds a reference of its own and
// gives it up with Release once the picture is embedded, since Adopt takes a separate one for the
// control.
IOleObject* IOleObject::CreateStatic(HBITMAP hBitmap) {
  if (!hBitmap || hBitmap->image.isNull()) return nullptr;
  return CreateStatic(hBitmap->image);
}

IOleObject* IOleObject::CreateStatic(const QImage& image) {
  if (image.isNull()) return nullptr;
  auto* o = new IOleObject;
  o->m_p->frames.push_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  o->m_p->delays.push_back(0);
  return o;
}

IOleObject* IOleObject::CreateFromFile(LPCTSTR path) {
  if (!path) return nullptr;
  QFile f(plat::ui::FilePath(path));
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  return CreateFromBytes(f.readAll());
}

IOleObject* IOleObject::CreateFromBytes(const QByteArray& bytes) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf);
  // The format is taken from the bytes alone, as there is no file name here and a file's extension
  // may not match its content.
  reader.setDecideFormatFromContent(true);
  auto* o = new IOleObject;
  while (true) {
    QImage frame = reader.read();
    if (frame.isNull()) break;
    o->m_p->frames.push_back(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // Delays too short to be meant are shown at 100 ms, as browsers do.
    const int d = reader.nextImageDelay();
    // A delay of 0 or 10 becomes 100, while 11 stays 11.
    o->m_p->delays.push_back(d <= 10 ? 100 : d);
    // A format without animation stops after its first picture; an animated one goes on until a
    // read gives no further frame.
    if (!reader.supportsAnimation()) break;
  }
  // Bytes that hold no readable picture end here. Release drops the only reference, which destroys
  // the object and takes its id out of the map.
  if (o->m_p->frames.empty()) {
    o->Release();
    return nullptr;
  }
  // WriteRtf writes these bytes beside the PNG of the first frame, so that a streamed animation
  // comes back moving.
  if (o->m_p->frames.size() > 1) o->m_p->gif = bytes;
  return o;
}

quint64 IOleObject::GetId() const { return m_p->id; }
const QByteArray& IOleObject::GetAnimationBytes() const { return m_p->gif; }
ULONG IOleObject::AddRef() { return ++m_refs; }
// The object deletes itself with its last reference, so the caller must not touch it after giving
// up its own. The count left is returned, 0 when it is gone.
ULONG IOleObject::Release() {
  const ULONG r = --m_refs;
  if (r == 0) delete this;
  return r;
}
int IOleObject::GetFrameCount() const { return static_cast<int>(m_p->frames.size()); }
QImage IOleObject::GetFrame(int index) const {
  return index >= 0 && index < GetFrameCount() ? m_p->frames[static_cast<size_t>(index)] : QImage();
}
int IOleObject::GetFrameDelay(int index) const {
  return index >= 0 && index < GetFrameCount() ? m_p->delays[static_cast<size_t>(index)] : 0;
}
// The first frame speaks for the whole animation: the layout keeps this size while the frames
// change.
QSize IOleObject::GetSize() const { return m_p->frames.empty() ? QSize() : m_p->frames[0].size(); }

// ---------------------------------------------------------------- the widget

namespace plat::ui::detail {

class LinkHighlighter;

// The Qt side of the control. It overrides the input and clipboard paths of QTextEdit, so that the
// parent can filter events, the limit is kept and pictures travel by id. It owns the Impl, which
// therefore lives exactly as long as the widget and not as long as a window object.
class RichTextWidget : public QTextEdit {
 public:
  explicit RichTextWidget(QWidget* parent);
  ~RichTextWidget() override;
  std::unique_ptr<CRichEditCtrl::Impl> impl;

 protected:
  QVariant loadResource(int type, const QUrl& name) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  // Accepting the event without the base call keeps Qt's own edit menu from opening, and keeps the
  // event from going on to the parent widget.
  void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  // True when the parent dropped the mouse message.
  bool FilterMouse(QMouseEvent* e, UINT msg);
};

}  // namespace plat::ui::detail

using plat::ui::detail::RichTextWidget;

// The control's state lives with its widget, so that a window object taking
// the control over (SubclassDlgItem) finds it as it was.
struct CRichEditCtrl::Impl {
  explicit Impl(RichTextWidget* w);
  RichTextWidget* te;
  // The window object of the control now (it changes when one subclasses it);
  // null once the window is being destroyed.
  CRichEditCtrl* Owner() const;
  // The ENM_ bits the program asked for. They gate the change, selection, key, mouse and link
  // notifications; EN_MAXTEXT is sent without asking them.
  DWORD eventMask = 0;
  BOOL autoUrl = FALSE;
  std::unique_ptr<IRichEditOle> ole;
  // A child of the document, which deletes it; this pointer only serves to repaint the links.
  QSyntaxHighlighter* highlighter = nullptr;
  // Pictures embedded here (one reference each).
  std::map<quint64, IOleObject*> pictures;
  // What SetDefaultCharFormat has gathered. New text from SetWidgetText and StreamIn starts from
  // it, and ReadRtf falls back to it for whatever the stream does not name.
  QTextCharFormat defaultFormat;
  long limit = kDefaultLimit;
  // False until LimitText is called. It separates the built-in limit, which binds only the user,
  // from one the program set, which also binds SetWidgetText and ReplaceSel.
  bool limitExplicit = false;
  COLORREF background = kSysWindowColor;
  // Set while the parent handles EN_CHANGE, so a handler that edits the text does not call itself
  // again.
  bool inChange = false;
  // Carries the verdict from contentsChange, which knows how many characters changed, to
  // contentsChanged, which sends the notification.
  bool textChanged = false;
  // The raw text as of the last reported change, to tell a change of format from text replaced by
  // other text of equal length.
  QString snapshot;
  // Starts at a range no selection can have, so the first real selection counts as new, even an
  // empty one at 0.
  CHARRANGE lastSel{-2, -2};
  // Byte offsets: before[i] = bytes before document position i.
  mutable std::vector<int> before;
  mutable bool mapValid = false;
  // Animation: a clock that runs while the control is shown.
  QTimer* animTimer = nullptr;
  QElapsedTimer clock;
  // Milliseconds shown in earlier periods; the running period is added by Now.
  qint64 shownMs = 0;
  bool running = false;
  // Where one animation stands: the frame on show, and the time on the clock of Now at which the
  // next one is due.
  struct Anim {
    int frame = 0;
    qint64 nextAt = 0;
  };
  std::map<quint64, Anim> anims;

  ~Impl() {
    for (auto& [id, p] : pictures) p->Release();
  }

  QTextDocument* Doc() const { return te->document(); }
  // A document counts the separator that ends its last paragraph, which is no text of the user's:
  // an empty document has a count of 1 and so the end 0.
  int DocEnd() const { return std::max(0, Doc()->characterCount() - 1); }

  // Builds the table in one pass. For "a", a two-byte character, a break and "b" it holds 0, 1, 3,
  // 5, 6: one entry for each document position and a last one for the end. It is rebuilt only
  // after the text changed, since offsets are asked for far more often.
  void BuildMap() const {
    if (mapValid) return;
    before.clear();
    int bytes = 0;
    bool firstBlock = true;
    for (QTextBlock b = Doc()->begin(); b.isValid(); b = b.next()) {
      if (!firstBlock) {
        before.push_back(bytes);  // the break before this block
        bytes += 2;
      }
      firstBlock = false;
      const QString t = b.text();
      for (qsizetype i = 0; i < t.size(); ++i) {
        before.push_back(bytes);
        const QChar c = t[i];
        if (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
          bytes += 4;
          before.push_back(bytes);  // inside the pair: not a place of its own
          ++i;
          continue;
        }
        bytes += ByteLength(c.unicode());
      }
    }
    // The closing entry is the length of the whole text. It is pushed for an empty document too,
    // so the table is never empty and back() can be read after BuildMap.
    before.push_back(bytes);
    mapValid = true;
  }
  int ToBytes(int pos) const {
    BuildMap();
    // Positions outside the document are pulled to its ends instead of read past the table.
    pos = std::clamp(pos, 0, static_cast<int>(before.size()) - 1);
    return before[static_cast<size_t>(pos)];
  }
  // A byte position to the document: -1 and positions past the end give the
  // end; a position inside a character gives that character's start.
  int ToDoc(long bytes) const {
    BuildMap();
    if (bytes < 0 || bytes >= before.back()) return static_cast<int>(before.size()) - 1;
    // Finds the last entry that is not above the wanted offset. With the table 0, 1, 3, 5, 6 and
    // offset 2, the first larger entry has index 2, so the position is 1: the start of the
    // two-byte character that offset 2 falls into.
    auto it = std::upper_bound(before.begin(), before.end(), static_cast<int>(bytes));
    int pos = static_cast<int>(it - before.begin()) - 1;
    while (pos > 0 && before[static_cast<size_t>(pos - 1)] == before[static_cast<size_t>(pos)]) --pos;
    return pos;
  }
  long TextBytes() const {
    BuildMap();
    return before.back();
  }

  // The window text of document positions [from, to).
  QString TextOf(int from, int to) const {
    QTextCursor c(Doc());
    // Both ends are clamped, so a range that reaches past the text gives what there is of it.
    c.setPosition(std::clamp(from, 0, DocEnd()));
    c.setPosition(std::clamp(to, 0, DocEnd()), QTextCursor::KeepAnchor);
    // The raw text still has the object characters and paragraph separators, which the loop below
    // must see to put a blank and "\r\n" in their place.
    QString s = c.selection().toRawText();
    QString out;
    out.reserve(s.size());
    for (QChar ch : s) {
      if (ch == kObjectChar) {
        out += QLatin1Char(' ');
      } else if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == QLatin1Char('\n')) {
        out += QLatin1String("\r\n");
      } else {
        out += ch;
      }
    }
    return out;
  }

  // Holds a reference to the picture and makes it known to the document.
  void Adopt(IOleObject* p) {
    if (!p) return;
    const quint64 id = p->GetId();
    // One reference for each picture, however often it is placed. Nothing here gives it back
    // before the control goes, so a picture deleted from the text can still be drawn when an undo
    // brings it back.
    if (!pictures.count(id)) {
      p->AddRef();
      pictures[id] = p;
    }
    // Puts the pixels under the picture's name in this document, where the layout looks them up. A
    // picture that is already moving is registered with its present frame.
    Doc()->addResource(QTextDocument::ImageResource, QUrl(ObjectName(id)), p->GetFrame(CurrentFrame(id)));
    if (p->GetFrameCount() > 1 && !anims.count(id)) {
      Anim a;
      // The clock counts only time on show, so an animation embedded in a hidden control waits at
      // its first frame until the control appears.
      a.nextAt = Now() + p->GetFrameDelay(0);
      anims[id] = a;
      ScheduleAnimation();
    }
  }
  int CurrentFrame(quint64 id) const {
    auto it = anims.find(id);
    return it == anims.end() ? 0 : it->second.frame;
  }
  IOleObject* PictureOf(quint64 id) const {
    auto it = pictures.find(id);
    return it == pictures.end() ? nullptr : it->second;
  }

  // Shown for 3 seconds, hidden for 10 and shown again for 2, the control reads 5000 here:
  // animations stand still while nobody sees them and go on from the same frame.
  qint64 Now() const { return shownMs + (running ? clock.elapsed() : 0); }
  // Does nothing when already running; starting the clock again would lose the time it has
  // measured but not yet added to shownMs.
  void Resume() {
    if (running) return;
    running = true;
    clock.start();
    ScheduleAnimation();
  }
  void Pause() {
    if (!running) return;
    // The elapsed time is added before running is cleared, so Now gives the same value just before
    // and just after the pause.
    shownMs += clock.elapsed();
    running = false;
    if (animTimer) animTimer->stop();
  }
  // One single-shot timer serves all animations and is set for the earliest of them. With frames
  // due at 320 and 500 and the clock at 300 it waits 20 ms; a frame that is overdue still waits
  // the minimum of 10 ms. With the control hidden or no animation present no timer is started.
  void ScheduleAnimation() {
    if (!running || anims.empty()) return;
    if (!animTimer) {
      animTimer = new QTimer(te);
      animTimer->setSingleShot(true);
      QObject::connect(animTimer, &QTimer::timeout, te, [this] { Animate(); });
    }
    qint64 next = -1;
    for (auto& [id, a] : anims) next = next < 0 ? a.nextAt : std::min(next, a.nextAt);
    animTimer->start(static_cast<int>(std::max<qint64>(10, next - Now())));
  }
  void Animate() {
    const qint64 now = Now();
    bool changed = false;
    for (auto& [id, a] : anims) {
      IOleObject* p = PictureOf(id);
      if (!p || p->GetFrameCount() < 2) continue;
      const int old = a.frame;
      // Catches up when the timer came late. With delays of 100, the next change due at 100 and
      // the clock at 350, it steps three frames and leaves the next at 400. The lower bound of 10
      // makes sure the loop moves on for any delay.
      while (now >= a.nextAt) {
        a.frame = (a.frame + 1) % p->GetFrameCount();
        a.nextAt += std::max(10, p->GetFrameDelay(a.frame));
      }
      if (a.frame != old) {
        // The same name gets new pixels, so the text, its formats and the undo history are left
        // alone.
        Doc()->addResource(QTextDocument::ImageResource, QUrl(ObjectName(id)), p->GetFrame(a.frame));
        changed = true;
      }
    }
    if (changed) {
      // The layout keeps the picture's size; only the pixels change.
      te->viewport()->update();
    }
    ScheduleAnimation();
  }

  // Embeds picture `p` at the cursor (replacing its selection).
  void InsertObjectAt(QTextCursor& c, IOleObject* p, DWORD user) {
    // The picture is made known before the character that names it goes in, so the document can
    // already resolve the name when it lays the text out.
    Adopt(p);
    // The picture carries the text format it replaces: the text typed after
    // it, and the format read at the caret, keep the chosen font and colour.
    QTextCharFormat text = c.charFormat();
    // The replaced or preceding character may itself be a picture. Its name, size, id and user
    // value must not come along, or the text format kept here would describe the wrong picture.
    for (int id : {int(QTextFormat::ObjectType), int(QTextFormat::ImageName), int(QTextFormat::ImageWidth),
                   int(QTextFormat::ImageHeight), kObjectId, kUserValue})
      text.clearProperty(id);
    QTextImageFormat f;
    f.merge(text);
    f.setName(ObjectName(p->GetId()));
    const QSize sz = p->GetSize();
    // A fixed size from the first frame means later frames cannot shift the text around them.
    f.setWidth(sz.width());
    f.setHeight(sz.height());
    f.setProperty(kObjectId, QVariant::fromValue<qulonglong>(p->GetId()));
    f.setProperty(kUserValue, QVariant::fromValue<uint>(user));
    c.insertImage(f);
  }

  // The document positions of the pictures, in order.
  struct Placed {
    // A position in the document, not a byte offset; GetObject converts it for callers.
    int pos;
    quint64 id;
    DWORD user;
  };
  // Read from the document every time, not kept in a list, so editing, undo and paste need no
  // bookkeeping. The index of an entry is therefore only good until the next change of the text.
  std::vector<Placed> Objects() const {
    std::vector<Placed> out;
    for (QTextBlock b = Doc()->begin(); b.isValid(); b = b.next()) {
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.isValid() || !frag.charFormat().isImageFormat()) continue;
        const QTextCharFormat f = frag.charFormat();
        // An image without an id was not embedded by InsertObjectAt and does not count as an
        // object.
        if (!f.hasProperty(kObjectId)) continue;
        const QString t = frag.text();
        // Equal pictures side by side with the same user value share one format and so one
        // fragment, hence one entry for each object character and not for each fragment.
        for (qsizetype i = 0; i < t.size(); ++i) {
          if (t[i] != kObjectChar) continue;
          out.push_back({frag.position() + static_cast<int>(i), f.property(kObjectId).toULongLong(),
                         f.property(kUserValue).toUInt()});
        }
      }
    }
    return out;
  }

  // The link range (document positions) around the character at `pos`, or
  // an empty range.
  std::pair<int, int> LinkAt(int pos) const {
    const QTextBlock b = Doc()->findBlock(pos);
    // The break at the end of a paragraph belongs to no link, nor does a position past the last
    // paragraph.
    if (!b.isValid() || pos >= b.position() + b.length() - 1) return {-1, -1};
    const int off = pos - b.position();
    // A detected address is looked for first and wins over the link flag, so a click on it reports
    // the whole address even when only a part of it is flagged.
    if (autoUrl) {
      auto m = UrlPattern().globalMatch(b.text());
      while (m.hasNext()) {
        auto hit = m.next();
        if (off >= hit.capturedStart() && off < hit.capturedEnd())
          return {b.position() + static_cast<int>(hit.capturedStart()), b.position() + static_cast<int>(hit.capturedEnd())};
      }
    }
    auto linkAt = [this](int p) {
      QTextCursor c(Doc());
      // A cursor reports the format of the character before it, so the character at p is asked
      // about from p + 1.
      c.setPosition(p + 1);
      return c.charFormat().property(kLink).toBool();
    };
    if (!linkAt(pos)) return {-1, -1};
    // From the one flagged character the range grows both ways while its neighbours are flagged,
    // and stops at the paragraph's ends. The end is exclusive.
    int s = pos, e = pos + 1;
    while (s > b.position() && linkAt(s - 1)) --s;
    while (e < b.position() + b.length() - 1 && linkAt(e)) ++e;
    return {s, e};
  }

  // The character under a viewport point, -1 for none.
  int CharAt(const QPoint& viewportPt) const {
    const QPoint docPt = viewportPt + QPoint(te->horizontalScrollBar()->value(), te->verticalScrollBar()->value());
    // An exact hit gives -1 for points beside the text, so the blank area after a short line never
    // counts as a link.
    const int p = Doc()->documentLayout()->hitTest(docPt, Qt::ExactHit);
    if (p < 0) return -1;
    QTextCursor c(Doc());
    c.setPosition(p);
    const QRect r = te->cursorRect(c);
    // The hit test answers with the nearest gap between characters. On the right half of character
    // 4 it gives 5, whose caret lies to the right of the point, so the character meant is 4; on
    // the left half it gives 4 and the point is not left of it.
    int at = viewportPt.x() < r.x() ? p - 1 : p;
    // The end of the document has a caret place but no character.
    if (at < 0 || at >= DocEnd()) return -1;
    return at;
  }

  // The positions left under the limit with the current selection replaced;
  // programmatic changes are limited only once a limit was set.
  long Room(bool user) const {
    if (!user && !limitExplicit) return std::numeric_limits<long>::max();
    const QTextCursor c = te->textCursor();
    const long selBytes = ToBytes(c.selectionEnd()) - ToBytes(c.selectionStart());
    // With a limit of 10, a text of 8 bytes and 3 of them selected, 10 - (8 - 3) = 5 bytes may
    // come in. The result is negative when the text is already longer than the limit, which FitIn
    // treats as no room.
    return limit - (TextBytes() - selBytes);
  }
  // The part of `text` that fits under the limit, cut at a character boundary.
  QString Fit(const QString& text, bool user) const { return FitIn(text, Room(user)); }
  static QString FitIn(const QString& text, long room) {
    // Takes characters from the front while they fit and stops at the first that does not, without
    // trying smaller ones behind it. With room for 4 bytes, "a" and two characters of two bytes
    // each give "a" and the first of them; the byte left over stays unused.
    if (room <= 0) return QString();
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
      QChar ch = text[i];
      int n = 0;
      if (ch.isHighSurrogate() && i + 1 < text.size()) {
        // A surrogate pair counts 4 bytes and is taken or left as one; the second half is appended
        // together with the first below.
        n = 4;
      } else if (ch == QLatin1Char('\n')) {
        // Callers turn "\r\n" and "\r" into a single "\n" first, but in the window text it becomes
        // a break of two bytes.
        n = 2;
      } else {
        n = ByteLength(ch.unicode());
      }
      if (n > room) break;
      room -= n;
      out += ch;
      if (n == 4 && ch.isHighSurrogate()) out += text[++i];
    }
    return out;
  }
  // Counts by the same rules as FitIn. The two must change together, because the paste of a
  // fragment subtracts this count from the room that FitIn was given.
  static long BytesOf(const QString& text) {
    long n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar ch = text[i];
      if (ch.isHighSurrogate() && i + 1 < text.size()) {
        n += 4;
        ++i;
      } else {
        n += ch == QLatin1Char('\n') ? 2 : ByteLength(ch.unicode());
      }
    }
    return n;
  }
};

namespace plat::ui::detail {

// Draws links: detected addresses blue and underlined, text with CFE_LINK
// underlined in its own colour. Only the drawing; the text keeps its formats.
class LinkHighlighter : public QSyntaxHighlighter {
 public:
  // The state is passed in because autoUrl can be switched later; it is read anew for each
  // paragraph that is highlighted.
  LinkHighlighter(CRichEditCtrl::Impl* d, QTextDocument* doc) : QSyntaxHighlighter(doc), m_d(d) {}

 protected:
  void highlightBlock(const QString& text) override {
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    const QTextBlock b = currentBlock();
    // Flagged runs are marked first and detected addresses after them, so where the two overlap
    // the blue address style is the one that stays.
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.isValid() && f.charFormat().property(kLink).toBool())
        setFormat(f.position() - b.position(), f.length(), underline);
    }
    if (!m_d->autoUrl) return;
    QTextCharFormat url;
    url.setFontUnderline(true);
    url.setForeground(QColor(0, 0, 255));
    auto m = UrlPattern().globalMatch(text);
    while (m.hasNext()) {
      auto hit = m.next();
      setFormat(static_cast<int>(hit.capturedStart()), static_cast<int>(hit.capturedLength()), url);
    }
  }

 private:
  CRichEditCtrl::Impl* m_d;
};

// The document asks here for a picture it does not know yet, for instance one pasted from another
// control. The picture is looked up among all live ones and adopted, so it outlives the control it
// came from.
QVariant RichTextWidget::loadResource(int type, const QUrl& name) {
  if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("reobj")) {
    const quint64 id = name.path().toULongLong();
    auto& all = Pictures();
    auto it = all.find(id);
    if (it != all.end()) {
      impl->Adopt(it->second);
      return it->second->GetFrame(impl->CurrentFrame(id));
    }
    // An id that is no longer alive gives an empty value here; the name is no file that the base
    // class could load.
    return QVariant();
  }
  return QTextEdit::loadResource(type, name);
}

// Names the three kinds insertFromMimeData can handle. The control's own format comes first there,
// then a picture, then text.
bool RichTextWidget::canInsertFromMimeData(const QMimeData* source) const {
  return source->hasFormat(QLatin1String(kFragmentMime)) || source->hasImage() || source->hasText();
}

void RichTextWidget::insertFromMimeData(const QMimeData* source) {
  CRichEditCtrl::Impl* d = impl.get();
  CRichEditCtrl* o = d->Owner();
  if (isReadOnly()) return;
  QTextCursor c = textCursor();
  // A picture is preferred to text that comes with it, but the control's own format goes before
  // both, because only that keeps the user values and the animation.
  if (source->hasImage() && !source->hasFormat(QLatin1String(kFragmentMime))) {
    const QImage image = qvariant_cast<QImage>(source->imageData());
    if (o && !image.isNull()) {
      HBITMAP bitmap = plat::ui::BitmapFromImage(image);
      // A derived control may take the picture over, for example to store it elsewhere. The bitmap
      // is deleted right after the call whatever it returns, so the handler must not keep the
      // handle.
      const BOOL taken = bitmap ? o->OnPastePicture(bitmap) : FALSE;
      if (bitmap) DeleteObject(bitmap);
      if (taken) return;
    }
    IOleObject* p = IOleObject::CreateStatic(image);
    if (!p) return;
    // A picture needs one byte of room, counted with the selection as already replaced. When there
    // is none the selection stays and the parent is told.
    if (d->Fit(QString(kObjectChar), true).isEmpty()) {
      p->Release();
      if (o) o->NotifyParentCommand(EN_MAXTEXT);
      return;
    }
    d->InsertObjectAt(c, p, 0);
    // Gives up the reference from CreateStatic; the one Adopt took keeps the picture alive.
    p->Release();
    setTextCursor(c);
    return;
  }
  if (!source->hasText() && !source->hasFormat(QLatin1String(kFragmentMime))) return;
  if (source->hasFormat(QLatin1String(kFragmentMime))) {
    // Rebuild the pictures with their user values from the copy's markup.
    const QString markup = QString::fromUtf8(source->data(QLatin1String(kFragmentMime)));
    // "hi", picture 12 with user value 5 and "yo" arrive as hi, U+FFFC, 12:5;yo. A match is either
    // a picture, with groups 1 to 3 for the mark, the id and the value, or a run of text in group
    // 4.
    static const QRegularExpression part(QStringLiteral("(\\x{FFFC})(\\d+):(\\d+);|([^\\x{FFFC}]+)"));
    auto m = part.globalMatch(markup);
    // Room already counts the selection as gone. It is asked once, before the removal, and then
    // reduced by hand for each piece that goes in.
    long room = d->Room(true);
    bool cut = false;
    // One edit block makes the removal and all the pieces a single step for undo.
    c.beginEditBlock();
    c.removeSelectedText();
    while (m.hasNext() && !cut) {
      auto hit = m.next();
      if (hit.capturedLength(1)) {
        auto& all = Pictures();
        auto it = all.find(hit.captured(2).toULongLong());
        // A picture destroyed since the copy is left out and the rest of the markup still goes in.
        if (it == all.end()) continue;
        if (room < 1) {
          cut = true;
          break;
        }
        d->InsertObjectAt(c, it->second, hit.captured(3).toUInt());
        --room;
      } else {
        const QString part = hit.captured(4);
        const QString fit = CRichEditCtrl::Impl::FitIn(part, room);
        if (!fit.isEmpty()) c.insertText(fit);
        room -= CRichEditCtrl::Impl::BytesOf(fit);
        // The first piece that had to be shortened ends the paste, so what arrives is an unbroken
        // beginning of what was copied.
        cut = fit.size() < part.size();
      }
    }
    c.endEditBlock();
    if (cut && o) o->NotifyParentCommand(EN_MAXTEXT);
    setTextCursor(c);
    return;
  }
  QString text = source->text();
  // The pair is replaced first; the other way round "\r\n" would turn into two breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // What does not fit is left out; the selection is replaced either way.
  const QString fit = d->Fit(text, true);
  if (fit.size() < text.size() && o) o->NotifyParentCommand(EN_MAXTEXT);
  if (fit.isEmpty()) {
    c.removeSelectedText();
  } else {
    c.insertText(fit);
  }
  setTextCursor(c);
}

QMimeData* RichTextWidget::createMimeDataFromSelection() const {
  auto* mime = new QMimeData;
  const QTextCursor c = textCursor();
  CRichEditCtrl::Impl* d = impl.get();
  // The plain text is offered in any case, with pictures as blanks, so other programs can paste
  // it.
  mime->setText(d->TextOf(c.selectionStart(), c.selectionEnd()));
  // Within the process the pictures travel by id with their user values:
  // U+FFFC, id, ':', user value, ';' for each, the text around them as is.
  QString markup;
  bool pictures = false;
  QImage single;
  int count = 0;
  for (int p = c.selectionStart(); p < c.selectionEnd(); ++p) {
    const QChar ch = d->Doc()->characterAt(p);
    if (ch == kObjectChar) {
      QTextCursor k(d->Doc());
      // As in LinkAt, the format of the character at p is read from the position after it.
      k.setPosition(p + 1);
      const QTextCharFormat f = k.charFormat();
      if (f.hasProperty(kObjectId)) {
        const quint64 id = f.property(kObjectId).toULongLong();
        markup += kObjectChar + QString::number(id) + QLatin1Char(':') + QString::number(f.property(kUserValue).toUInt()) +
                  QLatin1Char(';');
        pictures = true;
        if (IOleObject* o = d->PictureOf(id)) single = o->GetFrame(0);
        ++count;
        continue;
      }
    }
    // A paragraph separator would mean nothing to insertText's readers of plain markup, so a break
    // travels as "\n" and becomes a paragraph again on insertion.
    markup += (ch == QChar::ParagraphSeparator) ? QChar(QLatin1Char('\n')) : ch;
  }
  // Text without pictures gets no fragment, so pasting it takes the plain text path.
  if (pictures) {
    mime->setData(QLatin1String(kFragmentMime), markup.toUtf8());
    // A lone picture also goes out as a picture for other programs.
    if (count == 1 && c.selectionEnd() - c.selectionStart() == 1) mime->setImageData(single);
  }
  return mime;
}

// Offers the event to the parent in two steps: as EN_MSGFILTER for any mouse event, then as
// EN_LINK when it is over a link. A nonzero answer to either drops the event before QTextEdit sees
// it. Without a window object nothing is filtered and the widget acts by itself.
bool RichTextWidget::FilterMouse(QMouseEvent* e, UINT msg) {
  CRichEditCtrl::Impl* d = impl.get();
  CRichEditCtrl* o = d->Owner();
  if (!o) return false;
  // The handle is copied before the parent is called. A handler may destroy the window, and after
  // that neither this widget nor its state may be touched; IsLive on the copy is the only thing
  // left to ask.
  const HWND self = o->m_hWnd;
  // Client coordinates of the control (the viewport sits inside its frame).
  const QPoint client = viewport()->mapTo(this, e->position().toPoint());
  const LPARAM pt = MAKELPARAM(static_cast<WORD>(client.x()), static_cast<WORD>(client.y()));
  if (d->eventMask & ENM_MOUSEEVENTS) {
    MSGFILTER f;
    f.msg = msg;
    f.wParam = MouseFlags(e);
    f.lParam = pt;
    if (o->SendNotify(EN_MSGFILTER, &f.nmhdr) != 0) return true;
    // Answering true makes the calling event handler return at once, without a base call on a
    // widget that is gone.
    if (!IsLive(self)) return true;
  }
  // The link is looked up for every mouse event, also when the parent did not ask for links,
  // because the pointer shape depends on it.
  const int at = d->CharAt(e->position().toPoint());
  const auto link = at >= 0 ? d->LinkAt(at) : std::pair<int, int>{-1, -1};
  if (link.first >= 0) viewport()->setCursor(Qt::PointingHandCursor);
  else viewport()->setCursor(Qt::IBeamCursor);
  if (link.first >= 0 && (d->eventMask & ENM_LINK)) {
    ENLINK l;
    l.msg = msg;
    l.wParam = MouseFlags(e);
    l.lParam = pt;
    // The parent gets byte offsets, which it can hand straight to SetSel or GetTextRange to read
    // the address.
    l.chrg.cpMin = d->ToBytes(link.first);
    l.chrg.cpMax = d->ToBytes(link.second);
    if (o->SendNotify(EN_LINK, &l.nmhdr) != 0) return true;
    if (!IsLive(self)) return true;
  }
  return false;
}

void RichTextWidget::mousePressEvent(QMouseEvent* e) {
  if (FilterMouse(e, e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN)) return;
  QTextEdit::mousePressEvent(e);
}
void RichTextWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (FilterMouse(e, e->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP)) return;
  QTextEdit::mouseReleaseEvent(e);
}
void RichTextWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  if (FilterMouse(e, e->button() == Qt::RightButton ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK)) return;
  QTextEdit::mouseDoubleClickEvent(e);
}
void RichTextWidget::mouseMoveEvent(QMouseEvent* e) {
  if (FilterMouse(e, WM_MOUSEMOVE)) return;
  QTextEdit::mouseMoveEvent(e);
}

// A key passes three gates in this order: the parent's filter as WM_KEYDOWN, the filter again as
// WM_CHAR when the key types something, and the text limit. Only then does QTextEdit act on it.
// With no window object the key is dropped.
void RichTextWidget::keyPressEvent(QKeyEvent* e) {
  CRichEditCtrl::Impl* d = impl.get();
  CRichEditCtrl* o = d->Owner();
  if (!o) return;
  const HWND self = o->m_hWnd;
  if (d->eventMask & ENM_KEYEVENTS) {
    MSGFILTER f;
    f.msg = WM_KEYDOWN;
    f.wParam = plat::ui::detail::VirtualKey(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
    // Bit 30 says, as in a real WM_KEYDOWN, that the key was down before, which is how a handler
    // tells a held key from a fresh press.
    f.lParam = e->isAutoRepeat() ? (1 << 30) : 0;
    // A key without a virtual key code gives 0 and is not offered, but it still goes on to the
    // checks below.
    if (f.wParam && o->SendNotify(EN_MSGFILTER, &f.nmhdr) != 0) return;
    if (!IsLive(self)) return;
    const QString t = e->text();
    // Control characters such as those of Backspace or Escape, and keys pressed with Ctrl, type no
    // text and so produce no WM_CHAR.
    if (!t.isEmpty() && t[0].unicode() >= 0x20 && !(e->modifiers() & Qt::ControlModifier)) {
      const std::string g = plat::QStringToGbk(t.left(1));
      MSGFILTER ch;
      ch.msg = WM_CHAR;
      // A two-byte character is packed with its lead byte on top: the bytes D6 D0 give 0xD6D0. A
      // single byte stands alone.
      ch.wParam = g.size() == 2 ? MAKEWORD(static_cast<BYTE>(g[1]), static_cast<BYTE>(g[0])) : static_cast<BYTE>(g.empty() ? 0 : g[0]);
      if (o->SendNotify(EN_MSGFILTER, &ch.nmhdr) != 0) return;
      if (!IsLive(self)) return;
    }
  }
  // What the key would type must fit under the limit.
  if (!isReadOnly() && !(e->modifiers() & Qt::ControlModifier)) {
    QString typed = e->text();
    // The Return key brings "\r" as its text. Counting it as "\n" makes it weigh the two bytes a
    // break has in the window text.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) typed = QStringLiteral("\n");
    if ((!typed.isEmpty() && typed[0].unicode() >= 0x20) || typed == QLatin1String("\n")) {
      // Typing over a selection is still possible at the limit, as Fit counts the selected bytes
      // as free.
      if (d->Fit(typed, true).size() < typed.size()) {
        o->NotifyParentCommand(EN_MAXTEXT);
        return;
      }
    }
  }
  QTextEdit::keyPressEvent(e);
}

void RichTextWidget::inputMethodEvent(QInputMethodEvent* e) {
  // Text composed with an input method: what does not fit is left out.
  CRichEditCtrl::Impl* d = impl.get();
  const QString commit = e->commitString();
  // While the user is still composing there is no committed text, and the base class only has to
  // show the preview.
  if (commit.isEmpty() || isReadOnly()) {
    QTextEdit::inputMethodEvent(e);
    return;
  }
  const QString fit = d->Fit(commit, true);
  if (fit.size() == commit.size()) {
    QTextEdit::inputMethodEvent(e);
    return;
  }
  if (CRichEditCtrl* o = d->Owner()) o->NotifyParentCommand(EN_MAXTEXT);
  // The event cannot be shortened in place, so a new one carries the same preview and replacement
  // range with the part that fits. Dropping the event instead would leave the old preview on
  // screen.
  QInputMethodEvent cut(e->preeditString(), e->attributes());
  cut.setCommitString(fit, e->replacementStart(), e->replacementLength());
  QTextEdit::inputMethodEvent(&cut);
}

void RichTextWidget::keyReleaseEvent(QKeyEvent* e) {
  CRichEditCtrl::Impl* d = impl.get();
  CRichEditCtrl* o = d->Owner();
  if (o && (d->eventMask & ENM_KEYEVENTS)) {
    MSGFILTER f;
    f.msg = WM_KEYUP;
    f.wParam = plat::ui::detail::VirtualKey(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
    // Bits 30 and 31 are set in every WM_KEYUP: the key was down and is now being released.
    f.lParam = static_cast<LPARAM>(0xC0000000u);
    if (f.wParam && o->SendNotify(EN_MSGFILTER, &f.nmhdr) != 0) return;
  }
  QTextEdit::keyReleaseEvent(e);
}

void RichTextWidget::showEvent(QShowEvent* e) {
  QTextEdit::showEvent(e);
  // The animation clock runs only between showEvent and hideEvent.
  impl->Resume();
}

void RichTextWidget::hideEvent(QHideEvent* e) {
  QTextEdit::hideEvent(e);
  impl->Pause();
}

}  // namespace plat::ui::detail

// ---------------------------------------------------------------- the object interface

LONG IRichEditOle::GetObjectCount() {
  // Counts places, not different pictures: one picture placed twice counts as two.
  return static_cast<LONG>(m_d->Objects().size());
}

// Finds an object by its index, by a byte position in cp, or as the selection, and fills in the
// structure. Anything that does not lead to exactly one object gives E_INVALIDARG and leaves the
// structure as it was.
HRESULT IRichEditOle::GetObject(LONG iob, REOBJECT* lpreobject, DWORD dwFlags) {
  CRichEditCtrl::Impl* d = m_d;
  if (!lpreobject || !d->te) return E_INVALIDARG;
  const auto objects = d->Objects();
  const CRichEditCtrl::Impl::Placed* hit = nullptr;
  if (iob == REO_IOB_USE_CP || iob == REO_IOB_SELECTION) {
    int pos = 0;
    if (iob == REO_IOB_USE_CP) {
      pos = d->ToDoc(lpreobject->cp);
    } else {
      const QTextCursor c = d->te->textCursor();
      // The selection names an object only when it spans a single position; a picture together
      // with text does not.
      if (c.selectionEnd() - c.selectionStart() != 1) return E_INVALIDARG;
      pos = c.selectionStart();
    }
    for (const auto& o : objects)
      if (o.pos == pos) hit = &o;
  } else if (iob >= 0 && iob < static_cast<LONG>(objects.size())) {
    hit = &objects[static_cast<size_t>(iob)];
  }
  if (!hit) return E_INVALIDARG;
  IOleObject* p = d->PictureOf(hit->id);
  lpreobject->cp = d->ToBytes(hit->pos);
  lpreobject->dwUser = hit->user;
  lpreobject->dvaspect = DVASPECT_CONTENT;
  lpreobject->dwFlags = REO_STATIC;
  // A picture 48 pixels wide gives 48 * 2540 / 96 = 1270, that is 12.7 mm.
  const QSize sz = p ? p->GetSize() : QSize();
  // 0.01 mm at 96 pixels per inch.
  lpreobject->sizel.cx = sz.width() * 2540 / 96;
  lpreobject->sizel.cy = sz.height() * 2540 / 96;
  lpreobject->poleobj = nullptr;
  lpreobject->pstg = nullptr;
  lpreobject->polesite = nullptr;
  // The object is handed out only on request and with a reference added, which the caller must
  // give back with Release.
  if ((dwFlags & REO_GETOBJ_POLEOBJ) && p) {
    p->AddRef();
    lpreobject->poleobj = p;
  }
  return S_OK;
}

HRESULT IRichEditOle::InsertObject(REOBJECT* lpreobject) {
  CRichEditCtrl::Impl* d = m_d;
  if (!lpreobject || !lpreobject->poleobj || !d->te) return E_INVALIDARG;
  QTextCursor c = d->te->textCursor();
  if (lpreobject->cp != REO_CP_SELECTION) {
    // With a position given, a caret is set there and the user's selection is not replaced. With
    // REO_CP_SELECTION the cursor keeps its selection and the picture takes its place.
    c.setPosition(d->ToDoc(lpreobject->cp));
  } else if (d->limitExplicit && d->Fit(QString(kObjectChar), false).isEmpty()) {
    return E_FAIL;
  }
  // The control takes its own reference in there, so the caller still has to release the one it
  // came with.
  d->InsertObjectAt(c, lpreobject->poleobj, lpreobject->dwUser);
  // The cursor now stands behind the picture, so pictures inserted one after the other end up in
  // the order of the calls.
  d->te->setTextCursor(c);
  return S_OK;
}

// ---------------------------------------------------------------- CRichEditCtrl

CRichEditCtrl::Impl::Impl(RichTextWidget* w) : te(w), ole(std::make_unique<IRichEditOle>(this)) {}

// Looked up at each use and never stored. The cast gives null when the window object is gone or is
// of another class, so callers must test it.
CRichEditCtrl* CRichEditCtrl::Impl::Owner() const {
  return dynamic_cast<CRichEditCtrl*>(plat::ui::detail::WndFromWidget(te));
}

RichTextWidget::RichTextWidget(QWidget* parent) : QTextEdit(parent), impl(std::make_unique<CRichEditCtrl::Impl>(this)) {}

RichTextWidget::~RichTextWidget() {
  // Nothing reaches the state from here on.
  QObject::disconnect(document(), nullptr, this, nullptr);
  // The members are destroyed after this body but before QTextEdit's own destructor, which still
  // takes the document apart. A handler left connected would then run on an Impl that no longer
  // exists.
  QObject::disconnect(this, nullptr, this, nullptr);
  if (impl->animTimer) impl->animTimer->stop();
}

CRichEditCtrl::CRichEditCtrl() = default;

IRichEditOle* CRichEditCtrl::GetIRichEditOle() const { return D() ? D()->ole.get() : nullptr; }
DWORD CRichEditCtrl::GetEventMask() const { return D() ? D()->eventMask : 0; }
BOOL CRichEditCtrl::GetAutoURLDetect() const { return D() ? D()->autoUrl : FALSE; }

// The one way from the window object to its state. It is null before the window is created, after
// it is destroyed, and when the widget is of another class, so the public methods test it or
// TextEdit() first.
CRichEditCtrl::Impl* CRichEditCtrl::D() const {
  auto* w = dynamic_cast<RichTextWidget*>(GetWidget());
  return w ? w->impl.get() : nullptr;
}

CRichEditCtrl::~CRichEditCtrl() {
  // Done here and not left to the base destructor, where the object would no longer be a
  // CRichEditCtrl and its overrides would not be called.
  if (m_hWnd) DestroyWindow();
}

BOOL CRichEditCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create("RichEdit20A", nullptr, dwStyle, rect, pParentWnd, nID);
}

QTextEdit* CRichEditCtrl::TextEdit() const { return dynamic_cast<RichTextWidget*>(GetWidget()); }

// Turns the window styles into widget settings and connects the document's signals. The handlers
// capture the Impl and not this object, because another window object may take the widget over
// later; they ask Owner() at the time of the signal.
QWidget* CRichEditCtrl::CreateWidget(QWidget* parent) {
  auto* te = new RichTextWidget(parent);
  Impl* d = te->impl.get();
  te->setAcceptRichText(false);
  te->setReadOnly(m_dwStyle & ES_READONLY);
  te->setFrameShape((m_dwStyle & WS_BORDER) || (m_dwExStyle & WS_EX_CLIENTEDGE) ? QFrame::StyledPanel : QFrame::NoFrame);
  te->setVerticalScrollBarPolicy((m_dwStyle & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  te->setHorizontalScrollBarPolicy((m_dwStyle & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  if (!(m_dwStyle & ES_MULTILINE)) te->setLineWrapMode(QTextEdit::NoWrap);
  te->document()->setDocumentMargin(1);
  QPalette pal = te->palette();
  pal.setColor(QPalette::Base, ColorOf(d->background));
  pal.setColor(QPalette::Text, ColorOf(kSysTextColor));
  te->setPalette(pal);
  // Created together with the widget, so SetAutoURLDetect can use it without a test.
  d->highlighter = new plat::ui::detail::LinkHighlighter(d, te->document());
  // Qt reports changes of format here as well, with equal counts: making 5 characters bold gives 5
  // removed and 5 added. Different counts prove a change of text; equal ones are settled by
  // comparing with the snapshot.
  QObject::connect(te->document(), &QTextDocument::contentsChange, te, [d](int, int removed, int added) {
    if (removed != added) {
      d->textChanged = true;
    } else if (removed > 0) {
      // Same length: a format change, or text replaced by text as long.
      if (d->Doc()->toRawText() != d->snapshot) d->textChanged = true;
    }
    // Dropped at once and not only in contentsChanged, so an offset asked for between the two
    // signals is counted on the new text.
    if (d->textChanged) d->mapValid = false;
  });
  QObject::connect(te->document(), &QTextDocument::contentsChanged, te, [d] {
    if (!d->textChanged) return;
    // The flag, the snapshot and the map are settled before the parent is told, because its
    // handler may read offsets or change the text again.
    d->textChanged = false;

    d->snapshot = d->Doc()->toRawText();
    d->mapValid = false;
    if (CRichEditCtrl* o = d->Owner()) o->NotifyChange();
  });
  // A single move can raise both signals; NotifySelChange compares with the last range and reports
  // it once.
  auto sel = [d] {
    if (CRichEditCtrl* o = d->Owner()) o->NotifySelChange();
  };
  QObject::connect(te, &QTextEdit::cursorPositionChanged, te, sel);
  QObject::connect(te, &QTextEdit::selectionChanged, te, sel);
  return te;
}

// Nothing to clear here: the state belongs to the widget and goes with it.
void CRichEditCtrl::OnWindowReleased() {}

// Fills in the header and offers the notification first to a handler the control registered for
// its own codes, then to the parent. The result decides for filters and links whether the event is
// dropped.
LRESULT CRichEditCtrl::SendNotify(UINT code, NMHDR* hdr) {
  hdr->hwndFrom = m_hWnd;
  hdr->idFrom = m_nID;
  hdr->code = code;
  auto it = m_reflectNotify.find(code);
  if (it != m_reflectNotify.end()) {
    // A copy, so the call stays valid even if the handler changes the table it was found in.
    auto handler = it->second;
    LRESULT result = 0;
    if (handler(hdr, &result)) return result;
  }
  return NotifyParent(code, hdr);
}

// Without ENM_CHANGE in the event mask nothing is sent, as with the Windows control, whose mask
// also starts empty.
void CRichEditCtrl::NotifyChange() {
  Impl* d = D();
  if (!d || !(d->eventMask & ENM_CHANGE) || d->inChange) return;
  d->inChange = true;
  NotifyParentCommand(EN_CHANGE);
  d->inChange = false;
}

void CRichEditCtrl::NotifySelChange() {
  if (!TextEdit()) return;
  CHARRANGE cr;
  GetSel(cr);
  if (cr.cpMin == D()->lastSel.cpMin && cr.cpMax == D()->lastSel.cpMax) return;
  // Remembered before the mask is tested: switching ENM_SELCHANGE on later does not report a move
  // made before.
  D()->lastSel = cr;
  if (!(D()->eventMask & ENM_SELCHANGE)) return;
  SELCHANGE s;
  s.chrg = cr;
  s.seltyp = GetSelectionType();
  SendNotify(EN_SELCHANGE, &s.nmhdr);
}

// Replaces everything as one undo step. The new text gets the default format, and the caret ends
// at the start.
void CRichEditCtrl::SetWidgetText(const QString& text) {
  QTextEdit* te = TextEdit();
  if (!te) return;
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (D()->limitExplicit) {
    // The whole text is replaced: the limit holds for the new text alone.
    QTextCursor all(te->document());
    all.select(QTextCursor::Document);
    // Room subtracts the selected bytes from the text, so with everything selected the old text
    // does not count against the new one.
    te->setTextCursor(all);
    t = D()->Fit(t, false);
  }
  QTextCursor c(te->document());
  c.select(QTextCursor::Document);
  c.beginEditBlock();
  c.removeSelectedText();
  // Matters when the new text is empty: the cursor would otherwise keep the format of the text
  // just removed.
  c.setCharFormat(D()->defaultFormat);
  c.insertText(t, D()->defaultFormat);
  c.endEditBlock();
  c.movePosition(QTextCursor::Start);
  te->setTextCursor(c);
  te->setCurrentCharFormat(D()->defaultFormat);
}

QString CRichEditCtrl::WidgetText() const {
  if (!TextEdit()) return QString();
  return D()->TextOf(0, D()->DocEnd());
}

// ---- selection

void CRichEditCtrl::SetSel(long nStartChar, long nEndChar) {
  QTextEdit* te = TextEdit();
  if (!te) return;
  QTextCursor c = te->textCursor();
  if (nStartChar < 0) {
    // No selection, the caret at the end: where appended text goes.
    c.movePosition(QTextCursor::End);
  } else {
    const int s = D()->ToDoc(nStartChar);
    // An end of -1 becomes the end of the document, so SetSel(0, -1) selects everything. Offsets
    // inside a character move to its start.
    const int e = D()->ToDoc(nEndChar);
    c.setPosition(s);
    c.setPosition(e, QTextCursor::KeepAnchor);
  }
  te->setTextCursor(c);
}

void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const {
  // Without a widget both results are 0. Otherwise the start is never behind the end, whichever
  // way the user dragged; for a bare caret the two are equal.
  nStartChar = nEndChar = 0;
  if (!TextEdit()) return;
  const QTextCursor c = TextEdit()->textCursor();
  nStartChar = D()->ToBytes(c.selectionStart());
  nEndChar = D()->ToBytes(c.selectionEnd());
}

void CRichEditCtrl::GetSel(CHARRANGE& cr) const {
  long s = 0, e = 0;
  GetSel(s, e);
  cr.cpMin = s;
  cr.cpMax = e;
}

CString CRichEditCtrl::GetSelText() const {
  if (!TextEdit()) return CString();
  const QTextCursor c = TextEdit()->textCursor();
  return FromQ(D()->TextOf(c.selectionStart(), c.selectionEnd()));
}

WORD CRichEditCtrl::GetSelectionType() const {
  if (!TextEdit()) return SEL_EMPTY;
  const QTextCursor c = TextEdit()->textCursor();
  if (!c.hasSelection()) return SEL_EMPTY;
  int objects = 0, chars = 0;
  // The selection is counted in document positions, so a break counts as one character. One
  // picture with two letters gives SEL_OBJECT, SEL_TEXT and SEL_MULTICHAR.
  for (const auto& o : D()->Objects())
    if (o.pos >= c.selectionStart() && o.pos < c.selectionEnd()) ++objects;
  chars = c.selectionEnd() - c.selectionStart() - objects;
  WORD t = 0;
  if (objects == 1) t |= SEL_OBJECT;
  if (objects > 1) t |= SEL_OBJECT | SEL_MULTIOBJECT;
  if (chars == 1) t |= SEL_TEXT;
  if (chars > 1) t |= SEL_TEXT | SEL_MULTICHAR;
  return t;
}

// The program's way to edit: it works in a read-only control too and ignores its second argument.
// Text over a limit that was set is cut without telling the parent.
void CRichEditCtrl::ReplaceSel(LPCTSTR lpszNewText, BOOL) {
  QTextEdit* te = TextEdit();
  if (!te) return;
  QString t = ToQ(lpszNewText ? lpszNewText : "");
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QString fit = D()->Fit(t, false);
  QTextCursor c = te->textCursor();
  // With nothing to insert, or no room for it, the selected text still goes.
  if (fit.isEmpty()) {
    c.removeSelectedText();
  } else {
    c.insertText(fit);
  }
  te->setTextCursor(c);
}

void CRichEditCtrl::HideSelection(BOOL bHide, BOOL) {
  if (!TextEdit()) return;
  QPalette pal = TextEdit()->palette();
  const QPalette def = QApplication::palette(TextEdit());
  // The selection itself stays and GetSel still reports it; it is only painted in the colours of
  // ordinary text. Showing it again takes the colours from the application's palette.
  pal.setColor(QPalette::Highlight, bHide ? pal.color(QPalette::Base) : def.color(QPalette::Highlight));
  pal.setColor(QPalette::HighlightedText, bHide ? pal.color(QPalette::Text) : def.color(QPalette::HighlightedText));
  TextEdit()->setPalette(pal);
}

// ---- text

long CRichEditCtrl::GetTextLength() const { return TextEdit() ? D()->TextBytes() : 0; }

int CRichEditCtrl::GetTextRange(int nFirst, int nLast, CString& refString) const {
  refString.Empty();
  if (!TextEdit()) return 0;
  refString = FromQ(D()->TextOf(D()->ToDoc(nFirst), D()->ToDoc(nLast)));
  return refString.GetLength();
}

// A line here is a paragraph of the document; a long one that wraps on screen still counts as one.
// A negative index asks for the line where the selection starts.
long CRichEditCtrl::LineFromChar(long nIndex) const {
  if (!TextEdit()) return 0;
  const int pos = nIndex < 0 ? TextEdit()->textCursor().selectionStart() : D()->ToDoc(nIndex);
  return D()->Doc()->findBlock(pos).blockNumber();
}

int CRichEditCtrl::LineIndex(int nLine) const {
  if (!TextEdit()) return -1;
  if (nLine < 0) nLine = static_cast<int>(LineFromChar(-1));
  const QTextBlock b = D()->Doc()->findBlockByNumber(nLine);
  // A line past the last one gives -1, which a caller must tell apart from the offset 0 of the
  // first line.
  if (!b.isValid()) return -1;
  return D()->ToBytes(b.position());
}

int CRichEditCtrl::LineLength(int nLine) const {
  if (!TextEdit()) return 0;
  const QTextBlock b = D()->Doc()->findBlockByNumber(nLine < 0 ? static_cast<int>(LineFromChar(-1)) : nLine);
  if (!b.isValid()) return 0;
  // A block's length includes its separator, hence the 1 taken off. A line of "a" and one two-byte
  // character gives 3, without its break.
  return D()->ToBytes(b.position() + b.length() - 1) - D()->ToBytes(b.position());
}

int CRichEditCtrl::GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const {
  if (!TextEdit() || !lpszBuffer || nMaxLength <= 0) return 0;
  const QTextBlock b = D()->Doc()->findBlockByNumber(nIndex);
  if (!b.isValid()) return 0;
  const CString line = FromQ(D()->TextOf(b.position(), b.position() + b.length() - 1));
  const int n = std::min(line.GetLength(), nMaxLength);
  // Copies the bytes without a terminator, so the caller must add one at the returned length and
  // leave a byte for it when giving nMaxLength.
  std::memcpy(lpszBuffer, static_cast<LPCTSTR>(line), static_cast<size_t>(n));
  return n;
}

int CRichEditCtrl::GetLineCount() const { return TextEdit() ? D()->Doc()->blockCount() : 0; }

void CRichEditCtrl::Clear() {
  if (!TextEdit() || TextEdit()->isReadOnly()) return;
  QTextCursor c = TextEdit()->textCursor();
  c.removeSelectedText();
  TextEdit()->setTextCursor(c);
}

void CRichEditCtrl::Cut() {
  if (TextEdit() && !TextEdit()->isReadOnly()) TextEdit()->cut();
}
void CRichEditCtrl::Copy() {
  if (TextEdit()) TextEdit()->copy();
}
// The default refuses the picture, and insertFromMimeData then embeds it. A derived control that
// returns TRUE has dealt with it itself.
BOOL CRichEditCtrl::OnPastePicture(HBITMAP) { return FALSE; }

void CRichEditCtrl::Paste() {
  // Arrives in insertFromMimeData, where the limit and the read-only state are checked.
  if (TextEdit()) TextEdit()->paste();
}
BOOL CRichEditCtrl::CanPaste(UINT nFormat) const {
  if (!TextEdit() || TextEdit()->isReadOnly()) return FALSE;
  const QMimeData* m = QApplication::clipboard()->mimeData();
  if (!m) return FALSE;
  switch (nFormat) {
    // Format 0 asks whether there is anything at all the control could paste.
    case 0:
      return m->hasText() || m->hasImage() || m->hasFormat(QLatin1String(kFragmentMime));
    case CF_TEXT:
      return m->hasText();
    case CF_BITMAP:
    case CF_DIB:
      return m->hasImage();
    default:
      return FALSE;
  }
}
BOOL CRichEditCtrl::Undo() {
  if (!TextEdit() || !D()->Doc()->isUndoAvailable()) return FALSE;
  TextEdit()->undo();
  return TRUE;
}

// ---- limits, state, colours

void CRichEditCtrl::LimitText(long nChars) {
  Impl* d = D();
  if (!d) return;
  // Zero or less stands for 65536 and not for an unlimited text. Text already longer than the new
  // limit is not cut; it only leaves no room.
  d->limit = nChars <= 0 ? 65536 : nChars;
  d->limitExplicit = true;
}

long CRichEditCtrl::GetLimitText() const { return D() ? D()->limit : kDefaultLimit; }

BOOL CRichEditCtrl::SetReadOnly(BOOL bReadOnly) {
  if (!TextEdit()) return FALSE;
  TextEdit()->setReadOnly(bReadOnly);
  // The style bits are changed along with the widget, so code that reads the window style sees the
  // same state.
  ModifyStyle(bReadOnly ? 0 : ES_READONLY, bReadOnly ? ES_READONLY : 0);
  return TRUE;
}

COLORREF CRichEditCtrl::SetBackgroundColor(BOOL bSysColor, COLORREF cr) {
  Impl* d = D();
  if (!d) return kSysWindowColor;
  const COLORREF old = d->background;
  d->background = bSysColor ? kSysWindowColor : cr;
  if (QTextEdit* te = TextEdit()) {
    QPalette pal = te->palette();
    pal.setColor(QPalette::Base, ColorOf(D()->background));
    te->setPalette(pal);
    te->viewport()->update();
  }
  return old;
}

// Returns the old mask, so a caller can silence the control during a change and put the mask back
// afterwards.
DWORD CRichEditCtrl::SetEventMask(DWORD dwEventMask) {
  Impl* d = D();
  if (!d) return 0;
  const DWORD old = d->eventMask;
  d->eventMask = dwEventMask;
  return old;
}

BOOL CRichEditCtrl::SetAutoURLDetect(BOOL bEnable) {
  Impl* d = D();
  if (!d) return FALSE;
  d->autoUrl = bEnable ? TRUE : FALSE;
  // Text that is already there is painted again, since the highlighter otherwise runs only for
  // paragraphs that change.
  d->highlighter->rehighlight();
  return TRUE;
}

// ---- character formats

namespace {

// The attributes `cf` names, as a format to merge.
QTextCharFormat DeltaOf(const CHARFORMAT2& cf, bool two) {
  QTextCharFormat f;
  // An attribute whose mask bit is missing is not set in the result at all, so merging it leaves
  // that attribute of the text alone.
  const DWORD m = cf.dwMask;
  if (m & CFM_BOLD) f.setFontWeight((cf.dwEffects & CFE_BOLD) ? QFont::Bold : QFont::Normal);
  if (m & CFM_ITALIC) f.setFontItalic(cf.dwEffects & CFE_ITALIC);
  if (m & CFM_UNDERLINE) f.setFontUnderline(cf.dwEffects & CFE_UNDERLINE);
  if (m & CFM_STRIKEOUT) f.setFontStrikeOut(cf.dwEffects & CFE_STRIKEOUT);
  if (m & CFM_PROTECTED) f.setProperty(kProtected, (cf.dwEffects & CFE_PROTECTED) != 0);
  if (m & CFM_LINK) f.setProperty(kLink, (cf.dwEffects & CFE_LINK) != 0);
  // Heights come in twentieths of a point: 210 is 10.5 points. A height of zero or less is
  // ignored.
  if ((m & CFM_SIZE) && cf.yHeight > 0) f.setFontPointSize(cf.yHeight / 20.0);
  if (m & CFM_OFFSET) f.setProperty(kOffset, static_cast<int>(cf.yOffset));
  if (m & CFM_FACE) {
    // One byte longer than the field and zeroed, so the name is terminated even when it fills the
    // whole field.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, cf.szFaceName, LF_FACESIZE);
    if (face[0]) f.setFontFamilies(QStringList{ToQ(face)});
    f.setProperty(kPitch, static_cast<int>(cf.bPitchAndFamily));
  }
  if (m & CFM_CHARSET) f.setProperty(kCharSet, static_cast<int>(cf.bCharSet));
  if (m & CFM_COLOR) {
    if (cf.dwEffects & CFE_AUTOCOLOR) {
      // Automatic text gets a real colour as well, because a merge can set a property but not take
      // one away; the mark beside it tells the two apart.
      f.setForeground(ColorOf(kSysTextColor));
      f.setProperty(kAutoColor, true);
    } else {
      f.setForeground(ColorOf(cf.crTextColor));
      f.setProperty(kAutoColor, false);
    }
  }
  // A structure of the older, shorter kind has no back colour to read.
  if (two && (m & CFM_BACKCOLOR)) {
    if (cf.dwEffects & CFE_AUTOBACKCOLOR) {
      // An empty brush is itself a value, so the merge replaces a back colour set before.
      f.setBackground(Qt::NoBrush);
    } else {
      f.setBackground(ColorOf(cf.crBackColor));
    }
  }
  return f;
}

// The full format of `f` over the document's font.
CHARFORMAT2 FormatOf(const QTextCharFormat& f, const QFont& base, bool two) {
  CHARFORMAT2 cf;
  // Every attribute counts as known for a single format; Narrow takes bits away when several runs
  // disagree.
  cf.dwMask = CFM_ALL | (two ? CFM_BACKCOLOR : 0);
  // Attributes the text does not set come from the document's font, so the caller sees what is
  // displayed.
  const QFont font = f.font().resolve(base);
  if (font.bold()) cf.dwEffects |= CFE_BOLD;
  if (font.italic()) cf.dwEffects |= CFE_ITALIC;
  if (font.underline()) cf.dwEffects |= CFE_UNDERLINE;
  if (font.strikeOut()) cf.dwEffects |= CFE_STRIKEOUT;
  if (f.property(kProtected).toBool()) cf.dwEffects |= CFE_PROTECTED;
  if (f.property(kLink).toBool()) cf.dwEffects |= CFE_LINK;
  const double pt = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : base.pointSizeF();
  // Rounded to the nearest twentieth: 10.5 points give 210 again, so a height survives being set
  // and read.
  cf.yHeight = static_cast<LONG>(pt * 20 + 0.5);
  cf.yOffset = f.property(kOffset).toInt();
  QStringList families = f.fontFamilies().toStringList();
  const QString face = families.isEmpty() ? base.family() : families.first();
  const std::string g = plat::QStringToGbk(face);
  // At most one byte less than the field is copied, which leaves the last one for the terminator.
  std::memcpy(cf.szFaceName, g.data(), std::min<size_t>(g.size(), LF_FACESIZE - 1));
  cf.bPitchAndFamily = static_cast<BYTE>(f.property(kPitch).toInt());
  cf.bCharSet = f.hasProperty(kCharSet) ? static_cast<BYTE>(f.property(kCharSet).toInt()) : 134;  // GB2312
  if (!f.hasProperty(QTextFormat::ForegroundBrush) || f.property(kAutoColor).toBool()) {
    cf.dwEffects |= CFE_AUTOCOLOR;
    cf.crTextColor = kSysTextColor;
  } else {
    cf.crTextColor = RefOf(f.foreground().color());
  }
  if (two) {
    if (f.background().style() == Qt::NoBrush) {
      cf.dwEffects |= CFE_AUTOBACKCOLOR;
    } else {
      cf.crBackColor = RefOf(f.background().color());
    }
  }
  return cf;
}

// Clears the mask bits of the attributes in which `b` differs from `a`.
void Narrow(CHARFORMAT2& a, const CHARFORMAT2& b) {
  // Each of these mask bits has the same value as its effect bit, so one constant can test
  // dwEffects and clear dwMask. With one bold and one plain run CFM_BOLD goes, and the caller
  // knows the selection is mixed.
  const DWORD effects[] = {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_PROTECTED, CFM_LINK};
  for (DWORD e : effects)
    if ((a.dwEffects & e) != (b.dwEffects & e)) a.dwMask &= ~e;
  if (a.yHeight != b.yHeight) a.dwMask &= ~CFM_SIZE;
  if (a.yOffset != b.yOffset) a.dwMask &= ~CFM_OFFSET;
  if (std::strncmp(a.szFaceName, b.szFaceName, LF_FACESIZE) != 0) a.dwMask &= ~CFM_FACE;
  if (a.bCharSet != b.bCharSet) a.dwMask &= ~CFM_CHARSET;
  if (a.crTextColor != b.crTextColor || (a.dwEffects & CFE_AUTOCOLOR) != (b.dwEffects & CFE_AUTOCOLOR))
    a.dwMask &= ~CFM_COLOR;
  if (a.crBackColor != b.crBackColor) a.dwMask &= ~CFM_BACKCOLOR;
}

// Copies the fields one by one because the older structure is shorter. Its cbSize is not written,
// and the mask and effects of the back colour are taken out.
void CopyOut(const CHARFORMAT2& full, CHARFORMAT& cf) {
  cf.dwMask = full.dwMask & CFM_ALL;
  cf.dwEffects = full.dwEffects & ~static_cast<DWORD>(CFE_AUTOBACKCOLOR);
  cf.yHeight = full.yHeight;
  cf.yOffset = full.yOffset;
  cf.crTextColor = full.crTextColor;
  cf.bCharSet = full.bCharSet;
  cf.bPitchAndFamily = full.bPitchAndFamily;
  std::memcpy(cf.szFaceName, full.szFaceName, LF_FACESIZE);
}

CHARFORMAT2 Widen(const CHARFORMAT& cf) {
  CHARFORMAT2 two;
  // The back colour bit is cleared, since the older structure has no value for it; DeltaOf then
  // leaves the text's back colour as it is.
  two.dwMask = cf.dwMask & ~static_cast<DWORD>(CFM_BACKCOLOR);
  two.dwEffects = cf.dwEffects;
  two.yHeight = cf.yHeight;
  two.yOffset = cf.yOffset;
  two.crTextColor = cf.crTextColor;
  two.bCharSet = cf.bCharSet;
  two.bPitchAndFamily = cf.bPitchAndFamily;
  std::memcpy(two.szFaceName, cf.szFaceName, LF_FACESIZE);
  return two;
}

}  // namespace

// Gives the default format, the format at the caret, or what all runs of the selection have in
// common. In the last case the fields come from the first run, and only those whose mask bit is
// still set hold for the whole selection.
DWORD CRichEditCtrl::GetCharFormat(bool selection, CHARFORMAT2& out) const {
  QTextEdit* te = TextEdit();
  const QFont base = te ? D()->Doc()->defaultFont() : QFont();
  if (!te) {
    out = FormatOf(QTextCharFormat(), base, true);
    return out.dwMask;
  }
  if (!selection) {
    out = FormatOf(D()->defaultFormat, base, true);
    return out.dwMask;
  }
  const QTextCursor c = te->textCursor();
  if (!c.hasSelection()) {
    out = FormatOf(te->currentCharFormat(), base, true);
    return out.dwMask;
  }
  // Fragment by fragment: each is a run of one format.
  bool first = true;
  const int from = c.selectionStart(), to = c.selectionEnd();
  for (QTextBlock b = D()->Doc()->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      // Skips runs that only touch the selection. For a selection from 5 to 9, a run of 3
      // characters at 2 ends at 5 and is outside.
      if (!frag.isValid() || frag.position() + frag.length() <= from || frag.position() >= to) continue;
      if (frag.charFormat().isImageFormat()) continue;  // pictures have no text format
      const CHARFORMAT2 f = FormatOf(frag.charFormat(), base, true);
      if (first) {
        out = f;
        first = false;
      } else {
        Narrow(out, f);
      }
    }
  }
  // A selection of nothing but pictures or breaks has no run of text; the format for typing stands
  // in.
  if (first) out = FormatOf(te->currentCharFormat(), base, true);
  return out.dwMask;
}

BOOL CRichEditCtrl::SetCharFormat(DWORD scope, const CHARFORMAT2& cf) {
  QTextEdit* te = TextEdit();
  if (!te) return FALSE;
  // The size the caller filled in tells which of the two structures it has.
  const bool two = cf.cbSize >= sizeof(CHARFORMAT2);
  const QTextCharFormat delta = DeltaOf(cf, two);
  if (scope & SCF_ALL) {
    QTextCursor all(D()->Doc());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(delta);
    // The merge over the whole document does not reach the caret's own format, which the next
    // typed character uses.
    te->mergeCurrentCharFormat(delta);
  } else if (scope & (SCF_SELECTION | SCF_WORD)) {
    // Applies to the selection or, when there is none, to what is typed next. SCF_WORD is treated
    // in the same way and does not look for the word around the caret.
    te->mergeCurrentCharFormat(delta);
  } else {
    // The default format: new text and all text take it.
    D()->defaultFormat.merge(delta);
    QTextCursor all(D()->Doc());
    all.select(QTextCursor::Document);
    if (all.hasSelection()) all.mergeCharFormat(delta);
    // The paragraphs' ends keep it too: a caret in an empty paragraph (the
    // box emptied, the caret moved) types in it, as on the desktop.
    all.mergeBlockCharFormat(delta);
    te->mergeCurrentCharFormat(delta);
  }
  return TRUE;
}

// The overloads for the older structure go through the newer one, so the rules for reading and
// setting exist only once.
DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT& cf) const {
  CHARFORMAT2 two;
  GetCharFormat(false, two);
  CopyOut(two, cf);
  return cf.dwMask;
}
DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT2& cf) const { return GetCharFormat(false, cf); }
DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT& cf) const {
  CHARFORMAT2 two;
  GetCharFormat(true, two);
  CopyOut(two, cf);
  return cf.dwMask;
}
DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT2& cf) const { return GetCharFormat(true, cf); }
BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT& cf) { return SetCharFormat(SCF_DEFAULT, Widen(cf)); }
BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT2& cf) { return SetCharFormat(SCF_DEFAULT, cf); }
BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT& cf) { return SetCharFormat(SCF_SELECTION, Widen(cf)); }
BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT2& cf) { return SetCharFormat(SCF_SELECTION, cf); }
BOOL CRichEditCtrl::SetWordCharFormat(CHARFORMAT& cf) { return SetCharFormat(SCF_SELECTION | SCF_WORD, Widen(cf)); }

// ---- paragraphs

namespace {
WORD AlignOf(Qt::Alignment a) {
  if (a & Qt::AlignHCenter) return PFA_CENTER;
  if (a & Qt::AlignRight) return PFA_RIGHT;
  if (a & Qt::AlignJustify) return PFA_JUSTIFY;
  // Left is the answer for any other alignment, including a paragraph that has none set.
  return PFA_LEFT;
}
}  // namespace

DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT& pf) const {
  pf.dwMask = 0;
  if (!TextEdit()) return 0;
  const QTextCursor c = TextEdit()->textCursor();
  QTextBlock b = D()->Doc()->findBlock(c.selectionStart());
  const QTextBlock last = D()->Doc()->findBlock(c.selectionEnd());
  pf.wAlignment = AlignOf(b.blockFormat().alignment());
  pf.dwMask = PFM_ALIGNMENT;
  // When the paragraphs differ only the mask bit goes; wAlignment still holds the value of the
  // first one, so callers must look at the mask.
  for (; b.isValid() && b.blockNumber() <= last.blockNumber(); b = b.next())
    if (AlignOf(b.blockFormat().alignment()) != pf.wAlignment) pf.dwMask &= ~static_cast<DWORD>(PFM_ALIGNMENT);
  return pf.dwMask;
}

BOOL CRichEditCtrl::SetParaFormat(PARAFORMAT& pf) {
  if (!TextEdit()) return FALSE;
  // Alignment is the only attribute handled. A request without it succeeds and changes nothing.
  if (!(pf.dwMask & PFM_ALIGNMENT)) return TRUE;
  Qt::Alignment a = Qt::AlignLeft;
  switch (pf.wAlignment) {
    case PFA_LEFT:
      a = Qt::AlignLeft;
      break;
    case PFA_RIGHT:
      a = Qt::AlignRight;
      break;
    case PFA_CENTER:
      a = Qt::AlignHCenter;
      break;
    case PFA_JUSTIFY:
      a = Qt::AlignJustify;
      break;
    default:
      return FALSE;
  }
  QTextBlockFormat bf;
  bf.setAlignment(a);
  QTextCursor c = TextEdit()->textCursor();
  // A merge into every paragraph the selection touches; their other settings stay as they are.
  c.mergeBlockFormat(bf);
  return TRUE;
}

// ---- pictures

BOOL CRichEditCtrl::InsertPicture(HBITMAP hBitmap, DWORD dwUser) {
  return hBitmap ? InsertPicture(hBitmap->image, dwUser) : FALSE;
}

BOOL CRichEditCtrl::InsertPicture(const QImage& image, DWORD dwUser) {
  if (!D()) return FALSE;
  IOleObject* p = IOleObject::CreateStatic(image);
  if (!p) return FALSE;
  REOBJECT re;
  re.cp = REO_CP_SELECTION;
  re.poleobj = p;
  re.dwUser = dwUser;
  const HRESULT hr = D()->ole->InsertObject(&re);
  // On success the control holds its own reference and the picture lives on; on failure this was
  // the last one and the picture is destroyed.
  p->Release();
  return SUCCEEDED(hr);
}

BOOL CRichEditCtrl::InsertPictureFile(LPCTSTR path, DWORD dwUser) {
  if (!D()) return FALSE;
  IOleObject* p = IOleObject::CreateFromFile(path);
  if (!p) return FALSE;
  REOBJECT re;
  re.cp = REO_CP_SELECTION;
  re.poleobj = p;
  re.dwUser = dwUser;
  const HRESULT hr = D()->ole->InsertObject(&re);
  p->Release();
  return SUCCEEDED(hr);
}

// ---- streams

namespace {

// Reads the whole stream; false when the callback reported an error.
bool ReadStream(EDITSTREAM& es, QByteArray& out) {
  if (!es.pfnCallback) return false;
  BYTE buf[4096];
  while (true) {
    LONG got = 0;
    const DWORD err = es.pfnCallback(es.dwCookie, buf, sizeof(buf), &got);
    if (err != 0) {
      // The code of the callback is passed on in es, and the false result keeps StreamIn from
      // touching the text.
      es.dwError = err;
      return false;
    }
    if (got <= 0) return true;
    // Bounded by the buffer, in case the callback reports more bytes than it was offered.
    out.append(reinterpret_cast<const char*>(buf), std::min<LONG>(got, sizeof(buf)));
  }
}

long WriteStream(EDITSTREAM& es, const QByteArray& data) {
  if (!es.pfnCallback) return 0;
  long written = 0;
  while (written < data.size()) {
    const LONG chunk = static_cast<LONG>(std::min<qsizetype>(4096, data.size() - written));
    // The callback takes a buffer it may write to, so it gets a copy of the piece and not the data
    // itself.
    std::vector<BYTE> buf(reinterpret_cast<const BYTE*>(data.constData()) + written,
                          reinterpret_cast<const BYTE*>(data.constData()) + written + chunk);
    LONG took = 0;
    const DWORD err = es.pfnCallback(es.dwCookie, buf.data(), chunk, &took);
    if (err != 0) {
      es.dwError = err;
      break;
    }
    if (took <= 0) break;
    // Goes on from what was really taken: if 1000 of 4096 bytes were accepted, the next piece
    // starts at 1000. A callback that takes nothing ends the stream, and the return value tells
    // how far it got.
    written += std::min(took, chunk);
  }
  return written;
}

}  // namespace

// ---- rich text streams
//
// The control's rich text is a small subset of RTF: fonts, colours, bold,
// italic, underline, strike-out, size, paragraph alignment, and pictures as
// PNG (\pict\pngblip) with the user value in a {\*\reuser N} group and an
// animated GIF's file bytes in a {\*\regif ...} group, which other readers
// skip. Text bytes outside ASCII are written as \'hh of the GBK text.

namespace plat::ui::detail {

namespace {

// Works byte by byte on the GBK text: the bytes D6 D0 become \'d6\'d0. The second byte of a
// character can equal a backslash or a brace; it is escaped like one, and ReadRtf puts the same
// byte back.
void AppendEscaped(QByteArray& out, const QString& text) {
  const std::string g = plat::QStringToGbk(text);
  for (char ch : g) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '\\' || b == '{' || b == '}') {
      out += '\\';
      out += ch;
    } else if (b == '\t') {
      out += "\\tab ";
    } else if (b >= 0x80 || b < 0x20) {
      out += "\\'";
      out += QByteArray::number(b, 16).rightJustified(2, '0');
    } else {
      out += ch;
    }
  }
}

}  // namespace

// Writes the body first and the header last, because the font and colour tables are only complete
// once all the runs have been seen. The range is in document positions.
QByteArray WriteRtf(CRichEditCtrl::Impl* d, int from, int to) {
  QTextDocument* doc = d->Doc();
  const QFont base = doc->defaultFont();
  QStringList fonts;
  std::vector<COLORREF> colours;
  QByteArray body;
  auto fontIndex = [&fonts](const QString& face) {
    qsizetype i = fonts.indexOf(face);
    if (i < 0) {
      fonts.append(face);
      i = fonts.size() - 1;
    }
    return static_cast<int>(i);
  };
  auto colourIndex = [&colours](COLORREF c) {
    auto it = std::find(colours.begin(), colours.end(), c);
    if (it == colours.end()) {
      colours.push_back(c);
      return static_cast<int>(colours.size());
    }
    // Counted from 1, since entry 0 of the written table is the empty one for the automatic
    // colour: the first colour found is \cf1.
    return static_cast<int>(it - colours.begin()) + 1;
  };
  bool firstBlock = true;
  for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
    // The break goes before each further paragraph and not after each one, so the text does not
    // gain an empty paragraph when it is read back.
    if (!firstBlock) body += "\\par\r\n";
    firstBlock = false;
    switch (AlignOf(b.blockFormat().alignment())) {
      case PFA_CENTER:
        body += "\\pard\\qc ";
        break;
      case PFA_RIGHT:
        body += "\\pard\\qr ";
        break;
      case PFA_JUSTIFY:
        body += "\\pard\\qj ";
        break;
      default:
        body += "\\pard ";
        break;
    }
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid()) continue;
      // Cuts the run to the wanted range; a run outside of it comes out empty and is skipped.
      const int fs = std::max(from, frag.position());
      const int fe = std::min(to, frag.position() + frag.length());
      if (fs >= fe) continue;
      const QTextCharFormat f = frag.charFormat();
      if (f.isImageFormat() && f.hasProperty(kObjectId)) {
        IOleObject* p = d->PictureOf(f.property(kObjectId).toULongLong());
        for (int k = fs; k < fe; ++k) {
          // A picture that cannot be found keeps its place as a blank, as it does in the plain
          // text.
          if (!p) {
            body += ' ';
            continue;
          }
          QByteArray png;
          QBuffer buf(&png);
          buf.open(QIODevice::WriteOnly);
          p->GetFrame(0).save(&buf, "PNG");
          const QSize sz = p->GetSize();
          // The goal sizes are in twips, 15 to a pixel at 96 pixels per inch: 100 pixels give
          // 1500. The user value and the animation stand in groups of their own before the PNG
          // data.
          body += "{\\pict\\pngblip\\picw" + QByteArray::number(sz.width()) + "\\pich" + QByteArray::number(sz.height()) +
                  "\\picwgoal" + QByteArray::number(sz.width() * 15) + "\\pichgoal" +
                  QByteArray::number(sz.height() * 15) + "{\\*\\reuser " +
                  QByteArray::number(f.property(kUserValue).toUInt()) + "}";
          if (!p->GetAnimationBytes().isEmpty()) body += "{\\*\\regif " + p->GetAnimationBytes().toHex() + "}";
          body += "\r\n" + png.toHex() + "}";
        }
        continue;
      }
      const CHARFORMAT2 cf = FormatOf(f, base, false);
      char face[LF_FACESIZE + 1] = {};
      std::memcpy(face, cf.szFaceName, LF_FACESIZE);
      // \plain clears the attributes of the run before, so each run names only its own. The height
      // goes from twentieths to half points: 210 gives \fs21.
      body += "\\plain\\f" + QByteArray::number(fontIndex(ToQ(face))) + "\\fs" + QByteArray::number(cf.yHeight / 10);
      if (!(cf.dwEffects & CFE_AUTOCOLOR)) body += "\\cf" + QByteArray::number(colourIndex(cf.crTextColor));
      if (cf.dwEffects & CFE_BOLD) body += "\\b";
      if (cf.dwEffects & CFE_ITALIC) body += "\\i";
      if (cf.dwEffects & CFE_UNDERLINE) body += "\\ul";
      if (cf.dwEffects & CFE_STRIKEOUT) body += "\\strike";
      // Ends the last control word; a reader swallows this one blank, and the run's own text
      // follows.
      body += ' ';
      AppendEscaped(body, frag.text().mid(fs - frag.position(), fe - fs));
    }
  }
  QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl";
  // The header names font 0 as the default, so the table needs an entry even when no text was
  // written.
  if (fonts.isEmpty()) fonts.append(base.family());
  for (qsizetype i = 0; i < fonts.size(); ++i) {
    out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset134 ";
    AppendEscaped(out, fonts[i]);
    out += ";}";
  }
  out += "}{\\colortbl ;";
  for (COLORREF c : colours)
    out += "\\red" + QByteArray::number(GetRValue(c)) + "\\green" + QByteArray::number(GetGValue(c)) + "\\blue" +
           QByteArray::number(GetBValue(c)) + ";";
  out += "}\r\n" + body + "}";
  return out;
}

namespace {

// Where the characters of the present group go. Skip swallows a whole group that the control has
// no use for.
enum class Dest { Text, Skip, FontTable, ColourTable, Picture, User, Gif };

// The settings in force inside one pair of braces; an opening brace copies them and the closing
// one brings the outer ones back. A font of -1, a size of 0 and colour 0 mean the control's
// default format.
struct RtfState {
  Dest dest = Dest::Text;
  int font = -1;
  int halfPoints = 0;
  int colour = 0;
  bool bold = false, italic = false, underline = false, strike = false;
  int uc = 1;
};

}  // namespace

// Inserts at the cursor while it parses, in a single pass. Text bytes are collected in pending and
// go in together, since one GBK character may come as two separate \'hh. Words and groups it does
// not know are passed over, and it returns true for any input.
bool ReadRtf(CRichEditCtrl::Impl* d, QTextCursor& c, const QByteArray& rtf) {
  std::vector<RtfState> stack(1);
  std::map<int, QByteArray> fonts;
  std::vector<QColor> colours;  // index 0: automatic
  int fontNo = 0;
  QByteArray fontName;
  int red = 0, green = 0, blue = 0;
  QByteArray pending;  // GBK text bytes not yet inserted
  QByteArray pictHex, gifHex;
  DWORD pictUser = 0;
  int skipChars = 0;
  const QTextCharFormat base = d->defaultFormat;

  auto formatOf = [&](const RtfState& s) {
    QTextCharFormat f = base;
    if (s.font >= 0 && fonts.count(s.font)) f.setFontFamilies(QStringList{ToQ(fonts[s.font].constData())});
    if (s.halfPoints > 0) f.setFontPointSize(s.halfPoints / 2.0);
    // An index beyond the table leaves the default colour in place.
    if (s.colour > 0 && s.colour < static_cast<int>(colours.size())) {
      f.setForeground(colours[static_cast<size_t>(s.colour)]);
      f.setProperty(kAutoColor, false);
    }
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setFontStrikeOut(s.strike);
    return f;
  };
  // Has to run before anything that changes the format, the paragraph or the group, because the
  // bytes collected so far belong to the settings in force until then.
  auto flush = [&] {
    if (pending.isEmpty()) return;
    c.insertText(ToQ(pending.constData()), formatOf(stack.back()));
    pending.clear();
  };
  auto text = [&](char ch) {
    // Replacement characters are counted here, so a plain one and one written as \'hh both count
    // as one.
    if (skipChars > 0) {
      --skipChars;
      return;
    }
    switch (stack.back().dest) {
      case Dest::Text:
        pending += ch;
        break;
      case Dest::FontTable:
        if (ch == ';') {
          fonts[fontNo] = fontName.trimmed();
          fontName.clear();
        } else {
          fontName += ch;
        }
        break;
      case Dest::ColourTable:
        if (ch == ';') {
          // The first entry only holds the place of the automatic colour; it is never used as a
          // colour, since formatOf takes indexes above 0.
          colours.push_back(colours.empty() ? QColor() : QColor(red, green, blue));
          red = green = blue = 0;
        }
        break;
      case Dest::Picture:
        if (std::isxdigit(static_cast<unsigned char>(ch))) pictHex += ch;
        break;
      case Dest::Gif:
        if (std::isxdigit(static_cast<unsigned char>(ch))) gifHex += ch;
        break;
      case Dest::User:
        // The value follows a blank, as in \reuser 5, so it arrives here as text and not as the
        // parameter of the word.
        if (ch >= '0' && ch <= '9') pictUser = pictUser * 10 + static_cast<DWORD>(ch - '0');
        break;
      case Dest::Skip:
        break;
    }
  };

  const qsizetype n = rtf.size();
  qsizetype i = 0;
  bool starred = false;
  while (i < n) {
    const char ch = rtf[i];
    if (ch == '{') {
      flush();
      // A copy of the settings: changes inside the braces stay inside them.
      stack.push_back(stack.back());
      ++i;
      continue;
    }
    if (ch == '}') {
      flush();
      const RtfState closing = stack.back();
      // The outermost entry stays even when there are more closing braces than opening ones, so
      // stack.back() can be used throughout.
      if (stack.size() > 1) stack.pop_back();
      // Only the brace that closes the picture itself counts. A group nested in it inherits the
      // destination, and its end must not embed a picture that is only half read.
      if (closing.dest == Dest::Picture && stack.back().dest != Dest::Picture) {
        IOleObject* p = nullptr;
        // The animation is tried first, and the still picture stands in when there is none or it
        // cannot be read. If neither gives an image nothing is inserted.
        if (!gifHex.isEmpty()) p = IOleObject::CreateFromBytes(QByteArray::fromHex(gifHex));
        if (!p) p = IOleObject::CreateStatic(QImage::fromData(QByteArray::fromHex(pictHex)));
        if (p) {
          d->InsertObjectAt(c, p, pictUser);
          p->Release();
        }
        pictHex.clear();
        gifHex.clear();
        pictUser = 0;
      }
      ++i;
      continue;
    }
    // Line ends in the source are only layout; breaks in the text are written as \par.
    if (ch == '\r' || ch == '\n') {
      ++i;
      continue;
    }
    if (ch != '\\') {
      text(ch);
      ++i;
      continue;
    }
    // A control word or symbol.
    ++i;
    if (i >= n) break;
    const char s = rtf[i];
    if (s == '\\' || s == '{' || s == '}') {
      text(s);
      ++i;
      continue;
    }
    if (s == '\'') {
      // Needs two hex digits after the quote; digits that cannot be read add nothing, and the
      // three characters are passed over either way.
      if (i + 2 < n) {
        bool ok = false;
        const int v = rtf.mid(i + 1, 2).toInt(&ok, 16);
        if (ok) text(static_cast<char>(v));
      }
      i += 3;
      continue;
    }
    if (s == '*') {
      // Marks the next control word as one that a reader may skip if it does not know it.
      starred = true;
      ++i;
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(s))) {
      ++i;  // other symbols (\~, \-, \_) are left out
      continue;
    }
    // Splits a word from its number: \fs21 gives "fs" and 21. A single blank after it belongs to
    // the word and is dropped; a second one would be text.
    qsizetype j = i;
    while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
    const QByteArray word = rtf.mid(i, j - i);
    bool hasParam = false;
    int param = 0;
    qsizetype k = j;
    if (k < n && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k])))) {
      const qsizetype ps = k;
      ++k;
      while (k < n && std::isdigit(static_cast<unsigned char>(rtf[k]))) ++k;
      param = rtf.mid(ps, k - ps).toInt();
      hasParam = true;
    }
    if (k < n && rtf[k] == ' ') ++k;
    i = k;
    RtfState& st = stack.back();
    const bool wasStarred = starred;
    starred = false;
    if (st.dest == Dest::Skip) continue;
    if (word == "fonttbl") {
      st.dest = Dest::FontTable;
    } else if (word == "colortbl") {
      st.dest = Dest::ColourTable;
    } else if (word == "pict") {
      flush();
      st.dest = Dest::Picture;
    } else if (word == "reuser") {
      // The control's own two groups are starred and must be tested before the rule that skips
      // starred words, or they would be lost when reading back.
      st.dest = Dest::User;
      pictUser = 0;
    } else if (word == "regif") {
      st.dest = Dest::Gif;
    } else if (wasStarred || word == "stylesheet" || word == "info" || word == "header" || word == "footer" ||
               word == "nonshppict" || word == "object") {
      // Lasts until the group closes, since the state is restored there; words inside it are
      // ignored above.
      st.dest = Dest::Skip;
    } else if (st.dest == Dest::FontTable) {
      if (word == "f") fontNo = param;
    } else if (st.dest == Dest::ColourTable) {
      if (word == "red") red = param;
      if (word == "green") green = param;
      if (word == "blue") blue = param;
    } else if (st.dest == Dest::Text) {
      // \b switches on and \b0 off; the same holds for the other switches.
      const bool on = !hasParam || param != 0;
      if (word == "par" || word == "line") {
        flush();
        c.insertBlock();
      } else if (word == "tab") {
        text('\t');
      } else if (word == "u") {
        flush();
        // The number is a signed 16-bit value: -10179 stands for 65536 - 10179 = 55357, which is
        // 0xD83D.
        c.insertText(QString(QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param))), formatOf(st));
        skipChars = st.uc;
      } else if (word == "uc") {
        st.uc = param;
      } else if (word == "pard" || word == "ql" || word == "qc" || word == "qr" || word == "qj") {
        // Alignment belongs to the paragraph the cursor is in. \pard without a further word sets
        // it back to left.
        flush();
        QTextBlockFormat bf;
        bf.setAlignment(word == "qc"   ? Qt::AlignHCenter
                        : word == "qr" ? Qt::AlignRight
                        : word == "qj" ? Qt::AlignJustify
                                       : Qt::AlignLeft);
        c.mergeBlockFormat(bf);
      } else {
        // Words not listed below also come here; they only push the collected text out and change
        // nothing.
        flush();
        if (word == "plain") {
          st.font = -1;
          st.halfPoints = 0;
          st.colour = 0;
          st.bold = st.italic = st.underline = st.strike = false;
        } else if (word == "f") {
          st.font = param;
        } else if (word == "fs") {
          st.halfPoints = param;
        } else if (word == "cf") {
          st.colour = param;
        } else if (word == "b") {
          st.bold = on;
        } else if (word == "i") {
          st.italic = on;
        } else if (word == "ul") {
          st.underline = on;
        } else if (word == "ulnone") {
          st.underline = false;
        } else if (word == "strike") {
          st.strike = on;
        }
      }
    }
  }
  // The text may end without a closing brace, and what was collected last must still go in.
  flush();
  return true;
}

}  // namespace plat::ui::detail

long CRichEditCtrl::StreamIn(int nFormat, EDITSTREAM& es) {
  QTextEdit* te = TextEdit();
  es.dwError = 0;
  if (!te) return 0;
  QByteArray data;
  // Everything is read before the document is touched, so a failing callback leaves the text as it
  // was. The code is in es.dwError.
  if (!ReadStream(es, data)) return 0;
  if ((nFormat & SF_RTF) && (nFormat & SFF_SERVERTEXT)) {
    const std::string kept = plat::ui::FilterServerRtf(std::string(data.constData(), static_cast<size_t>(data.size())));
    data = QByteArray(kept.data(), static_cast<qsizetype>(kept.size()));
  }
  const long before = GetTextLength();
  QTextCursor c = te->textCursor();
  long replaced = 0;
  // Without SFF_SELECTION the stream replaces the whole text, otherwise only the selection. The
  // text limit is not applied to streams.
  if (!(nFormat & SFF_SELECTION)) {
    c.select(QTextCursor::Document);
    replaced = before;
  } else {
    replaced = D()->ToBytes(c.selectionEnd()) - D()->ToBytes(c.selectionStart());
  }
  c.beginEditBlock();
  c.removeSelectedText();
  if (!(nFormat & SFF_SELECTION)) c.setCharFormat(D()->defaultFormat);
  // Data that does not begin like RTF is inserted as plain text even when RTF was announced.
  if ((nFormat & SF_RTF) && data.startsWith("{\\rtf")) {
    plat::ui::detail::ReadRtf(D(), c, data);
  } else {
    QString t = ToQ(data.constData() ? std::string(data.constData(), static_cast<size_t>(data.size())).c_str() : "");
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    c.insertText(t);
  }
  c.endEditBlock();
  te->setTextCursor(c);
  // The bytes that came in: with 10 before, 4 of them replaced and 13 now, 13 - (10 - 4) = 7.
  return GetTextLength() - (before - replaced);
}

long CRichEditCtrl::StreamOut(int nFormat, EDITSTREAM& es) {
  QTextEdit* te = TextEdit();
  es.dwError = 0;
  if (!te) return 0;
  int from = 0, to = D()->DocEnd();
  if (nFormat & SFF_SELECTION) {
    const QTextCursor c = te->textCursor();
    from = c.selectionStart();
    to = c.selectionEnd();
  }
  QByteArray data;
  if (nFormat & SF_RTF) {
    data = plat::ui::detail::WriteRtf(D(), from, to);
  } else {
    const CString t = FromQ(D()->TextOf(from, to));
    data = QByteArray(static_cast<LPCTSTR>(t), t.GetLength());
  }
  // Returns the bytes the callback took, which are fewer than the data when it stopped early.
  return WriteStream(es, data);
}

// ---- messages

namespace {
// Whether the message being handled was made from a key the widget itself is
// about to act on (kits that mark such dispatches); then the widget types it.
template <class D>
bool MadeFromInput(const D* d) {
  // Decided at compile time, so this also builds where the dispatch has no such member; there the
  // message is handled as one the program sent.
  if constexpr (requires { d->fromInput; }) {
    return d->fromInput;
  } else {
    return false;
  }
}
}  // namespace

// Serves programs that drive the control with messages: most cases unpack the arguments and call
// the matching method, so both ways follow the same rules. Unknown messages go to the base class.
LRESULT CRichEditCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CHAR: {
      if (!TextEdit() || TextEdit()->isReadOnly()) return 0;
      // Without this test a typed key would appear twice, once from here and once from the widget.
      if (auto* dispatch = plat::ui::detail::Dispatch::Current();
          dispatch && dispatch->wnd == this && MadeFromInput(dispatch))
        return 0;
      if (wParam == VK_BACK) {
        QTextCursor c = TextEdit()->textCursor();
        c.deletePreviousChar();
        TextEdit()->setTextCursor(c);
      } else if (wParam == VK_RETURN) {
        if (!D()->Fit(QStringLiteral("\n"), true).isEmpty()) ReplaceSel("\r\n");
      } else if (wParam >= 0x20 && wParam < 0x7F) {
        const char s[2] = {static_cast<char>(wParam), '\0'};
        if (!D()->Fit(QString(QLatin1Char(s[0])), true).isEmpty()) ReplaceSel(s);
        else NotifyParentCommand(EN_MAXTEXT);
      }
      return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      QTextEdit* te = TextEdit();
      if (!te) return 0;
      QScrollBar* bar = message == WM_VSCROLL ? te->verticalScrollBar() : te->horizontalScrollBar();
      // Requests not listed, such as dragging the thumb, change nothing.
      switch (LOWORD(wParam)) {
        case SB_LINEUP:
          bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
          break;
        case SB_LINEDOWN:
          bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
          break;
        case SB_PAGEUP:
          bar->triggerAction(QAbstractSlider::SliderPageStepSub);
          break;
        case SB_PAGEDOWN:
          bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
          break;
        case SB_TOP:
          bar->setValue(bar->minimum());
          break;
        case SB_BOTTOM:
          bar->setValue(bar->maximum());
          break;
        default:
          break;
      }
      return 0;
    }
    case WM_CUT:
      Cut();
      return 0;
    case WM_COPY:
      Copy();
      return 0;
    case WM_PASTE:
      Paste();
      return 0;
    case WM_CLEAR:
      Clear();
      return 0;
    case WM_UNDO:
    case EM_UNDO:
      return Undo();
    case EM_CANUNDO:
      return TextEdit() && D()->Doc()->isUndoAvailable();
    case EM_EMPTYUNDOBUFFER:
      if (TextEdit()) D()->Doc()->clearUndoRedoStacks();
      return 0;
    case EM_GETSEL: {
      long s = 0, e = 0;
      GetSel(s, e);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(s);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(e);
      // The packed result has 16 bits for each end and stops at 65535; the two pointers get the
      // full values.
      return MAKELONG(static_cast<WORD>(std::min<long>(s, 0xFFFF)), static_cast<WORD>(std::min<long>(e, 0xFFFF)));
    }
    case EM_SETSEL:
      SetSel(static_cast<long>(static_cast<LONG>(wParam)), static_cast<long>(static_cast<LONG>(lParam)));
      return 0;
    case EM_EXGETSEL:
      if (lParam) GetSel(*reinterpret_cast<CHARRANGE*>(lParam));
      return 0;
    case EM_EXSETSEL: {
      if (!lParam) return 0;
      SetSel(*reinterpret_cast<CHARRANGE*>(lParam));
      // The range is read back because SetSel may have moved it; the caller learns the end that is
      // really in force.
      long s = 0, e = 0;
      GetSel(s, e);
      return e;
    }
    case EM_REPLACESEL:
      ReplaceSel(reinterpret_cast<LPCTSTR>(lParam), static_cast<BOOL>(wParam));
      return 0;
    case EM_GETSELTEXT: {
      const CString s = GetSelText();
      // The message carries no size, so the caller's buffer must hold the selected text and its
      // terminator.
      if (lParam) std::memcpy(reinterpret_cast<char*>(lParam), static_cast<LPCTSTR>(s), static_cast<size_t>(s.GetLength()) + 1);
      return s.GetLength();
    }
    case EM_SELECTIONTYPE:
      return GetSelectionType();
    case EM_HIDESELECTION:
      HideSelection(static_cast<BOOL>(wParam), static_cast<BOOL>(lParam));
      return 0;
    case EM_SCROLLCARET:
      if (TextEdit()) TextEdit()->ensureCursorVisible();
      return 0;
    case EM_LINEFROMCHAR:
      return LineFromChar(static_cast<long>(static_cast<LONG>(wParam)));
    case EM_EXLINEFROMCHAR:
      return LineFromChar(static_cast<long>(lParam));
    case EM_LINEINDEX:
      return LineIndex(static_cast<int>(static_cast<LONG>(wParam)));
    case EM_LINELENGTH: {
      // By character position, as the message defines it.
      const LONG cp = static_cast<LONG>(wParam);
      return LineLength(static_cast<int>(LineFromChar(cp < 0 ? -1 : cp)));
    }
    case EM_GETLINECOUNT:
      return GetLineCount();
    case EM_GETLINE: {
      // The first WORD of the buffer holds its size.
      auto* buf = reinterpret_cast<char*>(lParam);
      if (!buf) return 0;
      WORD size = 0;
      // The size is read before GetLine writes its text over the same bytes, and copied because a
      // char buffer need not be aligned for a WORD.
      std::memcpy(&size, buf, sizeof(size));
      return GetLine(static_cast<int>(wParam), buf, size);
    }
    case EM_GETTEXTRANGE: {
      auto* tr = reinterpret_cast<TEXTRANGE*>(lParam);
      if (!tr || !tr->lpstrText) return 0;
      CString s;
      GetTextRange(tr->chrg.cpMin, tr->chrg.cpMax, s);
      // The buffer must have room for the range and one more byte for the terminator.
      std::memcpy(tr->lpstrText, static_cast<LPCTSTR>(s), static_cast<size_t>(s.GetLength()) + 1);
      return s.GetLength();
    }
    case EM_LIMITTEXT:
      LimitText(static_cast<long>(wParam));
      return 0;
    case EM_EXLIMITTEXT:
      LimitText(static_cast<long>(lParam));
      return 0;
    case EM_GETLIMITTEXT:
      return GetLimitText();
    case EM_SETREADONLY:
      return SetReadOnly(static_cast<BOOL>(wParam));
    case EM_SETBKGNDCOLOR:
      return SetBackgroundColor(static_cast<BOOL>(wParam), static_cast<COLORREF>(lParam));
    case EM_SETEVENTMASK:
      return SetEventMask(static_cast<DWORD>(lParam));
    case EM_GETEVENTMASK:
      return GetEventMask();
    case EM_AUTOURLDETECT:
      SetAutoURLDetect(static_cast<BOOL>(wParam));
      return 0;
    case EM_GETAUTOURLDETECT:
      return GetAutoURLDetect();
    case EM_CANPASTE:
      return CanPaste(static_cast<UINT>(wParam));
    case EM_GETOLEINTERFACE:
      if (!D()) return FALSE;
      // Handed out without a reference added: the interface belongs to the control's state and is
      // gone when the widget is.
      if (lParam) *reinterpret_cast<IRichEditOle**>(lParam) = D()->ole.get();
      return TRUE;
    case EM_SETCHARFORMAT: {
      if (!lParam) return 0;
      // The size stands first in both structures. It has to be looked at before copying, as
      // reading the shorter one as the longer would run past its end.
      const UINT size = *reinterpret_cast<const UINT*>(lParam);
      const CHARFORMAT2 cf = size >= sizeof(CHARFORMAT2) ? *reinterpret_cast<const CHARFORMAT2*>(lParam)
                                                        : Widen(*reinterpret_cast<const CHARFORMAT*>(lParam));
      return SetCharFormat(static_cast<DWORD>(wParam), cf);
    }
    case EM_GETCHARFORMAT: {
      if (!lParam) return 0;
      CHARFORMAT2 full;
      // Any value other than SCF_DEFAULT asks about the selection.
      GetCharFormat(wParam != SCF_DEFAULT, full);
      // The caller must fill in the size before sending, since it decides how much is written
      // back.
      if (*reinterpret_cast<const UINT*>(lParam) >= sizeof(CHARFORMAT2)) {
        *reinterpret_cast<CHARFORMAT2*>(lParam) = full;
      } else {
        CopyOut(full, *reinterpret_cast<CHARFORMAT*>(lParam));
      }
      return full.dwMask;
    }
    case EM_SETPARAFORMAT:
      return lParam ? SetParaFormat(*reinterpret_cast<PARAFORMAT*>(lParam)) : FALSE;
    case EM_GETPARAFORMAT:
      return lParam ? GetParaFormat(*reinterpret_cast<PARAFORMAT*>(lParam)) : 0;
    case EM_STREAMIN:
      return lParam ? StreamIn(static_cast<int>(wParam), *reinterpret_cast<EDITSTREAM*>(lParam)) : 0;
    case EM_STREAMOUT:
      return lParam ? StreamOut(static_cast<int>(wParam), *reinterpret_cast<EDITSTREAM*>(lParam)) : 0;
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

bool plat::ui::IsRichEditClass(const char* className) {
  // Compares only the beginning and ignores case, so "RICHEDIT" and "RichEdit20A" both count; null
  // does not.
  return className && QString::fromLatin1(className).startsWith(QLatin1String("richedit"), Qt::CaseInsensitive);
}
