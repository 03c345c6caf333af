// `velorin drive [--flash FILE | --control PATH] COMMAND ARGS...`: the
// board's drive from this computer. With a board running (its control
// socket answers) the commands go to the bench, whose USB host has the
// drive mounted; with none, they work on the flash image itself, through
// the same FAT driver, holding the image's lock meanwhile.
#include "sim/drive_host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "sim/flash.h"
#include "sim/text_codec.h"

namespace {

// The VELORDISK partition of the board's flash map, less its last erase
// page (the flash layer's scratch page, never part of the volume).
constexpr uint64_t PART_OFFSET = 0xE28000;
constexpr uint64_t PART_SIZE = 0x1D8000;
// The whole partition is 0x1D8000 / 512 = 3776 blocks. Subtracting the scratch page here keeps the
// volume code from being told of it, since blocks() reports this number.
constexpr uint32_t PART_BLOCKS = (uint32_t)((PART_SIZE - SIM_FLASH_PAGE_SIZE) / 512);

const char *const USAGE =
    "Usage: velorin drive [--flash FILE | --control PATH] COMMAND [ARG]...\n"
    "\n"
    "The board's VELORDISK drive from this computer: through the running\n"
    "board's USB host (its control socket), or on the flash image when no\n"
    "board runs. Defaults as velorin ctl: the image velordisk.img, the socket\n"
    "IMAGE.sock.\n"
    "\n"
    "Commands:\n"
    "  ls [PATH]             list a directory (directories end in /)\n"
    "  cat PATH              print a file\n"
    "  put LOCAL DRIVEPATH   copy a local file to the drive\n"
    "  rm PATH               remove a file or an empty directory\n"
    "  mkdir PATH            make a directory\n"
    "  sync                  write back what the computer still holds\n"
    "  mount DIR             mount the drive on DIR with FUSE until unmounted\n"
    "                        (Ctrl-C or velorin drive umount DIR)\n"
    "  umount DIR            unmount it\n"
    "\n"
    "Exit status: 0 on success, 1 when the operation failed, 2 for usage\n"
    "errors or no board and no image, 3 when FUSE is not available here.\n";

// ---- Over the control socket ---------------------------------------------------

struct remote_ops_t : sim_drive_ops_t {
    // -1 while there is no connection; connect_to sets it and puts it back on failure.
    int fd = -1;
    // Bytes received but not yet used. One read may bring more than one reply's end, so what
    // follows a reply stays here for the next call.
    std::string in;

