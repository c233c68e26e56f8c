// velicora-launcher: deploys the embedded page into the user's cache folder,
// hands the project named on the command line over and opens Chromium.
#include <csignal>
#include <cstdint>

#include "launcher/core/work.hpp"
#include "launcher/posix/platform_posix.hpp"

extern "C" {
extern const char velicora_page_gz[];
extern const uint64_t velicora_page_gz_size;
extern const char velicora_page_tag[];
}

int main(int argc, char** argv) {
    using namespace velicora::launcher;
    // The browser is never waited for; let the system reap it.
    std::signal(SIGCHLD, SIG_IGN);
    PosixPlatform P;
    const Embedded emb{{velicora_page_gz, velicora_page_gz_size}, velicora_page_tag};
    return openWork(P, emb, std::vector<std::string>(argv + 1, argv + argc)) ? 0 : 1;
}
