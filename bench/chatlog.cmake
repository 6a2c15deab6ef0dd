# A room chat log that keeps 20 lines, next to plain insertAdjacentHTML of
# the same fragments.
talvo_bench(chatlog_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChatLogBench.cpp
  LIBS sallivo_core)
if(TARGET chatlog_bench)
  add_dependencies(chatlog_bench Sallivo)
  talvo_path_definitions(chatlog_bench PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>")
endif()
