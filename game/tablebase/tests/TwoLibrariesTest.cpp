// A game process holds the skinned UI library's picture buttons before a
// game module brings in the table library, whose buttons carry the same class
// names: the table library's buttons must still be its own (its cell-size
// rule, its own virtual table), while the first library's keep theirs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstring>
#include <string>

#include "game/skinui/BmpButton.h"

namespace {

bool WriteStrip(const std::string& path) {
  QImage img(100, 20, QImage::Format_RGB32);
  img.fill(qRgb(20, 40, 60));
  return img.save(QString::fromStdString(path), "PNG");
}

std::string LibraryOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

TEST(TwoLibraries, TheTableLibraryKeepsItsOwnButtonsBesideTheSkinnedOnes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string strip = dir.path().toStdString() + "/strip.png";
  ASSERT_TRUE(WriteStrip(strip));

  // The skinned UI library, linked into this program: its rule adds the cell
  // size to the position.
  CBmpButton skinned;
  skinned.MoveTo(10, 10);
  skinned.LoadBMP(strip.c_str());
  EXPECT_EQ(skinned.GetRect(), CRect(10, 10, 30, 30));
  EXPECT_NE(LibraryOf(*reinterpret_cast<void**>(&skinned)).find("libTableskin"), std::string::npos);

  // Then the table library, as a game module brings it in.
  void* kit = dlopen(TABLEKIT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(kit, nullptr) << dlerror();
  using Ctor = void (*)(void*);
  using MoveTo = void (*)(void*, int, int);
  using LoadBMP = void (*)(void*, const char*);
  using GetRect = CRect (*)(const void*);
  auto ctor = reinterpret_cast<Ctor>(dlsym(kit, "_ZN10CBmpButtonC1Ev"));
  auto dtor = reinterpret_cast<Ctor>(dlsym(kit, "_ZN10CBmpButtonD1Ev"));
  auto moveTo = reinterpret_cast<MoveTo>(dlsym(kit, "_ZN10CBmpButton6MoveToEii"));
  auto load = reinterpret_cast<LoadBMP>(dlsym(kit, "_ZN10CBmpButton7LoadBMPEPKc"));
  auto getRect = reinterpret_cast<GetRect>(dlsym(kit, "_ZNK10CBmpButton7GetRectEv"));
  ASSERT_TRUE(ctor && dtor && moveTo && load && getRect);
  EXPECT_NE(LibraryOf(reinterpret_cast<void*>(ctor)).find("libTablekit"), std::string::npos);

  alignas(64) unsigned char storage[8192];
  std::memset(storage, 0, sizeof storage);
  ctor(storage);
  // Its constructor set up the table library's own virtual table, not the
  // one of the same name loaded before.
  const void* vtable = *reinterpret_cast<void**>(storage);
  EXPECT_NE(LibraryOf(vtable).find("libTablekit"), std::string::npos) << LibraryOf(vtable);
  moveTo(storage, 10, 10);
  load(storage, strip.c_str());
  EXPECT_EQ(getRect(storage), CRect(10, 10, 20, 20));
  dtor(storage);

  // The first library's buttons are untouched by the second one.
  CBmpButton later;
  later.MoveTo(10, 10);
  later.LoadBMP(strip.c_str());
  EXPECT_EQ(later.GetRect(), CRect(10, 10, 30, 30));
  dlclose(kit);
}

}  // namespace
