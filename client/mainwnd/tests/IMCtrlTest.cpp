// The contact list driven headless: its order, its stored layout against
// bytes written out by hand, refreshes, the online-only view and its names'
// colours on a render.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/mainwnd/IMCtrl.h"
#include "include/vernizo/Vernizo.h"
#include "libs/avatars/tests/BmpBytes.h"
#include "libs/avatars/tests/Scratch.h"
#include "libs/uicontrols/IMImageLink.h"
#include "testing/webhost/WebHostDouble.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Snapshot.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/imclient/PrintingLink.h"

namespace {

constexpr int kW = 200;
constexpr int kH = 300;

// The list with its timer handler and its items' image indices in reach.
struct TickList : IMCtrl {
  using IMCtrl::OnTimer;
  int Image(int folder, int index) { return m_folders[folder]->items[index]->image; }
};

// A link with no server, whose contact list the tests fill.
struct Fixture {
  // Members are built top down and destroyed bottom up, so the list goes first, then its parent
  // window, then the link that holds the contact records the list's items point to.
  PrintingLink link{"/tmp/", [](const std::string&) {}};
  CWnd top;
  TickList list;
  // The own uin is 10001, and the same number is passed to ContactItem where a test builds an item
  // directly.
  Fixture() { link.ownUser.uin = 10001; }
  // The record goes into link.contacts but not into the list, so a test can set more fields before
  // InsertContact, or leave it to load() to find the contact by uin.
  NuqContact* Add(DWORD uin, DWORD status, BYTE level, const std::string& nick, BYTE face = 0) {
    auto* c = new NuqContact;
    c->uin = uin;
    c->status = status;
    c->memberLevel = level;
    c->nickname = nick;
    c->face = face;
    link.contacts.push_back(c);
    return c;
  }
  // Needed by tests that use rectangles, hit tests or renders; the order and layout tests run
  // without a window. The ASSERTs leave only this function, so a failed creation does not stop the
  // calling test.
  void Create(bool large) {
    ASSERT_TRUE(top.CreateEx(0, nullptr, "t", WS_OVERLAPPED, CRect(0, 0, kW + 20, kH + 20), nullptr, 0));
    top.ShowWindow(SW_SHOW);
    ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, kW, kH), &top, 1001));
    list.m_bLargeIcon = large ? 1 : 0;
  }
  // Reads the order through each item's data pointer, which is the NuqContact that was inserted,
  // so the result shows the order the list really holds.
  std::vector<DWORD> Uins(int folder) {
    std::vector<DWORD> out;
    for (int i = 0; i < list.GetFolderItemCount(folder); ++i)
      out.push_back(static_cast<NuqContact*>(list.GetItemData(folder, i))->uin);
    return out;
  }
};

// Each case inserts its contacts one by one and reads the order back. Status decides first, in the
// order 0, 2, 1, then the higher level, then the name, then the lower uin. In the second case uin
// 2 leads at level 3 although its name "z" sorts last.
TEST(IMCtrlTest, SortOrderTable) {
  struct Case {
    const char* what;
    std::vector<std::tuple<DWORD, DWORD, BYTE, const char*>> contacts;  // uin, status, level, name
    std::vector<DWORD> expected;
  };
  const std::vector<Case> cases = {
      {"online, away, offline whatever the levels",
       {{1, 1, 3, "a"}, {2, 2, 2, "a"}, {3, 0, 0, "a"}},
       {3, 2, 1}},
      {"higher level first within a status", {{1, 0, 1, "a"}, {2, 0, 3, "z"}, {3, 0, 0, "a"}}, {2, 1, 3}},
      {"names fold ASCII case", {{1, 0, 0, "ABD"}, {2, 0, 0, "abc"}}, {2, 1}},
      {"equal names in any case by uin", {{9, 0, 0, "Same"}, {4, 0, 0, "sAME"}, {7, 0, 0, "same"}}, {4, 7, 9}},
      {"shorter prefix first", {{1, 0, 0, "abc"}, {2, 0, 0, "ab"}}, {2, 1}},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so no contact of the previous case is left in folder 0.
    Fixture fx;
    fx.list.AddFolder("f");
    for (const auto& [uin, status, level, name] : c.contacts)
      fx.list.InsertContact(0, fx.Add(uin, status, level, name));
    EXPECT_EQ(fx.Uins(0), c.expected) << c.what;
  }
}

