# Dictionary and string work: tokenising text, counting words (about two
# hundred distinct keys), building and joining strings, membership tests.
try:
    REPEAT = int(input())  # rounds of the whole program (the checksum runs take one)
except EOFError:
    REPEAT = 30
for _round in range(REPEAT):
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta",
             "iota", "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi", "rho",
             "sigma", "tau", "upsilon", "phi", "chi", "psi", "omega"]
    seed = 12345
    lines = []
    for i in range(400):
        parts = []
        for j in range(12):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            parts.append(words[seed % len(words)] + str(seed % 8))
        lines.append(" ".join(parts))
    text = "\n".join(lines)

    total = 0
    for rnd in range(40):
        counts = {}
        for line in text.split("\n"):
            for w in line.split():
                counts[w] = counts.get(w, 0) + 1
        keys = list(counts.keys())
        total += len(keys)
        for k in keys:
            total += counts[k] * len(k)
            if k.upper().lower() != k:
                total += 1000
        s = ",".join(k for k in keys if k.startswith("s"))
        total += len(s) + s.count(",")
        total += text.find("omega3") + text.count("pi")
        rep = text.replace("alpha", "ALPHA")
        total += len(rep) - len(text)
print("checksum", total & 0xFFFFFFF)
