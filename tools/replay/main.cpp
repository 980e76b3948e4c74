/*
 * Hands the command line to replay::run() and exits with its status.
 */
#include "tools/replay/replay.h"

int main(int argc, char** argv) { return replay::run(argc, argv); }