    // Opens the stream to the bench. A path that would not fit in sun_path with its closing zero
    // is turned down before the strcpy. After a failure no descriptor is left open, and the caller
    // is free to try the image instead.
    bool connect_to(const std::string &path) {
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) {
            return false;
        }
        strcpy(addr.sun_path, path.c_str());
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || connect(fd, (sockaddr *)&addr, sizeof addr) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            fd = -1;
            return false;
        }
        return true;
    }

    // One command; the reply body in *body. 0, or the error's errno.
    int call(const std::string &line, std::string *body) {
        std::string msg = line + "\n";
        // send may take only part of a long line, such as a put with its base64 data, so the loop
        // goes on from off. MSG_NOSIGNAL makes a closed bench an error here instead of a SIGPIPE
        // that would end the process.
        for (size_t off = 0; off < msg.size();) {
            ssize_t w = send(fd, msg.data() + off, msg.size() - off, MSG_NOSIGNAL);
            if (w <= 0) {
                if (w < 0 && errno == EINTR) {
                    continue;
                }
                return -EIO;
            }
            off += (size_t)w;
        }
        size_t end;
        // A reply ends with an empty line. For "ok\nabc\n\n" the search gives 6: the first 7 bytes
        // are the reply, 8 bytes leave the buffer, and the body becomes "abc" once its newline is
        // cut. End of stream before that mark counts as an I/O error.
        while ((end = in.find("\n\n")) == std::string::npos) {
            char buf[65536];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return -EIO;
            }
            in.append(buf, (size_t)n);
        }
        std::string reply = in.substr(0, end + 1);
        in.erase(0, end + 2);
        if (reply.compare(0, 3, "ok\n") == 0) {
            *body = reply.substr(3);
            while (!body->empty() && body->back() == '\n') {
                body->pop_back();
            }
            return 0;
        }
        // On failure the body carries the error text without its "error: " prefix, and the word it
        // starts with decides the errno. A reply of neither form is treated as error text too.
        std::string text = reply.compare(0, 7, "error: ") == 0 ? reply.substr(7) : reply;
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        *body = text;
        return sim_drive_error_number(text);
    }

    static std::string P(const std::string &p) { return sim_percent_encode(p); }

    // For commands whose success has no body worth keeping; only the error number goes back.
    int simple(const std::string &line) {
        std::string body;
        return call(line, &body);
    }

    // Reads "KIND SIZE MTIME ATTR", optionally followed by a name. In "f 120 5 32 notes.txt" the
    // %n stores 11, the offset just past the last space, so rest becomes "notes.txt". %n is not
    // counted by sscanf, hence the test against 4.
    static bool parse_stat(const std::string &s, sim_drive_stat_t *st, std::string *rest) {
        char kind;
        unsigned size, attr;
        long long mtime;
        int used = 0;
        if (sscanf(s.c_str(), "%c %u %lld %u %n", &kind, &size, &mtime, &attr, &used) < 4) {
            return false;
        }
        st->dir = kind == 'd';
        st->size = size;
        st->mtime = mtime;
        st->attr = (uint8_t)attr;
        if (rest != nullptr) {
            *rest = s.substr((size_t)used);
        }
        return true;
    }

    int stat(const std::string &p, sim_drive_stat_t *st) override {
        std::string body;
        int err = call("drive stat " + P(p), &body);
        // A transport or drive error goes through as it is; a reply that can't be parsed becomes
        // -EIO.
        return err != 0 ? err : parse_stat(body, st, nullptr) ? 0 : -EIO;
    }
    int list(const std::string &p, std::vector<sim_drive_entry_t> *out) override {
        out->clear();
        std::string body;
        int err = call("drive ls " + P(p), &body);
        if (err != 0) {
            return err;
        }
        size_t i = 0;
        while (i < body.size()) {
            // call has cut the last newline, so the final line ends at the end of the body and not
            // at a newline. An empty directory gives an empty body and the loop never runs.
            size_t nl = body.find('\n', i);
            std::string line = body.substr(i, nl == std::string::npos ? std::string::npos : nl - i);
            i = nl == std::string::npos ? body.size() : nl + 1;
            sim_drive_entry_t e;
            std::string name;
            // A line that does not parse, or whose name does not decode, is left out; the rest of
            // the listing still counts.
            if (parse_stat(line, &e.st, &name) && sim_percent_decode(name, &e.name)) {
                out->push_back(e);
            }
        }
        return 0;
    }
    // Fetches the range in pieces of at most 1 MiB, the largest count the bench's read command
    // accepts. A request for 2.5 MiB goes out as 1, 1 and 0.5 MiB. On an error, out may already
    // hold the earlier pieces.
    int read(const std::string &p, uint64_t off, uint32_t len, std::string *out) override {
        out->clear();
        while (len > 0) {
            uint32_t n = len < (1u << 20) ? len : (1u << 20);
            std::string body, part;
            int err = call("drive read " + P(p) + " " + std::to_string(off) + " " + std::to_string(n), &body);
            if (err != 0) {
                return err;
            }
            if (!sim_base64_decode(body, &part)) {
                return -EIO;
            }
            *out += part;
            // A piece shorter than asked for means the end of the file, so asking further would
            // bring nothing.
            if (part.size() < n) {
                break;
            }
            off += n;
            len -= n;
        }
        return 0;
    }
    // Takes the length from a stat first and then reads through the chunked read, so files above 1
    // MiB work too. A directory is refused before any read.
    int read_all(const std::string &p, std::string *out) override {
        sim_drive_stat_t st;
        int err = stat(p, &st);
        if (err != 0) {
            return err;
        }
        if (st.dir) {
            return -EISDIR;
        }
        return read(p, 0, st.size, out);
    }
    // All the data travels base64-encoded in one line, because a newline ends a command.
    int write(const std::string &p, uint64_t off, const std::string &data) override {
        return simple("drive write " + P(p) + " " + std::to_string(off) + " " + sim_base64_encode(data));
    }
    int put(const std::string &p, const std::string &data) override {
        return simple("drive put " + P(p) + " " + sim_base64_encode(data));
    }
    int create(const std::string &p, bool truncate) override {
        return simple("drive create " + P(p) + (truncate ? " truncate" : ""));
    }
    int truncate(const std::string &p, uint64_t len) override {
        return simple("drive truncate " + P(p) + " " + std::to_string(len));
    }
    int remove(const std::string &p) override { return simple("drive rm " + P(p)); }
    int rmdir(const std::string &p) override { return simple("drive rmdir " + P(p)); }
    int mkdir(const std::string &p) override { return simple("drive mkdir " + P(p)); }
    int rename(const std::string &a, const std::string &b) override {
        return simple("drive mv " + P(a) + " " + P(b));
    }
    int sync() override { return simple("drive sync"); }
    // Besides the numbers it refreshes ro from the mode word, which read_only depends on.
    int statfs(uint64_t *c, uint64_t *f, uint32_t *b, std::string *label) override {
        std::string body;
        int err = call("drive statfs", &body);
        if (err != 0) {
            return err;
        }
        unsigned long long cc, ff;
        unsigned bb;
        char mode[4] = {}, lab[256] = {};
        // Four fields are enough because a volume without a label sends nothing after the mode.
        // The widths 3 and 255 leave room for the closing zero in mode and lab.
        if (sscanf(body.c_str(), "%llu %llu %u %3s %255s", &cc, &ff, &bb, mode, lab) < 4) {
            return -EIO;
        }
        *c = cc;
        *f = ff;
        *b = bb;
        ro = strcmp(mode, "ro") == 0;
        sim_percent_decode(lab, label);
        return 0;
    }
    // The last answer seen; it stays as it was when a later statfs fails.
    bool ro = false;
    // Asks the bench each time through statfs and drops the numbers, so a change of the protection
    // is noticed.
    bool read_only() override {
        uint64_t c, f;
        uint32_t b;
        std::string l;
        statfs(&c, &f, &b, &l);
        return ro;
    }
};

