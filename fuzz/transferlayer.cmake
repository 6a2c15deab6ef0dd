# Datagrams into both sides of the transfer's windowed layer, and the
# transfer endpoint's reading of a received CALL document.
talvo_fuzz(fuzz_transferlayer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TransferLayerFuzz.cpp
  LIBS ferrovo_core
  RUNS 12000
  DRIVER_RUNS 20000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/transferlayer)
