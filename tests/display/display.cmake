# The display scene on the interpreter core alone, for the compositor's
# cross-checks (tests/display/check_compositor.py).
set(VX_SCENE_SOURCES
  ${CMAKE_SOURCE_DIR}/shared-bindings/displayio/Bitmap.cpp
  ${CMAKE_SOURCE_DIR}/shared-bindings/displayio/ColorConverter.cpp
  ${CMAKE_SOURCE_DIR}/shared-bindings/displayio/Colorspace.cpp
  ${CMAKE_SOURCE_DIR}/shared-bindings/displayio/Group.cpp
  ${CMAKE_SOURCE_DIR}/shared-bindings/displayio/Palette.cpp
  ${CMAKE_SOURCE_DIR}/shared-bindings/displayio/TileGrid.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/displayio/area.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/displayio/Bitmap.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/displayio/ColorConverter.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/displayio/colorspace.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/displayio/compose.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/displayio/display_core.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/displayio/Group.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/displayio/Palette.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/displayio/refresh.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/displayio/bus_core.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/displayio/TileGrid.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/framebufferio/FramebufferDisplay.cpp
  ${CMAKE_SOURCE_DIR}/supervisor/shared/display_seams.cpp)
file(GLOB VX_SCENE_VECTORIO CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/shared-bindings/vectorio/*.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/vectorio/*.cpp
  ${CMAKE_SOURCE_DIR}/shared-bindings/bitmaptools/*.cpp ${CMAKE_SOURCE_DIR}/shared-module/bitmaptools/*.cpp
  ${CMAKE_SOURCE_DIR}/shared-bindings/bitmapfilter/*.cpp ${CMAKE_SOURCE_DIR}/shared-module/bitmapfilter/*.cpp
  ${CMAKE_SOURCE_DIR}/shared-bindings/tilepalettemapper/*.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/tilepalettemapper/*.cpp)
list(APPEND VX_SCENE_VECTORIO ${CMAKE_SOURCE_DIR}/shared-bindings/displayio/OnDiskBitmap.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/displayio/OnDiskBitmap.cpp
  ${CMAKE_SOURCE_DIR}/shared-bindings/displayio/file_arg.cpp)
list(APPEND VX_SCENE_SOURCES ${VX_SCENE_VECTORIO})
add_executable(vx_scene_driver ${CMAKE_SOURCE_DIR}/tests/display/scene_driver.cpp ${VX_SCENE_SOURCES})
target_link_libraries(vx_scene_driver PRIVATE vx_host_port vxcore)
target_compile_options(vx_scene_driver PRIVATE ${VX_FW_FLAGS})
add_test(NAME display/compositor
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/display/check_compositor.py $<TARGET_FILE:vx_scene_driver>)
set_tests_properties(display/compositor PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0")
add_test(NAME display/scene_cases
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/display/check_scene_cases.py $<TARGET_FILE:vx_scene_driver>)
set_tests_properties(display/scene_cases PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0")
add_test(NAME display/shapes
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/display/check_compositor.py --shapes $<TARGET_FILE:vx_scene_driver>)
set_tests_properties(display/shapes PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0")
add_test(NAME display/bitmaptools
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/display/check_bitmaptools.py $<TARGET_FILE:vx_scene_driver>)
set_tests_properties(display/bitmaptools PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0")
# The image and font readers and the bitmap tools' stream reader, through
# the firmware (the GIF and JPEG checks need Pillow and libjpeg's djpeg).
if(TARGET velorin)
  foreach(check readinto gif jpeg)
    add_test(NAME display/${check}
      COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/display/check_${check}.py $<TARGET_FILE:velorin>)
    set_tests_properties(display/${check} PROPERTIES TIMEOUT 300
      ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0")
  endforeach()
endif()
