/*
 * Entry point; all start-up work happens in runQuillatone.
 */
#include "app/program.h"

int main(int argc, char* argv[]) {
    return runQuillatone(argc, argv);
}
