# Cinemon's titles: config.txt, the category index title.inf and the .tit
# packages (ZIP archives through libzip). Position independent so the plug-in
# module can take it in.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CINEMON_LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)

add_library(cinemon_titles STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ConfigFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TitleFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigMrg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipFiles.cpp
)
set_target_properties(cinemon_titles PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(cinemon_titles PUBLIC coreconfig HostAdd plat_ui plat_sys PRIVATE PkgConfig::CINEMON_LIBZIP)

talvo_test(cinemon_titles_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ConfigFileTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ZipFilesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/TitlePackagesTest.cpp
  LIBS cinemon_titles PkgConfig::CINEMON_LIBZIP)
if(TARGET cinemon_titles_tests)
  target_compile_definitions(cinemon_titles_tests PRIVATE
    CINEMON_TITLES_ARTEFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}/cinemon_titles_e2e")
endif()