// With one folder only index 0 is valid. One past the end and -1 are both tried, and neither may
// fall back to the existing folder.
TEST(IMCtrlTest, InsertOutOfRangeFolderDoesNothing) {
  Fixture fx;
  fx.list.AddFolder("f");
  fx.list.InsertContact(1, fx.Add(5, 0, 0, "x"));
  fx.list.InsertContact(-1, fx.Add(6, 0, 0, "y"));
  EXPECT_EQ(fx.list.GetFolderItemCount(0), 0);
}

TEST(IMCtrlTest, ItemCarriesImageSubIconAndLevel) {
  Fixture fx;
  fx.list.AddFolder("f");
  // Status 2 with face 7 gives image 2 * 84 + 7 = 175: each status has a row of 84 faces, and the
  // face number is the place in that row.
  NuqContact* c = fx.Add(5, 2, 3, "x", 7);
  c->onlineFlag1 = 1;
  fx.list.InsertContact(0, c);
  fx.list.InsertContact(0, fx.Add(6, 1, 0, "y", 4));
  int folder = -1, index = -1;
  ASSERT_TRUE(fx.list.FindContact(5, folder, index));
  DWORD uin = 0;
  int face = 0;
  std::string name;
  bool online = false;
  // Away counts as online here: status 2 reports true, while status 1 below reports false.
  ASSERT_TRUE(fx.list.GetItemInfo(folder, index, uin, face, name, online));
  EXPECT_EQ(uin, 5u);
  EXPECT_EQ(face, 7);
  EXPECT_EQ(name, "x");
  EXPECT_TRUE(online);
  // Uin 6 is offline and so sorts behind the away contact, which puts it at index 1.
  ASSERT_TRUE(fx.list.GetItemInfo(0, 1, uin, face, name, online));
  EXPECT_FALSE(online);
  // The item is built directly from the record because GetItemInfo gives the face number but not
  // the combined image index, the sub-image or the level.
  ContactItem probe(c, 10001);
  EXPECT_EQ(probe.image, 2 * 84 + 7);
  EXPECT_EQ(probe.subImage, 0);
  EXPECT_EQ(probe.level, 3);
  EXPECT_NE(fx.list.FindContactFace(6, folder, index), nullptr);
  EXPECT_EQ(fx.list.FindContactRecord(77, folder, index), nullptr);
}

// The layout as written by hand: colours, the large-icon flag, three folders
// (names in GBK with their NUL counted), the strangers' count forced to 0 and
// the first level colour at the end.
const std::vector<BYTE> kLayout = {
    0x80, 0x80, 0xC0, 0x00,  // background RGB(128, 128, 192)
    0x00, 0x00, 0x00, 0x00,  // text colour
    0x01,                    // large icons
    0x03, 0x00,              // three folders
    0x09, 0x00, 0xCE, 0xD2, 0xB5, 0xC4, 0xBA, 0xC3, 0xD3, 0xD1, 0x00,  // friends
    0x02, 0x00, 0x12, 0x27, 0x00, 0x00, 0x13, 0x27, 0x00, 0x00,        // 10002, 10003
    0x07, 0x00, 0xC4, 0xB0, 0xC9, 0xFA, 0xC8, 0xCB, 0x00,              // strangers
    0x00, 0x00,                                                        // never stored
    0x07, 0x00, 0xBA, 0xDA, 0xC3, 0xFB, 0xB5, 0xA5, 0x00,              // blacklist
    0x01, 0x00, 0x14, 0x27, 0x00, 0x00,                                // 10004
    0xFF, 0x37, 0x37, 0x00,                                            // RGB(255, 55, 55)
};

