// `velorin drive mount DIR`: the board's drive as a directory of this
// computer, through FUSE. Every file call becomes a drive operation (over
// the bench's USB host when a board runs, else on the image); the bench
// writes changes back shortly after the last one, or at once on fsync, so
// an editor's save reaches the board as a desktop's would. The mount lasts
// until Ctrl-C or `velorin drive umount DIR`.
#include "sim/drive_host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if VX_HAVE_FUSE
// Must stand before the include: fuse.h picks the signatures of its callbacks and functions by it.
#define FUSE_USE_VERSION 31
#include <fuse.h>
#endif

namespace {

// Whether this machine lets us mount with FUSE; otherwise says plainly why.
bool fuse_available() {
    // Opening the device is the test itself, since it fails both without the kernel module and
    // without permission. The descriptor is not kept; libfuse opens its own.
    int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, as later library calls may overwrite errno.
        int e = errno;
        fprintf(stderr,
                "velorin drive: FUSE is not available here: /dev/fuse: %s\n"
                "  (mounting needs the fuse kernel module and permission to use /dev/fuse;\n"
                "   velorin drive ls, cat, put, rm, mkdir and sync work without it)\n",
                strerror(e));
        return false;
    }
    close(fd);
    return true;
}

#if VX_HAVE_FUSE

// The drive given to fuse_new comes back as private_data. The context exists only during a FUSE
// callback, so this must not be called from elsewhere.
sim_drive_ops_t *ops() {
    return static_cast<sim_drive_ops_t *>(fuse_get_context()->private_data);
}

// Turns a drive entry into what stat shows. Everything belongs to the user who mounted, and the
// write bits go when the whole mount or this entry (attribute bit 0x01) is read-only. The entry's
// one time serves for all three.
void fill_stat(const sim_drive_stat_t &d, bool read_only, struct stat *st) {
    memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    bool ro = read_only || (d.attr & 0x01);
    if (d.dir) {
        st->st_mode = S_IFDIR | (ro ? 0555 : 0755);
        st->st_nlink = 2;
    } else {
        st->st_mode = S_IFREG | (ro ? 0444 : 0644);
        st->st_nlink = 1;
        st->st_size = d.size;
        // Rounded up to whole 512-byte units: 513 bytes count as 2, an empty file as 0.
        st->st_blocks = (d.size + 511) / 512;
    }
    st->st_mtime = st->st_atime = st->st_ctime = (time_t)d.mtime;
}

// Set by sim_drive_fuse_mount before the loop starts and only read by the callbacks, so the
// protection shown is that of the moment of mounting.
bool g_read_only;

int fs_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
    (void)fi;
    sim_drive_stat_t d;
    int err = ops()->stat(path, &d);
    if (err == 0) {
        fill_stat(d, g_read_only, st);
    }
    return err;
}

// Hands over the whole directory in one call. Passing 0 as each entry's offset tells libfuse to
// buffer the list and do the paging itself, which is why the offset argument can be ignored.
int fs_readdir(const char *path, void *buf, fuse_fill_dir_t filler, off_t offset, struct fuse_file_info *fi,
               enum fuse_readdir_flags flags) {
    (void)offset;
    (void)fi;
    (void)flags;
    std::vector<sim_drive_entry_t> list;
    int err = ops()->list(path, &list);
    if (err != 0) {
        return err;
    }
    filler(buf, ".", nullptr, 0, (fuse_fill_dir_flags)0);
    filler(buf, "..", nullptr, 0, (fuse_fill_dir_flags)0);
    for (const sim_drive_entry_t &e : list) {
        struct stat st;
        fill_stat(e.st, g_read_only, &st);
        filler(buf, e.name.c_str(), &st, 0, (fuse_fill_dir_flags)0);
    }
    return 0;
}

