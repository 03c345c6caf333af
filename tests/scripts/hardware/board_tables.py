# The board and microcontroller.pin tables in their exact order, the pin
# reprs, and the singletons the board hands out.
import board
import microcontroller

for name, value in board.__dict__.items():
    print(name, repr(value) if isinstance(value, (str, microcontroller.Pin)) else "function")
names = list(microcontroller.pin.__dict__)
print(len(names), names[:2], names[30:34], names[-1])
print(names == sorted(names))
print(repr(board.D3), repr(board.LED), repr(microcontroller.pin.PGPIO1_00))
print(microcontroller.pin.PGPIO9_03 is board.LED, type(board.LED) is microcontroller.Pin)
print(repr(microcontroller.pin.PFGPIO3_31), repr(microcontroller.pin.PGPIO13_00))
print(board.I2C() is board.I2C(), board.I2C is board.LPI2C5, board.ARDUINO_I2C() is board.NXP_MIPI_I2C())
print(board.UART() is board.LPUART1())
try:
    microcontroller.Pin()
except TypeError as e:
    print("TypeError", e)
try:
    board.SPI
except AttributeError as e:
    print("AttributeError", e)
import halvane_bus_device
from halvane_bus_device.spi_device import SPIDevice
print(halvane_bus_device.i2c_device, halvane_bus_device.spi_device, SPIDevice, halvane_bus_device.i2c_device.I2CDevice)
