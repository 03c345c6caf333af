// An SD memory card in SPI mode, backed by an image file: the card's side of
// each byte on the bus.
//
// The card answers as the physical layer's SPI mode has it: it starts in
// the idle state on CMD0, reports its interface condition (CMD8), initialises over a few
// ACMD41 polls, and then reads and writes 512-byte blocks (CMD17/18,
// CMD24/25, stopped by CMD12 or the stop-transmission token), with its
// registers (OCR, CSD, CID, status) on request. Commands carry a CRC7,
// checked for CMD0 and CMD8 and, after CMD59, for everything (data blocks
// then carry a checked CRC16 too). Response delays and busy periods are
// counted in bus bytes. Three kinds of card: high capacity (block
// addressed), standard capacity (byte addressed), and the first version
// (which rejects CMD8).
//
// The bus brings the card only the bytes clocked while it is selected, so
// the start-up clocks the host gives with chip select high are not seen (or
// required) here.
//
// Every command and data transfer is logged, for tests to read back.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

enum sim_sdcard_kind_t {
    SIM_SD_HIGH_CAPACITY,
    SIM_SD_STANDARD_CAPACITY,
    SIM_SD_VERSION_1,
};

class SimSdCard {
public:
    SimSdCard() = default;
    ~SimSdCard();
    SimSdCard(const SimSdCard &) = delete;
    SimSdCard &operator=(const SimSdCard &) = delete;

    // Inserts the card whose contents are the image at path (read and
    // written in place; a multiple of 512 bytes, at least 512 KiB). False
    // with a reason when the image cannot be used.
    bool insert(const std::string &path, sim_sdcard_kind_t kind, std::string *error);
    void eject();
    bool inserted() const { return fd_ >= 0; }
    // Blocks the card reports (its CSD's capacity, at most the image's).
    uint32_t blocks() const { return blocks_; }

    // The chip-select line: true while it is driven low.
    void select(bool selected);
    // One byte on the bus: the host's byte in, the card's byte out.
    uint8_t exchange(uint8_t mosi);

    // Faults: in the next multi-block read, the data token of the block at
    // this index within the read never comes (the card stays silent until
    // stopped).
    void lose_data_token(uint32_t block_index) { lose_token_at_ = (int64_t)block_index; }

    // What happened since the last call, one line per event (unless a sink
    // takes the lines as they come).
    std::vector<std::string> take_log();
    void set_log_sink(void (*sink)(void *ctx, const char *line), void *ctx) {
        log_sink_ = sink;
        log_ctx_ = ctx;
    }

    static uint8_t crc7(const uint8_t *data, size_t len);
    static uint16_t crc16(const uint8_t *data, size_t len);

private:
    enum phase_t {
        PHASE_COMMAND,     // waiting for or collecting a command
        PHASE_READ_MULTI,  // streaming blocks until CMD12
        PHASE_WRITE_TOKEN, // after CMD24: waiting for the start token
        PHASE_WRITE_MULTI, // after CMD25: waiting for a block or the stop token
        PHASE_WRITE_DATA,  // collecting a block and its CRC
    };

    void command(const uint8_t *cmd);
    void respond_r1(uint8_t r1);
    void queue_block(const uint8_t *data, size_t len);
    void queue_next_read_block();
    void finish_write_block();
    uint8_t r1_state() const { return ready_ ? 0x00 : 0x01; }
    bool block_address(uint32_t arg, uint32_t *block) const;
    void log(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

    int fd_ = -1;
    sim_sdcard_kind_t kind_ = SIM_SD_HIGH_CAPACITY;
    uint32_t blocks_ = 0;
    uint8_t csd_[16] = {};
    uint8_t cid_[16] = {};

    bool selected_ = false;
    bool spi_mode_ = false;           // CMD0 seen
    bool ready_ = false;              // initialisation finished
    bool app_command_ = false;        // the next command is an application command
    bool crc_on_ = false;             // CMD59 turned checking on
    int init_polls_ = 0;              // ACMD41 polls so far

    phase_t phase_ = PHASE_COMMAND;
    uint8_t cmd_[6] = {};
    int cmd_len_ = 0;
    std::deque<uint8_t> out_;  // the bytes the card sends next (then 0xFF)

    uint32_t next_block_ = 0;       // of a multi-block read or write
    uint32_t read_index_ = 0;       // blocks sent in this multi-block read
    bool read_stalled_ = false;     // the lost token's block is being withheld
    int64_t lose_token_at_ = -1;
    bool write_multi_ = false;
    uint8_t write_buf_[514] = {};
    size_t write_len_ = 0;

    std::vector<std::string> log_;
    void (*log_sink_)(void *ctx, const char *line) = nullptr;
    void *log_ctx_ = nullptr;
};

// The bench's `sd` command (sim/sdcard_bench.cpp): words as the command
// line gave them; false with the reason in reply.
bool sim_sd_bench_command(const std::string *words, int n, std::string *reply);
