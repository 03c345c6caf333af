// The board's web page (`velorin --web [PORT]`): the bench's side. Loads the
// web transport (sim/web_transport.h), prints the page's address with the
// run's token on standard output, and from then on answers the pages from
// the bench's own thread (sim/web_session.cpp).
#pragma once

#include "sim/bench.h"

// Starts serving on opt.web_port; false (with the reason on standard error)
// when it cannot.
bool sim_web_start(const sim_bench_options_t &opt);
// Closes the pages and stops serving (nothing when not started).
void sim_web_stop();
