# The help window, the About box and the carried pictures and help texts, added to the
# window's library. Included by app/CMakeLists.txt once vq7310_app_core exists.

target_sources(vq7310_app_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/about_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/about_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/help_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_window.h)

# The pictures and help texts, stored uncompressed so the help texts are read where they lie.
# They are compiled into an object library whose object goes straight into every program that
# links the window's library: inside a static library nothing would refer to it and the
# linker would drop it, and with it the registration of the resources.
qt_add_resources(vq7310_resource_sources ${PROJECT_SOURCE_DIR}/resources/vq7310.qrc
  OPTIONS --no-compress)
add_library(vq7310_app_resources OBJECT ${vq7310_resource_sources})
target_link_libraries(vq7310_app_resources PRIVATE Qt6::Core)
target_sources(vq7310_app_core INTERFACE $<TARGET_OBJECTS:vq7310_app_resources>)
add_dependencies(vq7310_app_core vq7310_app_resources)
