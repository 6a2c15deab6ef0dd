// Classes declared with the run-time class macros: names, bases, schemas,
// creation by name and IsKindOf.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/RuntimeClass.h"
#include "platform/ui/Wnd.h"

namespace {

// CShape gets run-time information but no creation by name: CreateObject("CShape") gives null,
// although FromName("CShape") still finds the class.
class CShape : public CObject {
  DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape {
  DECLARE_SERIAL(CCircle)
 public:
  // Set by the initialiser, so reading 7 back from an object created by name shows that its
  // constructor ran.
  int radius = 7;
};
IMPLEMENT_SERIAL(CCircle, CShape, 3)

class CSquare : public CShape {
  DECLARE_DYNCREATE(CSquare)
};
IMPLEMENT_DYNCREATE(CSquare, CShape)

// A window that also carries run-time class information.
class CTestPage : public CWnd, public CObject {
  DECLARE_DYNCREATE(CTestPage)
};
// CObject is named as the base here, so the CWnd side does not appear in the run-time class chain
// and has to be reached with dynamic_cast.
IMPLEMENT_DYNCREATE(CTestPage, CObject)

TEST(RuntimeClass, NamesBasesAndSchemas) {
  EXPECT_STREQ(RUNTIME_CLASS(CCircle)->m_lpszClassName, "CCircle");
  EXPECT_EQ(RUNTIME_CLASS(CCircle)->m_pBaseClass, RUNTIME_CLASS(CShape));
  EXPECT_EQ(RUNTIME_CLASS(CShape)->m_pBaseClass, RUNTIME_CLASS(CObject));
  EXPECT_EQ(RUNTIME_CLASS(CObject)->m_pBaseClass, nullptr);
  EXPECT_EQ(RUNTIME_CLASS(CCircle)->m_wSchema, 3u);
  // CSquare is declared without a schema number and reports 0xFFFF, unlike CCircle, which reports
  // the 3 given to its macro.
  EXPECT_EQ(RUNTIME_CLASS(CSquare)->m_wSchema, 0xFFFFu);
  EXPECT_EQ(RUNTIME_CLASS(CCircle)->m_nObjectSize, static_cast<int>(sizeof(CCircle)));
}

TEST(RuntimeClass, CreatedByNameIsOfThatClassAndKindOfItsBases) {
  std::unique_ptr<CObject> o(CRuntimeClass::CreateObject("CCircle"));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetRuntimeClass(), RUNTIME_CLASS(CCircle));
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CCircle)));
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(o->IsKindOf(RUNTIME_CLASS(CSquare)));
  EXPECT_FALSE(o->IsKindOf(nullptr));
  EXPECT_EQ(static_cast<CCircle*>(o.get())->radius, 7);

  std::unique_ptr<CObject> page(CRuntimeClass::CreateObject("CTestPage"));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->IsKindOf(RUNTIME_CLASS(CTestPage)));
  // A cross-cast from one base to its sibling, which works only when the object really is a
  // complete CTestPage.
  EXPECT_NE(dynamic_cast<CWnd*>(page.get()), nullptr);
}

TEST(RuntimeClass, UnknownOrAbstractNamesGiveNothing) {
  struct Case {
    // Names must match exactly, including case, so "ccircle" does not find CCircle. Empty and null
    // names give null too.
    LPCSTR name;
  } cases[] = {{"CShape"}, {"CObject"}, {"CNoSuchClass"}, {"ccircle"}, {""}, {nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(CRuntimeClass::CreateObject(c.name), nullptr) << (c.name ? c.name : "(null)");
  }
  EXPECT_EQ(CRuntimeClass::FromName("CShape"), RUNTIME_CLASS(CShape));
  EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
}

}  // namespace
