# The item shop's and the present dialog's replies: arbitrary bytes of any
# size under each of their reply ids.
talvo_fuzz(fuzz_item_shop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ItemShopFuzz.cpp
  LIBS lobbycore Qt6::Widgets
  RUNS 80
  DRIVER_RUNS 40)
