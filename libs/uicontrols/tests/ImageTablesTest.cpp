#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <string>

#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "libs/uicontrols/ImagetListWapper.h"
#include "platform/sys/Path.h"

struct CIMImageLinkProbe {
  static void GetRectFromString(LPCTSTR text, CRect& rect) { CIMImageLink::GetRectFromString(text, rect); }
};

namespace {

TEST(RectText, ReadsFourNumbersAndKeepsMembersWithoutTheirComma) {
  struct Case {
    const char* text;
    CRect expected;  // starting from {-1, -2, -3, -4}
  };
  const Case cases[] = {
      {"10,20,30,40", CRect(10, 20, 30, 40)},
      {"10,20,30,40,50", CRect(10, 20, 30, 40)},
      {"1,2,3", CRect(1, 2, -3, 1)},
      {"123", CRect(-1, -2, -3, 12)},
      {"", CRect(-1, -2, -3, 0)},
      {"7,x,9,4", CRect(7, 0, 9, 4)},
      {"5,6,7,8 ", CRect(5, 6, 7, 8)},
  };
  for (const Case& c : cases) {
    CRect rect(-1, -2, -3, -4);
    CIMImageLinkProbe::GetRectFromString(c.text, rect);
    EXPECT_EQ(rect, c.expected) << '"' << c.text << "\" gave " << rect.left << "," << rect.top << "," << rect.right
                                << "," << rect.bottom;
  }
}

// A program folder with the stock faces: face f of variant v is a 32x32
// picture whose colour encodes both.
class FacesTest : public ::testing::Test {
 protected:
  static QColor FaceColour(int f, int v) { return QColor(f * 3, v * 60, 100); }

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString();
    plat::SetProgramFolder(root_);
    QDir().mkpath(dir_.path() + "/face/small");
    for (int v = 1; v <= 3; ++v) {
      for (int f = 1; f <= 84; ++f) {
        QImage face(32, 32, QImage::Format_RGB32);
        face.fill(FaceColour(f, v));
        face.save(QString("%1/face/small/%2-%3.bmp").arg(dir_.path()).arg(f).arg(v));
      }
    }
  }
  void TearDown() override { plat::SetProgramFolder(""); }

  // Saves a custom face under `folder` (the program folder by default).
  void SaveCustom(DWORD uin, int version, const char* suffix, QColor colour, QString folder = QString()) {
    if (folder.isEmpty()) folder = dir_.path();
    QDir().mkpath(QString("%1/%2/visagio").arg(folder).arg(uin));
    QImage face(32, 32, QImage::Format_RGB32);
    face.fill(colour);
    ASSERT_TRUE(face.save(QString("%1/%2/visagio/%2_%3%4").arg(folder).arg(uin).arg(version).arg(suffix)));
  }

  static COLORREF Ref(QColor c) {
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
  }

  QTemporaryDir dir_;
  std::string root_;
};

TEST_F(FacesTest, StockFacesFillListsAndArraysAndWrapAround) {
  ASSERT_TRUE(CIMLogoRes::Init((root_ + "/").c_str(), RGB(215, 232, 247)));
  EXPECT_EQ(CIMLogoRes::m_largeImageList.GetImageCount(), 252);
  EXPECT_EQ(CIMLogoRes::m_smallImageList.GetImageCount(), 252);
  // Face f of variant v sits at (v-1)*84 + f-1.
  EXPECT_EQ(CIMLogoRes::m_largeImageList.Image(84 + 4).pixelColor(3, 3), FaceColour(5, 2));
  EXPECT_EQ(CIMLogoRes::m_smallImageList.Image(168).size(), QSize(16, 16));
  EXPECT_EQ(CIMLogoRes::m_smallImageList.Image(168).pixelColor(8, 8), FaceColour(1, 3));

  ATL::CImage* first = CIMLogoRes::GetLogoImage(0, false);
  ASSERT_FALSE(first->IsNull());
  EXPECT_EQ(CIMLogoRes::GetLogoImage(142, false), first);
  EXPECT_EQ(first->GetPixel(0, 0), Ref(FaceColour(1, 1)));
  EXPECT_EQ(CIMLogoRes::GetLogoImage(3, true)->GetPixel(0, 0), Ref(FaceColour(4, 2)));
  EXPECT_TRUE(CIMLogoRes::GetLogoImage(100, false)->IsNull());
  EXPECT_EQ(CIMLogoRes::m_largeRoomList.GetImageCount(), 0);  // no room pictures here
  EXPECT_TRUE(CIMLogoRes::UnInit());
  EXPECT_TRUE(CIMLogoRes::m_szFacePath.empty());
}

