# Report lines: records formatted with f-strings (widths, alignment, signs,
# zero padding, thousands separators, hex), assembled into lines and pages
# with str.join, and then searched and split again.
try:
    N = int(input())  # rounds
except EOFError:
    N = 1500

NAMES = ["pump", "valve", "fan", "heater", "sensor", "relay", "motor", "lamp"]
seed = 7
records = []
for i in range(400):
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    records.append((NAMES[seed % 8] + str(i % 37), seed % 100000, (seed >> 8) % 2000 - 1000, seed & 0xFFFF))

total = 0
for rnd in range(N):
    lines = []
    for n, (name, count, delta, flags) in enumerate(records):
        cents = count * (rnd + 1)
        line = f"{n:04d} {name:<10}|{count:>7,}|{delta:+5d}|{cents // 100:>6}.{cents % 100:02d}|{flags:#06x}|{name.upper():^12}|"
        lines.append(line)
    page = "\n".join(lines)
    total += len(page)
    header = " | ".join(f"{k}={v}" for k, v in (("rows", len(lines)), ("round", rnd), ("bytes", len(page))))
    total += len(header)
    for line in page.split("\n")[::20]:
        fields = line.split("|")
        total += len(fields[0].strip()) + int(fields[1].replace(",", ""))
    total += page.count("PUMP") + page.find("relay3")
    total &= 0xFFFFFFF
print("checksum", total)
