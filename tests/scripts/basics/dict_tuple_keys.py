# Tuple keys in dictionaries and sets, compared in place while their items
# are small integers or texts and by the general equality otherwise: texts
# interned and made at run time, small integers against floats and bools,
# nested tuples, lengths that differ, user objects with their own equality.
class Same:
    # Every instance equal to every other, and to 7.
    def __init__(self, tag):
        self.tag = tag

    def __eq__(self, other):
        return isinstance(other, Same) or other == 7

    def __hash__(self):
        return 7


made = "".join(["w", "o", "r", "d"])
keys = [(1, 2), (2, 1), (1, 2, 3), (1,), (), ("word", 1), ("w", "ord"), (made, 2), ((1, 2), 3),
        (1.5, "x"), (Same(0), "s"), (None, 0), ("a", "b"), ("b", "a"), (-1, -2)]
d = {}
for i, k in enumerate(keys):
    d[k] = i
s = set(keys)
probes = [(1, 2), (1.0, 2), (True, 2), (1, 2.0), (2, 1), (1, 2, 3), (1, 2, 4), (1,), (), ("word", 1), (made, 1),
          ("word", 2), ("w", "ord"), ("wo", "rd"), ((1, 2), 3), ((1, 2.0), 3), ((2, 1), 3), (1.5, "x"),
          (Same(1), "s"), (7, "s"), (Same(2), "t"), (None, 0), (0, None), ("a", "b"), ("b", "a"), (-1, -2),
          (-2, -1), ("a",), (1, "a")]
for p in probes:
    print(p if not isinstance(p[0] if p else 0, Same) else "Same", d.get(p), p in s)
# Counting pairs, the common use.
words = "the cat and the dog and the bird and the cat".split()
pairs = {}
for a, b in zip(words, words[1:]):
    pairs[(a, b)] = pairs.get((a, b), 0) + 1
print(sorted(pairs.items()))
del d[(made, 2)]
d[("word", 2)] = "again"
print(d[(made, 2)], len(d), ("word", 2) in d)
s.discard(("w", "ord"))
print(("w", "ord") in s, len(s))
