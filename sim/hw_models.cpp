// The bench's ready-made parts: LEDs, a register-file I2C chip, an I2C
// EEPROM with page writes, a temperature and humidity sensor with a
// measurement delay, and an SPI memory chip for the test board's SPI bus.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/hw_board.h"
#include "sim/hw_regfile.h"

namespace {

// Reads "key=value" as a decimal fraction; dflt when absent or malformed.
double param_f(const sim_hw_part_t *part, const char *key, double dflt) {
    size_t klen = strlen(key);
    const char *p = sim_hw_part_params(part);
    while (*p != 0) {
        while (*p == ' ') {
            p++;
        }
        if (strncmp(p, key, klen) == 0 && p[klen] == '=') {
            char *end;
            double v = strtod(p + klen + 1, &end);
            return end != p + klen + 1 && (*end == 0 || *end == ' ') ? v : dflt;
        }
        while (*p != 0 && *p != ' ') {
            p++;
        }
    }
    return dflt;
}

// ---- LED: lights while its pin is at the active level -------------------------------
//
// The LED and its resistor load the pin towards the inactive level, so an
// undriven pin leaves it dark.

struct led_t {
    uint16_t pin;
    uint8_t active;
};

void led_edge(void *arg, unsigned pin, int level, uint64_t) {
    led_t *l = (led_t *)arg;
    sim_hw_log("led %s %s", sim_pin_name(pin), level == l->active ? "on" : "off");
}

bool led_factory(sim_hw_part_t *part) {
    led_t *l = (led_t *)sim_hw_part_state(part, sizeof(led_t));
    l->pin = (uint16_t)sim_hw_part_pin(part, 0);
    l->active = (uint8_t)sim_hw_part_param(part, "active", 1);
    if (sim_hw_shared()->drive[l->pin].load() == SIM_DRIVE_NONE) {
        sim_pin_drive(l->pin, l->active ? SIM_DRIVE_PULL_DOWN : SIM_DRIVE_PULL_UP);
    }
    return sim_pin_watch(l->pin, led_edge, l);
}
SIM_HW_MODEL("led", led_factory)

// ---- Register file --------------------------------------------------------------------

struct regfile_t {
    sim_regfile_t *rf;
    uint16_t pointer;
    uint8_t pointer_got;  // pointer bytes received in this write
    bool writing;
    uint32_t stretch_ns;
};

bool rf_start(void *ctx, bool read, uint64_t) {
    regfile_t *r = (regfile_t *)ctx;
    r->writing = !read;
    r->pointer_got = 0;
    return true;
}

bool rf_write(void *ctx, uint8_t byte, uint64_t) {
    regfile_t *r = (regfile_t *)ctx;
    sim_regfile_t *rf = r->rf;
    if (r->pointer_got < rf->pointer_bytes) {
        r->pointer = (uint16_t)(r->pointer_got == 0 ? byte : (r->pointer << 8) | byte);
        r->pointer_got++;
        if (r->pointer_got == rf->pointer_bytes) {
            r->pointer %= rf->size;
        }
        return true;
    }
    if (!(rf->readonly[r->pointer / 8] & (1u << (r->pointer % 8)))) {
        rf->regs[r->pointer] = byte;
    }
    if (rf->autoincrement) {
        r->pointer = (uint16_t)((r->pointer + 1) % rf->size);
    }
    return true;
}

uint8_t rf_read(void *ctx, bool, uint64_t) {
    regfile_t *r = (regfile_t *)ctx;
    uint8_t v = r->rf->regs[r->pointer];
    if (r->rf->autoincrement) {
        r->pointer = (uint16_t)((r->pointer + 1) % r->rf->size);
    }
    return v;
}

// Clock stretching: "stretch_ns=N" holds the clock that long before every byte.
uint32_t rf_stretch(void *ctx, uint64_t) {
    return ((regfile_t *)ctx)->stretch_ns;
}

const sim_i2c_ops_t RF_OPS = {rf_start, rf_write, rf_read, nullptr, rf_stretch};

bool regfile_factory(sim_hw_part_t *part) {
    regfile_t *r = (regfile_t *)sim_hw_part_state(part, sizeof(regfile_t));
    r->rf = (sim_regfile_t *)sim_hw_part_memory(part, sizeof(sim_regfile_t));
    if (r->rf == nullptr || r->rf->size == 0) {
        return false;
    }
    r->stretch_ns = (uint32_t)sim_hw_part_param(part, "stretch_ns", 0);
    return sim_i2c_attach(sim_hw_part_bus(part), (uint8_t)sim_hw_part_address(part), &RF_OPS, r);
}
SIM_HW_MODEL("regfile", regfile_factory)

// ---- EEPROM: byte-addressed memory, page writes, a write cycle that NAKs -----------------------

struct eeprom_t {
    uint8_t *mem;  // first 8 bytes: the "initialised" mark
    uint32_t size;
    uint32_t page;
    uint8_t addr_bytes;
    uint32_t addr;
    uint8_t addr_got;
    uint32_t written;
    bool writing;
    uint64_t busy_until;  // the internal write cycle
    uint64_t cycle_ns;
    uint32_t stretch_ns;
};

bool ee_start(void *ctx, bool read, uint64_t t) {
    eeprom_t *e = (eeprom_t *)ctx;
    if (t < e->busy_until) {
        return false;  // busy writing: the address is not acknowledged
    }
    e->writing = !read;
    e->addr_got = 0;
    e->written = 0;
    return true;
}

bool ee_write(void *ctx, uint8_t byte, uint64_t) {
    eeprom_t *e = (eeprom_t *)ctx;
    if (e->addr_got < e->addr_bytes) {
        e->addr = e->addr_got == 0 ? byte : (e->addr << 8) | byte;
        e->addr_got++;
        if (e->addr_got == e->addr_bytes) {
            e->addr %= e->size;
        }
        return true;
    }
    // Within a page the address wraps, as the chip's page buffer does.
    e->mem[8 + e->addr] = byte;
    uint32_t base = e->addr - e->addr % e->page;
    e->addr = base + (e->addr + 1) % e->page;
    e->written++;
    return true;
}

uint8_t ee_read(void *ctx, bool, uint64_t) {
    eeprom_t *e = (eeprom_t *)ctx;
    uint8_t v = e->mem[8 + e->addr];
    e->addr = (e->addr + 1) % e->size;
    return v;
}

void ee_stop(void *ctx, uint64_t t) {
    eeprom_t *e = (eeprom_t *)ctx;
    if (e->writing && e->written > 0) {
        e->busy_until = t + e->cycle_ns;
    }
    e->writing = false;
}

uint32_t ee_stretch(void *ctx, uint64_t) {
    return ((eeprom_t *)ctx)->stretch_ns;
}

const sim_i2c_ops_t EE_OPS = {ee_start, ee_write, ee_read, ee_stop, ee_stretch};

bool eeprom_factory(sim_hw_part_t *part) {
    eeprom_t *e = (eeprom_t *)sim_hw_part_state(part, sizeof(eeprom_t));
    long size = sim_hw_part_param(part, "size", 32768);
    long page = sim_hw_part_param(part, "page", 64);
    if (size < 16 || size > 65536 || page < 1 || page > size || size % page != 0) {
        sim_hw_log("eeprom: size 16..65536 and a page that divides it");
        return false;
    }
    e->size = (uint32_t)size;
    e->page = (uint32_t)page;
    e->addr_bytes = size > 256 ? 2 : 1;
    e->cycle_ns = (uint64_t)sim_hw_part_param(part, "write_us", 5000) * 1000;
    e->stretch_ns = (uint32_t)sim_hw_part_param(part, "stretch_ns", 0);
    e->mem = sim_hw_part_memory(part, 8 + e->size);
    if (e->mem == nullptr) {
        return false;
    }
    if (memcmp(e->mem, "EEPROM\0\1", 8) != 0) {
        memcpy(e->mem, "EEPROM\0\1", 8);
        memset(e->mem + 8, 0xff, e->size);  // a new chip reads erased
    }
    return sim_i2c_attach(sim_hw_part_bus(part), (uint8_t)sim_hw_part_address(part), &EE_OPS, e);
}
SIM_HW_MODEL("eeprom", eeprom_factory)

// ---- Temperature and humidity sensor ------------------------------------------------------------
//
// Command 0xFD starts a measurement that takes 8.3 ms; until it ends the
// sensor does not acknowledge a read. The result is six bytes: temperature
// and humidity as 16-bit raw values, each followed by its CRC-8 (polynomial
// 0x31, initial 0xFF). T = -45 + 175 * raw / 65535 °C, RH = -6 + 125 * raw /
// 65535 %. Command 0x89 reads a serial number the same way (no delay);
// 0x94 is a soft reset. The bench's `i2c set ADDR temp=.. humidity=..`
// changes what it measures.

struct sensor_t {
    sim_hw_part_t *part;
    uint8_t out[6];
    uint8_t out_len;
    uint8_t out_pos;
    uint64_t ready_at;
};

uint8_t crc8(const uint8_t *d, size_t n) {
    uint8_t crc = 0xff;
    for (size_t i = 0; i < n; i++) {
        crc ^= d[i];
        for (int b = 0; b < 8; b++) {
            crc = (uint8_t)(crc & 0x80 ? (crc << 1) ^ 0x31 : crc << 1);
        }
    }
    return crc;
}

void put_word(uint8_t *out, uint32_t v) {
    out[0] = (uint8_t)(v >> 8);
    out[1] = (uint8_t)v;
    out[2] = crc8(out, 2);
}

bool th_start(void *ctx, bool read, uint64_t t) {
    sensor_t *s = (sensor_t *)ctx;
    if (read && t < s->ready_at) {
        return false;
    }
    if (read) {
        s->out_pos = 0;
    }
    return true;
}

bool th_write(void *ctx, uint8_t byte, uint64_t t) {
    sensor_t *s = (sensor_t *)ctx;
    if (byte == 0xfd) {
        double temp = param_f(s->part, "temp", 23.5);
        double hum = param_f(s->part, "humidity", 45.0);
        double rt = (temp + 45.0) * 65535.0 / 175.0;
        double rh = (hum + 6.0) * 65535.0 / 125.0;
        rt = rt < 0 ? 0 : (rt > 65535 ? 65535 : rt);
        rh = rh < 0 ? 0 : (rh > 65535 ? 65535 : rh);
        put_word(s->out, (uint32_t)lround(rt));
        put_word(s->out + 3, (uint32_t)lround(rh));
        s->out_len = 6;
        s->ready_at = t + 8300000;
    } else if (byte == 0x89) {
        long serial = sim_hw_part_param(s->part, "serial", 0x12345678);
        put_word(s->out, (uint32_t)(serial >> 16) & 0xffff);
        put_word(s->out + 3, (uint32_t)serial & 0xffff);
        s->out_len = 6;
        s->ready_at = t;
    } else if (byte == 0x94) {
        s->out_len = 0;
        s->ready_at = t + 1000000;
    } else {
        return false;
    }
    s->out_pos = 0;
    return true;
}

uint8_t th_read(void *ctx, bool, uint64_t) {
    sensor_t *s = (sensor_t *)ctx;
    return s->out_pos < s->out_len ? s->out[s->out_pos++] : 0xff;
}

const sim_i2c_ops_t TH_OPS = {th_start, th_write, th_read, nullptr, nullptr};

bool sensor_factory(sim_hw_part_t *part) {
    sensor_t *s = (sensor_t *)sim_hw_part_state(part, sizeof(sensor_t));
    s->part = part;
    return sim_i2c_attach(sim_hw_part_bus(part), (uint8_t)sim_hw_part_address(part), &TH_OPS, s);
}
SIM_HW_MODEL("thsensor", sensor_factory)

// ---- SPI memory: 0x03 ADDR16 read, 0x02 ADDR16 write, 0x9F identity ----------------------------

struct spimem_t {
    uint8_t *mem;
    uint32_t size;
    uint8_t cmd;
    uint8_t got;  // bytes of the command received since select
    uint32_t addr;
};

void sm_select(void *ctx, bool active, uint64_t) {
    spimem_t *m = (spimem_t *)ctx;
    m->got = 0;
    sim_hw_log("spimem %s", active ? "select" : "deselect");
}

void sm_transfer(void *ctx, const uint8_t *tx, uint8_t *rx, size_t len, const sim_spi_mode_t *, uint64_t) {
    spimem_t *m = (spimem_t *)ctx;
    static const uint8_t ID[3] = {0x5a, 0x10, 0x01};
    for (size_t i = 0; i < len; i++) {
        uint8_t in = tx != nullptr ? tx[i] : 0;
        uint8_t out = 0xff;
        if (m->got == 0) {
            m->cmd = in;
        } else if (m->cmd == 0x9f) {
            out = m->got <= 3 ? ID[m->got - 1] : 0xff;
        } else if ((m->cmd == 0x03 || m->cmd == 0x02) && m->got <= 2) {
            m->addr = m->got == 1 ? (uint32_t)in << 8 : (m->addr | in) % m->size;
        } else if (m->cmd == 0x03) {
            out = m->mem[m->addr];
            m->addr = (m->addr + 1) % m->size;
        } else if (m->cmd == 0x02) {
            m->mem[m->addr] = in;
            m->addr = (m->addr + 1) % m->size;
        }
        if (m->got < 255) {
            m->got++;
        }
        if (rx != nullptr) {
            rx[i] = out;
        }
    }
}

const sim_spi_ops_t SM_OPS = {sm_select, sm_transfer};

bool spimem_factory(sim_hw_part_t *part) {
    spimem_t *m = (spimem_t *)sim_hw_part_state(part, sizeof(spimem_t));
    m->size = 8192;
    m->mem = sim_hw_part_memory(part, m->size);
    return m->mem != nullptr &&
           sim_spi_attach(sim_hw_part_bus(part), sim_hw_part_address(part), false, &SM_OPS, m);
}
SIM_HW_MODEL("spimem", spimem_factory)

// ---- Commands on the board's clock --------------------------------------------------------------------

struct wave_event_t {
    sim_hw_event_t event;
    uint16_t pin;
    uint8_t drive;
};

void wave_step(sim_hw_event_t *e, void *arg) {
    wave_event_t *w = (wave_event_t *)arg;
    sim_pin_drive(w->pin, (sim_drive_t)w->drive);
    free(w);
}

void schedule_drive(uint64_t t, unsigned pin, sim_drive_t d) {
    wave_event_t *w = (wave_event_t *)calloc(1, sizeof(wave_event_t));
    w->pin = (uint16_t)pin;
    w->drive = d;
    sim_hw_at(&w->event, t, wave_step, w);
}

int split(char *line, char **words, int max) {
    int n = 0;
    char *save;
    for (char *w = strtok_r(line, " \t", &save); w != nullptr && n < max; w = strtok_r(nullptr, " \t", &save)) {
        words[n++] = w;
    }
    return n;
}

bool parse_drive(const char *w, sim_drive_t *d) {
    static const struct {
        const char *name;
        sim_drive_t d;
    } table[] = {{"low", SIM_DRIVE_LOW},       {"0", SIM_DRIVE_LOW},          {"high", SIM_DRIVE_HIGH},
                 {"1", SIM_DRIVE_HIGH},         {"float", SIM_DRIVE_NONE},     {"pull-up", SIM_DRIVE_PULL_UP},
                 {"pull-down", SIM_DRIVE_PULL_DOWN}};
    for (const auto &e : table) {
        if (strcmp(w, e.name) == 0) {
            *d = e.d;
            return true;
        }
    }
    return false;
}

}  // namespace

