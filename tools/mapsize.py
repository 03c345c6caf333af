#!/usr/bin/env python3
"""Summarises a GNU linker map: text, data and bss of the image, per subsystem
and per module, so that size is watched on every build.

text is what lives in flash (vectors, code, read-only data, the unwinding
index); data the initialised RAM (its initial values are in flash too); bss
the zeroed RAM; noinit the RAM start-up leaves alone (stacks, no-init words).

    mapsize.py velorin.map [--limit-text BYTES] [--out FILE]

Exits non-zero when the text exceeds the limit.
"""
import argparse
import collections
import os
import re
import sys

KIND_OF_SECTION = {
    ".vectors": "text", ".text": "text", ".rodata": "text", ".ARM.extab": "text", ".ARM.exidx": "text",
    ".data": "data", ".bss": "bss", ".noinit": "noinit",
}

# Core files by subsystem (the rest of py/ is the built-in types and core modules).
CORE_MEMORY = {"obj", "qstr", "map", "gc", "malloc", "nlr", "nlrthumb", "stackctrl", "vxprint", "vstr", "vxstate",
               "hooks", "namecache", "qstrdata.generated"}
CORE_COMPILER = {"lexer", "lexerfile", "lexerdump", "parse", "parsecompile", "parsedump", "parsefold", "scope",
                 "compile", "emitbc", "emitcommon", "reader"}
CORE_ENGINE = {"bc", "vm", "runtime", "runtime_attr", "runtime_call", "runtime_iter", "runtime_ops", "objfun",
               "objfunbc", "objgenerator", "objclosure", "objcell", "objboundmeth", "objtype", "objmodule",
               "builtinimport", "vxyload", "objexcept", "raise", "modtraceback", "argcheck", "framecheck", "showbc",
               "emitglue", "objproperty", "objstaticmethod"}

SUBSYSTEMS = [
    "1 object model and memory", "2 compiler", "3 execution engine", "4 built-in types and core modules",
    "5 supervisor and console", "6 storage", "7 port and hardware I/O", "8 displays", "9 audio",
    "10 utility libraries", "platform layer (kernel, drivers, start-up)", "C library and compiler runtime",
]

MODULE_SUBSYSTEM = {
    "storage": 6, "os": 6, "supervisor": 5, "board": 7, "busio": 7, "digitalio": 7, "microcontroller": 7,
    "rotaryio": 7, "time": 7, "halvane_bus_device": 7, "usb_cdc": 7, "usb_hid": 7, "audiobusio": 7,
    "softencoder": 7, "math": 10, "random": 10, "msgpack": 10, "aesio": 10, "hashlib": 10, "zlib": 10,
    "rainbowio": 10, "warnings": 10, "getpass": 10, "sdcardio": 10,
}
DISPLAY_PREFIXES = ("displayio", "terminalio", "fontio", "vectorio", "bitmaptools", "bitmapfilter", "busdisplay",
                    "epaperdisplay", "fourwire", "i2cdisplaybus", "framebufferio", "sharpdisplay", "gifio",
                    "jpegio", "lvfontio", "tilepalettemapper")
AUDIO_PREFIXES = ("audio", "synthio")


def module_subsystem(name):
    if name in MODULE_SUBSYSTEM:
        return MODULE_SUBSYSTEM[name]
    if name.startswith(DISPLAY_PREFIXES):
        return 8
    if name.startswith(AUDIO_PREFIXES):
        return 9
    return 10


