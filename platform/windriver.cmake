# The window driver reads HTML views' documents through the view library.
target_sources(plat_html PRIVATE ${CMAKE_CURRENT_LIST_DIR}/htmlview/HtmlViewDriver.cpp)
