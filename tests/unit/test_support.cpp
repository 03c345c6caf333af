// The unit tests' entry: sets the machine stack up and captures the console.
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>

#include <gtest/gtest.h>

#include "py/stackctrl.h"
#include "py/vxhal.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/safe_mode.h"
#include "tests/unit/test_support.h"
#include "tests/host/host_port.h"

std::string test_console;

static void capture_console(const char *str, size_t len) {
    test_console.append(str, len);
}

int main(int argc, char **argv) {
    vx_stack_ctrl_init();
    host_console_sink = capture_console;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
