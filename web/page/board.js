// The board's page: one WebSocket to the bench, which sends the board's
// console output, power, status LED, pins, display regions and audio, and
// takes the console's keys and the page's requests ("ID VERB ARGS").
"use strict";

const $ = (id) => document.getElementById(id);
const base = location.pathname.slice(0, location.pathname.lastIndexOf("/") + 1);
const encoder = new TextEncoder();
const decoder = new TextDecoder("utf-8", { fatal: true });

// What tests and curious users can look at from the browser's console.
const board = (window.board = {
  term: null,
  socket: null,
  power: false,
  boots: 0,
  led: 0,
  ledHistory: [],       // the LED's every change, as "#rrggbb"
  pins: new Map(),      // pin number -> {names, level, config, drive, row}
  panels: new Map(),    // panel id -> {canvas, ctx, w, h}
  cwd: "/",
  file: null,           // the path open in the editor
  takes: [],
  audioFrames: 0,       // frames of live audio scheduled to play
});

// ---- The connection ----------------------------------------------------------------

let nextId = 1;
const pending = new Map();   // request id -> resolve
const files = new Map();     // request id -> bytes that came with the answer

function connect() {
  const url = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + base + "ws";
  const ws = new WebSocket(url, "velorin-board");
  ws.binaryType = "arraybuffer";
  board.socket = ws;
  ws.onopen = () => setLink("connected");
  ws.onclose = () => {
    setLink("disconnected: is velorin still running? (retrying)");
    for (const resolve of pending.values()) resolve({ ok: false, text: "disconnected" });
    pending.clear();
    setTimeout(connect, 2000);
  };
  ws.onmessage = (ev) => {
    if (typeof ev.data === "string") onText(JSON.parse(ev.data));
    else onBinary(new Uint8Array(ev.data));
  };
}

function setLink(text) {
  $("link-state").textContent = text;
}

// Sends a request and resolves with the bench's answer ({ok, text, ...}).
function ask(text) {
  const id = nextId++;
  return new Promise((resolve) => {
    if (!board.socket || board.socket.readyState !== WebSocket.OPEN) {
      resolve({ ok: false, text: "not connected" });
      return;
    }
    pending.set(id, resolve);
    board.socket.send(id + " " + text);
  }).then((r) => {
    r.data = files.get(id);
    files.delete(id);
    return r;
  });
}

window.boardAsk = ask;

function sendBytes(kind, bytes) {
  if (!board.socket || board.socket.readyState !== WebSocket.OPEN) return;
  const msg = new Uint8Array(1 + bytes.length);
  msg[0] = kind.charCodeAt(0);
  msg.set(bytes, 1);
  board.socket.send(msg);
}

function onText(m) {
  switch (m.t) {
    case "hello": hello(m); break;
    case "state": showPower(m.power, m.boots); break;
    case "led":
      for (const c of m.changes) board.ledHistory.push(hex(c));
      showLed(m.color);
      break;
    case "pins": for (const [pin, level, config, drive] of m.v) showPin(pin, level, config, drive); break;
    case "panels": showPanels(m.list); break;
    case "takes": showTakes(m.list); break;
    case "reply": {
      const resolve = pending.get(m.id);
      pending.delete(m.id);
      if (resolve) resolve(m);
      break;
    }
  }
}

function u16(b, i) { return b[i] | (b[i + 1] << 8); }
function u32(b, i) { return (b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24)) >>> 0; }

function onBinary(b) {
  const kind = String.fromCharCode(b[0]);
  if (kind === "c") board.term.write(b.subarray(1));
  else if (kind === "d") drawRegions(b);
  else if (kind === "a") playAudio(b);
  else if (kind === "f") files.set(u32(b, 1), b.slice(5));
}

// ---- Console --------------------------------------------------------------------------

function setupTerminal() {
  const term = new Terminal({ cols: 90, rows: 28, scrollback: 5000, fontSize: 13, cursorBlink: true });
  term.open($("terminal"));
  // Keys go to the board as a terminal sends them, UTF-8 encoded.
  term.onData((s) => sendBytes("c", encoder.encode(s)));
  term.onBinary((s) => sendBytes("c", Uint8Array.from(s, (c) => c.charCodeAt(0))));
  // The firmware's status bar is the terminal's title.
  term.onTitleChange((t) => { document.title = t || "Velorin board"; });
  board.term = term;
}

