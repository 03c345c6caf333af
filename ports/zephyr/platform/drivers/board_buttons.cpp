// The BOOT button: the bench's switch.
#include "board_buttons.h"

#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "sim/board.h"

bool board_boot_button_held() {
    z_point();
    return sim_link()->boot_button.load(std::memory_order_relaxed) != 0;
}
