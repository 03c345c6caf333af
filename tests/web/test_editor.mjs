// The drive on the page: the file list shows the drive, code.py opens in
// the editor, and saving it there writes it through the board's USB host
// as a computer would, so auto-reload runs the new program and its output
// appears in the terminal; a file uploaded from this computer appears on
// the drive and downloads back byte for byte.
import { check, openPage, run, until, waitForText } from "./common.mjs";

await run(async (browser, startBoard) => {
  const b = await startBoard({ files: { "settings.toml": "VELORDISK_SAFE_MODE_DELAY = 0\n" } });
  const page = await openPage(browser, b);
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

  // Upload and download, an empty file too.
  const uploads = { "data.bin": Buffer.from([0, 1, 2, 250, 255, 10, 13]), "empty.txt": Buffer.alloc(0) };
  for (const [name, bytes] of Object.entries(uploads)) {
    await page.setInputFiles("#drive-upload", { name, mimeType: "application/octet-stream", buffer: bytes });
    await until(() => page.$$eval("#drive-list tr", (rows, p) => rows.some((r) => r.dataset.path === p), "/" + name),
      name + " in the list");
    const back = await page.evaluate(async (p) => {
      const r = await window.boardAsk("cat " + encodeURIComponent(p));
      return r.ok ? Array.from(r.data || []) : r.text;
    }, "/" + name);
    check(JSON.stringify(back) === JSON.stringify(Array.from(bytes)), name + " downloaded back: " + JSON.stringify(back));
  }
  check(page.errors.length === 0, "page errors: " + page.errors.join("; "));
});
