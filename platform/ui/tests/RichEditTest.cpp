/*
 * Tests the rich edit control: character and paragraph formats, byte positions, streaming as text
 * and RTF, embedded pictures, notifications, length limits and scrolling. Most tests share a
 * fixture that creates a dialog with an editable and a read-only control; the dialog is their
 * parent, records the notifications they send and can reject filtered input. Streams run through
 * callbacks on a small in-memory buffer, and user input is sent straight to the underlying
 * QTextEdit. Two position systems meet here: the control counts bytes of the window text, with two
 * for a Chinese character and one for a picture, while helpers that take a Qt document position
 * count characters.
 */
#include "platform/ui/RichEdit.h"
#include "platform/ui/ServerRtf.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr UINT IDD_CHAT = 9301;
constexpr int IDC_INPUT = 2028;
constexpr int IDC_OUTPUT = 2029;

// The two controls are asked for by different rich edit class names, and both have to come out as
// CRichEditCtrl for the dialog's lookups to work. The template must be registered before a dialog
// with this id is created.
void RegisterChatDialog() {
  DlgTemplate t;
  t.id = IDD_CHAT;
  t.caption = "聊天";
  t.cx = 220;
  t.cy = 150;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.items = {
      {IDC_OUTPUT, "RichEdit20A", "", 5, 5, 210, 80, ES_MULTILINE | ES_READONLY | WS_VSCROLL, 0},
      {IDC_INPUT, "RICHEDIT50W", "", 5, 90, 210, 50, ES_MULTILINE | WS_VSCROLL, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

// A flat copy of one notification, taken while it is being handled, so tests can look at it later
// without keeping the sender's pointer. Fields that a given code does not carry stay zero.
struct Notice {
  UINT code;
  UINT msg;
  CHARRANGE chrg;
  WORD seltyp;
  LPARAM pt;
};

// The parent: records what its rich edits report and answers the filters.
class CChatDlg : public CDialog {
 public:
  // EN_CHANGE and EN_MAXTEXT are counted for the input control only, whereas the WM_NOTIFY handler
  // records notifications without looking at which control sent them.
  CChatDlg() : CDialog(IDD_CHAT) {
    OnControl(IDC_INPUT, EN_CHANGE, [this] { ++changes; });
    OnControl(IDC_INPUT, EN_MAXTEXT, [this] { ++maxText; });
    OnMessage(WM_NOTIFY, [this](WPARAM, LPARAM l) -> LRESULT {
      auto* h = reinterpret_cast<NMHDR*>(l);
      Notice n{h->code, 0, {}, 0, 0};
      // Each of these structures begins with the NMHDR, so the code decides which larger type the
      // pointer may be cast to.
      if (h->code == EN_LINK) {
        auto* e = reinterpret_cast<ENLINK*>(h);
        n.msg = e->msg;
        n.chrg = e->chrg;
      } else if (h->code == EN_MSGFILTER) {
        n.msg = reinterpret_cast<MSGFILTER*>(h)->msg;
        n.pt = reinterpret_cast<MSGFILTER*>(h)->lParam;
      } else if (h->code == EN_SELCHANGE) {
        n.chrg = reinterpret_cast<SELCHANGE*>(h)->chrg;
        n.seltyp = reinterpret_cast<SELCHANGE*>(h)->seltyp;
      }
      notices.push_back(n);
      // A nonzero answer to EN_MSGFILTER makes the control discard the message. Other
      // notifications are answered with 0.
      return (h->code == EN_MSGFILTER && n.msg == dropFiltered) ? 1 : 0;
    });
  }
  // The cast gives null when the item is missing or is not a rich edit; the fixture checks both
  // lookups before a test uses them.
  CRichEditCtrl* Input() { return dynamic_cast<CRichEditCtrl*>(GetDlgItem(IDC_INPUT)); }
  CRichEditCtrl* Output() { return dynamic_cast<CRichEditCtrl*>(GetDlgItem(IDC_OUTPUT)); }
  std::vector<Notice> Of(UINT code) const {
    std::vector<Notice> out;
    for (const auto& n : notices)
      if (n.code == code) out.push_back(n);
    return out;
  }
  int changes = 0;
  int maxText = 0;
  UINT dropFiltered = 0;
  std::vector<Notice> notices;
};

QImage Solid(int w, int h, QColor c) {
  QImage i(w, h, QImage::Format_ARGB32_Premultiplied);
  i.fill(c);
  return i;
}

// A GIF of two 8 x 8 frames, red then blue, 100 ms each, looping. The image
// data is LZW with a clear code before every two pixels, so every code is
// three bits wide.
QByteArray TwoFrameGif() {
  QByteArray g("GIF89a");
  // GIF stores 16-bit numbers with the low byte first.
  auto le16 = [&g](int v) {
    g += static_cast<char>(v & 0xFF);
    g += static_cast<char>((v >> 8) & 0xFF);
  };
  le16(8);
  le16(8);
  g += static_cast<char>(0xF1);  // global table of 4 colours
  g += '\0';
  g += '\0';
  const unsigned char table[] = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF};
  g.append(reinterpret_cast<const char*>(table), sizeof(table));
  const unsigned char loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0, 0, 0};
  g.append(reinterpret_cast<const char*>(loop), sizeof(loop));
  for (int colour = 0; colour < 2; ++colour) {
    // The delay is in hundredths of a second, low byte first, so 10 means 100 ms.
    const unsigned char gce[] = {0x21, 0xF9, 0x04, 0x00, 10, 0, 0, 0};
    g.append(reinterpret_cast<const char*>(gce), sizeof(gce));
    g += static_cast<char>(0x2C);
    le16(0);
    le16(0);
    le16(8);
    le16(8);
    g += '\0';
    g += static_cast<char>(2);  // minimum code size
    std::vector<int> codes;
    // With a minimum code size of 2, code 4 clears the table and 5 ends the data. Clearing before
    // each pair keeps the decoder's table from growing to the point where codes become four bits
    // wide.
    for (int p = 0; p < 64; p += 2) {
      codes.push_back(4);
      codes.push_back(colour);
      codes.push_back(colour);
    }
    codes.push_back(5);
    QByteArray data;
    unsigned acc = 0;
    int bits = 0;
    for (int c : codes) {
      // Codes are packed from the lowest bit up, and a full byte is taken out as soon as eight
      // bits are there. For 4, 0, 0 the accumulator holds nine bits: the byte 0x04 goes out and
      // one bit stays for the next code.
      acc |= static_cast<unsigned>(c) << bits;
      bits += 3;
      while (bits >= 8) {
        data += static_cast<char>(acc & 0xFF);
        acc >>= 8;
        bits -= 8;
      }
    }
    // Pads the last partial byte. The 32 pairs give 96 codes, 97 with the end code, so 291 bits or
    // 37 bytes: few enough for a single sub-block with its one length byte.
    if (bits > 0) data += static_cast<char>(acc & 0xFF);
    g += static_cast<char>(data.size());
    g += data;
    g += '\0';
  }
  g += static_cast<char>(0x3B);
  return g;
}

// The events are sent directly to the widget and handled before the call returns, so neither focus
// nor an event loop is needed.
void KeyInto(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &release);
}

void TypeInto(QWidget* w, const QString& text) {
  // Letters get their real key code; other characters all go as the space key. The typed character
  // itself travels in the event's text.
  for (QChar c : text) KeyInto(w, c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_Space, {}, QString(c));
}

