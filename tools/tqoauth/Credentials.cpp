#include "Credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "BoundedRead.h"
#include "Errors.h"
#include "Printable.h"

namespace tqoauth::cli {
namespace {

constexpr std::size_t kLargestPrivateFile = std::size_t{64} * 1024;

std::string systemError() { return std::strerror(errno); }

// Why a file of secrets with this status is not private, or nothing when it is.
std::string privacyProblem(const std::string& path, const struct stat& status) {
    if (status.st_uid != ::geteuid() && status.st_uid != 0) return "belongs to another user";
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return "may be read by other users; make it private with: chmod 600 " + printable(path);
    }
    return {};
}

std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

void readCredentialsFile(const std::string& path, TQCredential& credential) {
    std::istringstream lines(readPrivateFile(path, "credentials file"));
    std::string line;
    int number = 0;
    std::set<std::string> seen;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        // Messages name the line but never show it: a misplaced line may hold a secret.
        const std::string where = path + " line " + std::to_string(number);
        const std::size_t equals = content.find('=');
        if (equals == std::string::npos) throw BadInput(where + ": expected name = value");
        std::string name = trimmed(content.substr(0, equals));
        std::string value = trimmed(content.substr(equals + 1));
        if (name == "oauth_token") name = "token";
        if (name == "oauth_token_secret") name = "token_secret";
        if (name != "consumer_key" && name != "consumer_secret" && name != "token" &&
            name != "token_secret") {
            throw BadInput(where +
                           ": unknown name (expected consumer_key, consumer_secret, "
                           "token or token_secret)");
        }
        if (!seen.insert(name).second) throw BadInput(where + ": " + name + " given twice");
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            throw BadInput(where + ": values are written without quotes");
        }
        if (name == "consumer_key") {
            credential.setConsumerKey(std::move(value));
        } else if (name == "consumer_secret") {
            credential.setConsumerSecret(std::move(value));
        } else if (name == "token") {
            credential.setOauthToken(std::move(value));
        } else {
            credential.setOauthTokenSecret(std::move(value));
        }
    }
}

Text environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool isSafeProfileName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string configFolder() {
    if (const Text xdg = environmentVariable("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
        return *xdg + "/tqoauth";
    }
    const Text home = environmentVariable("HOME");
    if (!home || home->empty()) throw BadInput("neither XDG_CONFIG_HOME nor HOME is set");
    return *home + "/.config/tqoauth";
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

void writeAll(int descriptor, const std::string& text, const std::string& path) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw BadInput("cannot write " + path + ": " + systemError());
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace

std::string profilePath(const std::string& name) {
    if (!isSafeProfileName(name)) {
        throw BadInput("a profile name is letters, digits, dots, underscores and hyphens");
    }
    return configFolder() + "/" + name;
}

std::string readPrivateFile(const std::string& path, const std::string& what) {
    return readBoundedFile(path, what, kLargestPrivateFile, [&path](const struct stat& status) {
        return privacyProblem(path, status);
    });
}

std::shared_ptr<TQCredential> loadCredential(const CredentialSources& sources) {
    auto credential = std::make_shared<TQCredential>();
    if (sources.credentialsFile) {
        readCredentialsFile(*sources.credentialsFile, *credential);
    } else if (sources.profile) {
        readCredentialsFile(profilePath(*sources.profile), *credential);
    } else if (environmentVariable("HOME") || environmentVariable("XDG_CONFIG_HOME")) {
        // The default profile is read when it exists; without one, the options and the
        // environment are all there is.
        const std::string path = profilePath("default");
        if (exists(path)) readCredentialsFile(path, *credential);
    }
    if (Text secret = environmentVariable("TQOAUTH_CONSUMER_SECRET")) {
        credential->setConsumerSecret(std::move(secret));
    }
    if (Text secret = environmentVariable("TQOAUTH_TOKEN_SECRET")) {
        credential->setOauthTokenSecret(std::move(secret));
    }
    if (sources.consumerKey) credential->setConsumerKey(sources.consumerKey);
    if (sources.token) credential->setOauthToken(sources.token);
    return credential;
}

void writeCredentialsFile(const std::string& path, const TQCredential& credential, bool replace) {
    if (exists(path) && !replace) {
        throw BadInput(path + " exists; give --force to replace it");
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (!exists(folder) && ::mkdir(folder.c_str(), 0700) != 0) {
        throw BadInput("cannot create " + folder + ": " + systemError());
    }
    std::string temporary = path + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) throw BadInput("cannot write in " + folder + ": " + systemError());
    std::string text = "# Written by tqoauth authorize.\n";
    const auto line = [&text](const char* name, const Text& value) {
        if (value) text += std::string(name) + " = " + *value + "\n";
    };
    line("consumer_key", credential.consumerKey());
    line("consumer_secret", credential.consumerSecret());
    line("token", credential.oauthToken());
    line("token_secret", credential.oauthTokenSecret());
    try {
        // mkstemp makes the file 0600; the secrets go in before anything can see its name.
        writeAll(descriptor, text, temporary);
        if (::fsync(descriptor) != 0)
            throw BadInput("cannot write " + temporary + ": " + systemError());
    } catch (...) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        throw;
    }
    ::close(descriptor);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = systemError();
        ::unlink(temporary.c_str());
        throw BadInput("cannot write " + path + ": " + reason);
    }
}

}  // namespace tqoauth::cli
