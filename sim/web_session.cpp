// The board's page, on the bench's thread: what the pages see (console
// output with its scrollback, power, the status LED, the pins, the display
// panels, the audio tape) and what they may do. A page asks in a small
// language of its own, never in control-command text: every request is
// checked here (pin names against the board's, modes and counts against
// fixed sets, drive paths against the drive) and only then turned into the
// bench's command, so nothing a page sends reaches the host's files or runs
// anything on it.
//
// Pages send text requests "ID VERB ARGS..." (drive paths percent-encoded)
// and binary messages: 'c' + console bytes, 'p' + id u32 + path + NUL +
// file bytes (a file to save on the drive). They get JSON text messages
// ({"t": "hello" | "state" | "led" | "pins" | "panels" | "takes" |
// "reply", ...}) and binary ones: 'c' console bytes, 'd' display regions
// (sim/web_display.cpp), 'a' audio (take u32, rate u32, bits u8, channels
// u8, 0 u16, samples as the tape holds them), 'f' a file (id u32, bytes).
#include "sim/web.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <string>
#include <sys/random.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

#include "genhdr/board_pins_sim.generated.h"
#include "sim/audio_bench.h"
#include "sim/audio_tape.h"
#include "sim/board.h"
#include "sim/hw_shared.h"
#include "sim/panel.h"
#include "sim/text_codec.h"
#include "sim/web_text.h"
#include "sim/web_display.h"
#include "sim/web_transport.h"

