// Hardware resets the port runtime calls into, supplied by the modules that
// own the hardware (a module not built in leaves the default, which does
// nothing).
#pragma once

// Stops the board's I2S output.
void i2sout_reset();
// Marks what the board's I2S output plays for the collector.
void i2sout_gc_collect();