// Inserts 10003 before 10002 so that the saved bytes prove the sorted order is written, not the
// order of insertion. The strangers folder gets 10009 so that its stored count of 0 shows contacts
// being left out, not an empty folder.
void FillLayoutList(Fixture& fx) {
  fx.list.m_crBackground = RGB(128, 128, 192);
  fx.list.m_crText = 0;
  fx.list.m_bLargeIcon = 1;
  fx.list.AddFolder("我的好友");
  fx.list.AddFolder("陌生人");
  fx.list.AddFolder("黑名单");
  fx.list.InsertContact(0, fx.Add(10003, 1, 0, "10003"));
  fx.list.InsertContact(0, fx.Add(10002, 1, 0, "10002"));
  fx.list.InsertContact(1, fx.Add(10009, 1, 0, "10009"));
  fx.list.InsertContact(2, fx.Add(10004, 1, 0, "10004"));
}

TEST(IMCtrlTest, SaveWritesTheLayoutBytes) {
  Fixture fx;
  FillLayoutList(fx);
  DBOutStream out;
  fx.list.save(out);
  // The whole buffer is compared, so a missing, extra or reordered field fails, as does any change
  // of integer width or of the names' encoding.
  EXPECT_EQ(std::vector<BYTE>(out.data(), out.data() + out.size()), kLayout);
}

TEST(IMCtrlTest, LoadRebuildsFoldersAndBlacklists) {
  Fixture fx;
  // Face 90 lies past the last valid face, 83. Loading writes the correction back into the contact
  // record, which is why the check at the end reads face 0 from the link.
  fx.Add(10002, 1, 0, "10002", 90);
  fx.Add(10003, 1, 0, "10003");
  fx.Add(10004, 1, 0, "10004");
  fx.Add(10009, 1, 0, "10009");
  // This folder must be gone after the load: three folders are expected, not four.
  fx.list.AddFolder("old");
  std::vector<BYTE> bytes = kLayout;
  // A uin the link does not know, in the friends folder.
  bytes[22] = 3;
  const std::vector<BYTE> unknown = {0x99, 0x99, 0x00, 0x00};
  // Offset 32 is the end of the friends' uins: 11 bytes of head, 2 + 9 for the name, 2 for the
  // count and 2 * 4 for the uins make 32. The count at offset 22 was raised to 3 to match, or the
  // strangers folder would be read from the wrong place.
  bytes.insert(bytes.begin() + 32, unknown.begin(), unknown.end());
  DBInStream in(bytes.data(), static_cast<DWORD>(bytes.size()));
  fx.list.load(in);
  ASSERT_EQ(fx.list.GetFolderCount(), 3);
  EXPECT_EQ(fx.Uins(0), (std::vector<DWORD>{10002, 10003}));
  // 10009 is known to the link but stands in no stored folder, and loading does not put it into
  // the strangers folder by itself.
  EXPECT_TRUE(fx.Uins(1).empty());
  EXPECT_EQ(fx.Uins(2), (std::vector<DWORD>{10004}));
  EXPECT_EQ(fx.list.m_crBackground, RGB(128, 128, 192));
  EXPECT_EQ(fx.list.m_bLargeIcon, 1);
  // Loading also sets each contact's listKind from the folder it was found in: the third folder
  // makes 10004 a blacklist entry, the first leaves 10002 a friend.
  EXPECT_EQ(fx.link.findContact(10004, 0xFFFFFFFF)->listKind, CONTACT_BLACKLIST);
  EXPECT_EQ(fx.link.findContact(10002, 0xFFFFFFFF)->listKind, CONTACT_FRIEND);
  EXPECT_EQ(fx.link.findContact(10002, 0xFFFFFFFF)->face, 0);
}

