#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "quillatone_version.h"

namespace {

void printUsage(std::FILE* out) {
    std::fputs(
        "Usage: quillatone-cli --version\n"
        "       quillatone-cli --help\n",
        out);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quillatone-cli %s\n%s", QUILLATONE_VERSION, engine::libraryVersions().c_str());
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout);
        return 0;
    }
    printUsage(stderr);
    return 2;
}
