// Fuzz target for the board page's text forms (sim/web_text.cpp): what a
// page sends as a drive path, and what becomes JSON for the page (any
// bytes as a JSON string, the computer's drive listing). The first byte
// picks the form; the rest is the input. Each accepted or produced text is
// checked against what it promises, so a wrong answer stops the run as a
// crash would.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/text_codec.h"
#include "sim/web_text.h"

namespace {

void need(bool cond, const char *what) {
    if (!cond) {
        fprintf(stderr, "fuzz_web: %s\n", what);
        abort();
    }
}

int hex_digit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Reads the JSON string starting at *pos (at its quote), as UTF-8; false
// when it is not one.
bool read_json_string(const std::string &j, size_t *pos, std::string *out) {
    size_t i = *pos;
    if (i >= j.size() || j[i] != '"') {
        return false;
    }
    for (i++; i < j.size(); i++) {
        unsigned char c = (unsigned char)j[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (c < 0x20) {
            return false;
        }
        if (c != '\\') {
            *out += (char)c;
            continue;
        }
        if (++i >= j.size()) {
            return false;
        }
        char e = j[i];
        if (e == '"' || e == '\\' || e == '/') {
            *out += e;
        } else if (e == 'u' && i + 4 < j.size()) {
            int v = 0;
            for (int k = 1; k <= 4; k++) {
                int d = hex_digit(j[i + k]);
                if (d < 0) {
                    return false;
                }
                v = v * 16 + d;
            }
            if (v >= 0x80) {
                return false;  // only control characters are escaped this way
            }
            *out += (char)v;
            i += 4;
        } else {
            return false;
        }
    }
    return false;
}

// The text with every byte that starts no UTF-8 sequence as U+FFFD.
std::string repaired(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        size_t n = sim_web_utf8_at(s, i);
        if (n == 0) {
            out += "\xef\xbf\xbd";
            i++;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}

void check_path(const std::string &in) {
    std::string path, why;
    if (!sim_web_drive_path(in, &path, &why)) {
        need(!why.empty(), "a path refused without a reason");
        return;
    }
    need(!path.empty() && path[0] == '/' && path.size() <= 255, "an accepted path is not absolute and short");
    need(sim_web_valid_utf8(path), "an accepted path is not UTF-8");
    need(path == "/" || path.back() != '/', "an accepted path keeps its trailing slash");
    need(in == path || in == path + "/", "the accepted path is not the one given");
    for (unsigned char c : path) {
        need(c >= 0x20 && c != 0x7f && c != '\\', "an accepted path holds a control character or backslash");
    }
    if (path != "/") {
        size_t start = 1;
        for (;;) {
            size_t slash = path.find('/', start);
            std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            need(!part.empty() && part != "." && part != "..", "an accepted path leaves its folder");
            if (slash == std::string::npos) {
                break;
            }
            start = slash + 1;
        }
    }
    // As one word of a bench command, and back.
    std::string word = sim_percent_encode(path), back;
    for (char c : word) {
        need(c > ' ' && c < 0x7f, "an encoded path is not one plain word");
    }
    need(sim_percent_decode(word, &back) && back == path, "an encoded path does not decode to itself");
}

void check_json_str(const std::string &in) {
    std::string j, back;
    sim_web_json_str(&j, in);
    need(sim_web_valid_utf8(j), "a JSON string is not UTF-8");
    size_t pos = 0;
    need(read_json_string(j, &pos, &back) && pos == j.size(), "not one JSON string");
    need(back == repaired(in), "the JSON string does not hold the text");
}

void check_listing(const std::string &in) {
    std::string j = sim_web_entries_json(in);
    need(sim_web_valid_utf8(j), "the listing's JSON is not UTF-8");
    const std::string head = ",\"entries\":[";
    need(j.compare(0, head.size(), head) == 0 && j.back() == ']', "the listing is not an entries array");
    // Each entry's name is a whole JSON string, and nothing outside the
    // names is a control character or an unbalanced brace.
    int depth = 0;
    for (size_t i = head.size(); i + 1 < j.size();) {
        char c = j[i];
        if (c == '"') {
            std::string s;
            need(read_json_string(j, &i, &s), "a broken string in the listing");
            continue;
        }
        need((unsigned char)c >= 0x20, "a control character in the listing");
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        need(depth == 0 || depth == 1, "unbalanced braces in the listing");
        i++;
    }
    need(depth == 0, "an entry left open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    std::string in((const char *)data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            check_path(in);
            break;
        case 1:
            check_json_str(in);
            break;
        default:
            check_listing(in);
            break;
    }
    return 0;
}
