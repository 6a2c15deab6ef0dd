# Widgetry's own-user panel, the verification-code box and the web browser
# wrapper.
target_sources(Widgetry PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OwnerInfoView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VertifyStatic.cpp)

# The panel's bitmap resources, drawn at build time beside Widgetry's other
# resources, where its resource table finds them.
add_executable(MakeOwnerIcons ${CMAKE_CURRENT_LIST_DIR}/tools/MakeOwnerIcons.cpp)
target_link_libraries(MakeOwnerIcons PRIVATE Qt6::Gui)
set_target_properties(MakeOwnerIcons PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_owner_icons_out ${CMAKE_BINARY_DIR}/bin/res/widgetry)
set(_owner_icons ${_owner_icons_out}/owner_status.bmp ${_owner_icons_out}/owner_money.bmp
                 ${_owner_icons_out}/owner_time.bmp ${_owner_icons_out}/owner_level.bmp)
add_custom_command(OUTPUT ${_owner_icons}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_owner_icons_out}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeOwnerIcons> ${_owner_icons_out}
  DEPENDS MakeOwnerIcons
  COMMENT "Drawing the own-user panel's icons"
  VERBATIM)
add_custom_target(widgetry_owner_icons ALL DEPENDS ${_owner_icons})
add_dependencies(Widgetry widgetry_owner_icons)

talvo_test(widgetry_panel_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/VertifyStaticTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/OwnerInfoViewTest.cpp
  LIBS Widgetry)
if(TARGET widgetry_panel_tests AND TARGET default_skin)
  add_dependencies(widgetry_panel_tests default_skin)
endif()

# The browser wrapper sits on the kit's HTML view and fetches posted pages with
# libcurl, which it loads with the first fetch: only its header is used here.
find_package(CURL REQUIRED)
target_sources(Widgetry PRIVATE ${CMAKE_CURRENT_LIST_DIR}/IEClass.cpp)
target_link_libraries(Widgetry PUBLIC plat_com PRIVATE plat_html ${CMAKE_DL_LIBS})
target_include_directories(Widgetry PRIVATE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)

talvo_test(widgetry_browser_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/IEClassTest.cpp
  LIBS Widgetry plat_html webhost_double)
