# Regular expressions over log lines: compiled searches with groups,
# anchored matches, substitution with group references and splitting.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 4
for _round in range(REPEAT):
    import re

    seed = 99
    levels = ["INFO", "WARN", "ERROR", "DEBUG"]
    lines = []
    for i in range(300):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        lines.append("%04d-%02d-%02d %s temp=%d.%d hum=%d%% id=dev_%x msg='%s'" % (
            2000 + seed % 30, 1 + seed % 12, 1 + seed % 28, levels[seed % 4], seed % 40, seed % 10, seed % 100,
            seed % 4096, "reading ok" if seed % 5 else "sensor timeout"))

    stamp = re.compile("(\\d+)-(\\d+)-(\\d+) (\\w+)")
    temp = re.compile("temp=(\\d+)\\.(\\d)")
    ident = re.compile("id=dev_([0-9a-f]+)")
    error = re.compile("ERROR.*timeout")
    space = re.compile(" +")

    total = 0
    for rnd in range(400):
        for line in lines:
            m = stamp.match(line)
            total += int(m.group(1)) + int(m.group(3)) + len(m.group(4))
            t = temp.search(line)
            total += int(t.group(1)) * 10 + int(t.group(2))
            total += len(ident.search(line).group(1))
            if error.search(line):
                total += 1000
            total += len(space.split(line))
        total += len(re.sub("dev_([0-9a-f]+)", "d<\\1>", lines[rnd % 300]))
print("checksum", total)