TEST(IMCtrlTest, LoadOfACutRecordKeepsWhatItWhollyHolds) {
  struct Case {
    size_t keep;  // bytes of the layout kept
    std::vector<std::vector<DWORD>> expected;
  };
  // A folder appears once its name and count are both whole, and then keeps each uin that is
  // whole. At 22 bytes the name is complete but the count is missing, so there is no folder. At 28
  // the count says two, but only the four bytes of 10002 follow, so the folder holds one.
  const std::vector<Case> cases = {
      {5, {}},                       // inside the colours
      {11, {}},                      // folder count, no folder
      {16, {}},                      // inside the first name
      {22, {}},                      // name, no count
      {28, {{10002}}},               // the second uin cut
      {32, {{10002, 10003}}},        // friends whole
      {kLayout.size() - 4, {{10002, 10003}, {}, {10004}}},  // no trailer
  };
  for (const Case& c : cases) {
    Fixture fx;
    for (DWORD uin : {10002u, 10003u, 10004u}) fx.Add(uin, 1, 0, std::to_string(uin));
    // The copy ends where the record ends, so a read past it is caught.
    std::unique_ptr<BYTE[]> bytes(new BYTE[c.keep]);
    std::copy(kLayout.begin(), kLayout.begin() + static_cast<long>(c.keep), bytes.get());
    DBInStream in(bytes.get(), static_cast<DWORD>(c.keep));
    fx.list.load(in);
    // ASSERT rather than EXPECT, because the loop below indexes the list's folders by the expected
    // count.
    ASSERT_EQ(fx.list.GetFolderCount(), static_cast<int>(c.expected.size())) << c.keep;
    for (size_t f = 0; f < c.expected.size(); ++f) EXPECT_EQ(fx.Uins(static_cast<int>(f)), c.expected[f]) << c.keep;
  }
  // Counts past the end: a folder claiming 500 folders and 300 uins.
  Fixture fx;
  fx.Add(10002, 1, 0, "10002");
  // Cut after the first uin. The counts are little-endian: F4 01 is 0x01F4 = 500 folders and 2C 01
  // is 0x012C = 300 uins. The load has to stop at the end of the data and keep the one folder and
  // one uin that are there.
  std::vector<BYTE> bytes(kLayout.begin(), kLayout.begin() + 28);
  bytes[9] = 0xF4;
  bytes[10] = 0x01;
  bytes[22] = 0x2C;
  bytes[23] = 0x01;
  DBInStream in(bytes.data(), static_cast<DWORD>(bytes.size()));
  fx.list.load(in);
  ASSERT_EQ(fx.list.GetFolderCount(), 1);
  EXPECT_EQ(fx.Uins(0), (std::vector<DWORD>{10002}));
}

TEST(IMCtrlTest, UpdateClampsAndRepositions) {
  struct Case {
    DWORD status;
    BYTE face;
    int image;
  };
  // The image is status * 84 + face, and a face above 83 becomes 0 instead of wrapping: status 2
  // with face 90 gives 168, not 174. Face 83 is the last valid one, so status 2 reaches 251, the
  // highest image.
  for (const Case& c : std::vector<Case>{{0, 83, 83}, {2, 90, 168}, {1, 200, 84}, {0, 252, 0}, {2, 83, 251}}) {
    Fixture fx;
    fx.list.AddFolder("f");
    NuqContact* n = fx.Add(5, 0, 0, "x");
    fx.list.InsertContact(0, n);
    // The record is changed behind the list's back, as the item keeps its own copy of the image;
    // UpdateContact has to bring it up to date.
    n->status = c.status;
    n->face = c.face;
    n->nickname = "renamed";
    fx.list.UpdateContact(5, false);
    DWORD uin = 0;
    int face = 0;
    std::string name;
    bool online = false;
    fx.list.GetItemInfo(0, 0, uin, face, name, online);
    EXPECT_EQ(name, "renamed");
    int folder = 0, index = 0;
    ASSERT_TRUE(fx.list.FindContact(5, folder, index));
    EXPECT_EQ(fx.list.Image(folder, index), c.image) << c.status << " " << int(c.face);
  }
  Fixture fx;
  fx.list.AddFolder("f");
  NuqContact* moving = fx.Add(5, 0, 0, "m");
  fx.list.InsertContact(0, moving);
  fx.list.InsertContact(0, fx.Add(6, 0, 0, "z"));
  fx.list.InsertContact(0, fx.Add(7, 1, 0, "a"));
  EXPECT_EQ(fx.Uins(0), (std::vector<DWORD>{5, 6, 7}));
  // Going from online to away moves uin 5 behind 6, which is still online, but keeps it ahead of
  // 7, which is offline.
  moving->status = 2;
  fx.list.UpdateContact(5, true);
  EXPECT_EQ(fx.Uins(0), (std::vector<DWORD>{6, 5, 7}));
  fx.list.UpdateContact(99, true);  // not in the list: ignored
  fx.list.RemoveContact(5);
  EXPECT_EQ(fx.Uins(0), (std::vector<DWORD>{6, 7}));
}

