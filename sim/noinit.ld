/* The board's no-init RAM: whole pages of their own, so that the board
   process can map them onto memory the bench keeps across resets. */
SECTIONS
{
  .noinit_ram (NOLOAD) : ALIGN(4096)
  {
    __noinit_ram_start = .;
    KEEP(*(noinit_ram))
    . = ALIGN(4096);
    __noinit_ram_end = .;
  }
}
INSERT AFTER .bss;