function hello(m) {
  board.term.reset();
  document.title = "Velorin board";
  $("board-name").textContent = m.board === "test" ? "test board" : "MIMXRT1170-EVK";
  board.board = m.board;
  $("attach-tft").disabled = m.board !== "test";
  buildPins(m.pins);
  listDrive(board.cwd);
}

// ---- Power, buttons, LED ----------------------------------------------------------------

function showPower(on, boots) {
  const started = boots !== board.boots;
  board.power = on;
  board.boots = boots;
  const s = $("power-state");
  s.textContent = on ? "on" : "off";
  s.className = on ? "on" : "off";
  $("power").textContent = on ? "Power off" : "Power on";
  // A fresh start may bring the drive back: look again a little later.
  if (started && on) setTimeout(() => listDrive(board.cwd), 1500);
}

function hex(c) { return "#" + c.toString(16).padStart(6, "0"); }

// The LED's colour is what the firmware means (dim values like 0x003000);
// it is shown at full brightness, its exact value in data-color.
function showLed(color) {
  board.led = color;
  const led = $("led");
  led.dataset.color = hex(color);
  const r = color >> 16, g = (color >> 8) & 255, b = color & 255, top = Math.max(r, g, b);
  led.style.background = top ? hex(((r * 255 / top) << 16) | ((g * 255 / top) << 8) | (b * 255 / top)) : "#111";
  led.style.boxShadow = top ? "0 0 8px " + led.style.background : "none";
  $("led-text").textContent = top ? hex(color) : "LED";
}

function holdButton(el, down, up) {
  let held = false;
  el.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    held = true;
    el.classList.add("held");
    el.setPointerCapture(e.pointerId);
    down();
  });
  const release = () => {
    if (!held) return;
    held = false;
    el.classList.remove("held");
    up();
  };
  el.addEventListener("pointerup", release);
  el.addEventListener("pointercancel", release);
}

function report(r) {
  if (!r.ok) setLink("the bench said: " + r.text);
}

function attach(kind) {
  ask("attach " + kind).then((r) => {
    report(r);
    if (r.ok) setLink("connected; the display is wired: a program can use it now");
  });
}

function setupButtons() {
  $("power").onclick = () => ask("power " + (board.power ? "off" : "on")).then(report);
  $("cycle").onclick = () => ask("power cycle").then(report);
  $("reset").onclick = () => ask("reset").then(report);
  holdButton($("boot"), () => ask("boot press").then(report), () => ask("boot release").then(report));
}

// ---- Pins and the encoder ---------------------------------------------------------------

const DRIVES = ["float", "low", "high", "pull-up", "pull-down"];

function firmwareText(c) {
  if (c & 1) return (c & 2 ? "open drain " : "output ") + (c & 16 ? "high" : "low");
  return "input" + (c & 4 ? " pull-up" : "") + (c & 8 ? " pull-down" : "");
}

function buildPins(list) {
  const body = $("pins").tBodies[0];
  body.textContent = "";
  board.pins.clear();
  const a = $("enc-a"), b = $("enc-b");
  a.textContent = b.textContent = "";
  for (const p of list) {
    // The header's name (D3, A0) first when the pin has one.
    p.names.sort((x, y) => /^[AD]\d+$/.test(y) - /^[AD]\d+$/.test(x));
    const name = p.names[0];
    const row = body.insertRow();
    row.dataset.pin = name;
    row.insertCell().innerHTML = '<span class="lamp"></span>';
    const label = row.insertCell();
    label.textContent = name + " ";
    const alt = document.createElement("span");
    alt.className = "alt";
    alt.textContent = p.names.slice(1).join(" ");
    label.append(alt);
    row.insertCell().className = "firmware";
    const sel = document.createElement("select");
    sel.title = "What the bench drives onto the pin";
    for (const d of DRIVES) sel.add(new Option(d, d));
    sel.onchange = () => ask("pin " + name + " " + sel.value).then(report);
    row.insertCell().append(sel);
    const btn = document.createElement("button");
    btn.textContent = "press";
    btn.title = "A push button from " + name + " to ground";
    holdButton(btn, () => ask("button " + name + " press").then(report),
      () => ask("button " + name + " release").then(report));
    row.insertCell().append(btn);
    board.pins.set(p.pin, { names: p.names, level: 0, config: 0, drive: 0, row, select: sel });
    a.add(new Option(name, name));
    b.add(new Option(name, name));
  }
  const pick = (sel, want) => { if ([...sel.options].some((o) => o.value === want)) sel.value = want; };
  pick(a, "D5");
  pick(b, "D4");
}

