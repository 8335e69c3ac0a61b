/*
 * Runs the inspect command on the standard streams, passing whether stderr is a terminal.
 */
#include <unistd.h>

#include <iostream>

#include "inspect/InspectCommand.h"

int main(int argc, char** argv)
{
    return inspect::runInspect(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
