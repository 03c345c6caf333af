// Takes the README's pictures of the board's page in headless Chromium: a
// board with a TFT panel running a small demo, and code.py edited and
// saved on the page.
//
//   node tools/web-screenshots.mjs build/release/velorin docs/
import path from "node:path";
import { openPage, run, until, waitForText } from "../tests/web/common.mjs";

const out = process.argv[3] || "docs";

const CODE = `import board, digitalio, displayio, fourwire, busdisplay, time
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8, baudrate=24000000)
INIT = bytes((0x01, 0x80, 0x96, 0x11, 0x80, 0xFF, 0x3A, 0x01, 0x55, 0x36, 0x01, 0x00, 0x29, 0x80, 0x0A))
display = busdisplay.BusDisplay(bus, INIT, width=320, height=240, auto_refresh=False)
pal = displayio.Palette(6)
for i, c in enumerate((0x101828, 0x2060C0, 0x40C0E0, 0xF0C040, 0xE04060, 0xF8F8F8)):
    pal[i] = c
sky = displayio.Bitmap(40, 30, 6)
for y in range(30):
    for x in range(40):
        sky[x, y] = 0 if y < 12 else (1 if y < 20 else 2)
sun = displayio.Bitmap(8, 8, 6)
for y in range(8):
    for x in range(8):
        if (x - 3.5) ** 2 + (y - 3.5) ** 2 < 14:
            sun[x, y] = 3
scene = displayio.Group(scale=8)
scene.append(displayio.TileGrid(sky, pixel_shader=pal))
scene.append(displayio.TileGrid(sun, pixel_shader=pal, x=28, y=3))
display.root_group = scene
display.refresh()
led = digitalio.DigitalInOut(board.LED1)
led.switch_to_output(True)
print("Drew the scene; LED1 is lit.")
print("Hello from code.py!")
`;

const EDITED = `# Saved from the page's editor: the board reloads and runs it.
import board, digitalio, time
led = digitalio.DigitalInOut(board.LED)
led.switch_to_output()
for i in range(1, 4):
    led.value = not led.value
    print("blink", i)
    time.sleep(0.2)
`;

await run(async (browser, startBoard) => {
  const b = await startBoard({
    args: ["--board", "test"],
    bench: "spi add D10 tft\n",
    files: { "code.py": CODE, "settings.toml": "VELORDISK_SAFE_MODE_DELAY = 0\n" },
  });
  const page = await openPage(browser, b);
  await waitForText(page, "Press any key to enter the REPL");
  await page.click("#terminal");
  await page.keyboard.press("Enter");
  await waitForText(page, ">>> ");
  await page.keyboard.type("[x * x for x in range(8)]");
  await page.keyboard.press("Enter");
  await waitForText(page, "49]");
  await page.waitForTimeout(1500);  // the drive's list and the editor fill in
  await page.screenshot({ path: path.join(out, "web-page.png"), fullPage: true });
  console.log("wrote " + path.join(out, "web-page.png"));

  // The evaluation board's code.py edited and saved on the page: the board
  // reloads and runs it.
  const e = await startBoard({ files: { "settings.toml": "VELORDISK_SAFE_MODE_DELAY = 0\n" } });
  const editor = await openPage(browser, e);
  await waitForText(editor, "Hello World!");
  await until(() => editor.evaluate(() => window.board.file === "/code.py"), "code.py in the editor");
  await editor.fill("#editor", EDITED);
  await editor.click("#editor-save");
  await waitForText(editor, "blink 3");
  await editor.screenshot({ path: path.join(out, "web-editor.png"), fullPage: true });
  console.log("wrote " + path.join(out, "web-editor.png"));
});
