/*
 * Hands the command line to run_cli and returns its result as the exit status.
 */
#include "tools/cli.hpp"

int main(int argc, char** argv) { return rawdev::tool::run_cli(argc, argv); }