bool sim_hw_board_command(const char *text, char *reply, size_t reply_size) {
    char line[SIM_HW_CMD_SIZE];
    snprintf(line, sizeof line, "%s", text);
    char *w[12];
    int n = split(line, w, 12);
    uint64_t now = sim_hw_now();
    if (n == 3 && strcmp(w[0], "pin") == 0) {
        int pin = sim_pin_lookup(w[1]);
        sim_drive_t d;
        if (pin < 0 || !parse_drive(w[2], &d)) {
            snprintf(reply, reply_size, "usage: pin NAME low|high|float|pull-up|pull-down");
            return false;
        }
        sim_pin_drive((unsigned)pin, d);
        return true;
    }
    if (n == 3 && strcmp(w[0], "button") == 0) {
        int pin = sim_pin_lookup(w[1]);
        if (pin < 0 || (strcmp(w[2], "press") != 0 && strcmp(w[2], "release") != 0 && strcmp(w[2], "tap") != 0)) {
            snprintf(reply, reply_size, "usage: button PIN press|release|tap");
            return false;
        }
        if (strcmp(w[2], "tap") == 0) {
            sim_pin_drive((unsigned)pin, SIM_DRIVE_LOW);
            schedule_drive(now + 100000000, (unsigned)pin, SIM_DRIVE_NONE);
        } else {
            sim_pin_drive((unsigned)pin, strcmp(w[2], "press") == 0 ? SIM_DRIVE_LOW : SIM_DRIVE_NONE);
        }
        return true;
    }
    // encoder A B turn N [bounce=K] [step=US]: a mechanical encoder whose
    // two contacts close to ground; from a detent (both open), +N turns with
    // A closing first. Each contact change chatters K times 20 us apart.
    if (n >= 5 && strcmp(w[0], "encoder") == 0 && strcmp(w[3], "turn") == 0) {
        int a = sim_pin_lookup(w[1]);
        int b = sim_pin_lookup(w[2]);
        char *end;
        long turns = strtol(w[4], &end, 10);
        long bounce = 0, step_us = 2000;
        bool ok = a >= 0 && b >= 0 && a != b && *end == 0 && turns >= -1000 && turns <= 1000;
        for (int i = 5; i < n && ok; i++) {
            if (strncmp(w[i], "bounce=", 7) == 0) {
                bounce = strtol(w[i] + 7, &end, 10);
                ok = *end == 0 && bounce >= 0 && bounce <= 20;
            } else if (strncmp(w[i], "step=", 5) == 0) {
                step_us = strtol(w[i] + 5, &end, 10);
                ok = *end == 0 && step_us >= 100 && step_us <= 1000000;
            } else {
                ok = false;
            }
        }
        if (!ok) {
            snprintf(reply, reply_size, "usage: encoder PIN_A PIN_B turn N [bounce=K] [step=US]");
            return false;
        }
        unsigned first = (unsigned)(turns >= 0 ? a : b);
        unsigned second = (unsigned)(turns >= 0 ? b : a);
        // A turn asked for while the last one on these contacts still goes
        // on follows it, as a hand turns one detent after another.
        static uint64_t busy_until[SIM_HW_PIN_COUNT];
        uint64_t &busy = busy_until[a < b ? a : b];
        uint64_t t = (busy > now ? busy : now) + 1000;
        const unsigned order[4] = {first, second, first, second};
        for (long k = 0; k < labs(turns); k++) {
            for (int s = 0; s < 4; s++) {
                sim_drive_t closed = s < 2 ? SIM_DRIVE_LOW : SIM_DRIVE_NONE;
                sim_drive_t open = s < 2 ? SIM_DRIVE_NONE : SIM_DRIVE_LOW;
                schedule_drive(t, order[s], closed);
                for (long i = 0; i < bounce; i++) {
                    schedule_drive(t + (uint64_t)(2 * i + 1) * 20000, order[s], open);
                    schedule_drive(t + (uint64_t)(2 * i + 2) * 20000, order[s], closed);
                }
                t += (uint64_t)step_us * 1000;
            }
        }
        busy = t;
        return true;
    }
    snprintf(reply, reply_size, "unknown board command");
    return false;
}