void MouseAt(QWidget* viewport, QEvent::Type type, Qt::MouseButton button, QPoint p) {
  // Qt wants the buttons still held after the event: none once a button is released, the button
  // itself for a press.
  QMouseEvent e(type, QPointF(p), viewport->mapToGlobal(QPointF(p)), button,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
  QApplication::sendEvent(viewport, &e);
}

// The centre of the character at document position `pos`, in viewport pixels.
QPoint CharCentre(QTextEdit* te, int pos) {
  // The position counts characters of the Qt document, not the control's bytes: 看 takes one
  // position here but two in a CHARRANGE. The result lies halfway between the carets before and
  // after the character, so both have to be on the same line.
  QTextCursor c(te->document());
  c.setPosition(pos);
  const QRect a = te->cursorRect(c);
  c.setPosition(pos + 1);
  const QRect b = te->cursorRect(c);
  return QPoint((a.x() + b.x()) / 2, a.center().y());
}

struct Object {
  LONG cp;
  DWORD user;
};

// Lists the control's embedded objects by index. No interface pointers are asked for, so there is
// no reference to release.
std::vector<Object> ObjectsOf(CRichEditCtrl* edit) {
  std::vector<Object> out;
  IRichEditOle* ole = edit->GetIRichEditOle();
  for (LONG i = 0; i < ole->GetObjectCount(); ++i) {
    REOBJECT re;
    EXPECT_EQ(ole->GetObject(i, &re, REO_GETOBJ_NO_INTERFACES), S_OK);
    out.push_back({re.cp, re.dwUser});
  }
  return out;
}

// Stream callbacks over a byte string, in small pieces so that the control
// has to call more than once.
struct Sink {
  std::string bytes;
  int calls = 0;
  size_t readAt = 0;
  // The most CALLBACK_In hands over per call, whatever room the control offers.
  LONG piece = 5;
  DWORD failWith = 0;
};
DWORD CALLBACK_Out(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* pcb) {
  auto* s = reinterpret_cast<Sink*>(cookie);
  ++s->calls;
  // A nonzero return stops the stream and appears as the EDITSTREAM's dwError. It is tested before
  // any bytes are taken.
  if (s->failWith) return s->failWith;
  s->bytes.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(cb));
  *pcb = cb;
  return 0;
}
DWORD CALLBACK_In(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* pcb) {
  auto* s = reinterpret_cast<Sink*>(cookie);
  ++s->calls;
  if (s->failWith) return s->failWith;
  // The count is limited by the control's buffer, the piece size and what is left. Twelve bytes go
  // out as 5, 5 and 2; the call after that delivers 0, which marks the end of the stream.
  const size_t n = std::min<size_t>({static_cast<size_t>(cb), static_cast<size_t>(s->piece), s->bytes.size() - s->readAt});
  std::memcpy(buf, s->bytes.data() + s->readAt, n);
  s->readAt += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

std::string StreamOutOf(CRichEditCtrl* e, int format) {
  Sink s;
  EDITSTREAM es;
  // The cookie is the address of a local object. That works because the whole stream runs before
  // StreamOut returns.
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&s);
  es.pfnCallback = CALLBACK_Out;
  e->StreamOut(format, es);
  EXPECT_EQ(es.dwError, 0u);
  return s.bytes;
}

// Returns the count the control reports, which the plain-text test compares with the number of
// bytes supplied.
long StreamInto(CRichEditCtrl* e, int format, const std::string& bytes) {
  Sink s;
  s.bytes = bytes;
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&s);
  es.pfnCallback = CALLBACK_In;
  const long n = e->StreamIn(format, es);
  EXPECT_EQ(es.dwError, 0u);
  return n;
}

CString TextOf(CWnd* w) {
  CString s;
  w->GetWindowText(s);
  return s;
}

class RichEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialog is created but not shown; tests that depend on visibility or on mouse positions
    // call ShowWindow themselves.
    RegisterChatDialog();
    ASSERT_TRUE(dlg.Create(IDD_CHAT));
    in = dlg.Input();
    out = dlg.Output();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
  }
  void TearDown() override { dlg.DestroyWindow(); }
  CChatDlg dlg;
  CRichEditCtrl* in = nullptr;
  CRichEditCtrl* out = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- formats

TEST(RichEditFormat, StoredRecordMatchesTheStructureByteForByte) {
  // A record as the windows keep it: size 60, mask 0xE0000007, bold and
  // underline, 12 pt (240 twips), colour 0x00336699, character set 134,
  // pitch 2, face "宋体" in GBK.
  unsigned char rec[60] = {};
  // Numbers are stored low byte first: 0xF0 is the height 240, and 99 66 33 00 is the colour
  // 0x00336699. Six 4-byte fields and two single bytes put the face name at offset 26; its 32
  // bytes end at 58, and the structure is padded to 60.
  const unsigned char head[] = {60, 0, 0, 0, 0x07, 0, 0, 0xE0, 0x05, 0, 0, 0, 0xF0, 0, 0, 0,
                                0, 0, 0, 0, 0x99, 0x66, 0x33, 0, 134, 2};
  std::memcpy(rec, head, sizeof(head));
  const unsigned char face[] = {0xCB, 0xCE, 0xCC, 0xE5};  // 宋体
  std::memcpy(rec + 26, face, sizeof(face));
  CHARFORMAT cf;
  // The raw bytes are copied over the structure and later back out. The field checks would miss a
  // wrong size or padding that the final byte comparison catches.
  std::memcpy(&cf, rec, sizeof(rec));
  EXPECT_EQ(cf.cbSize, 60u);
  EXPECT_EQ(cf.dwMask, 0xE0000007u);
  EXPECT_EQ(cf.dwEffects, static_cast<DWORD>(CFE_BOLD | CFE_UNDERLINE));
  EXPECT_EQ(cf.yHeight, 240);
  EXPECT_EQ(cf.crTextColor, RGB(0x99, 0x66, 0x33));
  EXPECT_EQ(cf.bCharSet, 134);
  EXPECT_EQ(cf.bPitchAndFamily, 2);
  EXPECT_STREQ(cf.szFaceName, "宋体");
  unsigned char back[60];
  std::memcpy(back, &cf, sizeof(back));
  EXPECT_EQ(std::memcmp(back, rec, sizeof(rec)), 0);
}

