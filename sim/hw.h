// The board's electrical hardware as the device models see it: wires with
// levels and edges, a clock for events in virtual time, the I2C and SPI buses
// with the chips attached to them, and the transcript the bench keeps.
//
// Everything here runs in the board process, on the simulated processor:
// model callbacks run in interrupt context (the device-timer or GPIO line),
// never concurrently with each other or with firmware code, so a model needs
// no locks. The board process is replaced on every reset, so a model keeps
// what must survive a reset (a memory chip's contents) in shared memory,
// which sim_hw_part_memory gives it (sim/hw_shared.h has the layout).
//
// Writing a new chip model (a display panel, an SD card, a sensor):
//
//   1. Fill a sim_i2c_ops_t or sim_spi_ops_t with the callbacks the chip
//      needs and keep its state in a struct of your own.
//   2. Register a factory with SIM_HW_MODEL("kind", factory): the bench's
//      `i2c add ADDR kind [PARAMS]` or `spi add CS kind [PARAMS]` commands
//      (and their lines in a `--bench` file) create a part of that kind, and
//      the board process calls the factory for it at every start.
//   3. In the factory, attach the chip with sim_i2c_attach (one address) or
//      sim_spi_attach (one chip-select pin). Find other wires from the
//      part's parameters (`spi add D10 mypanel dc=D9` ->
//      sim_hw_part_param_pin(part, "dc")), read them with sim_pin_level
//      when a transfer comes (a display's D/C), or follow their edges with
//      sim_pin_watch. Schedule timed work (a conversion that ends later,
//      a panel refresh) with sim_hw_at; record what happened with
//      sim_hw_log, which tests read back through `velorin ctl transcript`.
//
// Times are nanoseconds on the board's clock (virtual or real, as the run
// chose), counted from the start of this board process.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Pins -------------------------------------------------------------------
//
// Pins are numbered controller * 32 + pin over the fifteen GPIO controllers
// in the board's order (GPIO1..GPIO13, FGPIO2, FGPIO3). A pin's level is
// resolved from every driver at once: the firmware's output (push-pull, or
// open drain, which only pulls low), external drives (a button to ground, a
// test's drive), and weak pulls on either side. Strong drives beat pulls;
// opposite strong drives are a short, logged as one and read low; a pin
// nothing drives keeps the level it had (the wire's capacitance).

#define SIM_HW_PIN_COUNT 480u
#define SIM_HW_NO_PIN 0xffffu

// External drive applied by the bench or a part (sim_pin_drive).
enum sim_drive_t : uint8_t {
    SIM_DRIVE_NONE = 0,
    SIM_DRIVE_LOW = 1,
    SIM_DRIVE_HIGH = 2,
    SIM_DRIVE_PULL_UP = 3,
    SIM_DRIVE_PULL_DOWN = 4,
};

// The firmware's configuration of a pin (what the GPIO controller drives).
struct sim_gpio_config_t {
    bool output;
    bool open_drain;  // output: only drives low; high releases the wire
    bool pull_up;
    bool pull_down;
    bool value;  // output level
};

// The pin's name as the board names it ("USER_LED_D6"), else as the
// processor does ("PGPIO1_00"); the pin number from either name, or -1.
const char *sim_pin_name(unsigned pin);
int sim_pin_lookup(const char *name);

// Current level (0 or 1).
int sim_pin_level(unsigned pin);
// The firmware side (the GPIO driver).
void sim_pin_configure(unsigned pin, const sim_gpio_config_t *config);
void sim_pin_set(unsigned pin, bool value);
const sim_gpio_config_t *sim_pin_config(unsigned pin);
// An external drive on a pin (buttons, waveforms, tests). Survives resets.
void sim_pin_drive(unsigned pin, sim_drive_t drive);

// Edge callbacks, in interrupt context, after the level changed.
typedef void (*sim_pin_edge_fn)(void *arg, unsigned pin, int level, uint64_t t_ns);
// The GPIO controller's interrupt (one handler for all pins).
void sim_pin_set_irq_handler(sim_pin_edge_fn fn, void *arg);
// A model following a wire; returns false when too many watch it.
bool sim_pin_watch(unsigned pin, sim_pin_edge_fn fn, void *arg);

