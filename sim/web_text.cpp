// Text forms of the board's page: UTF-8 checks, JSON strings, paths on the
// drive as a page gives them, and the computer's drive listing as JSON.
#include "sim/web_text.h"

#include <cstdio>
#include <cstring>

#include "sim/text_codec.h"

// The length of the UTF-8 sequence at s[i], or 0 when none starts there.
size_t sim_web_utf8_at(const std::string &s, size_t i) {
    unsigned char c = (unsigned char)s[i];
    if (c < 0x80) {
        return 1;
    }
    size_t n = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 && c < 0xf0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < n; k++) {
        if (((unsigned char)s[i + k] & 0xc0) != 0x80) {
            return 0;
        }
    }
    unsigned char c1 = (unsigned char)s[i + 1];
    if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) || (c == 0xf0 && c1 < 0x90) ||
        (c == 0xf4 && c1 >= 0x90)) {
        return 0;  // overlong, a surrogate, or beyond U+10FFFF
    }
    return n;
}

bool sim_web_valid_utf8(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        size_t n = sim_web_utf8_at(s, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

// A JSON string; bytes that are not UTF-8 become U+FFFD, so that the text
// message stays valid whatever a file name holds.
void sim_web_json_str(std::string *o, const std::string &s) {
    *o += '"';
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        size_t n = sim_web_utf8_at(s, i);
        if (n == 0) {
            *o += "\xef\xbf\xbd";
            i++;
        } else if (n > 1) {
            o->append(s, i, n);
            i += n;
        } else if (c == '"' || c == '\\') {
            *o += '\\';
            *o += (char)c;
            i++;
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            *o += buf;
            i++;
        } else {
            *o += (char)c;
            i++;
        }
    }
    *o += '"';
}

// A path on the drive as a page gives it: absolute, UTF-8, no control
// characters or backslashes, no empty, "." or ".." parts, so that it names a
// place inside the drive and nothing else. The trailing slash of a
// directory is dropped.
bool sim_web_drive_path(const std::string &text, std::string *path, std::string *why) {
    std::string p = text;
    if (p.empty() || p[0] != '/' || p.size() > 255) {
        *why = "a path on the drive starts with / and has at most 255 bytes";
        return false;
    }
    if (!sim_web_valid_utf8(p)) {
        *why = "the path is not UTF-8 text";
        return false;
    }
    for (unsigned char c : p) {
        if (c < 0x20 || c == 0x7f || c == '\\') {
            *why = "the path holds a control character or a backslash";
            return false;
        }
    }
    if (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    if (p != "/") {
        size_t start = 1;
        while (start <= p.size()) {
            size_t slash = p.find('/', start);
            std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (part.empty() || part == "." || part == "..") {
                *why = "the path has an empty, . or .. part";
                return false;
            }
            if (slash == std::string::npos) {
                break;
            }
            start = slash + 1;
        }
    }
    *path = p;
    return true;
}

// The drive's directory listing as JSON entries.
std::string sim_web_entries_json(const std::string &body) {
    std::string o = ",\"entries\":[";
    size_t start = 0;
    bool first = true;
    while (start < body.size()) {
        size_t nl = body.find('\n', start);
        std::string line = body.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        start = nl == std::string::npos ? body.size() : nl + 1;
        char kind;
        unsigned size, attr;
        long long mtime;
        int used = 0;
        std::string name;
        if (sscanf(line.c_str(), "%c %u %lld %u %n", &kind, &size, &mtime, &attr, &used) < 4 ||
            !sim_percent_decode(line.substr((size_t)used), &name)) {
            continue;
        }
        o += first ? "" : ",";
        first = false;
        o += "{\"name\":";
        sim_web_json_str(&o, name);
        o += std::string(",\"dir\":") + (kind == 'd' ? "true" : "false") + ",\"size\":" + std::to_string(size) +
             ",\"mtime\":" + std::to_string(mtime) + "}";
    }
    return o + "]";
}
