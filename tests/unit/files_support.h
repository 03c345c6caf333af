// An in-memory file table standing in for the filesystem in the unit tests:
// the import seams (vx_vfs_import_stat, vx_reader_new_file) read it.
#pragma once

#include <map>
#include <string>

// Path (absolute, "/" separated) to contents. A directory exists when a file
// lies below it or when it is entered with a trailing "/" (and empty
// contents). Relative paths count from "/" and repeated slashes fold.
extern std::map<std::string, std::string> test_files;
