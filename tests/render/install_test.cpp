// `cmake --install` of this build into a scratch prefix puts every installed
// file in place, and the installed tools run. The Debian package's own
// contents are checked in tests/package.
#include "kit.h"
#include "small_xml.h"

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

// This build installed into a fresh scratch prefix. Installing only the
// default component writes its manifest to install_manifest_Unspecified.txt,
// so the build's install_manifest.txt (which a real install's uninstall
// relies on) is left alone.
void installInto(const ScratchDir& prefix) {
    const Finished install =
        testkit::run({.argv = {CMAKE_COMMAND_PATH, "--install", DIGITLOOM_BUILD_DIR, "--prefix",
                               prefix.path, "--component", "Unspecified"}});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
}

TEST(Install, PutsProgramsManPageDesktopEntryAndIconsInPlace) {
    ScratchDir prefix;
    ASSERT_NO_FATAL_FAILURE(installInto(prefix));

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

// As Debian's screen saver packages install their display modes: the program
// beside the daemon's own, its settings file where the daemon's settings
// dialog looks for it (named after the program), a desktop entry for the
// screen savers that read those, and a manual page.
TEST(Install, PutsTheSaverWhereScreenSaverDaemonsLook) {
    ScratchDir prefix;
    ASSERT_NO_FATAL_FAILURE(installInto(prefix));

    const fs::path saver = prefix.path / INSTALL_LIBEXECDIR / "xscreensaver" / "digitloom-saver";
    ASSERT_TRUE(executable(saver));
    const Finished version = testkit::run({.argv = {saver, "--version"}});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("digitloom-saver (digitloom) ", 0), 0u) << version.out;
    EXPECT_FALSE(fs::exists(prefix.path / INSTALL_BINDIR / "digitloom-saver"))
        << "a display mode is not a command of its own";

    EXPECT_EQ(gunzipped(prefix.path / INSTALL_MANDIR / "man6" / "digitloom-saver.6.gz")
                  .rfind(".TH DIGITLOOM-SAVER 6 ", 0),
              0u);

    // The desktop entry runs the installed program by its full path.
    const std::string desktop = readFile(prefix.path / INSTALL_DATADIR / "applications" /
                                         "screensavers" / "digitloom.desktop");
    for (const std::string& line : std::vector<std::string>{
             "[Desktop Entry]\n", "\nName=digitloom\n", "\nType=Application\n",
             "\nExec=" + saver.string() + " --root\n", "\nTryExec=" + saver.string() + "\n",
             "\nTerminal=false\n", "\nCategories=Screensaver;\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line << " missing from\n" << desktop;

    const fs::path config = prefix.path / INSTALL_DATADIR / "xscreensaver" / "config";
    EXPECT_EQ(entriesOf(config), std::vector<std::string>{"digitloom-saver.xml"});
    const XmlDocument xml = parseXml(readFile(config / "digitloom-saver.xml"));
    ASSERT_TRUE(xml.root) << xml.error;
    const XmlElement& root = *xml.root;
    EXPECT_EQ(root.name, "screensaver");
    EXPECT_EQ(root.attribute("name"), "digitloom-saver");
    EXPECT_EQ(root.attribute("_label"), "digitloom");
    const auto commands = root.childrenNamed("command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->attribute("arg"), "--root");
    const auto description = root.childrenNamed("_description");
    ASSERT_EQ(description.size(), 1u);
    EXPECT_NE(description[0]->text.find("4:3"), std::string::npos) << description[0]->text;

    // Every option the dialog can add is one the program knows: an unknown
    // one before --help would end it with status 2 instead of the help.
    std::vector<std::string> options;
    for (const XmlElement& setting : root.children) {
        if (setting.name == "command" || setting.name == "_description")
            continue;
        EXPECT_EQ(setting.name, "boolean");
        EXPECT_TRUE(setting.attribute("id"));
        EXPECT_TRUE(setting.attribute("_label"));
        options.push_back(setting.attribute("arg-set").value_or(""));
    }
    EXPECT_EQ(options, (std::vector<std::string>{"--integer", "--random-start"}));
    for (const std::string& option : options) {
        const Finished help = testkit::run({.argv = {saver, option, "--help"}});
        EXPECT_EQ(help.status, 0) << option << ": " << help.err;
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

// The reader above refuses what a real XML parser refuses, so that a broken
// settings file cannot pass for a good one.
TEST(Install, SmallXmlReaderTellsWellFormedFromNot) {
    struct Case {
        const char* text;
        bool wellFormed;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<!-- c --><a x='1' y=\"&amp;&#65;\"><b/>t&lt;</a>\n", true},
        {"<a><b></a></b>", false},      // crossed
        {"<a x=1/>", false},            // unquoted
        {"<a x='1' x='2'/>", false},    // twice
        {"<a x='1'y='2'/>", false},     // no space between
        {"<a>&nbsp;</a>", false},       // undeclared entity
        {"<a>fish & chips</a>", false}, // bare ampersand
        {"<a x='<'/>", false},          // '<' in a value
        {"<a/><b/>", false},            // two roots
        {"<a>", false},                 // not closed
        {"<!DOCTYPE a><a/>", false},    // DTD
    };
    for (const Case& c : cases) {
        const XmlDocument xml = parseXml(c.text);
        EXPECT_EQ(xml.root.has_value(), c.wellFormed) << c.text << ": " << xml.error;
    }
    const XmlDocument good = parseXml(cases[0].text);
    ASSERT_TRUE(good.root);
    EXPECT_EQ(good.root->attribute("y"), "&A");
    EXPECT_EQ(good.root->text, "t<");
    EXPECT_EQ(good.root->childrenNamed("b").size(), 1u);
}

} // namespace
} // namespace rendertest
