// The page after whole frames from the native build, for the web page's
// tests to compare the browser's page with. For each frame count given, in
// ascending order, writes to standard output the page's 800 x 600 palette
// indices row by row, then its 256 palette colour words, 4 bytes each, least
// significant byte first.
//
//     page_reference 0 282 16001 > pages.bin
#include "pattern/pattern.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace digitloom;

int main(int argc, char** argv) {
    PatternRun run;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        errno = 0;
        const long long frame = std::strtoll(argv[i], &end, 10);
        if (*argv[i] == '\0' || *end != '\0' || errno != 0 || frame < run.frames) {
            std::fprintf(stderr, "page_reference: '%s' is not a frame count from %lld on\n",
                         argv[i], static_cast<long long>(run.frames));
            return 2;
        }
        runTo(run, frame);
        unsigned char palette[256 * 4];
        for (std::size_t e = 0; e < 256; ++e)
            for (std::size_t b = 0; b < 4; ++b)
                palette[e * 4 + b] = static_cast<unsigned char>(run.page->palette[e] >> (8 * b));
        if (std::fwrite(run.page->pixels.data(), 1, run.page->pixels.size(), stdout) !=
                run.page->pixels.size() ||
            std::fwrite(palette, 1, sizeof palette, stdout) != sizeof palette) {
            std::perror("page_reference");
            return 1;
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
