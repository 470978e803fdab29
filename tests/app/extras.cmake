# Tests of the help window and the About box; included by tests/app/CMakeLists.txt.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

vq7310_add_test(app_extras_help_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/extras_help_window_test.cpp
  LIBRARIES vq7310_app_core vq7310_platform_testing Qt6::Widgets)

vq7310_add_test(app_extras_about_dialog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/extras_about_dialog_test.cpp
  LIBRARIES vq7310_app_core Qt6::Widgets)
