// vxy-cross: compiles a Python source file on the host into the compiled
// module file (.vxy) the firmware imports.
//
//   vxy-cross [-o OUTPUT] [-s SOURCE_NAME] FILE.py
//
// The output defaults to FILE.vxy beside the source; the source name (what
// tracebacks show, entry 0 of the module's strings) defaults to FILE.py as
// given. The compiler is the firmware's own, run in a virtual machine here.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/vxy-cross/vxysave.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

static void usage() {
    fprintf(stderr, "usage: vxy-cross [-o OUTPUT] [-s SOURCE_NAME] FILE.py\n");
    exit(2);
}

static void stderr_strn(void *data, const char *str, size_t len) {
    fwrite(str, 1, len, stderr);
}
static const vx_print_t stderr_print = {nullptr, stderr_strn};

int main(int argc, char **argv) {
    const char *input = nullptr;
    std::string output;
    std::string source_name;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            output = argv[++i];
        } else if (strcmp(argv[i], "-s") == 0 && i + 1 < argc) {
            source_name = argv[++i];
        } else if (argv[i][0] == '-' || input != nullptr) {
            usage();
        } else {
            input = argv[i];
        }
    }
    if (input == nullptr) {
        usage();
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        fprintf(stderr, "vxy-cross: cannot read %s\n", input);
        return 1;
    }
    std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (source_name.empty()) {
        source_name = input;
    }
    if (output.empty()) {
        output = input;
        size_t dot = output.rfind('.');
        size_t slash = output.rfind('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            output.resize(dot);
        }
        output += ".vxy";
    }

    static const size_t heap_size = 16 * 1024 * 1024;
    void *heap = malloc(heap_size);
    static unsigned char pystack[16 * 1024];
    vx_stack_set_top(__builtin_frame_address(0));
    vx_stack_set_limit(1024 * 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_init();

    volatile int ret = 0;  // set after the jump
    std::string *vxy = new std::string;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qstr name = qstr_from_strn(source_name.data(), source_name.size());
        vx_vxy_compile(*vxy, src.data(), src.size(), name);
        nlr_pop();
    } else {
        vx_obj_print_exception(&stderr_print, VX_OBJ_FROM_PTR(nlr.ret_val));
        ret = 1;
    }
    if (ret == 0) {
        std::ofstream out(output, std::ios::binary);
        out.write(vxy->data(), vxy->size());
        if (!out) {
            fprintf(stderr, "vxy-cross: cannot write %s\n", output.c_str());
            ret = 1;
        }
    }
    delete vxy;
    vx_deinit();
    gc_deinit();
    free(heap);
    return ret;
}
