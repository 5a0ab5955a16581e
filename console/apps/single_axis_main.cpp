/*
 * Sets up the form fonts, then runs the single-axis console.
 */
#include "edition.h"
#include "formfonts.h"
#include "startup.h"

int main(int argc, char **argv)
{
    setUpFormFonts();
    return runConsole(argc, argv, Edition::singleAxis());
}
