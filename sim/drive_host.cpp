// The bench's computer mounting the board's drive: a SCSI disk over the USB
// host's mass-storage function (TEST UNIT READY now and then, as desktops
// poll; MODE SENSE for the write protection; READ(10) and WRITE(10);
// SYNCHRONIZE CACHE(10) after writing back), the host's cache and FAT
// driver over it, and the `drive` control command the `velorin drive`
// client speaks. Changes are written back a moment after they were made (a
// desktop's delayed write, on the computer's clock), or at once on `drive
// sync`.
#include "sim/drive_host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/bench.h"
#include "sim/drive_volume.h"
#include "sim/text_codec.h"
#include "sim/usb_host.h"

namespace {

constexpr uint64_t POLL_NS = 1000000000ull;  // TEST UNIT READY at most once a second
// Counted from the first change of a group; later ones do not extend it.
constexpr uint32_t WRITEBACK_MS = 200;
constexpr uint32_t MAX_TRANSFER = 64;        // blocks per command (32 KiB)

// The drive as blocks for the volume. blocks() and changed() look at the unit through probe(),
// while write_protected() only returns what the last probe found. What points to new contents is
// gathered in stale until changed() collects it.
struct scsi_disk_t : sim_disk_t {
    // The USB host's generation at the last look. A different value means another attachment, for
    // which nothing learned before holds.
    uint32_t generation = 0;
    uint32_t n_blocks = 0;
    bool wp = false;
    // Starts true so that the first changed() makes the volume read everything afresh.
    bool stale = true;
    uint64_t last_poll = 0;
    bool polled = false;

    // Looks at the unit: ready, its capacity and protection, and whether it
    // reported a change.
    void probe() {
        if (!sim_usb_host_msc_ready()) {
            n_blocks = 0;
            return;
        }
        if (sim_usb_host_generation() != generation) {
            generation = sim_usb_host_generation();
            stale = true;
            // Without this a unit plugged in within a second of the last poll would be judged by
            // the old one's answers.
            polled = false;
            // What a desktop asks a new unit.
            uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
            uint8_t data[64];
            sim_usb_host_scsi(inquiry, sizeof inquiry, true, data, 36);
        }
        uint64_t now = sim_usb_host_now_ns();
        // The pause applies only while a size is known. After a failure n_blocks is 0 and each
        // call asks again, so a drive that becomes ready is noticed at once. With a poll at 5.0 s,
        // a call at 5.4 s returns here and one at 6.0 s polls.
        if (polled && now - last_poll < POLL_NS && n_blocks != 0) {
            return;
        }
        polled = true;
        last_poll = now;
        uint8_t tur[6] = {0x00, 0, 0, 0, 0, 0};
        // A unit reports an attention condition once and then clears it, so the command is
        // repeated to learn the state behind it. Any other failure means there is no usable
        // medium.
        for (int attempt = 0; attempt < 3; attempt++) {
            sim_scsi_result_t r = sim_usb_host_scsi(tur, sizeof tur, false, nullptr, 0);
            if (r.status == 0) {
                break;
            }
            if (r.status == 1 && r.sense_key == 0x6) {
                stale = true;  // unit attention: the medium may have changed
                continue;
            }
            n_blocks = 0;
            return;
        }
        uint8_t cap_cmd[10] = {0x25};
        uint8_t cap[8] = {};
        if (sim_usb_host_scsi(cap_cmd, sizeof cap_cmd, true, cap, sizeof cap).status != 0) {
            n_blocks = 0;
            return;
        }
        // READ CAPACITY gives the address of the last block, high byte first, not the number of
        // blocks: 00 00 0E BF is 3775, so there are 3776.
        uint32_t last = (uint32_t)cap[0] << 24 | (uint32_t)cap[1] << 16 | (uint32_t)cap[2] << 8 | cap[3];
        uint32_t blocks = last + 1;
        uint8_t ms_cmd[6] = {0x1A, 0, 0x3F, 0, 192, 0};
        uint8_t ms[192] = {};
        // Starts from the known value, so a failed MODE SENSE leaves the protection as it was. Bit
        // 7 of the third header byte is the write-protect flag.
        bool now_wp = wp;
        if (sim_usb_host_scsi(ms_cmd, sizeof ms_cmd, true, ms, sizeof ms).status == 0) {
            now_wp = (ms[2] & 0x80) != 0;
        }
        // A new size or protection is treated as a new medium, even when the unit reported no
        // attention.
        if (blocks != n_blocks || now_wp != wp) {
            stale = true;
        }
        n_blocks = blocks;
        wp = now_wp;
    }

