/*
 * Runs daemon_main with the command line and make_dispatcher, returning its exit status.
 */
#include "vorel-daemon/daemon.h"

int main(int argc, char** argv) {
    return vorel::daemon::daemon_main(argc, argv, vorel::daemon::make_dispatcher);
}
