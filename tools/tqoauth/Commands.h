// The subcommands of tqoauth. Each registers its options and returns the function that runs it.
#ifndef TQOAUTH_TOOLS_COMMANDS_H
#define TQOAUTH_TOOLS_COMMANDS_H

#include <CLI/CLI.hpp>

#include <functional>

namespace tqoauth::cli {

// Runs the command once its options are parsed; returns the exit status.
using CommandRunner = std::function<int()>;

CommandRunner addSignCommand(CLI::App& app);
CommandRunner addSendCommand(CLI::App& app);
CommandRunner addDemoCommand(CLI::App& app);
CommandRunner addAuthorizeCommand(CLI::App& app);
CommandRunner addVerifyCommand(CLI::App& app);
CommandRunner addProvidersCommand(CLI::App& app);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_COMMANDS_H