// ---- Time -------------------------------------------------------------------

struct sim_hw_event_t;
typedef void (*sim_hw_event_fn)(sim_hw_event_t *event, void *arg);
// A scheduled callback; owned by the model (static or in its state).
struct sim_hw_event_t {
    uint64_t t_ns;
    sim_hw_event_fn fn;
    void *arg;
    sim_hw_event_t *next;
    bool queued;
};

uint64_t sim_hw_now();
// Runs fn(event, arg) in interrupt context once the clock reaches t_ns
// (at once if it already has). Rescheduling a queued event moves it.
void sim_hw_at(sim_hw_event_t *event, uint64_t t_ns, sim_hw_event_fn fn, void *arg);
void sim_hw_cancel(sim_hw_event_t *event);

// ---- Transcript ---------------------------------------------------------------
//
// One line per event: "<start> <time ns> <text>", where start counts the
// board's starts since power-on. Kept in shared memory, so it outlives
// resets; the bench prints it (`velorin ctl transcript`) and `velorin run
// --transcript FILE` saves it.
void sim_hw_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- Parts --------------------------------------------------------------------
//
// A part is a chip or component the bench placed on the board: its kind,
// its wires (bus and address, or pins) and its parameters, as the bench's
// command gave them. It lives in shared memory and is rebuilt by its model's
// factory at every start of the board.

struct sim_hw_part_t;
const char *sim_hw_part_kind(const sim_hw_part_t *part);
const char *sim_hw_part_params(const sim_hw_part_t *part);  // the words after the kind
unsigned sim_hw_part_bus(const sim_hw_part_t *part);
unsigned sim_hw_part_address(const sim_hw_part_t *part);  // I2C address or SPI chip-select pin
// The value of "key=value" among the parameters, or dflt.
long sim_hw_part_param(const sim_hw_part_t *part, const char *key, long dflt);
// The same value as text (false when absent or longer than size - 1), and
// as a pin named by the board or the processor ("dc=D9"; -1 when absent or
// not a pin): how a display model finds its D/C or reset wire.
bool sim_hw_part_param_text(const sim_hw_part_t *part, const char *key, char *out, size_t size);
int sim_hw_part_param_pin(const sim_hw_part_t *part, const char *key);
// Memory that survives resets (first call at the part's first start
// allocates it zeroed; later starts get the same bytes). Null if the
// bench's memory is exhausted.
uint8_t *sim_hw_part_memory(sim_hw_part_t *part, size_t size);
// Per-start state of the model (board memory, freed with the process).
void *sim_hw_part_state(sim_hw_part_t *part, size_t size);

// A model's factory: builds its per-start state and attaches it; returns
// false (with the reason logged) when the part cannot work.
typedef bool (*sim_hw_factory_fn)(sim_hw_part_t *part);
struct sim_hw_model_t {
    const char *kind;
    sim_hw_factory_fn factory;
    const sim_hw_model_t *next;
};
void sim_hw_register_model(sim_hw_model_t *model);
const sim_hw_model_t *sim_hw_find_model(const char *kind);
#define SIM_HW_MODEL(kind, factory)                                                  \
    static sim_hw_model_t sim_hw_model_##factory = {kind, factory, nullptr};         \
    __attribute__((constructor)) static void sim_hw_register_##factory() {         \
        sim_hw_register_model(&sim_hw_model_##factory);                              \
    }

// ---- I2C ---------------------------------------------------------------------------
//
// A transfer is a list of messages; each starts with a start (or repeated
// start) and the address byte, and the last ends with a stop. The bus calls
// the addressed device byte by byte, as the wires would.

struct sim_i2c_ops_t {
    // A start addressed to this device, for reading or writing; false: the
    // address is not acknowledged.
    bool (*start)(void *ctx, bool read, uint64_t t_ns);
    // A byte written by the controller; false: not acknowledged (the
    // controller then ends the transfer).
    bool (*write)(void *ctx, uint8_t byte, uint64_t t_ns);
    // The next byte the controller reads; last is true for the byte the
    // controller does not acknowledge (the end of the read).
    uint8_t (*read)(void *ctx, bool last, uint64_t t_ns);
    // The stop condition (or the end of the transfer).
    void (*stop)(void *ctx, uint64_t t_ns);
    // Optional: how long the device holds the clock low before the next byte
    // (clock stretching), in ns.
    uint32_t (*stretch_ns)(void *ctx, uint64_t t_ns);
};

