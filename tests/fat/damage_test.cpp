// Damaged volumes: a bad boot record fails the mount with the right code;
// looping chains, entries that point outside the volume and short chains
// give errors (never a hang or a crash) and leave the rest of the volume as
// it was; failing disks surface as FR_DISK_ERR.
#include <gtest/gtest.h>

#include <cstring>

#include "fat_fixture.h"

namespace {

// Stores the low byte first, as FAT does on disk. It works byte by byte because some fields sit at
// odd offsets, such as 11 and 19 in the boot sector.
void wr16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void wr32(uint8_t *p, uint32_t v) {
    wr16(p, (uint16_t)v);
    wr16(p + 2, (uint16_t)(v >> 16));
}

// A formatted volume with a few files; `sectors` picks the FAT type.
struct Filled {
    volume_t v;
    // The sizes and pattern seeds used here are repeated in expect_bystanders_intact and in the
    // tests, so they have to change together. The final unmount ends the library's work on the
    // image before a test edits it directly.
    Filled(uint32_t sectors, uint8_t fmt, uint32_t au = 0) : v(sectors) {
        EXPECT_EQ(v.mkfs(fmt, au), FR_OK);
        EXPECT_EQ(write_file(&v.fs, "/victim.bin", pattern(5000, 1)), FR_OK);
        EXPECT_EQ(f_mkdir(&v.fs, "/sub"), FR_OK);
        EXPECT_EQ(write_file(&v.fs, "/sub/inner.txt", pattern(700, 2)), FR_OK);
        EXPECT_EQ(write_file(&v.fs, "/bystander.txt", pattern(3000, 3)), FR_OK);
        EXPECT_EQ(f_unmount(&v.fs), FR_OK);
    }
    // The short entry of a root name (FAT12/16 fixed root or FAT32 cluster).
    uint8_t *root_entry(const char *sfn11) {
        // This mount fills in the geometry in v.fs, which first_cluster and set_fat rely on too,
        // so call root_entry before them.
        EXPECT_EQ(v.mount(), FR_OK);
        // On FAT32 dirbase is a cluster number and has to be turned into a sector; clusters count
        // from 2, hence the subtraction. On FAT12/16 it is a sector already.
        uint32_t first = v.fs.fs_type == FAT_TYPE_FAT32 ? v.fs.database + (v.fs.dirbase - 2) * v.fs.csize
                                                        : v.fs.dirbase;
        // Looks at four consecutive sectors of 16 entries, 64 slots in all, without following the
        // chain, so the entry has to lie near the start of the root.
        for (uint32_t s = first; s < first + 4; s++) {
            for (uint32_t i = 0; i < 16; i++) {
                // Points into the disk image itself, so a write through the returned pointer
                // damages the volume directly.
                uint8_t *e = &v.disk.data[(size_t)s * 512 + i * 32];
                if (memcmp(e, sfn11, 11) == 0) {
                    return e;
                }
            }
        }
        ADD_FAILURE() << "no entry " << sfn11;
        return nullptr;
    }
    // The low half of the cluster number is at offset 26 and the high half at offset 20. The high
    // half counts only on FAT32, so the volume type must be known from a mount.
    uint32_t first_cluster(const uint8_t *e) {
        uint32_t c = (uint32_t)e[26] | (uint32_t)e[27] << 8;
        if (v.fs.fs_type == FAT_TYPE_FAT32) {
            c |= (uint32_t)(e[20] | e[21] << 8) << 16;
        }
        return c;
    }
    // Sets a FAT entry in every copy, on the disk.
    void set_fat(uint32_t clst, uint32_t val) {
        for (unsigned n = 0; n < v.fs.n_fats; n++) {
            uint8_t *fat = &v.disk.data[(size_t)(v.fs.fatbase + n * v.fs.fsize) * 512];
            if (v.fs.fs_type == FAT_TYPE_FAT12) {
                // Two FAT12 entries share three bytes. Writing 0xABC to cluster 2 puts BC in byte
                // 3 and A in the low nibble of byte 4; to cluster 3 it puts C in the high nibble
                // of byte 4 and AB in byte 5. The masks keep the neighbour's nibble.
                uint8_t *p = fat + clst + clst / 2;
                if (clst & 1) {
                    p[0] = (uint8_t)((p[0] & 0x0F) | (val << 4 & 0xF0));
                    p[1] = (uint8_t)(val >> 4);
                } else {
                    p[0] = (uint8_t)val;
                    p[1] = (uint8_t)((p[1] & 0xF0) | (val >> 8 & 0x0F));
                }
            } else if (v.fs.fs_type == FAT_TYPE_FAT16) {
                // The value is cut to the entry's width, so 0x0FFFFFFF lands as 0xFFFF here and as
                // 0xFFF on FAT12, an end-of-chain mark in both.
                wr16(fat + clst * 2, (uint16_t)val);
            } else {
                wr32(fat + clst * 4, val);
            }
        }
    }
    void expect_bystanders_intact() {
        std::string data;
        EXPECT_EQ(read_file(&v.fs, "/bystander.txt", &data), FR_OK);
        EXPECT_EQ(data, pattern(3000, 3));
        EXPECT_EQ(read_file(&v.fs, "/sub/inner.txt", &data), FR_OK);
        EXPECT_EQ(data, pattern(700, 2));
    }
};

struct type_case_t {
    const char *name;
    uint32_t sectors;
    uint8_t fmt;
    uint32_t au;
};

// Parameters print as their names (in test listings too).
void PrintTo(const type_case_t &c, std::ostream *os) {
    *os << c.name;
}
// 3768 sectors are too few for the 4085 clusters at which FAT16 begins. The FAT32 row uses
// 512-byte clusters so that 140000 sectors give more than the 65525 clusters that type needs.
const type_case_t TYPES[] = {
    {"Fat12", 3768, FAT_FMT_ANY, 0},
    {"Fat16", 65536, FAT_FMT_FAT, 0},
    {"Fat32", 140000, FAT_FMT_FAT32, 512},
};

class Damage : public ::testing::TestWithParam<type_case_t> {};

TEST_P(Damage, BadBootRecordFailsTheMount) {
    const type_case_t &c = GetParam();
    Filled base(c.sectors, c.fmt, c.au);
    bool f32 = c.fmt == FAT_FMT_FAT32;
    struct {
        const char *what;
        void (*damage)(uint8_t *b);
    } cases[] = {
        {"all zeros", [](uint8_t *b) { memset(b, 0, 512); }},
        {"no jump", [](uint8_t *b) { b[0] = 0; }},
        {"1024-byte sectors", [](uint8_t *b) { wr16(b + 11, 1024); }},
        {"3 sectors per cluster", [](uint8_t *b) { b[13] = 3; }},
        {"no reserved sectors", [](uint8_t *b) { wr16(b + 14, 0); }},
        {"no FATs", [](uint8_t *b) { b[16] = 0; }},
        {"three FATs", [](uint8_t *b) { b[16] = 3; }},
        {"volume smaller than its tables", [](uint8_t *b) {
             // The total sector count is the 16-bit field at 19 or, when that is zero, the 32-bit
             // one at 32. Both are written because 3768 fits the first, while 65536 and 140000
             // need the second.
             wr16(b + 19, 10);
             wr32(b + 32, 0);
         }},
        {"no sectors", [](uint8_t *b) {
             wr16(b + 19, 0);
             wr32(b + 32, 0);
         }},
        {"FAT too small for the clusters", [](uint8_t *b) {
             // A nonzero 16-bit FAT size at 22 means FAT12/16; FAT32 leaves it zero and uses the
             // field at 36. One sector holds just 256 FAT16 or 128 FAT32 entries.
             if (b[22] | b[23]) {
                 wr16(b + 22, 1);
             } else {
                 wr32(b + 36, 1);
             }
         }},
    };
    for (const auto &d : cases) {
        Filled f = base;
        // The copied drive pointer would still lead to base's disk, so it is aimed at the copy's
        // own before the mount.
        f.v.fs.drive = &f.v.disk;
        d.damage(f.v.disk.data.data());
        EXPECT_EQ(f.v.mount(), FR_NO_FILESYSTEM) << d.what;
    }
    if (f32) {
        // 0 and 1 lie below the first cluster, 0x0FFFFFFF is an end mark, and 200000 exceeds what
        // 140000 sectors can hold.
        for (uint32_t root : {0u, 1u, 0x0FFFFFFFu, 200000u}) {
            Filled f = base;
            f.v.fs.drive = &f.v.disk;
            wr32(f.v.disk.data.data() + 44, root);
            EXPECT_EQ(f.v.mount(), FR_NO_FILESYSTEM) << "root cluster " << root;
        }
    }
    Filled f = base;
    f.v.fs.drive = &f.v.disk;
    // An unreadable boot sector must be told apart from one with bad contents, so the expected
    // code differs from the cases above.
    f.v.disk.bad_reads.insert(0);
    EXPECT_EQ(f.v.mount(), FR_DISK_ERR);
}

TEST_P(Damage, LoopingChainsEndInErrorsOrStop) {
    const type_case_t &c = GetParam();
    Filled f(c.sectors, c.fmt, c.au);
    uint8_t *e = f.root_entry("VICTIM  BIN");
    // The link set below counts on the first file of a fresh volume having consecutive clusters,
    // which makes c0 + 1 its second.
    uint32_t c0 = f.first_cluster(e);
    // The file's second cluster links back to its first.
    f.set_fat(c0 + 1, c0);
    ASSERT_EQ(f.v.mount(), FR_OK);
    std::string data;
    EXPECT_EQ(read_file(&f.v.fs, "/victim.bin", &data), FR_OK);  // bounded by the size
    // Only the length is checked, since the loop makes the data start over from the first cluster.
    EXPECT_EQ(data.size(), 5000u);
    fat_file_t fp;
    ASSERT_EQ(f_open(&f.v.fs, &fp, "/victim.bin", FAT_READ), FR_OK);
    std::vector<uint32_t> map(64);
    // The first item tells the library how many items the map has room for. The looping chain must
    // give an error, not overrun them.
    map[0] = 64;
    fp.cltbl = map.data();
    EXPECT_EQ(f_lseek(&fp, FAT_LSEEK_LINKMAP), FR_INT_ERR);
    f_close(&fp);
    EXPECT_EQ(f_unlink(&f.v.fs, "/victim.bin"), FR_OK);
    f.expect_bystanders_intact();
    // A directory whose chain loops: listing and lookups still end.
    Filled g(c.sectors, c.fmt, c.au);
    uint8_t *de = g.root_entry("SUB        ");
    uint32_t dc = g.first_cluster(de);
    g.set_fat(dc, dc);
    ASSERT_EQ(g.v.mount(), FR_OK);
    std::vector<std::string> names = list_dir(&g.v.fs, "/sub");
    // No exact count is expected, as a looping chain may bring the same names up again.
    EXPECT_GE(names.size(), 1u);
    fat_info_t info;
    EXPECT_NE(f_stat(&g.v.fs, "/sub/not there", &info), FR_OK);
    // Each name has 27 or 28 characters, so it takes three long-name entries and a short one.
    // Forty files need 160 slots, far beyond the 16 of a one-sector cluster.
    for (int i = 0; i < 40; i++) {
        // Filling the looping directory: either it finds free entries in
        // the cluster it has, or it reports an error; it never runs on.
        std::string name = "/sub/new file with a long name " + std::to_string(i);
        fat_result_t res = write_file(&g.v.fs, name.c_str(), "x");
        if (res != FR_OK) {
            EXPECT_TRUE(res == FR_DENIED || res == FR_INT_ERR) << res;
            break;
        }
    }
    std::string d2;
    EXPECT_EQ(read_file(&g.v.fs, "/bystander.txt", &d2), FR_OK);
    EXPECT_EQ(d2, pattern(3000, 3));
}

TEST_P(Damage, EntriesPointingOutsideTheVolume) {
    const type_case_t &c = GetParam();
    Filled f(c.sectors, c.fmt, c.au);
    uint8_t *e = f.root_entry("VICTIM  BIN");
    // Lies past the last valid cluster number. On the FAT32 volume it is above 65535, so both
    // halves of the entry's cluster field have to be written.
    uint32_t outside = f.v.fs.n_fatent + 5;
    wr16(e + 26, (uint16_t)outside);
    wr16(e + 20, (uint16_t)(outside >> 16));
    uint8_t *d = f.root_entry("SUB        ");
    wr16(d + 26, (uint16_t)outside);
    wr16(d + 20, (uint16_t)(outside >> 16));
    ASSERT_EQ(f.v.mount(), FR_OK);
    // Taken after the mount, which supplies fatbase and fsize, and before the operations that must
    // not alter the table. It covers the first FAT copy.
    std::vector<uint8_t> fat_before(f.v.disk.data.begin() + (size_t)f.v.fs.fatbase * 512,
                                    f.v.disk.data.begin() + (size_t)(f.v.fs.fatbase + f.v.fs.fsize) * 512);
    fat_file_t fp;
    fat_dir_t dir;
    EXPECT_EQ(f_open(&f.v.fs, &fp, "/victim.bin", FAT_READ), FR_INT_ERR);
    EXPECT_EQ(f_opendir(&f.v.fs, &dir, "/sub"), FR_INT_ERR);
    EXPECT_EQ(f_open(&f.v.fs, &fp, "/sub/inner.txt", FAT_READ), FR_INT_ERR);
    EXPECT_EQ(f_chdir(&f.v.fs, "/sub"), FR_INT_ERR);
    EXPECT_EQ(f_unlink(&f.v.fs, "/sub"), FR_INT_ERR);
    // Removing the bad file entry leaves the table alone.
    EXPECT_EQ(f_unlink(&f.v.fs, "/victim.bin"), FR_OK);
    // Pushes pending changes to the disk; without it the comparison could miss a change to the
    // table not yet written.
    ASSERT_EQ(f_syncfs(&f.v.fs), FR_OK);
    std::vector<uint8_t> fat_after(f.v.disk.data.begin() + (size_t)f.v.fs.fatbase * 512,
                                   f.v.disk.data.begin() + (size_t)(f.v.fs.fatbase + f.v.fs.fsize) * 512);
    EXPECT_TRUE(fat_before == fat_after);
    std::string data;
    EXPECT_EQ(read_file(&f.v.fs, "/bystander.txt", &data), FR_OK);
    EXPECT_EQ(data, pattern(3000, 3));
}

TEST_P(Damage, ShortChainsAndFailingSectors) {
    const type_case_t &c = GetParam();
    Filled f(c.sectors, c.fmt, c.au);
    uint8_t *e = f.root_entry("VICTIM  BIN");
    uint32_t c0 = f.first_cluster(e);
    f.set_fat(c0, 0x0FFFFFFF);  // the chain ends after one cluster
    ASSERT_EQ(f.v.mount(), FR_OK);
    std::string data;
    EXPECT_EQ(read_file(&f.v.fs, "/victim.bin", &data), FR_INT_ERR);
    // A size beyond the chain with no cluster at all.
    Filled g(c.sectors, c.fmt, c.au);
    uint8_t *ge = g.root_entry("VICTIM  BIN");
    // Cluster 0 means that the file has no data, yet its entry still claims 5000 bytes.
    wr16(ge + 26, 0);
    wr16(ge + 20, 0);
    ASSERT_EQ(g.v.mount(), FR_OK);
    EXPECT_EQ(read_file(&g.v.fs, "/victim.bin", &data), FR_INT_ERR);
    // A data sector that cannot be read, and one that cannot be written.
    Filled h(c.sectors, c.fmt, c.au);
    uint8_t *he = h.root_entry("VICTIM  BIN");
    // Clusters count from 2, so with one sector per cluster, cluster 5 starts at database + 3.
    uint32_t sect = h.v.fs.database + (h.first_cluster(he) - 2) * h.v.fs.csize;
    h.v.disk.bad_reads.insert(sect);
    EXPECT_EQ(read_file(&h.v.fs, "/victim.bin", &data), FR_DISK_ERR);
    // Reads have to work again so that the failure below can come only from the write.
    h.v.disk.bad_reads.clear();
    h.v.disk.bad_writes.insert(sect);
    fat_file_t fp;
    ASSERT_EQ(f_open(&h.v.fs, &fp, "/victim.bin", FAT_WRITE), FR_OK);
    uint32_t bw;
    EXPECT_EQ(f_write(&fp, pattern(1024, 9).data(), 1024, &bw), FR_DISK_ERR);
    // One byte could simply wait in a buffer, so the error here shows that the earlier failure is
    // remembered.
    EXPECT_EQ(f_write(&fp, "x", 1, &bw), FR_DISK_ERR) << "the file stays failed";
    h.expect_bystanders_intact();
}

// The lambda supplies the last part of each test name, as in
// Fat/Damage.ShortChainsAndFailingSectors/Fat12, so names in TYPES must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Fat, Damage, ::testing::ValuesIn(TYPES),
                         [](const ::testing::TestParamInfo<type_case_t> &i) { return std::string(i.param.name); });