TEST_F(RichEditTest, CharacterFormatsApplyByMask) {
  in->SetWindowText("abcdef");
  CHARFORMAT cf;
  cf.dwMask = 0xE8000000;  // size, colour, face, character set
  // Heights are in twips, twenty to a point, so 280 is 14 points.
  cf.yHeight = 280;
  cf.crTextColor = RGB(200, 0, 0);
  cf.bCharSet = 134;
  std::strcpy(cf.szFaceName, "宋体");
  ASSERT_TRUE(in->SetDefaultCharFormat(cf));
  // Bold only on "cd": the other attributes stay.
  in->SetSel(2, 4);
  CHARFORMAT bold;
  bold.dwMask = CFM_BOLD;
  bold.dwEffects = CFE_BOLD;
  // Only attributes named in the mask are applied; the height, colour and face left at their
  // defaults in this structure must not reach the text.
  in->SetSelectionCharFormat(bold);

  CHARFORMAT got;
  in->SetSel(2, 4);
  in->GetSelectionCharFormat(got);
  EXPECT_TRUE(got.dwMask & CFM_BOLD);
  EXPECT_TRUE(got.dwEffects & CFE_BOLD);
  EXPECT_EQ(got.yHeight, 280);
  EXPECT_EQ(got.crTextColor, RGB(200, 0, 0));
  EXPECT_STREQ(got.szFaceName, "宋体");
  EXPECT_EQ(got.bCharSet, 134);

  // Across "bcd" the bold effect is mixed: the mask says so, the rest is common.
  in->SetSel(1, 4);
  in->GetSelectionCharFormat(got);
  // In "bcd" the b is plain and the rest is bold. An attribute that differs within the selection
  // loses its mask bit, so dwEffects says nothing about it.
  EXPECT_FALSE(got.dwMask & CFM_BOLD);
  EXPECT_TRUE(got.dwMask & CFM_COLOR);
  EXPECT_TRUE(got.dwMask & CFM_SIZE);

  // The default format: what the next text gets, with effects not named left alone.
  CHARFORMAT def;
  in->GetDefaultCharFormat(def);
  EXPECT_EQ(def.cbSize, 60u);
  EXPECT_EQ(def.yHeight, 280);
  // Bold was given to a selection only, so the default format does not have it.
  EXPECT_FALSE(def.dwEffects & CFE_BOLD);
  CHARFORMAT colour;
  colour.dwMask = CFM_COLOR;
  colour.crTextColor = RGB(0, 0, 128);
  in->SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&colour));
  CHARFORMAT viaMessage;
  in->SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&viaMessage));
  EXPECT_EQ(viaMessage.crTextColor, RGB(0, 0, 128));
  // The message named just the colour, so the height set earlier survives in the default format.
  EXPECT_EQ(viaMessage.yHeight, 280);
}

TEST_F(RichEditTest, ParagraphAlignmentOfTheSelectedParagraphs) {
  in->SetWindowText("one\r\ntwo\r\nthree");
  // "one" and its line break take five bytes, so position 5 is the start of "two". An empty
  // selection is enough to format the paragraph the caret is in.
  in->SetSel(5, 5);
  PARAFORMAT pf;
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_CENTER;
  ASSERT_TRUE(in->SetParaFormat(pf));
  const struct {
    long at;
    WORD align;
  } cases[] = {{0, PFA_LEFT}, {6, PFA_CENTER}, {11, PFA_LEFT}};
  for (const auto& c : cases) {
    in->SetSel(c.at, c.at);
    PARAFORMAT got;
    in->GetParaFormat(got);
    EXPECT_TRUE(got.dwMask & PFM_ALIGNMENT) << c.at;
    EXPECT_EQ(got.wAlignment, c.align) << c.at;
  }
  in->SetSel(0, -1);
  PARAFORMAT mixed;
  in->GetParaFormat(mixed);
  // The paragraphs are left, centred and left, so a selection of all of them has no common
  // alignment and the mask bit is cleared.
  EXPECT_FALSE(mixed.dwMask & PFM_ALIGNMENT);
}

// ---------------------------------------------------------------- text and positions

TEST_F(RichEditTest, PositionsCountBytesOfTheWindowText) {
  in->SetWindowText("你好ab\r\n第二行");
  // Each Chinese character takes two bytes and the line break two: 4 + 2 + 2 + 6 = 14. The second
  // line therefore starts at 8, and the first is 6 long without its break.
  EXPECT_EQ(in->GetTextLength(), 14);
  EXPECT_EQ(in->GetLineCount(), 2);
  EXPECT_EQ(in->LineIndex(1), 8);
  EXPECT_EQ(in->LineFromChar(9), 1);
  EXPECT_EQ(in->LineLength(0), 6);
  char line[16] = {};
  EXPECT_EQ(in->GetLine(1, line, sizeof(line)), 6);
  EXPECT_STREQ(line, "第二行");

  // An end of -1 means the end of the text. In (2, 5) the selection takes the two bytes of 好 and
  // the one of a.
  const struct {
    long s, e;
    const char* sel;
  } cases[] = {{0, 2, "你"}, {2, 5, "好a"}, {4, 6, "ab"}, {4, 10, "ab\r\n第"}, {8, -1, "第二行"}, {0, -1, "你好ab\r\n第二行"}};
  for (const auto& c : cases) {
    in->SetSel(c.s, c.e);
    EXPECT_STREQ(static_cast<LPCTSTR>(in->GetSelText()), c.sel) << c.s << "," << c.e;
    CString range;
    // The range call is given a real end position, so -1 is turned into the text length first.
    in->GetTextRange(c.s, c.e < 0 ? in->GetTextLength() : c.e, range);
    EXPECT_STREQ(static_cast<LPCTSTR>(range), c.sel);
  }

  in->SetSel(4, 5);
  in->ReplaceSel("中");
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "你好中b\r\n第二行");
  long s = 0, e = 0;
  in->GetSel(s, e);
  // The one-byte a at 4 was replaced by a two-byte character, and the caret stands behind it at 6.
  EXPECT_EQ(s, 6);
  EXPECT_EQ(e, 6);
  CHARRANGE cr{0, 2};
  in->SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr));
  CHARRANGE got;
  in->SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.cpMin, 0);
  EXPECT_EQ(got.cpMax, 2);
  in->SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("x\r\ny"));
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "x\r\ny好中b\r\n第二行");
  // After the replacement x is at 0, the line break at 1 and 2 and y at 3, so position 3 is on the
  // second line, whose index is 1.
  EXPECT_EQ(in->SendMessage(EM_EXLINEFROMCHAR, 0, 3), 1);
}

TEST_F(RichEditTest, ServerTextKeepsItsTextColourAndBoldAndDropsPicturesObjectsAndFields) {
  // A red square as a PNG picture, a hidden object and a field.
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  red.save(&buffer, "PNG");
  const std::string rtf = "{\\rtf1\\ansi\\deff0{\\colortbl ;\\red0\\green128\\blue0;}\\cf1\\b Hi"
                          "{\\pict\\pngblip " + png.toHex().toStdString() + "}"
                          "{\\object\\objemb{\\*\\objdata 0102}} you"
                          "{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}\\par}";
  // The same text is loaded without the server flag first; its length is the measure that shows
  // the picture gone in the second load.
  StreamInto(in, SF_RTF, rtf);
  const long withPicture = in->GetTextLength();
  StreamInto(in, SF_RTF | SFF_SERVERTEXT, rtf);
  EXPECT_EQ(std::string(static_cast<LPCTSTR>(TextOf(in))).substr(0, 6), "Hi you");
  EXPECT_LT(in->GetTextLength(), withPicture) << "the picture took a position without the flag";
  in->SetSel(0, 2);
  CHARFORMAT2 cf;
  // The mask is set before the call but comes back as the attributes that are uniform over "Hi".
  cf.dwMask = CFM_COLOR | CFM_BOLD;
  in->GetSelectionCharFormat(cf);
  EXPECT_EQ(cf.crTextColor, RGB(0, 128, 0));
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
}

