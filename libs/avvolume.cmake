# The volume of mixer lines (master, wave-out, the recording source), a small
# static library that the chat-room and call plug-ins and the engine take in
# (position independent, for shared libraries and plug-ins).
add_library(avvolume STATIC ${CMAKE_CURRENT_LIST_DIR}/avdevices/volume/Volume.cpp)
set_target_properties(avvolume PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(avvolume PUBLIC plat_media plat_ui)

talvo_test(avvolume_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/avdevices/volume/tests/VolumeTest.cpp
  LIBS avvolume)