    // Moves count blocks with READ(10), 0x28, or WRITE(10), 0x2A. Address and length go into the
    // command high byte first, and long runs are split: 150 blocks become 64, 64 and 22. An error
    // stops at that piece, with the earlier ones already done.
    int rw(uint8_t op, uint32_t lba, uint32_t count, uint8_t *buf) {
        while (count > 0) {
            uint32_t n = count < MAX_TRANSFER ? count : MAX_TRANSFER;
            uint8_t cdb[10] = {op, 0, (uint8_t)(lba >> 24), (uint8_t)(lba >> 16), (uint8_t)(lba >> 8), (uint8_t)lba,
                               0, (uint8_t)(n >> 8), (uint8_t)n, 0};
            sim_scsi_result_t r = sim_usb_host_scsi(cdb, sizeof cdb, op == 0x28, buf, n * 512);
            if (r.status == -1) {
                // Forgetting the size makes the next probe ask the unit without waiting for the
                // poll interval.
                n_blocks = 0;
                return -ENODEV;
            }
            if (r.status != 0) {
                // Sense key 7 is data protection, which callers should see as a read-only drive
                // and not as a fault. Key 6 is again the attention condition: this transfer fails,
                // and changed() will tell the volume.
                if (r.sense_key == 0x7) {
                    return -EROFS;
                }
                if (r.sense_key == 0x6) {
                    stale = true;
                }
                return -EIO;
            }
            // A good status with bytes left over still means an incomplete transfer.
            if (r.residue != 0) {
                return -EIO;
            }
            lba += n;
            count -= n;
            buf += (size_t)n * 512;
        }
        return 0;
    }

    int read(uint32_t lba, uint32_t count, uint8_t *buf) override {
        return rw(0x28, lba, count, buf);
    }

    int write(uint32_t lba, uint32_t count, const uint8_t *buf) override {
        // Both directions share one pointer type. For 0x2A the data flows out to the drive, so the
        // buffer serves as the source.
        return rw(0x2A, lba, count, const_cast<uint8_t *>(buf));
    }

    int sync() override {
        if (!sim_usb_host_msc_ready()) {
            return -ENODEV;
        }
        // An address and length of zero ask for the whole medium to be flushed.
        uint8_t cdb[10] = {0x35};
        sim_scsi_result_t r = sim_usb_host_scsi(cdb, sizeof cdb, false, nullptr, 0);
        return r.status == 0 ? 0 : -EIO;
    }

    uint32_t blocks() override {
        probe();
        return n_blocks;
    }

    bool write_protected() override {
        return wp;
    }

    // Answers true once for each change and then forgets it, so a caller must act on it at once; a
    // second call would say false.
    bool changed() override {
        probe();
        bool s = stale;
        stale = false;
        return s;
    }

