// The bench's side of the board's wires and parts: the control commands
// (pins, buttons, encoders, I2C and SPI parts, the transcript, the UART),
// the `--bench` file of commands, the pseudo-terminal at the UART's far end
// and the `--transcript` file written at the end.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "sim/bench.h"
#include "sim/board.h"
#include "sim/hw_bench.h"
#include "sim/hw_board.h"
#include "sim/hw_regfile.h"
#include "sim/sdcard.h"

namespace {

// State of the pseudo-terminal, filled by open_pty. The bench keeps its own descriptor on the far
// end open in g_slave, because on Linux a master whose far end nobody holds open reports a hang-up
// instead of waiting for data.
int g_master = -1;
int g_slave = -1;
std::string g_pty_path;
// Stays empty unless sim_hw_bench_setup really made the link, so sim_hw_bench_finish removes no
// file that this run did not create.
std::string g_pty_link;
pthread_t g_pty_thread;
// True when the thread was started and has not been joined yet; sim_hw_bench_finish joins on this
// flag alone, since open_pty also succeeds without a thread.
bool g_pty_running;
std::atomic<bool> g_pty_stop;
int g_pty_wake = -1;  // an event that ends the pump's wait when it is to stop

// Base 0 lets the prefix choose the radix: "0x50" gives 80, "80" gives 80 and "010" gives 8. The
// text must be a number to its end, so "80x" and the empty string fail. "-1" wraps to the largest
// unsigned long and falls to the max test. *out is written on success alone.
bool parse_num(const std::string &s, unsigned long max, unsigned long *out) {
    char *end;
    // strtoul sets errno on overflow but does not clear it on success, so an old error would make
    // a good number fail.
    errno = 0;
    unsigned long v = strtoul(s.c_str(), &end, 0);
    if (s.empty() || *end != 0 || errno != 0 || v > max) {
        return false;
    }
    *out = v;
    return true;
}

// Rebuilds a line from words from..count-1 with one space between them, whatever spacing the user
// typed. With from at or past count the result is empty, which is how a part without parameters
// gets an empty string.
std::string join(const std::string *w, int from, int count) {
    std::string s;
    for (int i = from; i < count; i++) {
        s += (s.empty() ? "" : " ") + w[i];
    }
    return s;
}

// Commands that act on the board's clock go through the queue.
bool queue(const std::string &line, std::string *reply) {
    // True means queued, not carried out: what the board makes of the command does not come back
    // through reply. The doorbell follows the enqueue, so a board woken by it finds the line
    // already there.
    if (!sim_hw_queue_command(line.c_str())) {
        *reply = "the board's command queue is full (is it running?)";
        return false;
    }
    sim_bench_ring_doorbell();
    return true;
}

// The table follows the numbering of sim_drive_t. The byte comes from shared memory, so a value
// past the table prints as "?" rather than indexing outside it.
const char *drive_name(uint8_t d) {
    static const char *const names[] = {"none", "low", "high", "pull-up", "pull-down"};
    return d < 5 ? names[d] : "?";
}

// Config bits: 1 output, 2 open drain, 4 pull-up, 8 pull-down, 16 output value. So 17 prints
// "output high", 3 prints "open-drain low" and 4 prints "input pull-up". Config, drive and level
// are separate loads, so on a running board one line can mix neighbouring moments.
std::string pin_line(unsigned pin) {
    sim_hw_shared_t *hw = sim_hw_shared();
    uint8_t c = hw->config[pin].load();
    uint8_t drive = hw->drive[pin].load();
    // The BOOT button closes the user button's switch too.
    if (pin == (unsigned)sim_pin_lookup("PGPIO13_00") && sim_bench_link()->boot_button.load() != 0) {
        // Changes the printed text alone; the stored drive of the pin stays as it was.
        drive = SIM_DRIVE_LOW;
    }
    char buf[160];
    snprintf(buf, sizeof buf, "%s level %u drive %s firmware %s%s%s%s\n", sim_pin_name(pin), hw->level[pin].load(),
             drive_name(drive),
             (c & 1) ? ((c & 2) ? "open-drain" : "output") : "input", (c & 1) ? ((c & 16) ? " high" : " low") : "",
             (c & 4) ? " pull-up" : "", (c & 8) ? " pull-down" : "");
    return buf;
}

// Queries are answered here from shared memory, while a change is queued for the board, which
// resolves levels on its own clock. The drive word is passed on unchecked.
bool cmd_pin(const std::string *w, int n, std::string *reply) {
    sim_hw_shared_t *hw = sim_hw_shared();
    if (n == 1) {
        for (unsigned pin = 0; pin < SIM_HW_PIN_COUNT; pin++) {
            // Lists pins with something to tell; an unconfigured, undriven pin at level 0 is left
            // out of the 480.
            if (hw->config[pin].load() != 0 || hw->drive[pin].load() != 0 || hw->level[pin].load() != 0) {
                *reply += pin_line(pin);
            }
        }
        return true;
    }
    int pin = sim_pin_lookup(w[1].c_str());
    unsigned long index;
    // The index is tried after the names, so "pin 32" means the first pin of the second controller
    // (32 * 1 + 0) unless some pin bears that name. The highest index accepted is 479.
    if (pin < 0 && parse_num(w[1], SIM_HW_PIN_COUNT - 1, &index)) {
        pin = (int)index;
    }
    if (pin < 0 || n > 3) {
        *reply = "usage: pin [NAME [low|high|float|pull-up|pull-down]]";
        return false;
    }
    if (n == 2) {
        *reply = pin_line((unsigned)pin);
        return true;
    }
    // The name is looked up again from the number, so the queued line has the same form whether
    // the user gave a name or an index.
    return queue("pin " + std::string(sim_pin_name((unsigned)pin)) + " " + w[2], reply);
}

bool cmd_board(const std::string *w, int n, std::string *reply) {
    // Word 0 goes along because the board's side needs the command's name to tell a button from an
    // encoder. The arguments are not checked here.
    return queue(join(w, 0, n), reply);
}

// "at TIME COMMAND": runs COMMAND when the board's clock (since its start)
// reaches TIME (ns, us, ms or s).
bool cmd_at(const std::string *w, int n, std::string *reply) {
    // Three words are the least that hold a time and a command. Neither is parsed here; the line
    // is queued whole, with "at" in front.
    if (n < 3) {
        *reply = "usage: at TIME[ns|us|ms|s] COMMAND";
        return false;
    }
    return queue(join(w, 0, n), reply);
}

bool read_file(const std::string &path, std::string *out) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    char buf[4096];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, f)) > 0) {
        out->append(buf, k);
        // The limit is 1 MiB, tested after each chunk: a file of exactly that size passes. On
        // failure out may already hold part of the file, so callers must not use it then.
        if (out->size() > (1u << 20)) {
            fclose(f);
            return false;
        }
    }
    fclose(f);
    return true;
}