TEST_F(RichEditTest, TextStreamsInPiecesBothWays) {
  const std::string text = "第一行 line\r\nsecond 二";
  // The text is longer than one 5-byte piece, so a two-byte character can be split between two
  // callbacks and has to come out whole.
  EXPECT_EQ(StreamInto(in, SF_TEXT, text), static_cast<long>(text.size()));
  EXPECT_EQ(std::string(static_cast<LPCTSTR>(TextOf(in))), text);
  EXPECT_EQ(StreamOutOf(in, SF_TEXT), text);

  // Into the selection only.
  in->SetSel(0, 6);
  // The selection covers the three Chinese characters, six bytes, and is replaced by one digit.
  // That moves "second" to position 8, where the next selection starts.
  StreamInto(in, SF_TEXT | SFF_SELECTION, "1");
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "1 line\r\nsecond 二");
  in->SetSel(8, 14);
  EXPECT_EQ(StreamOutOf(in, SF_TEXT | SFF_SELECTION), "second");

  // A failing callback stops the stream and says why.
  Sink failing;
  failing.failWith = 7;
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&failing);
  es.pfnCallback = CALLBACK_In;
  // The callback fails on its first call, so no text arrives: the count is 0, the callback's 7 is
  // handed back in dwError and the existing text is unchanged.
  EXPECT_EQ(in->StreamIn(SF_TEXT, es), 0);
  EXPECT_EQ(es.dwError, 7u);
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "1 line\r\nsecond 二");
}

// ---------------------------------------------------------------- pictures

TEST_F(RichEditTest, APictureReplacingTextKeepsTheChosenFontForWhatFollows) {
  CHARFORMAT cf;
  cf.dwMask = 0xE0000007;  // size, colour, face, bold, italic, underline
  cf.yHeight = 280;
  cf.crTextColor = RGB(255, 0, 0);
  cf.dwEffects = CFE_BOLD;
  std::strcpy(cf.szFaceName, "宋体");
  ASSERT_TRUE(in->SetDefaultCharFormat(cf));
  in->ReplaceSel("ab/:wx");
  // The code turns into its picture, as the message input does while typing.
  in->SetSel(2, 6);
  // Positions 2 to 6 hold the four-character code "/:wx". The picture replaces it and takes a
  // single position, which reads as a blank in the window text.
  ASSERT_TRUE(in->InsertPicture(Solid(10, 10, Qt::red), 5));
  in->ReplaceSel("c");
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "ab c");

  // The picture occupies position 2 and "c" position 3. The range from 0 to 4 runs across the
  // picture, so the picture has to carry the same format as the text; otherwise the bold bit would
  // drop out of the mask.
  struct Where {
    long from, to;
  } places[] = {{3, 3}, {4, 4}, {3, 4}, {0, 4}};  // caret after the picture, at the end, "c", all
  for (const Where& w : places) {
    in->SetSel(w.from, w.to);
    CHARFORMAT got;
    in->GetSelectionCharFormat(got);
    EXPECT_EQ(got.yHeight, 280) << w.from << "-" << w.to;
    EXPECT_EQ(got.crTextColor, RGB(255, 0, 0)) << w.from << "-" << w.to;
    EXPECT_STREQ(got.szFaceName, "宋体") << w.from << "-" << w.to;
    EXPECT_TRUE((got.dwMask & CFM_BOLD) && (got.dwEffects & CFE_BOLD)) << w.from << "-" << w.to;
  }
}

TEST_F(RichEditTest, PicturesAreObjectsWithPositionAndUserValue) {
  in->SetWindowText("你好abcd");
  in->SetSel(4, 4);
  ASSERT_TRUE(in->InsertPicture(Solid(10, 10, Qt::red), 7));
  // Counted with the first picture in place: 4 bytes of Chinese, 1 for the picture and 2 for "ab"
  // make 7.
  in->SetSel(7, 7);
  IOleObject* blue = IOleObject::CreateStatic(Solid(12, 8, Qt::blue));
  REOBJECT re;
  // The object goes in at the current selection instead of at a numbered position.
  re.cp = REO_CP_SELECTION;
  re.poleobj = blue;
  re.dwUser = 3001;
  ASSERT_EQ(in->GetIRichEditOle()->InsertObject(&re), S_OK);
  // Gives up the test's own reference. The control keeps the picture, as the lookup further down
  // shows.
  blue->Release();

  // "你好" (4) picture (1) "ab" picture "cd": each picture one position.
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "你好 ab cd");
  EXPECT_EQ(in->GetTextLength(), 10);
  const auto objects = ObjectsOf(in);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].cp, 4);
  EXPECT_EQ(objects[0].user, 7u);
  EXPECT_EQ(objects[1].cp, 7);
  EXPECT_EQ(objects[1].user, 3001u);
  long s = 0, e = 0;
  in->GetSel(s, e);
  EXPECT_EQ(s, 8);  // the caret after the inserted picture

  // The lookup by position, with the interface pointer.
  REOBJECT byCp;
  // With REO_IOB_USE_CP the cp field is an input: it names the position at which to look for the
  // object.
  byCp.cp = 7;
  ASSERT_EQ(in->GetIRichEditOle()->GetObject(REO_IOB_USE_CP, &byCp, REO_GETOBJ_POLEOBJ), S_OK);
  EXPECT_EQ(byCp.dwUser, 3001u);
  ASSERT_NE(byCp.poleobj, nullptr);
  EXPECT_EQ(byCp.poleobj->GetSize(), QSize(12, 8));
  // The size is in hundredths of a millimetre, 2540 to the inch, at 96 pixels per inch: 12 pixels
  // give 317 after integer division.
  EXPECT_EQ(byCp.sizel.cx, 12 * 2540 / 96);
  // Asking for the object pointer hands out a reference, which the caller has to release.
  byCp.poleobj->Release();
  REOBJECT none;
  // Two objects have the indexes 0 and 1, so index 2 fails.
  EXPECT_NE(in->GetIRichEditOle()->GetObject(2, &none, 0), S_OK);

  // Selecting a picture: a selection of type object.
  in->SetSel(4, 5);
  EXPECT_EQ(in->GetSelectionType(), SEL_OBJECT);
  REOBJECT sel;
  ASSERT_EQ(in->GetIRichEditOle()->GetObject(REO_IOB_SELECTION, &sel, 0), S_OK);
  EXPECT_EQ(sel.dwUser, 7u);
}

