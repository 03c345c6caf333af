"""A reference of the display terminal: the character terminal's rules (the
scroll area as a ring of rows under a moving origin, the cursor, wrapping,
the escape sequences, the status line carried in operating-system commands)
played over a console byte stream, and the picture the supervisor's
terminal shows, drawn from the font's source text (tools/terminal_font.txt)
and the logo's rows in the supervisor terminal's source.
"""
import os
import re

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
GW, GH = 6, 12


def load_font(path=os.path.join(ROOT, "tools", "terminal_font.txt")):
    """{code: 12 rows of 6 booleans} read from the font source."""
    glyphs, code, top, rows = {}, None, 2, []

    def finish():
        if code is not None:
            cell = [[False] * GW for _ in range(GH)]
            for r, row in enumerate(rows):
                for c, ch in enumerate(row):
                    cell[top + r][c] = ch == "#"
            glyphs[code] = cell

    for line in open(path):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("# ") or line == "#":
            continue
        if line.startswith("glyph "):
            finish()
            words = line.split()
            code, top, rows = int(words[1], 16), 2, []
            for w in words[2:]:
                top = int(w.split("=")[1])
        else:
            rows.append(line)
    finish()
    return glyphs


def load_logo(path=os.path.join(ROOT, "supervisor", "shared", "display.cpp")):
    """(rows of palette indices, {index: 0xRRGGBB or None for transparent})."""
    text = open(path).read()
    block = text[text.index("LOGO_ROWS[LOGO_SIZE] = {"):]
    block = block[:block.index("};")]
    rows = [[int(c) if c.isdigit() else 0 for c in r] for r in re.findall(r'"([.0-9]{12})"', block)]
    colors = {}
    cblock = text[text.index("logo_colors[7] = {"):]
    cblock = cblock[:cblock.index("};")]
    for i, m in enumerate(re.finditer(r"\{0x([0-9A-Fa-f]{6}), nullptr, 0, 0, false, (true|false)\}", cblock)):
        colors[i] = None if m.group(2) == "true" else int(m.group(1), 16)
    return rows, colors


class Terminal:
    """The terminal's cells: glyph indices of the built-in font (code - 32;
    0 is a space), or with `glyphs` (a set of codes) the codes themselves."""

    def __init__(self, columns, rows, status_columns, glyphs=None):
        self.known = glyphs
        self.blank = 0 if glyphs is None else 32
        self.cols, self.rows = columns, rows
        self.cells = [[self.blank] * columns for _ in range(rows)]
        self.status = [self.blank] * status_columns
        self.status_cols = status_columns
        self.x = self.y = 0
        self.sx = 0
        self.status_full = False
        self.top = 1
        self.start_y = 0
        self.osc = None  # the command number while inside one
        self.osc_esc = False
        self.pending = b""
        self.utf8 = []

    def glyph(self, c):
        if self.known is not None:
            return c if c in self.known else None
        return c - 32 if 32 <= c <= 126 else None

    def draw(self, c):
        g = self.glyph(c)
        if g is None:
            return
        self.cells[self.y][self.x] = g
        self.x += 1
        if self.x >= self.cols:
            self.x = 0
            self.y = (self.y + 1) % self.rows

    def draw_status(self, c):
        g = self.glyph(c)
        if g is None or self.status_full or not self.status_cols:
            return
        if self.sx == 0:
            self.status = [self.blank] * self.status_cols
        self.status[self.sx] = g
        self.sx += 1
        if self.sx >= self.status_cols:
            self.status_full = True

    def after(self):
        if self.x >= self.cols:
            self.y += 1
            self.x %= self.cols
        self.y %= self.rows
        if self.y != self.start_y:
            if (self.y + self.rows - 1) % self.rows == (self.rows - 1 + self.top) % self.rows:
                self.top = (self.y + 1) % self.rows
                self.cells[self.y] = [self.blank] * self.cols
            self.start_y = self.y

    def escape(self, seq):
        """A complete sequence (ESC first): True when it was one."""
        p = chr(seq[1])
        body = seq[2:].decode("latin-1")
        if p == "[":
            if body.startswith("?"):
                return True
            m = re.match(r"(\d{0,5})", body)
            n1 = m.group(1)
            if len(n1) == 5:
                return True
            rest = body[len(n1):]
            p1 = int(n1) if n1 else 0
            p2 = 0
            c = rest[0]
            rest = rest[1:]
            for k in range(2):
                if c != ";":
                    break
                m = re.match(r"(\d*)", rest)
                if k == 0:
                    p2 = int(m.group(1)) if m.group(1) else 0
                rest = rest[len(m.group(1)):]
                c, rest = rest[0], rest[1:]
            if c == "D":
                self.x = max(0, self.x - p1)
            elif c == "H":
                row = min(max(p1 - 1, 0), self.rows - 1)
                col = min(max(p2 - 1, 0), self.cols - 1)
                self.x, self.y = col, (row + self.top) % self.rows
                self.start_y = self.y
            elif c == "J" and p1 == 2:
                self.top, self.x, self.y, self.start_y = 0, 0, 0, 0
                self.cells = [[self.blank] * self.cols for _ in range(self.rows)]
            elif c == "K":
                for i in range(self.x, self.cols):
                    self.cells[self.y][i] = self.blank
            return True
        if p == "]":
            m = re.match(r"(\d{0,5});", body)
            if m:
                self.osc = int(m.group(1)) if m.group(1) else 0
                return True
        return False

    def complete(self, seq):
        """Whether seq (ESC first) is a whole sequence, None while more may
        follow, False when it is not one."""
        if len(seq) < 2:
            return None
        body = seq[2:]
        if seq[1:2] == b"[":
            if body[:1] == b"?":
                return True if len(body) > 1 and 0x40 <= body[-1] <= 0x7E else None
            m = re.match(rb"(\d{0,5})", body)
            if len(m.group(1)) == 5:
                return True
            i = len(m.group(1))
            if i == len(body):
                return None
            c, i = body[i:i + 1], i + 1
            for _ in range(2):
                if c != b";":
                    return True
                j = i
                while j < len(body) and j + 2 < 12 and body[j:j + 1].isdigit():
                    j += 1
                if j == len(body):
                    return None
                c, i = body[j:j + 1], j + 1
            return True
        if seq[1:2] == b"]":
            m = re.match(rb"(\d{0,5})", body)
            i = len(m.group(1))
            if i == len(body):
                return None
            return True if body[i:i + 1] == b";" else False
        return False

    def char(self, c):
        if self.pending:
            self.pending += bytes([c if c < 128 else 0x7F])
            done = self.complete(self.pending)
            if done is None:
                return
            seq, self.pending = self.pending, b""
            if done and self.escape(seq):
                self.after()
                return
            for b in seq[1:]:
                self.char(b)
            return
        if self.osc is not None:
            if self.osc_esc:
                self.osc_esc = False
                if c == ord("\\"):
                    self.osc = None
                    self.sx = 0
                    self.status_full = False
                    return
            if c == 27:
                self.osc_esc = True
                return
            if self.osc == 0:
                self.draw_status(c)
            return
        if c == 8:
            self.x = max(0, self.x - 1)
        elif c == 9:
            for _ in range(4):
                self.draw(32)
        elif c == 10:
            self.y += 1
        elif c == 13:
            self.x = 0
        elif c == 27:
            self.pending = b"\x1b"
            return
        elif c >= 32:
            self.draw(c)
        self.after()

    def write(self, data):
        for b in data:
            if b < 0x80:
                self.utf8 = []
                self.char(b)
            elif b < 0xC0:
                if self.utf8:
                    self.utf8[0] -= 1
                    self.utf8[1] = (self.utf8[1] << 6) | (b & 0x3F)
                    if self.utf8[0] == 0:
                        c, self.utf8 = self.utf8[1], []
                        self.char(c)
            else:
                n = 3 if b >= 0xF0 else 2 if b >= 0xE0 else 1
                self.utf8 = [n, b & (0x3F >> n)]


