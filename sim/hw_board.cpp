// The board process's side of the hardware region: pin resolution and edge
// interrupts, the device-event clock, the transcript, the parts' models and
// the bench's commands that run on the board's clock.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <vector>

#include "genhdr/board_pins_sim.generated.h"
#include "sim/board.h"
#include "sim/cpu.h"
#include "sim/hw_shared.h"
#include "sim/hw_board.h"

namespace {

// Joins the simulated chip's pins and timers to a memory region shared with the bench. Pin
// settings from the firmware and drives from the region meet in resolve(), which publishes the
// level and queues an edge; gpio_isr() later hands that edge to the handler and the watchers.
// Timed work sits in one sorted event list that device_isr() runs, and bench commands enter the
// same list. sim_hw_board_start() has to run first, because sim_hw_board_poll() does nothing
// before it; after that, polling picks up what the bench changed in drives, parts and commands.
bool g_started;

// ---- Pins ---------------------------------------------------------------------

constexpr unsigned MAX_WATCHERS = 64;
// Head and tail count on without being reduced, and the index is taken modulo this size. A power
// of two keeps the slots in sequence when the unsigned counters wrap.
constexpr unsigned EDGE_QUEUE = 1024;

struct watcher_t {
    uint16_t pin;
    sim_pin_edge_fn fn;
    void *arg;
};

struct edge_t {
    uint16_t pin;
    uint8_t level;
    uint64_t t_ns;
};

sim_gpio_config_t g_config[SIM_HW_PIN_COUNT];
// The effective drive resolve() last used for a pin. Polling compares the region's drive with it
// to find pins that need settling again.
uint8_t g_seen_drive[SIM_HW_PIN_COUNT];
uint8_t g_level[SIM_HW_PIN_COUNT];
// Set while two strong drivers fight over the pin, so one conflict gives one "short" line in the
// transcript however often the pin is resolved.
bool g_shorted[SIM_HW_PIN_COUNT];
uint32_t g_seen_boot_button;
watcher_t g_watchers[MAX_WATCHERS];
unsigned g_watcher_count;
sim_pin_edge_fn g_irq_fn;
void *g_irq_arg;
edge_t g_edges[EDGE_QUEUE];
unsigned g_edge_head, g_edge_tail;

// The BOOT button is a switch from the user button's pin to ground; the
// link's button word (the bench's `boot` command) closes it too.
unsigned boot_pin() {
    // -2 means not looked up yet. It differs from the -1 that sim_pin_lookup() returns for an
    // unknown name, so the lookup runs once whatever its result.
    static int pin = -2;
    if (pin == -2) {
        pin = sim_pin_lookup("PGPIO13_00");
    }
    return (unsigned)pin;
}

// A closed BOOT switch overrides whatever the bench drives on that pin; every other pin simply
// shows the drive stored in the region.
uint8_t effective_drive(unsigned pin) {
    uint8_t d = sim_hw_region->drive[pin].load(std::memory_order_relaxed);
    if (pin == boot_pin() && sim_link()->boot_button.load(std::memory_order_relaxed) != 0) {
        d = SIM_DRIVE_LOW;
    }
    return d;
}

// Packs the settings into one byte for the region: an open-drain output with value 1 and no pulls
// gives 1 + 2 + 16 = 19.
uint8_t config_code(const sim_gpio_config_t &c) {
    return (uint8_t)((c.output ? 1 : 0) | (c.open_drain ? 2 : 0) | (c.pull_up ? 4 : 0) | (c.pull_down ? 8 : 0) |
                     (c.value ? 16 : 0));
}

// Settles one pin from all its drivers and queues the edge if it changed.
void resolve(unsigned pin) {
    const sim_gpio_config_t &c = g_config[pin];
    uint8_t d = effective_drive(pin);
    g_seen_drive[pin] = d;
    bool strong_low = (c.output && !c.value) || d == SIM_DRIVE_LOW;
    bool strong_high = (c.output && !c.open_drain && c.value) || d == SIM_DRIVE_HIGH;
    uint8_t level = g_level[pin];
    if (strong_low && strong_high) {
        if (!g_shorted[pin]) {
            g_shorted[pin] = true;
            sim_hw_log("short %s", sim_pin_name(pin));
        }
        level = 0;
    } else {
        g_shorted[pin] = false;
        if (strong_low) {
            level = 0;
        } else if (strong_high) {
            level = 1;
        } else {
            bool up = c.pull_up || d == SIM_DRIVE_PULL_UP;
            bool down = c.pull_down || d == SIM_DRIVE_PULL_DOWN;
            // With no pull, or with both directions pulling, the pin keeps its previous level, as
            // a floating wire holding its charge.
            if (up != down) {
                level = up ? 1 : 0;
            }
        }
    }
    // Published before the early return below, because the configuration can change while the
    // level stays the same.
    sim_hw_region->level[pin].store(level, std::memory_order_relaxed);
    sim_hw_region->config[pin].store(config_code(c), std::memory_order_relaxed);
    if (level == g_level[pin]) {
        return;
    }
    g_level[pin] = level;
    uint64_t now = sim_clock_ns();
    sim_hw_log("pin %s %u", sim_pin_name(pin), level);
    // The difference of the counters is the number of waiting edges, also after they wrap. With
    // the queue full the edge is not stored, though the new level has already been recorded and
    // published.
    if (g_edge_head - g_edge_tail < EDGE_QUEUE) {
        g_edges[g_edge_head % EDGE_QUEUE] = {(uint16_t)pin, level, now};
        g_edge_head++;
    }
    sim_irq_pend(SIM_IRQ_GPIO);
}

// The GPIO line: every queued edge goes to the controller's handler and to
// the models following that wire.
void gpio_isr(void *) {
    while (g_edge_tail != g_edge_head) {
        // The edge is copied and its slot released before any handler runs. Handlers may change
        // pins and queue more edges, and this same loop then delivers those.
        edge_t e = g_edges[g_edge_tail % EDGE_QUEUE];
        g_edge_tail++;
        if (g_irq_fn != nullptr) {
            g_irq_fn(g_irq_arg, e.pin, e.level, e.t_ns);
        }
        for (unsigned i = 0; i < g_watcher_count; i++) {
            if (g_watchers[i].pin == e.pin) {
                g_watchers[i].fn(g_watchers[i].arg, e.pin, e.level, e.t_ns);
            }
        }
    }
}

// ---- Device events ------------------------------------------------------------------

sim_hw_event_t *g_events;

void arm_device_timer() {
    // The list is sorted, so its first entry is the next deadline. UINT64_MAX stands for no
    // deadline when the list is empty.
    sim_device_timer_set(g_events != nullptr ? g_events->t_ns : UINT64_MAX);
}

// Events that fell due while the board was held up (a busy host) run one
// after another, but an edge one of them made reaches the GPIO handler
// before the next runs, as it would have in time: a handler that reads the
// pins (an encoder's) then sees each level, not only the last.
void device_isr(void *) {
    for (;;) {
        // The head is read anew on every pass, since an event's function may schedule or cancel
        // others.
        sim_hw_event_t *e = g_events;
        if (e == nullptr || e->t_ns > sim_clock_ns()) {
            break;
        }
        if (g_edge_tail != g_edge_head) {
            // Leaves without arming the timer: the pended interrupt brings control back here for
            // the events still due.
            sim_irq_pend(SIM_IRQ_DEVICE);  // after the GPIO line, a lower one
            return;
        }
        // The event is unlinked and marked idle before its function runs, and is not touched
        // afterwards. The function may therefore schedule it again or free the memory it lives in,
        // as run_command_event() does.
        g_events = e->next;
        e->queued = false;
        e->next = nullptr;
        e->fn(e, e->arg);
    }
    arm_device_timer();
}

// ---- Parts ----------------------------------------------------------------------------

struct built_part_t {
    bool built;
    void *state;
};
// What this process has built for each part slot of the region, by the same index. The state
// pointers are ordinary heap memory and mean nothing to the bench process.
built_part_t g_built[SIM_HW_PARTS];
// Starts at a value unlike a fresh region's zero count, so the first build_parts() call scans the
// slots even if no part was ever added.
uint32_t g_seen_parts_gen = UINT32_MAX;
const sim_hw_model_t *g_models;

void build_parts() {
    uint32_t gen = sim_hw_region->parts_gen.load(std::memory_order_acquire);
    if (gen == g_seen_parts_gen) {
        return;
    }
    g_seen_parts_gen = gen;
    for (unsigned i = 0; i < SIM_HW_PARTS; i++) {
        sim_hw_part_t *p = &sim_hw_region->parts[i];
        // The acquire pairs with the release store in sim_hw_add_part(): a slot seen as taken has
        // its kind, pins and parameters filled in.
        uint32_t cls = p->state.load(std::memory_order_acquire);
        if (cls == SIM_PART_FREE) {
            if (g_built[i].built) {
                // Removal changes the slot's state but leaves its class, bus and address, which
                // this call needs to find the entry. The I2C entry points at the state freed
                // below, so it goes first.
                sim_hw_bus_forget(p);
                g_built[i].built = false;
                // The slot may next hold a part of another kind.
                free(g_built[i].state);
                g_built[i].state = nullptr;
            }
            continue;
        }
        if (g_built[i].built) {
            continue;
        }
        // Set before the model is looked up or built, so a part that fails is logged once and not
        // tried again at the next change of the part list.
        g_built[i].built = true;
        const sim_hw_model_t *m = sim_hw_find_model(p->kind);
        if (m == nullptr) {
            sim_hw_log("part %s: no such model", p->kind);
            continue;
        }
        if (!m->factory(p)) {
            sim_hw_log("part %s: not built", p->kind);
        }
    }
}

// ---- Commands on the board's clock ---------------------------------------------------------

struct timed_cmd_t {
    sim_hw_event_t event;
    char line[SIM_HW_CMD_SIZE];
};

// Runs when the command's time comes. Nobody is waiting for a reply by then, so a failure goes to
// the transcript.
void run_command_event(sim_hw_event_t *e, void *arg) {
    timed_cmd_t *c = (timed_cmd_t *)arg;
    char reply[128];
    if (!sim_hw_board_command(c->line, reply, sizeof reply)) {
        sim_hw_log("command failed: %s: %s", c->line, reply);
    }
    free(c);
}

bool take_commands() {
    bool any = false;
    uint32_t head = sim_hw_region->cmd_head.load(std::memory_order_acquire);
    uint32_t tail = sim_hw_region->cmd_tail.load(std::memory_order_relaxed);
    while (tail != head) {
        timed_cmd_t *c = (timed_cmd_t *)calloc(1, sizeof(timed_cmd_t));
        // The line is copied out before the tail moves on, because the bench may refill the slot
        // as soon as it sees the new tail.
        memcpy(c->line, sim_hw_region->cmds[tail % SIM_HW_CMDS], SIM_HW_CMD_SIZE);
        c->line[SIM_HW_CMD_SIZE - 1] = 0;
        tail++;
        sim_hw_region->cmd_tail.store(tail, std::memory_order_release);
        // "at TIME rest": on the board's clock, counted from its start.
        uint64_t when = sim_clock_ns();
        if (strncmp(c->line, "at ", 3) == 0) {
            char *end;
            double v = strtod(c->line + 3, &end);
            // A number without a unit counts as seconds. "at 5ms pin X low" gives 5 * 1e6 =
            // 5000000 ns and leaves "pin X low" as the command.
            double scale = 1e9;
            if (strncmp(end, "ns", 2) == 0) {
                scale = 1, end += 2;
            } else if (strncmp(end, "us", 2) == 0) {
                scale = 1e3, end += 2;
            } else if (strncmp(end, "ms", 2) == 0) {
                scale = 1e6, end += 2;
            } else if (*end == 's') {
                end += 1;
            }
            // If the time is negative or no space follows it, the line keeps its "at" and runs
            // now; sim_hw_board_command() then rejects it and the failure is logged.
            if (v >= 0 && *end == ' ') {
                when = (uint64_t)(v * scale);
                memmove(c->line, end + 1, strlen(end + 1) + 1);
            }
        }
        sim_hw_at(&c->event, when, run_command_event, c);
        any = true;
        head = sim_hw_region->cmd_head.load(std::memory_order_acquire);
    }
    return any;
}

}  // namespace