// Each form is tested by word count and keyword together, and an address above 0x7f (7 bits) fails
// its form, so a malformed command falls through to the usage text at the end. Parts go on bus 0.
bool cmd_i2c(const std::string *w, int n, std::string *reply) {
    sim_hw_shared_t *hw = sim_hw_shared();
    unsigned long addr;
    if (n == 2 && w[1] == "list") {
        for (unsigned i = 0; i < SIM_HW_PARTS; i++) {
            const sim_hw_part_t &p = hw->parts[i];
            if (p.state.load() == SIM_PART_I2C) {
                char buf[300];
                snprintf(buf, sizeof buf, "0x%02x %s %s\n", p.address, p.kind, p.params);
                *reply += buf;
            }
        }
        return true;
    }
    if (n == 3 && w[1] == "stuck" && (w[2] == "on" || w[2] == "off")) {
        hw->i2c_stuck[0].store(w[2] == "on");
        return true;
    }
    if (n >= 4 && w[1] == "add" && parse_num(w[2], 0x7f, &addr)) {
        std::string params = join(w, 4, n);
        std::string file;
        // With several file= words the last one wins. The word also stays in params, so `i2c list`
        // shows where the contents came from.
        for (int i = 4; i < n; i++) {
            if (w[i].compare(0, 5, "file=") == 0) {
                file = w[i].substr(5);
            }
        }
        // This kind is handled apart because its file is read and parsed in the bench. Parsing
        // comes before a slot is taken, so a bad file leaves no part behind.
        if (w[3] == "regfile") {
            std::string text;
            if (!file.empty() && !read_file(file, &text)) {
                *reply = "cannot read " + file;
                return false;
            }
            sim_regfile_t *rf = new sim_regfile_t;
            char err[128];
            if (!sim_regfile_parse(text.data(), text.size(), rf, err, sizeof err)) {
                *reply = (file.empty() ? std::string("regfile") : file) + ": " + err;
                delete rf;
                return false;
            }
            char buf[128];
            int slot = sim_hw_add_part(SIM_PART_I2C, "regfile", 0, addr, nullptr, params.c_str(), buf, sizeof buf);
            if (slot < 0) {
                *reply = buf;
                delete rf;
                return false;
            }
            // The parsed chip goes into the part's memory before the board
            // builds it (it waits for the next poll).
            uint8_t *mem = sim_hw_part_memory(&hw->parts[slot], sizeof(sim_regfile_t));
            // Without its contents the part would be half made, so the slot just taken is given
            // back before the error is returned.
            if (mem == nullptr) {
                sim_hw_remove_part(SIM_PART_I2C, 0, addr);
                *reply = "out of bench memory for parts";
                delete rf;
                return false;
            }
            // A byte copy followed by deleting the source works as long as sim_regfile_t holds its
            // data inline. A pointer or std::string member would dangle here, and would mean
            // nothing in the board process anyway.
            memcpy(mem, rf, sizeof *rf);
            delete rf;
            // Raised after the copy, so a reader that sees the new generation also sees the
            // finished contents. Moving it above the memcpy would let the part be built from
            // incomplete data.
            hw->parts_gen.fetch_add(1);
            sim_bench_ring_doorbell();
            return true;
        }
        // The kind is checked before a slot is taken, so a misspelt one is reported at the command
        // rather than at the board's next start.
        if (sim_hw_find_model(w[3].c_str()) == nullptr) {
            *reply = "no I2C part kind " + w[3];
            return false;
        }
        char buf[128];
        if (sim_hw_add_part(SIM_PART_I2C, w[3].c_str(), 0, addr, nullptr, params.c_str(), buf, sizeof buf) < 0) {
            *reply = buf;
            return false;
        }
        sim_bench_ring_doorbell();
        return true;
    }
    if (n == 3 && w[1] == "remove" && parse_num(w[2], 0x7f, &addr)) {
        if (!sim_hw_remove_part(SIM_PART_I2C, 0, addr)) {
            *reply = "nothing at that address";
            return false;
        }
        sim_bench_ring_doorbell();
        return true;
    }
    if (n >= 4 && w[1] == "set" && parse_num(w[2], 0x7f, &addr)) {
        for (unsigned i = 0; i < SIM_HW_PARTS; i++) {
            sim_hw_part_t &p = hw->parts[i];
            if (p.state.load() == SIM_PART_I2C && p.address == addr) {
                // Later keys win: the part reads the first match, so the new
                // ones go in front.
                std::string params = join(w, 3, n) + " " + p.params;
                // With "temp=20" stored, setting temp=25 gives "temp=25 temp=20". The old text
                // stays behind the new, so repeated sets lengthen it until this test refuses; the
                // stored parameters are then unchanged. The >= keeps room for the terminating
                // null.
                if (params.size() >= SIM_HW_PARAMS_SIZE) {
                    *reply = "parameters too long";
                    return false;
                }
                snprintf(p.params, sizeof p.params, "%s", params.c_str());
                return true;
            }
        }
        *reply = "nothing at that address";
        return false;
    }
    *reply = "usage: i2c list | add ADDR KIND [KEY=VALUE...] | remove ADDR | set ADDR KEY=VALUE... | stuck on|off";
    return false;
}

