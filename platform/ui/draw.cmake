# Drawing: owner draw, control colours, custom draw, layered windows, scroll views.
target_sources(plat_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OwnerDraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewDraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScrollView.cpp
)

talvo_test(plat_ui_draw_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/OwnerDrawTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CtlColorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CustomDrawTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ListColoursTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/LayeredTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ScrollViewTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/SubclassTest.cpp
  LIBS plat_ui)
if(TARGET plat_ui_draw_tests)
  # Renders the tests make are kept here to be looked at.
  talvo_path_definitions(plat_ui_draw_tests PRIVATE KIT_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
endif()
