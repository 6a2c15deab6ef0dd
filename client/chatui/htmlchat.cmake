# The HTML chat control (a chat control, also in the plug-ins) and the
# conversation transcript built on it (its sources are in the chatui
# library's list).
find_package(CURL REQUIRED)
target_sources(chatcontrols PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/controls/HtmlText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls/MoreHtmlView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls/HTMLCtrl.cpp)
target_link_libraries(chatcontrols PUBLIC plat_html HostAdd PRIVATE CURL::libcurl)

talvo_test(chatcontrols_html_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/controls/tests/HtmlCtrlTest.cpp
  LIBS chatcontrols
  TIMEOUT 300)
if(TARGET chatcontrols_html_tests)
  # Pictures are fetched from the web host double's program.
  add_dependencies(chatcontrols_html_tests webhostd)
endif()

talvo_test(chatui_transcript_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ChatMsgWndTest.cpp
  LIBS chatui
  TIMEOUT 300)
if(TARGET chatui_transcript_tests)
  # The emoticon pictures come from the data tool; web pictures from the web
  # host double's program.
  add_dependencies(chatui_transcript_tests emotiondata_files webhostd)
endif()
