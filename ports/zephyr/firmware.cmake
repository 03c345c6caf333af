# The firmware on the simulated board: the firmware sources, the platform
# layer (the kernel and drivers the firmware calls, on the simulated
# processor), the simulator and bench, and the `velorin` command.

set(VX_PLATFORM_DIR ${CMAKE_SOURCE_DIR}/ports/zephyr/platform)
set(VX_PLATFORM_SOURCES ${VX_FW_SOURCES})
list(FILTER VX_PLATFORM_SOURCES INCLUDE REGEX "^${VX_PLATFORM_DIR}/")
# The ARM machine's platform layer is the image's (qemu/image.cmake).
list(FILTER VX_PLATFORM_SOURCES EXCLUDE REGEX "^${VX_PLATFORM_DIR}/qemu/")
set(VX_FIRMWARE_SOURCES ${VX_FW_SOURCES})
list(FILTER VX_FIRMWARE_SOURCES EXCLUDE REGEX "^${VX_PLATFORM_DIR}/")
# The FAT library is a library of its own (lib/fat/fat.cmake).
list(FILTER VX_FIRMWARE_SOURCES EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/lib/fat/")
include(${CMAKE_SOURCE_DIR}/lib/fat/fat.cmake)
# The FAT library's disk callbacks, kept apart: the storage tests and the
# flash benchmark drive the library over disks of their own.
set(VX_DISKIO_SOURCE ${CMAKE_SOURCE_DIR}/extmod/vfs_fat_diskio.cpp)
list(REMOVE_ITEM VX_FIRMWARE_SOURCES ${VX_DISKIO_SOURCE})
set(VX_SIM_LIB_SOURCES ${VX_SIM_SOURCES})
list(FILTER VX_SIM_LIB_SOURCES EXCLUDE REGEX "/sim/(main|devtools|web_server|drive_client|drive_fuse)\\.cpp$")

# The Python modules that ship inside the firmware (frozen/, asyncio among
# them), compiled with vxy-cross into one table of read-only data.
file(GLOB_RECURSE VX_FROZEN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frozen/*.py)
add_custom_command(
  OUTPUT ${GENHDR}/frozen.stamp
  BYPRODUCTS ${GENHDR}/frozen.generated.cpp
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/makefrozen.py --vxy-cross $<TARGET_FILE:vxy-cross>
          --root ${CMAKE_SOURCE_DIR}/frozen --out ${GENHDR}/frozen.generated.cpp ${VX_FROZEN_SOURCES}
  COMMAND ${CMAKE_COMMAND} -E touch ${GENHDR}/frozen.stamp
  DEPENDS vxy-cross ${VX_FROZEN_SOURCES} ${CMAKE_SOURCE_DIR}/tools/makefrozen.py
  COMMENT "Compiling the frozen Python modules")
add_custom_target(vx_frozen DEPENDS ${GENHDR}/frozen.stamp)
list(APPEND VX_FIRMWARE_SOURCES ${GENHDR}/frozen.generated.cpp)

# Firmware: built as for the board, against the platform's kernel headers.
# The C library allocator calls reach the board's arena (libc_arena.h), and
# the firmware's `main` is entered by the kernel rather than by the host.
add_library(vx_firmware OBJECT ${VX_FIRMWARE_SOURCES})
# The libraries behind hashlib (Mbed TLS's crypto part, PSA interface),
# zlib (inflate), gifio (giflib), jpegio (libjpeg) and audiomp3 (libmpg123),
# all the 32-bit builds; all but libmpg123 linked statically. libmpg123 is
# offered only as a shared library: the decoder loads it when a program
# first makes one (VX_MP3_LOAD_ON_USE), so starting a board costs no dynamic
# loading of it.
target_link_libraries(vx_firmware PUBLIC vxcore -Wl,-Bstatic mbedcrypto z $<$<BOOL:${VX_WITH_GIFLIB}>:gif>
  $<$<BOOL:${VX_WITH_JPEGIO}>:jpeg> -Wl,-Bdynamic)
target_compile_definitions(vx_firmware PRIVATE VX_MP3_LOAD_ON_USE=1)
target_include_directories(vx_firmware PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${VX_PLATFORM_DIR}/include)
target_compile_options(vx_firmware PRIVATE ${VX_FW_FLAGS} -include ${VX_PLATFORM_DIR}/include/libc_arena.h)
set_source_files_properties(${CMAKE_SOURCE_DIR}/ports/zephyr/zephyr_main.cpp
  PROPERTIES COMPILE_DEFINITIONS main=z_app_main)
add_dependencies(vx_firmware vx_genhdr vx_frozen)
add_library(vx_fat_diskio OBJECT ${VX_DISKIO_SOURCE})
target_link_libraries(vx_fat_diskio PUBLIC vxcore)
target_include_directories(vx_fat_diskio PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${VX_PLATFORM_DIR}/include)
target_compile_options(vx_fat_diskio PRIVATE ${VX_FW_FLAGS} -include ${VX_PLATFORM_DIR}/include/libc_arena.h)
add_dependencies(vx_fat_diskio vx_genhdr)

# The platform layer and the simulator (host code: may use the C++ library).
add_library(vx_platform OBJECT ${VX_PLATFORM_SOURCES} ${VX_SIM_LIB_SOURCES})
target_include_directories(vx_platform PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${VX_PLATFORM_DIR}/include)
add_dependencies(vx_platform vx_board_gen)

set(VX_BOARD_LINK_OPTIONS -pthread -Wl,-T,${CMAKE_SOURCE_DIR}/sim/noinit.ld)

# The command, with the developer views of the compiler (run in the bench
# process on the interpreter core).
add_executable(velorin ${CMAKE_SOURCE_DIR}/sim/main.cpp ${CMAKE_SOURCE_DIR}/sim/devtools.cpp
  ${CMAKE_SOURCE_DIR}/sim/drive_client.cpp ${CMAKE_SOURCE_DIR}/sim/drive_fuse.cpp)
target_link_libraries(velorin PRIVATE vx_firmware vx_fat_diskio vx_platform vxcore vx_fat)
# `velorin drive mount` needs the 32-bit libfuse3 (libfuse3-dev:i386; the
# static one for the static release build). Without it the command says so.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  find_library(VX_FUSE3_LIB NAMES libfuse3.a PATHS /usr/lib/i386-linux-gnu NO_DEFAULT_PATH)
else()
  find_library(VX_FUSE3_LIB NAMES fuse3 PATHS /usr/lib/i386-linux-gnu NO_DEFAULT_PATH)
endif()
if(VX_FUSE3_LIB AND EXISTS /usr/include/fuse3/fuse.h)
  target_compile_definitions(velorin PRIVATE VX_HAVE_FUSE=1)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/sim/drive_fuse.cpp PROPERTIES COMPILE_DEFINITIONS _FILE_OFFSET_BITS=64)
  target_include_directories(velorin PRIVATE /usr/include/fuse3)
  target_link_libraries(velorin PRIVATE ${VX_FUSE3_LIB} pthread dl)
else()
  message(STATUS "libfuse3 for 32 bits not found: velorin drive mount will be unavailable")
endif()
target_link_options(velorin PRIVATE ${VX_BOARD_LINK_OPTIONS})
# Both of its processes start for every `velorin run`: a release build
# links the C++ runtime statically, leaving the dynamic loader only the C
# library (libmpg123 is loaded only by a program that decodes MP3).
# (The sanitizers need the dynamic runtime.)
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  target_link_options(velorin PRIVATE -static-libstdc++ -static-libgcc)
endif()
set_target_properties(velorin PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/sim/noinit.ld)

# The board's page (velorin --web): its transport is a module of its own,
# loaded beside velorin only when a page is served, so that no other start
# of velorin loads the web library (and its TLS libraries). The page's files
# and the terminal widget (web/node_modules, from tools/web-setup.sh) are
# embedded in it.
set(VX_WEB_FILES
  index.html=${CMAKE_SOURCE_DIR}/web/page/index.html
  board.js=${CMAKE_SOURCE_DIR}/web/page/board.js
  board.css=${CMAKE_SOURCE_DIR}/web/page/board.css
  xterm.js=${CMAKE_SOURCE_DIR}/web/node_modules/@xterm/xterm/lib/xterm.js
  xterm.css=${CMAKE_SOURCE_DIR}/web/node_modules/@xterm/xterm/css/xterm.css)
set(VX_WEB_DEPENDS)
foreach(f ${VX_WEB_FILES})
  string(REGEX REPLACE "^[^=]*=" "" path ${f})
  list(APPEND VX_WEB_DEPENDS ${path})
endforeach()
add_custom_command(
  OUTPUT ${GENHDR}/web_assets.generated.cpp
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/makewebassets.py --out ${GENHDR}/web_assets.generated.cpp ${VX_WEB_FILES}
  DEPENDS ${VX_WEB_DEPENDS} ${CMAKE_SOURCE_DIR}/tools/makewebassets.py
  COMMENT "Embedding the board page's files")
add_library(velorin-web MODULE ${CMAKE_SOURCE_DIR}/sim/web_server.cpp ${GENHDR}/web_assets.generated.cpp)
target_include_directories(velorin-web PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(velorin-web PRIVATE -fPIC -fvisibility=hidden)
target_link_libraries(velorin-web PRIVATE websockets -pthread)
set_target_properties(velorin-web PROPERTIES PREFIX "" OUTPUT_NAME velorin-web)
add_dependencies(velorin velorin-web)
target_link_libraries(velorin PRIVATE ${CMAKE_DL_LIBS})

# Platform and board tests: GoogleTest (each board run in a child process)
# and end-to-end tests of the command through a pseudo-terminal. Declared
# once the top level has set up testing and GoogleTest.
function(vx_board_tests)
  if(TARGET gtest)
    file(GLOB VX_PLATFORM_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/platform/*.cpp)
    if(VX_PLATFORM_TEST_SOURCES)
      add_executable(vx_platform_tests ${VX_PLATFORM_TEST_SOURCES})
      target_link_libraries(vx_platform_tests PRIVATE vx_firmware vx_fat_diskio vx_platform vxcore vx_fat GTest::gtest_main)
      target_include_directories(vx_platform_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform)
      target_link_options(vx_platform_tests PRIVATE ${VX_BOARD_LINK_OPTIONS})
      gtest_discover_tests(vx_platform_tests DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0")
    endif()
  endif()
  file(GLOB VX_BENCH_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/test_*.py)
  foreach(t ${VX_BENCH_TESTS})
    get_filename_component(name ${t} NAME_WE)
    add_test(NAME bench/${name} COMMAND python3 ${t} $<TARGET_FILE:velorin>)
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      set(sanitized 1)
    else()
      set(sanitized 0)
    endif()
    # Exit status 77: skipped (the test prints why, e.g. no FUSE here).
    set_tests_properties(bench/${name} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
      ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0;VX_SANITIZED=${sanitized}")
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vx_board_tests)

# Storage tests on the simulated board: the FAT library over the VELORDISK
# block device over the NOR flash model (power-loss sweeps). They supply the
# disk callbacks themselves (host images beside the board's drive), so the
# binding's are left out.
function(vx_storage_tests)
  if(TARGET gtest)
    file(GLOB VX_STORAGE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/storage/*.cpp)
    if(VX_STORAGE_TEST_SOURCES)
      add_executable(vx_storage_tests ${VX_STORAGE_TEST_SOURCES} ${CMAKE_SOURCE_DIR}/tests/platform/board_fixture.cpp)
      target_link_libraries(vx_storage_tests PRIVATE vx_firmware vx_platform vxcore vx_fat GTest::gtest_main)
      target_include_directories(vx_storage_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform)
      target_link_options(vx_storage_tests PRIVATE ${VX_BOARD_LINK_OPTIONS})
      gtest_discover_tests(vx_storage_tests DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0")
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vx_storage_tests)

# Write throughput and erase counts of the VELORDISK drive (bench/flash.sh).
add_executable(vx_bench_flash ${CMAKE_SOURCE_DIR}/bench/bench_flash.cpp)
target_link_libraries(vx_bench_flash PRIVATE vx_firmware vx_platform vxcore vx_fat)
target_link_options(vx_bench_flash PRIVATE ${VX_BOARD_LINK_OPTIONS})
