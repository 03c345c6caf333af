"""Random display scenes, built twice: as a model for the reference renderer
(reference.py) and as a displayio program that builds the same scene, with
steps that change both in the same way.

    s = SceneGen(seed).scene(width, height, rotation, cs)
    s.program(config)  # the program text
    s.frames           # the reference picture after the set-up and every step
"""
import random

import reference as ref

COLORSPACES = ["RGB888", "RGB565", "RGB565_SWAPPED", "RGB555", "RGB555_SWAPPED", "BGR565", "BGR565_SWAPPED",
               "BGR555", "BGR555_SWAPPED", "L8"]
VALUE_COUNTS = [2, 2, 3, 4, 5, 16, 17, 200, 256, 257, 1000, 65536]
SCALES = [1, 1, 1, 1, 2, 2, 3]


class Scene:
    """A generated scene: the program that builds and changes it, and the
    reference pictures of the set-up and of every step."""

    def __init__(self, width, height, rotation, cs):
        self.width, self.height, self.rotation, self.cs = width, height, rotation, cs
        self.setup = []   # program lines
        self.steps = []   # program lines of each step
        self.frames = []  # reference pictures
        self.root = None
        self.names = {}

    def name(self, obj):
        return self.names[id(obj)]

    def render(self):
        self.frames.append(ref.render(self.root, self.cs, self.width, self.height, self.rotation))

    def program(self, config):
        lines = ["import displayio, vectorio", "CONFIG = %r" % (config,)]
        lines += self.setup
        lines.append("root = %s" % self.name(self.root))
        lines.append("STEPS = %d" % len(self.steps))
        lines.append("def step(i):")
        if not any(self.steps):
            lines.append("    pass")
        for i, code in enumerate(self.steps):
            if code:
                lines.append("    if i == %d:" % i)
                lines += ["        " + c for c in code]
        return "\n".join(lines) + "\n"


