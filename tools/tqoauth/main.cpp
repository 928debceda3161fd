// tqoauth: sign, explain and send OAuth 1.0 requests.
#include <tqoauth/tqoauth.h>

#include <curl/curl.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

#include "Commands.h"
#include "Errors.h"
#include "Http.h"

// Turns a command line into one subcommand run and an exit status. Subcommands register on the
// parser and hand back runners; after parsing, the runner of the chosen one does the work.
// Failures reach stderr as one "tqoauth: " line, and the exception type picks the status. The
// function-level try covers what is thrown outside the two inner ones, such as during
// registration.
int main(int argc, char** argv) try {
    using namespace tqoauth::cli;
    CLI::App app("tqoauth signs HTTP requests with OAuth 1.0 (RFC 5849).", "tqoauth");
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    app.set_version_flag("--version", tqoauth::libraryVersions() + ", libcurl " + curl->version);
    app.require_subcommand(1);
    app.footer(
        "Exit status: 0 success, 1 non-2xx answer, 2 bad input, 3 network error, 4 internal "
        "error, 22 an answer of 400 or more with send --fail, 23 output not written.");

    // Must be filled before app.parse(), which knows only registered subcommands. Each key must
    // equal the name its subcommand registers, since the lookup after parsing uses it.
    const std::map<std::string, CommandRunner> commands = {
        {"sign", addSignCommand(app)},     {"send", addSendCommand(app)},
        {"demo", addDemoCommand(app)},     {"authorize", addAuthorizeCommand(app)},
        {"verify", addVerifyCommand(app)}, {"providers", addProvidersCommand(app)},
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Point to the help of the subcommand the mistake was made in.
        std::string help = "tqoauth --help";
        for (const CLI::App* subcommand : app.get_subcommands()) {
            help = "tqoauth " + subcommand->get_name() + " --help";
        }
        std::cerr << "tqoauth: " << e.what() << " (see " << help << ")\n";
        return kExitBadInput;
    }
    try {
        for (const auto& [name, run] : commands) {
            if (!app.got_subcommand(name)) continue;
            const int status = run();
            // A full disk or a closed pipe is an error, as in curl, not a silent success.
            std::cout.flush();
            // Checks both iostream and stdio output; ferror also catches a write that failed
            // before this flush. A failure here replaces the runner's status, even a nonzero one.
            if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
                std::cerr << "tqoauth: cannot write the output: " << std::strerror(errno) << '\n';
                return kExitWriteError;
            }
            return status;
        }
    } catch (const BadInput& e) {
        std::cerr << "tqoauth: " << e.what() << '\n';
        return kExitBadInput;
    } catch (const HttpFailure& e) {
        std::cerr << "tqoauth: " << e.what() << '\n';
        return kExitHttpFailure;
    } catch (const NetworkError& e) {
        std::cerr << "tqoauth: " << e.what() << '\n';
        return kExitNetworkError;
    } catch (const std::exception& e) {
        std::cerr << "tqoauth: " << e.what() << '\n';
        return kExitInternalError;
    }
    // Reached only when the parsed subcommand has no entry in the map.
    return kExitBadInput;
} catch (const std::exception& e) {
    std::cerr << "tqoauth: " << e.what() << '\n';
    return tqoauth::cli::kExitInternalError;
}
