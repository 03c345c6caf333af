// Text forms of the board's page (sim/web_session.cpp): what a page sends
// is checked here before it becomes a bench command, and what the bench
// answers becomes JSON here. Kept apart so that fuzz/fuzz_web.cpp reaches
// them without a bench.
#pragma once

#include <cstddef>
#include <string>

// The length of the UTF-8 sequence at s[i], or 0 when none starts there
// (overlong forms, surrogates and code points beyond U+10FFFF are none).
size_t sim_web_utf8_at(const std::string &s, size_t i);
bool sim_web_valid_utf8(const std::string &s);
// Appends s as a JSON string; bytes that are not UTF-8 become U+FFFD.
void sim_web_json_str(std::string *o, const std::string &s);
// A path on the drive as a page gives it: absolute, UTF-8, at most 255
// bytes, no control characters or backslashes, no empty, "." or ".."
// parts. On success path is it without a directory's trailing slash; else
// why says what is wrong.
bool sim_web_drive_path(const std::string &text, std::string *path, std::string *why);
// The `drive ls` answer ("KIND SIZE MTIME ATTR NAME" lines, NAME
// percent-encoded) as a reply's `,"entries":[...]` part; lines it cannot
// read are left out.
std::string sim_web_entries_json(const std::string &listing);
