// The supervisor: brings the board up once, then runs passes of the
// virtual machine for ever.
#pragma once

int velorin_main();
bool vm_is_running();
