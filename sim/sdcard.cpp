// The SPI-mode SD card model (see sim/sdcard.h).
// Images of cards beyond 2 GiB: 64-bit file offsets in this 32-bit program.
#define _FILE_OFFSET_BITS 64

#include "sim/sdcard.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Models an SD card's side of the SPI bus, one byte at a time, over an image file. Each exchanged
// byte first takes the next byte from the output queue, then feeds the host's byte to a state
// machine that collects commands or write data. Completed commands and blocks only append to that
// queue, so responses, data, gaps and busy periods all come out in the order queued. A card must
// be inserted and selected before bytes count, and the host must go through CMD0 and the ACMD41
// polls before it can read or write blocks.
constexpr uint32_t BLOCK = 512;
// Delays, in bytes on the bus: before a command's response, before a read
// block's token, and busy periods after a written block, after the stop
// token and after CMD12.
constexpr int NCR = 1;
constexpr int READ_GAP = 2;
constexpr int WRITE_BUSY = 6;
constexpr int STOP_BUSY = 4;
constexpr int CMD12_BUSY = 2;
// ACMD41 polls before initialisation finishes.
constexpr int INIT_POLLS = 3;

constexpr uint8_t R1_IDLE = 0x01;
constexpr uint8_t R1_ILLEGAL = 0x04;
constexpr uint8_t R1_CRC = 0x08;
constexpr uint8_t R1_ADDRESS = 0x20;
constexpr uint8_t R1_PARAMETER = 0x40;

// Opens a block read from the card, and a block the host writes after CMD24; writes after CMD25
// use their own token below.
constexpr uint8_t TOKEN_START = 0xfe;
constexpr uint8_t TOKEN_MULTI_WRITE = 0xfc;
constexpr uint8_t TOKEN_STOP = 0xfd;
constexpr uint8_t ERROR_OUT_OF_RANGE = 0x08;
constexpr uint8_t DATA_ACCEPTED = 0x05;
constexpr uint8_t DATA_CRC_ERROR = 0x0b;
constexpr uint8_t DATA_WRITE_ERROR = 0x0d;

}  // namespace

// Bitwise CRC7 (x^7 + x^3 + 1) in a 7-bit register starting at 0. Callers shift the result left
// and set the end bit: CMD0 with argument 0 gives 0x4a, which goes over the wire as 0x95.
uint8_t SimSdCard::crc7(const uint8_t *data, size_t len) {
    uint8_t crc = 0;
    for (size_t i = 0; i < len; i++) {
        for (int bit = 7; bit >= 0; bit--) {
            bool in = ((data[i] >> bit) & 1) != 0;
            bool top = (crc & 0x40) != 0;
            crc = (uint8_t)((crc << 1) & 0x7f);
            if (in != top) {
                crc ^= 0x09;
            }
        }
    }
    return crc;
}

// CRC16 with polynomial 0x1021, most significant bit first, starting at 0, so a block of zeros has
// the CRC 0x0000.
uint16_t SimSdCard::crc16(const uint8_t *data, size_t len) {
    uint16_t crc = 0;
    for (size_t i = 0; i < len; i++) {
        crc ^= (uint16_t)(data[i] << 8);
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 0x8000) ? (uint16_t)((crc << 1) ^ 0x1021) : (uint16_t)(crc << 1);
        }
    }
    return crc;
}

SimSdCard::~SimSdCard() {
    eject();
}