class SceneGen:
    def __init__(self, seed, shapes=False):
        """shapes: vector shapes among the layers, and changes to them."""
        self.r = random.Random(seed)
        self.with_shapes = shapes

    def scene(self, width, height, rotation, cs, n_steps=4, dense=False):
        """dense: for large displays, a background under everything and larger
        group scales, so that most of the picture has something in it."""
        r = self.r
        self.dense = dense
        s = Scene(width, height, rotation, cs)
        self.s = s
        self.bitmaps, self.shaders, self.grids, self.groups, self.shapes = [], [], [], [], []
        for _ in range(r.randint(1, 4)):
            self.bitmap()
        for _ in range(r.randint(1, 4)):
            self.shader()
        s.root = self.group(0)
        if dense or r.random() < 0.5 or not self.grids:
            self.background(s.root)
        s.render()
        self.loose = []  # layers removed by steps, to be inserted again
        for _ in range(n_steps):
            code = []
            for _ in range(r.randint(1, 3)):
                self.mutation(code)
            s.steps.append(code)
            s.render()
        return s

    def add(self, obj, prefix, line):
        name = "%s%d" % (prefix, len(self.s.names))
        self.s.names[id(obj)] = name
        self.s.setup.append("%s = %s" % (name, line))
        return name

    def bitmap(self):
        r = self.r
        w, h = r.choice([1, 2, 3, 4, 6, 8, 9, 12, 16, 20]), r.choice([1, 2, 3, 4, 6, 8, 12])
        vc = r.choice(VALUE_COUNTS)
        b = ref.Bitmap(w, h, vc)
        top = (1 << b.bits) - 1
        for i in range(w * h):
            b.values[i] = r.randint(0, min(top, 6)) if r.random() < 0.6 else r.randint(0, top)
        name = self.add(b, "b", "displayio.Bitmap(%d, %d, %d)" % (w, h, vc))
        self.s.setup.append("for i, v in enumerate(%r): %s[i] = v" % (b.values, name))
        self.bitmaps.append(b)

    def color(self):
        r = self.r
        return r.choice([0, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x7F7F7F, r.randint(0, 0xFFFFFF),
                         r.randint(0, 0xFFFFFF)])

    def shader(self):
        r = self.r
        if r.random() < 0.7:
            n = r.choice([1, 2, 3, 4, 7, 16, 300])
            p = self.last_shader = ref.Palette(n, dither=r.random() < 0.15)
            name = self.add(p, "p", "displayio.Palette(%d, dither=%r)" % (n, p.dither))
            p.colors = [self.color() for _ in range(n)]
            self.s.setup.append("for i, c in enumerate(%r): %s[i] = c" % (p.colors, name))
            for i in range(n):
                if r.random() < 0.2:
                    p.transparent[i] = True
                    self.s.setup.append("%s.make_transparent(%d)" % (name, i))
        else:
            fmt = r.choice(COLORSPACES)
            c = self.last_shader = ref.Converter(fmt, dither=r.random() < 0.15)
            name = self.add(c, "c", "displayio.ColorConverter(input_colorspace=displayio.Colorspace.%s, dither=%r)"
                            % (fmt, c.dither))
            if r.random() < 0.4:
                c.transparent = r.randint(0, 6)
                self.s.setup.append("%s.make_transparent(%d)" % (name, c.transparent))
        self.shaders.append(self.last_shader)

    def position(self):
        r = self.r
        lim = max(self.s.width, self.s.height)
        if r.random() < 0.2:
            return r.randint(-lim, 2 * lim)
        return r.randint(-lim // 4, (3 * lim) // 4)

    def grid(self):
        r = self.r
        b = r.choice(self.bitmaps)
        tw = r.choice([d for d in range(1, b.width + 1) if b.width % d == 0])
        th = r.choice([d for d in range(1, b.height + 1) if b.height % d == 0])
        tiles = (b.width // tw) * (b.height // th)
        w, h = r.randint(1, 4), r.randint(1, 3)
        sh = r.choice(self.shaders)
        default = r.randrange(tiles)
        g = ref.TileGrid(b, sh, w, h, tw, th, default, self.position(), self.position())
        name = self.add(g, "t", "displayio.TileGrid(%s, pixel_shader=%s, width=%d, height=%d, tile_width=%d, "
                        "tile_height=%d, default_tile=%d, x=%d, y=%d)" % (
                            self.s.name(b), self.s.name(sh), w, h, tw, th, default, g.x, g.y))
        for i in range(w * h):
            if r.random() < 0.5:
                g.tiles[i] = r.randrange(tiles)
                self.s.setup.append("%s[%d] = %d" % (name, i, g.tiles[i]))
        for attr in ("flip_x", "flip_y", "transpose_xy", "hidden"):
            if r.random() < (0.1 if attr == "hidden" else 0.3):
                setattr(g, attr, True)
                self.s.setup.append("%s.%s = True" % (name, attr))
        self.grids.append(g)
        return g

    def points(self):
        r = self.r
        n = r.randint(3, 9)
        lim = max(self.s.width, self.s.height)
        if r.random() < 0.05:
            return [(r.randint(-32768, 32767), r.randint(-32768, 32767)) for _ in range(n)]
        return [(r.randint(-lim // 2, lim), r.randint(-lim // 2, lim)) for _ in range(n)]

    def shape(self):
        r = self.r
        sh = r.choice(self.shaders)
        x, y = self.position(), self.position()
        if isinstance(sh, ref.Palette):
            ci = r.randrange(len(sh.colors) + 1)  # one past the end: transparent
        else:
            ci = r.choice([0, 1, 5, 0xFFFF, r.randint(0, 0xFFFF)])
        kind = r.choice(["circle", "rectangle", "polygon"])
        lim = max(self.s.width, self.s.height)
        if kind == "circle":
            radius = r.choice([1, 1, 2, 3, r.randint(1, lim), r.randint(1, 3 * lim)])
            o = ref.Circle(sh, radius, x=x, y=y, color_index=ci)
            line = "vectorio.Circle(pixel_shader=%s, radius=%d, x=%d, y=%d, color_index=%d)" % (
                self.s.name(sh), radius, x, y, ci)
        elif kind == "rectangle":
            w, h = r.randint(1, lim), r.randint(1, lim)
            o = ref.Rectangle(sh, w, h, x=x, y=y, color_index=ci)
            line = "vectorio.Rectangle(pixel_shader=%s, width=%d, height=%d, x=%d, y=%d, color_index=%d)" % (
                self.s.name(sh), w, h, x, y, ci)
        else:
            pts = self.points()
            o = ref.Polygon(sh, pts, x=x, y=y, color_index=ci)
            line = "vectorio.Polygon(pixel_shader=%s, points=%r, x=%d, y=%d, color_index=%d)" % (
                self.s.name(sh), pts, x, y, ci)
        name = self.add(o, "v", line)
        if r.random() < 0.1:
            o.hidden = True
            self.s.setup.append("%s.hidden = True" % name)
        self.shapes.append(o)
        return o

    def shape_mutation(self, code):
        r = self.r
        if not self.shapes:
            return
        o = r.choice(self.shapes)
        n = self.s.name(o)
        kind = r.choice(["move", "move", "location", "geometry", "color", "hide", "shader"])
        if kind == "move":
            attr, v = r.choice(["x", "y"]), self.position()
            code.append("%s.%s = %d" % (n, attr, v))
            setattr(o, attr, v)
        elif kind == "location":
            o.x, o.y = self.position(), self.position()
            code.append("%s.location = (%d, %d)" % (n, o.x, o.y))
        elif kind == "geometry":
            lim = max(self.s.width, self.s.height)
            if isinstance(o, ref.Circle):
                o.radius = r.randint(0, lim)
                code.append("%s.radius = %d" % (n, o.radius))
            elif isinstance(o, ref.Rectangle):
                attr, v = r.choice(["width", "height"]), r.randint(1, lim)
                code.append("%s.%s = %d" % (n, attr, v))
                setattr(o, attr, v)
            else:
                o.points = self.points()
                code.append("%s.points = %r" % (n, o.points))
        elif kind == "color":
            top = len(o.shader.colors) if isinstance(o.shader, ref.Palette) else 0xFFFF
            o.color_index = r.randint(0, top)
            code.append("%s.color_index = %d" % (n, o.color_index))
        elif kind == "hide":
            o.hidden = not o.hidden
            code.append("%s.hidden = %r" % (n, o.hidden))
        else:
            sh = r.choice(self.shaders)
            o.shader = sh
            if isinstance(sh, ref.Palette):
                o.color_index = min(o.color_index, len(sh.colors))
                code.append("%s.color_index = %d" % (n, o.color_index))
            code.append("%s.pixel_shader = %s" % (n, self.s.name(sh)))

    def background(self, root):
        """A grid under everything that covers the display."""
        r = self.r
        b = ref.Bitmap(4, 4, 4)
        b.values = [r.randint(0, 3) for _ in range(16)]
        name = self.add(b, "b", "displayio.Bitmap(4, 4, 4)")
        self.s.setup.append("for i, v in enumerate(%r): %s[i] = v" % (b.values, name))
        self.bitmaps.append(b)
        p = ref.Palette(4)
        p.colors = [self.color() for _ in range(4)]
        pn = self.add(p, "p", "displayio.Palette(4)")
        self.s.setup.append("for i, c in enumerate(%r): %s[i] = c" % (p.colors, pn))
        self.shaders.append(p)
        n = max(self.s.width, self.s.height)
        g = ref.TileGrid(b, p, (n + 3) // 4, (n + 3) // 4, 4, 4, 0, 0, 0)
        gn = self.add(g, "t", "displayio.TileGrid(%s, pixel_shader=%s, width=%d, height=%d)" % (
            name, pn, g.width, g.height))
        root.children.insert(0, g)
        self.s.setup.append("%s.insert(0, %s)" % (self.s.name(root), gn))
        self.grids.append(g)

    def group(self, depth):
        r = self.r
        root = depth == 0
        # Now and then a scale whose product with its ancestors' passes the
        # largest scale a transform holds.
        scale = 200 if r.random() < 0.04 else r.choice(SCALES) if depth < 3 else 1
        if self.dense and depth < 2:
            scale = r.choice([2, 3, 4, 5])
        g = ref.Group(scale, 0 if root and r.random() < 0.7 else self.position(),
                      0 if root and r.random() < 0.7 else self.position())
        name = self.add(g, "g", "displayio.Group(scale=%d, x=%d, y=%d)" % (g.scale, g.x, g.y))
        for _ in range(r.randint(1 if root else 0, 5)):
            if self.with_shapes and r.random() < 0.5:
                child = self.shape()
            else:
                child = self.group(depth + 1) if depth < 2 and r.random() < 0.25 else self.grid()
            g.children.append(child)
            self.s.setup.append("%s.append(%s)" % (name, self.s.name(child)))
        if not root and r.random() < 0.1:
            g.hidden = True
            self.s.setup.append("%s.hidden = True" % name)
        self.groups.append(g)
        return g

    # ---- Changes ----------------------------------------------------------

    def contains(self, group, obj):
        for c in group.children:
            if c is obj or (isinstance(c, ref.Group) and self.contains(c, obj)):
                return True
        return False

    def mutation(self, code):
        """One change, written as program text and made to the model."""
        r = self.r
        s = self.s
        kinds = ["move", "move", "tile", "pixel", "fill", "color", "transparent", "hide", "flip",
                 "transpose", "group_move", "group_scale", "group_hide", "pop", "insert", "sort"]
        if self.with_shapes:
            kinds += ["shape"] * 6
        kind = r.choice(kinds)
        if kind == "shape":
            self.shape_mutation(code)
            return
        if not self.grids and kind in ("move", "tile", "hide", "flip", "transpose"):
            return
        g = r.choice(self.grids) if self.grids else None
        n = s.name(g) if g is not None else None
        if kind == "move":
            attr, v = r.choice(["x", "y"]), self.position()
            code.append("%s.%s = %d" % (n, attr, v))
            setattr(g, attr, v)
        elif kind == "tile":
            i = r.randrange(len(g.tiles))
            t = r.randrange(g.bitmap_width_in_tiles * (g.bitmap.height // g.tile_height))
            code.append("%s[%d] = %d" % (n, i, t))
            g.tiles[i] = t
        elif kind in ("pixel", "fill"):
            b = r.choice(self.bitmaps)
            v = r.randint(0, min((1 << b.bits) - 1, 8))
            if kind == "pixel":
                x, y = r.randrange(b.width), r.randrange(b.height)
                code.append("%s[%d, %d] = %d" % (s.name(b), x, y, v))
                b.values[y * b.width + x] = v
            else:
                code.append("%s.fill(%d)" % (s.name(b), v))
                b.values[:] = [v] * len(b.values)
        elif kind in ("color", "transparent"):
            pals = [p for p in self.shaders if isinstance(p, ref.Palette)]
            if not pals:
                return
            p = r.choice(pals)
            i = r.randrange(len(p.colors))
            if kind == "color":
                c = self.color()
                code.append("%s[%d] = 0x%06x" % (s.name(p), i, c))
                p.colors[i] = c
            else:
                t = r.random() < 0.5
                code.append("%s.make_%s(%d)" % (s.name(p), "transparent" if t else "opaque", i))
                p.transparent[i] = t
        elif kind in ("hide", "flip", "transpose"):
            attr = {"hide": "hidden", "flip": r.choice(["flip_x", "flip_y"]), "transpose": "transpose_xy"}[kind]
            v = not getattr(g, attr)
            code.append("%s.%s = %r" % (n, attr, v))
            setattr(g, attr, v)
        elif kind.startswith("group_"):
            # Dense scenes keep their root shown: their pictures stay full.
            candidates = [g for g in self.groups if not (self.dense and g is s.root and kind == "group_hide")]
            if not candidates:
                return
            grp = r.choice(candidates)
            if kind == "group_move":
                attr, v = r.choice(["x", "y"]), self.position()
            elif kind == "group_scale":
                attr, v = "scale", r.choice([1, 2, 3])
            else:
                attr, v = "hidden", not grp.hidden
            code.append("%s.%s = %r" % (s.name(grp), attr, v))
            setattr(grp, attr, v)
        elif kind == "pop":
            grp = r.choice(self.groups)
            if grp.children:
                i = r.randrange(len(grp.children))
                code.append("%s.pop(%d)" % (s.name(grp), i))
                self.loose.append(grp.children.pop(i))
        elif kind == "insert":
            if self.loose:
                layer = self.loose.pop(r.randrange(len(self.loose)))
                candidates = [grp for grp in self.groups
                              if grp is not layer and not (isinstance(layer, ref.Group) and self.contains(layer, grp))]
                grp = r.choice(candidates)
                i = r.randint(0, len(grp.children))
                code.append("%s.insert(%d, %s)" % (s.name(grp), i, s.name(layer)))
                grp.children.insert(i, layer)
        elif kind == "sort":
            grp = r.choice(self.groups)
            if grp.children:
                keys = {id(c): r.random() for c in grp.children}
                code.append("K = {%s}" % ", ".join("id(%s): %r" % (s.name(c), keys[id(c)]) for c in grp.children))
                code.append("%s.sort(key=lambda l: K[id(l)])" % s.name(grp))
                grp.children.sort(key=lambda c: keys[id(c)])
