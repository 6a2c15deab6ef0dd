# From starting the client to its log-in dialog, next to the smallest kit
# program with one dialog.
if(TALVO_BENCH)
  add_executable(bench_one_dialog ${CMAKE_CURRENT_LIST_DIR}/tools/OneDialog.cpp)
  target_link_libraries(bench_one_dialog PRIVATE plat_ui)
  add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp)
  target_link_libraries(startup_bench PRIVATE benchmark::benchmark plat_ui Qt6::Core)
  add_dependencies(startup_bench bench_one_dialog Talvo)
endif()
