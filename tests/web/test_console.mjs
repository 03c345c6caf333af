// The page boots the board and shows the default program's output in its
// terminal, the status bar is the page's title, and the prompt works from
// the terminal widget byte for byte: a line is evaluated, the up arrow
// recalls it from the history, UTF-8 text goes both ways, Ctrl-C stops a
// running loop.
import { check, openPage, run, terminalText, until, waitForText } from "./common.mjs";

await run(async (browser, startBoard) => {
  const b = await startBoard();
  const page = await openPage(browser, b);
  await waitForText(page, "Hello World!", "the default program's output");
  await waitForText(page, "Press any key to enter the REPL");
  await until(async () => (await page.title()).includes("Done"), "the status bar (Done) as the title");

  await page.click("#terminal");
  await page.keyboard.press("Enter");
  await waitForText(page, ">>> ", "the prompt");
  await until(async () => (await page.title()).includes("REPL"), "the status bar (REPL) as the title");

  await page.keyboard.type("print(6*7)");
  await page.keyboard.press("Enter");
  await waitForText(page, "\n42\n", "the line's result");

  // The history: the up arrow's escape sequence brings the line back.
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("Enter");
  await until(async () => ((await terminalText(page)).match(/\n42\n/g) || []).length === 2, "the recalled line's result");

  await page.keyboard.type('print("grüße", len("grüße"))');
  await page.keyboard.press("Enter");
  await waitForText(page, "grüße 5", "UTF-8 text both ways");

  // Ctrl-C interrupts a program that never ends.
  await page.keyboard.type("while True: pass");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Control+C");
  await waitForText(page, "KeyboardInterrupt", "Ctrl-C's interrupt");
  check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
});