TEST_F(RichEditTest, TextWithTwoPicturesRoundTripsThroughRichText) {
  in->SetWindowText("前ab");
  in->SetSel(2, 2);
  ASSERT_TRUE(in->InsertPicture(Solid(10, 10, Qt::red), 4));
  in->SetSel(-1, -1);
  in->SetSel(in->GetTextLength(), in->GetTextLength());
  in->ReplaceSel("\r\n后");
  ASSERT_TRUE(in->InsertPicture(Solid(6, 9, Qt::blue), 3000123));
  in->ReplaceSel("z");
  // The first character takes 0 to 2 and the picture 2 to 3, so 3 to 5 is "ab".
  in->SetSel(3, 5);
  CHARFORMAT bold;
  bold.dwMask = CFM_BOLD | CFM_COLOR;
  bold.dwEffects = CFE_BOLD;
  bold.crTextColor = RGB(0, 128, 0);
  in->SetSelectionCharFormat(bold);

  const std::string text = static_cast<LPCTSTR>(TextOf(in));
  ASSERT_EQ(text, "前 ab\r\n后 z");
  const auto before = ObjectsOf(in);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].cp, 2);
  // "ab" ends at 5, the line break at 7 and the second line's character at 9, where the second
  // picture stands.
  EXPECT_EQ(before[1].cp, 9);

  const std::string rtf = StreamOutOf(in, SF_RTF);
  ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  // The text stream has the pictures as blanks at their positions.
  EXPECT_EQ(StreamOutOf(in, SF_TEXT), text);

  out->SetWindowText("old text");
  // Without SFF_SELECTION the stream replaces the whole content, so the old text must be gone.
  StreamInto(out, SF_RTF, rtf);
  EXPECT_EQ(std::string(static_cast<LPCTSTR>(TextOf(out))), text);
  const auto after = ObjectsOf(out);
  ASSERT_EQ(after.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(after[i].cp, before[i].cp) << i;
    // The user value is the number a program attaches to a picture, so it has to survive the trip
    // through RTF along with the position.
    EXPECT_EQ(after[i].user, before[i].user) << i;
  }
  REOBJECT second;
  ASSERT_EQ(out->GetIRichEditOle()->GetObject(1, &second, REO_GETOBJ_POLEOBJ), S_OK);
  EXPECT_EQ(second.poleobj->GetSize(), QSize(6, 9));
  EXPECT_EQ(second.poleobj->GetFrame(0).pixelColor(3, 3), QColor(Qt::blue));
  second.poleobj->Release();
  out->SetSel(3, 5);
  CHARFORMAT got;
  out->GetSelectionCharFormat(got);
  EXPECT_TRUE((got.dwMask & CFM_BOLD) && (got.dwEffects & CFE_BOLD));
  EXPECT_EQ(got.crTextColor, RGB(0, 128, 0));
  out->SetSel(0, 2);
  out->GetSelectionCharFormat(got);
  // The text before the first picture was not made bold, which shows that the format ends where it
  // did in the source.
  EXPECT_FALSE(got.dwEffects & CFE_BOLD);
}

TEST(RichEditRtf, HandWrittenRichTextReads) {
  RegisterChatDialog();
  CChatDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_CHAT));
  CRichEditCtrl* e = dlg.Output();
  // GBK bytes as \'hh, a Unicode escape with its fallback skipped, a colour
  // table, bold switched on and off, a paragraph and an ignored destination.
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Someone;}"
      "\\pard\\f0\\fs24\\cf1 \\'c4\\'e3\\b hi\\b0 \\par\\qc \\u20320?x\\{\\}}";
  EXPECT_GT(StreamInto(e, SF_RTF, rtf), 0);
  // The GBK pair c4 e3 and the escape 20320 both give 你. The question mark after the escape is its
  // fallback and is skipped, and the escaped braces come out as text.
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(e)), "你hi\r\n你x{}");
  e->SetSel(2, 4);
  CHARFORMAT cf;
  e->GetSelectionCharFormat(cf);
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
  EXPECT_EQ(cf.crTextColor, RGB(255, 0, 0));
  // The \fs value is in half points: 24 is 12 points, or 240 twips.
  EXPECT_EQ(cf.yHeight, 240);
  EXPECT_STREQ(cf.szFaceName, "宋体");
  // The first paragraph takes 2 + 2 bytes and its break 2 more, so the second starts at 6 and this
  // position falls in it.
  e->SetSel(7, 7);
  PARAFORMAT pf;
  e->GetParaFormat(pf);
  EXPECT_EQ(pf.wAlignment, PFA_CENTER);
  dlg.DestroyWindow();
}

TEST_F(RichEditTest, PastedPictureBecomesAnObject) {
  in->SetWindowText("ab");
  in->SetSel(1, 1);
  QApplication::clipboard()->setImage(Solid(16, 16, QColor(0, 200, 0)));
  ASSERT_TRUE(in->CanPaste());
  EXPECT_TRUE(in->CanPaste(CF_BITMAP));
  // The clipboard holds just an image at this point, so there is no text to paste.
  EXPECT_FALSE(in->CanPaste(CF_TEXT));
  EXPECT_FALSE(out->CanPaste());  // read-only
  KeyInto(in->TextEdit(), Qt::Key_V, Qt::ControlModifier);
  auto objects = ObjectsOf(in);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].cp, 1);
  // A pasted image has no number attached to it, so its user value is 0.
  EXPECT_EQ(objects[0].user, 0u);
  REOBJECT re;
  in->GetIRichEditOle()->GetObject(0, &re, REO_GETOBJ_POLEOBJ);
  EXPECT_EQ(re.poleobj->GetFrame(0).pixelColor(8, 8), QColor(0, 200, 0));
  re.poleobj->Release();
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "a b");

  // WM_PASTE does the same; text on the clipboard pastes as text.
  in->SendMessage(WM_PASTE);
  EXPECT_EQ(ObjectsOf(in).size(), 2u);
  QApplication::clipboard()->setText(QStringLiteral("中"));
  in->SendMessage(WM_PASTE);
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "a  中b");

  // A picture copied from one rich edit pastes into another with its value.
  in->SetSel(1, 2);
  in->SendMessage(WM_COPY);
  // The output control is read-only and would refuse the paste.
  out->SetReadOnly(FALSE);
  out->SetWindowText("");
  out->SendMessage(WM_PASTE);
  objects = ObjectsOf(out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].cp, 0);
}

TEST_F(RichEditTest, AnimatedPictureAdvancesWhileShown) {
  const auto dir = std::filesystem::temp_directory_path() / ("richedit-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string gif = (dir / "face.gif").string();
  {
    QFile f(QString::fromStdString(gif));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TwoFrameGif());
  }
  IOleObject* p = IOleObject::CreateFromFile(gif.c_str());
  ASSERT_NE(p, nullptr);
  // Both frames are checked on the object itself first, so a failure further down points at the
  // display and not at the file.
  ASSERT_EQ(p->GetFrameCount(), 2);
  EXPECT_EQ(p->GetFrameDelay(0), 100);
  EXPECT_EQ(p->GetFrame(0).pixelColor(4, 4), QColor(Qt::red));
  EXPECT_EQ(p->GetFrame(1).pixelColor(4, 4), QColor(Qt::blue));
  p->Release();

  out->SetWindowText("");
  ASSERT_TRUE(out->InsertPictureFile(gif.c_str(), 12));
  EXPECT_FALSE(out->InsertPictureFile((dir / "missing.gif").string().c_str(), 1));
  QTextEdit* te = out->TextEdit();
  // Renders the control and reads one pixel of the picture at position 0. The point is 4 pixels
  // right of the caret and 4 above the bottom of the line, where the 8 x 8 picture stands; it is
  // mapped from the viewport to the control because the rendered image includes the frame.
  auto colourShown = [&] {
    const QImage shot = plat::ui::RenderToImage(out);
    QTextCursor c(te->document());
    c.setPosition(0);
    const QRect r = te->cursorRect(c);
    const QPoint at = te->viewport()->mapTo(te, QPoint(r.x() + 4, r.bottom() - 4));
    return shot.pixelColor(at);
  };
  // The dialog is not shown yet, so the picture is still on its first frame.
  EXPECT_EQ(colourShown(), QColor(Qt::red));
  dlg.ShowWindow(SW_SHOW);
  EXPECT_TRUE(testing_support::WaitFor([&] { return colourShown() == QColor(Qt::blue); }, 3000));
  // Seeing red again after blue proves that the animation loops.
  EXPECT_TRUE(testing_support::WaitFor([&] { return colourShown() == QColor(Qt::red); }, 3000));
  // Hidden, the picture stays on its frame.
  dlg.ShowWindow(SW_HIDE);
  const QColor still = colourShown();
  // Longer than three frames of 100 ms, so a picture that kept running would have had time to
  // change.
  testing_support::PumpFor(350);
  EXPECT_EQ(colourShown(), still);
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------- notifications

TEST_F(RichEditTest, ChangeNotificationsFollowTheEventMask) {
  in->SetWindowText("a");
  EXPECT_EQ(dlg.changes, 0);  // no ENM_CHANGE yet
  // The bit is added to the current mask so that other notifications already switched on stay on.
  in->SetEventMask(in->GetEventMask() | ENM_CHANGE);
  in->SetWindowText("ab");
  EXPECT_EQ(dlg.changes, 1);
  in->SetSel(2, 2);
  in->ReplaceSel("c");
  EXPECT_EQ(dlg.changes, 2);
  TypeInto(in->TextEdit(), QStringLiteral("d"));
  EXPECT_EQ(dlg.changes, 3);
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "abcd");
  // A format change is no change of the text.
  in->SetSel(0, 2);
  CHARFORMAT bold;
  bold.dwMask = CFM_BOLD;
  bold.dwEffects = CFE_BOLD;
  in->SetSelectionCharFormat(bold);
  EXPECT_EQ(dlg.changes, 3);
  // Pictures are changes too.
  in->InsertPicture(Solid(4, 4, Qt::black), 1);
  // The selection still covers "ab", so the picture replaces two characters, yet this counts as a
  // single change.
  EXPECT_EQ(dlg.changes, 4);
}

