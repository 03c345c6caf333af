# The FAT volume library: firmware code (no exceptions, no RTTI, no host
# assumptions), built once as a static library. Its users supply the disk
# callbacks: the firmware's FAT binding, and on the host the tests, the
# benchmark and the fuzzing target over images in memory.
file(GLOB VX_FAT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lib/fat/*.cpp)
add_library(vx_fat STATIC ${VX_FAT_SOURCES})
target_include_directories(vx_fat PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(vx_fat PRIVATE ${VX_FW_FLAGS} -Wshadow)

# Host tests of the library, with dosfstools and mtools as independent
# judges of the images it writes and as makers of images it must read.
function(vx_fat_tests)
  if(TARGET gtest)
    file(GLOB VX_FAT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fat/*.cpp)
    if(NOT VX_FAT_TEST_SOURCES)
      return()
    endif()
    add_executable(vx_fat_tests ${VX_FAT_TEST_SOURCES})
    target_link_libraries(vx_fat_tests PRIVATE vx_fat GTest::gtest_main)
    target_include_directories(vx_fat_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/fat)
    gtest_discover_tests(vx_fat_tests DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;MTOOLS_SKIP_CHECK=1")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vx_fat_tests)