def render(term, width, height, font, logo, scale=1):
    """The picture (rows of 0xRRGGBB) of the supervisor terminal on a
    display, the terminal group at that scale."""
    full_width, full_height = width, height
    width, height = sw, sh = width // scale, height // scale
    sx = sw - term.cols * GW
    sy = sh - term.rows * GH
    bx = sw - term.status_cols * GW
    img = [[0] * width for _ in range(height)]

    def put_glyph(g, ox, oy):
        cell = font[g + 32]
        for y in range(GH):
            for x in range(GW):
                px, py = ox + x, oy + y
                if 0 <= px < width and 0 <= py < height:
                    img[py][px] = 0xFFFFFF if cell[y][x] else 0

    for s in range(term.rows):
        r = (s + term.top) % term.rows
        for c in range(term.cols):
            put_glyph(term.cells[r][c], sx + c * GW, sy + s * GH)
    rows, colors = logo
    for y, row in enumerate(rows):
        for x, v in enumerate(row):
            if colors.get(v) is not None and x < width and y < height:
                img[y][x] = colors[v]
    for c in range(term.status_cols):
        put_glyph(term.status[c], bx + c * GW, 12 - GH)
    if scale == 1:
        return img
    return [[img[y // scale][x // scale] if x // scale < sw and y // scale < sh else 0 for x in range(full_width)]
            for y in range(full_height)]


def render_file_font(term, width, height, scale, glyphs, cell_w, size, ascent, logo):
    """The picture with a font from a file: glyphs {code: (advance, x, y,
    rows of "#")} drawn into cells cell_w x size as the font's cache draws
    them, the terminal group scaled."""
    sw, sh = width // scale, height // scale
    img = [[0] * sw for _ in range(sh)]

    def put(code, ox, oy):
        _, gx, gy, rows = glyphs[code]
        top = ascent - len(rows) - gy
        for y in range(size):
            for x in range(cell_w):
                if 0 <= ox + x < sw and 0 <= oy + y < sh:
                    img[oy + y][ox + x] = 0
        for r, row in enumerate(rows):
            for c, ch in enumerate(row):
                x, y = gx + c, top + r
                if ch == "#" and 0 <= x < cell_w and 0 <= y < size and 0 <= ox + x < sw and 0 <= oy + y < sh:
                    img[oy + y][ox + x] = 0xFFFFFF

    sx, sy = sw - term.cols * cell_w, sh - term.rows * size
    for s in range(term.rows):
        r = (s + term.top) % term.rows
        for c in range(term.cols):
            put(term.cells[r][c], sx + c * cell_w, sy + s * size)
    rows, colors = logo
    for y, row in enumerate(rows):
        for x, v in enumerate(row):
            if colors.get(v) is not None and x < sw and y < sh:
                img[y][x] = colors[v]
    bx = sw - term.status_cols * cell_w
    for c in range(term.status_cols):
        put(term.status[c], bx + c * cell_w, 12 - size)
    return [[img[y // scale][x // scale] for x in range(width)] for y in range(height)]