// ---- Region --------------------------------------------------------------------------------------

bool sim_hw_board_attach(int fd) {
    // The mapping must be in place before anything calls sim_hw_shared(), which would otherwise
    // create a private region that the bench cannot see.
    void *p = mmap(nullptr, sizeof(sim_hw_shared_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        return false;
    }
    sim_hw_shared_t *hw = (sim_hw_shared_t *)p;
    if (hw->magic != SIM_HW_MAGIC || hw->version != SIM_HW_VERSION) {
        munmap(p, sizeof(sim_hw_shared_t));
        return false;
    }
    // Set after the magic and version match, so a failed attach leaves the pointer as it was.
    sim_hw_region = hw;
    return true;
}

unsigned sim_hw_board_variant() {
    return sim_hw_shared()->variant;
}

void sim_hw_board_start() {
    if (g_started) {
        return;
    }
    g_started = true;
    // Called for its side effect: it makes sure a region exists, since resolve() and build_parts()
    // use the pointer directly.
    sim_hw_shared();
    sim_irq_connect(SIM_IRQ_GPIO, gpio_isr, nullptr);
    sim_irq_connect(SIM_IRQ_DEVICE, device_isr, nullptr);
    // Pins come out of reset as inputs without pulls; a wire nothing drives
    // starts low.
    for (unsigned pin = 0; pin < SIM_HW_PIN_COUNT; pin++) {
        g_level[pin] = 0;
        resolve(pin);
    }
    // Drops the edges still queued from settling, so that starting levels are not reported as
    // changes. Parts are built after this and watch from settled pins.
    g_edge_tail = g_edge_head;
    g_seen_boot_button = sim_link()->boot_button.load();
    build_parts();
    take_commands();
}

bool sim_hw_board_poll() {
    if (!g_started) {
        return false;
    }
    uint32_t boot = sim_link()->boot_button.load(std::memory_order_relaxed);
    if (boot != g_seen_boot_button) {
        g_seen_boot_button = boot;
        resolve(boot_pin());
    }
    for (unsigned pin = 0; pin < SIM_HW_PIN_COUNT; pin++) {
        // The BOOT pin is left out because its remembered drive includes the button. While the
        // button is held that differs from the region's value, and the pin would be resolved again
        // on each poll.
        if (sim_hw_region->drive[pin].load(std::memory_order_relaxed) != g_seen_drive[pin] && pin != boot_pin()) {
            resolve(pin);
        }
    }
    build_parts();
    // Scheduled device work counts as a wake-up: the core's idle wait must
    // look at the device timer again.
    bool scheduled = take_commands();
    // The UART call stands first so that it runs even when commands were already taken; the other
    // way round, || would skip it.
    scheduled = sim_hw_uart_poll() || scheduled;
    return scheduled || g_edge_head != g_edge_tail;
}

// ---- Pins ------------------------------------------------------------------------------------------

const char *sim_pin_name(unsigned pin) {
    // Names built here are kept for the life of the process, so callers may hold the returned
    // pointer. Pin 35 becomes label 1 and number 03.
    static char names[SIM_HW_PIN_COUNT][16];
    if (pin >= SIM_HW_PIN_COUNT) {
        return "?";
    }
    unsigned v = sim_hw_shared()->variant;
    if (v < SIM_BOARD_VARIANT_COUNT) {
        for (unsigned i = 0; i < SIM_BOARD_NAME_COUNT[v]; i++) {
            if (SIM_BOARD_NAMES[v][i].pin == pin) {
                return SIM_BOARD_NAMES[v][i].name;
            }
        }
    }
    if (names[pin][0] == 0) {
        snprintf(names[pin], sizeof names[pin], "P%s_%02u", SIM_GPIO_LABELS[pin / 32], pin % 32);
    }
    return names[pin];
}

int sim_pin_lookup(const char *name) {
    unsigned v = sim_hw_shared()->variant;
    if (v < SIM_BOARD_VARIANT_COUNT) {
        for (unsigned i = 0; i < SIM_BOARD_NAME_COUNT[v]; i++) {
            if (strcmp(SIM_BOARD_NAMES[v][i].name, name) == 0) {
                return SIM_BOARD_NAMES[v][i].pin;
            }
        }
    }
    // Board names were tried first, in full. What remains is label, underscore and two digits,
    // with or without a leading P. The underscore must follow the label directly, so a label that
    // begins a longer one does not match it. Label index 2 with number 05 gives 2 * 32 + 5 = 69;
    // numbers from 32 up give -1.
    const char *n = name[0] == 'P' ? name + 1 : name;
    for (unsigned c = 0; c < 15; c++) {
        size_t len = strlen(SIM_GPIO_LABELS[c]);
        if (strncmp(n, SIM_GPIO_LABELS[c], len) == 0 && n[len] == '_' && n[len + 1] >= '0' && n[len + 1] <= '9' &&
            n[len + 2] >= '0' && n[len + 2] <= '9' && n[len + 3] == 0) {
            unsigned num = (unsigned)((n[len + 1] - '0') * 10 + (n[len + 2] - '0'));
            return num < 32 ? (int)(c * 32 + num) : -1;
        }
    }
    return -1;
}

int sim_pin_level(unsigned pin) {
    return pin < SIM_HW_PIN_COUNT ? g_level[pin] : 0;
}

void sim_pin_configure(unsigned pin, const sim_gpio_config_t *config) {
    if (pin >= SIM_HW_PIN_COUNT) {
        return;
    }
    g_config[pin] = *config;
    resolve(pin);
}

void sim_pin_set(unsigned pin, bool value) {
    if (pin >= SIM_HW_PIN_COUNT) {
        return;
    }
    g_config[pin].value = value;
    resolve(pin);
}

const sim_gpio_config_t *sim_pin_config(unsigned pin) {
    return &g_config[pin < SIM_HW_PIN_COUNT ? pin : 0];
}

void sim_pin_drive(unsigned pin, sim_drive_t drive) {
    if (pin >= SIM_HW_PIN_COUNT) {
        return;
    }
    sim_hw_shared()->drive[pin].store(drive, std::memory_order_relaxed);
    // Before the start the drive is just stored; sim_hw_board_start() settles every pin and picks
    // it up then.
    if (g_started) {
        resolve(pin);
    }
}

void sim_pin_set_irq_handler(sim_pin_edge_fn fn, void *arg) {
    g_irq_fn = fn;
    g_irq_arg = arg;
}

// The watcher hears of later edges but is not told the present level. The 64 places are shared by
// all pins, and the result is false when they are used up.
bool sim_pin_watch(unsigned pin, sim_pin_edge_fn fn, void *arg) {
    if (g_watcher_count >= MAX_WATCHERS || pin >= SIM_HW_PIN_COUNT) {
        return false;
    }
    g_watchers[g_watcher_count++] = {(uint16_t)pin, fn, arg};
    return true;
}

// ---- Time ------------------------------------------------------------------------------------------

uint64_t sim_hw_now() {
    return sim_clock_ns();
}

// Links the caller's own event into the list, so the event must stay in place until it runs or is
// cancelled. Its queued flag is read before anything is written, so a new event has to start
// zeroed. One that is already queued moves to the new time.
void sim_hw_at(sim_hw_event_t *event, uint64_t t_ns, sim_hw_event_fn fn, void *arg) {
    unsigned key = sim_irq_lock();
    if (event->queued) {
        sim_hw_cancel(event);
    }
    event->t_ns = t_ns;
    event->fn = fn;
    event->arg = arg;
    event->queued = true;
    sim_hw_event_t **p = &g_events;
    // Passing over equal times keeps events in the order they were scheduled: with 10, 20 and 20
    // waiting, a new 20 goes last.
    while (*p != nullptr && (*p)->t_ns <= t_ns) {
        p = &(*p)->next;
    }
    event->next = *p;
    *p = event;
    arm_device_timer();
    sim_irq_unlock(key);
}

// Does no harm to an event that is not queued: the walk finds nothing and the list stays as it is.
void sim_hw_cancel(sim_hw_event_t *event) {
    unsigned key = sim_irq_lock();
    for (sim_hw_event_t **p = &g_events; *p != nullptr; p = &(*p)->next) {
        if (*p == event) {
            *p = event->next;
            break;
        }
    }
    event->queued = false;
    event->next = nullptr;
    arm_device_timer();
    sim_irq_unlock(key);
}

// ---- Transcript ---------------------------------------------------------------------------------------

void sim_hw_log(const char *fmt, ...) {
    sim_hw_shared_t *hw = sim_hw_shared();
    char line[512];
    int n = snprintf(line, sizeof line, "%u %llu ", sim_link()->boots, (unsigned long long)sim_clock_ns());
    va_list ap;
    va_start(ap, fmt);
    // One byte is held back for the newline. A long message is cut so that prefix and text take at
    // most 510 characters, and the newline then replaces the terminator.
    int m = vsnprintf(line + n, sizeof line - (size_t)n - 1, fmt, ap);
    va_end(ap);
    if (m < 0) {
        return;
    }
    size_t len = strlen(line);
    line[len++] = '\n';
    uint32_t head = hw->log_head.load(std::memory_order_relaxed);
    for (size_t i = 0; i < len; i++) {
        hw->log[(head + i) % SIM_HW_LOG_SIZE] = line[i];
    }
    // The head moves after the text is in the ring, so a reader that loads it with acquire finds
    // the whole line. It counts bytes without being reduced to the ring's size.
    hw->log_head.store(head + (uint32_t)len, std::memory_order_release);
}

// ---- Parts ------------------------------------------------------------------------------------------------

const char *sim_hw_part_kind(const sim_hw_part_t *part) {
    return part->kind;
}

const char *sim_hw_part_params(const sim_hw_part_t *part) {
    return part->params;
}

unsigned sim_hw_part_bus(const sim_hw_part_t *part) {
    return part->bus;
}

unsigned sim_hw_part_address(const sim_hw_part_t *part) {
    return part->address;
}

unsigned sim_hw_part_pin(const sim_hw_part_t *part, unsigned i) {
    return i < 3 ? part->pins[i] : SIM_HW_NO_PIN;
}

// The first word starting with the key and "=" decides. Base 0 accepts decimal, octal and 0x
// forms. A value with a tail, such as "size=12k", gives the default, not 12.
long sim_hw_part_param(const sim_hw_part_t *part, const char *key, long dflt) {
    size_t klen = strlen(key);
    const char *p = part->params;
    while (*p != 0) {
        while (*p == ' ') {
            p++;
        }
        if (strncmp(p, key, klen) == 0 && p[klen] == '=') {
            char *end;
            long v = strtol(p + klen + 1, &end, 0);
            if (end != p + klen + 1 && (*end == 0 || *end == ' ')) {
                return v;
            }
            return dflt;
        }
        while (*p != 0 && *p != ' ') {
            p++;
        }
    }
    return dflt;
}

bool sim_hw_part_param_text(const sim_hw_part_t *part, const char *key, char *out, size_t size) {
    size_t klen = strlen(key);
    const char *p = part->params;
    while (*p != 0) {
        while (*p == ' ') {
            p++;
        }
        const char *end = p;
        while (*end != 0 && *end != ' ') {
            end++;
        }
        if (strncmp(p, key, klen) == 0 && p[klen] == '=') {
            size_t n = (size_t)(end - (p + klen + 1));
            // A value that does not fit with its terminator is refused, not cut: two characters
            // need a buffer of three.
            if (n + 1 > size) {
                return false;
            }
            memcpy(out, p + klen + 1, n);
            out[n] = 0;
            return true;
        }
        p = end;
    }
    return false;
}

int sim_hw_part_param_pin(const sim_hw_part_t *part, const char *key) {
    char name[32];
    return sim_hw_part_param_text(part, key, name, sizeof name) ? sim_pin_lookup(name) : -1;
}

// Hands out a block inside the region and records its offset, because each process may map the
// region at a different address. A later call for the same part returns the same block with its
// contents, which is how the EEPROM model finds its data again.
uint8_t *sim_hw_part_memory(sim_hw_part_t *part, size_t size) {
    sim_hw_shared_t *hw = sim_hw_shared();
    if (part->mem_size == 0) {
        uint32_t used = hw->mem_used.load();
        // Rounds up to a multiple of 8, so 13 bytes take 16 and the next block stays aligned.
        size_t aligned = (size + 7) & ~(size_t)7;
        do {
            if (aligned > SIM_HW_MEMORY - used) {
                return nullptr;
            }
        } while (!hw->mem_used.compare_exchange_weak(used, used + (uint32_t)aligned));
        memset(hw->memory + used, 0, aligned);
        part->mem_offset = used;
        part->mem_size = (uint32_t)size;
    }
    // The first call fixes the size; asking for more later gives null.
    return part->mem_size >= size ? hw->memory + part->mem_offset : nullptr;
}

// Zeroed memory private to this process, made at the first call and returned again by later ones,
// whatever size they ask for. build_parts() frees it when the part is removed, so models must not
// free it.
void *sim_hw_part_state(sim_hw_part_t *part, size_t size) {
    unsigned i = (unsigned)(part - sim_hw_shared()->parts);
    if (i >= SIM_HW_PARTS) {
        return nullptr;
    }
    if (g_built[i].state == nullptr) {
        g_built[i].state = calloc(1, size);
    }
    return g_built[i].state;
}

// Links the caller's object in at the front, so it must outlive the list, and of two models with
// the same kind the one registered last is found.
void sim_hw_register_model(sim_hw_model_t *model) {
    model->next = g_models;
    g_models = model;
}

const sim_hw_model_t *sim_hw_find_model(const char *kind) {
    for (const sim_hw_model_t *m = g_models; m != nullptr; m = m->next) {
        if (strcmp(m->kind, kind) == 0) {
            return m;
        }
    }
    return nullptr;
}
