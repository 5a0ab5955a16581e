/*
 * Runs the console with the dual-axis edition and returns its result.
 */
#include "edition.h"
#include "startup.h"

int main(int argc, char **argv)
{
    return runConsole(argc, argv, Edition::dualAxis());
}
