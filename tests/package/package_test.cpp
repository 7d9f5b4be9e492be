// The Debian package as a packager and a user meet it. scripts/build-package
// builds it first (the package_build test); these read it, check it with
// lintian, desktop-file-validate and appstreamcli, build it again in a
// scratch folder to compare, and unpack it into a scratch folder to run both
// programs from there.
#include "e2e/session.h"
#include "render/kit.h"
#include "version.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace packagetest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Finished;
using testkit::readFile;
using testkit::ScratchDir;

Finished run(const std::vector<std::string>& argv) {
    return testkit::run({.argv = argv});
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The package that build-package left: the only digitloom_*.deb in its
// build folder (it removes those of earlier versions).
fs::path thePackage() {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(PACKAGE_BUILD_DIR, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("digitloom_", 0) == 0 && entry.path().extension() == ".deb")
            found.push_back(entry.path());
    }
    return found.size() == 1 ? found[0] : fs::path();
}

// The package unpacked with dpkg-deb -x, as dpkg would put it under /.
struct Unpacked {
    ScratchDir root{"digitloom-package"};
    fs::path deb = thePackage();
    bool ok = !deb.empty() && run({"dpkg-deb", "-x", deb, root.path}).status == 0;

    fs::path operator/(const std::string& path) const { return root.path / path; }
};

// The paths in the contents list, comments and blank lines left out.
std::set<std::string> listedContents() {
    std::set<std::string> paths;
    for (const std::string& line : linesOf(readFile(CONTENTS_LIST)))
        if (!line.empty() && line[0] != '#')
            paths.insert(line);
    return paths;
}

// The files and links in the package (not its folders), as "/usr/...".
std::set<std::string> packagedContents(const fs::path& deb) {
    std::set<std::string> paths;
    // dpkg-deb -c: "-rw-r--r-- root/root 1234 2026-12-16 12:00 ./usr/bin/x",
    // with " -> target" after a link.
    for (const std::string& line : linesOf(run({"dpkg-deb", "-c", deb}).out)) {
        const std::size_t at = line.find(" ./");
        if (line.empty() || line[0] == 'd' || at == std::string::npos)
            continue;
        const std::string path = line.substr(at + 2);
        paths.insert(path.substr(0, path.find(" -> ")));
    }
    return paths;
}

bool isElf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in && std::string(magic, 4) == "\x7f"
                                          "ELF";
}

std::vector<fs::path> regularFiles(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && !entry.is_symlink())
            files.push_back(entry.path());
    return files;
}

// The package names in a Depends field: "libc6 (>= 2.34), libx (>= 1) | liby"
// gives libc6, libx and liby.
std::set<std::string> dependedOn(const std::string& depends) {
    std::set<std::string> names;
    std::string name;
    bool inName = true;
    for (char c : depends + ",") {
        if (c == ',' || c == '|') {
            if (!name.empty())
                names.insert(name);
            name.clear();
            inName = true;
        } else if (c == ' ' || c == '(') {
            inName = inName && name.empty();
        } else if (inName) {
            name += c;
        }
    }
    return names;
}

TEST(Package, HoldsTheListedFilesAndNothingElse) {
    const fs::path deb = thePackage();
    ASSERT_FALSE(deb.empty()) << "no single digitloom_*.deb in " << PACKAGE_BUILD_DIR;
    const std::set<std::string> listed = listedContents();
    const std::set<std::string> packaged = packagedContents(deb);
    for (const std::string& path : listed)
        EXPECT_TRUE(packaged.count(path)) << path << " is listed but not in the package";
    for (const std::string& path : packaged)
        EXPECT_TRUE(listed.count(path))
            << path << " is in the package but not listed in " << CONTENTS_LIST;
}