// Works as cmd_i2c does, but a part's address is the pin number of its chip select.
bool cmd_spi(const std::string *w, int n, std::string *reply) {
    sim_hw_shared_t *hw = sim_hw_shared();
    if (n == 2 && w[1] == "list") {
        for (unsigned i = 0; i < SIM_HW_PARTS; i++) {
            const sim_hw_part_t &p = hw->parts[i];
            if (p.state.load() == SIM_PART_SPI) {
                *reply += std::string(sim_pin_name(p.address)) + " " + p.kind + " " + p.params + "\n";
            }
        }
        return true;
    }
    // Looked up once for add and remove, and -1 when there is no third word, so both forms also
    // reject an unknown pin. Unlike `pin`, there is no fallback to a numeric index.
    int cs = n >= 3 ? sim_pin_lookup(w[2].c_str()) : -1;
    if (n >= 4 && w[1] == "add" && cs >= 0) {
        if (sim_hw_find_model(w[3].c_str()) == nullptr) {
            *reply = "no SPI part kind " + w[3];
            return false;
        }
        char buf[128];
        std::string params = join(w, 4, n);
        if (sim_hw_add_part(SIM_PART_SPI, w[3].c_str(), 0, (unsigned)cs, nullptr, params.c_str(), buf, sizeof buf) <
            0) {
            *reply = buf;
            return false;
        }
        sim_bench_ring_doorbell();
        return true;
    }
    if (n == 3 && w[1] == "remove" && cs >= 0) {
        if (!sim_hw_remove_part(SIM_PART_SPI, 0, (unsigned)cs)) {
            *reply = "nothing on that chip select";
            return false;
        }
        sim_bench_ring_doorbell();
        return true;
    }
    *reply = "usage: spi list | add CS_PIN KIND [KEY=VALUE...] | remove CS_PIN";
    return false;
}

