# The thin wave-input recorder (open, queue buffers, start, reset, close), a
# small static library that the engine's wave capture and Camvox's microphone
# both take in (position independent, for shared libraries and plug-ins).
add_library(waverec STATIC ${CMAKE_CURRENT_LIST_DIR}/avdevices/waverec/AudioRec.cpp)
set_target_properties(waverec PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(waverec PUBLIC plat_media)