TEST_F(RichEditTest, SelectionChangesAreReportedWithTheirRange) {
  in->SetWindowText("你好abc");
  in->SetEventMask(ENM_SELCHANGE);
  dlg.notices.clear();
  in->SetSel(2, 5);
  auto sel = dlg.Of(EN_SELCHANGE);
  ASSERT_FALSE(sel.empty());
  // The last notification is the one compared, so reports of intermediate steps would not matter.
  EXPECT_EQ(sel.back().chrg.cpMin, 2);
  EXPECT_EQ(sel.back().chrg.cpMax, 5);
  EXPECT_EQ(sel.back().seltyp, SEL_TEXT | SEL_MULTICHAR);
  const size_t n = dlg.Of(EN_SELCHANGE).size();
  in->SetSel(2, 5);  // the same range again: nothing new
  EXPECT_EQ(dlg.Of(EN_SELCHANGE).size(), n);
}

TEST_F(RichEditTest, MessageFilterSeesMouseAndKeysAndCanDropThem) {
  in->SetWindowText("hello");
  in->SetEventMask(ENM_MOUSEEVENTS | ENM_KEYEVENTS);
  QTextEdit* te = in->TextEdit();
  dlg.ShowWindow(SW_SHOW);
  dlg.notices.clear();
  MouseAt(te->viewport(), QEvent::MouseButtonPress, Qt::RightButton, CharCentre(te, 1));
  MouseAt(te->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, CharCentre(te, 1));
  auto f = dlg.Of(EN_MSGFILTER);
  // One filter notification for the press and one for the release, and no others.
  ASSERT_EQ(f.size(), 2u);
  // The point is in the control's client coordinates.
  const QPoint client = te->viewport()->mapTo(te, CharCentre(te, 1));
  // The click is given in viewport coordinates and the notification is relative to the control,
  // frame included, so the point is mapped before it is packed.
  EXPECT_EQ(f[0].pt, MAKELPARAM(static_cast<WORD>(client.x()), static_cast<WORD>(client.y())));
  EXPECT_EQ(f[0].msg, static_cast<UINT>(WM_RBUTTONDOWN));
  EXPECT_EQ(f[1].msg, static_cast<UINT>(WM_RBUTTONUP));

  // A dropped key does not type.
  in->SetSel(5, 5);
  dlg.dropFiltered = WM_KEYDOWN;
  // Dropping WM_KEYDOWN is enough to keep the character from being inserted.
  KeyInto(te, Qt::Key_X, {}, QStringLiteral("x"));
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "hello");
  dlg.dropFiltered = 0;
  KeyInto(te, Qt::Key_X, {}, QStringLiteral("x"));
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "hellox");
  bool sawChar = false;
  // A key that is let through is reported a second time as WM_CHAR, so the parent can filter the
  // character as well as the key.
  for (const auto& n : dlg.Of(EN_MSGFILTER)) sawChar = sawChar || n.msg == WM_CHAR;
  EXPECT_TRUE(sawChar);
}

TEST_F(RichEditTest, LinkClickReportsTheLinksRange) {
  out->SetWindowText("看 http://www.example.cn/a?b=1 吧");
  EXPECT_EQ(out->SendMessage(EM_AUTOURLDETECT, TRUE, 0), 0);
  out->SetEventMask(out->GetEventMask() | ENM_LINK);
  dlg.ShowWindow(SW_SHOW);
  QTextEdit* te = out->TextEdit();
  dlg.notices.clear();
  // "看 " is three bytes; the address is 27 characters.
  const QPoint onLink = CharCentre(te, 10);
  MouseAt(te->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, onLink);
  MouseAt(te->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, onLink);
  auto links = dlg.Of(EN_LINK);
  ASSERT_GE(links.size(), 2u);
  EXPECT_EQ(links[0].msg, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(links[0].chrg.cpMin, 3);
  // The range is in bytes, 3 to 30, whereas the click position 10 above counts document
  // characters.
  EXPECT_EQ(links[0].chrg.cpMax, 3 + 27);
  CString range;
  out->GetTextRange(links[0].chrg.cpMin, links[0].chrg.cpMax, range);
  EXPECT_STREQ(static_cast<LPCTSTR>(range), "http://www.example.cn/a?b=1");
  bool up = false;
  for (const auto& l : links) up = up || l.msg == WM_LBUTTONUP;
  EXPECT_TRUE(up);

  // Off the link, or with detection off: nothing.
  dlg.notices.clear();
  MouseAt(te->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, CharCentre(te, 0));
  EXPECT_TRUE(dlg.Of(EN_LINK).empty());
  out->SetAutoURLDetect(FALSE);
  // The same point as before: only the switched-off detection makes the difference.
  MouseAt(te->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, onLink);
  EXPECT_TRUE(dlg.Of(EN_LINK).empty());

  // Text given the link effect reports the same way.
  out->SetSel(0, 2);
  CHARFORMAT link;
  link.dwMask = CFM_LINK;
  link.dwEffects = CFE_LINK;
  out->SetSelectionCharFormat(link);
  MouseAt(te->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, CharCentre(te, 0));
  links = dlg.Of(EN_LINK);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].chrg.cpMin, 0);
  // The link effect was given to bytes 0 to 2, the first character. It reports that range even
  // though address detection is off.
  EXPECT_EQ(links[0].chrg.cpMax, 2);
}

TEST_F(RichEditTest, ReflectedLinkIsHandledByTheControlFirst) {
  out->SetWindowText("www.example.cn");
  out->SetAutoURLDetect(TRUE);
  out->SetEventMask(ENM_LINK);
  CHARRANGE seen{-1, -1};
  out->OnReflectNotify(EN_LINK, [&](NMHDR* h, LRESULT* r) {
    // The range starts as -1, -1, so the values checked below can only come from this handler.
    // Returning TRUE marks the notification as handled and keeps it from the parent.
    seen = reinterpret_cast<ENLINK*>(h)->chrg;
    *r = 1;
    return TRUE;
  });
  dlg.ShowWindow(SW_SHOW);
  dlg.notices.clear();
  QTextEdit* te = out->TextEdit();
  MouseAt(te->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, CharCentre(te, 2));
  EXPECT_EQ(seen.cpMin, 0);
  EXPECT_EQ(seen.cpMax, 14);
  EXPECT_TRUE(dlg.Of(EN_LINK).empty());
}

