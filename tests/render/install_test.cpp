// `cmake --install` of this build into a scratch prefix puts every installed
// file in place, and the installed tool runs. The Debian package's own
// contents are checked in tests/package.
#include "kit.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>

namespace rendertest {
namespace {

namespace fs = std::filesystem;

// A file installed gzip-compressed, as its text.
std::string gunzipped(const fs::path& path) {
    return testkit::run({.argv = {"gzip", "-dc", path}}).out;
}

bool executable(const fs::path& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

TEST(Install, PutsProgramsManPageDesktopEntryAndIconsInPlace) {
    ScratchDir prefix;
    // Installing only the default component writes its manifest to
    // install_manifest_Unspecified.txt, so the build's install_manifest.txt
    // (which a real install's uninstall relies on) is left alone.
    const Finished install =
        testkit::run({.argv = {CMAKE_COMMAND_PATH, "--install", DIGITLOOM_BUILD_DIR, "--prefix",
                               prefix.path, "--component", "Unspecified"}});
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    const fs::path bin = prefix.path / INSTALL_BINDIR;
    EXPECT_TRUE(executable(bin / "digitloom"));
    ASSERT_TRUE(executable(bin / "digitloom-render"));
    const Finished version = testkit::run({.argv = {bin / "digitloom-render", "--version"}});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("digitloom-render (digitloom) ", 0), 0u) << version.out;

    const fs::path man6 = prefix.path / INSTALL_MANDIR / "man6";
    EXPECT_EQ(gunzipped(man6 / "digitloom.6.gz").rfind(".TH DIGITLOOM 6 ", 0), 0u);
    EXPECT_EQ(gunzipped(man6 / "digitloom-render.6.gz").rfind(".TH DIGITLOOM-RENDER 6 ", 0), 0u);
    const fs::path doc = prefix.path / INSTALL_DATADIR / "doc" / "digitloom";
    EXPECT_EQ(readFile(doc / "copyright").rfind("Format: https://www.debian.org/", 0), 0u);
    EXPECT_EQ(gunzipped(doc / "changelog.gz").rfind("digitloom (", 0), 0u);
    EXPECT_NE(readFile(prefix.path / INSTALL_DATADIR / "bash-completion" / "completions" /
                       "digitloom-render")
                  .find("complete "),
              std::string::npos);
    EXPECT_NE(readFile(prefix.path / INSTALL_DATADIR / "metainfo" /
                       "io.github.digitloom.digitloom.metainfo.xml")
                  .find("<launchable type=\"desktop-id\">io.github.digitloom.digitloom.desktop<"),
              std::string::npos);

    const std::string desktop = readFile(prefix.path / INSTALL_DATADIR / "applications" /
                                         "io.github.digitloom.digitloom.desktop");
    for (const char* line :
         {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=digitloom\n", "\nIcon=digitloom\n",
          "\nTerminal=false\n", "\nCategories=Graphics;\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line << " missing from\n" << desktop;

    const fs::path hicolor = prefix.path / INSTALL_DATADIR / "icons" / "hicolor";
    for (unsigned size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const StoredPng icon = readPng(hicolor / dir / "apps" / "digitloom.png");
        EXPECT_TRUE(icon.ok) << dir;
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
    }
    EXPECT_EQ(readFile(hicolor / "scalable" / "apps" / "digitloom.svg").rfind("<svg ", 0), 0u);
}

} // namespace
} // namespace rendertest