// Keeps no handle: later reads and writes name the path again. Opening therefore only checks that
// the path is a file and empties it if asked, and then only when it is opened for writing.
int fs_open(const char *path, struct fuse_file_info *fi) {
    sim_drive_stat_t d;
    int err = ops()->stat(path, &d);
    if (err != 0) {
        return err;
    }
    if (d.dir) {
        return -EISDIR;
    }
    if ((fi->flags & O_TRUNC) && (fi->flags & O_ACCMODE) != O_RDONLY) {
        return ops()->truncate(path, 0);
    }
    return 0;
}

int fs_create(const char *path, mode_t mode, struct fuse_file_info *fi) {
    (void)mode;
    sim_drive_stat_t d;
    // With O_EXCL the caller relies on making the file itself, so an existing name must fail
    // instead of being opened.
    if ((fi->flags & O_EXCL) && ops()->stat(path, &d) == 0) {
        return -EEXIST;
    }
    return ops()->create(path, (fi->flags & O_TRUNC) != 0);
}

int fs_read(const char *path, char *buf, size_t size, off_t off, struct fuse_file_info *fi) {
    (void)fi;
    std::string data;
    int err = ops()->read(path, (uint64_t)off, (uint32_t)size, &data);
    if (err != 0) {
        return err;
    }
    // Relies on read giving at most size bytes, the room in buf. Near the end of the file fewer
    // come back, and past it 0, which readers take as the end.
    memcpy(buf, data.data(), data.size());
    return (int)data.size();
}

int fs_write(const char *path, const char *buf, size_t size, off_t off, struct fuse_file_info *fi) {
    (void)fi;
    // The drive operation reports no partial count, so success means all of size was taken.
    int err = ops()->write(path, (uint64_t)off, std::string(buf, size));
    return err != 0 ? err : (int)size;
}

int fs_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
    (void)fi;
    return ops()->truncate(path, (uint64_t)size);
}

int fs_unlink(const char *path) {
    return ops()->remove(path);
}

int fs_mkdir(const char *path, mode_t mode) {
    (void)mode;
    return ops()->mkdir(path);
}

int fs_rmdir(const char *path) {
    return ops()->rmdir(path);
}

int fs_rename(const char *from, const char *to, unsigned int flags) {
    // Swapping two names can't be expressed by the single rename operation, so it is refused
    // rather than done halfway.
    if (flags & RENAME_EXCHANGE) {
        return -EINVAL;
    }
    sim_drive_stat_t d;
    if ((flags & RENAME_NOREPLACE) && ops()->stat(to, &d) == 0) {
        return -EEXIST;
    }
    return ops()->rename(from, to);
}

int fs_fsync(const char *path, int datasync, struct fuse_file_info *fi) {
    (void)path;
    (void)datasync;
    (void)fi;
    // The drive operations know no sync of one file, so the whole volume is written back.
    return ops()->sync();
}

int fs_statfs(const char *path, struct statvfs *st) {
    (void)path;
    uint64_t clusters, free_clusters;
    uint32_t bytes;
    std::string label;
    int err = ops()->statfs(&clusters, &free_clusters, &bytes, &label);
    if (err != 0) {
        return err;
    }
    memset(st, 0, sizeof *st);
    // statvfs counts blocks in units of f_frsize. Setting it to the size that came with the
    // cluster counts lets them go in unconverted.
    st->f_bsize = st->f_frsize = bytes;
    st->f_blocks = clusters;
    st->f_bfree = st->f_bavail = free_clusters;
    st->f_namemax = 255;
    if (g_read_only) {
        st->f_flag |= ST_RDONLY;
    }
    return 0;
}

// FAT keeps no owners, modes or access times: accepted and left alone, so
// that editors and copying tools do not fail on them.
int fs_chmod(const char *, mode_t, struct fuse_file_info *) {
    return 0;
}

int fs_chown(const char *, uid_t, gid_t, struct fuse_file_info *) {
    return 0;
}

int fs_utimens(const char *, const struct timespec *, struct fuse_file_info *) {
    return 0;
}

#endif

}  // namespace

