// A generated module in the style of real code (functions, classes, loops,
// calls, literals, comments, drawing on a fixed vocabulary of names), for
// the front-end benchmarks and the compiler's memory test.
//
//   std::string src = bench_generate_module(20000);
#pragma once

#include <cstdint>
#include <string>

namespace bench_module {

// Text of Python source is built by appending randomly chosen templates (a function, a class, a
// try block or an assignment) until a line counter reaches the requested size. The holes in the
// templates are filled by name and by expr, which calls itself to nest expressions. Every random
// choice goes through pick, which advances the single shared rng, so the text depends on the seed
// and on how many picks came before. bench_generate_module resets the seed first; a direct call to
// generate carries on from wherever rng was left.
inline const char *const names[] = {
    "value", "index", "count", "total", "result", "items", "data", "buffer", "offset", "length", "width",
    "height", "color", "pixel", "bitmap", "display", "group", "sensor", "reading", "temperature", "pressure",
    "voltage", "current", "channel", "device", "address", "register", "config", "mode", "state", "timer",
    "delay", "start", "stop", "step", "scale", "factor", "limit", "minimum", "maximum", "average", "sample",
    "samples", "rate", "frequency", "phase", "amplitude", "wave", "note", "volume", "button", "pin", "led",
    "brightness", "palette", "tile", "sprite", "x", "y", "dx", "dy", "i", "j", "k", "n", "a", "b", "c",
};
// Taken from the array, so a new word needs no second edit, but it changes the modulus of the
// picks and with it the generated text.
inline const size_t num_names = sizeof(names) / sizeof(names[0]);

// A reproducible pseudo-random sequence.
inline uint32_t rng = 12345;
// Returns 0 to n - 1; n must not be zero. The multiplication wraps modulo 2^32, and the upper half
// is used because the low bits of such a sequence repeat quickly. From 12345 the state becomes
// 3554416254, whose upper half is 54236, so a first pick(4) gives 0.
inline size_t pick(size_t n) {
    rng = rng * 1103515245u + 12345u;
    return (rng >> 16) % n;
}
inline const char *name() {
    return names[pick(num_names)];
}

// One expression of moderate size.
inline std::string expr(int depth = 0) {
    // From depth 2 on only cases 0 to 3 can come up, and those do not recurse, which is what ends
    // the nesting.
    switch (pick(depth > 1 ? 4 : 9)) {
        case 0: return name();
        case 1: return std::to_string(pick(1000));
        case 2: return std::string(name()) + "." + name();
        case 3: return "'" + std::string(name()) + "'";
        case 4: return expr(depth + 1) + " + " + expr(depth + 1) + " * " + std::to_string(pick(10) + 1);
        case 5: return std::string(name()) + "(" + expr(depth + 1) + ", " + name() + "=" + expr(depth + 1) + ")";
        case 6: return std::string(name()) + "[" + expr(depth + 1) + "]";
        case 7: return "[" + expr(depth + 1) + " for " + name() + " in " + name() + " if " + name() + " > 0]";
        default: return "(" + expr(depth + 1) + ", " + expr(depth + 1) + ")";
    }
}

// A module of about num_lines lines.
inline std::string generate(size_t num_lines) {
    std::string src = "\"\"\"A generated module.\"\"\"\nimport time\nfrom math import sin, cos\n\n";
    // The header above already holds four lines.
    size_t lines = 4;
    int fn = 0;
    // Tested before each template, so the count can pass num_lines by up to nine; with four or
    // fewer only the header comes out.
    while (lines < num_lines) {
        switch (pick(4)) {
            case 0: {
                // Two different parameter names (the second moves on to the
                // next name of the vocabulary when it repeats the first).
                size_t p1 = pick(num_names);
                size_t p2 = pick(num_names);
                if (p2 == p1) {
                    // The last word, index 67, wraps to index 0. Python rejects a def that repeats
                    // a parameter name.
                    p2 = (p2 + 1) % num_names;
                }
                // Functions and classes share the counter, and after number 199 the names start
                // again at 0.
                src += "def func_" + std::to_string(fn++ % 200) + "(" + names[p1] + ", " + names[p2] + "=1, *args):\n";
                src += "    # Compute something.\n";
                src += "    " + std::string(name()) + " = " + expr() + "\n";
                src += "    for " + std::string(name()) + " in range(" + expr() + "):\n";
                src += "        if " + std::string(name()) + " < " + expr() + " and not " + name() + ":\n";
                src += "            " + std::string(name()) + " += " + expr() + "\n";
                src += "        else:\n";
                src += "            break\n";
                src += "    return " + expr() + "\n\n";
                lines += 10;
                break;
            }
            case 1: {
                src += "class Thing" + std::to_string(fn++ % 200) + "(Base):\n";
                src += "    def __init__(self, " + std::string(name()) + "):\n";
                src += "        self." + std::string(name()) + " = " + expr() + "\n";
                src += "        self." + std::string(name()) + " = {'" + name() + "': " + expr() + "}\n";
                src += "\n    def update(self):\n";
                src += "        while self." + std::string(name()) + " > " + expr() + ":\n";
                src += "            self." + std::string(name()) + " -= 1\n\n";
                lines += 8;
                break;
            }
            case 2: {
                src += "try:\n    " + std::string(name()) + " = " + expr() + "\nexcept ValueError as err:\n    print(f'failed: {err}', " + expr() + ")\n";
                lines += 4;
                break;
            }
            default:
                src += std::string(name()) + " = " + expr() + "  # note\n";
                lines += 1;
                break;
        }
    }
    return src;
}


} // namespace bench_module

// A module of about num_lines lines; the same text for the same size.
inline std::string bench_generate_module(size_t num_lines) {
    bench_module::rng = 12345;
    return bench_module::generate(num_lines);
}
