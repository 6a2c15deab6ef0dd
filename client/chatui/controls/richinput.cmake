# The rich-text input, its emoticons and its format bar.
target_sources(chatcontrols PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Emotions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RichEditCtrlEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MsgEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormatBar.cpp)
target_link_libraries(chatcontrols PUBLIC plat_image Widgetry corerecords coreconfig)

# Typing and pasting as a person does.
find_package(Qt6 REQUIRED COMPONENTS Test)
talvo_test(chatcontrols_richinput_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RichInputTest.cpp
  LIBS chatcontrols Widgetry Vernizo Qt6::Test)
if(TARGET chatcontrols_richinput_tests)
  # The format bar is painted on the default skin; the emoticon files and
  # bitmap 577 come from the data tool.
  add_dependencies(chatcontrols_richinput_tests default_skin emotiondata_files coredata_files)
endif()
