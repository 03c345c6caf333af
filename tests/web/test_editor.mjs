// The drive on the page: the file list shows the drive, code.py opens in
// the editor, and saving it there writes it through the board's USB host
// as a computer would, so auto-reload runs the new program and its output
// appears in the terminal; a file uploaded from this computer appears on
// the drive and downloads back byte for byte.
import { check, openPage, run, skip, until, waitForText } from "./common.mjs";

await run(async (browser, startBoard) => {
  const b = await startBoard({ files: { "settings.toml": "VELORDISK_SAFE_MODE_DELAY = 0\n" } });
  const page = await openPage(browser, b);
  if (!(await page.evaluate(() => window.board.drive))) {
    skip("this build's board has no USB drive (the bench has no drive command)");
  }
  await waitForText(page, "Hello World!", "the default program's output");
  await until(() => page.evaluate(() => window.board.file === "/code.py"), "code.py open in the editor");
  const text = await page.inputValue("#editor");
  check(text.includes("Hello World!"), "the editor shows code.py: " + JSON.stringify(text));
  const names = await page.$$eval("#drive-list tr", (rows) => rows.map((r) => r.dataset.path));
  check(names.includes("/code.py") && names.includes("/boot_out.txt"), "the file list: " + names);

  await page.fill("#editor", 'print("edited on the page", 6 * 7)\n');
  await page.click("#editor-save");
  await until(() => page.evaluate(() => document.getElementById("editor").dataset.saved === "yes"), "the save");
  await waitForText(page, "soft reboot", "auto-reload after the save");
  await waitForText(page, "edited on the page 42", "the new program's output");

  // Upload and download.
  const bytes = Buffer.from([0, 1, 2, 250, 255, 10, 13]);
  await page.setInputFiles("#drive-upload", { name: "data.bin", mimeType: "application/octet-stream", buffer: bytes });
  await until(() => page.$$eval("#drive-list tr", (rows) => rows.some((r) => r.dataset.path === "/data.bin")),
    "the uploaded file in the list");
  const back = await page.evaluate(async () => {
    const r = await window.boardAsk("cat " + encodeURIComponent("/data.bin"));
    return r.ok ? Array.from(r.data) : r.text;
  });
  check(JSON.stringify(back) === JSON.stringify(Array.from(bytes)), "downloaded back: " + JSON.stringify(back));
  check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
});