// ---------------------------------------------------------------- limits and state

TEST_F(RichEditTest, LimitHoldsForTypingPastingAndReplacing) {
  in->LimitText(5);
  EXPECT_EQ(in->GetLimitText(), 5);
  QTextEdit* te = in->TextEdit();
  TypeInto(te, QStringLiteral("abcdefg"));
  // Seven letters were typed and five fit; the rest are refused and reported through EN_MAXTEXT.
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "abcde");
  EXPECT_GE(dlg.maxText, 1);
  in->SetSel(4, 5);
  QApplication::clipboard()->setText(QStringLiteral("中文"));
  // The paste replaces the selected "e", which leaves one free byte under the limit of 5. A
  // two-byte character is not split, so nothing goes in, yet the selected letter is gone.
  in->SendMessage(WM_PASTE);
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "abcd");  // "中" needs two
  in->SendMessage(EM_EXLIMITTEXT, 0, 8);
  in->SetSel(-1, -1);
  in->SetSel(4, 4);
  in->ReplaceSel("中文字");
  // Four letters and two characters fill the limit of 8 exactly, so the third character is left
  // out.
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "abcd中文");
}

TEST_F(RichEditTest, ReadOnlyTakesNoInput) {
  QTextEdit* te = out->TextEdit();
  out->SetWindowText("x");
  TypeInto(te, QStringLiteral("ab"));
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(out)), "x");
  EXPECT_TRUE(out->GetStyle() & ES_READONLY);
  // Clearing the read-only state also clears the ES_READONLY style bit, which the next line
  // checks.
  EXPECT_TRUE(out->SendMessage(EM_SETREADONLY, FALSE));
  EXPECT_FALSE(out->GetStyle() & ES_READONLY);
  out->SetSel(1, 1);
  TypeInto(te, QStringLiteral("ab"));
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(out)), "xab");
  // The program can still write into a read-only control.
  out->SetReadOnly(TRUE);
  // The caret is where the typing ended, so the text is added behind "xab".
  out->ReplaceSel("!");
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(out)), "xab!");
}

TEST_F(RichEditTest, BackgroundColourAnswersThePreviousOne) {
  EXPECT_EQ(in->SetBackgroundColor(FALSE, RGB(10, 20, 30)), RGB(255, 255, 255));
  // Asking for the system colour and putting the old one back, as the
  // windows read the colour.
  const COLORREF was = static_cast<COLORREF>(in->SendMessage(EM_SETBKGNDCOLOR, 1, 0));
  EXPECT_EQ(was, RGB(10, 20, 30));
  // The third argument of the earlier call was unused because 1 asks for the system colour; with 0
  // the colour passed here counts.
  in->SendMessage(EM_SETBKGNDCOLOR, 0, was);
  const QImage shot = plat::ui::RenderToImage(in);
  // Sampled in the middle near the bottom, away from the edges of the control.
  EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() - 6), QColor(10, 20, 30));
}

// ---------------------------------------------------------------- rendering

TEST_F(RichEditTest, TwoPicturesAndALinkRender) {
  in->SetBackgroundColor(FALSE, RGB(255, 255, 240));
  in->SetWindowText("");
  ASSERT_TRUE(in->InsertPicture(Solid(20, 20, Qt::red), 1));
  in->ReplaceSel(" 见 www.example.cn ");
  ASSERT_TRUE(in->InsertPicture(Solid(20, 20, Qt::blue), 2));
  in->SetAutoURLDetect(TRUE);
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(plat::ui::RenderToPng(&dlg, "richedit.png"));
  const QImage shot(QStringLiteral("richedit.png"));
  ASSERT_FALSE(shot.isNull());
  QTextEdit* te = in->TextEdit();
  // Maps a document position to a point in the dialog's picture. Ten pixels right of the caret and
  // ten above the line's bottom is about the middle of a 20 x 20 picture.
  auto inDialog = [&](int pos) {
    QTextCursor c(te->document());
    c.setPosition(pos);
    const QRect r = te->cursorRect(c);
    return te->viewport()->mapTo(dlg.GetWidget(), QPoint(r.x() + 10, r.bottom() - 10));
  };
  const QPoint red = inDialog(0);
  // The character count includes the closing paragraph mark, so the last real character, the
  // second picture, is at count - 2.
  const QPoint blue = inDialog(static_cast<int>(te->document()->characterCount()) - 2);
  EXPECT_EQ(shot.pixelColor(red), QColor(Qt::red)) << red.x() << "," << red.y();
  EXPECT_EQ(shot.pixelColor(blue), QColor(Qt::blue)) << blue.x() << "," << blue.y();
  // The first picture sits at the control's top left, inside its frame and
  // the document margin.
  CRect r;
  in->GetWindowRect(&r);
  dlg.ScreenToClient(&r);
  EXPECT_EQ(shot.pixelColor(r.left + 5, r.top + 5), QColor(Qt::red));
  // The address is drawn in link blue somewhere between the pictures.
  int linkBlue = 0;
  // The 12 pixels left out on either side keep both pictures out of the scan: the sample points
  // are at their centres, 10 pixels from their edges. Without that the blue picture itself would
  // be counted.
  for (int x = red.x() + 12; x < blue.x() - 12; ++x)
    for (int y = r.top; y < r.top + 30; ++y)
      if (shot.pixelColor(x, y).blue() > 180 && shot.pixelColor(x, y).red() < 120) ++linkBlue;
  EXPECT_GT(linkBlue, 10);
}

// ---------------------------------------------------------------- taking a control over

namespace {
// A control class of a window, as the windows derive theirs: it opens links
// itself and keeps them from the parent.
class CLinkEdit : public CRichEditCtrl {
 public:
  CLinkEdit() {
    OnReflectNotify(EN_LINK, [this](NMHDR* h, LRESULT* r) {
      auto* l = reinterpret_cast<ENLINK*>(h);
      // FALSE leaves the notification unhandled, so a button release goes on to the parent; only
      // the press is taken, and its address is kept in opened.
      if (l->msg != WM_LBUTTONDOWN) return FALSE;
      GetTextRange(l->chrg.cpMin, l->chrg.cpMax, opened);
      *r = 1;
      return TRUE;
    });
  }
  CString opened;
};
}  // namespace

