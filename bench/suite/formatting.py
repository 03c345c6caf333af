# String formatting: %-formatting, str.format and f-strings with widths,
# precisions and conversions.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 8
for _round in range(REPEAT):
    total = 0
    for i in range(60000):
        s = "%5d|%-6s|%x|%08.3f" % (i, "ab" * (i % 3), i * 7, i / 8)
        t = "{:>6}|{:<4}|{:^7}|{!r}".format(i, i % 10, "c", "q")
        u = f"{i:05d}-{i % 13:+d}-{'z' * (i % 4)}"
        total += len(s) + len(t) + len(u)
        total += s.count("0") + u.count("-")
print("checksum", total)