std::string transcript_text(bool with_times, const std::vector<std::string> &filters) {
    sim_hw_shared_t *hw = sim_hw_shared();
    // head and base are running byte counts, reduced modulo the ring size at each access, so head
    // - base is the amount of text even after the 32-bit counters wrap. The acquire load keeps the
    // reads of log bytes from moving ahead of it.
    uint32_t head = hw->log_head.load(std::memory_order_acquire);
    uint32_t base = hw->log_base.load();
    // The writer has overtaken the base: if it is 100 bytes more than the ring size ahead, the
    // oldest 100 bytes are overwritten and reading starts 100 bytes later.
    if (head - base > SIM_HW_LOG_SIZE) {
        base = head - SIM_HW_LOG_SIZE;
    }
    std::string all;
    all.reserve(head - base);
    for (uint32_t i = base; i != head; i++) {
        all += hw->log[i % SIM_HW_LOG_SIZE];
    }
    // A wrapped ring starts in the middle of a line.
    size_t start = 0;
    // A base that was moved above means text was lost, so everything up to the first newline is
    // dropped. A base set by `transcript clear` is left alone.
    if (base != hw->log_base.load()) {
        size_t nl = all.find('\n');
        start = nl == std::string::npos ? all.size() : nl + 1;
    }
    std::string out;
    while (start < all.size()) {
        size_t nl = all.find('\n', start);
        // Text without its newline, such as a line still being written, is left out.
        if (nl == std::string::npos) {
            break;
        }
        std::string line = all.substr(start, nl - start);
        start = nl + 1;
        // "<start> <ns> <kind> ...": the filter matches the kind's start.
        size_t s1 = line.find(' ');
        // For "1 2500 uart x" the spaces are at 1 and 6, so the body is "uart x". A line with
        // fewer than two spaces is matched and printed whole.
        size_t s2 = s1 == std::string::npos ? s1 : line.find(' ', s1 + 1);
        std::string body = s2 == std::string::npos ? line : line.substr(s2 + 1);
        bool keep = filters.empty();
        for (const std::string &f : filters) {
            // Filters are alternatives, and each is a plain prefix: "i2" keeps lines of kind "i2c"
            // as well. No filters keeps all lines.
            keep = keep || body.compare(0, f.size(), f) == 0;
        }
        if (keep) {
            out += (with_times ? line : body) + "\n";
        }
    }
    return out;
}

