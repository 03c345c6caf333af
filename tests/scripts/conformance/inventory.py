# A small stock-keeping program: records in dicts and tuples, grouping,
# counting, sorting by several keys, sets of tags, and reports.
stock = [
    ('widget', 'hardware', 25, 300),
    ('gizmo', 'hardware', 0, 1250),
    ('manual', 'books', 12, 1999),
    ('cable', 'hardware', 140, 75),
    ('novel', 'books', 3, 899),
    ('sticker', 'misc', 1000, 5),
]
tags = {'widget': {'metal', 'small'}, 'gizmo': {'metal', 'electronic'}, 'cable': {'electronic'},
        'novel': {'paper'}, 'manual': {'paper', 'small'}}

by_category = {}
for name, cat, qty, cents in stock:
    by_category.setdefault(cat, []).append(name)
for cat in sorted(by_category):
    print(cat, sorted(by_category[cat]))

value = {name: qty * cents for name, _, qty, cents in stock}
total = sum(value.values())
print('total value', total // 100, 'euros', total % 100, 'cents')
print('most valuable', max(value, key=lambda n: value[n]))
print('out of stock', [n for n, _, q, _ in stock if q == 0])

# Sort by category, then by price descending (the keys are unique).
for row in sorted(stock, key=lambda r: (r[1], -r[3])):
    print('%-8s %-9s %5d %7.2f' % (row[0], row[1], row[2], row[3] / 100))

# Tags: sets, unions, intersections, membership.
all_tags = set()
for t in tags.values():
    all_tags |= t
print(sorted(all_tags))
print(sorted(tags['widget'] & tags['gizmo']), sorted(tags['gizmo'] - tags['cable']),
      sorted(tags['novel'] ^ tags['manual']))
print([n for n in sorted(tags) if 'small' in tags[n]], 'paper' in tags['cable'], len(all_tags))

# Counting with a plain dict and with get().
letters = {}
for name, *_ in stock:
    for ch in name:
        letters[ch] = letters.get(ch, 0) + 1
common = sorted(letters.items(), key=lambda kv: (-kv[1], kv[0]))[:5]
print(common)

# Restocking: updating tuples means replacing them.
restock = {'gizmo': 10, 'novel': 7, 'unknown': 4}
for i, (name, cat, qty, cents) in enumerate(stock):
    if name in restock:
        stock[i] = (name, cat, qty + restock.pop(name), cents)
print(stock[1], stock[4], restock)

# A nested structure: category -> name -> quantity, and its totals.
nested = {}
for name, cat, qty, _ in stock:
    nested.setdefault(cat, {})[name] = qty
print(sorted((cat, sum(d.values()), len(d)) for cat, d in nested.items()))
print(sorted(nested['books'].items()), nested.get('toys', {}), 'misc' in nested)
del nested['misc']
nested['books'].pop('novel')
print(sorted(nested), sorted(nested['books']))
print(list(zip(*[(n, q) for n, _, q, _ in stock[:3]])))
