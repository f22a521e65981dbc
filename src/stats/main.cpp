#include "platform/platform_io.h"
#include "stats/stats_run.h"

int main(int argc, char** argv) {
    typvue::setUpConsole();
    return typvue::runStats(argc, argv, 1, 2);
}
