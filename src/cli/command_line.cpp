#include "cli/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <getopt.h>

namespace digitloom {
namespace {

// getopt_long hands back `val` for a long option and the letter itself for
// a short one. An option with a letter takes the letter as its val, so both
// spellings come back alike; one without takes a number past every char.
constexpr int kFirstUnlettered = 256;

int valOf(std::span<const OptionSpec> options, std::size_t i) {
    return options[i].letter != 0 ? options[i].letter : kFirstUnlettered + static_cast<int>(i);
}

const OptionSpec* optionOfVal(std::span<const OptionSpec> options, int val) {
    for (std::size_t i = 0; i < options.size(); ++i)
        if (valOf(options, i) == val)
            return &options[i];
    return nullptr;
}

// getopt says only that a long option is unknown or ambiguous; which it is,
// and the candidates, come from the table. `arg` is the argument at fault.
std::string unknownOrAmbiguous(std::span<const OptionSpec> options, const std::string& arg) {
    const std::string dashes = arg.starts_with("--") ? "--" : "-";
    const std::string typed = arg.substr(dashes.size(), arg.find('=') - dashes.size());
    std::string candidates;
    int count = 0;
    for (const OptionSpec& o : options)
        if (!typed.empty() && std::strncmp(o.name, typed.c_str(), typed.size()) == 0) {
            candidates += " '" + dashes + o.name + "'";
            ++count;
        }
    if (count > 1)
        return "option '" + dashes + typed + "' is ambiguous; possibilities:" + candidates;
    return "unrecognized option '" + arg + "'";
}

// The message for getopt's '?', or ':' for a missing value, in glibc's own
// words. getopt has put the option's val in optopt, or 0 for a long option
// it could not name; a long option's fault has moved optind past `arg`.
std::string faultText(std::span<const OptionSpec> options, Dashes dashes, int code,
                      const std::string& arg) {
    const OptionSpec* known = optionOfVal(options, optopt);
    if (optopt == 0)
        return unknownOrAmbiguous(options, arg);
    if (known == nullptr)
        return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
    if (dashes == Dashes::Two && !arg.starts_with("--"))
        return std::string("option requires an argument -- '") + known->letter + "'";
    const std::string spelled = (arg.starts_with("--") ? "--" : "-") + std::string(known->name);
    return code == ':' ? "option '" + spelled + "' requires an argument"
                       : "option '" + spelled + "' doesn't allow an argument";
}

} // namespace

ReadCommandLine readCommandLine(const std::vector<std::string>& args,
                                std::span<const OptionSpec> options, Dashes dashes) {
    // getopt wants mutable argv (it moves operands behind the options), with
    // the program's name first.
    std::vector<std::string> copies{"digitloom"};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : copies)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    // ':' first: a missing value is told apart from the other faults.
    std::string letters = ":";
    std::vector<option> table;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const OptionSpec& o = options[i];
        const int hasArg = o.valueName != nullptr ? required_argument : no_argument;
        if (o.letter != 0)
            letters += std::string(1, o.letter) + (hasArg == required_argument ? ":" : "");
        table.push_back({o.name, hasArg, nullptr, valOf(options, i)});
    }
    table.push_back({nullptr, 0, nullptr, 0});

    ReadCommandLine read;
    // 0, not 1: glibc then starts its scan afresh, forgetting a half-read
    // "-abc" and the operands it moved from an earlier call.
    optind = 0;
    opterr = 0;
    for (;;) {
        const int code =
            dashes == Dashes::OneOrTwo
                ? getopt_long_only(argc, argv.data(), letters.c_str(), table.data(), nullptr)
                : getopt_long(argc, argv.data(), letters.c_str(), table.data(), nullptr);
        if (code == -1)
            break;
        if (code == '?' || code == ':') {
            read.error = faultText(options, dashes, code, argv[std::size_t(optind - 1)]);
            return read;
        }
        const OptionSpec* o = optionOfVal(options, code);
        read.uses.push_back({o->id, o->valueName != nullptr && optarg ? optarg : ""});
    }
    for (int i = optind; i < argc; ++i)
        read.operands.emplace_back(argv[std::size_t(i)]);
    return read;
}

namespace {

// "-o, --output FILE", as the help lists an option.
std::string spelling(const OptionSpec& o, Dashes dashes) {
    const std::string value = o.valueName != nullptr ? std::string(" ") + o.valueName : "";
    if (dashes == Dashes::OneOrTwo && o.letter == 0)
        return std::string("-") + o.name + value + ", --" + o.name + value;
    return (o.letter != 0 ? std::string("-") + o.letter + ", " : std::string("    ")) + "--" +
           o.name + value;
}

// The column the descriptions start at, and the width of the lines.
constexpr std::size_t kDescriptionColumn = 26;
constexpr std::size_t kLineWidth = 79;

// Appends text word by word from the description column, breaking lines
// before kLineWidth; a '\n' in it starts a new line.
void appendWrapped(std::string& out, std::size_t column, const std::string& text) {
    std::size_t word = 0;
    while (word < text.size()) {
        const std::size_t end = std::min(text.find_first_of(" \n", word), text.size());
        const std::size_t length = end - word;
        if (column > kDescriptionColumn && column + 1 + length > kLineWidth) {
            out += "\n" + std::string(kDescriptionColumn, ' ');
            column = kDescriptionColumn;
        } else if (column > kDescriptionColumn) {
            out += ' ';
            ++column;
        }
        out.append(text, word, length);
        column += length;
        if (end < text.size() && text[end] == '\n' && end + 1 < text.size()) {
            out += "\n" + std::string(kDescriptionColumn, ' ');
            column = kDescriptionColumn;
        }
        word = text.find_first_not_of(' ', end + 1);
        if (word == std::string::npos)
            break;
    }
    out += '\n';
}

} // namespace

std::string optionsHelp(std::span<const OptionSpec> options, Dashes dashes) {
    std::string out;
    for (const OptionSpec& o : options) {
        const std::string left = "  " + spelling(o, dashes);
        out += left;
        std::size_t column = left.size();
        if (column + 2 > kDescriptionColumn) {
            out += '\n';
            column = 0;
        }
        out += std::string(kDescriptionColumn - column, ' ');
        appendWrapped(out, kDescriptionColumn, o.help);
    }
    return out;
}

std::string usageErrorText(const std::string& program, const std::string& error) {
    return program + ": " + error + "\nTry '" + program + " --help' for more information.\n";
}

bool printToStdout(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int answerCommandLine(const std::string& program, CommandOutcome outcome, const std::string& error,
                      const std::string& help, const std::string& version) {
    if (outcome == CommandOutcome::Error) {
        std::fputs(usageErrorText(program, error).c_str(), stderr);
        return 2;
    }
    if (printToStdout(outcome == CommandOutcome::Help ? help : version))
        return 0;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program.c_str(),
                 std::strerror(errno));
    return 1;
}

} // namespace digitloom