// ---- On the flash image -----------------------------------------------------------

struct image_disk_t : sim_disk_t {
    int fd = -1;
    // Block addresses count from the start of the partition: lba 2 is read at 0xE28000 + 1024 =
    // 0xE28400. The cast to 64 bits comes before the multiplication so that it can't wrap. Fewer
    // bytes than asked for is an error, as the caller expects whole blocks.
    int read(uint32_t lba, uint32_t count, uint8_t *buf) override {
        size_t n = (size_t)count * 512;
        return pread(fd, buf, n, (off_t)(PART_OFFSET + (uint64_t)lba * 512)) == (ssize_t)n ? 0 : -EIO;
    }
    // Writes straight into the image file with the same offsets as read; a partial write is
    // reported as -EIO.
    int write(uint32_t lba, uint32_t count, const uint8_t *buf) override {
        size_t n = (size_t)count * 512;
        return pwrite(fd, buf, n, (off_t)(PART_OFFSET + (uint64_t)lba * 512)) == (ssize_t)n ? 0 : -EIO;
    }
    // Pushes the file's data out of the operating system's cache, so a sync of the volume reaches
    // the disk of this computer.
    int sync() override { return fsync(fd) == 0 ? 0 : -EIO; }
    uint32_t blocks() override { return PART_BLOCKS; }
    bool write_protected() override { return false; }
    // The image is worked on under an exclusive lock, so no change of medium is ever reported to
    // the volume.
    bool changed() override { return false; }
};

// The drive operations on the image, each handed to the volume. Unlike the bench's set, it starts
// no timer after a change, so the command using it must call sync before the process ends.
struct image_ops_t : sim_drive_ops_t {
    // Declared before volume, which holds its address: members are built in this order and
    // destroyed in the reverse one.
    image_disk_t disk;
    sim_drive_volume_t volume{&disk};
    int stat(const std::string &p, sim_drive_stat_t *st) override { return volume.stat(p, st); }
    int list(const std::string &p, std::vector<sim_drive_entry_t> *out) override { return volume.list(p, out); }
    int read(const std::string &p, uint64_t off, uint32_t len, std::string *out) override {
        return volume.read(p, off, len, out);
    }
    int read_all(const std::string &p, std::string *out) override { return volume.read_all(p, out); }
    int write(const std::string &p, uint64_t off, const std::string &d) override { return volume.write(p, off, d); }
    int put(const std::string &p, const std::string &d) override { return volume.put(p, d); }
    int create(const std::string &p, bool t) override { return volume.create(p, t); }
    int truncate(const std::string &p, uint64_t len) override { return volume.truncate(p, len); }
    int remove(const std::string &p) override { return volume.remove(p); }
    int rmdir(const std::string &p) override { return volume.rmdir(p); }
    int mkdir(const std::string &p) override { return volume.mkdir(p); }
    int rename(const std::string &a, const std::string &b) override { return volume.rename(a, b); }
    int sync() override { return volume.sync(); }
    int statfs(uint64_t *c, uint64_t *f, uint32_t *b, std::string *l) override { return volume.statfs(c, f, b, l); }
    bool read_only() override { return false; }
};

