# Frames per second of a 320x240 TFT on the test board's SPI bus at 24 MHz,
# in the board's (virtual) time: full frames of the compositing benchmark's
# scene (a palette change redraws the whole background), then frames in
# which only a 16x16 sprite moves.
import board, displayio, fourwire, busdisplay, time

displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8, baudrate=24000000)
INIT = bytes((0x01, 0x80, 0x96, 0x11, 0x80, 0xFF, 0x3A, 0x01, 0x55, 0x36, 0x01, 0x00, 0x29, 0x80, 0x0A))
display = busdisplay.BusDisplay(bus, INIT, width=320, height=240, auto_refresh=False)
pal = displayio.Palette(16)
for i in range(16):
    pal[i] = (i * 0x111111) ^ 0x123456
pal.make_transparent(0)
bg = displayio.Bitmap(32, 32, 16)
for i in range(32 * 32):
    bg[i] = (i * 7 + i // 32) % 16
sprite_bitmap = displayio.Bitmap(16, 16, 16)
for i in range(256):
    sprite_bitmap[i] = i % 16
bgpal = displayio.Palette(16)
for i in range(16):
    bgpal[i] = (i * 0x111111) ^ 0x123456
root = displayio.Group()
root.append(displayio.TileGrid(bg, pixel_shader=bgpal, width=10, height=8))
sprite = displayio.TileGrid(sprite_bitmap, pixel_shader=pal, x=100, y=60)
root.append(sprite)
display.root_group = root
display.refresh()

FULL = 10
start = time.monotonic()
for i in range(FULL):
    bgpal[1] = 0x010101 * (i + 1)
    display.refresh()
full = time.monotonic() - start

SPRITE = 100
start = time.monotonic()
for i in range(SPRITE):
    sprite.x = 100 + i % 50
    display.refresh()
moving = time.monotonic() - start
print("full frames: %.1f per second (%.1f ms each)" % (FULL / full, 1000 * full / FULL))
print("moving sprite: %.0f frames per second (%.2f ms each)" % (SPRITE / moving, 1000 * moving / SPRITE))
