# The audio modules on the interpreter core alone: the host driver behind the
# reference tests and the audio benchmarks.
file(GLOB VX_AUDIO_HOST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/shared-module/audiocore/*.cpp ${CMAKE_SOURCE_DIR}/shared-bindings/audiocore/*.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/audiomixer/*.cpp ${CMAKE_SOURCE_DIR}/shared-bindings/audiomixer/*.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/synthio/*.cpp ${CMAKE_SOURCE_DIR}/shared-bindings/synthio/*.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/audiomp3/*.cpp ${CMAKE_SOURCE_DIR}/shared-bindings/audiomp3/*.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/audiodelays/*.cpp ${CMAKE_SOURCE_DIR}/shared-bindings/audiodelays/*.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/audiofilters/*.cpp ${CMAKE_SOURCE_DIR}/shared-bindings/audiofilters/*.cpp
  ${CMAKE_SOURCE_DIR}/shared-module/audiofreeverb/*.cpp ${CMAKE_SOURCE_DIR}/shared-bindings/audiofreeverb/*.cpp)
add_executable(vx_audio_host ${CMAKE_SOURCE_DIR}/tests/audio/audio_host.cpp ${VX_AUDIO_HOST_SOURCES}
  ${CMAKE_SOURCE_DIR}/supervisor/shared/background_callback.cpp)
target_link_libraries(vx_audio_host PRIVATE vx_host_port vxcore mpg123)
target_compile_options(vx_audio_host PRIVATE ${VX_FW_FLAGS})
add_dependencies(vx_audio_host vx_genhdr)

# libmpg123's own reader on the firmware's processor, for the MP3 tests.
add_executable(vx_mp3_reference ${CMAKE_SOURCE_DIR}/tests/audio/mp3_reference.cpp)
target_link_libraries(vx_mp3_reference PRIVATE mpg123)

# The firmware build's single-precision library functions, for the effects'
# reference renderer.
add_executable(vx_libm_probe ${CMAKE_SOURCE_DIR}/tests/audio/libm_probe.cpp)
add_dependencies(vx_audio_host vx_libm_probe)

file(GLOB VX_AUDIO_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/audio/test_*.py)
foreach(t ${VX_AUDIO_TESTS})
  get_filename_component(name ${t} NAME_WE)
  add_test(NAME audio/${name} COMMAND python3 ${t} $<TARGET_FILE:vx_audio_host> $<TARGET_FILE:vx_mp3_reference>)
  set_tests_properties(audio/${name} PROPERTIES
    ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0")
endforeach()
