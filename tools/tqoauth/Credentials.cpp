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

// The rule for what holds secrets, files and folders alike: the user's own (or root's), and no
// rights for the group or other users. Why `status` breaks it (`openProblem` when others have
// rights), or nothing when it holds.
std::string privacyProblem(const struct stat& status, const std::string& openProblem) {
    if (status.st_uid != ::geteuid() && status.st_uid != 0) return "belongs to another user";
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) return openProblem;
    return {};
}

std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// A value between quotes is taken for a mistake: quotes would otherwise become part of a secret.
bool isQuoted(const std::string& value) {
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
           value.back() == value.front();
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
        const std::string where = printable(path) + " line " + std::to_string(number);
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
        if (isQuoted(value)) throw BadInput(where + ": values are written without quotes");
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

BadInput alreadyThere(const std::string& path) {
    return BadInput(printable(path) + " exists; give --force to replace it");
}

// `folder` and each missing parent, made 0700 one after the other.
void makeFolders(const std::string& folder) {
    std::size_t slash = folder.find('/', 1);
    while (true) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            throw BadInput("cannot create " + printable(part) + ": " + systemError());
        }
        if (slash == std::string::npos) return;
        slash = folder.find('/', slash + 1);
    }
}

// lstat, so that a symbolic link is refused rather than followed into someone else's folder.
void checkPrivateFolder(const std::string& folder) {
    struct stat status {};
    std::string problem;
    if (::lstat(folder.c_str(), &status) != 0) {
        problem = "cannot be examined: " + systemError();
    } else if (S_ISLNK(status.st_mode)) {
        problem = "is a symbolic link";
    } else if (!S_ISDIR(status.st_mode)) {
        problem = "is not a folder";
    } else {
        problem = privacyProblem(
            status, "is open to other users; make it private with: chmod 700 " + printable(folder));
    }
    if (!problem.empty()) throw BadInput("the profile folder " + printable(folder) + " " + problem);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

void makeFolderWhenMissing(const std::string& folder) {
    if (!exists(folder) && ::mkdir(folder.c_str(), 0700) != 0) {
        throw BadInput("cannot create " + printable(folder) + ": " + systemError());
    }
}

// A new, empty file of mode 0600 beside `path`, open; its name is left in `name`.
int temporaryFileBeside(const std::string& path, std::string& name) {
    name = path + ".XXXXXX";
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0) {
        throw BadInput("cannot write in " + printable(folderOf(path)) + ": " + systemError());
    }
    return descriptor;
}

// Why `value`, written after "name = " on a line of its own, would not read back the same:
// lines end at line breaks, values lose the spaces and tabs around them, and quoted values
// are refused. Empty when it would.
std::string whyNotSavable(const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos) return "it holds a line break";
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (!value.empty() && (blank(value.front()) || blank(value.back()))) {
        return "it begins or ends with a space or tab";
    }
    if (isQuoted(value)) return "it is written between quotes";
    return {};
}

void writeAll(int descriptor, const std::string& text, const std::string& path) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw BadInput("cannot write " + printable(path) + ": " + systemError());
        written += static_cast<std::size_t>(count);
    }
}

// Puts the written file in place: over the target with `replace`, else only where nothing is,
// which link() decides at once, so that of two writers one finds the other's file.
void putInPlace(const std::string& temporary, const std::string& path, bool replace) {
    int error = 0;
    if (replace) {
        if (::rename(temporary.c_str(), path.c_str()) == 0) return;
        error = errno;
    } else if (::link(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    ::unlink(temporary.c_str());
    if (error == EEXIST) throw alreadyThere(path);
    if (error != 0) throw BadInput("cannot write " + printable(path) + ": " + std::strerror(error));
}

}  // namespace

std::string profilePath(const std::string& name) {
    if (!isSafeProfileName(name)) {
        throw BadInput("a profile name is letters, digits, dots, underscores and hyphens");
    }
    return configFolder() + "/" + name;
}

std::string preparedProfilePath(const std::string& name) {
    std::string path = profilePath(name);
    const std::string folder = folderOf(path);
    makeFolders(folder);
    checkPrivateFolder(folder);
    return path;
}

std::string readPrivateFile(const std::string& path, const std::string& what) {
    return readBoundedFile(path, what, kLargestPrivateFile, [&path](const struct stat& status) {
        return privacyProblem(
            status,
            "may be read by other users; make it private with: chmod 600 " + printable(path));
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

void checkSavable(const TQCredential& credential) {
    const std::pair<const char*, const Text&> values[] = {
        {"consumer key", credential.consumerKey()},
        {"consumer secret", credential.consumerSecret()},
        {"token", credential.oauthToken()},
        {"token secret", credential.oauthTokenSecret()},
    };
    for (const auto& [name, value] : values) {
        if (!value) continue;
        if (const std::string why = whyNotSavable(*value); !why.empty()) {
            throw BadInput(std::string("the ") + name +
                           " cannot be saved in a credentials file: " + why);
        }
    }
}

void checkWritable(const std::string& path, bool replace) {
    if (!replace && exists(path)) throw alreadyThere(path);
    makeFolderWhenMissing(folderOf(path));
    std::string probe;
    ::close(temporaryFileBeside(path, probe));
    ::unlink(probe.c_str());
}

void writeCredentialsFile(const std::string& path, const TQCredential& credential, bool replace) {
    checkSavable(credential);
    makeFolderWhenMissing(folderOf(path));
    std::string temporary;
    const int descriptor = temporaryFileBeside(path, temporary);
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
        if (::fsync(descriptor) != 0) {
            throw BadInput("cannot write " + printable(temporary) + ": " + systemError());
        }
    } catch (...) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        throw;
    }
    ::close(descriptor);
    putInPlace(temporary, path, replace);
}

}  // namespace tqoauth::cli
