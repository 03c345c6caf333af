/* The firmware image on the emulated Cortex-M7 machine, laid out like the
 * board's memory as far as the machine's RAMs allow:
 *
 *   0x00000000  4 MiB   code RAM, the board's code flash: vectors, code,
 *                       read-only data and the initial values of data
 *   0x20000000  1.9 MiB the flash partitions (write-back journal and the
 *                       VELORDISK drive), at their offsets' ends as on the
 *                       chip (flash.cpp)
 *   0x20200000  1.25 MiB the on-chip RAM at the board's addresses: the three
 *                       port heap regions 0x20200000, 0x20240000, 0x202C0000
 *   0x60000000  16 MiB  stands in for the external SDRAM: the firmware's RAM
 *                       image (data, bss, stacks, no-init RAM), then the C
 *                       library's malloc arena up to its end
 */
ENTRY(z_reset_handler)

MEMORY
{
    FLASH (rx)    : ORIGIN = 0x00000000, LENGTH = 4M
    PARTITION (rw): ORIGIN = 0x20000000, LENGTH = 0x1E8000
    OCRAM (rw)    : ORIGIN = 0x20200000, LENGTH = 0x140000
    SDRAM (rwx)   : ORIGIN = 0x60000000, LENGTH = 16M
}

__partition_start = ORIGIN(PARTITION);
__partition_end = ORIGIN(PARTITION) + LENGTH(PARTITION);
__sdram_end = ORIGIN(SDRAM) + LENGTH(SDRAM);

SECTIONS
{
    .vectors ORIGIN(FLASH) :
    {
        KEEP(*(.vectors))
    } > FLASH

    .text :
    {
        *(.text .text.*)
        *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
        KEEP(*(.init))
        KEEP(*(.fini))
    } > FLASH

    .rodata :
    {
        *(.rodata .rodata.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(.preinit_array))
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    } > FLASH

    .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } > FLASH
    .ARM.exidx :
    {
        __exidx_start = .;
        *(.ARM.exidx* .gnu.linkonce.armexidx.*)
        __exidx_end = .;
    } > FLASH

    .data : ALIGN(8)
    {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(8);
        __data_end = .;
    } > SDRAM AT > FLASH
    __data_load = LOADADDR(.data);

    .bss (NOLOAD) : ALIGN(8)
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(8);
        __bss_end = .;
    } > SDRAM

    /* Never touched by start-up code: stacks, and what survives a warm
     * reset (the saved word). */
    .noinit (NOLOAD) : ALIGN(8)
    {
        *(.noinit .noinit.* noinit_ram)
        . = ALIGN(8);
        __msp_bottom = .;
        . += 4096;
        __msp_top = .;
    } > SDRAM

    __image_ram_end = .;

    /DISCARD/ : { *(.fini_array .fini_array.* .comment .ARM.attributes) }
}
