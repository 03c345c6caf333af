# Browser tests of the board's page (velorin --web): Playwright (web/
# node_modules, from tools/web-setup.sh) driving Debian's Chromium headless,
# one board and one browser per test file. Exit status 77 is a skip (no
# Chromium here, or a part of the board this build lacks).
if(TARGET velorin)
  file(GLOB VX_WEB_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/test_*.mjs)
  foreach(t ${VX_WEB_TESTS})
    get_filename_component(name ${t} NAME_WE)
    add_test(NAME web/${name} COMMAND node ${t} $<TARGET_FILE:velorin>)
    set_tests_properties(web/${name} PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77
      ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0")
  endforeach()
endif()
