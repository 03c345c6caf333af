// The processor: unique identifier and reset cause from the kernel's
// hardware-info driver; the configured clock; no supply or temperature
// sensor is read on this port.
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

uint32_t common_hal_mcu_processor_get_frequency() {
    return 996000000;
}

float common_hal_mcu_processor_get_voltage() {
    return 3.3f;
}

float common_hal_mcu_processor_get_temperature() {
    return 0.0f;
}

// The first matching cause, in the order power-on, software, watchdog,
// brown-out, reset pin.
mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason() {
    uint32_t cause;
    if (hwinfo_get_reset_cause(&cause) != 0) {
        return MCU_RESET_REASON_UNKNOWN;
    }
    if (cause & RESET_POR) {
        return MCU_RESET_REASON_POWER_ON;
    }
    if (cause & RESET_SOFTWARE) {
        return MCU_RESET_REASON_SOFTWARE;
    }
    if (cause & RESET_WATCHDOG) {
        return MCU_RESET_REASON_WATCHDOG;
    }
    if (cause & RESET_BROWNOUT) {
        return MCU_RESET_REASON_BROWNOUT;
    }
    if (cause & RESET_PIN) {
        return MCU_RESET_REASON_RESET_PIN;
    }
    return MCU_RESET_REASON_UNKNOWN;
}
