// The operating system's main thread enters here.
#include "supervisor/shared/velorin_main.h"

int main(void) {
    return velorin_main();
}
