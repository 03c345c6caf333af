// The I2C buses: devices by address, transfers byte by byte with their wire
// time, acknowledgement, clock stretching and the controller's limits.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/hw_board.h"

namespace {

// Plays I2C transfers against device models found by bus and address. sim_i2c_attach() fills a
// table slot, sim_i2c_transfer() calls the model's functions for each message and byte, and
// sim_hw_bus_forget() empties the slot when the part goes. A transfer does not wait: it adds up
// wire time in a local clock, passes that to the model, and returns the total as a duration.
struct slot_t {
    const sim_i2c_ops_t *ops;
    void *ctx;
};

// A null ops pointer marks a free address.
slot_t g_bus[SIM_I2C_BUSES][128];

// The controller gives up on a device that holds the clock longer than this.
constexpr uint64_t STRETCH_LIMIT_NS = 25000000;

void hex(std::string *s, uint8_t b) {
    char t[4];
    snprintf(t, sizeof t, " %02x", b);
    *s += t;
}

}  // namespace

bool sim_i2c_attach(unsigned bus, uint8_t address, const sim_i2c_ops_t *ops, void *ctx) {
    if (bus >= SIM_I2C_BUSES || address >= 128 || g_bus[bus][address].ops != nullptr) {
        return false;
    }
    g_bus[bus][address] = {ops, ctx};
    return true;
}

void sim_hw_bus_forget(const sim_hw_part_t *part) {
    if (part->kind_class == SIM_PART_I2C && part->bus < SIM_I2C_BUSES && part->address < 128) {
        g_bus[part->bus][part->address] = {nullptr, nullptr};
    } else if (part->kind_class == SIM_PART_SPI) {
        sim_hw_spi_forget(part);
    }
}

int sim_i2c_transfer(unsigned bus, sim_i2c_msg_t *msgs, unsigned count, uint16_t address, uint32_t bitrate,
                     uint64_t *duration_ns) {
    *duration_ns = 0;
    if (bus >= SIM_I2C_BUSES || count == 0 || bitrate == 0) {
        return -EINVAL;
    }
    uint64_t t = sim_hw_now();
    // At 100 kHz a bit takes 10000 ns. Writing one byte takes start, 9 address bits, 9 data bits
    // and stop, so 20 bits or 200000 ns.
    const uint64_t bit_ns = 1000000000ull / bitrate;
    char head[32];
    snprintf(head, sizeof head, "i2c%u 0x%02x", bus, address & 0x7f);
    std::string line = head;
    if (sim_hw_shared()->i2c_stuck[bus].load()) {
        sim_hw_log("%s busy (data line held low)", head);
        return -EBUSY;
    }
    // An address beyond seven bits finds no device and ends as a missing acknowledgement.
    const slot_t *dev = address < 128 ? &g_bus[bus][address] : nullptr;
    int result = 0;
    // A device's stretch before each byte; past the limit the controller
    // stops waiting.
    auto stretch = [&]() -> bool {
        if (dev == nullptr || dev->ops == nullptr || dev->ops->stretch_ns == nullptr) {
            return true;
        }
        uint64_t s = dev->ops->stretch_ns(dev->ctx, t);
        if (s > STRETCH_LIMIT_NS) {
            t += STRETCH_LIMIT_NS;
            return false;
        }
        t += s;
        return true;
    };
    bool started = false;
    for (unsigned m = 0; m < count && result == 0; m++) {
        sim_i2c_msg_t &msg = msgs[m];
        bool read = (msg.flags & 1) != 0;
        if (m > 0) {
            line += " |";
        }
        line += read ? " r" : " w";
        t += bit_ns;  // start or repeated start
        t += 9 * bit_ns;  // the address byte and its acknowledgement
        bool ack = dev != nullptr && dev->ops != nullptr && dev->ops->start(dev->ctx, read, t);
        // Remembers that some message was accepted, even if a later one is refused. The stop call
        // below depends on it, so a device that refused the only start, such as an EEPROM in its
        // write cycle, is not told of a stop.
        started = started || ack;
        if (!ack) {
            line += " nak";
            result = -EIO;
            break;
        }
        for (uint32_t i = 0; i < msg.len; i++) {
            if (!stretch()) {
                line += " timeout";
                result = -ETIMEDOUT;
                // Leaves the byte loop; the outer loop then ends because the result is no longer
                // zero.
                break;
            }
            t += 9 * bit_ns;
            if (read) {
                // The second argument tells the device that this is the message's last byte.
                msg.buf[i] = dev->ops->read(dev->ctx, i + 1 == msg.len, t);
                hex(&line, msg.buf[i]);
            } else {
                hex(&line, msg.buf[i]);
                if (!dev->ops->write(dev->ctx, msg.buf[i], t)) {
                    line += " nak";
                    result = -EIO;
                    break;
                }
            }
        }
    }
    // Stop time is added after failures as well, so a refused transfer still reports the time it
    // held the bus.
    t += bit_ns;  // stop
    if (started && dev->ops->stop != nullptr) {
        dev->ops->stop(dev->ctx, t);
    }
    // One line per transfer, such as "i2c0 0x50 w 00 10 | r ff" for a write followed by a repeated
    // start and a read.
    sim_hw_log("%s", line.c_str());
    *duration_ns = t - sim_hw_now();
    return result;
}
