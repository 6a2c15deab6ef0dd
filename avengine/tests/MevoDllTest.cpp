#include <gtest/gtest.h>

#include "platform/sys/Module.h"

namespace {

TEST(MevoDll, LoadsByItsName) {
  HMODULE engine = LoadLibraryA("MevoDll.dll");
  ASSERT_NE(engine, nullptr) << plat::LastLoadError();
  EXPECT_TRUE(FreeLibrary(engine));
}

}  // namespace
