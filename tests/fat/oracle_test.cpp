// Independent judges: volumes this library formats and fills must pass
// fsck.fat and read back through mtools exactly; volumes mkfs.fat makes and
// mtools fills (long names, subdirectories, fragmented files) must read
// back exactly through this library.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "fat_fixture.h"

namespace {

const char *const FSCK = "/usr/sbin/fsck.fat";
const char *const MKFS = "/usr/sbin/mkfs.fat";

bool have_oracles() {
    return have_tool("fsck.fat") && have_tool("mkfs.fat") && have_tool("mcopy") && have_tool("mdir");
}

// What a test tree holds: path (from the root, no leading '/') to contents;
// directories end with '/'.
typedef std::map<std::string, std::string> tree_t;

tree_t sample_tree() {
    tree_t t;
    t["lib/"] = "";
    t["lib/sub dir/"] = "";
    t["lib/sub dir/Deeper Still/"] = "";
    t["code.py"] = "print(\"Hello World!\")\n";
    t["empty"] = "";
    t["A long file name with spaces.txt"] = pattern(1, 1);
    t["MixedCase.Py"] = pattern(511, 2);
    t["lower.txt"] = pattern(512, 3);
    t["UPPER.TXT"] = pattern(513, 4);
    t[".hidden_dotfile"] = pattern(4097, 5);
    t["name.with.many.dots.tar.gz"] = pattern(100000, 6);
    t["ünïcödé ñame.bin"] = pattern(777, 7);
    t["Ελληνικά και кириллица.txt"] = pattern(30, 8);
    t[std::string(251, 'n') + ".txt"] = pattern(40, 13);                 // the longest name: 255

    t["lib/sub dir/Deeper Still/a file at depth three.dat"] = pattern(2048, 9);
    t["lib/module.py"] = pattern(1500, 10);
    // Enough similar long names in one directory to need numeric tails past
    // the first few and to make the directory span several clusters.
    for (int i = 0; i < 40; i++) {
        char name[96];
        snprintf(name, sizeof name, "lib/sub dir/similar long name number %02d.txt", i);
        t[name] = pattern((size_t)(i * 37), (uint32_t)(100 + i));
    }
    return t;
}

// Creates the tree on a mounted volume with this library.
void fill(fat_fs_t *fs, const tree_t &t) {
    for (const auto &[path, data] : t) {
        std::string p = "/" + path;
        if (path.back() == '/') {
            p.pop_back();
            ASSERT_EQ(f_mkdir(fs, p.c_str()), FR_OK) << p;
        } else {
            ASSERT_EQ(write_file(fs, p.c_str(), data, 700), FR_OK) << p;
        }
    }
}

// The tree as mtools sees it: every path and, for files, the contents.
tree_t read_with_mtools(const std::string &img) {
    tree_t t;
    std::string out;
    EXPECT_EQ(run("mdir -/ -b -i " + sh(img) + " ::", &out), 0) << out;
    std::istringstream lines(out);
    std::string line;
    std::string copy = scratch_dir() + "/copy.bin";
    while (std::getline(lines, line)) {
        if (line.compare(0, 3, "::/") != 0) {
            continue;
        }
        std::string path = line.substr(3);
        if (path.back() == '/') {
            t[path] = "";
            continue;
        }
        std::string msg;
        EXPECT_EQ(run("mcopy -n -o -i " + sh(img) + " " + sh("::/" + path) + " " + sh(copy), &msg), 0) << msg;
        std::ifstream f(copy, std::ios::binary);
        t[path] = std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return t;
}

// The tree as this library sees it.
void read_with_library(fat_fs_t *fs, const std::string &dir, tree_t *t) {
    fat_dir_t d;
    ASSERT_EQ(f_opendir(fs, &d, dir.empty() ? "/" : ("/" + dir).c_str()), FR_OK) << dir;
    std::vector<std::pair<std::string, bool>> items;
    static fat_info_t info;
    for (;;) {
        ASSERT_EQ(f_readdir(&d, &info), FR_OK);
        if (info.fname[0] == 0) {
            break;
        }
        items.push_back({info.fname, (info.fattrib & FAT_ATTR_DIR) != 0});
    }
    f_closedir(&d);
    for (const auto &[name, is_dir] : items) {
        std::string path = dir.empty() ? name : dir + "/" + name;
        if (is_dir) {
            (*t)[path + "/"] = "";
            read_with_library(fs, path, t);
        } else {
            std::string data;
            ASSERT_EQ(read_file(fs, ("/" + path).c_str(), &data), FR_OK) << path;
            (*t)[path] = data;
        }
    }
}

void expect_same_tree(const tree_t &want, const tree_t &got) {
    EXPECT_EQ(want.size(), got.size());
    for (const auto &[path, data] : want) {
        auto it = got.find(path);
        if (it == got.end()) {
            ADD_FAILURE() << "missing " << path;
        } else if (it->second != data) {
            ADD_FAILURE() << "contents differ: " << path << " (" << it->second.size() << " bytes, want "
                          << data.size() << ")";
        }
    }
    for (const auto &[path, data] : got) {
        if (!want.count(path)) {
            ADD_FAILURE() << "unexpected " << path;
        }
    }
}

// fsck.fat in check-only mode must find nothing to complain about.
void expect_fsck_clean(const std::string &img) {
    std::string out;
    int rc = run(std::string(FSCK) + " -n -v " + sh(img), &out);
    EXPECT_EQ(rc, 0) << out;
    for (const char *bad : {"differ", "orphan", "Free cluster summary", "broken", "bad", "Bad", "will be"}) {
        EXPECT_EQ(out.find(bad), std::string::npos) << "fsck.fat says " << bad << ":\n" << out;
    }
}

struct format_case_t {
    const char *name;
    uint32_t sectors;
    uint8_t part;  // 1: the flash layout (partition table in sector 0)
    uint8_t fmt;
    uint32_t au;
    uint8_t n_fat;
    uint8_t want_type;
    const char *fsck_type;
};

// Parameters print as their names (in test listings too).
void PrintTo(const format_case_t &c, std::ostream *os) {
    *os << c.name;
}

const format_case_t FORMAT_CASES[] = {
    {"FlashPartitionFat12", 3769, 1, FAT_FMT_ANY, 0, 1, FAT_TYPE_FAT12, "12 bit entries"},
    {"Floppy2Fats", 2880, 0, FAT_FMT_FAT, 0, 2, FAT_TYPE_FAT12, "12 bit entries"},
    {"Fat16", 65536, 0, FAT_FMT_FAT, 0, 2, FAT_TYPE_FAT16, "16 bit entries"},
    {"Fat32", 140000, 0, FAT_FMT_FAT32, 512, 2, FAT_TYPE_FAT32, "32 bit entries"},
};

class FormatAndFill : public ::testing::TestWithParam<format_case_t> {};

TEST_P(FormatAndFill, PassesCheckAndReadsBackThroughMtools) {
    if (!have_oracles()) {
        GTEST_SKIP() << "dosfstools and mtools are not installed";
    }
    const format_case_t &c = GetParam();
    volume_t v(c.sectors, c.part);
    if (c.part) {
        put_partition_table(&v.disk, 1);
    }
    ASSERT_EQ(v.mkfs(c.fmt, c.au, c.n_fat), FR_OK);
    EXPECT_EQ(v.fs.fs_type, c.want_type);
    ASSERT_EQ(f_setlabel(&v.fs, "VELORDISK"), FR_OK);
    tree_t t = sample_tree();
    fill(&v.fs, t);
    // Changes after the fact: remove, rename in place, move between
    // directories, overwrite with a shorter file.
    ASSERT_EQ(f_unlink(&v.fs, "/lib/sub dir/similar long name number 07.txt"), FR_OK);
    t.erase("lib/sub dir/similar long name number 07.txt");
    ASSERT_EQ(f_rename(&v.fs, "/lower.txt", "/Renamed Lower File.txt"), FR_OK);
    t["Renamed Lower File.txt"] = t["lower.txt"];
    t.erase("lower.txt");
    ASSERT_EQ(f_rename(&v.fs, "/MixedCase.Py", "/lib/sub dir/Deeper Still/moved.py"), FR_OK);
    t["lib/sub dir/Deeper Still/moved.py"] = t["MixedCase.Py"];
    t.erase("MixedCase.Py");
    ASSERT_EQ(f_rename(&v.fs, "/lib/sub dir/Deeper Still", "/Deeper Still Moved Up"), FR_OK);
    tree_t moved;
    for (auto it = t.begin(); it != t.end();) {
        const std::string from = "lib/sub dir/Deeper Still/";
        if (it->first.compare(0, from.size(), from) == 0) {
            moved["Deeper Still Moved Up/" + it->first.substr(from.size())] = it->second;
            it = t.erase(it);
        } else {
            ++it;
        }
    }
    t.insert(moved.begin(), moved.end());
    ASSERT_EQ(write_file(&v.fs, "/name.with.many.dots.tar.gz", pattern(3000, 11)), FR_OK);
    t["name.with.many.dots.tar.gz"] = pattern(3000, 11);
    ASSERT_EQ(f_unmount(&v.fs), FR_OK);

    // Judge the volume itself (the flash layout: the partition alone).
    std::string img = scratch_dir() + "/" + c.name + ".img";
    ram_disk_t vol;
    vol.data.assign(v.disk.data.begin() + (c.part ? 512 : 0), v.disk.data.end());
    ASSERT_TRUE(save_image(vol, img));
    std::string out;
    run(std::string(FSCK) + " -n -v " + sh(img), &out);
    EXPECT_NE(out.find(c.fsck_type), std::string::npos) << out;
    expect_fsck_clean(img);
    EXPECT_EQ(run("mlabel -s -i " + sh(img) + " ::", &out), 0);
    EXPECT_NE(out.find("VELORDISK"), std::string::npos) << out;
    expect_same_tree(t, read_with_mtools(img));
    // The names mtools shows for a few entries: long names kept with their
    // case, plain 8.3 names in the case they were given.
    run("mdir -i " + sh(img) + " ::/", &out);
    EXPECT_NE(out.find("code     py"), std::string::npos) << out;
    EXPECT_NE(out.find("UPPER    TXT"), std::string::npos) << out;
    EXPECT_NE(out.find("Renamed Lower File.txt"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Fat, FormatAndFill, ::testing::ValuesIn(FORMAT_CASES),
                         [](const ::testing::TestParamInfo<format_case_t> &i) { return std::string(i.param.name); });

// ---- Volumes made by the host tools ------------------------------------------

struct tool_case_t {
    const char *name;
    uint32_t kib;
    const char *mkfs_args;
    uint8_t want_type;
};

// Parameters print as their names (in test listings too).
void PrintTo(const tool_case_t &c, std::ostream *os) {
    *os << c.name;
}

const tool_case_t TOOL_CASES[] = {
    {"Fat12", 2048, "-F 12", FAT_TYPE_FAT12},
    {"Fat16", 32768, "-F 16 -s 4", FAT_TYPE_FAT16},
    {"Fat32", 70000, "-F 32 -s 1", FAT_TYPE_FAT32},
};

class ToolMade : public ::testing::TestWithParam<tool_case_t> {};

// The host tools make and fill a volume: a tree with long and non-ASCII
// names, and a file fragmented by deleting every other small file before it
// is copied. This library must read every byte of it, through plain reads
// and through link-map seeks, and may then change it without upsetting
// fsck.fat.
TEST_P(ToolMade, ReadCorrectlyAndChangedCleanly) {
    if (!have_oracles()) {
        GTEST_SKIP() << "dosfstools and mtools are not installed";
    }
    const tool_case_t &c = GetParam();
    std::string dir = scratch_dir() + "/tool-" + c.name;
    std::string img = dir + ".img";
    std::string out;
    ASSERT_EQ(run("rm -rf " + sh(dir) + " " + sh(img) + " && mkdir -p " + sh(dir)), 0);
    ASSERT_EQ(run(std::string(MKFS) + " -C " + c.mkfs_args + " -n HOSTMADE " + sh(img) + " " + std::to_string(c.kib),
                  &out),
              0)
        << out;
    tree_t want;
    tree_t t = sample_tree();
    for (const auto &[path, data] : t) {
        if (path.back() == '/') {
            ASSERT_EQ(run("mmd -i " + sh(img) + " " + sh("::/" + path.substr(0, path.size() - 1)), &out), 0) << out;
        } else {
            std::string host = dir + "/src.bin";
            std::ofstream(host, std::ios::binary) << data;
            ASSERT_EQ(run("mcopy -i " + sh(img) + " " + sh(host) + " " + sh("::/" + path), &out), 0) << out;
        }
        want[path] = data;
    }
    // Fragmentation: small files, every other one deleted, then a big file
    // that must fill the holes.
    std::string small = dir + "/small.bin";
    std::ofstream(small, std::ios::binary) << pattern(9000, 50);
    for (int i = 0; i < 24; i++) {
        ASSERT_EQ(run("mcopy -i " + sh(img) + " " + sh(small) + " ::/frag" + std::to_string(i) + ".bin"), 0);
    }
    for (int i = 0; i < 24; i += 2) {
        ASSERT_EQ(run("mdel -i " + sh(img) + " ::/frag" + std::to_string(i) + ".bin"), 0);
    }
    for (int i = 1; i < 24; i += 2) {
        want["frag" + std::to_string(i) + ".bin"] = pattern(9000, 50);
    }
    if (c.want_type == FAT_TYPE_FAT32) {
        // Make the tools search for free space from the start, as they do
        // on FAT12/16, rather than after the last allocation.
        ram_disk_t d;
        ASSERT_TRUE(load_image(&d, img));
        memset(&d.data[512 + 492], 0xFF, 4);
        ASSERT_TRUE(save_image(d, img));
    }
    std::string big = pattern(150000, 51);
    std::ofstream(dir + "/big.bin", std::ios::binary) << big;
    ASSERT_EQ(run("mcopy -i " + sh(img) + " " + sh(dir + "/big.bin") + " " + sh("::/Fragmented Big File.bin"), &out), 0)
        << out;
    want["Fragmented Big File.bin"] = big;

    volume_t v;
    ASSERT_TRUE(load_image(&v.disk, img));
    ASSERT_EQ(v.mount(), FR_OK);
    EXPECT_EQ(v.fs.fs_type, c.want_type);
    char label[FAT_LABEL_BUF];
    ASSERT_EQ(f_getlabel(&v.fs, label, nullptr), FR_OK);
    EXPECT_STREQ(label, "HOSTMADE");
    tree_t got;
    read_with_library(&v.fs, "", &got);
    expect_same_tree(want, got);

    // The big file is in several runs: the link map has more than one.
    fat_file_t f;
    ASSERT_EQ(f_open(&v.fs, &f, "/fragmented big file.BIN", FAT_READ), FR_OK);
    uint32_t probe[4] = {4};
    f.cltbl = probe;
    ASSERT_EQ(f_lseek(&f, FAT_LSEEK_LINKMAP), FR_NOT_ENOUGH_CORE);
    ASSERT_GT(probe[0], 4u);
    std::vector<uint32_t> map(probe[0]);
    map[0] = probe[0];
    f.cltbl = map.data();
    ASSERT_EQ(f_lseek(&f, FAT_LSEEK_LINKMAP), FR_OK);
    for (uint32_t pos : {149999u, 0u, 77777u, 512u, 1023u, 40960u, 150000u, 9000u}) {
        ASSERT_EQ(f_lseek(&f, pos), FR_OK);
        char b[700];
        uint32_t br;
        ASSERT_EQ(f_read(&f, b, sizeof b, &br), FR_OK);
        ASSERT_EQ(std::string(b, br), big.substr(pos, sizeof b)) << pos;
    }
    f_close(&f);

    // Changes by this library on the tool-made volume.
    ASSERT_EQ(write_file(&v.fs, "/lib/written by the library.txt", pattern(12345, 60)), FR_OK);
    ASSERT_EQ(f_unlink(&v.fs, "/frag1.bin"), FR_OK);
    ASSERT_EQ(f_rename(&v.fs, "/code.py", "/lib/Code.py"), FR_OK);
    ASSERT_EQ(f_unmount(&v.fs), FR_OK);
    ASSERT_TRUE(save_image(v.disk, img));
    expect_fsck_clean(img);
    want["lib/written by the library.txt"] = pattern(12345, 60);
    want.erase("frag1.bin");
    want["lib/Code.py"] = want["code.py"];
    want.erase("code.py");
    expect_same_tree(want, read_with_mtools(img));
}

INSTANTIATE_TEST_SUITE_P(Fat, ToolMade, ::testing::ValuesIn(TOOL_CASES),
                         [](const ::testing::TestParamInfo<tool_case_t> &i) { return std::string(i.param.name); });

}  // namespace
