// The status LED on the page follows the program: red after an uncaught
// exception, white at the prompt, green after a program that ends well;
// and a user LED the program drives shows its level in the pin list.
import { check, openPage, run, until, waitForText } from "./common.mjs";

const CODE = `import board, digitalio, time
led = digitalio.DigitalInOut(board.LED1)
led.switch_to_output(True)
print("LED1 lit")
time.sleep(0.5)
input("press Enter: ")
led.value = False
print("LED1 dark")
raise RuntimeError("on purpose")
`;

await run(async (browser, startBoard) => {
  const b = await startBoard({
    files: { "code.py": CODE, "ok.py": 'print("ok.py ran")\n', "settings.toml": "VELORDISK_SAFE_MODE_DELAY = 0\n" },
  });
  const page = await openPage(browser, b);
  const led1 = () => page.evaluate(() => {
    for (const p of window.board.pins.values()) if (p.names.includes("LED1")) return p.level;
    return -1;
  });
  const seen = (color) => page.evaluate((c) => window.board.ledHistory.includes(c), color);

  await waitForText(page, "press Enter: ", "the program's question");
  await until(async () => (await led1()) === 1, "LED1 lit in the pin list");
  const lamp = await page.evaluate(() => {
    for (const p of window.board.pins.values()) if (p.names.includes("LED1")) return p.row.cells[0].firstChild.className;
  });
  check(lamp.includes("high"), "LED1's lamp is lit: " + lamp);

  await page.evaluate(() => { window.board.ledHistory = []; });
  await page.click("#terminal");
  await page.keyboard.press("Enter");
  await waitForText(page, "RuntimeError: on purpose", "the uncaught exception");
  await until(async () => (await led1()) === 0, "LED1 dark in the pin list");
  await until(() => seen("#300000"), "the red blinks after the exception");
  check(!(await seen("#003000")), "green after an exception");

  await page.keyboard.press("Enter");
  await waitForText(page, ">>> ", "the prompt");
  await until(() => seen("#303030"), "white at the prompt");

  await page.evaluate(() => { window.board.ledHistory = []; });
  await page.keyboard.type('import supervisor; supervisor.set_next_code_file("ok.py"); supervisor.reload()');
  await page.keyboard.press("Enter");
  await waitForText(page, "ok.py ran", "the next program");
  await until(() => seen("#003000"), "the green blink after a program that ended well");
  check(!(await seen("#300000")), "red after a good run");
  check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
});
