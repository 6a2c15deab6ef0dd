# The main window, part of the client's library (client/app).
target_sources(talvoclient PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MainRoomEx.cpp)
