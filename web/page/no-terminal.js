// Stands in for the terminal widget when the set-up could not install it
// (tools/web-setup.sh): the console's text, with escape sequences left out,
// in a plain box that takes keys, under a line saying what is missing.
"use strict";
class Terminal {
  constructor() {
    this.dataHandlers = [];
    this.decoder = new TextDecoder();
    this.text = "";
  }
  open(parent) {
    const note = document.createElement("p");
    note.className = "no-terminal-note";
    note.textContent = "The terminal widget is not installed: run tools/web-setup.sh, then rebuild. " +
      "Until then the console is shown as plain text.";
    this.box = document.createElement("pre");
    this.box.className = "no-terminal";
    this.box.tabIndex = 0;
    this.box.addEventListener("keydown", (e) => {
      const keys = { Enter: "\r", Backspace: "\x7f", Tab: "\t", Escape: "\x1b",
                     ArrowUp: "\x1b[A", ArrowDown: "\x1b[B", ArrowRight: "\x1b[C", ArrowLeft: "\x1b[D" };
      let s = keys[e.key];
      if (s === undefined && e.ctrlKey && e.key.length === 1) s = String.fromCharCode(e.key.toUpperCase().charCodeAt(0) & 31);
      if (s === undefined && e.key.length === 1) s = e.key;
      if (s !== undefined) {
        e.preventDefault();
        for (const h of this.dataHandlers) h(s);
      }
    });
    parent.append(note, this.box);
  }
  onData(h) { this.dataHandlers.push(h); }
  onBinary() {}
  onTitleChange() {}
  write(bytes) {
    const s = typeof bytes === "string" ? bytes : this.decoder.decode(bytes, { stream: true });
    // Escape sequences and the status bar's title sequences are dropped.
    this.text += s.replace(/\x1b\][^\x07]*\x07|\x1b\[[0-9;?]*[A-Za-z]|\x1b./g, "").replace(/\r/g, "");
    this.text = this.text.replace(/[^\n]\x08/g, "");
    if (this.text.length > 200000) this.text = this.text.slice(-100000);
    this.box.textContent = this.text;
    this.box.scrollTop = this.box.scrollHeight;
  }
  reset() { this.text = ""; if (this.box) this.box.textContent = ""; }
}
