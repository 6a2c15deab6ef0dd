# A large room entered by 1,000 visitor documents, next to pugixml parsing
# the same documents alone.
talvo_bench(roomvisitors_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomVisitorsBench.cpp
  LIBS sallivo_core)
if(TARGET roomvisitors_bench)
  add_dependencies(roomvisitors_bench Sallivo)
  talvo_path_definitions(roomvisitors_bench PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>")
endif()
