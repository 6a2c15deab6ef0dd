# The reader of RIFF wave files and of the program's wave resources, a small
# static library that the engine's players and the media plug-in's WAV input
# both take in (position independent, for shared libraries and plug-ins).
add_library(wavereader STATIC ${CMAKE_CURRENT_LIST_DIR}/avdevices/wavereader/WaveFileReader.cpp)
set_target_properties(wavereader PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(wavereader PUBLIC plat_sys plat_ui)

talvo_test(wavereader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/avdevices/wavereader/tests/WaveFileReaderTest.cpp
  LIBS wavereader)
