# DigitalInOut's states, its errors, pins shared by objects, and the argument errors of
# the bus and encoder constructors.
import board
import busio
import digitalio
import rotaryio
from digitalio import DigitalInOut, Direction, DriveMode, Pull


def attempt(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


print(Direction.INPUT, Direction.OUTPUT, DriveMode.PUSH_PULL, DriveMode.OPEN_DRAIN, Pull.UP, Pull.DOWN)
d = DigitalInOut(board.D9)
print(d.direction, d.pull)
attempt(lambda: d.drive_mode)
d.direction = Direction.OUTPUT
print(d.direction, d.value, d.drive_mode)
attempt(lambda: d.pull)
d.value = 7
print(d.value)
d.drive_mode = DriveMode.OPEN_DRAIN
print(d.drive_mode, d.value)
attempt(lambda: d.switch_to_output(drive_mode=1))
attempt(lambda: setattr(d, "direction", 5))
attempt(lambda: setattr(d, "drive_mode", Pull.UP))
d.switch_to_input(pull=Pull.DOWN)
print(d.direction, d.pull, d.value)
attempt(lambda: d.switch_to_input(pull=1))
attempt(lambda: setattr(d, "pull", "up"))
attempt(lambda: setattr(d, "value", True))
attempt(lambda: d.drive_mode)

# Pins are never in use on this board: a second object on a pin is made.
attempt(lambda: DigitalInOut(board.D9))
d.deinit()
d.deinit()
attempt(lambda: d.value)
attempt(lambda: d.switch_to_input())
with DigitalInOut(board.LED) as led:
    attempt(lambda: DigitalInOut(board.D3))
attempt(lambda: led.direction)
DigitalInOut(board.D3).deinit()
attempt(lambda: DigitalInOut(5))
attempt(lambda: DigitalInOut())
attempt(lambda: DigitalInOut(board.D9, board.D8))

# Buses come from the board only.
attempt(lambda: busio.I2C(board.D14, board.D15))
attempt(lambda: busio.SPI(board.D13, MOSI=board.D11))
attempt(lambda: busio.UART(board.D1, board.D0))
held = DigitalInOut(board.D15)
attempt(lambda: busio.I2C(board.D14, board.D15))
held.deinit()
i2c = board.I2C()
attempt(lambda: i2c.scan())
attempt(lambda: i2c.writeto(0x50, b"x"))
print(i2c.try_lock(), i2c.try_lock())
attempt(lambda: i2c.readfrom_into(0x50, bytearray(0)))
attempt(lambda: i2c.writeto_then_readfrom(0x50, b"x", bytearray(4), in_start=4))
attempt(lambda: i2c.writeto(0x50, b"x"))
i2c.unlock()
i2c.deinit()
print(i2c.try_lock())
i2c.unlock()

# The encoder: divisor 1..127, free pins, deinit.
attempt(lambda: rotaryio.IncrementalEncoder(board.D5, board.D4, divisor=0))
attempt(lambda: rotaryio.IncrementalEncoder(board.D5, board.D4, divisor=128))
enc = rotaryio.IncrementalEncoder(board.D5, board.D4, divisor=127)
print(enc.position, enc.divisor)
attempt(lambda: setattr(enc, "divisor", -1))
attempt(lambda: rotaryio.IncrementalEncoder(board.D4, board.D6))
enc.position = 12
print(enc.position)
enc.deinit()
attempt(lambda: enc.position)
with rotaryio.IncrementalEncoder(pin_a=board.D4, pin_b=board.D5) as e2:
    print(e2.divisor)
attempt(lambda: e2.divisor)
