// A program drawing on a display panel: the page's canvas shows exactly
// the pixels the panel's memory holds (the bench's own screenshot), at the
// panel's size and scaled; moving a small sprite afterwards sends only the
// regions that changed, and the canvas still matches.
import fs from "node:fs";
import path from "node:path";
import { check, ctl, openPage, readPng, run, until, waitForText } from "./common.mjs";

const CODE = `import board, displayio, fourwire, busdisplay
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8, baudrate=24000000)
INIT = bytes((0x01, 0x80, 0x96, 0x11, 0x80, 0xFF, 0x3A, 0x01, 0x55, 0x36, 0x01, 0x00, 0x29, 0x80, 0x0A))
display = busdisplay.BusDisplay(bus, INIT, width=320, height=240, auto_refresh=False)
pal = displayio.Palette(5)
for i, c in enumerate((0x102040, 0xF80000, 0x00FC00, 0xF8FCF8, 0x0000F8)):
    pal[i] = c
blocks = displayio.Bitmap(32, 24, 5)
for y in range(24):
    for x in range(32):
        blocks[x, y] = (x * 3 + y * 5) % 5 if (x + y) % 3 else 0
scene = displayio.Group(scale=10)
scene.append(displayio.TileGrid(blocks, pixel_shader=pal))
sprite_bmp = displayio.Bitmap(12, 12, 5)
sprite_bmp.fill(3)
sprite = displayio.TileGrid(sprite_bmp, pixel_shader=pal, x=40, y=40)
root = displayio.Group()
root.append(scene)
root.append(sprite)
display.root_group = root
display.refresh()
print("drawn")
input("move? ")
sprite.x = 60
display.refresh()
print("moved")
`;

await run(async (browser, startBoard) => {
  const b = await startBoard({
    args: ["--board", "test"],
    bench: "spi add D10 tft\n",
    files: { "code.py": CODE, "settings.toml": "VELORDISK_SAFE_MODE_DELAY = 0\n" },
  });
  const page = await openPage(browser, b);
  await waitForText(page, "move? ", "the drawing");
  const shot = path.join(b.dir, "shot.png");

  // The canvas against the bench's screenshot, until they agree (the last
  // regions may still be on their way).
  async function matches() {
    let diff = "";
    await until(async () => {
      ctl(b, "screenshot", shot);
      const want = readPng(shot);
      const got = await page.evaluate(() => {
        const p = [...window.board.panels.values()][0];
        if (!p) return null;
        const d = p.ctx.getImageData(0, 0, p.w, p.h).data;
        const px = [];
        for (let i = 0; i < d.length; i += 4) px.push((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
        return { w: p.w, h: p.h, px };
      });
      if (!got) return false;
      if (got.w !== want.width || got.h !== want.height) {
        diff = "size " + got.w + "x" + got.h + " against " + want.width + "x" + want.height;
        return false;
      }
      let bad = 0, first = -1;
      for (let i = 0; i < want.px.length; i++) {
        if (got.px[i] !== want.px[i]) {
          bad++;
          if (first < 0) first = i;
        }
      }
      diff = bad + " pixels differ, the first at (" + (first % want.width) + ", " + Math.floor(first / want.width) + ")";
      return bad === 0;
    }, "the canvas to match the panel (" + diff + ")");
    return readPng(shot);
  }

  const want = await matches();
  // A real picture, not a blank one: the blocks' colours are all there.
  const colours = new Set(want.px);
  check(colours.size >= 5, "the panel shows " + colours.size + " colours");
  check(want.width === 320 && want.height === 240, "the panel's size");

  // At its real size on a 1x scale, twice that on 2x.
  const size = (s) => page.evaluate((scale) => {
    document.getElementById("scale").value = String(scale);
    document.getElementById("scale").dispatchEvent(new Event("change"));
    const c = document.querySelector("#panels canvas");
    return [c.clientWidth, c.clientHeight];
  }, s);
  const one = await size(1), two = await size(2);
  check(one[0] === 320 && one[1] === 240, "1x shows 320x240: " + one);
  check(two[0] === 640 && two[1] === 480, "2x shows 640x480: " + two);

  // The sprite moves: only the regions around it travel.
  const updates = await page.evaluate(() => Number(document.querySelector("#panels canvas").dataset.updates));
  await page.click("#terminal");
  await page.keyboard.press("Enter");
  await waitForText(page, "moved");
  await until(() => page.evaluate((n) => Number(document.querySelector("#panels canvas").dataset.updates) > n, updates),
    "the update after the move");
  await matches();
  const area = await page.evaluate(() => Number(document.querySelector("#panels canvas").dataset.lastArea));
  check(area > 0 && area < (320 * 240) / 8, "the last update covered " + area + " pixels, not only what changed");
  check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
  fs.rmSync(shot, { force: true });
});
