// The hardware region itself, for both processes: creating it (bench),
// placing and removing parts, and queueing commands for the board's clock.
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "sim/hw_board.h"

// Sets up the shared region and holds the operations that write parts and commands into it. The
// bench creates it on a memory file whose descriptor the board process can map, while code without
// a bench gets a private one at the first sim_hw_shared() call. Parts and commands are filled in
// first and published afterwards by a release store, which the board's polling reads with acquire.
sim_hw_shared_t *sim_hw_region;

sim_hw_shared_t *sim_hw_shared() {
    if (sim_hw_region == nullptr) {
        // No bench: a private region (unit tests) with the board's own parts.
        void *p = mmap(nullptr, sizeof(sim_hw_shared_t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // Set before the default parts are added, because adding a part calls this function again
        // and has to find the region.
        sim_hw_region = (sim_hw_shared_t *)p;
        sim_hw_region->magic = SIM_HW_MAGIC;
        sim_hw_region->version = SIM_HW_VERSION;
        sim_hw_region->uart_baud.store(115200);
        sim_hw_add_default_parts();
    }
    return sim_hw_region;
}

int sim_hw_bench_create(unsigned variant) {
    int fd = memfd_create("velorin-hw", 0);
    // The file needs its full size before it is mapped and used; touching pages past its end would
    // raise SIGBUS. The new bytes read as zero.
    if (fd < 0 || ftruncate(fd, sizeof(sim_hw_shared_t)) != 0) {
        return -1;
    }
    void *p = mmap(nullptr, sizeof(sim_hw_shared_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        return -1;
    }
    sim_hw_region = (sim_hw_shared_t *)p;
    sim_hw_region->magic = SIM_HW_MAGIC;
    sim_hw_region->version = SIM_HW_VERSION;
    // Has to come before the default parts: their pin names are looked up in this variant's name
    // table.
    sim_hw_region->variant = variant;
    sim_hw_region->uart_baud.store(115200);
    sim_hw_add_default_parts();
    // The descriptor stays open for the caller, who owns it and passes it to the process that
    // attaches.
    return fd;
}

void sim_hw_add_default_parts() {
    // The evaluation board's two user LEDs light when their pin is high.
    static const char *const leds[] = {"PGPIO9_03", "PGPIO9_25"};
    for (const char *name : leds) {
        int pin = sim_pin_lookup(name);
        uint16_t pins[3] = {(uint16_t)pin, SIM_HW_NO_PIN, SIM_HW_NO_PIN};
        char reply[64];
        sim_hw_add_part(SIM_PART_PIN, "led", SIM_HW_BUS_PIN, (unsigned)pin, pins, "", reply, sizeof reply);
    }
}

int sim_hw_add_part(sim_hw_part_class_t cls, const char *kind, unsigned bus, unsigned address, const uint16_t pins[3],
                    const char *params, char *reply, size_t reply_size) {
    sim_hw_shared_t *hw = sim_hw_shared();
    if (strlen(kind) >= SIM_HW_KIND_SIZE || strlen(params) >= SIM_HW_PARAMS_SIZE) {
        snprintf(reply, reply_size, "kind or parameters too long");
        return -1;
    }
    for (unsigned i = 0; i < SIM_HW_PARTS; i++) {
        sim_hw_part_t &p = hw->parts[i];
        uint32_t st = p.state.load();
        // Pin parts are exempt, so several may share one pin. Other classes clash within their own
        // class, so an I2C and an SPI part may have equal bus and address numbers.
        if (st == (uint32_t)cls && cls != SIM_PART_PIN && p.bus == bus && p.address == address) {
            snprintf(reply, reply_size, "something is already there");
            return -1;
        }
    }
    for (unsigned i = 0; i < SIM_HW_PARTS; i++) {
        sim_hw_part_t &p = hw->parts[i];
        if (p.state.load() != SIM_PART_FREE) {
            continue;
        }
        snprintf(p.kind, sizeof p.kind, "%s", kind);
        snprintf(p.params, sizeof p.params, "%s", params);
        p.bus = (uint8_t)bus;
        p.address = (uint16_t)address;
        for (unsigned k = 0; k < 3; k++) {
            p.pins[k] = pins != nullptr ? pins[k] : SIM_HW_NO_PIN;
        }
        // A reused slot forgets its former block, so the new part gets fresh zeroed memory from
        // sim_hw_part_memory().
        p.mem_offset = 0;
        p.mem_size = 0;
        // A second copy of the class that survives removal, when the state turns to free;
        // sim_hw_bus_forget() still needs it then.
        p.kind_class = cls;
        // The state is stored after all other fields and the generation after the state, so a
        // board that notices the new generation sees a complete part.
        p.state.store(cls, std::memory_order_release);
        hw->parts_gen.fetch_add(1, std::memory_order_release);
        return (int)i;
    }
    snprintf(reply, reply_size, "no room for more parts");
    return -1;
}

// Frees the first match, so of several pin parts on one pin each call removes one.
bool sim_hw_remove_part(sim_hw_part_class_t cls, unsigned bus, unsigned address) {
    sim_hw_shared_t *hw = sim_hw_shared();
    for (unsigned i = 0; i < SIM_HW_PARTS; i++) {
        sim_hw_part_t &p = hw->parts[i];
        if (p.state.load() == (uint32_t)cls && p.bus == bus && p.address == address) {
            p.state.store(SIM_PART_FREE, std::memory_order_release);
            hw->parts_gen.fetch_add(1, std::memory_order_release);
            return true;
        }
    }
    return false;
}

bool sim_hw_queue_command(const char *line) {
    sim_hw_shared_t *hw = sim_hw_shared();
    uint32_t head = hw->cmd_head.load(std::memory_order_relaxed);
    // The difference of the counters is the number of waiting commands. Acquiring the tail makes
    // sure the board has finished copying a slot before it is filled again.
    if (head - hw->cmd_tail.load(std::memory_order_acquire) >= SIM_HW_CMDS || strlen(line) >= SIM_HW_CMD_SIZE) {
        return false;
    }
    snprintf(hw->cmds[head % SIM_HW_CMDS], SIM_HW_CMD_SIZE, "%s", line);
    hw->cmd_head.store(head + 1, std::memory_order_release);
    return true;
}