bool SimSdCard::insert(const std::string &path, sim_sdcard_kind_t kind, std::string *error) {
    // The old card goes before the new image is checked, so a failed insert leaves the slot empty.
    eject();
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size % BLOCK != 0 || st.st_size < 512 * 1024) {
        close(fd);
        *error = path + ": the image must be a multiple of 512 bytes and at least 512 KiB";
        return false;
    }
    // From here nothing fails. Until fd_ takes the descriptor further down, this method owns it,
    // which is why the failure path above closes it.
    uint64_t sectors = (uint64_t)st.st_size / BLOCK;
    memset(csd_, 0, sizeof(csd_));
    if (kind == SIM_SD_HIGH_CAPACITY) {
        // Structure 1: capacity (C_SIZE + 1) x 512 KiB.
        uint64_t c_size = sectors / 1024 - 1;
        if (c_size > 0x3fffff) {
            c_size = 0x3fffff;
        }
        blocks_ = (uint32_t)((c_size + 1) * 1024);
        const uint8_t csd[15] = {0x40, 0x0e, 0x00, 0x32, 0x5b, 0x59, 0x00, (uint8_t)((c_size >> 16) & 0x3f),
                                 (uint8_t)(c_size >> 8), (uint8_t)c_size, 0x7f, 0x80, 0x0a, 0x40, 0x00};
        memcpy(csd_, csd, 15);
    } else {
        // Structure 0: (C_SIZE + 1) x 2^(C_SIZE_MULT + 2) blocks of 512
        // bytes (READ_BL_LEN 9), C_SIZE at most 4095.
        int mult = 0;
        // Finds the smallest multiplier that lets C_SIZE fit its 12 bits. A 64 MiB image has
        // 131072 sectors: mult stops at 3 (131072 / 32 = 4096), C_SIZE is 4095 and blocks_ is 4096
        // << 5 = 131072. Sectors beyond the last whole group are not reported.
        while (mult < 7 && sectors / (1u << (mult + 2)) > 4096) {
            mult++;
        }
        uint64_t c_size = sectors / (1u << (mult + 2)) - 1;
        // Reached when even mult 7 is too small: the card then reports 4096 << 9 = 2097152 blocks
        // (1 GiB) and the rest of the image stays out of reach.
        if (c_size > 4095) {
            c_size = 4095;
        }
        blocks_ = (uint32_t)((c_size + 1) << (mult + 2));
        // C_SIZE is spread over bytes 6 to 8 (2, 8 and 2 bits) and the multiplier over bytes 9 and
        // 10 (2 bits and 1). These must agree with blocks_, since a host works out the capacity
        // from them.
        const uint8_t csd[15] = {0x00, 0x26, 0x00, 0x32, 0x5f, 0x59, (uint8_t)(0x80 | ((c_size >> 10) & 3)),
                                 (uint8_t)(c_size >> 2), (uint8_t)(((c_size & 3) << 6) | 0x2d),
                                 (uint8_t)(0xb4 | ((mult >> 1) & 3)), (uint8_t)(((mult & 1) << 7) | 0x7f), 0xff,
                                 0x92, 0x40, 0x00};
        memcpy(csd_, csd, 15);
    }
    // The register's last byte is the CRC7 of the first 15 with the end bit set, so it must be
    // computed after they are in place.
    csd_[15] = (uint8_t)((crc7(csd_, 15) << 1) | 1);
    const uint8_t cid[15] = {0x27, 'H', 'V', 'V', 'L', 'S', 'I', 'M', 0x10, 0x12, 0x34, 0x56, 0x78, 0x01, 0x9a};
    memcpy(cid_, cid, 15);
    cid_[15] = (uint8_t)((crc7(cid_, 15) << 1) | 1);

    fd_ = fd;
    kind_ = kind;
    spi_mode_ = false;
    ready_ = false;
    app_command_ = false;
    crc_on_ = false;
    init_polls_ = 0;
    phase_ = PHASE_COMMAND;
    cmd_len_ = 0;
    out_.clear();
    // A fault armed before the insert is dropped, so arm it afterwards.
    lose_token_at_ = -1;
    log("insert %u blocks %s", blocks_,
        kind == SIM_SD_HIGH_CAPACITY ? "high-capacity" : kind == SIM_SD_STANDARD_CAPACITY ? "standard" : "v1");
    return true;
}

// Harmless on an empty slot. With a card in, it logs through the sink, also from the destructor,
// so the sink's context must still be valid then.
void SimSdCard::eject() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
        log("eject");
    }
    blocks_ = 0;
    out_.clear();
}

void SimSdCard::select(bool selected) {
    // Deselecting drops a half-collected command, so the next selection starts on a command
    // boundary. The phase, queued output and a partly received write block are kept.
    if (selected_ && !selected) {
        cmd_len_ = 0;
    }
    selected_ = selected;
}

void SimSdCard::log(const char *fmt, ...) {
    char buf[128];
    va_list ap;
    va_start(ap, fmt);
    // Lines longer than 127 characters are cut. A sink gets a pointer into this stack buffer and
    // must copy what it wants to keep.
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    if (log_sink_ != nullptr) {
        log_sink_(log_ctx_, buf);
    } else {
        log_.emplace_back(buf);
    }
}

