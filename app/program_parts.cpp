/*
 * Holds the program's one set of hooks, built on first call.
 */
#include "app/program_parts.h"

program_parts& installed_program_parts()
{
    static program_parts parts;
    return parts;
}
