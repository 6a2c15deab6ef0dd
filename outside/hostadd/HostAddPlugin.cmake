# hostadd_plugin(<Name> SOURCES a.cpp ... [LIBS lib ...])
# A plug-in deliverable: a module the client loads at run time from its
# program folder's plugins folder. The loader takes only files whose names
# begin with "im" and a letter, so the module <Name> is written as
# plugins/libim<Name>.so beside the programs (the client's "im<Name>.dll").
function(hostadd_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE HostAdd ${P_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX "lib"
    OUTPUT_NAME "im${name}"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/plugins
    # The suite's shared libraries sit one folder up, beside the programs.
    BUILD_RPATH "$ORIGIN/..;$ORIGIN"
    INSTALL_RPATH "$ORIGIN/..;$ORIGIN")
endfunction()