std::vector<std::string> SimSdCard::take_log() {
    std::vector<std::string> out;
    out.swap(log_);
    return out;
}

uint8_t SimSdCard::exchange(uint8_t mosi) {
    if (fd_ < 0) {
        return 0xff;
    }
    if (!selected_) {
        return 0xff;
    }
    uint8_t out = 0xff;
    // The outgoing byte is taken before the incoming one is handled, as both cross the bus at the
    // same time. A command's answer can therefore start no earlier than the byte after its last
    // one: with NCR 1, the host reads one 0xff and then R1.
    if (!out_.empty()) {
        out = out_.front();
        out_.pop_front();
    }
    switch (phase_) {
        case PHASE_COMMAND:
        // A multi-block read collects commands too, so that CMD12 can be heard while data flows
        // out.
        case PHASE_READ_MULTI:
            // A command starts with the bits 01, so 0xff fill bytes are skipped. Once collection
            // has begun, the next five bytes are taken whatever their value.
            if (cmd_len_ == 0 && (mosi & 0xc0) != 0x40) {
                break;
            }
            cmd_[cmd_len_++] = mosi;
            if (cmd_len_ == 6) {
                cmd_len_ = 0;
                command(cmd_);
            }
            break;
        case PHASE_WRITE_TOKEN:
            // Other bytes, such as the 0xff a host clocks out while reading R1, are ignored until
            // the token comes.
            if (mosi == TOKEN_START) {
                write_len_ = 0;
                phase_ = PHASE_WRITE_DATA;
            }
            break;
        case PHASE_WRITE_MULTI:
            // The host waits out the busy period before its next token.
            if (!out_.empty()) {
                break;
            }
            if (mosi == TOKEN_MULTI_WRITE) {
                write_len_ = 0;
                phase_ = PHASE_WRITE_DATA;
            } else if (mosi == TOKEN_STOP) {
                log("stop-tran");
                out_.push_back(0xff);
                out_.insert(out_.end(), STOP_BUSY, 0x00);
                write_multi_ = false;
                phase_ = PHASE_COMMAND;
            }
            break;
        case PHASE_WRITE_DATA:
            write_buf_[write_len_++] = mosi;
            // The buffer holds 512 data bytes and 2 CRC bytes. The CRC is expected even when
            // checking is off.
            if (write_len_ == sizeof(write_buf_)) {
                finish_write_block();
            }
            break;
    }
    // Runs after the command handling, so a CMD12 completed by this byte has already left the
    // phase and no further block is queued. After CMD18, the queue still holds R1, so the first
    // block follows once that is sent; later blocks are queued one at a time as the queue drains.
    if (phase_ == PHASE_READ_MULTI && out_.empty() && !read_stalled_) {
        queue_next_read_block();
    }
    return out;
}

void SimSdCard::respond_r1(uint8_t r1) {
    out_.insert(out_.end(), NCR, 0xff);
    out_.push_back(r1);
}

void SimSdCard::queue_block(const uint8_t *data, size_t len) {
    out_.insert(out_.end(), READ_GAP, 0xff);
    out_.push_back(TOKEN_START);
    out_.insert(out_.end(), data, data + len);
    uint16_t crc = crc16(data, len);
    out_.push_back((uint8_t)(crc >> 8));
    out_.push_back((uint8_t)crc);
}

void SimSdCard::queue_next_read_block() {
    // read_index_ counts within this read, while next_block_ is the address on the card. The fault
    // fires once and then disarms; a read stopped before reaching that index leaves it armed.
    if (lose_token_at_ >= 0 && read_index_ == (uint32_t)lose_token_at_) {
        lose_token_at_ = -1;
        read_stalled_ = true;
        log("token of block %u lost", next_block_);
        return;
    }
    // An error token takes the place of the start token, and the stall keeps the card at 0xff
    // until the host stops the read.
    if (next_block_ >= blocks_) {
        out_.insert(out_.end(), READ_GAP, 0xff);
        out_.push_back(ERROR_OUT_OF_RANGE);
        read_stalled_ = true;
        log("read past the end");
        return;
    }
    uint8_t data[BLOCK];
    // A failed or short read sends a block of zeros, never leftover stack bytes.
    if (pread(fd_, data, BLOCK, (off_t)next_block_ * BLOCK) != (ssize_t)BLOCK) {
        memset(data, 0, BLOCK);
    }
    queue_block(data, BLOCK);
    next_block_++;
    read_index_++;
}