bool cmd_transcript(const std::string *w, int n, std::string *reply) {
    if (n == 2 && w[1] == "clear") {
        sim_hw_shared_t *hw = sim_hw_shared();
        // Clearing moves the reading start up to the head and leaves the ring's bytes and the
        // writer's position alone, so the board can go on logging meanwhile. It needs "clear" as
        // the sole argument; beside other words it counts as a filter.
        hw->log_base.store(hw->log_head.load());
        return true;
    }
    bool times = true;
    std::vector<std::string> filters;
    for (int i = 1; i < n; i++) {
        if (w[i] == "--no-times") {
            times = false;
        } else {
            filters.push_back(w[i]);
        }
    }
    *reply = transcript_text(times, filters);
    return true;
}

bool cmd_uart(const std::string *w, int n, std::string *reply) {
    if (n == 3 && w[1] == "hold" && (w[2] == "on" || w[2] == "off")) {
        // Written straight to shared memory instead of the command queue, so it also works while
        // that queue is full; the doorbell tells the board to look.
        sim_hw_shared()->uart_hold.store(w[2] == "on");
        sim_bench_ring_doorbell();
        return true;
    }
    if (n != 1) {
        *reply = "usage: uart [hold on|off]";
        return false;
    }
    char buf[256];
    snprintf(buf, sizeof buf, "pty %s\nbaud %u\n", g_pty_path.empty() ? "none" : g_pty_path.c_str(),
             sim_hw_shared()->uart_baud.load());
    *reply = buf;
    return true;
}

// The pseudo-terminal's pump: bytes typed at its other end go to the board's
// UART, bytes the board sent come out there.
void *pty_pump(void *) {
    sim_hw_shared_t *hw = sim_hw_shared();
    while (!g_pty_stop.load()) {
        pollfd p[2] = {{g_master, POLLIN, 0}, {g_pty_wake, POLLIN, 0}};
        // The 2 ms timeout is what moves the board's output: bytes placed in the shared ring wake
        // no descriptor, so the ring is looked at after each wait. Without a wake descriptor the
        // second entry is left out.
        poll(p, g_pty_wake >= 0 ? 2 : 1, 2);
        if (p[0].revents & POLLIN) {
            uint8_t buf[4096];
            uint32_t head = hw->urx_head.load();
            // The counters run freely, so head - tail is the number of bytes waiting: head 5000
            // and tail 4990 leave the ring size less 10. At zero room nothing is read, and typed
            // bytes wait in the terminal.
            size_t room = SIM_HW_UART_RING - (head - hw->urx_tail.load());
            ssize_t k = room > 0 ? read(g_master, buf, room < sizeof buf ? room : sizeof buf) : 0;
            for (ssize_t i = 0; i < k; i++) {
                hw->urx[(head + (uint32_t)i) % SIM_HW_UART_RING] = buf[i];
            }
            if (k > 0) {
                // Published after the bytes are stored; the release order keeps the board from
                // seeing the new head before them. A failed or empty read leaves the head alone.
                hw->urx_head.store(head + (uint32_t)k, std::memory_order_release);
                sim_bench_ring_doorbell();
            }
        }
        uint32_t tail = hw->utx_tail.load();
        uint32_t head = hw->utx_head.load(std::memory_order_acquire);
        while (tail != head) {
            uint8_t buf[4096];
            size_t k = 0;
            while (tail != head && k < sizeof buf) {
                buf[k++] = hw->utx[tail++ % SIM_HW_UART_RING];
            }
            ssize_t wr = write(g_master, buf, k);
            (void)wr;
            // The slots are handed back after their bytes were copied out, so the board cannot
            // overwrite them too early. The tail moves whatever write returned: bytes the terminal
            // does not take are dropped, and the board's transmitter is not held up by a far end
            // nobody reads.
            hw->utx_tail.store(tail, std::memory_order_release);
        }
    }
    return nullptr;
}