TEST(IMCtrlTest, OnlineOnlyHidesOfflineContacts) {
  Fixture fx;
  fx.Create(true);
  fx.list.AddFolder("a");
  fx.list.AddFolder("b");
  fx.list.InsertContact(0, fx.Add(5, 1, 0, "x"));
  fx.list.InsertContact(0, fx.Add(6, 1, 0, "y"));
  fx.list.InsertContact(1, fx.Add(7, 0, 0, "x"));
  fx.list.InsertContact(1, fx.Add(8, 2, 0, "y"));
  fx.list.InsertContact(1, fx.Add(9, 1, 0, "z"));
  fx.list.SetSelFolder(0);
  // Taken before the filter is switched on, because afterwards folder 0 shows no item to measure.
  // The same point must then hit nothing.
  const CRect first = fx.list.GetItemRect(0);
  const CPoint onFace(first.left + (first.Width()) / 2, first.top + 10);
  EXPECT_EQ(OutBarCtrl::KindOf(fx.list.HitTest(onFace)), OutBarCtrl::kItem);
  fx.list.SetOnlineOnly(true);
  EXPECT_EQ(fx.list.GetItemCount(), 0);
  EXPECT_EQ(fx.list.HitTest(onFace), -1);
  EXPECT_EQ(OutBarCtrl::KindOf(fx.list.HitTest(CPoint(5, 5))), OutBarCtrl::kFolder);
  // Folder 1 holds one online, one away and one offline contact: two are shown under the filter
  // and all three without it.
  fx.list.SetSelFolder(1);
  EXPECT_EQ(fx.list.GetItemCount(), 2);
  fx.list.SetOnlineOnly(false);
  EXPECT_EQ(fx.list.GetItemCount(), 3);
}

TEST(IMCtrlTest, SmallIconsHitOnlyTheFaceArea) {
  Fixture fx;
  fx.Create(false);
  fx.list.AddFolder("a");
  fx.list.InsertContact(0, fx.Add(5, 0, 0, "x"));
  // The row is wider than its hit area: x = 47 still belongs to the item, while 48 and the name at
  // 120 hit nothing.
  const CRect r = fx.list.GetItemRect(0);
  const int y = r.top + r.Height() / 2;
  EXPECT_EQ(fx.list.HitTest(CPoint(10, y)), OutBarCtrl::Code(OutBarCtrl::kItem, 0));
  EXPECT_EQ(fx.list.HitTest(CPoint(47, y)), OutBarCtrl::Code(OutBarCtrl::kItem, 0));
  EXPECT_EQ(fx.list.HitTest(CPoint(48, y)), -1);
  EXPECT_EQ(fx.list.HitTest(CPoint(120, y)), -1);
}

}  // namespace

namespace {

// Stock faces of one colour per status row, so a render tells which row and
// which place a face was drawn from.
constexpr COLORREF kRowColor[3] = {RGB(20, 160, 220), RGB(128, 128, 128), RGB(230, 140, 20)};

void FillFaces(CImageList& list, int side) {
  // The lists are static members of CIMLogoRes, so whatever an earlier user left in them is
  // dropped before Create.
  list.DeleteImageList();
  list.Create(side, side, ILC_COLOR24 | ILC_MASK, 0, 252);
  // 252 images are three rows of 84, and i / 84 picks the row: 0 to 83 online, 84 to 167 offline,
  // 168 to 251 away.
  for (int i = 0; i < 252; ++i) {
    QImage image(side, side, QImage::Format_RGB32);
    const COLORREF c = kRowColor[i / 84];
    image.fill(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    CBitmap bitmap;
    bitmap.Attach(plat::ui::BitmapFromImage(image));
    list.Add(&bitmap, static_cast<CBitmap*>(nullptr));
  }
}

// Gives both static image lists known faces before each test and empties them afterwards, so
// nothing painted carries over into other tests of the same process.
class IMCtrlDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillFaces(CIMLogoRes::m_largeImageList, 32);
    FillFaces(CIMLogoRes::m_smallImageList, 16);
  }
  void TearDown() override {
    CIMLogoRes::m_largeImageList.DeleteImageList();
    CIMLogoRes::m_smallImageList.DeleteImageList();
  }
};

