// The board page's files, embedded in the web server at build time
// (tools/makewebassets.py): the page itself and its terminal widget.
#pragma once

#include <cstddef>

struct sim_web_asset_t {
    const char *name;  // the path below the page's address ("index.html")
    const char *type;  // the Content-Type
    const unsigned char *data;
    size_t size;
};

// Ends with an entry whose name is null.
extern const sim_web_asset_t SIM_WEB_ASSETS[];