function showPin(pin, level, config, drive) {
  const p = board.pins.get(pin);
  if (!p) return;
  Object.assign(p, { level, config, drive });
  p.row.cells[0].firstChild.className = "lamp" + (level ? " high" : "");
  p.row.cells[0].title = "level " + level;
  p.row.dataset.level = level;
  p.row.cells[2].textContent = firmwareText(config);
  p.select.value = DRIVES[drive] || "float";
}

let knobAngle = 0;
function turn(n) {
  knobAngle += n * 18;
  $("knob").style.transform = "rotate(" + knobAngle + "deg)";
  ask("encoder " + $("enc-a").value + " " + $("enc-b").value + " " + n).then(report);
}

function setupEncoder() {
  $("enc-left").onclick = () => turn(-1);
  $("enc-right").onclick = () => turn(1);
  $("knob").addEventListener("wheel", (e) => { e.preventDefault(); turn(e.deltaY > 0 ? 1 : -1); }, { passive: false });
}

// ---- Display panels -------------------------------------------------------------------------

function applyScale(p) {
  const s = Number($("scale").value);
  p.canvas.style.width = p.w * s + "px";
  p.canvas.style.height = p.h * s + "px";
}

function showPanels(list) {
  const box = $("panels");
  const keep = new Set(list.map((p) => p.id));
  for (const [id, p] of board.panels) {
    if (!keep.has(id)) { p.figure.remove(); board.panels.delete(id); }
  }
  for (const info of list) {
    let p = board.panels.get(info.id);
    if (!p) {
      const figure = document.createElement("figure");
      const canvas = document.createElement("canvas");
      canvas.id = "panel-" + info.id;
      figure.append(canvas, document.createElement("figcaption"));
      box.append(figure);
      p = { figure, canvas, ctx: canvas.getContext("2d", { willReadFrequently: true }), w: 0, h: 0 };
      board.panels.set(info.id, p);
    }
    if (p.w !== info.w || p.h !== info.h) {
      p.canvas.width = p.w = info.w;
      p.canvas.height = p.h = info.h;
    }
    p.figure.lastChild.textContent = info.kind + " " + info.w + "×" + info.h + ", " + info.where;
    applyScale(p);
  }
  $("no-panel").hidden = list.length > 0;
}

function drawRegions(b) {
  const id = u16(b, 2), w = u16(b, 4), h = u16(b, 6), count = u16(b, 8);
  let p = board.panels.get(id);
  if (!p) return;
  if (p.w !== w || p.h !== h) {
    p.canvas.width = p.w = w;
    p.canvas.height = p.h = h;
    applyScale(p);
  }
  let at = 10, area = 0;
  for (let i = 0; i < count; i++) {
    const x = u16(b, at), y = u16(b, at + 2), rw = u16(b, at + 4), rh = u16(b, at + 6);
    at += 8;
    const n = rw * rh * 4;
    area += rw * rh;
    p.ctx.putImageData(new ImageData(new Uint8ClampedArray(b.buffer, b.byteOffset + at, n).slice(), rw, rh), x, y);
    at += n;
  }
  p.canvas.dataset.updates = String(Number(p.canvas.dataset.updates || 0) + 1);
  p.canvas.dataset.lastArea = String(area);
}

// ---- Drive and editor ---------------------------------------------------------------------

function driveMessage(text) { $("drive-message").textContent = text; }

function join(dir, name) { return (dir.endsWith("/") ? dir : dir + "/") + name; }

function enc(path) { return encodeURIComponent(path); }

function sizeText(n) { return n < 1024 ? n + " B" : (n / 1024).toFixed(1) + " KiB"; }

let driveRetry = null;

