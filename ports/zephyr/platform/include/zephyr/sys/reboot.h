// Restarting the processor.
#pragma once

#define SYS_REBOOT_WARM 0
#define SYS_REBOOT_COLD 1

// Resets the processor (warm: memory outside the start-up image is kept).
[[noreturn]] void sys_reboot(int type);
