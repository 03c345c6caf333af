// The processor's unique identifier, from the kernel's hardware-info driver.
#include "shared-bindings/microcontroller/Processor.h"

#include <cstring>
#include <zephyr/drivers/hwinfo.h>
#include <zephyr/sys/printk.h>

// Fills raw_id with the device identifier and leaves zeros in the bytes the driver did not supply.
// It returns nothing, so a failure shows only as an all-zero result and a printed message.
void common_hal_mcu_processor_get_uid(uint8_t raw_id[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH]) {
    memset(raw_id, 0, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    ssize_t len = hwinfo_get_device_id(raw_id, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    if (len < 0) {
        printk("UID retrieval failed: %d\n", (int)len);
        // Clears again in case the failed call had already written some bytes.
        memset(raw_id, 0, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
        return;
    }
    if (len < COMMON_HAL_MCU_PROCESSOR_UID_LENGTH) {
        printk("UID shorter %d than defined length %d\n", (int)len, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    }
}
