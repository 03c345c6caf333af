# The microcontroller module from a program: the processor, the reset
# reason and run modes, interrupt guards and delays.
import microcontroller

cpu = microcontroller.cpu
print(cpu.frequency, cpu.voltage, cpu.temperature)
uid = cpu.uid
print(type(uid).__name__, len(uid), cpu.uid == uid)
print(cpu.reset_reason, cpu.reset_reason is microcontroller.ResetReason.POWER_ON)
print([microcontroller.ResetReason.BROWNOUT, microcontroller.ResetReason.SOFTWARE,
       microcontroller.ResetReason.DEEP_SLEEP_ALARM, microcontroller.ResetReason.RESET_PIN,
       microcontroller.ResetReason.WATCHDOG, microcontroller.ResetReason.UNKNOWN,
       microcontroller.ResetReason.RESCUE_DEBUG])
print(microcontroller.RunMode.UF2, microcontroller.RunMode.NORMAL, microcontroller.RunMode.SAFE_MODE,
      microcontroller.RunMode.BOOTLOADER)
print(microcontroller.nvm, microcontroller.watchdog, type(cpu).__name__)


def error(f, *args):
    try:
        f(*args)
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


error(microcontroller.on_next_reset, microcontroller.RunMode.BOOTLOADER)
error(microcontroller.on_next_reset, microcontroller.RunMode.NORMAL)
error(microcontroller.on_next_reset, 3)
error(microcontroller.on_next_reset, microcontroller.ResetReason.POWER_ON)
error(setattr, cpu, "frequency", 1)
microcontroller.disable_interrupts()
microcontroller.disable_interrupts()
microcontroller.enable_interrupts()
microcontroller.enable_interrupts()
microcontroller.delay_us(1000)
error(microcontroller.delay_us, -1)
print("done")
