// The bench's `sd` command: an SD card in the test board's slot (an SPI
// part of kind "sdcard" on a chip-select pin, D10 unless cs=PIN says
// otherwise), swapped, removed, or given a fault.

// Images of cards beyond 2 GiB: 64-bit file offsets in this 32-bit program.
#define _FILE_OFFSET_BITS 64

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "sim/bench.h"
#include "sim/hw_shared.h"
#include "sim/sdcard.h"

namespace {

const char *const USAGE =
    "usage: sd insert FILE.img [hc|sc|v1] [cs=PIN] | eject [cs=PIN] | fault lose-token N [cs=PIN] | list";

sim_hw_part_t *card_at(unsigned cs) {
    sim_hw_shared_t *hw = sim_hw_shared();
    for (unsigned i = 0; i < SIM_HW_PARTS; i++) {
        sim_hw_part_t &p = hw->parts[i];
        if (p.state.load() == SIM_PART_SPI && p.address == cs && std::string(p.kind) == "sdcard") {
            return &p;
        }
    }
    return nullptr;
}

bool insert(const std::string &file, const std::string &kind, unsigned cs, std::string *reply) {
    char *full = realpath(file.c_str(), nullptr);
    if (full == nullptr) {
        *reply = "cannot find " + file;
        return false;
    }
    std::string path = full;
    free(full);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size % 512 != 0 || st.st_size < 512 * 1024) {
        *reply = file + ": an image must be a file of whole 512-byte blocks, at least 512 KiB";
        return false;
    }
    std::string params = "image=" + path + " kind=" + kind;
    if (params.size() >= SIM_HW_PARAMS_SIZE || path.find(' ') != std::string::npos) {
        *reply = "the image's path is too long or holds a space";
        return false;
    }
    // A card already in the slot comes out first.
    sim_hw_remove_part(SIM_PART_SPI, 0, cs);
    char buf[128];
    if (sim_hw_add_part(SIM_PART_SPI, "sdcard", 0, cs, nullptr, params.c_str(), buf, sizeof buf) < 0) {
        *reply = buf;
        return false;
    }
    sim_bench_ring_doorbell();
    return true;
}

}  // namespace

bool sim_sd_bench_command(const std::string *w, int n, std::string *reply) {
    std::string cs_name = "D10";
    if (n > 1 && w[n - 1].compare(0, 3, "cs=") == 0) {
        cs_name = w[n - 1].substr(3);
        n--;
    }
    int cs = sim_pin_lookup(cs_name.c_str());
    if (cs < 0) {
        *reply = "no pin " + cs_name;
        return false;
    }
    if (n == 2 && w[1] == "list") {
        sim_hw_shared_t *hw = sim_hw_shared();
        for (unsigned i = 0; i < SIM_HW_PARTS; i++) {
            const sim_hw_part_t &p = hw->parts[i];
            if (p.state.load() == SIM_PART_SPI && std::string(p.kind) == "sdcard") {
                *reply += std::string(sim_pin_name(p.address)) + " " + p.params + "\n";
            }
        }
        return true;
    }
    if ((n == 3 || n == 4) && w[1] == "insert") {
        std::string kind = n == 4 ? w[3] : "hc";
        if (kind != "hc" && kind != "sc" && kind != "v1") {
            *reply = USAGE;
            return false;
        }
        return insert(w[2], kind, (unsigned)cs, reply);
    }
    if (n == 2 && w[1] == "eject") {
        if (card_at((unsigned)cs) == nullptr || !sim_hw_remove_part(SIM_PART_SPI, 0, (unsigned)cs)) {
            *reply = "no card in the slot";
            return false;
        }
        sim_bench_ring_doorbell();
        return true;
    }
    if (n == 4 && w[1] == "fault" && w[2] == "lose-token") {
        char *end;
        long block = strtol(w[3].c_str(), &end, 10);
        sim_hw_part_t *p = card_at((unsigned)cs);
        if (*end != 0 || block < 0 || p == nullptr) {
            *reply = p == nullptr ? "no card in the slot" : USAGE;
            return false;
        }
        // The card takes up a fault whose number it has not seen yet; the
        // new keys go in front, where the part finds them first.
        static long fault_id = 0;
        char keys[64];
        snprintf(keys, sizeof keys, "fault=%ld lose_token=%ld ", ++fault_id, block);
        std::string params = std::string(keys) + p->params;
        if (params.size() >= SIM_HW_PARAMS_SIZE) {
            // Earlier faults' keys are dropped to make room.
            std::string base = p->params;
            size_t img = base.find("image=");
            params = std::string(keys) + (img == std::string::npos ? base : base.substr(img));
        }
        snprintf(p->params, sizeof p->params, "%s", params.c_str());
        sim_bench_ring_doorbell();
        return true;
    }
    *reply = USAGE;
    return false;
}