TEST(Package, NamesItselfAndDependsOnEveryLibraryItsProgramsLink) {
    const Unpacked unpacked;
    ASSERT_TRUE(unpacked.ok);
    const auto field = [&](const std::string& name) {
        std::string value = run({"dpkg-deb", "-f", unpacked.deb, name}).out;
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    };
    EXPECT_EQ(field("Package"), "digitloom");
    EXPECT_EQ(field("Version"), digitloom::kVersion);
    EXPECT_EQ(field("Architecture"), linesOf(run({"dpkg", "--print-architecture"}).out).at(0));
    EXPECT_EQ(field("Section"), "graphics");
    EXPECT_EQ(field("Suggests"), "xscreensaver, mate-screensaver, xsecurelock");
    EXPECT_EQ(field("Homepage"), "") << "the project has no home page to name";
    // Whoever built the package maintains it, and signs off its changelog:
    // "Name <address>", the same in both.
    const std::string maintainer = field("Maintainer");
    EXPECT_NE(maintainer.find(" <"), std::string::npos) << maintainer;
    EXPECT_TRUE(maintainer.ends_with(">")) << maintainer;
    const std::string changelog =
        run({"gzip", "-dc", unpacked / "usr/share/doc/digitloom/changelog.gz"}).out;
    EXPECT_NE(changelog.find("\n -- " + maintainer + "  "), std::string::npos) << changelog;
    EXPECT_EQ(changelog.find('@' + std::string("DIGITLOOM")), std::string::npos) << changelog;
    EXPECT_EQ(unpacked.deb.filename().string(),
              "digitloom_" + field("Version") + "_" + field("Architecture") + ".deb");

    // Each library a binary needs comes from a package that Depends names.
    const std::set<std::string> depends = dependedOn(field("Depends"));
    int binaries = 0;
    for (const fs::path& file : regularFiles(unpacked.root.path)) {
        if (!isElf(file))
            continue;
        ++binaries;
        for (const std::string& line : linesOf(run({"readelf", "-d", file}).out)) {
            // " 0x0000000000000001 (NEEDED)  Shared library: [libSDL2-2.0.so.0]"
            const std::size_t open = line.find("(NEEDED)");
            if (open == std::string::npos)
                continue;
            const std::size_t from = line.find('[') + 1;
            const std::string library = line.substr(from, line.find(']') - from);
            std::set<std::string> owners;
            for (const std::string& owner : linesOf(run({"dpkg-query", "-S", "*/" + library}).out))
                owners.insert(owner.substr(0, owner.find_first_of(":,")));
            EXPECT_TRUE(std::any_of(owners.begin(), owners.end(),
                                    [&](const std::string& o) { return depends.count(o); }))
                << file.filename() << " needs " << library << ", which none of Depends ("
                << field("Depends") << ") provides";
        }
    }
    EXPECT_GE(binaries, 2);
}

// Lintian says nothing, not even its informational and pedantic tags.
TEST(Package, LintianIsSilentEvenWhenPedantic) {
    const fs::path deb = thePackage();
    ASSERT_FALSE(deb.empty());
    // Lintian leaves a file of its own in TMPDIR at every run.
    const ScratchDir tmp;
    const Finished lintian = testkit::run(
        {.argv = {"lintian", "--allow-root", "--tag-display-limit", "0", "--display-info",
                  "--pedantic", "--fail-on", "error,warning,info,pedantic", deb},
         .environment = {{"TMPDIR", tmp.path.string()}}});
    EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
    EXPECT_EQ(lintian.out, "");
}

TEST(Package, DesktopEntriesAndAppStreamMetadataValidate) {
    const Unpacked unpacked;
    ASSERT_TRUE(unpacked.ok);
    int entries = 0, metadata = 0;
    for (const fs::path& file : regularFiles(unpacked.root.path)) {
        if (file.extension() == ".desktop") {
            ++entries;
            // Errors and warnings fail; hints (such as a screen saver's
            // entry having no main menu category, as it should not) do not.
            const Finished check = run({"desktop-file-validate", file});
            EXPECT_EQ(check.status, 0) << file << "\n" << check.out << check.err;
            for (const std::string& line : linesOf(check.out + check.err))
                EXPECT_TRUE(line.find(": error: ") == std::string::npos &&
                            line.find(": warning: ") == std::string::npos)
                    << line;
        } else if (file.string().ends_with(".metainfo.xml")) {
            ++metadata;
            // Pedantic hints fail too, but one: Debian 12's AppStream (0.16)
            // predates the <developer> of AppStream 1.0, which replaces
            // <developer_name>, and reports it as an unknown tag.
            const Finished check =
                run({"appstreamcli", "validate", "--pedantic", "--no-net", file});
            EXPECT_EQ(check.status, 0) << file << "\n" << check.out << check.err;
            for (const std::string& line : linesOf(check.out))
                EXPECT_TRUE(line.size() < 3 || line[1] != ':' ||
                            line.ends_with(": unknown-tag developer"))
                    << line;
        }
    }
    EXPECT_GE(entries, 1);
    EXPECT_EQ(metadata, 1);
    // The tree as installed: the metadata's launchable names a desktop entry
    // that is there, whose icon is there.
    const Finished tree =
        run({"appstreamcli", "validate-tree", "--no-net", unpacked.root.path.string()});
    EXPECT_EQ(tree.status, 0) << tree.out << tree.err;
}