// COLORREF keeps red in its lowest byte and QRgb keeps blue there, so the channels have to be
// taken apart and put together again.
QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Pixels of that colour, give or take what the text's smoothing blends in.
int CountColor(const QImage& image, const CRect& r, COLORREF c) {
  const QColor want(Rgb(c));
  auto near = [&](QRgb p) {
    return std::abs(qRed(p) - want.red()) <= 24 && std::abs(qGreen(p) - want.green()) <= 24 &&
           std::abs(qBlue(p) - want.blue()) <= 24;
  };
  int n = 0;
  // The rectangle is cut to the image, so a row that lies partly or wholly outside counts fewer
  // pixels, or none, instead of reading beyond the edge.
  for (int y = std::max(0, int(r.top)); y < std::min(image.height(), int(r.bottom)); ++y)
    for (int x = std::max(0, int(r.left)); x < std::min(image.width(), int(r.right)); ++x)
      if (near(image.pixel(x, y))) ++n;
  return n;
}

// The name part of an item's row: below the face or right of it.
CRect NameRect(IMCtrl& list, int index) {
  // Leaves the face out so that only text is counted. A large face is 32 pixels high and starts at
  // the top of the row, so 33 clears it.
  CRect r = list.GetItemRect(index);
  if (list.m_bLargeIcon)
    r.top += 33;
  else
    r.left += 23;
  return r;
}

TEST_F(IMCtrlDrawTest, NamesAndFacesInBothSizes) {
  // The default skin, from the program folder the tests are built into.
  plat::SetProgramFolder("");
  ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
  ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
  plat::ui::RecordingAnswerer answers;
  ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
  ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  // Checks that the skin's back image really has a size, so a missing resource shows up here and
  // not as a puzzling colour count later.
  ASSERT_GT(CIMImageLink::m_OutBarResource.m_Image[CAFCOutBarResource::IMG_BackImg].GetWidth(), 0);
  // Releases the shared resources on each way out from here on, including an ASSERT that returns
  // from inside the loop. The fixtures live inside the loop, so they are gone by then.
  struct Unload {
    ~Unload() {
      CIMImageLink::DestoryCommResource();
      CIMImageLink::DestoryPlaceResource();
    }
  } unload;
  for (bool large : {false, true}) {
    Fixture fx;
    fx.Create(large);
    fx.list.m_crBackground = RGB(255, 255, 255);
    fx.list.m_crText = RGB(0, 0, 0);
    fx.list.AddFolder("我的好友");
    fx.list.AddFolder("陌生人");
    // Inserted roughly backwards; the check of the order below must hold before the rows table can
    // address items by index.
    fx.list.InsertContact(0, fx.Add(20004, 1, 0, "Offline one", 5));
    fx.list.InsertContact(0, fx.Add(20003, 2, 2, "Away one", 5));
    fx.list.InsertContact(0, fx.Add(60005, 0, 0, "Service", 5));
    fx.list.InsertContact(0, fx.Add(20001, 0, 2, "Level two", 5));
    ASSERT_EQ(fx.Uins(0), (std::vector<DWORD>{20001, 60005, 20003, 20004}));
    const QImage image = plat::ui::RenderToImage(&fx.top);
    image.save(QString::fromStdString(
        testing_support::ArtefactPath("mainwnd", large ? "contacts-large.png" : "contacts-small.png")));
    // An away name is blue and an offline name takes m_crText. Online, level 2 gives the level
    // colour RGB(255, 55, 55), and 60005 at level 0 is green. The face colour comes from the
    // status row alone.
    const struct {
      int index;
      COLORREF name;
      COLORREF face;
    } rows[] = {{0, RGB(255, 55, 55), kRowColor[0]},
                {1, RGB(0, 153, 0), kRowColor[0]},
                {2, RGB(0, 0, 255), kRowColor[2]},
                {3, RGB(0, 0, 0), kRowColor[1]}};
    for (const auto& row : rows) {
      EXPECT_GT(CountColor(image, NameRect(fx.list, row.index), row.name), 0) << large << " " << row.index;
      const CRect r = fx.list.GetItemRect(row.index);
      const int side = large ? 32 : 16;
      // The whole face must be visible: 32 * 32 = 1024 pixels large, 16 * 16 = 256 small. It is
      // "at least" because smoothed text can add similar pixels, such as greys at the edges of
      // black letters.
      EXPECT_GE(CountColor(image, r, row.face), side * side) << large << " " << row.index;
    }
    // The away name is blue whatever its level.
    EXPECT_EQ(CountColor(image, NameRect(fx.list, 2), RGB(255, 55, 55)), 0);
  }
}

