// The unit tests' filesystem: strong definitions of the seams the core's
// import calls, over the in-memory table.
#include "tests/unit/files_support.h"
#include "extmod/vfs.h"
#include "py/moderrno.h"
#include "py/reader.h"
#include "py/runtime.h"

std::map<std::string, std::string> test_files;

static std::string normalise(const char *path) {
    std::string out = "/";
    for (const char *p = path; *p; p++) {
        if (*p == '/' && out.back() == '/') {
            continue;
        }
        out += *p;
    }
    if (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

vx_import_stat_t vx_vfs_import_stat(const char *path) {
    std::string p = normalise(path);
    if (p == "/") {
        return VX_IMPORT_STAT_NO_EXIST;
    }
    for (const auto &f : test_files) {
        std::string key = f.first;
        bool is_dir_entry = !key.empty() && key.back() == '/';
        std::string name = normalise(key.c_str());
        if (name == p) {
            return is_dir_entry ? VX_IMPORT_STAT_DIR : VX_IMPORT_STAT_FILE;
        }
        if (name.compare(0, p.size() + 1, p + "/") == 0) {
            return VX_IMPORT_STAT_DIR;
        }
    }
    return VX_IMPORT_STAT_NO_EXIST;
}

// The contents of the file at path, or null.
static const std::string *find_file(const char *path) {
    std::string p = normalise(path);
    for (const auto &f : test_files) {
        if (f.first.back() != '/' && normalise(f.first.c_str()) == p) {
            return &f.second;
        }
    }
    return nullptr;
}

// No local with a destructor here: the raise leaves this frame.
void vx_reader_new_file(vx_reader_t *reader, qstr filename) {
    const std::string *data = find_file(qstr_str(filename));
    if (data == nullptr) {
        vx_raise_OSError(VX_ENOENT);
    }
    // The table outlives every reader a test makes.
    vx_reader_new_mem(reader, reinterpret_cast<const byte *>(data->data()), data->size(), 0);
}
