/*
 * Passes the program's arguments to runEngine and returns its result as exit status.
 */
#include "engine/uci.h"

int main(int argc, char* argv[]) { return tarvolen::runEngine(argc, argv); }