TEST_F(IMCtrlDrawTest, ComingOnlineRunsThroughTheColours) {
  Fixture fx;
  fx.Create(true);
  fx.list.m_crBackground = RGB(255, 255, 255);
  fx.list.m_crText = RGB(0, 0, 0);
  fx.list.AddFolder("a");
  fx.list.InsertContact(0, fx.Add(5, 0, 0, "Arrived", 1));
  fx.list.AnimateContact(5);
  fx.list.AnimateContact(77);  // not in the list: ignored
  ASSERT_EQ(fx.list.m_animations.size(), 1u);
  // Calls the handler directly, so each check belongs to a known countdown value and the test does
  // not wait for the clock.
  auto tick = [&] { fx.list.OnTimer(IMCtrl::kAnimateTimer); };
  auto names = [&](COLORREF c) {
    return CountColor(plat::ui::RenderToImage(&fx.top), NameRect(fx.list, 0), c);
  };
  tick();
  EXPECT_GT(names(RGB(0, 0, 255)), 0);  // countdown 24
  tick();
  EXPECT_GT(names(RGB(0, 255, 0)), 0);  // countdown 23
  // Two ticks have brought the countdown to 23, so 23 more bring it to 0. That value is still
  // drawn in colour; only the 26th tick removes the entry and gives the name its normal colour
  // back.
  for (int i = 0; i < 23; ++i) tick();  // down to 0, still coloured
  EXPECT_GT(names(RGB(255, 0, 0)), 0);
  tick();
  EXPECT_TRUE(fx.list.m_animations.empty());
  EXPECT_GT(names(RGB(0, 0, 0)), 0);
  EXPECT_EQ(names(RGB(255, 0, 0)), 0);
}

TEST_F(IMCtrlDrawTest, FlashingShakesTheFaceAndBlinksTheHeader) {
  Fixture fx;
  fx.Create(true);
  fx.list.m_crBackground = RGB(255, 255, 255);
  fx.list.AddFolder("a");
  fx.list.InsertContact(0, fx.Add(5, 0, 0, "Writes", 1));
  fx.list.FlashContact(5, true);
  fx.list.FlashContact(77, true);  // not in the list: ignored
  ASSERT_EQ(fx.list.m_flashes.size(), 1u);
  const CRect item = fx.list.GetItemRect(0);
  const CRect area = fx.list.GetItemArea();
  // Where the large face rests: centred across the item area and level with the top of the row.
  // The points probed below are offsets from here.
  const CPoint at(area.left + (area.Width() - 32) / 2, item.top);
  const CRect header = fx.list.GetFolderRect(0);
  // The top byte of a QRgb is alpha; it is masked off here and in isFace so that only the colour
  // is compared.
  const QRgb face = Rgb(kRowColor[0]) & 0xFFFFFF;
  struct Step {
    int dx, dy;
    bool header;
  };
  // One entry per timer tick: the face jumps down and to the right, rests, jumps down and to the
  // left, and rests. The header shows the contact's face only on the shifted ticks.
  const Step steps[] = {{3, 3, true}, {0, 0, false}, {-3, 3, true}, {0, 0, false}};
  for (const Step& s : steps) {
    fx.list.OnTimer(IMCtrl::kFlashTimer);
    const QImage image = plat::ui::RenderToImage(&fx.top);
    auto isFace = [&](int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) == face; };
    // The face covers at.x + dx .. + 31 and at.y + dy .. + 31.
    EXPECT_EQ(isFace(at.x + 16, at.y + 1), s.dy == 0) << s.dx << "," << s.dy;
    // With dx = 3 the face covers x + 3 to x + 34, so x + 1 is bare and x + 30 covered. With dx =
    // -3 it covers x - 3 to x + 28, so it is the other way round.
    EXPECT_EQ(isFace(at.x + 1, at.y + 16), s.dx <= 0) << s.dx << "," << s.dy;
    EXPECT_EQ(isFace(at.x + 30, at.y + 16), s.dx >= 0) << s.dx << "," << s.dy;
    EXPECT_EQ(isFace(header.left + 9, header.top + 9), s.header) << s.dx << "," << s.dy;
  }
  // Stopping removes the entry at once, without waiting for another tick.
  fx.list.FlashContact(5, false);
  EXPECT_TRUE(fx.list.m_flashes.empty());
}