void SimSdCard::finish_write_block() {
    uint16_t crc = (uint16_t)((write_buf_[BLOCK] << 8) | write_buf_[BLOCK + 1]);
    uint8_t response = DATA_ACCEPTED;
    if (crc_on_ && crc != crc16(write_buf_, BLOCK)) {
        response = DATA_CRC_ERROR;
        log("write block %u crc error", next_block_);
    } else if (next_block_ >= blocks_ ||
               pwrite(fd_, write_buf_, BLOCK, (off_t)next_block_ * BLOCK) != (ssize_t)BLOCK) {
        response = DATA_WRITE_ERROR;
        log("write block %u failed", next_block_);
    } else {
        log("write block %u", next_block_);
        // Only an accepted block advances the address, so in a multi-block write the next block
        // sent after an error goes to the same place.
        next_block_++;
    }
    out_.push_back(response);
    out_.insert(out_.end(), WRITE_BUSY, 0x00);
    // A CMD25 write waits for another token, while a CMD24 write is finished after its single
    // block.
    phase_ = write_multi_ ? PHASE_WRITE_MULTI : PHASE_COMMAND;
}

// Turns a command's argument into a block number without a range check, which the caller does.
// Byte-addressed cards need a multiple of 512: 0x400 gives block 2, 0x401 is refused.
bool SimSdCard::block_address(uint32_t arg, uint32_t *block) const {
    if (kind_ == SIM_SD_HIGH_CAPACITY) {
        *block = arg;
    } else {
        if (arg % BLOCK != 0) {
            return false;
        }
        *block = arg / BLOCK;
    }
    return true;
}