TEST_F(RichEditTest, SubclassedControlKeepsItsStateAndTakesItsNotifications) {
  out->SetWindowText("看 www.example.cn");
  // Puts the caret at the end of the text, where the picture is then added.
  out->SetSel(out->GetTextLength(), -1);
  ASSERT_TRUE(out->InsertPicture(Solid(8, 8, Qt::red), 42));
  out->SetAutoURLDetect(TRUE);
  out->SetEventMask(ENM_LINK);
  out->LimitText(100);

  CLinkEdit edit;
  // The new object takes the place of the dialog's own control object, as the lookup on the next
  // line shows. The test goes on through edit from here and does not use out again.
  ASSERT_TRUE(edit.SubclassDlgItem(IDC_OUTPUT, &dlg));
  EXPECT_EQ(dlg.GetDlgItem(IDC_OUTPUT), &edit);
  // The blank at the end is the picture, so it was carried over with the text.
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(&edit)), "看 www.example.cn ");
  EXPECT_EQ(edit.GetEventMask(), static_cast<DWORD>(ENM_LINK));
  EXPECT_EQ(edit.GetLimitText(), 100);
  const auto objects = ObjectsOf(&edit);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].user, 42u);

  dlg.ShowWindow(SW_SHOW);
  dlg.notices.clear();
  // The widget is fetched from the new object, after the takeover.
  QTextEdit* te = edit.TextEdit();
  MouseAt(te->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, CharCentre(te, 4));
  EXPECT_STREQ(static_cast<LPCTSTR>(edit.opened), "www.example.cn");
  EXPECT_TRUE(dlg.Of(EN_LINK).empty());
  // A button release is not taken: it reaches the parent.
  MouseAt(te->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, CharCentre(te, 4));
  EXPECT_EQ(dlg.Of(EN_LINK).size(), 1u);
  // The object is local and goes away before the fixture's dialog does, so its window is destroyed
  // first.
  edit.DestroyWindow();
}

TEST(RichEditCreate, CreatedByCodeAsAChild) {
  RegisterChatDialog();
  CChatDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_CHAT));
  CRichEditCtrl edit;
  // Before the window exists the control can still be asked: it has no object interface and its
  // text length is 0. After DestroyWindow the length is 0 again.
  EXPECT_EQ(edit.GetIRichEditOle(), nullptr);
  EXPECT_EQ(edit.GetTextLength(), 0);
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 100, 40), &dlg, 77));
  EXPECT_STREQ(static_cast<LPCTSTR>(edit.GetClassName()), "RichEdit20A");
  edit.SetWindowText("abc");
  EXPECT_EQ(edit.GetTextLength(), 3);
  EXPECT_NE(edit.GetIRichEditOle(), nullptr);
  IRichEditOle* viaMessage = nullptr;
  EXPECT_TRUE(edit.SendMessage(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&viaMessage)));
  // The message and the method have to give the same interface.
  EXPECT_EQ(viaMessage, edit.GetIRichEditOle());
  edit.DestroyWindow();
  EXPECT_EQ(edit.GetTextLength(), 0);
  dlg.DestroyWindow();
}

TEST_F(RichEditTest, SelectionOfMinusOneAppendsAtTheEnd) {
  out->SetWindowText("第一");
  out->SetSel(0, 2);
  out->SetSel(-1, -1);
  long s = 0, e = 0;
  out->GetSel(s, e);
  // The pair of minus ones drops the selection and puts the caret at the end, which is 4 because
  // each of the two characters takes two bytes.
  EXPECT_EQ(s, 4);
  EXPECT_EQ(e, 4);
  out->ReplaceSel("\r\n第二");
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(out)), "第一\r\n第二");
  // With 0 as the start, -1 selects everything instead of moving the caret.
  out->SendMessage(EM_SETSEL, 0, static_cast<LPARAM>(-1));
  EXPECT_STREQ(static_cast<LPCTSTR>(out->GetSelText()), "第一\r\n第二");
}

TEST_F(RichEditTest, CopiedTextWithPicturesPastesUpToTheLimit) {
  out->SetWindowText("abcd");
  out->SetSel(2, 2);
  ASSERT_TRUE(out->InsertPicture(Solid(6, 6, Qt::red), 9));
  out->SetSel(0, -1);
  out->Copy();
  in->LimitText(3);
  in->SendMessage(WM_PASTE);
  // "ab" and the picture use up the limit of 3, so the paste stops there. The part that fits is
  // kept, and the cut is reported once through EN_MAXTEXT.
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "ab ");
  const auto objects = ObjectsOf(in);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].cp, 2);
  EXPECT_EQ(objects[0].user, 9u);
  EXPECT_EQ(dlg.maxText, 1);
  // With room, all of it.
  in->LimitText(100);
  in->SetSel(0, -1);
  // Selecting all first makes the paste replace the cut-off text instead of adding to it.
  in->SendMessage(WM_PASTE);
  EXPECT_STREQ(static_cast<LPCTSTR>(TextOf(in)), "ab cd");
}

TEST_F(RichEditTest, ScrollRequestsMoveTheView) {
  std::string many;
  for (int i = 0; i < 60; ++i) many += "line " + std::to_string(i) + "\r\n";
  out->SetWindowText(many.c_str());
  dlg.ShowWindow(SW_SHOW);
  QScrollBar* bar = out->TextEdit()->verticalScrollBar();
  // The scroll range is known only once the shown control has laid out its 60 lines, so the test
  // waits for it.
  ASSERT_TRUE(testing_support::WaitFor([bar] { return bar->maximum() > 0; }));
  EXPECT_EQ(bar->value(), 0);
  out->SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  out->SendMessage(WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_LT(bar->value(), bar->maximum());
  out->SendMessage(WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(bar->value(), 0);
  // The caret scrolled into view.
  out->SetSel(-1, -1);
  out->SendMessage(EM_SCROLLCARET);
  EXPECT_GT(bar->value(), 0);
  // A changed scroll value alone would not prove much; the caret's whole rectangle has to lie in
  // the visible part.
  EXPECT_TRUE(out->TextEdit()->viewport()->rect().contains(out->TextEdit()->cursorRect()));
}

// What a person types into an empty box takes the default format, also when
// the caret moved first or everything typed before was deleted: the box's
// end keeps the default format, as the desktop's rich edit keeps it.
TEST_F(RichEditTest, TypedTextTakesTheDefaultFormatAlsoAfterEverythingWasDeleted) {
  dlg.ShowWindow(SW_SHOW);
  CHARFORMAT cf;
  cf.dwMask = CFM_SIZE | CFM_COLOR;
  cf.dwEffects = 0;
  cf.yHeight = 240;
  cf.crTextColor = RGB(255, 0, 0);
  ASSERT_TRUE(in->SetDefaultCharFormat(cf));
  // Types as a user would, then selects everything and returns its format. The driver calls answer
  // with an empty string when they succeed. The typed text is left in the box, so the next round
  // has something to delete.
  const auto typedFormat = [&](const char* keys) {
    EXPECT_EQ("", plat::ui::UserFocus(&dlg, in->GetDlgCtrlID()));
    EXPECT_EQ("", plat::ui::UserKey(&dlg, keys));
    in->SetSel(0, -1);
    CHARFORMAT got;
    in->GetSelectionCharFormat(got);
    return got;
  };
  // The first round deletes in a box that is already empty. The last one removes "uvw" letter by
  // letter with three backspaces instead of selecting it.
  for (const char* keys : {"{Ctrl+A}{Backspace}abc", "{Ctrl+A}{Backspace}xyz", "{Ctrl+A}{Delete}uvw", "{End}{Backspace}{Backspace}{Backspace}rs"}) {
    SCOPED_TRACE(keys);
    const CHARFORMAT got = typedFormat(keys);
    // The mask bit is checked as well as the value, since it is set only when all typed letters
    // share the colour.
    EXPECT_TRUE(got.dwMask & CFM_COLOR);
    EXPECT_EQ(got.crTextColor, RGB(255, 0, 0));
    EXPECT_TRUE(got.dwMask & CFM_SIZE);
    EXPECT_EQ(got.yHeight, 240);
  }
}