namespace {

constexpr size_t SCROLLBACK = 1u << 20;        // console bytes a new page is shown
constexpr long TICK_MS = 25;                   // how often the pages' view is brought up to date
constexpr uint64_t MIN_HOLD_MS = 150;          // a button clicked is held at least this long
constexpr size_t FRAME_BACKLOG = 8u << 20;     // display updates wait while more than this is queued
constexpr size_t AUDIO_CHUNK = 256u << 10;     // audio bytes per page and tick at most
constexpr uint64_t TAKES_EVERY_MS = 500;       // the takes' list while one grows

struct page_t {
    bool audio = false;
    uint32_t take = UINT32_MAX;  // the take being streamed (none yet)
    uint64_t offset = 0;
};

struct pin_t {
    unsigned pin;
    std::vector<std::string> names;
    int level = -1, config = -1, drive = -1;  // as last sent
};

struct panel_t {
    unsigned slot;
    std::string kind, where;
    sim_web_frame_t frame;
    bool have = false;  // frame is what the pages have
};

struct release_t {
    uint64_t due_ms;
    std::string line;
};

struct web_t {
    void *module = nullptr;
    const sim_web_transport_t *t = nullptr;
    int timer_fd = -1;
    std::map<uint32_t, page_t> pages;
    std::string scrollback;
    std::string board;
    bool powered = false;
    uint32_t boots = UINT32_MAX;
    uint32_t led = UINT32_MAX;
    uint32_t led_seen = 0;  // the LED timeline's changes sent
    std::vector<pin_t> pins;
    std::vector<panel_t> panels;
    std::string panels_sig;
    std::string takes_sig;
    uint64_t takes_sent_ms = 0;
    std::map<std::string, uint64_t> pressed;  // "boot" or a pin's name: when it went down
    std::vector<release_t> releases;
};

web_t w;

uint64_t now_ms() {
    return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- Sending ------------------------------------------------------------------------

void send_text(uint32_t conn, const std::string &json) {
    w.t->send(conn, json.data(), json.size(), false);
}

void send_binary(uint32_t conn, const std::string &msg) {
    w.t->send(conn, msg.data(), msg.size(), true);
}

void put32(std::string *o, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        o->push_back((char)(v >> (8 * i)));
    }
}

uint32_t get32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void reply(uint32_t conn, uint32_t id, bool ok, const std::string &text, const std::string &extra = "") {
    std::string o = "{\"t\":\"reply\",\"id\":" + std::to_string(id) + ",\"ok\":" + (ok ? "true" : "false") + ",\"text\":";
    sim_web_json_str(&o, text);
    o += extra + "}";
    send_text(conn, o);
}

// ---- What the pages see -----------------------------------------------------------------

// The board's named pins, each pin once with all its names, in the board's order.
void collect_pins() {
    unsigned v = sim_hw_shared()->variant;
    w.pins.clear();
    if (v >= SIM_BOARD_VARIANT_COUNT) {
        return;
    }
    for (unsigned i = 0; i < SIM_BOARD_NAME_COUNT[v]; i++) {
        const sim_board_name_t &n = SIM_BOARD_NAMES[v][i];
        bool found = false;
        for (pin_t &p : w.pins) {
            if (p.pin == n.pin) {
                p.names.push_back(n.name);
                found = true;
            }
        }
        if (!found) {
            w.pins.push_back({n.pin, {n.name}});
        }
    }
}

bool board_pin(const std::string &name) {
    for (const pin_t &p : w.pins) {
        for (const std::string &n : p.names) {
            if (n == name) {
                return true;
            }
        }
    }
    return false;
}

std::string hello_json() {
    std::string o = "{\"t\":\"hello\",\"board\":";
    sim_web_json_str(&o, w.board);
    o += ",\"pins\":[";
    for (size_t i = 0; i < w.pins.size(); i++) {
        o += (i ? "," : "") + std::string("{\"pin\":") + std::to_string(w.pins[i].pin) + ",\"names\":[";
        for (size_t k = 0; k < w.pins[i].names.size(); k++) {
            if (k) {
                o += ",";
            }
            sim_web_json_str(&o, w.pins[i].names[k]);
        }
        o += "]}";
    }
    o += "]}";
    return o;
}

std::string state_json(bool powered) {
    return std::string("{\"t\":\"state\",\"power\":") + (powered ? "true" : "false") +
           ",\"boots\":" + std::to_string(sim_bench_link()->boots) + "}";
}

uint32_t led_color() {
    sim_link_t *l = sim_bench_link();
    uint32_t count = l->led_count.load(std::memory_order_acquire);
    if (!sim_bench_powered() || count == 0) {
        return 0;
    }
    return l->led[(count - 1) % SIM_LED_EVENTS].color;
}

// The LED's colour now, and every change since the last message (a
// colour shown for no time at all, as at the prompt's start, included).
std::string led_json(uint32_t color, bool changes) {
    sim_link_t *l = sim_bench_link();
    uint32_t count = changes ? l->led_count.load(std::memory_order_acquire) : 0;
    uint32_t first = changes ? w.led_seen : 0;
    if (count < first || count - first > 64) {
        first = count > 64 ? count - 64 : 0;
    }
    std::string o = "{\"t\":\"led\",\"color\":" + std::to_string(color) + ",\"changes\":[";
    for (uint32_t i = first; i < count; i++) {
        o += (i > first ? "," : "") + std::to_string(l->led[i % SIM_LED_EVENTS].color);
    }
    if (changes) {
        w.led_seen = count;
    }
    return o + "]}";
}

// The pins whose level, set-up or drive changed since they were last sent
// to every page, or (every) all of them as they are, for a new page.
std::string pins_json(bool every) {
    sim_hw_shared_t *hw = sim_hw_shared();
    int boot = sim_pin_lookup("PGPIO13_00");
    std::string o;
    for (pin_t &p : w.pins) {
        int level = hw->level[p.pin].load(), config = hw->config[p.pin].load(), drive = hw->drive[p.pin].load();
        // The BOOT button closes the user button's switch too.
        if ((int)p.pin == boot && sim_bench_link()->boot_button.load() != 0) {
            drive = SIM_DRIVE_LOW;
        }
        if (!every) {
            if (level == p.level && config == p.config && drive == p.drive) {
                continue;
            }
            p.level = level;
            p.config = config;
            p.drive = drive;
        }
        o += (o.empty() ? "" : ",") + std::string("[") + std::to_string(p.pin) + "," + std::to_string(level) + "," +
             std::to_string(config) + "," + std::to_string(drive) + "]";
    }
    return o.empty() && !every ? "" : "{\"t\":\"pins\",\"v\":[" + o + "]}";
}

// The display panels on the board: parts whose memory holds a panel.
std::vector<panel_t> find_panels() {
    sim_hw_shared_t *hw = sim_hw_shared();
    std::vector<panel_t> out;
    for (unsigned i = 0; i < SIM_HW_PARTS; i++) {
        const sim_hw_part_t &p = hw->parts[i];
        uint32_t state = p.state.load();
        if ((state != SIM_PART_SPI && state != SIM_PART_I2C) || p.mem_size < sizeof(sim_panel_header_t)) {
            continue;
        }
        const sim_panel_header_t *h = (const sim_panel_header_t *)(hw->memory + p.mem_offset);
        if (h->magic != SIM_PANEL_MAGIC) {
            continue;
        }
        panel_t panel;
        panel.slot = i;
        panel.kind = p.kind;
        char where[32];
        if (state == SIM_PART_SPI) {
            snprintf(where, sizeof where, "SPI, chip select %s", sim_pin_name(p.address));
        } else {
            snprintf(where, sizeof where, "I2C 0x%02x", p.address);
        }
        panel.where = where;
        out.push_back(panel);
    }
    return out;
}

bool render(const panel_t &p, sim_web_frame_t *f) {
    sim_hw_shared_t *hw = sim_hw_shared();
    const sim_hw_part_t &part = hw->parts[p.slot];
    return sim_panel_render(hw->memory + part.mem_offset, part.mem_size, &f->pixels, &f->width, &f->height);
}

std::string panels_json() {
    std::string o = "{\"t\":\"panels\",\"list\":[";
    for (size_t i = 0; i < w.panels.size(); i++) {
        const panel_t &p = w.panels[i];
        o += (i ? "," : "") + std::string("{\"id\":") + std::to_string(p.slot) + ",\"kind\":";
        sim_web_json_str(&o, p.kind);
        o += ",\"where\":";
        sim_web_json_str(&o, p.where);
        o += ",\"w\":" + std::to_string(p.frame.width) + ",\"h\":" + std::to_string(p.frame.height) + "}";
    }
    return o + "]}";
}

// Brings the panels up to date: a changed set of panels is announced, each
// panel's changed regions go to every page (while the pages keep up).
void update_panels() {
    std::vector<panel_t> found = find_panels();
    std::string sig;
    for (panel_t &p : found) {
        for (panel_t &old : w.panels) {
            if (old.slot == p.slot && old.kind == p.kind) {
                p.frame = std::move(old.frame);
                p.have = old.have;
            }
        }
        sim_web_frame_t now;
        if (!render(p, &now)) {
            continue;
        }
        sig += std::to_string(p.slot) + ":" + p.kind + ":" + std::to_string(now.width) + "x" +
               std::to_string(now.height) + ";";
        if (!p.have) {
            p.frame = std::move(now);
            continue;
        }
        std::string msg;
        if (w.t->backlog() < FRAME_BACKLOG && sim_web_display_changes((uint16_t)p.slot, p.frame, now, &msg)) {
            send_binary(0, msg);
            p.frame = std::move(now);
        }
    }
    w.panels = std::move(found);
    if (sig != w.panels_sig) {
        w.panels_sig = sig;
        send_text(0, panels_json());
    }
    for (panel_t &p : w.panels) {
        if (!p.have && p.frame.width > 0) {
            std::string msg;
            sim_web_display_whole((uint16_t)p.slot, p.frame, &msg);
            send_binary(0, msg);
            p.have = true;
        }
    }
}

std::string takes_json(std::string *sig) {
    sim_audio_tape_t *tape = sim_audio_bench_tape();
    std::string o = "{\"t\":\"takes\",\"list\":[";
    uint32_t n = tape != nullptr ? tape->takes.load(std::memory_order_acquire) : 0;
    *sig = std::to_string(n);
    for (uint32_t k = 0; k < n && k < SIM_TAPE_MAX_TAKES; k++) {
        const sim_audio_take_t &t = tape->take[k];
        uint32_t frame = t.channels * (t.bits / 8u);
        uint64_t frames = frame ? t.bytes.load() / frame : 0;
        char buf[160];
        snprintf(buf, sizeof buf, "%s{\"k\":%u,\"rate\":%u,\"bits\":%u,\"channels\":%u,\"frames\":%llu,\"underruns\":%u}",
                 k ? "," : "", k, t.rate, t.bits, t.channels, (unsigned long long)frames, t.underruns.load());
        o += buf;
        *sig += ":" + std::to_string(frames);
    }
    return o + "]}";
}

// New samples of the latest take for each page that listens.
void stream_audio() {
    sim_audio_tape_t *tape = sim_audio_bench_tape();
    if (tape == nullptr) {
        return;
    }
    uint32_t n = tape->takes.load(std::memory_order_acquire);
    if (n == 0 || n > SIM_TAPE_MAX_TAKES) {
        return;
    }
    uint32_t k = n - 1;
    const sim_audio_take_t &t = tape->take[k];
    uint32_t frame = t.channels * (t.bits / 8u);
    if (frame == 0) {
        return;
    }
    uint64_t bytes = t.bytes.load(std::memory_order_acquire);
    for (auto &kv : w.pages) {
        page_t &pg = kv.second;
        if (!pg.audio) {
            continue;
        }
        if (pg.take != k) {
            // A take that began since: from its start.
            pg.take = k;
            pg.offset = 0;
        }
        uint64_t avail = bytes > pg.offset ? (bytes - pg.offset) / frame * frame : 0;
        if (avail == 0) {
            continue;
        }
        if (avail > AUDIO_CHUNK) {
            avail = AUDIO_CHUNK / frame * frame;
        }
        std::string msg = "a";
        put32(&msg, k);
        put32(&msg, t.rate);
        msg.push_back((char)t.bits);
        msg.push_back((char)t.channels);
        msg.append(2, '\0');
        msg.append((const char *)sim_audio_tape_data(tape) + t.offset + pg.offset, avail);
        pg.offset += avail;
        send_binary(kv.first, msg);
    }
}

// Everything a page that just opened needs to show the board as it is.
void welcome(uint32_t conn) {
    send_text(conn, hello_json());
    if (!w.scrollback.empty()) {
        send_binary(conn, "c" + w.scrollback);
    }
    send_text(conn, state_json(sim_bench_powered()));
    if (w.pages.size() == 1) {
        // The first page: the timeline's past is not news.
        w.led_seen = sim_bench_link()->led_count.load();
    }
    send_text(conn, led_json(led_color(), false));
    send_text(conn, pins_json(true));
    std::vector<panel_t> found = find_panels();
    for (panel_t &p : found) {
        for (panel_t &old : w.panels) {
            if (old.slot == p.slot && old.kind == p.kind && old.have) {
                p.frame = old.frame;
                p.have = true;
            }
        }
        if (!p.have) {
            render(p, &p.frame);
        }
    }
    w.panels = found;
    std::string sig;
    for (panel_t &p : w.panels) {
        sig += std::to_string(p.slot) + ":" + p.kind + ":" + std::to_string(p.frame.width) + "x" +
               std::to_string(p.frame.height) + ";";
    }
    // A set of panels the other pages have not heard of goes to them too.
    send_text(sig == w.panels_sig ? conn : 0, panels_json());
    w.panels_sig = sig;
    for (panel_t &p : w.panels) {
        if (p.frame.width > 0) {
            std::string msg;
            sim_web_display_whole((uint16_t)p.slot, p.frame, &msg);
            if (p.have) {
                send_binary(conn, msg);
            } else {
                send_binary(0, msg);  // the others have not seen it either
                p.have = true;
            }
        }
    }
    std::string takes = takes_json(&sig);
    if (sig == w.takes_sig) {
        send_text(conn, takes);
    } else {
        send_text(0, takes);
        w.takes_sig = sig;
        w.takes_sent_ms = now_ms();
    }
}

// Releases of buttons held long enough, then the pages' view of the board.
void tick(void *) {
    uint64_t v;
    ssize_t r = read(w.timer_fd, &v, sizeof v);
    (void)r;
    uint64_t now = now_ms();
    for (size_t i = 0; i < w.releases.size();) {
        if (w.releases[i].due_ms <= now) {
            std::string ignored;
            sim_bench_run(w.releases[i].line, &ignored);
            w.releases.erase(w.releases.begin() + (long)i);
        } else {
            i++;
        }
    }
    if (w.pages.empty()) {
        return;
    }
    bool powered = sim_bench_powered();
    uint32_t boots = sim_bench_link()->boots;
    if (powered != w.powered || boots != w.boots) {
        w.powered = powered;
        w.boots = boots;
        send_text(0, state_json(powered));
    }
    uint32_t led = led_color();
    if (led != w.led || sim_bench_link()->led_count.load() != w.led_seen) {
        w.led = led;
        send_text(0, led_json(led, true));
    }
    std::string pins = pins_json(false);
    if (!pins.empty()) {
        send_text(0, pins);
    }
    update_panels();
    std::string sig;
    std::string takes = takes_json(&sig);
    if (sig != w.takes_sig && (sig.substr(0, sig.find(':')) != w.takes_sig.substr(0, w.takes_sig.find(':')) ||
                               now - w.takes_sent_ms >= TAKES_EVERY_MS)) {
        w.takes_sig = sig;
        w.takes_sent_ms = now;
        send_text(0, takes);
    }
    stream_audio();
}

// ---- What the pages ask for -----------------------------------------------------------

// Runs a bench command for a page and answers it.
void run_for(uint32_t conn, uint32_t id, const std::string &line) {
    std::string body;
    bool ok = sim_bench_run(line, &body);
    reply(conn, id, ok, body);
}

// A button down now, or let go once it has been held MIN_HOLD_MS: a click
// is always long enough for the firmware to see it.
void press_or_release(uint32_t conn, uint32_t id, const std::string &key, bool down, const std::string &line) {
    if (down) {
        w.pressed[key] = now_ms();
        run_for(conn, id, line);
        return;
    }
    auto it = w.pressed.find(key);
    uint64_t due = it != w.pressed.end() ? it->second + MIN_HOLD_MS : 0;
    if (it != w.pressed.end()) {
        w.pressed.erase(it);
    }
    if (due <= now_ms()) {
        run_for(conn, id, line);
        return;
    }
    w.releases.push_back({due, line});
    reply(conn, id, true, "");
}

void drive_request(uint32_t conn, uint32_t id, const std::string &verb, const std::vector<std::string> &args) {
    std::string text, path, why;
    if (verb != "sync" && (args.size() != 1 || !sim_percent_decode(args[0], &text) || !sim_web_drive_path(text, &path, &why))) {
        reply(conn, id, false, why.empty() ? "usage: " + verb + " PATH" : why);
        return;
    }
    if (verb == "sync") {
        run_for(conn, id, "drive sync");
        return;
    }
    std::string body;
    bool ok = sim_bench_run("drive " + verb + " " + sim_percent_encode(path), &body);
    if (!ok) {
        reply(conn, id, false, body);
    } else if (verb == "ls") {
        reply(conn, id, true, "", sim_web_entries_json(body));
    } else if (verb == "cat") {
        std::string data;
        if (!sim_base64_decode(body, &data)) {
            reply(conn, id, false, "the drive's answer was not readable");
            return;
        }
        std::string msg = "f";
        put32(&msg, id);
        send_binary(conn, msg + data);
        reply(conn, id, true, "");
    } else {
        reply(conn, id, true, "");
    }
}

// Saves a file the page sent, through the USB host as a computer would,
// and has the host write it back at once (as an editor that syncs).
void put_file(uint32_t conn, const uint8_t *data, size_t size) {
    if (size < 5) {
        return;
    }
    uint32_t id = get32(data);
    const uint8_t *p = data + 4, *end = data + size;
    const uint8_t *nul = (const uint8_t *)memchr(p, 0, (size_t)(end - p));
    if (nul == nullptr) {
        reply(conn, id, false, "no path");
        return;
    }
    std::string path, why;
    if (!sim_web_drive_path(std::string((const char *)p, (size_t)(nul - p)), &path, &why) || path == "/") {
        reply(conn, id, false, why.empty() ? "a file needs a name" : why);
        return;
    }
    std::string body;
    std::string content((const char *)nul + 1, (size_t)(end - nul - 1));
    if (!sim_bench_run("drive put " + sim_percent_encode(path) + " " + sim_base64_encode(content), &body) ||
        !sim_bench_run("drive sync", &body)) {
        reply(conn, id, false, body);
        return;
    }
    reply(conn, id, true, "");
}

bool parse_int(const std::string &s, long lo, long hi, long *out) {
    char *end;
    errno = 0;
    long v = strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != 0 || errno != 0 || v < lo || v > hi) {
        return false;
    }
    *out = v;
    return true;
}

