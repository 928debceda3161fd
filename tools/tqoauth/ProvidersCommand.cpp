// tqoauth providers: the known providers that --provider takes, with their presets.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Errors.h"
#include "Providers.h"

namespace tqoauth::cli {
namespace {

int runProviders() {
    const std::vector<Provider> providers = knownProviders();
    // The heading goes in as the first row, so it counts towards the widths and fixes the number
    // of columns; with no providers it is still printed.
    std::vector<std::vector<std::string>> rows = {
        {"NAME", "TITLE", "SIGNATURE", "PLACEMENT", "DOCUMENTATION"}};
    for (const Provider& provider : providers) {
        rows.push_back({provider.name, provider.title, provider.signatureMethod.value_or("-"),
                        provider.placement.value_or("-"), provider.documentation});
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            // Each column grows to its longest cell. If the longest name has 7 bytes, the width is
            // 7 and "NAME" is followed by 7 - 4 + 2 = 5 spaces.
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    for (const auto& row : rows) {
        // The last column is left out of the padding, so no row gets blanks appended.
        for (std::size_t column = 0; column + 1 < row.size(); ++column) {
            std::cout << row[column] << std::string(widths[column] - row[column].size() + 2, ' ');
        }
        std::cout << row.back() << '\n';
    }
    return kExitSuccess;
}

}  // namespace

CommandRunner addProvidersCommand(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "providers", "List the known providers that --provider takes, with their presets");
    command->footer(
        "\"-\" leaves the command's default (HMAC-SHA1, header) or the option given. "
        "sign, send and authorize take --provider NAME; their own options win over the preset.");
    // Handing back the function defers the reading of providers.json until the runner is called.
    return runProviders;
}

}  // namespace tqoauth::cli