// fmt must contain exactly one %s for arg, even when the message has nothing to insert. Returns 2,
// the status for usage errors, so callers can return the result directly.
int usage_error(const char *fmt, const std::string &arg) {
    fprintf(stderr, "velorin drive: ");
    fprintf(stderr, fmt, arg.c_str());
    fprintf(stderr, "\nTry 'velorin drive --help' for more information.\n");
    return 2;
}

// err is a negative errno, as the drive operations return it; strerror wants it positive. The
// result 1 is the status of a failed operation.
int fail(const std::string &what, int err) {
    fprintf(stderr, "velorin drive: %s: %s\n", what.c_str(), strerror(-err));
    return 1;
}

// Drive paths are absolute: "docs/a.txt" becomes "/docs/a.txt", an empty path becomes "/", and one
// that starts with a slash is kept.
std::string drive_path(const std::string &p) {
    return p.empty() || p[0] != '/' ? "/" + p : p;
}

// Carries out one command and returns the exit status. args must hold at least the command name.
// local is true for the image, where each change is followed by a sync here; with a board, the
// bench writes back by itself. A wrong number of arguments matches no branch and ends in the usage
// error.
int run(sim_drive_ops_t *ops, const std::vector<std::string> &args, bool local) {
    const std::string &cmd = args[0];
    size_t n = args.size();
    int err;
    if (cmd == "ls" && n <= 2) {
        std::string p = drive_path(n == 2 ? args[1] : "/");
        sim_drive_stat_t st;
        if ((err = ops->stat(p, &st)) != 0) {
            return fail(p, err);
        }
        // A file named directly is printed as its path, since list is meant for directories.
        if (!st.dir) {
            printf("%s\n", p.c_str());
            return 0;
        }
        std::vector<sim_drive_entry_t> list;
        if ((err = ops->list(p, &list)) != 0) {
            return fail(p, err);
        }
        for (const sim_drive_entry_t &e : list) {
            printf("%s%s\n", e.name.c_str(), e.st.dir ? "/" : "");
        }
        return 0;
    }
    if (cmd == "cat" && n == 2) {
        std::string data, p = drive_path(args[1]);
        if ((err = ops->read_all(p, &data)) != 0) {
            return fail(p, err);
        }
        fwrite(data.data(), 1, data.size(), stdout);
        return 0;
    }
    if (cmd == "put" && n == 3) {
        FILE *f = fopen(args[1].c_str(), "rb");
        if (f == nullptr) {
            // errno is passed on before anything else can change it.
            return fail(args[1], -errno);
        }
        std::string data;
        char buf[65536];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, f)) > 0) {
            data.append(buf, got);
        }
        // fread returns 0 both at the end and on an error. ferror tells them apart, and it must be
        // asked before fclose ends the stream. Stopping here keeps a half-read file from replacing
        // one on the drive.
        bool bad = ferror(f) != 0;
        fclose(f);
        if (bad) {
            return fail(args[1], -EIO);
        }
        std::string p = drive_path(args[2]);
        sim_drive_stat_t st;
        // A target that is a directory, or ends in a slash, gets the local file's own name: "put
        // a/b.txt docs" writes /docs/b.txt when /docs exists as a directory. If the stat fails,
        // the path is taken as the name of a new file.
        if (p.back() == '/' || (ops->stat(p, &st) == 0 && st.dir)) {
            // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole name is
            // kept.
            std::string base = args[1].substr(args[1].find_last_of('/') + 1);
            p = (p.back() == '/' ? p : p + "/") + base;
        }
        if ((err = ops->put(p, data)) != 0) {
            return fail(p, err);
        }
        // With a board the condition is false at once and the result is 0 without a sync.
        return local && (err = ops->sync()) != 0 ? fail("sync", err) : 0;
    }
    if (cmd == "rm" && n == 2) {
        std::string p = drive_path(args[1]);
        sim_drive_stat_t st;
        if ((err = ops->stat(p, &st)) != 0) {
            return fail(p, err);
        }
        // Files and directories need different operations, so the stat above decides which one is
        // called.
        if ((err = st.dir ? ops->rmdir(p) : ops->remove(p)) != 0) {
            return fail(p, err);
        }
        return local && (err = ops->sync()) != 0 ? fail("sync", err) : 0;
    }
    if (cmd == "mkdir" && n == 2) {
        std::string p = drive_path(args[1]);
        if ((err = ops->mkdir(p)) != 0) {
            return fail(p, err);
        }
        return local && (err = ops->sync()) != 0 ? fail("sync", err) : 0;
    }
    if (cmd == "sync" && n == 1) {
        return (err = ops->sync()) != 0 ? fail("sync", err) : 0;
    }
    if (cmd == "mount" && n == 2) {
        // Returns when the drive has been unmounted, or at once when mounting was not possible;
        // its status becomes that of the command.
        int status = sim_drive_fuse_mount(ops, args[1]);
        if (local) {
            ops->sync();
        }
        return status;
    }
    return usage_error("bad command or arguments: %s (see velorin drive --help)", cmd);
}

}  // namespace

