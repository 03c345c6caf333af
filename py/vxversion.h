// The build's version line, as the prompt banner and sys.version show it.
#pragma once

#define VX_VERSION_STRING "10.4.0-alpha.2"
#define VX_VERSION_DATE "2026-09-16"
#define VX_BOARD_NAME "MIMXRT1170-EVK"
#define VX_MCU_NAME "mimxrt1176"
#define VX_VERSION_LINE "Halvane Velorin " VX_VERSION_STRING " on " VX_VERSION_DATE "; " VX_BOARD_NAME " with " VX_MCU_NAME
