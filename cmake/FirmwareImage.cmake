# The firmware image the program carries. Without VQ7310_FIRMWARE_IMAGE a deterministic
# placeholder is generated at build time: 465352 bytes with the version text "0.3.19" at
# offset 36 of its 60-byte header.

set(VQ7310_IMAGE_HEADER_SIZE 60)
set(VQ7310_IMAGE_VERSION_OFFSET 36)

if(VQ7310_FIRMWARE_IMAGE)
  get_filename_component(_image "${VQ7310_FIRMWARE_IMAGE}" ABSOLUTE)
  if(NOT EXISTS "${_image}" OR IS_DIRECTORY "${_image}")
    message(FATAL_ERROR "VQ7310_FIRMWARE_IMAGE: no such file: ${_image}")
  endif()
  file(SIZE "${_image}" _size)
  if(_size LESS_EQUAL VQ7310_IMAGE_HEADER_SIZE)
    message(FATAL_ERROR "VQ7310_FIRMWARE_IMAGE: ${_image} is ${_size} bytes; "
                        "a firmware image is longer than its 60-byte header")
  endif()
  # The version text: printable ASCII from offset 36, ended by a NUL within 16 bytes.
  file(READ "${_image}" _hex OFFSET ${VQ7310_IMAGE_VERSION_OFFSET} LIMIT 16 HEX)
  set(_version "")
  set(_ended FALSE)
  foreach(_i RANGE 0 15)
    math(EXPR _at "${_i} * 2")
    string(SUBSTRING "${_hex}" ${_at} 2 _byte)
    math(EXPR _value "0x${_byte}")
    if(_value EQUAL 0)
      set(_ended TRUE)
      break()
    endif()
    if(_value LESS 32 OR _value GREATER 126)
      break()
    endif()
    string(ASCII ${_value} _char)
    string(APPEND _version "${_char}")
  endforeach()
  if(NOT _ended OR _version STREQUAL "")
    message(FATAL_ERROR "VQ7310_FIRMWARE_IMAGE: ${_image} has no readable version text "
                        "(printable characters ended by a NUL) at offset 36")
  endif()
  message(STATUS "Carrying firmware image ${_image} (${_size} bytes, version ${_version})")
  set(VQ7310_IMAGE_FILE "${_image}")
  add_custom_target(vq7310_image)
else()
  add_executable(vq7310-make-placeholder-image ${PROJECT_SOURCE_DIR}/resources/make_placeholder_image.cpp)
  target_link_libraries(vq7310-make-placeholder-image PRIVATE vq7310_warnings)
  set(VQ7310_IMAGE_FILE "${PROJECT_BINARY_DIR}/resources/placeholder-firmware.bin")
  add_custom_command(
    OUTPUT "${VQ7310_IMAGE_FILE}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/resources"
    COMMAND vq7310-make-placeholder-image "${VQ7310_IMAGE_FILE}"
    DEPENDS vq7310-make-placeholder-image
    COMMENT "Generating the placeholder firmware image")
  add_custom_target(vq7310_image DEPENDS "${VQ7310_IMAGE_FILE}")
  message(STATUS "Carrying the generated placeholder firmware image (465352 bytes, version 0.3.19)")
endif()