// False means there is no usable terminal, and g_pty_path stays empty, which `uart` shows as
// "none". Once the path is known the result is true, even if the far end could not be opened or
// the thread not started.
bool open_pty() {
    g_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (g_master < 0 || grantpt(g_master) != 0 || unlockpt(g_master) != 0) {
        return false;
    }
    g_pty_path = ptsname(g_master);
    // The far end is a plain serial line: no echo, no line editing.
    g_slave = open(g_pty_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (g_slave >= 0) {
        termios t;
        if (tcgetattr(g_slave, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(g_slave, TCSANOW, &t);
        }
    }
    // Non-blocking, so a write into a full terminal returns at once; a blocked pump would see
    // neither new bytes nor the request to stop.
    fcntl(g_master, F_SETFL, fcntl(g_master, F_GETFL) | O_NONBLOCK);
    g_pty_stop.store(false);
    g_pty_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The pump takes no signals: the bench's main loop reads them all from
    // its signal descriptor.
    sigset_t all, old;
    // A new thread inherits its creator's signal mask, so signals are blocked before
    // pthread_create and the old mask is restored after it. Blocking them inside the thread would
    // leave a gap in which it could take one.
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    // A plain thread: a bench that ends early needs no join.
    g_pty_running = pthread_create(&g_pty_thread, nullptr, pty_pump, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return true;
}

// A handler gets the words with the command's own name at index 0 and their count, and returns
// false with the reason in reply.
struct bench_cmd_t {
    const char *name;
    const char *usage;
    sim_bench_command_fn fn;
};

// The one table behind both ways in: sim_hw_bench_commands registers it with the control socket
// and sim_hw_bench_run_line searches it for bench files, so a row added here works in both.
const bench_cmd_t COMMANDS[] = {
    {"pin", "pin [NAME [low|high|float|pull-up|pull-down]]: a pin's level, drives and firmware set-up; drive it",
     cmd_pin},
    {"button", "button PIN press|release|tap: a push button from PIN to ground (BUTTON is the board's)", cmd_board},
    {"encoder", "encoder PIN_A PIN_B turn N [bounce=K] [step=US]: turn a quadrature encoder N detents", cmd_board},
    {"i2c", "i2c list | add ADDR KIND [KEY=VALUE...] | remove ADDR | set ADDR KEY=VALUE... | stuck on|off "
            "(kinds: regfile file=PATH, eeprom, thsensor)",
     cmd_i2c},
    {"spi", "spi list | add CS_PIN KIND [KEY=VALUE...] | remove CS_PIN (test board; kinds: spimem)", cmd_spi},
    {"transcript", "transcript [clear] [--no-times] [KIND...]: what the wires and parts did", cmd_transcript},
    {"uart", "uart [hold on|off]: the pseudo-terminal at the far end of board.UART() and its baud rate; "
             "hold the transmitter off (flow control)",
     cmd_uart},
    {"at", "at TIME COMMAND: run a pin, button or encoder command at TIME on the board's clock", cmd_at},
    {"sd", "sd insert FILE.img [hc|sc|v1] [cs=PIN] | eject | fault lose-token N | list: an SD card image in the "
           "test board's slot (chip select D10)",
     sim_sd_bench_command},
};

}  // namespace

void sim_hw_bench_commands() {
    for (const bench_cmd_t &c : COMMANDS) {
        sim_bench_add_command(c.name, c.usage, c.fn);
    }
}

// Splits at spaces, tabs and carriage returns, so files with CRLF line ends work; there is no
// quoting, so a path with a space becomes two words. Blank lines and lines whose first word starts
// with # succeed without doing anything. A later # is an ordinary character.
bool sim_hw_bench_run_line(const std::string &line, std::string *reply) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            i++;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') {
            j++;
        }
        if (j > i) {
            words.push_back(line.substr(i, j - i));
        }
        i = j;
    }
    if (words.empty() || words[0][0] == '#') {
        return true;
    }
    for (const bench_cmd_t &c : COMMANDS) {
        if (words[0] == c.name) {
            return c.fn(words.data(), (int)words.size(), reply);
        }
    }
    *reply = "unknown bench command " + words[0];
    return false;
}