    void note(const char *what) override {
        sim_usb_host_log("%s", what);
    }
};

scsi_disk_t g_disk;
// Defined after g_disk, whose address it takes; within one file globals are built in this order.
sim_drive_volume_t g_volume(&g_disk);
bool g_writeback_queued;

void writeback(void *) {
    // Cleared first so that a change after this can queue the next write-back. There may be
    // nothing left to write if a sync came in between.
    g_writeback_queued = false;
    if (g_volume.dirty_blocks() > 0) {
        g_volume.sync();
    }
}

// Keeps at most one write-back waiting. Changes at 0, 50 and 150 ms all go out at 200 ms; one at
// 210 ms starts a new wait until 410 ms.
void changed_soon() {
    if (!g_writeback_queued && g_volume.dirty_blocks() > 0) {
        g_writeback_queued = true;
        sim_usb_host_after_real_ms(WRITEBACK_MS, writeback, nullptr);
    }
}

// A desktop mounts what it is given at once.
void attached() {
    std::vector<sim_drive_entry_t> root;
    // The listing itself is not wanted, only the reading of the volume that it brings about.
    g_volume.list("/", &root);
}

}  // namespace

// Runs one drive command on the given operations. w[0] is the command's own name, w[1] the
// operation, and its arguments start at w[2]. Returns false with an error text in *reply. *reply
// should be empty on entry, because ls appends to it and a plain success leaves it alone.
bool sim_drive_run(sim_drive_ops_t *ops, const std::string *w, int n, std::string *reply) {
    auto path = [&](int i, std::string *out) { return i < n && sim_percent_decode(w[i], out); };
    auto num = [&](int i, uint64_t *out) {
        if (i >= n) {
            return false;
        }
        char *end;
        // strtoull sets errno on overflow but never clears it. A number must fill the whole word:
        // "12x" stops at the x and is refused.
        errno = 0;
        unsigned long long v = strtoull(w[i].c_str(), &end, 10);
        if (w[i].empty() || *end != 0 || errno != 0) {
            return false;
        }
        *out = v;
        return true;
    };
    // Turns an operation's result into the command's: an error becomes its word in *reply, 0
    // becomes true.
    auto done = [&](int err) {
        if (err != 0) {
            *reply = sim_drive_error_word(err);
            return false;
        }
        return true;
    };
    std::string p, q, data;
    uint64_t a, b;
    if (n < 2) {
        *reply = "usage: drive stat|ls|read|cat|write|put|create|truncate|rm|rmdir|mkdir|mv|sync|statfs ARGS";
        return false;
    }
    const std::string &op = w[1];
    // The count is tested before the arguments are looked at. When a test in any of these branches
    // fails, none of the later ones matches the operation either, and the general error at the end
    // is given.
    if (op == "stat" && n == 3 && path(2, &p)) {
        sim_drive_stat_t st;
        if (!done(ops->stat(p, &st))) {
            return false;
        }
        char buf[96];
        snprintf(buf, sizeof buf, "%c %u %lld %u", st.dir ? 'd' : 'f', st.size, (long long)st.mtime, st.attr);
        *reply = buf;
        return true;
    }
    if (op == "ls" && n == 3 && path(2, &p)) {
        std::vector<sim_drive_entry_t> list;
        if (!done(ops->list(p, &list))) {
            return false;
        }
        for (const sim_drive_entry_t &e : list) {
            char buf[96];
            // The same four fields as stat, then a space and the encoded name, as in "f 120 5 32
            // notes.txt". The name comes last so the client can take everything behind the fourth
            // field.
            snprintf(buf, sizeof buf, "%c %u %lld %u ", e.st.dir ? 'd' : 'f', e.st.size, (long long)e.st.mtime,
                     e.st.attr);
            *reply += buf + sim_percent_encode(e.name) + "\n";
        }
        return true;
    }
    // The limit of 1 MiB bounds one reply; the client asks for larger ranges piece by piece. The
    // data goes back as base64, so file contents can't be mistaken for the end of a reply.
    if (op == "read" && n == 5 && path(2, &p) && num(3, &a) && num(4, &b) && b <= (1u << 20)) {
        if (!done(ops->read(p, a, (uint32_t)b, &data))) {
            return false;
        }
        *reply = sim_base64_encode(data);
        return true;
    }
    if (op == "cat" && n == 3 && path(2, &p)) {
        if (!done(ops->read_all(p, &data))) {
            return false;
        }
        *reply = sim_base64_encode(data);
        return true;
    }
    if ((op == "write" && n == 5 && path(2, &p) && num(3, &a) && sim_base64_decode(w[4], &data))) {
        return done(ops->write(p, a, data));
    }
    if (op == "put" && n == 4 && path(2, &p) && sim_base64_decode(w[3], &data)) {
        return done(ops->put(p, data));
    }
    if (op == "create" && (n == 3 || (n == 4 && w[3] == "truncate")) && path(2, &p)) {
        // Four words can only mean that "truncate" was given, as the condition above checked it.
        return done(ops->create(p, n == 4));
    }
    if (op == "truncate" && n == 4 && path(2, &p) && num(3, &a)) {
        return done(ops->truncate(p, a));
    }
    if (op == "rm" && n == 3 && path(2, &p)) {
        return done(ops->remove(p));
    }
    if (op == "rmdir" && n == 3 && path(2, &p)) {
        return done(ops->rmdir(p));
    }
    if (op == "mkdir" && n == 3 && path(2, &p)) {
        return done(ops->mkdir(p));
    }
    if (op == "mv" && n == 4 && path(2, &p) && path(3, &q)) {
        return done(ops->rename(p, q));
    }
    if (op == "sync" && n == 2) {
        return done(ops->sync());
    }
    if (op == "statfs" && n == 2) {
        uint64_t clusters, free_clusters;
        uint32_t bytes;
        std::string label;
        if (!done(ops->statfs(&clusters, &free_clusters, &bytes, &label))) {
            return false;
        }
        char buf[128];
        // The label stands last because it may be empty; the four fields before it are always
        // there.
        snprintf(buf, sizeof buf, "%llu %llu %u %s %s", (unsigned long long)clusters,
                 (unsigned long long)free_clusters, bytes, ops->read_only() ? "ro" : "rw",
                 sim_percent_encode(label).c_str());
        *reply = buf;
        return true;
    }
    *reply = "bad drive command (see velorin drive --help)";
    return false;
}

