// Behaviour the firmware's FAT binding relies on: result codes of entry
// operations, rename onto the same entry, the current directory, times,
// full volumes, write protection, seeking and the link map.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "fat_fixture.h"

namespace {

// A fresh FAT12 volume of the flash drive's size.
struct Fresh : public ::testing::Test {
    volume_t v{3768};
    fat_fs_t *fs = &v.fs;
    // The fixture's mkfs also mounts, so each test begins with an empty, mounted volume of its
    // own. If this fails, the test body is not run.
    void SetUp() override { ASSERT_EQ(v.mkfs(FAT_FMT_ANY), FR_OK); }
    // Returns the name as the entry stores it, which may differ in case from the path asked for. A
    // failed lookup gives the numeric result code in angle brackets, so both outcomes can be
    // compared as strings.
    std::string name_of(const char *path) {
        fat_info_t info;
        fat_result_t res = f_stat(fs, path, &info);
        return res == FR_OK ? std::string(info.fname) : "<" + std::to_string(res) + ">";
    }
};

TEST_F(Fresh, ResultCodesOfEntryOperations) {
    ASSERT_EQ(f_mkdir(fs, "/dir"), FR_OK);
    ASSERT_EQ(write_file(fs, "/dir/file.txt", "abc"), FR_OK);
    ASSERT_EQ(write_file(fs, "/top.txt", "x"), FR_OK);
    fat_file_t f;
    // The calls run while the array is being filled, from top to bottom, so a row sees whatever
    // the rows above it left behind. Since each one is expected to be refused, the starting tree
    // should still hold for the last row. A new row that succeeds would change the ground for
    // those after it.
    struct {
        fat_result_t got, want;
        const char *what;
    } cases[] = {
        {f_mkdir(fs, "/dir"), FR_EXIST, "mkdir existing"},
        {f_mkdir(fs, "/"), FR_EXIST, "mkdir root"},
        {f_mkdir(fs, "/missing/sub"), FR_NO_PATH, "mkdir below missing"},
        {f_mkdir(fs, "/top.txt/sub"), FR_NO_PATH, "mkdir below a file"},
        {f_mkdir(fs, "/bad:name"), FR_INVALID_NAME, "forbidden character"},
        {f_open(fs, &f, "/missing.txt", FAT_READ), FR_NO_FILE, "open missing"},
        {f_open(fs, &f, "/dir", FAT_READ), FR_NO_FILE, "open a directory"},
        {f_open(fs, &f, "/dir", FAT_WRITE | FAT_CREATE_ALWAYS), FR_DENIED, "create over a directory"},
        {f_open(fs, &f, "/top.txt", FAT_WRITE | FAT_CREATE_NEW), FR_EXIST, "create-new existing"},
        {f_open(fs, &f, "/", FAT_READ), FR_INVALID_NAME, "open the root"},
        {f_unlink(fs, "/dir"), FR_DENIED, "remove a non-empty directory"},
        {f_unlink(fs, "/missing"), FR_NO_FILE, "remove missing"},
        {f_unlink(fs, "/"), FR_INVALID_NAME, "remove the root"},
        {f_rename(fs, "/top.txt", "/dir/file.txt"), FR_EXIST, "rename onto another entry"},
        {f_rename(fs, "/dir", "/dir/inside"), FR_INVALID_NAME, "move a directory into itself"},
        {f_rename(fs, "/missing", "/x"), FR_NO_FILE, "rename missing"},
        {f_chdir(fs, "/top.txt"), FR_NO_PATH, "chdir to a file"},
        {f_chdir(fs, "/nowhere"), FR_NO_PATH, "chdir to missing"},
        {f_stat(fs, "/", nullptr), FR_INVALID_NAME, "stat the root"},
        {f_mkdir(fs, ("/" + std::string(256, 'x')).c_str()), FR_INVALID_NAME, "a name of 256 characters"},
        {f_mkdir(fs, "/bad\xC3"), FR_INVALID_NAME, "broken UTF-8"},
        {f_mkdir(fs, "/..."), FR_INVALID_NAME, "only dots"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
    // The refused calls must also leave no traces, such as a half-made directory or a file that
    // was renamed before the error was found.
    EXPECT_EQ((std::vector<std::string>{"dir", "top.txt"}), list_dir(fs, "/"));
    EXPECT_EQ((std::vector<std::string>{"file.txt"}), list_dir(fs, "/dir"));
}

// Renaming onto the same entry must never look like "the target exists":
// the binding would then remove the target, which is the source itself.
TEST_F(Fresh, RenameOntoTheSameEntryKeepsIt) {
    ASSERT_EQ(write_file(fs, "/notes.txt", "keep me"), FR_OK);
    ASSERT_EQ(write_file(fs, "/A Long Name.txt", "long"), FR_OK);
    ASSERT_EQ(write_file(fs, "/UPPER.TXT", "upper"), FR_OK);
    ASSERT_EQ(f_rename(fs, "/notes.txt", "/notes.txt"), FR_OK);
    // The lookup ignores case, so the new name finds the source entry itself. The rename must
    // still go through and store the new spelling.
    ASSERT_EQ(f_rename(fs, "/notes.txt", "/NOTES.TXT"), FR_OK);
    EXPECT_EQ(name_of("/notes.txt"), "NOTES.TXT");
    // The source is spelled unlike the stored name here, so the old name has to be matched without
    // regard to case as well.
    ASSERT_EQ(f_rename(fs, "/a long name.TXT", "/a long NAME.txt"), FR_OK);
    EXPECT_EQ(name_of("/A LONG NAME.TXT"), "a long NAME.txt");
    // An all-capitals 8.3 name fits in a short entry alone, but the mixed-case one needs a long
    // name beside it, so the number of directory entries changes.
    ASSERT_EQ(f_rename(fs, "/upper.txt", "/Upper.txt"), FR_OK);
    EXPECT_EQ(name_of("/UPPER.TXT"), "Upper.txt");
    ASSERT_EQ(f_mkdir(fs, "/Lib"), FR_OK);
    ASSERT_EQ(f_rename(fs, "/Lib", "/lib"), FR_OK);
    EXPECT_EQ(name_of("/LIB"), "lib");
    // Each entry is still there once, with its contents.
    EXPECT_EQ((std::vector<std::string>{"NOTES.TXT", "Upper.txt", "a long NAME.txt", "lib"}), list_dir(fs, "/"));
    std::string data;
    ASSERT_EQ(read_file(fs, "/notes.txt", &data), FR_OK);
    EXPECT_EQ(data, "keep me");
    ASSERT_EQ(read_file(fs, "/upper.txt", &data), FR_OK);
    EXPECT_EQ(data, "upper");
}

// Characters beyond the basic plane are stored as surrogate pairs and come
// back as the same UTF-8; they compare by value (no case).
TEST_F(Fresh, NamesBeyondTheBasicPlane) {
    // The two characters are U+1F600 and U+10428. The first becomes the pair D83D DE00 in UTF-16,
    // and the second is a letter that has a capital form, so it would show any case folding of
    // pairs.
    const char *name = "/smile \xF0\x9F\x98\x80 and \xF0\x90\x90\xA8.txt";
    ASSERT_EQ(write_file(fs, name, "s"), FR_OK);
    // Adding 1 skips the leading slash, which is part of the path but not of the stored name.
    EXPECT_EQ(name_of(name), name + 1);
    EXPECT_EQ(name_of("/SMILE \xF0\x9F\x98\x80 AND \xF0\x90\x90\xA8.TXT"), name + 1);
    // U+1F601 is D83D DE01, which differs from the stored character only in the second half of the
    // pair. A comparison that looked at the first half alone would find the file.
    EXPECT_EQ(name_of("/smile \xF0\x9F\x98\x81 and \xF0\x90\x90\xA8.txt"), "<4>");
    EXPECT_EQ(list_dir(fs, "/"), std::vector<std::string>{name + 1});
}

TEST_F(Fresh, CurrentDirectoryAndRelativePaths) {
    char cwd[128];
    ASSERT_EQ(f_getcwd(fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/");
    ASSERT_EQ(f_mkdir(fs, "/lib"), FR_OK);
    ASSERT_EQ(f_mkdir(fs, "/lib/A Long Directory Name"), FR_OK);
    ASSERT_EQ(f_chdir(fs, "lib/A Long Directory Name"), FR_OK);
    ASSERT_EQ(f_getcwd(fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/lib/A Long Directory Name");
    // Created through a relative path and then looked up through an absolute one, which proves
    // that it landed in the current directory and not in the root.
    ASSERT_EQ(write_file(fs, "here.txt", "rel"), FR_OK);
    EXPECT_EQ(name_of("/lib/a long directory name/HERE.TXT"), "here.txt");
    EXPECT_EQ(f_chdir(fs, "missing"), FR_NO_PATH);
    ASSERT_EQ(f_getcwd(fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/lib/A Long Directory Name") << "a failed chdir must not move";
    EXPECT_EQ(f_unlink(fs, "/lib/A Long Directory Name"), FR_DENIED) << "the current directory";
    ASSERT_EQ(f_chdir(fs, ".."), FR_OK);
    ASSERT_EQ(f_getcwd(fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/lib");
    // "/lib" needs five bytes with its terminator, so four are one too few.
    EXPECT_EQ(f_getcwd(fs, cwd, 4), FR_NOT_ENOUGH_CORE);
    // The first step up from /lib reaches the root, and the second has to stay there instead of
    // failing.
    ASSERT_EQ(f_chdir(fs, "../.."), FR_OK);
    ASSERT_EQ(f_getcwd(fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/");
}

TEST_F(Fresh, TimesAreCheckedNeverWrapped) {
    ASSERT_EQ(write_file(fs, "/t.txt", "t"), FR_OK);
    fat_info_t info;
    ASSERT_EQ(f_stat(fs, "/t.txt", &info), FR_OK);
    EXPECT_EQ(((uint32_t)info.fdate << 16 | info.ftime), 0x49218571u) << "get_fattime's stamp";
    uint16_t d, t;
    // The rows sit on both sides of the limits. The year field has seven bits counted from 1980,
    // so 1980 + 127 = 2107 is the last year that can be stored.
    struct {
        int64_t unix_time;
        fat_result_t want;
    } cases[] = {
        {315532800, FR_OK},                 // 1980-01-01 00:00:00
        {315532799, FR_INVALID_PARAMETER},  // one second before
        {4354819199ll, FR_OK},              // 2107-12-31 23:59:59
        {4354819200ll, FR_INVALID_PARAMETER},
        {-1, FR_INVALID_PARAMETER},
        {1472748214, FR_OK},  // 2016-09-01 16:43:34
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fat_time_from_unix(c.unix_time, &d, &t), c.want) << c.unix_time;
        if (c.want == FR_OK) {
            // FAT keeps seconds in steps of two, so an odd time comes back one second lower:
            // 4354819199 returns as 4354819198. The mask clears that lowest bit in the expected
            // value.
            EXPECT_EQ(fat_time_to_unix(d, t), c.unix_time & ~1ll) << c.unix_time;
        }
    }
    ASSERT_EQ(fat_time_from_unix(1472748214, &d, &t), FR_OK);
    EXPECT_EQ(((uint32_t)d << 16 | t), 0x49218571u);
    // 2024 is a leap year, so February has 29 days and the 30th is still refused.
    EXPECT_EQ(fat_time_pack(2024, 2, 30, 0, 0, 0, &d, &t), FR_INVALID_PARAMETER);
    EXPECT_EQ(f_utime(fs, "/t.txt", 0x0000, 0), FR_INVALID_PARAMETER) << "month 0";
    // The date 0x1021 is valid, 1988-01-01, so the time alone can be the reason for the refusal: a
    // seconds field of 30 counts as 30 * 2 = 60.
    EXPECT_EQ(f_utime(fs, "/t.txt", 0x1021, 30 << 0 | 0), FR_INVALID_PARAMETER) << "60 seconds";
    ASSERT_EQ(fat_time_pack(2107, 12, 31, 23, 59, 58, &d, &t), FR_OK);
    ASSERT_EQ(f_utime(fs, "/t.txt", d, t), FR_OK);
    ASSERT_EQ(f_stat(fs, "/t.txt", &info), FR_OK);
    EXPECT_EQ(info.fdate >> 9, 127);
    EXPECT_EQ(fat_time_to_unix(info.fdate, info.ftime), 4354819198ll);
}

// A full volume: writes stop short (the binding reports that as ENOSPC),
// entries cannot be created, and nothing already stored changes.
TEST(FatFull, ShortWritesAndNoDamage) {
    // 600 sectors are 307200 bytes, so the 20000 bytes of keep.bin fit but the 400000 bytes that
    // follow cannot.
    volume_t v(600);
    ASSERT_EQ(v.mkfs(FAT_FMT_FAT), FR_OK);
    fat_fs_t *fs = &v.fs;
    std::string keep = pattern(20000, 1);
    ASSERT_EQ(write_file(fs, "/keep.bin", keep), FR_OK);
    ASSERT_EQ(f_mkdir(fs, "/dir"), FR_OK);
    fat_file_t f;
    ASSERT_EQ(f_open(fs, &f, "/fill.bin", FAT_WRITE | FAT_CREATE_ALWAYS), FR_OK);
    std::string big = pattern(400000, 2);
    uint32_t bw = 0;
    ASSERT_EQ(f_write(&f, big.data(), (uint32_t)big.size(), &bw), FR_OK);
    EXPECT_LT(bw, big.size());
    EXPECT_GT(bw, 0u);
    uint32_t more = 0;
    // With no cluster left, even one byte must be turned away, and again through the count and not
    // through an error code.
    EXPECT_EQ(f_write(&f, "x", 1, &more), FR_OK);
    EXPECT_EQ(more, 0u);
    ASSERT_EQ(f_close(&f), FR_OK);
    // Starts at a value other than the expected 0, so a call that left it untouched would not
    // pass.
    uint32_t nfree = 99;
    ASSERT_EQ(f_getfree(fs, &nfree), FR_OK);
    EXPECT_EQ(nfree, 0u);
    EXPECT_EQ(f_mkdir(fs, "/another"), FR_DENIED);
    // A directory that needs another cluster for a long name cannot grow.
    for (int i = 0;; i++) {
        // The files stay empty and take no clusters of their own, so only the directory grows. A
        // name of 24 characters takes two long-name entries of 13 characters each plus the short
        // one, 96 bytes in all, until the space in /dir runs out.
        char name[64];
        snprintf(name, sizeof name, "/dir/entry with a long name %d", i);
        fat_result_t res = f_open(fs, &f, name, FAT_WRITE | FAT_CREATE_NEW);
        if (res != FR_OK) {
            EXPECT_EQ(res, FR_DENIED);
            break;
        }
        ASSERT_EQ(f_close(&f), FR_OK);
        // Stops the loop if creation never fails, which would otherwise run on without end.
        ASSERT_LT(i, 1000);
    }
    std::string data;
    ASSERT_EQ(read_file(fs, "/keep.bin", &data), FR_OK);
    EXPECT_EQ(data, keep);
    ASSERT_EQ(read_file(fs, "/fill.bin", &data), FR_OK);
    // The bytes stored must be just those that the short count reported, no more and no fewer.
    EXPECT_EQ(data, big.substr(0, bw));
    // Freeing space makes room again.
    ASSERT_EQ(f_unlink(fs, "/fill.bin"), FR_OK);
    ASSERT_EQ(f_getfree(fs, &nfree), FR_OK);
    EXPECT_GT(nfree, 100u);
    ASSERT_EQ(write_file(fs, "/after.bin", pattern(5000, 3)), FR_OK);
    if (have_tool("fsck.fat")) {
        // The checker sees only what is on the disk, so the volume is unmounted before the image
        // is saved.
        ASSERT_EQ(f_unmount(fs), FR_OK);
        std::string img = scratch_dir() + "/full.img", out;
        ASSERT_TRUE(save_image(v.disk, img));
        EXPECT_EQ(run("/usr/sbin/fsck.fat -n " + sh(img), &out), 0) << out;
    }
}

TEST(FatProtect, WriteProtectedRefusesEveryChange) {
    volume_t v(3768);
    ASSERT_EQ(v.mkfs(FAT_FMT_ANY), FR_OK);
    fat_fs_t *fs = &v.fs;
    ASSERT_EQ(write_file(fs, "/a.txt", "a"), FR_OK);
    // Copied after the setup writes and before protection is switched on, so any later difference
    // comes from a call that should have been refused.
    std::vector<uint8_t> before = v.disk.data;
    v.disk.write_protected = true;
    fat_file_t f;
    // The refusal comes when the file is opened, not at the first write.
    EXPECT_EQ(f_open(fs, &f, "/a.txt", FAT_WRITE), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_open(fs, &f, "/b.txt", FAT_WRITE | FAT_CREATE_ALWAYS), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_mkdir(fs, "/d"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_unlink(fs, "/a.txt"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_rename(fs, "/a.txt", "/b.txt"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_setlabel(fs, "X"), FR_WRITE_PROTECTED);
    // 0x4921 is a valid date, 2016-09-01, so the arguments give no other ground for refusing.
    EXPECT_EQ(f_utime(fs, "/a.txt", 0x4921, 0), FR_WRITE_PROTECTED);
    uint8_t work[512];
    EXPECT_EQ(f_mkfs(fs, nullptr, work, sizeof work), FR_WRITE_PROTECTED);
    EXPECT_TRUE(v.disk.data == before);
    // Mounting and reading need no writes, so both must still work on the protected disk.
    ASSERT_EQ(v.mount(), FR_OK);
    std::string data;
    EXPECT_EQ(read_file(fs, "/a.txt", &data), FR_OK);
    EXPECT_EQ(data, "a");
}

TEST_F(Fresh, SeekingGrowingTruncatingAndTheLinkMap) {
    std::string data = pattern(10000, 4);
    // Chunks of 333 bytes do not line up with sectors, so the writes start at many different
    // offsets within them; the last of the 31 holds 10 bytes.
    ASSERT_EQ(write_file(fs, "/a.bin", data, 333), FR_OK);
    fat_file_t f;
    ASSERT_EQ(f_open(fs, &f, "/a.bin", FAT_READ | FAT_WRITE), FR_OK);
    // Writing in the middle, across a sector boundary.
    ASSERT_EQ(f_lseek(&f, 1020), FR_OK);
    uint32_t n;
    // The six bytes cover 1020 to 1025: four before the boundary at 1024 and two after it.
    ASSERT_EQ(f_write(&f, "MIDDLE", 6, &n), FR_OK);
    data.replace(1020, 6, "MIDDLE");
    // Seeking past the end of a writable file grows it.
    ASSERT_EQ(f_lseek(&f, 12000), FR_OK);
    EXPECT_EQ(f_size(&f), 12000u);
    // This and the grown part lie beyond 5000, so the truncation below must drop them. What the
    // gap from 10000 to 12000 holds is therefore not checked.
    ASSERT_EQ(f_write(&f, "END", 3, &n), FR_OK);
    ASSERT_EQ(f_lseek(&f, 5000), FR_OK);
    // Cuts at the current position, which is why the seek to 5000 has to come first.
    ASSERT_EQ(f_truncate(&f), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    std::string got;
    ASSERT_EQ(read_file(fs, "/a.bin", &got), FR_OK);
    EXPECT_EQ(got, data.substr(0, 5000));
    // A read-only file stops at its end.
    ASSERT_EQ(f_open(fs, &f, "/a.bin", FAT_READ), FR_OK);
    ASSERT_EQ(f_lseek(&f, 99999), FR_OK);
    EXPECT_EQ(f_tell(&f), 5000u);
    EXPECT_EQ(f_write(&f, "x", 1, &n), FR_DENIED);
    // The link map: too small first (its size comes back), then built.
    uint32_t tbl[8] = {3};
    // The first word tells the library how many words the table has, here three although the array
    // holds eight, so the first attempt must fail.
    f.cltbl = tbl;
    EXPECT_EQ(f_lseek(&f, FAT_LSEEK_LINKMAP), FR_NOT_ENOUGH_CORE);
    EXPECT_EQ(tbl[0], 4u) << "one run: length word, pair, terminator";
    // The failed call overwrote this word with the size needed, so the real capacity is put back
    // before trying again.
    tbl[0] = 8;
    ASSERT_EQ(f_lseek(&f, FAT_LSEEK_LINKMAP), FR_OK);
    // cltbl stays set, so these seeks go through the map, backwards as well as forwards. At 4999
    // only one byte is left, and the read returns 1 instead of 100.
    for (uint32_t pos : {4999u, 0u, 512u, 2047u, 3000u}) {
        ASSERT_EQ(f_lseek(&f, pos), FR_OK);
        char b[100];
        ASSERT_EQ(f_read(&f, b, sizeof b, &n), FR_OK);
        EXPECT_EQ(std::string(b, n), data.substr(pos, std::min<size_t>(100, 5000 - pos))) << pos;
    }
    ASSERT_EQ(f_close(&f), FR_OK);
    // n serves as both buffer and count, which does no harm because a refused call is what is
    // expected.
    EXPECT_EQ(f_read(&f, &n, 1, &n), FR_INVALID_OBJECT) << "closed";
    // Append mode opens at the end.
    ASSERT_EQ(f_open(fs, &f, "/a.bin", FAT_WRITE | FAT_OPEN_APPEND), FR_OK);
    EXPECT_EQ(f_tell(&f), 5000u);
    ASSERT_EQ(f_close(&f), FR_OK);
    // A remount makes old records stale.
    ASSERT_EQ(f_open(fs, &f, "/a.bin", FAT_READ), FR_OK);
    // The file is left open on purpose, so its record belongs to the earlier mount and must be
    // refused even though the disk has not changed.
    ASSERT_EQ(v.mount(), FR_OK);
    EXPECT_EQ(f_read(&f, &n, 1, &n), FR_INVALID_OBJECT);
}

TEST_F(Fresh, LabelsAndFreeSpace) {
    char label[FAT_LABEL_BUF];
    uint32_t vsn = 0;
    ASSERT_EQ(f_getlabel(fs, label, &vsn), FR_OK);
    EXPECT_STREQ(label, "");
    // The serial number that the fixture's mkfs sets for every volume.
    EXPECT_EQ(vsn, 0x12345678u);
    ASSERT_EQ(f_setlabel(fs, "velordisk"), FR_OK);
    ASSERT_EQ(f_getlabel(fs, label, nullptr), FR_OK);
    EXPECT_STREQ(label, "VELORDISK");
    // A label has room for 11 characters, and this one has 12.
    EXPECT_EQ(f_setlabel(fs, "TWELVE CHARS"), FR_INVALID_NAME);
    EXPECT_EQ(f_setlabel(fs, "A.B"), FR_INVALID_NAME);
    // An empty label removes the stored one.
    ASSERT_EQ(f_setlabel(fs, ""), FR_OK);
    ASSERT_EQ(f_getlabel(fs, label, nullptr), FR_OK);
    EXPECT_STREQ(label, "");
    EXPECT_EQ(list_dir(fs, "/").size(), 0u) << "the label is not listed";
    uint32_t before, after;
    ASSERT_EQ(f_getfree(fs, &before), FR_OK);
    // The first two FAT entries are reserved and stand for no cluster. The root of a FAT12 volume
    // lies outside the data area, so an empty volume has all the others free.
    EXPECT_EQ(before, fs->n_fatent - 2);
    ASSERT_EQ(write_file(fs, "/x", pattern(1537, 1)), FR_OK);
    ASSERT_EQ(f_getfree(fs, &after), FR_OK);
    EXPECT_EQ(before - after, 4u) << "1537 bytes in 512-byte clusters";
}

TEST(FatFormat, SizesTypesAndRefusals) {
    // au is the cluster size in bytes, and 0 leaves the choice to the library. FAT16 ends at 65524
    // clusters: 140000 sectors exceed that with 512-byte clusters but fit with larger ones, which
    // is why au decides the type in the last rows.
    struct {
        uint32_t sectors;
        uint8_t fmt;
        uint32_t au;
        fat_result_t want;
        uint8_t type;
    } cases[] = {
        {3768, FAT_FMT_ANY, 0, FR_OK, FAT_TYPE_FAT12},
        {65536, FAT_FMT_FAT, 0, FR_OK, FAT_TYPE_FAT16},
        {140000, FAT_FMT_ANY, 0, FR_OK, FAT_TYPE_FAT16},
        {3768, FAT_FMT_FAT32, 0, FR_MKFS_ABORTED, 0},   // too few clusters for FAT32
        {40, FAT_FMT_ANY, 0, FR_MKFS_ABORTED, 0},
        {140000, FAT_FMT_FAT, 512, FR_MKFS_ABORTED, 0},  // too many clusters for FAT16
        {140000, FAT_FMT_ANY, 512, FR_OK, FAT_TYPE_FAT32},
    };
    for (const auto &c : cases) {
        // A new disk for each row, so a refused format cannot pass on the result of an earlier
        // one.
        volume_t v(c.sectors);
        EXPECT_EQ(v.mkfs(c.fmt, c.au), c.want) << c.sectors;
        if (c.want == FR_OK) {
            EXPECT_EQ(v.fs.fs_type, c.type) << c.sectors;
        }
    }
    // Only 512-byte sectors are accepted.
    volume_t odd(3768);
    ASSERT_EQ(odd.mkfs(FAT_FMT_ANY), FR_OK);
    odd.disk.sector_size = 4096;
    EXPECT_EQ(odd.mount(), FR_DISK_ERR);
    uint8_t work[512];
    EXPECT_EQ(f_mkfs(&odd.fs, nullptr, work, sizeof work), FR_DISK_ERR);
    // Put back first, so that not_ready is the one thing left that can make the mount fail.
    odd.disk.sector_size = 512;
    odd.disk.not_ready = true;
    EXPECT_EQ(odd.mount(), FR_NOT_READY);
}

// Many long names that share their first characters get distinct short
// names, and each one is found again by its long name.
TEST_F(Fresh, NumericTailsStayDistinct) {
    // A subdirectory can grow by clusters, while the root of a FAT12 volume has a fixed size. A
    // name of 27 characters takes three long entries and a short one, so 120 files need 480
    // entries.
    ASSERT_EQ(f_mkdir(fs, "/d"), FR_OK);
    for (int i = 0; i < 120; i++) {
        char name[64];
        snprintf(name, sizeof name, "/d/Shared Prefix File %03d.text", i);
        // The contents are the file's own number, so reading one back shows whether the right file
        // was found.
        ASSERT_EQ(write_file(fs, name, std::to_string(i)), FR_OK) << name;
    }
    std::set<std::string> shorts;
    fat_dir_t d;
    ASSERT_EQ(f_opendir(fs, &d, "/d"), FR_OK);
    static fat_info_t info;
    int n = 0;
    for (;;) {
        ASSERT_EQ(f_readdir(&d, &info), FR_OK);
        if (!info.fname[0]) {
            break;
        }
        // The set drops duplicates, so it reaches 120 only if no two files share a short name.
        shorts.insert(info.altname);
        n++;
    }
    EXPECT_EQ(n, 120);
    EXPECT_EQ(shorts.size(), 120u);
    // Steps of 17 pick eight files, 0, 17, 34 and so on up to 119, which covers both the first and
    // the last.
    for (int i = 0; i < 120; i += 17) {
        char name[64];
        snprintf(name, sizeof name, "/d/shared prefix file %03d.TEXT", i);
        std::string data;
        ASSERT_EQ(read_file(fs, name, &data), FR_OK) << name;
        EXPECT_EQ(data, std::to_string(i));
    }
}

}  // namespace
