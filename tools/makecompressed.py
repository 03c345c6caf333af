#!/usr/bin/env python3
"""Compresses every user-visible message of the firmware.

Collects the texts given to VX_ERROR_TEXT("...") in the sources, picks a
dictionary of frequent words, and codes each message with one of three
canonical Huffman tables chosen by the class of the byte produced last. The
decoder (supervisor/shared/translate) reads exactly this layout:

  record:   length byte n, then the bit stream (most significant bit first)
  symbols:  1 = interned-string escape (11-bit qstr number follows),
            128..225 = dictionary word, 226..255 = that code point,
            other values below 128 = that ASCII character

Writes compressed.generated.h and compressed.generated.cpp, each only when its
content changed; the slow dictionary search is skipped when the set of
messages is unchanged.
"""
import argparse
import heapq
import json
import os
import re
import sys
from collections import Counter

MAX_WORDS = 98
MIN_WORD, MAX_WORD = 2, 11
MAX_CODE_LEN = 13
CLASS_MAP = [0, 1, 1, 2, 2, 2, 1]  # class -> table
N_TABLES = 3
QSTR_ESCAPE = 1

LITERAL = re.compile(r'VX_(?:ERROR|COMPRESSED_ROM)_TEXT\(\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+)\)')
ONE_STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def c_unescape(body):
    """Bytes of the body of a C string literal."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode()
            i += 1
            continue
        i += 1
        c = body[i]
        simple = {"n": 10, "r": 13, "t": 9, "\\": 92, '"': 34, "'": 39, "a": 7, "b": 8, "f": 12, "v": 11, "0": 0}
        if c == "x":
            j = i + 1
            while j < len(body) and body[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(body[i + 1:j], 16) & 0xFF)
            i = j
        elif c in "01234567":
            j = i
            while j < len(body) and j < i + 3 and body[j] in "01234567":
                j += 1
            out.append(int(body[i:j], 8) & 0xFF)
            i = j
        elif c in simple:
            out.append(simple[c])
            i += 1
        else:
            sys.exit("unknown escape \\%s in a message" % c)
    return bytes(out)


def fnv64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def byte_class(b):
    if b is None or b == 0x20:
        return 0
    if 0x61 <= b <= 0x7A:
        return 1
    if 0x41 <= b <= 0x5A:
        return 2
    if 0x30 <= b <= 0x39:
        return 3
    if b == 0x25:
        return 5
    if b < 0x80:
        return 4
    return 6


def choose_words(messages):
    """Greedy dictionary: repeatedly take the substring (2..11 ASCII bytes, not
    crossing a chosen word) that saves the most symbols."""
    texts = [list(m) for m in messages]
    words = []
    for _ in range(MAX_WORDS):
        counts = Counter()
        for t in texts:
            n = len(t)
            for i in range(n):
                if not isinstance(t[i], int) or t[i] >= 0x80:
                    continue
                if i > 0 and isinstance(t[i - 1], int) and t[i - 1] != 0x20 and t[i] != 0x20:
                    # Start words at word boundaries only: far fewer candidates, same wins.
                    prev = t[i - 1]
                    if (0x61 <= prev <= 0x7A or 0x41 <= prev <= 0x5A) and (0x61 <= t[i] <= 0x7A):
                        continue
                j = i
                while j < n and j - i < MAX_WORD and isinstance(t[j], int) and t[j] < 0x80:
                    j += 1
                    if j - i >= MIN_WORD:
                        counts[bytes(t[i:j])] += 1
        best, best_gain = None, 0
        for w, c in counts.items():
            gain = (c - 1) * (len(w) - 1) - 1
            if gain > best_gain or (gain == best_gain and best is not None and w < best):
                best, best_gain = w, gain
        if best is None or best_gain < 4:
            break
        words.append(best)
        wid = ("w", len(words) - 1)
        for k, t in enumerate(texts):
            texts[k] = replace_seq(t, list(best), wid)
    return words


def replace_seq(t, seq, token):
    out = []
    i = 0
    n = len(seq)
    while i < len(t):
        if t[i:i + n] == seq:
            out.append(token)
            i += n
        else:
            out.append(t[i])
            i += 1
    return out


def tokenize(msg, words, qstrs):
    """Symbols of a message: greedy longest dictionary match, else a qstr
    escape for a long identifier, else the character itself."""
    word_index = {w: k for k, w in enumerate(words)}
    by_len = sorted({len(w) for w in words}, reverse=True)
    out = []
    i = 0
    n = len(msg)
    while i < n:
        for L in by_len:
            w = msg[i:i + L]
            if len(w) == L and w in word_index:
                out.append(("w", word_index[w]))
                i += L
                break
        else:
            m = re.match(rb"[A-Za-z_][A-Za-z0-9_]*", msg[i:])
            if m and len(m.group(0)) >= 8 and (i == 0 or not re.match(rb"[A-Za-z0-9_]", msg[i - 1:i])):
                q = qstrs.get(m.group(0).decode())
                if q is not None and q < 2048:
                    out.append(("q", q, m.group(0)))
                    i += len(m.group(0))
                    continue
            b = msg[i]
            if b < 0x80:
                if b == QSTR_ESCAPE or b == 0:
                    sys.exit("message holds a byte that the format reserves: %r" % msg)
                out.append(("c", b, bytes([b])))
                i += 1
            else:
                ch = msg[i:].decode("utf-8", errors="strict")[0]
                cp = ord(ch)
                if not 226 <= cp <= 255:
                    sys.exit("message character U+%04X can't be stored: %r" % (cp, msg))
                out.append(("c", cp, ch.encode()))
                i += len(ch.encode())
    return out


def symbol_of(tok):
    kind = tok[0]
    if kind == "w":
        return 128 + tok[1]
    if kind == "q":
        return QSTR_ESCAPE
    return tok[1]


def tok_bytes(tok, words):
    if tok[0] == "w":
        return words[tok[1]]
    return tok[2]


def huffman_lengths(freq):
    """Code lengths of a Huffman code, limited to MAX_CODE_LEN bits."""
    freq = dict(freq)
    if len(freq) == 1:
        return {s: 1 for s in freq}
    while True:
        heap = [(f, i, (s,)) for i, (s, f) in enumerate(sorted(freq.items()))]
        heapq.heapify(heap)
        depth = Counter()
        k = len(heap)
        while len(heap) > 1:
            f1, _, a = heapq.heappop(heap)
            f2, _, b = heapq.heappop(heap)
            for s in a + b:
                depth[s] += 1
            heapq.heappush(heap, (f1 + f2, k, a + b))
            k += 1
        if max(depth.values()) <= MAX_CODE_LEN:
            return dict(depth)
        freq = {s: max(1, f // 2) for s, f in freq.items()}


def canonical(lengths):
    """Symbols in canonical order and each symbol's (code, length)."""
    order = sorted(lengths, key=lambda s: (lengths[s], s))
    codes = {}
    code = 0
    prev_len = 0
    for s in order:
        L = lengths[s]
        code <<= (L - prev_len)
        codes[s] = (code, L)
        code += 1
        prev_len = L
    return order, codes


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