void request(uint32_t conn, const std::string &text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(' ', i);
        if (j == std::string::npos) {
            j = text.size();
        }
        if (j > i) {
            words.push_back(text.substr(i, j - i));
        }
        i = j + 1;
    }
    long id_value;
    if (words.size() < 2 || !parse_int(words[0], 0, 0x7fffffff, &id_value)) {
        return;
    }
    uint32_t id = (uint32_t)id_value;
    const std::string &verb = words[1];
    std::vector<std::string> args(words.begin() + 2, words.end());
    auto is = [&](size_t n) { return args.size() == n; };
    auto one_of = [](const std::string &s, std::initializer_list<const char *> set) {
        for (const char *x : set) {
            if (s == x) {
                return true;
            }
        }
        return false;
    };
    if (verb == "power" && is(1) && one_of(args[0], {"on", "off", "cycle"})) {
        run_for(conn, id, "power " + args[0]);
    } else if (verb == "reset" && is(0)) {
        run_for(conn, id, "reset");
    } else if (verb == "boot" && is(1) && one_of(args[0], {"press", "release"})) {
        press_or_release(conn, id, "boot", args[0] == "press", "boot " + args[0]);
    } else if (verb == "pin" && is(2) && board_pin(args[0]) &&
               one_of(args[1], {"low", "high", "float", "pull-up", "pull-down"})) {
        run_for(conn, id, "pin " + args[0] + " " + args[1]);
    } else if (verb == "button" && is(2) && board_pin(args[0]) && one_of(args[1], {"press", "release"})) {
        press_or_release(conn, id, "pin " + args[0], args[1] == "press", "button " + args[0] + " " + args[1]);
    } else if (verb == "encoder" && is(3) && board_pin(args[0]) && board_pin(args[1]) && args[0] != args[1]) {
        long n;
        if (!parse_int(args[2], -64, 64, &n) || n == 0) {
            reply(conn, id, false, "an encoder turns -64 to 64 detents at a time");
            return;
        }
        run_for(conn, id, "encoder " + args[0] + " " + args[1] + " turn " + std::to_string(n));
    } else if (one_of(verb, {"ls", "cat", "rm", "rmdir", "mkdir", "sync"})) {
        drive_request(conn, id, verb, args);
    } else if (verb == "attach" && is(1) && args[0] == "oled") {
        // Parts a beginner may wire from the page: one of each display.
        run_for(conn, id, "i2c add 0x3C oled");
    } else if (verb == "attach" && is(1) && args[0] == "tft") {
        if (w.board != "test") {
            reply(conn, id, false, "the TFT needs the test board's SPI bus (velorin --board test)");
            return;
        }
        run_for(conn, id, "spi add D10 tft");
    } else if (verb == "audio" && is(1) && one_of(args[0], {"on", "off"})) {
        page_t &pg = w.pages[conn];
        pg.audio = args[0] == "on";
        // Listening starts now: what already played is in the takes' list.
        sim_audio_tape_t *tape = sim_audio_bench_tape();
        uint32_t n = tape != nullptr ? tape->takes.load() : 0;
        pg.take = n > 0 ? n - 1 : UINT32_MAX;
        pg.offset = n > 0 && n <= SIM_TAPE_MAX_TAKES ? tape->take[n - 1].bytes.load() : 0;
        reply(conn, id, true, "");
    } else if (verb == "wav" && is(1)) {
        long k;
        std::string wav, why;
        sim_audio_tape_t *tape = sim_audio_bench_tape();
        if (tape == nullptr || !parse_int(args[0], 0, SIM_TAPE_MAX_TAKES - 1, &k) ||
            !sim_audio_tape_wav(tape, (uint32_t)k, &wav, &why)) {
            reply(conn, id, false, why.empty() ? "no such take" : why);
            return;
        }
        std::string msg = "f";
        put32(&msg, id);
        send_binary(conn, msg + wav);
        reply(conn, id, true, "");
    } else {
        reply(conn, id, false, "not understood: " + verb);
    }
}

