# The chat-room plug-in's per-user room settings file over arbitrary bytes.
talvo_fuzz(fuzz_room_settings_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomSettingsFileFuzz.cpp
  LIBS sallivo_core pluginhost_support
  RUNS 1500
  DRIVER_RUNS 3000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/roomsettings)