// Lists a folder of the drive; the first time the root is listed, code.py
// opens in the editor. While the drive cannot be reached (the board is
// starting, its USB is not up yet) it tries again every two seconds.
async function listDrive(dir) {
  const r = await ask("ls " + enc(dir));
  if (!r.ok) {
    driveMessage("The drive: " + r.text);
    if (!driveRetry && board.power && board.socket && board.socket.readyState === WebSocket.OPEN) {
      driveRetry = setTimeout(() => { driveRetry = null; listDrive(board.cwd); }, 2000);
    }
    return;
  }
  driveMessage("");
  board.cwd = dir;
  $("drive-path").textContent = dir;
  const body = $("drive-list").tBodies[0];
  body.textContent = "";
  const entries = r.entries.slice().sort((a, b) => (b.dir - a.dir) || a.name.localeCompare(b.name));
  for (const e of entries) {
    const path = join(dir, e.name);
    const row = body.insertRow();
    row.dataset.path = path;
    if (path === board.file) row.className = "open";
    const a = document.createElement("a");
    a.textContent = e.name + (e.dir ? "/" : "");
    a.onclick = () => (e.dir ? listDrive(path) : openFile(path));
    row.insertCell().append(a);
    const size = row.insertCell();
    size.className = "size";
    size.textContent = e.dir ? "" : sizeText(e.size);
    const tools = row.insertCell();
    if (!e.dir) {
      const dl = document.createElement("button");
      dl.textContent = "download";
      dl.onclick = () => download(path);
      tools.append(dl);
    }
    const rm = document.createElement("button");
    rm.textContent = "delete";
    rm.onclick = async () => {
      if (!confirm("Delete " + path + "?")) return;
      const res = await ask((e.dir ? "rmdir " : "rm ") + enc(path));
      if (!res.ok) driveMessage("Delete: " + res.text);
      listDrive(board.cwd);
    };
    tools.append(rm);
  }
  if (dir === "/" && !board.file && entries.some((e) => !e.dir && e.name === "code.py")) openFile("/code.py");
}

async function openFile(path) {
  const r = await ask("cat " + enc(path));
  if (!r.ok) { driveMessage("Open " + path + ": " + r.text); return; }
  let text;
  try {
    text = decoder.decode(r.data || new Uint8Array());
  } catch (e) {
    driveMessage(path + " is not text: download it instead.");
    return;
  }
  if (text.includes("\0")) { driveMessage(path + " is not text: download it instead."); return; }
  board.file = path;
  const ed = $("editor");
  ed.value = text;
  ed.disabled = false;
  $("editor-save").disabled = false;
  $("editor-name").textContent = path;
  $("editor-state").textContent = "";
  for (const row of $("drive-list").tBodies[0].rows) row.classList.toggle("open", row.dataset.path === path);
}

// Saves bytes on the drive through the board's USB host.
function putFile(path, bytes) {
  const id = nextId++;
  const p = encoder.encode(path);
  const msg = new Uint8Array(1 + 4 + p.length + 1 + bytes.length);
  msg[0] = "p".charCodeAt(0);
  new DataView(msg.buffer).setUint32(1, id, true);
  msg.set(p, 5);
  msg.set(bytes, 6 + p.length);
  return new Promise((resolve) => {
    if (!board.socket || board.socket.readyState !== WebSocket.OPEN) {
      resolve({ ok: false, text: "not connected" });
      return;
    }
    pending.set(id, resolve);
    board.socket.send(msg);
  });
}

async function save() {
  if (!board.file) return;
  const state = $("editor-state");
  state.textContent = "saving…";
  const r = await putFile(board.file, encoder.encode($("editor").value));
  state.textContent = r.ok ? "saved " + new Date().toLocaleTimeString() : "not saved: " + r.text;
  $("editor").dataset.saved = r.ok ? "yes" : "no";
  if (r.ok) listDrive(board.cwd);
}

async function download(path) {
  const r = await ask("cat " + enc(path));
  if (!r.ok) { driveMessage("Download " + path + ": " + r.text); return; }
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([r.data]));
  a.download = path.slice(path.lastIndexOf("/") + 1);
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function setupDrive() {
  $("drive-up").onclick = () => {
    const d = board.cwd.replace(/\/[^/]*$/, "") || "/";
    listDrive(d);
  };
  $("drive-refresh").onclick = () => listDrive(board.cwd);
  $("drive-new").onclick = async () => {
    const name = prompt("New file's name:");
    if (!name) return;
    const r = await putFile(join(board.cwd, name), new Uint8Array());
    if (!r.ok) driveMessage("New file: " + r.text);
    await listDrive(board.cwd);
    if (r.ok) openFile(join(board.cwd, name));
  };
  $("drive-mkdir").onclick = async () => {
    const name = prompt("New folder's name:");
    if (!name) return;
    const r = await ask("mkdir " + enc(join(board.cwd, name)));
    if (!r.ok) driveMessage("New folder: " + r.text);
    listDrive(board.cwd);
  };
  $("drive-upload").onchange = async (e) => {
    for (const f of e.target.files) {
      const r = await putFile(join(board.cwd, f.name), new Uint8Array(await f.arrayBuffer()));
      if (!r.ok) driveMessage("Upload " + f.name + ": " + r.text);
    }
    e.target.value = "";
    listDrive(board.cwd);
  };
  $("editor-save").onclick = save;
  const ed = $("editor");
  ed.addEventListener("keydown", (e) => {
    if ((e.ctrlKey || e.metaKey) && e.key === "s") {
      e.preventDefault();
      save();
    } else if (e.key === "Tab" && !e.shiftKey) {
      e.preventDefault();
      ed.setRangeText("    ", ed.selectionStart, ed.selectionEnd, "end");
    }
  });
  ed.addEventListener("input", () => { $("editor-state").textContent = "changed"; });
}

