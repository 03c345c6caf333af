# Counting words: text from a vocabulary of a few hundred words is split
# into words, counted into a dictionary, and the counts ranked with a sort
# on (count, word) pairs; bigram counts with tuple keys too, for the pairs of
# the twenty most common words (a few hundred keys, as on the board).
try:
    N = int(input())  # rounds
except EOFError:
    N = 800

SYLLABLES = ["ka", "lo", "mi", "ne", "su", "ta", "ri", "po", "de", "vu", "ze", "ba"]
vocab = []
for i in range(420):
    w = SYLLABLES[i % 12] + SYLLABLES[(i // 12) % 12] + (SYLLABLES[i % 7] if i % 3 else "")
    vocab.append(w)
seed = 31
lines = []
for i in range(300):
    parts = []
    for j in range(14):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        # Some words far more often than others.
        k = (seed >> 4) % 420
        if seed & 3 == 0:
            k //= 8
        parts.append(vocab[k])
    lines.append(" ".join(parts) + ".")
text = "\n".join(lines)
common = set(vocab[:20])

total = 0
for rnd in range(N):
    counts = {}
    pairs = {}
    for line in text.split("\n"):
        words = line.rstrip(".").split()
        prev = None
        for w in words:
            counts[w] = counts.get(w, 0) + 1
            if prev in common and w in common:
                p = (prev, w)
                pairs[p] = pairs.get(p, 0) + 1
            prev = w
    ranked = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))
    total += len(counts) + ranked[0][1] + len(ranked[-1][0])
    top = [w for w, c in ranked[:10]]
    total += len(" ".join(top))
    total += max(pairs.values()) + len(pairs)
    for w in vocab[rnd::7]:
        if w in counts:
            total += counts[w]
print("checksum", total)
