// Command lines read the GNU way, for every program that takes options: a
// table of options read with glibc's getopt_long (getopt_long_only where one
// dash may start a long option, as screen saver daemons write them), and the
// help's list of options laid out from the same table.
//
// Options may come in any order and among other arguments; "--" ends them.
// A long option may be shortened to any prefix that names only it. A value
// follows '=' or is the next argument (even one that starts with a dash);
// a short option's may also be joined to it ("-ofile").
//
// Reading has no side effects: nothing is printed, and getopt's own state
// (optind and the rest, which glibc keeps in globals) is started afresh on
// every call, so a process may read any number of command lines, one at a
// time.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace digitloom {

struct OptionSpec {
    int id;                // the program's own name for the option, handed back with each use
    const char* name;      // the long name, without dashes ("frame")
    char letter;           // the short name ('o' for -o), or 0 for none
    const char* valueName; // the value as the help shows it ("FILE"), or nullptr for a flag
    const char* help;      // what it does: one paragraph, laid out by optionsHelp
};

enum class Dashes {
    Two,      // --name, and -x for a letter
    OneOrTwo, // -name as well as --name
};

struct OptionUse {
    int id = 0;
    std::string value; // empty for a flag
};

struct ReadCommandLine {
    std::vector<OptionUse> uses;       // in the order given, up to the first fault
    std::vector<std::string> operands; // the arguments that are not options, in order
    std::string error; // the first fault in glibc's words, one line; empty when none
};

// Reads args, the arguments after the program's name. Reading stops at the
// first option that is unknown, ambiguous, or short of its value or given
// one it does not take; uses holds what came before it.
ReadCommandLine readCommandLine(const std::vector<std::string>& args,
                                std::span<const OptionSpec> options, Dashes dashes);

// The options as --help lists them, one paragraph each, within 80 columns:
//   "  -o, --output=FILE  what it does, ..."
std::string optionsHelp(std::span<const OptionSpec> options, Dashes dashes);

// What a program says on a usage error: "PROGRAM: ERROR" and a line that
// points to its help, as GNU programs do.
std::string usageErrorText(const std::string& program, const std::string& error);

// The outcome of reading a program's command line.
enum class CommandOutcome { Run, Help, Version, Error };

template <class Request> struct ParsedCommand {
    CommandOutcome outcome = CommandOutcome::Error;
    Request request;   // what to do, when outcome is Run
    std::string error; // one line, no program name, when outcome is Error
};

// What a program's parser does with a command line read: the uses in order,
// where the one with helpId or versionId wins as soon as it is met; each
// other given to take(request, use), which returns an error message or
// nothing (a plain string, as this layer is below the renderer's Fault and
// serves the saver too: docs/design.md, "How failure is reported"); then the reading's own fault, an operand (which these programs
// take none of), and last finish(request), which weighs the options together.
template <class Request, class Take, class Finish>
ParsedCommand<Request> interpretCommandLine(const ReadCommandLine& read, int helpId, int versionId,
                                            Take take, Finish finish) {
    ParsedCommand<Request> result;
    for (const OptionUse& use : read.uses) {
        if (use.id == helpId || use.id == versionId) {
            result.outcome = use.id == helpId ? CommandOutcome::Help : CommandOutcome::Version;
            return result;
        }
        result.error = take(result.request, use);
        if (!result.error.empty())
            return result;
    }
    if (!read.error.empty())
        result.error = read.error;
    else if (!read.operands.empty())
        result.error = "unexpected argument '" + read.operands[0] + "'";
    else
        result.error = finish(result.request);
    if (result.error.empty())
        result.outcome = CommandOutcome::Run;
    return result;
}

// What a program does with a command line that does not ask it to run: the
// help or the version on standard output (status 0, or 1 when it cannot be
// written), or the usage error on stderr (status 2).
int answerCommandLine(const std::string& program, CommandOutcome outcome, const std::string& error,
                      const std::string& help, const std::string& version);

// Writes text to standard output, as --help and --version do; false when it
// cannot be written (a full disk, a closed pipe).
bool printToStdout(const std::string& text);

} // namespace digitloom
