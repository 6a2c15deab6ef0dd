# The animated picture control and the emoticon picker of the chat controls.
# The message input opens the picker, so both go into the same library.
target_sources(chatcontrols PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/controls/GifFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls/PictureEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls/QVImageSelector.cpp)

talvo_test(chatcontrols_picture_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/controls/tests/PictureExTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controls/tests/ImageSelectorTest.cpp
  LIBS chatcontrols coredata Widgetry Vernizo)
if(TARGET chatcontrols_picture_tests)
  # The picker's buttons are painted by the default skin; its grid shows the
  # emoticon pictures of the data tool.
  add_dependencies(chatcontrols_picture_tests default_skin emotiondata_files coredata_files)
endif()
