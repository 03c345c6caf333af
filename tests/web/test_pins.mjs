// The board's pins on the page: a push button wired to a pin is held and
// let go with the mouse and the program sees it, the encoder turns both
// ways, a drive chosen for a pin reaches the bench, and the levels the
// program reads and drives show live in the pin list.
import { check, ctl, openPage, run, terminalText, until, waitForText } from "./common.mjs";

const CODE = `import board, digitalio, rotaryio, time
btn = digitalio.DigitalInOut(board.D2)
btn.switch_to_input(pull=digitalio.Pull.UP)
out = digitalio.DigitalInOut(board.D7)
out.switch_to_output(False)
enc = rotaryio.IncrementalEncoder(board.D5, board.D4)
last = None
while True:
    now = (btn.value, enc.position)
    if now != last:
        print("button", now[0], "position", now[1])
        out.value = not now[0]
        last = now
    time.sleep(0.01)
`;

await run(async (browser, startBoard) => {
  const b = await startBoard({ files: { "code.py": CODE, "settings.toml": "VELORDISK_SAFE_MODE_DELAY = 0\n" } });
  const page = await openPage(browser, b);
  const level = (name) => page.evaluate((n) => {
    const row = document.querySelector('#pins tr[data-pin="' + n + '"]');
    return row ? Number(row.dataset.level) : -1;
  }, name);
  await waitForText(page, "button True position 0");
  await until(async () => (await level("D2")) === 1, "D2 high through its pull-up");
  check((await page.textContent('#pins tr[data-pin="D2"] .firmware')) === "input pull-up", "D2's set-up shown");

  // Held down: the program reads the button, and drives D7 to say so.
  await page.hover('#pins tr[data-pin="D2"] button');
  await page.mouse.down();
  await waitForText(page, "button False position 0", "the button held");
  await until(async () => (await level("D2")) === 0 && (await level("D7")) === 1, "D2 low and D7 high in the list");
  await page.mouse.up();
  await until(async () => ((await terminalText(page)).match(/button True position 0/g) || []).length === 2,
    "the button let go");
  await until(async () => (await level("D2")) === 1 && (await level("D7")) === 0, "D2 high and D7 low again");

  // The encoder: three detents clockwise, one back.
  for (let i = 0; i < 3; i++) await page.click("#enc-right");
  await waitForText(page, "position 3", "three detents clockwise");
  await page.click("#enc-left");
  await waitForText(page, "position 2", "one detent back");

  // A drive chosen on the page is the bench's drive on that pin.
  await page.selectOption('#pins tr[data-pin="D6"] select', "high");
  await until(() => ctl(b, "pin", "D6").includes("D6 level 1 drive high"), "D6 driven high by the bench");
  await until(async () => (await level("D6")) === 1, "D6 high in the list");
  await page.selectOption('#pins tr[data-pin="D6"] select', "float");
  await until(() => ctl(b, "pin", "D6").includes("drive none"), "D6 let float");
  check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
});