// Mounts, serves file calls until the unmount, then writes back. Returns 2 for a bad directory, 3
// when FUSE can't be used or can't mount, 1 when the loop failed. drive must stay alive for the
// whole call, since the callbacks use it.
int sim_drive_fuse_mount(sim_drive_ops_t *drive, const std::string &dir) {
#if VX_HAVE_FUSE
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "velorin drive: %s: not a directory\n", dir.c_str());
        return 2;
    }
    if (!fuse_available()) {
        return 3;
    }
    g_read_only = drive->read_only();
    fuse_operations fo;
    // Callbacks left null are treated by libfuse as not supported, so the table must start
    // cleared.
    memset(&fo, 0, sizeof fo);
    fo.getattr = fs_getattr;
    fo.readdir = fs_readdir;
    fo.open = fs_open;
    fo.create = fs_create;
    fo.read = fs_read;
    fo.write = fs_write;
    fo.truncate = fs_truncate;
    fo.unlink = fs_unlink;
    fo.mkdir = fs_mkdir;
    fo.rmdir = fs_rmdir;
    fo.rename = fs_rename;
    fo.fsync = fs_fsync;
    fo.statfs = fs_statfs;
    fo.chmod = fs_chmod;
    fo.chown = fs_chown;
    fo.utimens = fs_utimens;
    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    // libfuse takes the first argument as the program name; options count from the second.
    fuse_opt_add_arg(&args, "velorin");
    fuse_opt_add_arg(&args, "-o");
    fuse_opt_add_arg(&args, g_read_only ? "fsname=VELORDISK,subtype=velorin,ro" : "fsname=VELORDISK,subtype=velorin");
    fuse *f = fuse_new(&args, &fo, sizeof fo, drive);
    fuse_opt_free_args(&args);
    if (f == nullptr) {
        fprintf(stderr, "velorin drive: FUSE would not start\n");
        return 3;
    }
    if (fuse_mount(f, dir.c_str()) != 0) {
        fprintf(stderr, "velorin drive: FUSE cannot mount on %s (permission to mount is needed)\n", dir.c_str());
        fuse_destroy(f);
        return 3;
    }
    fuse_session *se = fuse_get_session(f);
    // Makes Ctrl-C, SIGTERM and SIGHUP end the loop instead of killing the process, so the unmount
    // and the last sync below still happen.
    fuse_set_signal_handlers(se);
    fprintf(stderr, "velorin drive: VELORDISK mounted on %s%s; Ctrl-C or velorin drive umount %s unmounts\n",
            dir.c_str(), g_read_only ? " read-only" : "", dir.c_str());
    // This loop is single-threaded, and the callbacks depend on it: over the control socket,
    // requests and replies share one stream and one buffer, and two at once would mix them up.
    int res = fuse_loop(f);
    fuse_remove_signal_handlers(se);
    fuse_unmount(f);
    fuse_destroy(f);
    // Whatever was changed last goes out before the command ends.
    drive->sync();
    // A signal (Ctrl-C) ends the loop as an unmount does.
    return res >= 0 ? 0 : 1;
#else
    (void)drive;
    (void)dir;
    fprintf(stderr, "velorin drive: this velorin was built without FUSE (libfuse3 for 32 bits was missing)\n");
    return 3;
#endif
}

// Tries the fusermount3 helper first, since it works for ordinary users, and then a direct
// unmount. Returns 0 if either one succeeded.
int sim_drive_fuse_umount(const std::string &dir) {
    pid_t pid = fork();
    if (pid == 0) {
        execlp("fusermount3", "fusermount3", "-u", dir.c_str(), (char *)nullptr);
        // Reached only if the helper could not be started. _exit leaves without flushing the stdio
        // buffers copied from the parent, which would otherwise print twice.
        _exit(127);
    }
    int status = 0;
    if (pid > 0) {
        waitpid(pid, &status, 0);
    }
    if (pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return 0;
    }
    // Without the helper (or its permission) the superuser can unmount directly.
    if (umount2(dir.c_str(), 0) == 0) {
        return 0;
    }
    fprintf(stderr, "velorin drive: cannot unmount %s: %s\n", dir.c_str(), strerror(errno));
    return 1;
}