void SimSdCard::command(const uint8_t *cmd) {
    int index = cmd[0] & 0x3f;
    uint32_t arg = ((uint32_t)cmd[1] << 24) | ((uint32_t)cmd[2] << 16) | ((uint32_t)cmd[3] << 8) | cmd[4];
    bool app = app_command_;
    // CMD55 covers just the one command after it, even if that fails its CRC. The saved copy only
    // picks the prefix for the log; the switch below goes by number alone.
    app_command_ = false;
    const char *prefix = app ? "ACMD" : "CMD";
    // Comes before the native-mode check, so a CMD0 with a bad CRC gets no answer and leaves the
    // card out of SPI mode.
    if ((crc_on_ || index == 0 || index == 8) && cmd[5] != (uint8_t)((crc7(cmd, 5) << 1) | 1)) {
        log("%s%d %08x crc error", prefix, index, arg);
        if (spi_mode_) {
            respond_r1((uint8_t)(r1_state() | R1_CRC));
        }
        return;
    }
    // Until CMD0 the card is in its native mode and ignores the bus.
    if (!spi_mode_ && index != 0) {
        log("%s%d %08x ignored", prefix, index, arg);
        return;
    }
    if (phase_ == PHASE_READ_MULTI && index != 12 && index != 0) {
        // Only a stop is accepted while data flows.
        out_.clear();
        phase_ = PHASE_COMMAND;
        log("%s%d %08x during a read", prefix, index, arg);
        respond_r1(R1_ILLEGAL);
        return;
    }
    // Taken before the command acts. CMD0 and ACMD41 change the state and therefore set r1 again.
    uint8_t r1 = r1_state();
    uint32_t block = 0;
    switch (index) {
        case 0:
            spi_mode_ = true;
            ready_ = false;
            init_polls_ = 0;
            crc_on_ = false;
            phase_ = PHASE_COMMAND;
            out_.clear();
            r1 = R1_IDLE;
            respond_r1(r1);
            break;
        case 8:
            if (kind_ == SIM_SD_VERSION_1) {
                r1 |= R1_ILLEGAL;
                respond_r1(r1);
                break;
            }
            // R1 is followed by four bytes that echo the low 12 bits of the argument: 0x000001aa
            // comes back as 00 00 01 aa.
            respond_r1(r1);
            out_.push_back(0x00);
            out_.push_back(0x00);
            out_.push_back((uint8_t)((arg >> 8) & 0x0f));
            out_.push_back((uint8_t)arg);
            break;
        case 9:
        case 10:
            if (!ready_) {
                r1 |= R1_ILLEGAL;
                respond_r1(r1);
                break;
            }
            respond_r1(r1);
            // The registers travel like a data block, with gap, start token and CRC16, but 16
            // bytes long.
            queue_block(index == 9 ? csd_ : cid_, 16);
            break;
        case 12: {
            // The byte right after CMD12 is whatever the stream would have sent next, or 0xff when
            // the queue is empty. The host has to discard it before looking for R1.
            uint8_t stuff = out_.empty() ? 0xff : out_.front();
            if (phase_ == PHASE_READ_MULTI) {
                // Blocks sent whole: the one still queued was cut short.
                log("CMD12 after %u blocks", out_.empty() ? read_index_ : read_index_ - 1);
                phase_ = PHASE_COMMAND;
                out_.clear();
                out_.push_back(stuff);
                out_.push_back(r1);
                out_.insert(out_.end(), CMD12_BUSY, 0x00);
                return;
            }
            respond_r1(r1);
            break;
        }
        case 13:
            respond_r1(r1);
            out_.push_back(0x00);
            break;
        case 16:
            if (!ready_) {
                r1 |= R1_ILLEGAL;
            } else if (arg != BLOCK) {
                // The block length is fixed, so 512 is accepted without changing anything and
                // other lengths are refused.
                r1 |= R1_PARAMETER;
            }
            respond_r1(r1);
            break;
        case 17:
        case 18:
        case 24:
        case 25:
            // The tests run in this order and set at most one error bit. A read before
            // initialisation answers 0x05: idle plus illegal.
            if (!ready_) {
                r1 |= R1_ILLEGAL;
            } else if (!block_address(arg, &block)) {
                r1 |= R1_ADDRESS;
            } else if (block >= blocks_) {
                r1 |= R1_PARAMETER;
            }
            respond_r1(r1);
            // After an error no data phase follows, so the host must not send a token or wait for
            // one.
            if (r1 != 0) {
                break;
            }
            next_block_ = block;
            if (index == 17) {
                uint8_t data[BLOCK];
                if (pread(fd_, data, BLOCK, (off_t)block * BLOCK) != (ssize_t)BLOCK) {
                    memset(data, 0, BLOCK);
                }
                // The whole block is queued behind R1 at once, so a single read needs no phase of
                // its own.
                queue_block(data, BLOCK);
            } else if (index == 18) {
                phase_ = PHASE_READ_MULTI;
                read_index_ = 0;
                read_stalled_ = false;
            } else {
                write_multi_ = index == 25;
                phase_ = write_multi_ ? PHASE_WRITE_MULTI : PHASE_WRITE_TOKEN;
            }
            break;
        case 55:
            // Must come after the flag was cleared at the top of this method, or CMD55 would undo
            // itself.
            app_command_ = true;
            respond_r1(r1);
            break;
        case 41:
            // Accepted as ACMD41 even without CMD55, as many cards do. A
            // high-capacity card stays idle for a host without HCS.
            if (kind_ != SIM_SD_HIGH_CAPACITY || (arg & 0x40000000) != 0) {
                // With INIT_POLLS at 3, the polls answer 01, 01, 00. CMD0 starts the count again.
                if (++init_polls_ >= INIT_POLLS) {
                    ready_ = true;
                }
            }
            // Read again so that the poll which finishes initialisation already reports ready.
            r1 = r1_state();
            respond_r1(r1);
            break;
        case 58: {
            respond_r1(r1);
            uint32_t ocr = 0x00ff8000;
            // The high-capacity bit appears only along with the ready bit. A ready high-capacity
            // card sends c0 ff 80 00, other ready cards 80 ff 80 00.
            if (ready_) {
                ocr |= 0x80000000u;
                if (kind_ == SIM_SD_HIGH_CAPACITY) {
                    ocr |= 0x40000000u;
                }
            }
            out_.push_back((uint8_t)(ocr >> 24));
            out_.push_back((uint8_t)(ocr >> 16));
            out_.push_back((uint8_t)(ocr >> 8));
            out_.push_back((uint8_t)ocr);
            break;
        }
        case 59:
            // Applies from the next command on; this command's own CRC was judged by the old
            // setting.
            crc_on_ = (arg & 1) != 0;
            respond_r1(r1);
            break;
        default:
            r1 |= R1_ILLEGAL;
            respond_r1(r1);
            break;
    }
    log("%s%d %08x -> %02x", prefix, index, arg, r1);
}
