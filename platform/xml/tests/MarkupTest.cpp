/*
 * Pins down how CMarkup searches, builds, edits and prints, and which bytes and spaces survive
 * reading. The steps of a test depend on each other, because a call starts from the position the
 * one before it left; moving a line can change what later lines find.
 */
#include "platform/xml/Markup.h"

#include <gtest/gtest.h>

namespace {

// Has the exact form GetDoc writes, down to the space before "?>" and the CR LF, so whole texts
// can be compared.
const char* kDecl = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n";

TEST(Markup, ChildSearchGoesOnAfterTheLastFoundAndRestartsAfterAMiss) {
  CMarkup xml;
  ASSERT_TRUE(xml.SetDoc("<R A=\"1\"><X>1</X><Y>2</Y><X>3</X><Z>4</Z></R>"));
  ASSERT_TRUE(xml.FindElem("R"));
  EXPECT_EQ(xml.GetAttrib("A"), "1");
  EXPECT_EQ(xml.GetAttrib("B"), "");
  ASSERT_TRUE(xml.FindChildElem("Y"));
  ASSERT_TRUE(xml.FindChildElem("X"));  // the X after Y
  EXPECT_EQ(xml.GetChildData(), "3");
  EXPECT_FALSE(xml.FindChildElem("Y"));  // none after the second X ...
  ASSERT_TRUE(xml.FindChildElem("Y"));   // ... so the search starts again
  EXPECT_EQ(xml.GetChildData(), "2");
  // No name is given, so this takes whatever element follows Y, the second X.
  ASSERT_TRUE(xml.FindChildElem());
  EXPECT_EQ(xml.GetChildTagName(), "X");

  xml.ResetPos();
  // The miss leaves the main position empty, which is what makes the next child search take the
  // root by itself.
  EXPECT_FALSE(xml.FindElem("Q"));
  ASSERT_TRUE(xml.FindChildElem("Z"));  // takes the root first
  EXPECT_EQ(xml.GetChildData(), "4");
  ASSERT_TRUE(xml.IntoElem());
  EXPECT_EQ(xml.GetTagName(), "Z");
  ASSERT_TRUE(xml.OutOfElem());
  EXPECT_EQ(xml.GetTagName(), "R");
}

TEST(Markup, BuildsTheTextWithDeclarationLineAndNoAddedSpace) {
  CMarkup xml(kDecl);
  ASSERT_TRUE(xml.AddElem("CMDID"));
  EXPECT_FALSE(xml.AddElem("SECOND"));  // one root only
  ASSERT_TRUE(xml.SetAttrib("VENDER", "IPVOICE"));
  ASSERT_TRUE(xml.AddChildElem("A", "1"));
  ASSERT_TRUE(xml.AddChildElem("C", 3));
  // Without this the search would start after C and miss A.
  xml.ResetChildPos();
  ASSERT_TRUE(xml.FindChildElem("A"));
  ASSERT_TRUE(xml.AddChildElem("B", "x&y"));  // after the child position
  EXPECT_EQ(xml.GetDoc(), std::string(kDecl) +
                              "<CMDID VENDER=\"IPVOICE\"><A>1</A><B>x&amp;y</B><C>3</C></CMDID>");
}

TEST(Markup, TextsAreReplacedAndElementsRemoved) {
  CMarkup xml("<R><T><N>a</N><V>1</V></T><T><N>b</N><V/></T><T><N>c</N></T></R>");
  ASSERT_TRUE(xml.FindElem("R"));
  ASSERT_TRUE(xml.IntoElem());
  // IntoElem was called without a child position, so this search begins at the first T.
  ASSERT_TRUE(xml.FindElem("T"));
  ASSERT_TRUE(xml.FindChildElem("V"));
  ASSERT_TRUE(xml.SetChildData("x<y"));
  ASSERT_TRUE(xml.FindElem("T"));
  ASSERT_TRUE(xml.FindChildElem("V"));
  ASSERT_TRUE(xml.SetChildData("2"));
  ASSERT_TRUE(xml.RemoveElem());  // the second T
  // The child position went with the removed element, although the first T is now the main one.
  EXPECT_FALSE(xml.SetChildData("lost"));
  ASSERT_TRUE(xml.FindElem("T"));  // the search goes on after the first T
  ASSERT_TRUE(xml.FindChildElem("N"));
  EXPECT_EQ(xml.GetChildData(), "c");
  // The text lands before the existing child, hence <T>t<N> in the result.
  ASSERT_TRUE(xml.SetData("t"));
  EXPECT_EQ(xml.GetDoc(), "<R><T><N>a</N><V>x&lt;y</V></T><T>t<N>c</N></T></R>");
  // The third T goes, then the first; after that no main position is left to remove.
  ASSERT_TRUE(xml.RemoveElem());
  ASSERT_TRUE(xml.RemoveElem());
  EXPECT_FALSE(xml.RemoveElem());
  EXPECT_EQ(xml.GetDoc(), "<R/>");
}

TEST(Markup, GbkBytesPassThroughUnchanged) {
  // "你好" in GBK; the declaration names GB2312, the bytes are not re-encoded.
  const std::string doc = std::string(kDecl) + "<CMDID VENDER=\"\xC4\xE3\"><NOTE>\xC4\xE3\xBA\xC3</NOTE></CMDID>";
  CMarkup xml(doc.c_str());
  EXPECT_EQ(xml.GetDoc(), doc);
  ASSERT_TRUE(xml.FindElem());
  EXPECT_EQ(xml.GetAttrib("VENDER"), "\xC4\xE3");
  ASSERT_TRUE(xml.FindChildElem("NOTE"));
  EXPECT_EQ(xml.GetChildData(), "\xC4\xE3\xBA\xC3");
}

TEST(Markup, TextsAreReadAsWrittenAndSpacingBetweenElementsMeansNothing) {
  CMarkup xml;
  ASSERT_TRUE(xml.SetDoc("<?xml version=\"1.0\"?>\r\n<MSG>\r\n  <TEXT>line one\r\nline two\r\n</TEXT>\r\n"
                         "  <SPACE>   </SPACE>\r\n  <TAB>\t\r\n</TAB>\r\n  <EMPTY></EMPTY>\r\n  <LAST>x</LAST>\r\n</MSG>\r\n"));
  ASSERT_TRUE(xml.FindElem("MSG"));
  // The line break before TEXT would turn up here if spacing between elements were kept as text.
  EXPECT_EQ(xml.GetData(), "");
  const struct {
    const char* name;
    const char* text;
  } cases[] = {{"TEXT", "line one\r\nline two\r\n"}, {"SPACE", "   "}, {"TAB", "\t\r\n"}, {"EMPTY", ""}, {"LAST", "x"}};
  // Each child in document order: no text sits between the elements.
  for (const auto& c : cases) {
    ASSERT_TRUE(xml.FindChildElem()) << c.name;
    EXPECT_EQ(xml.GetChildTagName(), c.name);
    EXPECT_EQ(xml.GetChildData(), c.text) << c.name;
  }
  EXPECT_FALSE(xml.FindChildElem());
}

TEST(Markup, MalformedTextLeavesAnEmptyDocumentAndCopiesAreIndependent) {
  // B is never closed, so the constructor, which returns no result, leaves an empty document.
  CMarkup xml("<A><B></A>");
  EXPECT_EQ(xml.GetDoc(), "");
  EXPECT_FALSE(xml.FindElem());
  ASSERT_TRUE(xml.SetDoc("<A><B>1</B></A>"));
  CMarkup copy(xml);
  ASSERT_TRUE(xml.FindElem());
  // There is no child position yet, so C goes to the end, after B.
  xml.AddChildElem("C", "2");
  EXPECT_EQ(copy.GetDoc(), "<A><B>1</B></A>");
  EXPECT_EQ(xml.GetDoc(), "<A><B>1</B><C>2</C></A>");
}

}  // namespace
