#include "Credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "Errors.h"

namespace tqoauth::cli {
namespace {

std::string readWholeFile(int descriptor, const std::string& what) {
    std::string content;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<std::size_t>(count));
    }
    if (count < 0) throw BadInput("cannot read the " + what + ": " + std::strerror(errno));
    return content;
}

}  // namespace

std::string readPrivateFile(const std::string& path, const std::string& what) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw BadInput("cannot open " + what + " " + path + ": " + std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(descriptor);
        throw BadInput(what + " " + path +
                       " may be read by other users; make it private with: chmod 600 " + path);
    }
    std::string content = readWholeFile(descriptor, what);
    ::close(descriptor);
    return content;
}

namespace {

void readCredentialsFile(const std::string& path, TQCredential& credential) {
    std::istringstream lines(readPrivateFile(path, "credentials file"));
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t equals = line.find('=');
        const std::string where = path + " line " + std::to_string(number);
        if (equals == std::string::npos) throw BadInput(where + ": expected name=value");
        const std::string name = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (name == "consumer_key") {
            credential.setConsumerKey(std::move(value));
        } else if (name == "consumer_secret") {
            credential.setConsumerSecret(std::move(value));
        } else if (name == "token") {
            credential.setOauthToken(std::move(value));
        } else if (name == "token_secret") {
            credential.setOauthTokenSecret(std::move(value));
        } else {
            throw BadInput(where + ": unknown name \"" + name +
                           "\" (expected consumer_key, consumer_secret, token or token_secret)");
        }
    }
}

Text environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::shared_ptr<TQCredential> loadCredential(const CredentialSources& sources) {
    auto credential = std::make_shared<TQCredential>();
    if (sources.credentialsFile) readCredentialsFile(*sources.credentialsFile, *credential);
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

}  // namespace tqoauth::cli
