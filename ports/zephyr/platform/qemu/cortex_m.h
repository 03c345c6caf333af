// The Cortex-M7 core's system registers this platform touches, and the
// emulated machine's peripherals and interrupt lines.
#pragma once

#include <cstdint>

#define CM_REG(addr) (*(volatile uint32_t *)(addr))

// System control block.
#define CM_ICSR CM_REG(0xE000ED04u)
#define CM_ICSR_PENDSVSET (1u << 28)
#define CM_ICSR_PENDSTSET (1u << 26)
#define CM_VTOR CM_REG(0xE000ED08u)
#define CM_AIRCR CM_REG(0xE000ED0Cu)
#define CM_AIRCR_SYSRESETREQ (0x05FA0000u | (1u << 2))
#define CM_CCR CM_REG(0xE000ED14u)
#define CM_SHPR2 CM_REG(0xE000ED1Cu)  // SVCall priority in bits 31:24
#define CM_SHPR3 CM_REG(0xE000ED20u)  // PendSV in 23:16, SysTick in 31:24
#define CM_SHCSR CM_REG(0xE000ED24u)
#define CM_CFSR CM_REG(0xE000ED28u)
#define CM_HFSR CM_REG(0xE000ED2Cu)
#define CM_MMFAR CM_REG(0xE000ED34u)
#define CM_BFAR CM_REG(0xE000ED38u)
#define CM_CPACR CM_REG(0xE000ED88u)
#define CM_FPCCR CM_REG(0xE000EF34u)
#define CM_FPCCR_ASPEN (1u << 31)
#define CM_FPCCR_LSPEN (1u << 30)

// Memory protection unit (PMSAv7).
#define CM_MPU_CTRL CM_REG(0xE000ED94u)
#define CM_MPU_RNR CM_REG(0xE000ED98u)
#define CM_MPU_RBAR CM_REG(0xE000ED9Cu)
#define CM_MPU_RASR CM_REG(0xE000EDA0u)
#define CM_MPU_CTRL_ENABLE (1u << 0)
#define CM_MPU_CTRL_PRIVDEFENA (1u << 2)
#define CM_MPU_RBAR_VALID (1u << 4)
#define CM_CFSR_MSTKERR (1u << 4)
#define CM_CFSR_MMARVALID (1u << 7)

// SysTick.
#define CM_SYST_CSR CM_REG(0xE000E010u)
#define CM_SYST_RVR CM_REG(0xE000E014u)
#define CM_SYST_CVR CM_REG(0xE000E018u)
#define CM_SYST_CSR_ENABLE (1u << 0)
#define CM_SYST_CSR_TICKINT (1u << 1)
#define CM_SYST_CSR_CLKSOURCE (1u << 2)

// NVIC.
#define CM_NVIC_ISER(n) CM_REG(0xE000E100u + 4u * (n))
#define CM_NVIC_ISPR(n) CM_REG(0xE000E200u + 4u * (n))
#define CM_NVIC_IPR_BYTE(irq) (*(volatile uint8_t *)(0xE000E400u + (irq)))

// The priority of the kernel tick and of every device interrupt: one level,
// so that handlers never nest; PendSV sits below it.
#define CM_IRQ_PRIO 0x80u

// The machine's UARTs (CMSDK APB UART): 0 the console, 1 the board's
// LPUART1, 2 the kernel console. Each has a receive and a transmit line.
#define MPS2_UART0_BASE 0x40004000u
#define MPS2_UART1_BASE 0x40005000u
#define MPS2_UART2_BASE 0x40006000u
#define MPS2_UART0_RX_IRQ 0u
#define MPS2_UART1_RX_IRQ 2u
#define MPS2_IRQ_COUNT 48u

extern "C" {
// The end of every device interrupt handler: the kernel's preemption hook.
void z_arm_isr_exit();
}