// A contact whose custom face is not on disk: the list asks the web host for
// it, and once it has landed the row shows the custom face.
TEST_F(IMCtrlDrawTest, MissingCustomFaceIsDownloadedAndShown) {
  // Two separate folders: the client's data root starts empty, so the face cannot be found
  // locally, and the site folder is what the host serves.
  ScratchDir data, site;
  ::setenv("TALVO_DATA_ROOT", data.path().c_str(), 1);
  const bmptest::Bytes picture = bmptest::Bmp24(200, 100, [](int, int) { return 0xC81E1Eu; });  // red
  // Has to match the path the list builds for uin 30005 and the face flags set below; the check of
  // the request path pins the two together.
  const std::string native = site.path() + "/visagio/5/5/30005_2B.bmp";
  std::filesystem::create_directories(std::filesystem::path(native).parent_path());
  bmptest::WriteFile(native, picture);
  webhost::WebHostDouble host;
  host.SetRoot(site.path());
  ASSERT_TRUE(host.Start());
  // Set after Start, since the address includes the port the host is listening on.
  CDownVisagio::SetDownloadBase("http://" + host.HostPort() + "/visagio/");
  // The download base and the environment variable are process-wide, so they are put back even
  // when an ASSERT returns early.
  struct Restore {
    ~Restore() {
      CDownVisagio::SetDownloadBase(kDefaultVisagioDownloadBase);
      ::unsetenv("TALVO_DATA_ROOT");
    }
  } restore;
  {
    // The fixture lives in its own block so that the list is destroyed while the host is still
    // running and the download base still points to it.
    Fixture fx;
    fx.Create(true);
    fx.list.m_crBackground = RGB(255, 255, 255);
    fx.list.AddFolder("a");
    NuqContact* c = fx.Add(30005, 0, 0, "Pictured", 1);
    // Set before InsertContact, so the item is made from a record that already has a custom face.
    c->faceFlags = Customface::Make(true, 2).value();
    fx.list.InsertContact(0, c);
    ASSERT_TRUE(testing_support::WaitFor([&] { return host.RequestCount() >= 1; }, 30000));
    EXPECT_EQ(host.Requests()[0].path, "/visagio/5/5/30005_2B.bmp");
    // The list must not ask again for a face whose download it has already requested.
    EXPECT_EQ(host.RequestCount(), 1u);
    const CRect item = fx.list.GetItemRect(0);
    const CRect area = fx.list.GetItemArea();
    const CPoint at(area.left + (area.Width() - 32) / 2 + 16, item.top + 16);
    // The row turns to the red custom face once 5024 has been handled.
    ASSERT_TRUE(testing_support::WaitFor(
        [&] {
          const QImage image = plat::ui::RenderToImage(&fx.top);
          const QRgb p = image.pixel(at.x, at.y);
          // Loose limits, as the picture is scaled down from 200 x 100. Its red (200, 30, 30)
          // passes, while the stock face (20, 160, 220) fails on red and the white background
          // fails on green.
          return qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80;
        },
        30000));
  }
  host.Stop();
}

}  // namespace
