talvo_bench(records_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordsBench.cpp LIBS corerecords)
