// The page's buttons act on the board as a person's fingers would: BOOT
// clicked while the status LED blinks yellow at start-up (after a power
// cycle from the page) gives safe mode, RESET leaves it, and the power
// button switches the board off and on, shown on the page as it happens.
import { check, ctl, openPage, run, terminalText, until, waitForText } from "./common.mjs";

await run(async (browser, startBoard) => {
  // A longer start-up window than the usual second, so that the click
  // never races a loaded machine.
  const b = await startBoard({ files: { "settings.toml": "VELORDISK_SAFE_MODE_DELAY = 3\n" } });
  const page = await openPage(browser, b);
  const boots = () => page.evaluate(() => window.board.boots);
  await until(async () => (await boots()) >= 1, "the first start");

  await page.evaluate(() => { window.board.ledHistory = []; });
  await page.click("#cycle");
  await until(() => page.evaluate(() => window.board.ledHistory.includes("#303000")), "the start-up window's yellow");
  await page.click("#boot");
  await waitForText(page, "You pressed the BOOT button at start up", "safe mode's reason");
  await waitForText(page, "Running in safe mode! Not running saved code.");
  check(!(await terminalText(page)).includes("Hello World!"), "code.py ran in safe mode");
  check((await ctl(b, "status")).includes("reset-cause 0x1"), "a power cycle is a power-on start");

  // RESET starts the board afresh, out of safe mode: code.py runs (after
  // the start-up window: a reset during it would ask for safe mode again).
  const before = await boots();
  await page.click("#reset");
  await until(async () => (await boots()) > before, "the reset's start");
  await waitForText(page, "Hello World!", "code.py after the reset");
  check((await ctl(b, "status")).includes("reset-cause 0x2"), "RESET is a reset-pin start");

  // The power button: off, then on again, shown on the page.
  await page.click("#power");
  await until(() => page.evaluate(() => !window.board.power), "the power off");
  check((await page.textContent("#power-state")) === "off", "the page shows the power off");
  check((await ctl(b, "status")).includes("power off"), "the bench's power is off");
  await page.click("#power");
  await until(() => page.evaluate(() => window.board.power), "the power on");
  check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
});
