// Helpers shared by the core's unit tests.
#include "tests/unit/test_support.h"
#include "py/vxprint.h"

// Collects an exception's printed form in a string: the print callback appends each piece to out
// through its data pointer.
std::string exception_text(vx_obj_t exc) {
    std::string out;
    vx_print_t print = {&out, [](void *data, const char *str, size_t len) {
                            static_cast<std::string *>(data)->append(str, len);
                        }};
    vx_obj_print_helper(&print, exc, PRINT_EXC);
    return out;
}