// ---- Audio ------------------------------------------------------------------------------------

let audio = null;       // the AudioContext, made on the first click
let audioAt = 0;        // when the next piece starts
let audioTake = -1;

function playAudio(b) {
  if (!audio) return;
  const take = u32(b, 1), rate = u32(b, 5), bits = b[9], channels = b[10];
  const data = b.subarray(13);
  const bytes = bits / 8, frames = Math.floor(data.length / (bytes * channels));
  if (!frames) return;
  const buf = audio.createBuffer(channels, frames, rate);
  const view = new DataView(data.buffer, data.byteOffset, data.length);
  for (let c = 0; c < channels; c++) {
    const out = buf.getChannelData(c);
    for (let i = 0; i < frames; i++) {
      const at = (i * channels + c) * bytes;
      out[i] = bits === 16 ? view.getInt16(at, true) / 32768 : (data[at] - 128) / 128;
    }
  }
  if (take !== audioTake) { audioTake = take; audioAt = 0; }
  const src = audio.createBufferSource();
  src.buffer = buf;
  src.connect(audio.destination);
  audioAt = Math.max(audioAt, audio.currentTime + 0.1);
  src.start(audioAt);
  audioAt += buf.duration;
  board.audioFrames += frames;
  $("sound-state").textContent = "playing take " + take;
}

function showTakes(list) {
  board.takes = list;
  const ul = $("takes");
  ul.textContent = "";
  for (const t of list) {
    const li = document.createElement("li");
    li.textContent = "Take " + t.k + ": " + t.rate + " Hz, " + t.bits + "-bit, " +
      (t.channels === 1 ? "mono" : t.channels + " channels") + ", " + (t.frames / t.rate).toFixed(2) + " s" +
      (t.underruns ? ", " + t.underruns + " underruns" : "") + " ";
    const play = document.createElement("button");
    play.textContent = "play";
    play.onclick = () => fetchTake(t.k, (url) => {
      const el = document.createElement("audio");
      el.controls = true;
      el.src = url;
      li.append(el);
      el.play();
    });
    const save = document.createElement("button");
    save.textContent = "download";
    save.onclick = () => fetchTake(t.k, (url) => {
      const a = document.createElement("a");
      a.href = url;
      a.download = "take-" + t.k + ".wav";
      a.click();
    });
    li.append(play, " ", save);
    ul.append(li);
  }
}

async function fetchTake(k, use) {
  const r = await ask("wav " + k);
  if (!r.ok) { $("sound-state").textContent = r.text; return; }
  use(URL.createObjectURL(new Blob([r.data], { type: "audio/wav" })));
}

function setupAudio() {
  const btn = $("sound");
  btn.onclick = async () => {
    const on = btn.getAttribute("aria-pressed") !== "true";
    if (on && !audio) audio = new AudioContext();
    if (audio) on ? await audio.resume() : await audio.suspend();
    const r = await ask("audio " + (on ? "on" : "off"));
    if (!r.ok) return report(r);
    btn.setAttribute("aria-pressed", String(on));
    btn.textContent = on ? "Sound on" : "Sound off";
    audioAt = 0;
    $("sound-state").textContent = on ? "listening to the I2S output" : "";
  };
}

// ---- Start -------------------------------------------------------------------------------------

setupTerminal();
setupButtons();
setupEncoder();
setupDrive();
setupAudio();
$("attach-oled").onclick = () => attach("oled");
$("attach-tft").onclick = () => attach("tft");
$("scale").onchange = () => { for (const p of board.panels.values()) applyScale(p); };
connect();
