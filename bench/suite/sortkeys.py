# Sorting with keys and tuples: records as tuples sorted by a key function,
# by tuples of fields, by strings, in reverse; then the sorted lists merged
# and grouped (never sorting a list that is already in order).
try:
    N = int(input())  # rounds
except EOFError:
    N = 320

seed = 77


def rand():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed >> 4


CITIES = ["Amberley", "Brook", "Carran", "Dunmore", "Elsworth", "Fenwick", "Garth", "Hollin"]
total = 0
for rnd in range(N):
    people = []
    for i in range(1500):
        people.append((CITIES[rand() % 8], rand() % 90, "p%04d" % (rand() % 10000), rand() % 1000))
    by_age = sorted(people, key=lambda p: p[1])
    total += by_age[0][1] + by_age[-1][1]
    by_city_age = sorted(people, key=lambda p: (p[0], -p[1], p[2]))
    total += len(by_city_age[0][2]) + by_city_age[-1][3]
    plain = sorted(people)
    total += plain[len(plain) // 2][3]
    names = sorted((p[2] for p in people), reverse=True)
    total += int(names[0][1:]) + int(names[-1][1:])
    scores = [p[3] for p in people]
    scores.sort(key=lambda s: (s % 10, s))
    total += scores[0] + scores[-1]
    groups = {}
    for p in by_city_age:
        groups.setdefault(p[0], []).append(p[3])
    total += sum(max(v) - min(v) for v in groups.values())
    total &= 0xFFFFFFF
print("checksum", total)
