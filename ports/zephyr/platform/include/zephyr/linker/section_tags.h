// Placing variables: __noinit keeps a variable out of start-up
// initialisation, so its value survives a warm reset.
#pragma once

#define __noinit __attribute__((section("noinit_ram")))
