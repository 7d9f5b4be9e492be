// What a Windows user downloads (make windows): the zip's files, and in each
// program the DLLs it needs (the system's own alone, so that nothing else
// must be installed), its icon and its version information.
#include "wine.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

namespace wine {
namespace {

const std::string kBuild = WINDOWS_BUILD_DIR;

std::string objdump(const std::string& program) {
    const testkit::Finished done =
        testkit::run({{"x86_64-w64-mingw32-objdump", "-p", kBuild + "/" + program}});
    EXPECT_EQ(done.status, 0) << done.err;
    return done.out;
}

// The lines of text that start with `start`, that start cut off.
std::set<std::string> linesAfter(const std::string& text, const std::string& start) {
    std::set<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(start);
        if (at != std::string::npos)
            found.insert(line.substr(at + start.size()));
    }
    return found;
}

// A string as a version resource holds it: UTF-16, little-endian.
std::string utf16(const std::string& ascii) {
    std::string wide;
    for (char c : ascii)
        wide += {c, '\0'};
    return wide;
}

TEST(WindowsPackage, ZipHoldsBothProgramsTheLicenceAndHowToUseThem) {
    std::string zip;
    for (const auto& entry : std::filesystem::directory_iterator(kBuild))
        if (entry.path().extension() == ".zip")
            zip = entry.path().string();
    ASSERT_FALSE(zip.empty());
    const testkit::Finished list = testkit::run({{"cmake", "-E", "tar", "tf", zip}});
    EXPECT_EQ(list.out, "digitloom.exe\ndigitloom.scr\nLICENSE.txt\nREADME.txt\n");
}

TEST(WindowsPackage, ProgramsNeedOnlyTheSystemsDllsAndCarryIconAndVersion) {
    const std::set<std::string> systemDlls = {"GDI32.dll", "KERNEL32.dll", "msvcrt.dll",
                                              "USER32.dll", "WINMM.dll"};
    for (const auto& [program, description] :
         {std::pair{"digitloom.exe", "digitloom"}, {"digitloom.scr", "digitloom screen saver"}}) {
        SCOPED_TRACE(program);
        const std::string dump = objdump(program);
        EXPECT_EQ(linesAfter(dump, "DLL Name: "), systemDlls);
        const std::string bytes = testkit::readFile(kBuild + "/" + program);
        EXPECT_NE(bytes.find(utf16(description) + std::string(2, '\0')), std::string::npos)
            << "no FileDescription " << description;
        EXPECT_NE(bytes.find(utf16(program)), std::string::npos) << "no OriginalFilename";
        // The icon's images are the Linux build's PNGs, byte for byte.
        for (int size : {16, 32, 256}) {
            const std::string png = testkit::readFile(kBuild + "/host/icons/digitloom-" +
                                                      std::to_string(size) + ".png");
            ASSERT_FALSE(png.empty());
            EXPECT_NE(bytes.find(png), std::string::npos) << "no " << size << "-pixel icon";
        }
    }
}

} // namespace
} // namespace wine
