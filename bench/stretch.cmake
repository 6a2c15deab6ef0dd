# Widgetry's transparent stretch next to the window kit's TransparentBlt.
talvo_bench(stretch_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StretchBench.cpp
  LIBS Widgetry)