// The own custom face comes from the account's folder under the data root,
// where the profile page and the downloader write it.
TEST_F(FacesTest, CustomFaceWithoutItsGreyFileFallsBackAndIsRetried) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  plat::SetDataRoot(data.path().toStdString());
  struct Restore {
    ~Restore() { plat::SetDataRoot(""); }
  } restore;
  ASSERT_TRUE(CIMLogoRes::Init((root_ + "/").c_str(), RGB(215, 232, 247)));
  const DWORD uin = 10001;
  const Customface face = Customface::Make(true, 7);
  SaveCustom(uin, 7, "S.bmp", QColor(1, 2, 3), data.path());

  ATL::CImage* shown = CIMLogoRes::GetMyCustomImage(uin, face, 5, 0);
  EXPECT_EQ(shown, CIMLogoRes::GetLogoImage(5, false));
  EXPECT_EQ(CIMLogoRes::GetMyCustomImage(uin, face, 5, 1), CIMLogoRes::GetLogoImage(5, true));

  SaveCustom(uin, 7, "SG.bmp", QColor(4, 5, 6), data.path());
  shown = CIMLogoRes::GetMyCustomImage(uin, face, 5, 0);
  EXPECT_EQ(shown, &CIMLogoRes::m_MyFace[0]);
  EXPECT_EQ(shown->GetPixel(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(CIMLogoRes::GetMyCustomImage(uin, face, 5, 1)->GetPixel(0, 0), RGB(4, 5, 6));

  // Without the custom bit the stock face is shown whatever is cached.
  EXPECT_EQ(CIMLogoRes::GetMyCustomImage(uin, Customface::Make(false, 7), 2, 0), CIMLogoRes::GetLogoImage(2, false));
  // A new version without files falls back again.
  EXPECT_EQ(CIMLogoRes::GetMyCustomImage(uin, Customface::Make(true, 8), 2, 1), CIMLogoRes::GetLogoImage(2, true));
}

// The stock faces come from the program folder, the custom faces from the
// account folder under the data root, where the profile page writes them;
// what the account folder holds wins over a copy in the program folder.
TEST_F(FacesTest, FaceListTakesStockFacesAndTheCustomFace) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  plat::SetDataRoot(data.path().toStdString());
  struct Restore {
    ~Restore() { plat::SetDataRoot(""); }
  } restore;
  CImagetListWapper lists;
  lists.SetCustomFaceDir(777);
  EXPECT_EQ(lists.m_szCustomFaceDir, data.path().toStdString() + "/777/");
  lists.Initail(nullptr);
  EXPECT_EQ(lists.m_largeList.GetImageCount(), 0);
  lists.Initail("");
  EXPECT_EQ(lists.m_largeList.GetImageCount(), 252);

  // A face only in the program folder is found there, as every file named
  // under the data root and absent there is.
  SaveCustom(777, 3, "S.bmp", QColor(7, 7, 7));
  lists.Initail("777_3");
  EXPECT_EQ(lists.m_largeList.GetImageCount(), 254);
  EXPECT_EQ(lists.m_largeList.Image(252).pixelColor(0, 0), QColor(7, 7, 7));

  SaveCustom(777, 3, "S.bmp", QColor(1, 2, 3), data.path());
  SaveCustom(777, 3, "SG.bmp", QColor(4, 5, 6), data.path());
  lists.Initail("777_3");
  ASSERT_EQ(lists.m_largeList.GetImageCount(), 255);
  EXPECT_EQ(lists.m_smallList.GetImageCount(), 255);
  EXPECT_EQ(lists.m_largeList.Image(252).pixelColor(0, 0), QColor(1, 2, 3));
  EXPECT_EQ(lists.m_largeList.Image(253).pixelColor(0, 0), QColor(4, 5, 6));
  EXPECT_EQ(lists.m_smallList.Image(254).pixelColor(0, 0), QColor(1, 2, 3));
  lists.Initail(nullptr);
  EXPECT_EQ(lists.m_largeList.GetImageCount(), 255);
  lists.Initail("777_9");  // no such files: stock faces only
  EXPECT_EQ(lists.m_largeList.GetImageCount(), 252);
}

}  // namespace
