# The firmware as a Cortex-M7 image for the emulated MPS2 AN500 machine:
# the same firmware sources as on the simulated board, with this platform
# layer (the kernel's processor part, start-up, drivers) instead of the
# simulated one. Included by the top level in a cross build
# (arm-none-eabi.cmake).
#
#   velorin.elf    the image (qemu-system-arm -M mps2-an500 -kernel velorin.elf)
#   velorin.map    the linker's map; the build prints its size summary
#                  (tools/mapsize.py) after every link

set(VX_PLATFORM_DIR ${CMAKE_SOURCE_DIR}/ports/zephyr/platform)
set(VX_QEMU_DIR ${VX_PLATFORM_DIR}/qemu)

# The firmware without any platform layer; the FAT library and the disk
# glue are firmware like the rest here.
set(VX_IMAGE_SOURCES ${VX_FW_SOURCES})
list(FILTER VX_IMAGE_SOURCES EXCLUDE REGEX "^${VX_PLATFORM_DIR}/")
# The platform layer's processor-independent part, then this machine's.
foreach(f kernel/event kernel/mem_slab kernel/msgq kernel/mutex kernel/poll kernel/sched kernel/sem
          kernel/timer drivers/uart drivers/flash_map drivers/i2s_sai drivers/gpio_irq
          usb/usbd_core usb/usbd_ch9 usb/usbd_desc usb/class_cdc_acm usb/class_hid usb/class_msc usb/msc_scsi
          storage/disk_access)
  list(APPEND VX_IMAGE_SOURCES ${VX_PLATFORM_DIR}/${f}.cpp)
endforeach()
file(GLOB VX_QEMU_SOURCES CONFIGURE_DEPENDS ${VX_QEMU_DIR}/*.cpp)
list(APPEND VX_IMAGE_SOURCES ${VX_QEMU_SOURCES})

# The Python modules that ship inside the firmware (frozen/), compiled by the
# host's vxy-cross: the host release build's unless told otherwise (dev.sh
# builds that first).
set(VX_HOST_VXY_CROSS ${CMAKE_SOURCE_DIR}/build/release/vxy-cross CACHE FILEPATH
  "The host's vxy-cross, which compiles the frozen modules")
file(GLOB_RECURSE VX_FROZEN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frozen/*.py)
add_custom_command(
  OUTPUT ${GENHDR}/frozen.stamp
  BYPRODUCTS ${GENHDR}/frozen.generated.cpp
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/makefrozen.py --vxy-cross ${VX_HOST_VXY_CROSS}
          --root ${CMAKE_SOURCE_DIR}/frozen --out ${GENHDR}/frozen.generated.cpp ${VX_FROZEN_SOURCES}
  COMMAND ${CMAKE_COMMAND} -E touch ${GENHDR}/frozen.stamp
  DEPENDS ${VX_HOST_VXY_CROSS} ${VX_FROZEN_SOURCES} ${CMAKE_SOURCE_DIR}/tools/makefrozen.py
  COMMENT "Compiling the frozen Python modules")
add_custom_target(vx_frozen DEPENDS ${GENHDR}/frozen.stamp)
list(APPEND VX_IMAGE_SOURCES ${GENHDR}/frozen.generated.cpp)

set(VX_IMAGE_DEFS VX_MACHINE_MPS2_AN500=1)
# Every allocation of the firmware's, the core's included, goes to the
# board's C library arena (libc_arena.h).
set(VX_IMAGE_FLAGS ${VX_FW_FLAGS} -include ${VX_PLATFORM_DIR}/include/libc_arena.h)
target_compile_options(vxcore PRIVATE -include ${VX_PLATFORM_DIR}/include/libc_arena.h)
target_compile_definitions(vxcore PRIVATE ${VX_IMAGE_DEFS})

set(VX_LDSCRIPT ${VX_QEMU_DIR}/mps2_an500.ld)
add_executable(velorin.elf ${VX_IMAGE_SOURCES})
target_include_directories(velorin.elf PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${VX_PLATFORM_DIR}/include)
target_compile_options(velorin.elf PRIVATE ${VX_IMAGE_FLAGS})
target_compile_definitions(velorin.elf PRIVATE ${VX_IMAGE_DEFS})
set_source_files_properties(${CMAKE_SOURCE_DIR}/ports/zephyr/zephyr_main.cpp
  PROPERTIES COMPILE_DEFINITIONS main=z_app_main)
add_dependencies(velorin.elf vx_genhdr vx_board_gen vx_frozen)
target_link_libraries(velorin.elf PRIVATE vxcore m)
target_link_options(velorin.elf PRIVATE -T ${VX_LDSCRIPT} -Wl,-Map=${CMAKE_BINARY_DIR}/velorin.map
  -Wl,--no-warn-rwx-segments)
set_target_properties(velorin.elf PROPERTIES LINK_DEPENDS ${VX_LDSCRIPT})
add_custom_command(TARGET velorin.elf POST_BUILD
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/mapsize.py ${CMAKE_BINARY_DIR}/velorin.map
          --limit-text 1048576 --out ${CMAKE_BINARY_DIR}/velorin.size.txt
  VERBATIM)

# The script tests on the image, each on a machine of its own (tests/qemu);
# those of modules the image leaves out are skipped.
enable_testing()
set(VX_IMAGE_WITHOUT)
foreach(m ${VX_HOST_LIB_MODULES})
  if(NOT VX_WITH_${m})
    string(TOLOWER ${m} mod)
    list(APPEND VX_IMAGE_WITHOUT ${mod})
  endif()
endforeach()
string(REPLACE ";" "," VX_IMAGE_WITHOUT "${VX_IMAGE_WITHOUT}")
file(GLOB_RECURSE VX_SCRIPT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/scripts/*.py)
foreach(t ${VX_SCRIPT_TESTS})
  file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR}/tests/scripts ${t})
  add_test(NAME qemu/${name}
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/qemu/run_script.py $<TARGET_FILE:velorin.elf> ${t}
            --without "${VX_IMAGE_WITHOUT}")
  set_tests_properties(qemu/${name} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()
file(GLOB VX_QEMU_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/qemu/test_*.py)
foreach(t ${VX_QEMU_TESTS})
  get_filename_component(name ${t} NAME_WE)
  add_test(NAME qemu/${name} COMMAND python3 ${t} $<TARGET_FILE:velorin.elf>)
  set_tests_properties(qemu/${name} PROPERTIES TIMEOUT 300)
endforeach()
# The benchmark programs' checksums on the image (their instruction counts
# are bench/qemu_icount.py's business).
file(GLOB VX_SUITE_PROGRAMS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/suite/*.py)
foreach(t ${VX_SUITE_PROGRAMS})
  get_filename_component(name ${t} NAME_WE)
  add_test(NAME qemu-bench-suite/${name}
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/qemu/run_script.py $<TARGET_FILE:velorin.elf> ${t})
  set_tests_properties(qemu-bench-suite/${name} PROPERTIES TIMEOUT 120)
endforeach()