void events(void *) {
    sim_web_event_t e;
    while (w.t->take(&e)) {
        switch (e.kind) {
            case SIM_WEB_OPEN:
                w.pages[e.conn] = page_t();
                welcome(e.conn);
                break;
            case SIM_WEB_CLOSE:
                w.pages.erase(e.conn);
                break;
            case SIM_WEB_TEXT:
                if (w.pages.count(e.conn)) {
                    request(e.conn, std::string((const char *)e.data, e.size));
                }
                break;
            case SIM_WEB_BINARY:
                if (e.size == 0 || !w.pages.count(e.conn)) {
                    break;
                }
                if (e.data[0] == 'c') {
                    sim_bench_type(e.data + 1, e.size - 1);
                } else if (e.data[0] == 'p') {
                    put_file(e.conn, e.data + 1, e.size - 1);
                }
                break;
            default:
                break;
        }
    }
}

// Every piece of console output: kept for pages that open later, and sent
// to those open now.
void console(const char *data, size_t len) {
    w.scrollback.append(data, len);
    if (w.scrollback.size() > SCROLLBACK + SCROLLBACK / 4) {
        w.scrollback.erase(0, w.scrollback.size() - SCROLLBACK);
        // Start at a line, not inside an escape sequence.
        size_t nl = w.scrollback.find('\n');
        w.scrollback.erase(0, nl == std::string::npos ? 0 : nl + 1);
    }
    if (!w.pages.empty()) {
        std::string msg = "c";
        msg.append(data, len);
        send_binary(0, msg);
    }
}