def read_qstrs(path):
    qstrs = {}
    pat = re.compile(r"^\s*VX_QSTR_(\w+) = (\d+),")
    with open(path) as f:
        for line in f:
            m = pat.match(line)
            if m:
                qstrs[m.group(1)] = int(m.group(2))
    return qstrs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--list", required=True)
    ap.add_argument("--qstrs", required=True)
    args = ap.parse_args()

    found = set()
    with open(args.list) as f:
        files = [l.strip() for l in f if l.strip()]
    for path in files:
        try:
            with open(path, encoding="utf-8", errors="replace") as src:
                text = src.read()
        except OSError:
            continue
        for m in LITERAL.finditer(text):
            body = b"".join(c_unescape(s) for s in ONE_STRING.findall(m.group(1)))
            found.add(body)
    messages = sorted(found)
    for m in messages:
        if len(m) > 255:
            sys.exit("message longer than 255 bytes: %r" % m)

    # Only identifiers that are plain names can be escaped as interned strings.
    qstrs = {k: v for k, v in read_qstrs(args.qstrs).items() if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", k)}

    cache_path = os.path.join(args.out, "compressed.words.json")
    key = [m.hex() for m in messages]
    words = None
    try:
        with open(cache_path) as f:
            cache = json.load(f)
        if cache["messages"] == key:
            words = [bytes.fromhex(w) for w in cache["words"]]
    except (OSError, ValueError, KeyError):
        pass
    if words is None:
        words = choose_words(messages)
        with open(cache_path, "w") as f:
            json.dump({"messages": key, "words": [w.hex() for w in words]}, f)
    words.sort(key=lambda w: (len(w), w))

    # Symbol statistics per table, from the context each symbol is coded in.
    toks = {m: tokenize(m, words, qstrs) for m in messages}
    freq = [Counter() for _ in range(N_TABLES)]
    for m in messages:
        last = None
        for t in toks[m]:
            freq[CLASS_MAP[byte_class(last)]][symbol_of(t)] += 1
            last = tok_bytes(t, words)[-1]
    for t in range(N_TABLES):
        if not freq[t]:
            freq[t][ord(" ")] = 1
    tables = []
    for t in range(N_TABLES):
        order, codes = canonical(huffman_lengths(freq[t]))
        tables.append((order, codes))

    # Encode the records.
    blob = bytearray()
    index = []
    for m in messages:
        offset = len(blob)
        bits = []
        last = None
        for t in toks[m]:
            code, L = tables[CLASS_MAP[byte_class(last)]][1][symbol_of(t)]
            bits += [(code >> (L - 1 - k)) & 1 for k in range(L)]
            if t[0] == "q":
                bits += [(t[1] >> (10 - k)) & 1 for k in range(11)]
            last = tok_bytes(t, words)[-1]
        while len(bits) % 8:
            bits.append(0)
        blob.append(len(m))
        for k in range(0, len(bits), 8):
            v = 0
            for b in bits[k:k + 8]:
                v = (v << 1) | b
            blob.append(v)
        index.append((fnv64(m), offset))
    if len({h for h, _ in index}) != len(index):
        sys.exit("two messages share a hash")
    index.sort()

    lengths = []
    values = []
    values_offset = [0]
    for order, codes in tables:
        cnt = [0] * MAX_CODE_LEN
        for s in order:
            cnt[codes[s][1] - 1] += 1
        lengths += cnt
        values += order
        values_offset.append(len(values))
    wlencount = [0] * (MAX_WORD - MIN_WORD + 1)
    for w in words:
        wlencount[len(w) - MIN_WORD] += 1
    while wlencount and wlencount[-1] == 0:
        wlencount.pop()

    def arr(xs):
        return ", ".join(str(x) for x in xs)

    h = ["// Generated by tools/makecompressed.py. Do not edit.", "#pragma once", "#include <cstdint>", "",
         "struct vx_msg_index_entry_t {", "    uint64_t hash;", "    uint32_t offset;", "};",
         "#define VX_MSG_COUNT (%d)" % len(index),
         "inline constexpr vx_msg_index_entry_t vx_msg_index[%d] = {" % max(1, len(index))]
    for hs, off in index:
        h.append("    {0x%016xull, %d}," % (hs, off))
    if not index:
        h.append("    {0, 0},")
    h.append("};")
    h.append("extern const uint8_t vx_msg_blob[];")
    h.append("#define VX_MSG_N_TABLES (%d)" % N_TABLES)
    h.append("#define VX_MSG_MAX_CODE_LEN (%d)" % MAX_CODE_LEN)
    h.append("#define VX_MSG_N_WORD_LENGTHS (%d)" % len(wlencount))
    h.append("extern const uint8_t vx_msg_class_map[7];")
    h.append("extern const uint8_t vx_msg_lengths[%d];" % len(lengths))
    h.append("extern const uint16_t vx_msg_values_offset[%d];" % len(values_offset))
    h.append("extern const uint8_t vx_msg_values[];")
    h.append("extern const uint8_t vx_msg_wlencount[];")
    h.append("extern const char vx_msg_words[];")
    h.append("")

    words_text = b"".join(words)
    c = ["// Generated by tools/makecompressed.py. Do not edit.",
         '#include "supervisor/shared/translate/compressed_string.h"', "",
         "const uint8_t vx_msg_blob[%d] = {%s};" % (max(1, len(blob)), arr(blob) or "0"),
         "const uint8_t vx_msg_class_map[7] = {%s};" % arr(CLASS_MAP),
         "const uint8_t vx_msg_lengths[%d] = {%s};" % (len(lengths), arr(lengths)),
         "const uint16_t vx_msg_values_offset[%d] = {%s};" % (len(values_offset), arr(values_offset)),
         "const uint8_t vx_msg_values[%d] = {%s};" % (len(values), arr(values)),
         "const uint8_t vx_msg_wlencount[%d] = {%s};" % (max(1, len(wlencount)), arr(wlencount) or "0"),
         "const char vx_msg_words[%d] = {%s};" % (max(1, len(words_text)), arr(words_text) or "0"),
         ""]
    write_if_changed(os.path.join(args.out, "compressed.generated.h"), "\n".join(h) + "\n")
    write_if_changed(os.path.join(args.out, "compressed.generated.cpp"), "\n".join(c) + "\n")


if __name__ == "__main__":
    main()
