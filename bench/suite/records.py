# Records kept in dictionaries with a few hundred text keys: an inventory
# of items keyed by name, each a small dictionary of fields; updates from a
# stream of transactions, lookups that miss, merges and summaries by field.
try:
    N = int(input())  # transactions
except EOFError:
    N = 2000000

COLOURS = ["red", "green", "blue", "black", "white", "grey"]
KINDS = ["bolt", "nut", "washer", "screw", "rivet", "pin", "clip", "spring"]
inventory = {}
keys = []
for i in range(360):
    key = "%s-%s-%03d" % (KINDS[i % 8], COLOURS[i % 6], i)
    keys.append(key)
    inventory[key] = {"stock": 100 + i % 50, "sold": 0, "price": 5 + i % 40, "bin": "B%02d" % (i % 24)}

seed = 5
total = 0
missing = 0
by_bin = {}
for t in range(N):
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    if seed % 17 == 0:
        # A lookup of a name that is not there.
        name = "%s-%s-%03d" % (KINDS[seed % 8], COLOURS[seed % 6], 400 + seed % 100)
    else:
        name = keys[seed % len(keys)]
    rec = inventory.get(name)
    if rec is None:
        missing += 1
        continue
    qty = 1 + seed % 5
    if rec["stock"] >= qty:
        rec["stock"] -= qty
        rec["sold"] += qty
        total += qty * rec["price"]
        b = rec["bin"]
        by_bin[b] = by_bin.get(b, 0) + qty
    else:
        rec["stock"] += 200
    if t % 4000 == 0:
        low = [k for k, r in inventory.items() if r["stock"] < 20]
        total += len(low)
summary = {}
for k, r in inventory.items():
    kind = k.split("-")[0]
    summary[kind] = summary.get(kind, 0) + r["sold"]
print("checksum", total, missing, sorted(summary.items()), max(by_bin.values()))
