// The mass-storage class's protocol, apart from the USB plumbing so that it
// can be exercised on its own: the bulk-only transport's command and status
// wrappers with its rules for a host and a device that disagree about the
// data phase, and the SCSI block commands of one logical unit over a disk.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Bulk-only transport ----------------------------------------------------

#define BOT_CBW_SIGNATURE 0x43425355u
#define BOT_CSW_SIGNATURE 0x53425355u
#define BOT_CBW_LENGTH 31u
#define BOT_CSW_LENGTH 13u

// CSW status.
#define BOT_CSW_PASSED 0u
#define BOT_CSW_FAILED 1u
#define BOT_CSW_PHASE_ERROR 2u

struct bot_cbw {
    uint32_t tag;
    uint32_t data_length;  // what the host expects to move
    bool data_in;          // direction (meaningful when data_length > 0)
    uint8_t lun;
    uint8_t cb_length;
    uint8_t cb[16];
};

// A received packet as a command block: false unless it is exactly 31 bytes
// with the signature, a logical unit below max_lun + 1 and a command block
// of 1 to 16 bytes (the device then stalls both endpoints until the host's
// reset recovery).
bool bot_cbw_parse(const uint8_t *data, size_t len, uint8_t max_lun, bot_cbw *out);
void bot_csw_build(uint8_t out[BOT_CSW_LENGTH], uint32_t tag, uint32_t residue, uint8_t status);

// Data phase directions.
enum : uint8_t {
    SCSI_DIR_NONE = 0,
    SCSI_DIR_IN = 1,   // device to host
    SCSI_DIR_OUT = 2,  // host to device
};

// How a command's data phase runs when the host's expectation (length and
// direction of the wrapper) meets the device's intention (the 13 cases of
// the transport): how many bytes move, which endpoint stalls afterwards,
// and whether the status is a phase error.
struct bot_plan {
    uint8_t dir;       // direction of the bytes that move
    uint32_t length;   // bytes moved (at most the host's and the device's)
    bool stall_in;     // after the data: stall the IN endpoint (host wanted more)
    bool stall_out;    // stall the OUT endpoint (the host's extra bytes are refused)
    bool phase_error;
};
bot_plan bot_plan_data(uint32_t host_length, bool host_in, uint8_t dev_dir, uint32_t dev_length);

// ---- SCSI block commands ------------------------------------------------------

#define SCSI_BLOCK_SIZE 512u

// The disk below a logical unit. Results: 0 success; read and write
// failures negative (-EROFS for a refused write).
struct scsi_disk_ops {
    int (*status)(void *ctx);  // DISK_STATUS_* bits
    int (*read)(void *ctx, uint8_t *buf, uint32_t lba, uint32_t count);
    int (*write)(void *ctx, const uint8_t *buf, uint32_t lba, uint32_t count);
    int (*sync)(void *ctx);
    int (*sectors)(void *ctx, uint32_t *count);
};

struct scsi_lun {
    const scsi_disk_ops *ops;
    void *ctx;
    const char *vendor, *product, *revision;
    // Sense data of the last failed command.
    uint8_t sense_key, asc, ascq;
    // The medium changed (or its write protection did) since the host last
    // heard: the next command that needs the medium reports it.
    bool attention;
    int last_status;  // -1 until the first status query
    bool ejected;
    bool prevent;
};

// One command in progress.
struct scsi_cmd {
    uint8_t op;
    uint8_t dir;        // data phase the device intends
    uint32_t length;    // bytes of it
    uint32_t done;      // bytes moved so far
    uint32_t lba;       // READ/WRITE: next block
    bool failed;        // ends in CHECK CONDITION (sense set)
    uint8_t reply[64];  // short answers (inquiry, sense, capacities, mode pages)
};

void scsi_lun_init(scsi_lun *lun, const scsi_disk_ops *ops, void *ctx, const char *vendor, const char *product,
                   const char *revision);
// Decodes a command block and decides its data phase; a command that fails
// at once has no data phase.
void scsi_begin(scsi_lun *lun, scsi_cmd *cmd, const uint8_t *cb, uint8_t cb_length);
// The next piece of an IN data phase, at most max bytes (a multiple of the
// block size for reads): the byte count, 0 when the command failed on the
// way (its sense then says why).
size_t scsi_data_in(scsi_lun *lun, scsi_cmd *cmd, uint8_t *buf, size_t max);
// The next piece of an OUT data phase; false when the command failed.
bool scsi_data_out(scsi_lun *lun, scsi_cmd *cmd, const uint8_t *buf, size_t n);
// The status (0 good, 1 check condition).
uint8_t scsi_end(scsi_lun *lun, scsi_cmd *cmd);
// The largest piece scsi_data_in and scsi_data_out take at a time.
#define SCSI_CHUNK 4096u