def classify(obj):
    """(subsystem index, module or None) of an input file named in the map."""
    m = re.match(r".*lib(\w+)\.a\((.+?)\)$", obj)
    if m and m.group(1) != "vxcore" or obj.startswith("/") and "/arm-none-eabi/" in obj:
        return 11, None
    core = m is not None
    rel = m.group(2) if core else re.sub(r"^.*?\.dir/", "", obj)
    parts = rel.split("/")
    stem = re.sub(r"\.(cpp|c|S)\.(obj|o)$", "", parts[-1])
    top = parts[0] if len(parts) > 1 else ""
    if stem == "compressed.generated" or "translate" in parts:
        return 4, None
    if core or top == "py":
        if stem in CORE_MEMORY:
            return 0, None
        if stem in CORE_COMPILER:
            return 1, None
        if stem in CORE_ENGINE:
            return 2, None
        if stem == "modmath":
            return 9, "math"
        if stem in ("stream", "vfs_fallback"):
            return 5, None
        return 3, None
    if top == "genhdr":
        return (6, None) if stem.startswith("pins") else (3, None)  # the board's pins; frozen modules
    if stem == "main" and not top:
        return 4, None
    if top == "extmod":
        if len(parts) > 2 and parts[1] == "ulab":
            return 9, "ulab"
        return (5, None) if stem.startswith("vfs") else (3, None)
    if top == "shared":
        return 4, None
    if top == "supervisor":
        return (5, None) if stem in ("filesystem", "filesystem_flush", "flash") else (4, None)
    if top in ("shared-bindings", "shared-module") and len(parts) > 2:
        return module_subsystem(parts[1]) - 1, parts[1]
    if top == "ports":
        if "platform" in parts:
            return 10, None
        if "common-hal" in parts:
            mod = parts[parts.index("common-hal") + 1]
            return module_subsystem(mod) - 1, mod
        if stem in ("internal_flash", "flash_journal"):
            return 5, None
        return 6, None
    if top == "lib":
        return (5, None) if parts[1] == "fat" else (6, None)
    return 11, None


def parse(path):
    """Yields (output section, input file, size) for every input section."""
    out_section = None
    pending = None
    started = False
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not started:
                started = line.startswith("Linker script and memory map")
                continue
            m = re.match(r"^(\.[\w.]+|/DISCARD/)\s+0x[0-9a-f]+\s+0x[0-9a-f]+", line)
            if m or re.match(r"^(\.[\w.]+|/DISCARD/)\s*$", line):
                out_section = line.split()[0]
                pending = None
                continue
            if out_section is None:
                continue
            # An input section: on one line, or its name alone then the rest.
            m = re.match(r"^ (\S+)\s*$", line)
            if m and not line.startswith("  "):
                pending = m.group(1)
                continue
            m = re.match(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if m and (m.group(1) or pending):
                name = m.group(1) or pending
                pending = None
                if name.startswith("*fill*"):
                    continue
                yield out_section, m.group(4).strip(), int(m.group(3), 16)
                continue
            m = re.match(r"^ \*fill\*\s+0x[0-9a-f]+\s+0x([0-9a-f]+)", line)
            if m:
                yield out_section, "*fill*", int(m.group(1), 16)
                pending = None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("map")
    ap.add_argument("--limit-text", type=int, default=0)
    ap.add_argument("--out")
    args = ap.parse_args()

    totals = collections.Counter()
    per_sub = collections.defaultdict(collections.Counter)
    per_mod = collections.defaultdict(collections.Counter)
    for section, obj, size in parse(args.map):
        kind = KIND_OF_SECTION.get(section)
        if kind is None or size == 0:
            continue
        totals[kind] += size
        if obj == "*fill*":
            sub, mod = 11, None
        else:
            sub, mod = classify(obj)
        per_sub[sub][kind] += size
        if mod:
            per_mod[mod][kind] += size

    lines = ["image: text %d, data %d, bss %d, noinit %d bytes (flash %d: text and data's initial values)"
             % (totals["text"], totals["data"], totals["bss"], totals["noinit"], totals["text"] + totals["data"]),
             "%-44s %9s %7s %7s" % ("subsystem", "text", "data", "bss")]
    for i, name in enumerate(SUBSYSTEMS):
        c = per_sub.get(i)
        if c:
            lines.append("%-44s %9d %7d %7d" % (name, c["text"], c["data"], c["bss"]))
    if per_mod:
        lines.append("%-44s %9s %7s %7s" % ("module (bindings, implementation, port)", "text", "data", "bss"))
        for mod in sorted(per_mod, key=lambda m: -per_mod[m]["text"]):
            c = per_mod[mod]
            lines.append("  %-42s %9d %7d %7d" % (mod, c["text"], c["data"], c["bss"]))
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    if args.limit_text and totals["text"] > args.limit_text:
        sys.stderr.write("mapsize: text is %d bytes, more than the limit of %d\n" % (totals["text"], args.limit_text))
        sys.exit(1)


if __name__ == "__main__":
    main()