// Random damage to the metadata of a filled volume, then every operation:
// whatever the result codes, nothing may crash or hang (the sanitizer build
// checks the memory accesses).
TEST(FatDamage, RandomMetadataDamageIsSurvived) {
    Filled base(3768, FAT_FMT_ANY);
    ASSERT_EQ(base.v.mount(), FR_OK);
    // Flips fall below this sector, which takes in the boot sector as well.
    uint32_t meta_end = base.v.fs.database + 64;  // tables, root and the first directories
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    uint32_t x = 12345;
    auto rnd = [&x]() {
        x = x * 1103515245u + 12345u;
        // Drops the low bits, which repeat with short periods in a generator of this kind. The 24
        // bits left still reach each byte of the damaged range.
        return x >> 8;
    };
    for (int round = 0; round < 150; round++) {
        Filled f = base;
        f.v.fs.drive = &f.v.disk;
        int flips = 1 + (int)(rnd() % 40);
        for (int i = 0; i < flips; i++) {
            // The right side of the assignment is evaluated first, so the bit is drawn before the
            // byte. A later flip may hit the same bit and undo an earlier one.
            f.v.disk.data[rnd() % (meta_end * 512)] ^= (uint8_t)(1u << (rnd() % 8));
        }
        // Refusing the damaged volume is a valid outcome; the operations below need a mounted one.
        if (f.v.mount() != FR_OK) {
            continue;
        }
        fat_fs_t *fs = &f.v.fs;
        // Reading comes before the calls that change the volume, so listings and reads meet the
        // damage as it was made.
        for (const char *d : {"/", "/sub"}) {
            list_dir(fs, d);
        }
        std::string data;
        read_file(fs, "/victim.bin", &data);
        read_file(fs, "/sub/inner.txt", &data);
        char cwd[64];
        if (f_chdir(fs, "/sub") == FR_OK) {
            f_getcwd(fs, cwd, sizeof cwd);
        }
        f_chdir(fs, "/");
        write_file(fs, "/new file.txt", pattern(3000, 4));
        f_mkdir(fs, "/newdir");
        f_rename(fs, "/bystander.txt", "/sub/moved.txt");
        f_unlink(fs, "/victim.bin");
        uint32_t n;
        f_getfree(fs, &n);
        char label[FAT_LABEL_BUF];
        f_getlabel(fs, label, nullptr);
        f_unmount(fs);
    }
}

}  // namespace