#define SIM_I2C_BUSES 2u
bool sim_i2c_attach(unsigned bus, uint8_t address, const sim_i2c_ops_t *ops, void *ctx);

// The controller's side: Zephyr's message flags (write 0, read 1, stop 2,
// restart 4). Returns 0, -EIO for a byte or address not acknowledged,
// -ETIMEDOUT when a device stretched the clock past the controller's limit,
// -EBUSY when the bus is held (a stuck data line); *duration_ns is the time
// the transfer takes on the wires.
struct sim_i2c_msg_t {
    uint8_t *buf;
    uint32_t len;
    uint8_t flags;
};
int sim_i2c_transfer(unsigned bus, sim_i2c_msg_t *msgs, unsigned count, uint16_t address, uint32_t bitrate,
                     uint64_t *duration_ns);

// ---- SPI --------------------------------------------------------------------------
//
// A device is selected while its chip-select pin is at its active level
// (low, unless attached active-high); every transfer on the bus reaches the
// selected devices. With none selected the controller reads 0xFF. Attaching
// puts a pull resistor on an undriven chip select, holding it inactive.

struct sim_spi_mode_t {
    uint32_t hz;
    uint8_t polarity;
    uint8_t phase;
    uint8_t bits;
};

struct sim_spi_ops_t {
    // Chip select became active (true) or inactive.
    void (*select)(void *ctx, bool active, uint64_t t_ns);
    // One transfer while selected: len bytes out (tx; null means zeros are
    // sent) and in (fill rx when not null). t_ns is the transfer's start.
    void (*transfer)(void *ctx, const uint8_t *tx, uint8_t *rx, size_t len, const sim_spi_mode_t *mode,
                     uint64_t t_ns);
};

#define SIM_SPI_BUSES 2u
bool sim_spi_attach(unsigned bus, unsigned cs_pin, bool active_high, const sim_spi_ops_t *ops, void *ctx);

// The controller's side: moves len bytes now (tx null: zeros; rx null:
// discarded) and returns the time the transfer takes on the wires.
uint64_t sim_spi_transfer(unsigned bus, const uint8_t *tx, uint8_t *rx, size_t len, const sim_spi_mode_t *mode);

// ---- UART ------------------------------------------------------------------------
//
// The board's UART: its far end is the bench's pseudo-terminal. Bytes take
// 10 bit times each way at the configured baud rate.

#define SIM_UART_COUNT 1u
// Receive and transmit-empty interrupts go to irq(arg), in interrupt context.
void sim_uart_set_irq(unsigned uart, void (*irq)(void *arg), void *arg);
void sim_uart_set_baud(unsigned uart, uint32_t baud);
uint32_t sim_uart_baud(unsigned uart);
// Received bytes waiting in the controller's FIFO; reads up to max of them.
size_t sim_uart_rx_count(unsigned uart);
size_t sim_uart_read(unsigned uart, uint8_t *buf, size_t max);
// Transmit: true when the holding register takes another byte now.
bool sim_uart_tx_ready(unsigned uart);
bool sim_uart_put(unsigned uart, uint8_t byte);
// True once every byte written has left the wire.
bool sim_uart_tx_idle(unsigned uart);

// ---- Board process hooks -------------------------------------------------------------

// Maps the shared region (descriptor from the bench; -1: a private one, for
// unit tests) and builds the parts. Called before the kernel starts.
bool sim_hw_board_attach(int fd);
// Picks up the bench's changes (drives, parts, commands, UART bytes); called
// from the board's input poll. Returns true if it pended an interrupt or
// scheduled device work.
bool sim_hw_board_poll();
// The board variant the bench chose (0: the evaluation board as sold, 1: the
// test variant with an SPI bus).
unsigned sim_hw_board_variant();