// Picks where the command runs: the control socket first, the image when nothing answers there.
// argv starts at the first argument after the subcommand, so the loop begins at 0.
int sim_drive_main(int argc, char **argv) {
    std::string flash = "velordisk.img", control;
    bool flash_given = false;
    std::vector<std::string> args;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        // Options are recognised only before the command. Everything after it belongs to the
        // command, even when it starts with a dash.
        if (!args.empty()) {
            args.push_back(a);
        } else if (a == "-h" || a == "--help") {
            fputs(USAGE, stdout);
            return 0;
        } else if (a == "--flash" || a.compare(0, 8, "--flash=") == 0) {
            // Takes both "--flash FILE", which uses up the next argument, and "--flash=FILE",
            // whose value starts after 8 characters.
            flash = a == "--flash" ? (i + 1 < argc ? argv[++i] : "") : a.substr(8);
            flash_given = true;
            if (flash.empty()) {
                return usage_error("option '%s' needs a file name", "--flash");
            }
        } else if (a == "--control" || a.compare(0, 10, "--control=") == 0) {
            control = a == "--control" ? (i + 1 < argc ? argv[++i] : "") : a.substr(10);
            if (control.empty()) {
                return usage_error("option '%s' needs a path", "--control");
            }
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not get here: it is taken as the command, which run then refuses.
            return usage_error("unknown option '%s'", a);
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) {
        return usage_error("a command is needed%s", "");
    }
    // Handled before any connection, because unmounting concerns only a directory of this computer
    // and needs neither board nor image.
    if (args[0] == "umount") {
        if (args.size() != 2) {
            return usage_error("umount needs the mount point%s", "");
        }
        return sim_drive_fuse_umount(args[1]);
    }
    remote_ops_t remote;
    // With the defaults this is velordisk.img.sock, so naming another image with --flash also
    // selects its board's socket.
    std::string socket_path = control.empty() ? flash + ".sock" : control;
    if (remote.connect_to(socket_path)) {
        return run(&remote, args, false);
    }
    // Someone who named a socket wants that board. Falling back to the image would change a
    // different drive than the one asked for.
    if (!control.empty()) {
        fprintf(stderr, "velorin drive: no board at %s: %s\n", control.c_str(), strerror(errno));
        return 2;
    }
    // No board: the image itself.
    image_ops_t image;
    // The descriptor stays open until the process exits, and the lock taken below lasts as long.
    image.disk.fd = open(flash.c_str(), O_RDWR | O_CLOEXEC);
    if (image.disk.fd < 0) {
        fprintf(stderr, "velorin drive: no board at %s and no image %s: %s\n", socket_path.c_str(), flash.c_str(),
                strerror(errno));
        return 2;
    }
    struct stat st;
    // 0xE28000 + 0x1D8000 is 0x1000000, so a file below 16 MiB is refused before a block of it is
    // read or written.
    if (fstat(image.disk.fd, &st) != 0 || (uint64_t)st.st_size < PART_OFFSET + PART_SIZE) {
        fprintf(stderr, "velorin drive: %s is not a flash image of this board\n", flash.c_str());
        return 2;
    }
    // Two FAT drivers writing one image would ruin it, so the lock comes before the first access
    // to the volume. LOCK_NB makes a busy image an immediate error instead of a wait.
    if (flock(image.disk.fd, LOCK_EX | LOCK_NB) != 0) {
        fprintf(stderr, "velorin drive: %s is in use (a board runs on it%s)\n", flash.c_str(),
                flash_given ? "" : " without its control socket");
        return 2;
    }
    return run(&image, args, true);
}