// Nothing installed names the folders it was built or staged in.
TEST(Package, NamesNoFolderOfTheBuild) {
    const Unpacked unpacked;
    ASSERT_TRUE(unpacked.ok);
    for (const fs::path& file : regularFiles(unpacked.root.path)) {
        std::string text = readFile(file);
        if (file.extension() == ".gz")
            text = run({"gzip", "-dc", file}).out;
        for (const std::string& folder : {std::string(SOURCE_DIR), std::string("_CPack_Packages")})
            EXPECT_EQ(text.find(folder), std::string::npos) << file << " names " << folder;
    }
}

// The members of a .deb, an ar archive, by name in order.
std::vector<std::string> membersOf(const fs::path& deb) {
    return linesOf(run({"ar", "t", deb}).out);
}

// Where two packages differ: the members, and in the data the lines of the
// listing (modes, owners, sizes, times) and the files.
std::string differences(const fs::path& first, const fs::path& second) {
    std::ostringstream told;
    for (const std::string& member : membersOf(first))
        if (run({"ar", "p", first, member}).out != run({"ar", "p", second, member}).out)
            told << "member " << member << " differs\n";
    const std::vector<std::string> listed = linesOf(run({"dpkg-deb", "-c", first}).out);
    const std::vector<std::string> relisted = linesOf(run({"dpkg-deb", "-c", second}).out);
    const std::set<std::string> again(relisted.begin(), relisted.end());
    for (const std::string& line : listed)
        if (!again.count(line))
            told << "listed in the first only: " << line << "\n";
    const ScratchDir a, b;
    run({"dpkg-deb", "-x", first, a.path});
    run({"dpkg-deb", "-x", second, b.path});
    for (const fs::path& file : regularFiles(a.path))
        if (readFile(file) != readFile(b.path / fs::relative(file, a.path)))
            told << "content differs: /" << fs::relative(file, a.path).string() << "\n";
    return told.str();
}

// The same tree makes the same package, byte for byte, when built again in
// a folder elsewhere: time stamps, build folders and order leave no trace.
TEST(Package, BuildsTheSameAgainInAnotherFolder) {
    const fs::path first = thePackage();
    ASSERT_FALSE(first.empty());
    const ScratchDir elsewhere("digitloom-rebuild");
    const Finished build =
        run({std::string(SOURCE_DIR) + "/scripts/build-package", elsewhere.path / "package"});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    const fs::path second = linesOf(build.out).back();
    ASSERT_EQ(second.parent_path(), elsewhere.path / "package");
    EXPECT_EQ(membersOf(second), membersOf(first));
    EXPECT_TRUE(readFile(first) == readFile(second)) << differences(first, second);
}

TEST(Package, UnpackedRenderWritesTheStillTheBuildWrites) {
    const Unpacked unpacked;
    ASSERT_TRUE(unpacked.ok);
    const ScratchDir out;
    const Finished packaged = run({unpacked / "usr/bin/digitloom-render", "--frame", "2000",
                                   "--png", out.path / "packaged.png"});
    ASSERT_EQ(packaged.status, 0) << packaged.err;
    const Finished built =
        run({DIGITLOOM_RENDER_BINARY, "--frame", "2000", "--png", out.path / "built.png"});
    ASSERT_EQ(built.status, 0) << built.err;

    const rendertest::StoredPng png = rendertest::readPng(out.path / "packaged.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 800u);
    EXPECT_EQ(png.height, 600u);
    EXPECT_TRUE(readFile(out.path / "packaged.png") == readFile(out.path / "built.png"))
        << "the packaged program's still differs from the build's";
}

TEST(Package, UnpackedAnimationShowsThePageAndEndsOnAKey) {
    const Unpacked unpacked;
    ASSERT_TRUE(unpacked.ok);
    e2e::XServer server;
    const auto started = std::chrono::steady_clock::now();
    testkit::Process program =
        testkit::Process::start({.argv = {unpacked / "usr/bin/digitloom"},
                                 .environment = testkit::onDisplay(server.name())});
    ::Display* dpy = server.connection();
    const Window window = e2e::waitForWindow(dpy, "digitloom");
    ASSERT_NE(window, 0u) << "no window titled digitloom";
    // Task bars match the window to its desktop entry by its class.
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(dpy, window, &hint));
    const std::string windowClass = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
    EXPECT_NE(readFile(unpacked / "usr/share/applications/io.github.digitloom.digitloom.desktop")
                  .find("\nStartupWMClass=" + windowClass + "\n"),
              std::string::npos)
        << "the window's class " << windowClass << " is not the desktop entry's";
    e2e::PictureSearch search;
    EXPECT_TRUE(e2e::waitForReading(e2e::Screen{dpy, window, started}, search))
        << "the window never showed the page as the pattern draws it";
    e2e::pressKey(dpy, window, XK_q);
    EXPECT_TRUE(e2e::endedWithStatusZero(program.waitExit(1s)));
}

} // namespace
} // namespace packagetest
