// What the browser tests share: a board booted with `velorin --web`, its
// page in Debian's Chromium driven by Playwright, and waits for conditions
// with generous time-outs (never fixed sleeps as assertions).
//
//   node tests/web/test_X.mjs VELORIN
//
// Chromium is the one on PATH, or VX_CHROMIUM names it. Exit status 0 when
// the test passed, 1 when it failed, 77 when it cannot run here (skipped).
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const here = path.dirname(new URL(import.meta.url).pathname);
const { chromium } = await import(path.join(here, "../../web/node_modules/playwright-core/index.mjs"));

export const VELORIN = process.argv[2];
export const WAIT_MS = 60000;  // the longest any one condition may take
const PART = 0xe28000;          // the drive's offset in the flash image
const ENV = {
  ...process.env,
  MTOOLS_SKIP_CHECK: "1",
  ASAN_OPTIONS: process.env.ASAN_OPTIONS || "detect_stack_use_after_return=0:detect_leaks=0",
};

export function check(cond, msg) {
  if (!cond) throw new Error(msg);
}

class Skip extends Error {}

// Ends the test as skipped (after its board and browser are cleaned up).
export function skip(reason) {
  throw new Skip(reason);
}

function findChromium() {
  if (process.env.VX_CHROMIUM) return process.env.VX_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  return null;
}

// A flash image whose drive holds the given files ({name: text}): a first
// run formats it, mtools copies the files in.
export function makeImage(dir, files) {
  const img = path.join(dir, "flash.img");
  const empty = path.join(dir, "empty.py");
  fs.writeFileSync(empty, "pass\n");
  const r = spawnSync(VELORIN, ["run", "--clock", "virtual", "--flash", img, empty], { env: ENV, timeout: 120000 });
  check(r.status === 0, "formatting the flash image failed: " + r.stdout + r.stderr);
  for (const [name, text] of Object.entries(files)) {
    const local = path.join(dir, "put.bin");
    fs.writeFileSync(local, text);
    const c = spawnSync("mcopy", ["-o", "-i", img + "@@" + PART, local, "::/" + name], { env: ENV });
    check(c.status === 0, "mcopy " + name + " failed: " + c.stderr);
  }
  return img;
}

// Boards still running when this process ends, however it ends, go with it.
const live = new Set();
process.on("exit", () => {
  for (const p of live) p.kill("SIGKILL");
});

// Boots `velorin --headless --web` (plus args) and waits for the page's
// address on its standard output.
export async function startBoard({ args = [], files = null, bench = null } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vx_web_"));
  const img = files ? makeImage(dir, files) : path.join(dir, "flash.img");
  const extra = [...args];
  if (bench) {
    fs.writeFileSync(path.join(dir, "bench.txt"), bench);
    extra.push("--bench", path.join(dir, "bench.txt"));
  }
  const control = path.join(dir, "board.sock");
  const proc = spawn(VELORIN, ["--headless", "--web", "--flash", img, "--control", control, ...extra], {
    env: ENV,
    stdio: ["ignore", "pipe", "pipe"],
  });
  live.add(proc);
  proc.on("exit", () => live.delete(proc));
  const b = { proc, dir, img, control, stdout: "", stderr: "", url: null };
  proc.stdout.on("data", (d) => { b.stdout += d; });
  proc.stderr.on("data", (d) => { b.stderr += d; });
  b.exited = new Promise((resolve) => proc.on("exit", (code) => resolve(code)));
  await until(() => {
    const m = /velorin: the board's page is at (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/)/.exec(b.stdout);
    if (m) b.url = m[1];
    return b.url || proc.exitCode !== null;
  }, "the page's address");
  check(b.url, "velorin --web printed no address:\n" + b.stdout + b.stderr);
  return b;
}

// A control command to the board's bench; its standard output.
export function ctl(b, ...words) {
  const r = spawnSync(VELORIN, ["ctl", "--control", b.control, ...words], { env: ENV, timeout: 60000 });
  check(r.status === 0, "ctl " + words.join(" ") + " failed: " + r.stdout + r.stderr);
  return String(r.stdout);
}

export async function stopBoard(b) {
  if (b.proc.exitCode === null) {
    spawnSync(VELORIN, ["ctl", "--control", b.control, "quit"], { env: ENV, timeout: 30000 });
    const t = setTimeout(() => b.proc.kill("SIGKILL"), 30000);
    await b.exited;
    clearTimeout(t);
  }
  fs.rmSync(b.dir, { recursive: true, force: true });
}

export async function until(cond, what, ms = WAIT_MS) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await cond();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export async function launch() {
  const exe = findChromium();
  if (!exe) {
    console.log("SKIP: no chromium on PATH (tools/setup.sh installs it; VX_CHROMIUM names another)");
    process.exit(77);
  }
  return chromium.launch({
    executablePath: exe,
    args: ["--disable-gpu", "--disable-dev-shm-usage", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
}

// Opens the board's page and waits until it is connected.
export async function openPage(browser, b) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1100 } });
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  await page.goto(b.url);
  await page.waitForFunction(() => document.getElementById("link-state").textContent === "connected",
    null, { timeout: WAIT_MS });
  return page;
}

// The terminal's text, its lines joined by newlines.
export function terminalText(page) {
  return page.evaluate(() => {
    const buf = window.board.term.buffer.active;
    const lines = [];
    for (let i = 0; i < buf.length; i++) lines.push(buf.getLine(i).translateToString(true));
    return lines.join("\n");
  });
}

export async function waitForText(page, text, what) {
  let last = "";
  try {
    await until(async () => (last = await terminalText(page)).includes(text), what || JSON.stringify(text));
  } catch (e) {
    throw new Error(e.message + "\n--- terminal ---\n" + last.trimEnd());
  }
}

// (width, height, pixels as 0xRRGGBB) of an 8-bit RGB PNG (the bench's screenshots).
export function readPng(file) {
  const data = fs.readFileSync(file);
  let pos = 8, width = 0, height = 0;
  const idat = [];
  while (pos < data.length) {
    const n = data.readUInt32BE(pos), kind = data.toString("latin1", pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + n);
    if (kind === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      check(body[8] === 8 && body[9] === 2, "8-bit RGB expected");
    } else if (kind === "IDAT") {
      idat.push(body);
    }
    pos += 12 + n;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const px = new Uint32Array(width * height), stride = 1 + 3 * width;
  for (let y = 0; y < height; y++) {
    check(raw[y * stride] === 0, "filter 0 expected");
    for (let x = 0; x < width; x++) {
      const at = y * stride + 1 + 3 * x;
      px[y * width + x] = (raw[at] << 16) | (raw[at + 1] << 8) | raw[at + 2];
    }
  }
  return { width, height, px };
}

// Runs one test: main(b, browser) with the board and browser cleaned up
// afterwards, the board's output shown when it fails.
export async function run(main) {
  let browser = null;
  const boards = [];
  let status = 0;
  try {
    browser = await launch();
    await main(browser, async (opts) => {
      const b = await startBoard(opts);
      boards.push(b);
      return b;
    });
    console.log("1 passed, 0 failed");
  } catch (e) {
    if (e instanceof Skip) {
      console.log("SKIP: " + e.message);
      status = 77;
      return;
    }
    status = 1;
    console.log("FAIL: " + (e.stack || e));
    for (const b of boards) console.log("--- velorin stderr ---\n" + b.stderr);
    console.log("0 passed, 1 failed");
  } finally {
    if (browser) await browser.close();
    for (const b of boards) await stopBoard(b);
    process.exit(status);
  }
}
