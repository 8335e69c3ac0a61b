/*
 * Passes the arguments and standard streams to runConsole; its result is the exit code.
 */
#include <iostream>

#include "console/MainConsole.h"

int main(int argc, char** argv)
{
    return tobrin::runConsole(argc, argv, std::cout, std::cerr);
}