namespace {

// The bench's volume as drive operations.
struct bench_ops_t : sim_drive_ops_t {
    int stat(const std::string &p, sim_drive_stat_t *st) override { return g_volume.stat(p, st); }
    int list(const std::string &p, std::vector<sim_drive_entry_t> *out) override { return g_volume.list(p, out); }
    int read(const std::string &p, uint64_t off, uint32_t len, std::string *out) override {
        return g_volume.read(p, off, len, out);
    }
    int read_all(const std::string &p, std::string *out) override { return g_volume.read_all(p, out); }
    // Like the other changing operations it goes through after(), which arranges the delayed
    // write-back; reading ones do not.
    int write(const std::string &p, uint64_t off, const std::string &data) override {
        return after(g_volume.write(p, off, data));
    }
    int put(const std::string &p, const std::string &data) override { return after(g_volume.put(p, data)); }
    int create(const std::string &p, bool truncate) override { return after(g_volume.create(p, truncate)); }
    int truncate(const std::string &p, uint64_t len) override { return after(g_volume.truncate(p, len)); }
    int remove(const std::string &p) override { return after(g_volume.remove(p)); }
    int rmdir(const std::string &p) override { return after(g_volume.rmdir(p)); }
    int mkdir(const std::string &p) override { return after(g_volume.mkdir(p)); }
    int rename(const std::string &a, const std::string &b) override { return after(g_volume.rename(a, b)); }
    int sync() override { return g_volume.sync(); }
    int statfs(uint64_t *c, uint64_t *f, uint32_t *b, std::string *l) override { return g_volume.statfs(c, f, b, l); }
    bool read_only() override { return g_volume.read_only(); }

