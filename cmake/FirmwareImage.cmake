# The firmware image the program carries. Without VQ7310_FIRMWARE_IMAGE a deterministic
# placeholder is generated at build time: 465352 bytes with the version text "0.3.19" at
# offset 36 of its 60-byte header.
#
# Whichever it is, the image is checked at every build that finds it changed
# (vq7310-check-image), and the checked copy is what the program embeds: a file replaced after
# configuring is checked like the first one, and one that is not an image stops the build.

add_executable(vq7310-check-image ${PROJECT_SOURCE_DIR}/resources/check_firmware_image.cpp)
target_include_directories(vq7310-check-image PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(vq7310-check-image PRIVATE vq7310_warnings)

if(VQ7310_FIRMWARE_IMAGE)
  get_filename_component(_image "${VQ7310_FIRMWARE_IMAGE}" ABSOLUTE)
  if(NOT EXISTS "${_image}" OR IS_DIRECTORY "${_image}")
    message(FATAL_ERROR "VQ7310_FIRMWARE_IMAGE: no such file: ${_image}")
  endif()
  message(STATUS "Carrying firmware image ${_image}, checked at every build")
else()
  add_executable(vq7310-make-placeholder-image ${PROJECT_SOURCE_DIR}/resources/make_placeholder_image.cpp)
  target_link_libraries(vq7310-make-placeholder-image PRIVATE vq7310_warnings)
  set(_image "${PROJECT_BINARY_DIR}/resources/placeholder-firmware.bin")
  add_custom_command(
    OUTPUT "${_image}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/resources"
    COMMAND vq7310-make-placeholder-image "${_image}"
    DEPENDS vq7310-make-placeholder-image
    COMMENT "Generating the placeholder firmware image")
  message(STATUS "Carrying the generated placeholder firmware image (465352 bytes, version 0.3.19)")
endif()

set(VQ7310_IMAGE_FILE "${PROJECT_BINARY_DIR}/resources/carried-firmware.bin")
add_custom_command(
  OUTPUT "${VQ7310_IMAGE_FILE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/resources"
  COMMAND vq7310-check-image "${_image}" "${VQ7310_IMAGE_FILE}"
  DEPENDS "${_image}" vq7310-check-image
  COMMENT "Checking the firmware image")
add_custom_target(vq7310_image DEPENDS "${VQ7310_IMAGE_FILE}")