// The transport module, beside the velorin binary.
bool load_transport() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        fprintf(stderr, "velorin: --web: cannot find this program's own file\n");
        return false;
    }
    exe[n] = 0;
    std::string path(exe);
    path = path.substr(0, path.rfind('/') + 1) + "velorin-web.so";
    w.module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (w.module == nullptr) {
        fprintf(stderr, "velorin: --web needs %s (built beside velorin): %s\n", path.c_str(), dlerror());
        return false;
    }
    auto get = (const sim_web_transport_t *(*)())dlsym(w.module, SIM_WEB_TRANSPORT_SYMBOL);
    w.t = get != nullptr ? get() : nullptr;
    if (w.t == nullptr || w.t->version != SIM_WEB_TRANSPORT_VERSION) {
        fprintf(stderr, "velorin: %s is not this velorin's web module\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool sim_web_start(const sim_bench_options_t &opt) {
    if (!load_transport()) {
        return false;
    }
    // The token: 128 bits from the system's cryptographic source.
    uint8_t raw[16];
    if (getrandom(raw, sizeof raw, 0) != (ssize_t)sizeof raw) {
        fprintf(stderr, "velorin: --web: no random source: %s\n", strerror(errno));
        return false;
    }
    std::string token;
    for (uint8_t b : raw) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", b);
        token += hex;
    }
    char error[256];
    int port = w.t->start(opt.web_port, token.c_str(), error, sizeof error);
    if (port < 0) {
        fprintf(stderr, "velorin: --web: %s\n", error);
        w.t = nullptr;
        return false;
    }
    w.board = opt.board_variant == 1 ? "test" : "evk";
    collect_pins();
    w.timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec every = {{0, TICK_MS * 1000000}, {0, TICK_MS * 1000000}};
    if (w.timer_fd < 0 || timerfd_settime(w.timer_fd, 0, &every, nullptr) != 0) {
        fprintf(stderr, "velorin: --web: timer: %s\n", strerror(errno));
        return false;
    }
    sim_bench_watch_fd(w.t->events_fd(), events, nullptr);
    sim_bench_watch_fd(w.timer_fd, tick, nullptr);
    sim_bench_console_tap(console);
    printf("velorin: the board's page is at http://127.0.0.1:%d/%s/\n", port, token.c_str());
    fflush(stdout);
    return true;
}

void sim_web_stop() {
    if (w.t != nullptr) {
        w.t->stop();
        w.t = nullptr;
    }
}
