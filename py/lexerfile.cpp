// A lexer over a file, for imports and the programs on the drive. Kept apart
// so that builds without a filesystem need no file reader.
#include "py/lexer.h"

vx_lexer_t *vx_lexer_new_from_file(qstr filename) {
    vx_reader_t reader;
    vx_reader_new_file(&reader, filename);
    return vx_lexer_new(filename, reader);
}