int sim_hw_bench_setup(const sim_bench_options_t &opt) {
    // The region comes first because the pump thread that open_pty starts and the script's
    // commands both use it.
    int fd = sim_hw_bench_create(opt.board_variant);
    if (fd < 0) {
        return -1;
    }
    // A missing terminal or link does not stop the run; the board then has no far end or no fixed
    // name for it.
    if (open_pty() && !opt.uart_link.empty()) {
        // symlink fails if the name exists, so a link left by an earlier run has to go first.
        unlink(opt.uart_link.c_str());
        if (symlink(g_pty_path.c_str(), opt.uart_link.c_str()) == 0) {
            g_pty_link = opt.uart_link;
        }
    }
    if (!opt.bench_script.empty()) {
        std::string text;
        if (!read_file(opt.bench_script, &text)) {
            fprintf(stderr, "velorin: cannot read %s\n", opt.bench_script.c_str());
            return -2;
        }
        size_t start = 0;
        unsigned line_no = 0;
        while (start < text.size()) {
            size_t nl = text.find('\n', start);
            // The last line may lack its newline; it then runs to the end of the text.
            std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            start = nl == std::string::npos ? text.size() : nl + 1;
            line_no++;
            std::string reply;
            // The first failing line ends the set-up. Blank and comment lines are counted too, so
            // the number printed matches an editor's.
            if (!sim_hw_bench_run_line(line, &reply)) {
                fprintf(stderr, "velorin: %s:%u: %s\n", opt.bench_script.c_str(), line_no, reply.c_str());
                return -2;
            }
        }
    }
    // Returned after the script has run, so its parts and queued commands are already in the
    // region when the board process gets the descriptor.
    return fd;
}

void sim_hw_bench_finish(const sim_bench_options_t &opt) {
    if (g_pty_running) {
        // Set before the wake is written, so a pump roused by it finds the flag when it tests its
        // loop condition.
        g_pty_stop.store(true);
        if (g_pty_wake >= 0) {
            // Without the wake the join waits out the pump's poll.
            uint64_t one = 1;
            ssize_t wr = write(g_pty_wake, &one, sizeof one);
            (void)wr;
        }
        pthread_join(g_pty_thread, nullptr);
        // Cleared so that a second call does not join the same thread again, which is undefined.
        g_pty_running = false;
    }
    if (!g_pty_link.empty()) {
        unlink(g_pty_link.c_str());
    }
    if (!opt.transcript.empty()) {
        FILE *f = fopen(opt.transcript.c_str(), "w");
        if (f != nullptr) {
            // No filters and times on: the file holds what the ring still has since the last
            // clear, so a long run keeps its latest lines.
            std::string t = transcript_text(true, {});
            fwrite(t.data(), 1, t.size(), f);
            fclose(f);
        }
    }
}
