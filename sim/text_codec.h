// Text forms for the control socket's one-line commands and replies:
// base64 for file contents, percent-encoding for paths (so that a path with
// spaces stays one word).
#pragma once

#include <string>

std::string sim_base64_encode(const std::string &bytes);
// False when the text is not base64.
bool sim_base64_decode(const std::string &text, std::string *bytes);
// Every byte outside [A-Za-z0-9/._-] as %XX.
std::string sim_percent_encode(const std::string &text);
bool sim_percent_decode(const std::string &text, std::string *out);
