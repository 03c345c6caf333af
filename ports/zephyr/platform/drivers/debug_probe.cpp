// The bench's debug probe.
#include "debug_probe.h"

#include "sim/board.h"

bool debug_probe_run_requested() {
    return sim_link()->run_mode != 0;
}

void debug_probe_exit(int status) {
    sim_link()->probe_status = status;
    sim_board_exit(SIM_EXIT_PROBE);
}