    // Looks for dirty blocks even when the operation failed, since it may have changed some before
    // the error. The error itself is returned untouched.
    int after(int err) {
        changed_soon();
        return err;
    }
};

bench_ops_t g_ops;

bool cmd_drive(const std::string *w, int n, std::string *reply) {
    // Checked first so the caller gets a clear reason. The client reads the word before the colon
    // and turns it back into the errno.
    if (!sim_usb_host_msc_ready()) {
        *reply = "ENODEV: no drive on the USB bus (velorin ctl usb says why)";
        return false;
    }
    return sim_drive_run(&g_ops, w, n, reply);
}

// Two digits make one byte: "2a00" gives 0x2a and 0x00. An odd length is refused. An empty string
// succeeds with no bytes, so callers that need data test for that themselves.
bool parse_hex(const std::string &s, std::string *out) {
    out->clear();
    if (s.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < s.size(); i += 2) {
        char b[3] = {s[i], s[i + 1], 0};
        char *end;
        long v = strtol(b, &end, 16);
        if (*end != 0) {
            return false;
        }
        out->push_back((char)v);
    }
    return true;
}

std::string to_hex(const uint8_t *p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal, so 16, 0x10 and 020 are
// the same. The upper limit matters where unsigned long has 64 bits.
bool parse_u32(const std::string &s, uint32_t *out) {
    char *end;
    errno = 0;
    unsigned long v = strtoul(s.c_str(), &end, 0);
    if (s.empty() || *end != 0 || errno != 0 || v > 0xffffffffu) {
        return false;
    }
    *out = (uint32_t)v;
    return true;
}

// A SCSI command as a host tool sends it, past the computer's filesystem
// (and its idea of the write protection): the status, and the data read.
bool scsi_command(const std::string &cdb_hex, bool in, uint32_t in_len, const std::string &out_data,
                  std::string *reply) {
    std::string cdb;
    if (!parse_hex(cdb_hex, &cdb) || cdb.empty() || cdb.size() > 16) {
        *reply = "the command block is 1 to 16 bytes of hexadecimal";
        return false;
    }
    // One buffer for either direction: sized for the answer when reading, or filled with the data
    // to send.
    std::vector<uint8_t> buf(in ? in_len : out_data.size());
    if (!in && !out_data.empty()) {
        memcpy(buf.data(), out_data.data(), out_data.size());
    }
    sim_scsi_result_t r = sim_usb_host_scsi((const uint8_t *)cdb.data(), cdb.size(), in, buf.data(),
                                            (uint32_t)buf.size());
    // Every command that does not read counts as a possible change, even one without data, since a
    // raw command block could do anything to the medium.
    if (!in && r.status >= 0) {
        // The device changed behind the filesystem's back.
        g_volume.forget();
    }
    char line[96];
    snprintf(line, sizeof line, "status %d residue %u sense %x/%02x/%02x\n", r.status, r.residue, r.sense_key, r.asc,
             r.ascq);
    *reply = line;
    // The residue is the part that did not arrive: 36 bytes asked with a residue of 4 print 32. It
    // is capped at the buffer's size, so a larger one prints nothing instead of wrapping the
    // subtraction.
    if (in && r.status >= 0) {
        *reply += to_hex(buf.data(), buf.size() - (r.residue <= buf.size() ? r.residue : buf.size()));
    }
    return r.status >= 0;
}

bool cmd_scsi(const std::string *w, int n, std::string *reply) {
    if (!sim_usb_host_msc_ready()) {
        *reply = "no drive on the USB bus";
        return false;
    }
    uint32_t lba, count = 1, len;
    std::string data;
    char cdb[32];
    if ((n == 3 || n == 4) && w[1] == "read" && parse_u32(w[2], &lba) && (n == 3 || parse_u32(w[3], &count)) &&
        count > 0 && count <= 64) {
        // Ten bytes as 20 digits: operation, flags, address in 8, group, length in 4, control.
        // Block 5 with count 1 gives 28000000000500000100.
        snprintf(cdb, sizeof cdb, "28%02x%08x%02x%04x%02x", 0, lba, 0, count, 0);
        return scsi_command(cdb, true, count * 512, "", reply);
    }
    // Only whole 512-byte blocks, 64 at most, since the length field counts blocks.
    if (n == 4 && w[1] == "write" && parse_u32(w[2], &lba) && parse_hex(w[3], &data) && !data.empty() &&
        data.size() % 512 == 0 && data.size() <= 64 * 512) {
        snprintf(cdb, sizeof cdb, "2a%02x%08x%02x%04x%02x", 0, lba, 0, (unsigned)(data.size() / 512), 0);
        return scsi_command(cdb, false, 0, data, reply);
    }
    if (n == 2 && w[1] == "sync") {
        return scsi_command("35000000000000000000", false, 0, "", reply);
    }
    if (n == 3 && w[1] == "cdb") {
        return scsi_command(w[2], false, 0, "", reply);
    }
    if (n == 5 && w[1] == "cdb" && w[3] == "in" && parse_u32(w[4], &len) && len <= 65536) {
        return scsi_command(w[2], true, len, "", reply);
    }
    if (n == 5 && w[1] == "cdb" && w[3] == "out" && parse_hex(w[4], &data)) {
        return scsi_command(w[2], false, 0, data, reply);
    }
    *reply = "usage: scsi read LBA [COUNT] | write LBA HEX | sync | cdb HEX [in LEN | out HEX]";
    return false;
}

}  // namespace

// Adds both commands to the bench and has the volume listed when a drive is configured.
void sim_drive_host_register() {
    sim_bench_add_command("scsi",
                          "scsi read LBA [COUNT] | write LBA HEX | sync | cdb HEX [in LEN | out HEX]: raw commands to "
                          "the drive, as a disk tool sends them (no filesystem, no write protection)",
                          cmd_scsi);
    sim_usb_host_set_configured_hook(attached);
    sim_bench_add_command("drive",
                          "drive stat|ls|read|cat|write|put|create|truncate|rm|rmdir|mkdir|mv|sync|statfs ARGS: the "
                          "board's drive as this computer mounts it (what velorin drive speaks)",
                          cmd_drive);
}

// Takes a negative errno. The word before the colon is read back by sim_drive_error_number on the
// client's side, so a new case here also needs an entry in its table; otherwise it arrives as
// -EIO.
const char *sim_drive_error_word(int err) {
    switch (-err) {
        case ENOENT:
            return "ENOENT: no such file or directory";
        case EEXIST:
            return "EEXIST: the name is taken";
        case EROFS:
            return "EROFS: the drive is read-only";
        case EACCES:
            return "EACCES: not allowed";
        case ENOSPC:
            return "ENOSPC: the drive is full";
        case EISDIR:
            return "EISDIR: it is a directory";
        case ENOTDIR:
            return "ENOTDIR: not a directory";
        case ENOTEMPTY:
            return "ENOTEMPTY: the directory is not empty";
        case EINVAL:
            return "EINVAL: the name is not valid";
        case ENODEV:
            return "ENODEV: no FAT volume";
        case ENOMEDIUM:
            return "ENOMEDIUM: no medium";
        case EFBIG:
            return "EFBIG: too large";
        default:
            return "EIO: input/output error";
    }
}

int sim_drive_error_number(const std::string &reply) {
    static const struct {
        const char *word;
        int err;
    } words[] = {{"ENOENT", ENOENT}, {"EEXIST", EEXIST},       {"EROFS", EROFS},     {"EACCES", EACCES},
                 {"ENOSPC", ENOSPC}, {"EISDIR", EISDIR},       {"ENOTDIR", ENOTDIR}, {"ENOTEMPTY", ENOTEMPTY},
                 {"EINVAL", EINVAL}, {"ENODEV", ENODEV},       {"ENOMEDIUM", ENOMEDIUM}, {"EFBIG", EFBIG}};
    for (const auto &x : words) {
        size_t n = strlen(x.word);
        // The word must end at a colon or at the end of the text, so a longer word that merely
        // starts the same does not match. "EROFS: the drive is read-only" has the colon at index 5
        // and gives -EROFS.
        if (reply.compare(0, n, x.word) == 0 && (reply.size() == n || reply[n] == ':')) {
            return -x.err;
        }
    }
    return -EIO;
}
