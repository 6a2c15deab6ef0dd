/*
 * Checks how module names become the system's library file names, and how loading, symbol lookup
 * and the stored load error behave for missing and present libraries.
 */
#include <gtest/gtest.h>

#include "platform/sys/Module.h"

namespace {

// The last component loses a .dll ending in any case, then gains "lib" and ".so"; folders and
// their separators stay as written.
TEST(ModuleFileName, MapsTheSystemsNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"MevoDll.dll", "libMevoDll.so"},
      {"Widgetry.DLL", "libWidgetry.so"},
      {"plain", "libplain.so"},
      {"plugins\\im\\Sallivo.dll", "plugins\\im\\libSallivo.so"},
      {"/opt/x/Thing.dll", "/opt/x/libThing.so"},
      {"", ""},
      {".dll", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(plat::ModuleFileName(in), out) << in;
}

TEST(LoadLibrary, LoadsFromTheProgramFolderAndReportsMissingOnes) {
  HMODULE missing = LoadLibraryA("NoSuchModule.dll");
  EXPECT_EQ(missing, nullptr);
  EXPECT_FALSE(plat::LastLoadError().empty());
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);

  // The platform's own library sits beside the test program.
  HMODULE core = LoadLibraryA("plat_core.dll");
  ASSERT_NE(core, nullptr) << plat::LastLoadError();
  // The missing module left error text behind, so a successful load has to clear it.
  EXPECT_TRUE(plat::LastLoadError().empty());
  EXPECT_EQ(GetProcAddress(core, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
  EXPECT_TRUE(FreeLibrary(core));
}

}  // namespace
