# JSON round trips: a list of sensor-style records written with dumps (both
# separator styles) and read back with loads, the way a board logs and
# reloads its data.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 4
for _round in range(REPEAT):
    import json

    seed = 7
    records = []
    for i in range(150):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        records.append({
            "id": i,
            "name": "sensor-%d" % (seed % 1000),
            "ok": seed % 3 != 0,
            "value": (seed % 2000) - 1000,
            "scale": (seed % 64) / 4,
            "tags": ["t%d" % (seed % 7), "zone%d" % (seed % 5), None],
            "pos": {"x": seed % 640, "y": seed % 480},
        })

    total = 0
    for rnd in range(500):
        text = json.dumps(records)
        compact = json.dumps(records, separators=(",", ":"))
        back = json.loads(text)
        again = json.loads(compact)
        total += len(text) + len(compact)
        for r in back:
            total += r["id"] + r["value"] + r["pos"]["x"] + len(r["tags"][1]) + int(r["scale"] * 4)
            if r["ok"]:
                total += 1
        total += len(again) + again[rnd % 150]["pos"]["y"]
print("checksum", total)
