// Where the command finds the credential: options, environment and a credentials file.
#ifndef TQOAUTH_TOOLS_CREDENTIALS_H
#define TQOAUTH_TOOLS_CREDENTIALS_H

#include <tqoauth/TQCredential.h>

#include <memory>
#include <string>

namespace tqoauth::cli {

struct CredentialSources {
    Text consumerKey;      // --consumer-key
    Text token;            // --token
    Text credentialsFile;  // --credentials
};

// Builds the credential. A credentials file (name=value lines: consumer_key, consumer_secret,
// token, token_secret) is read first and refused when other users may read it; the
// environment variables TQOAUTH_CONSUMER_SECRET and TQOAUTH_TOKEN_SECRET override its secrets
// (set to "" means empty), and --consumer-key and --token override its identifiers. Secrets
// are never taken from the command line, where the process list would show them.
// Throws BadInput for an unreadable, malformed or exposed credentials file.
[[nodiscard]] std::shared_ptr<TQCredential> loadCredential(const CredentialSources& sources);

// The content of a file that holds secrets (`what` names it in messages: "credentials file",
// "RSA key file"), read through one descriptor so that the file checked is the file read.
// Throws BadInput, naming the file, when it cannot be read (with the system's reason) or when
// other users may read it.
[[nodiscard]] std::string readPrivateFile(const std::string& path, const std::string& what);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_CREDENTIALS_H
