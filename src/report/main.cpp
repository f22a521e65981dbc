/*
 * Sets up the console first, then returns the report's status as exit code.
 */
#include "platform/platform_io.h"
#include "report/run_frame.h"

int main(int argc, char** argv) {
    typvue::setUpConsole();
    typvue::Console console;
    return typvue::exitCode(typvue::runReport(argc, argv, console));
}
