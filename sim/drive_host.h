// File operations on the board's drive, as the host computer offers them:
// in the bench over USB (sim/drive_host.cpp), in `velorin drive` over the
// control socket or straight on a flash image (sim/drive_client.cpp), and
// to FUSE (sim/drive_fuse.cpp). Results are 0 or a negative errno.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/drive_volume.h"

struct sim_drive_ops_t {
    virtual ~sim_drive_ops_t() = default;
    virtual int stat(const std::string &path, sim_drive_stat_t *st) = 0;
    virtual int list(const std::string &path, std::vector<sim_drive_entry_t> *out) = 0;
    virtual int read(const std::string &path, uint64_t off, uint32_t len, std::string *out) = 0;
    virtual int read_all(const std::string &path, std::string *out) = 0;
    virtual int write(const std::string &path, uint64_t off, const std::string &data) = 0;
    virtual int put(const std::string &path, const std::string &data) = 0;
    virtual int create(const std::string &path, bool truncate) = 0;
    virtual int truncate(const std::string &path, uint64_t len) = 0;
    virtual int remove(const std::string &path) = 0;
    virtual int rmdir(const std::string &path) = 0;
    virtual int mkdir(const std::string &path) = 0;
    virtual int rename(const std::string &from, const std::string &to) = 0;
    virtual int sync() = 0;
    virtual int statfs(uint64_t *clusters, uint64_t *free_clusters, uint32_t *cluster_bytes, std::string *label) = 0;
    virtual bool read_only() = 0;
};

// The bench's `drive` command.
void sim_drive_host_register();
// Runs one `drive` command line (words[0] is "drive") on ops.
bool sim_drive_run(sim_drive_ops_t *ops, const std::string *words, int count, std::string *reply);
// The error word a reply starts with ("ENOENT: ...") and back.
const char *sim_drive_error_word(int err);
int sim_drive_error_number(const std::string &reply);

// `velorin drive ...`: returns the exit status.
int sim_drive_main(int argc, char **argv);
// Mounting with FUSE (sim/drive_fuse.cpp): serves ops on dir until
// unmounted; returns the exit status.
int sim_drive_fuse_mount(sim_drive_ops_t *ops, const std::string &dir);
int sim_drive_fuse_umount(const std::string &dir);
