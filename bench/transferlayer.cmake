# 16 MiB between two windowed layers with their engines over a loopback UDP
# socket pair, next to a bare windowed loop of the same datagrams.
talvo_bench(transfer_layer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TransferLayerBench.cpp
  LIBS ferrovo_core)
