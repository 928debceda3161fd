// Where the command finds the credential: options, environment and a credentials file, and how
// it writes one.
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
    Text profile;          // --profile
};

// The file of a profile: ${XDG_CONFIG_HOME:-~/.config}/tqoauth/NAME. Throws BadInput for a
// name that is not letters, digits, ".", "_" and "-" (not starting with "."), so that no name
// reaches outside the folder.
[[nodiscard]] std::string profilePath(const std::string& name);

// Builds the credential. A credentials file is read first: --credentials, else --profile's
// file, else the "default" profile's file when it exists. Its lines are "name = value" (spaces
// around "=" optional) with the names consumer_key, consumer_secret, token (or oauth_token) and
// token_secret (or oauth_token_secret); "#" starts a comment line; blank lines are skipped.
// The environment variables TQOAUTH_CONSUMER_SECRET and TQOAUTH_TOKEN_SECRET override its
// secrets (set to "" means empty), and --consumer-key and --token override its identifiers.
// Secrets are never taken from the command line, where the process list would show them.
// Throws BadInput, naming the line but never echoing it, for a malformed file.
[[nodiscard]] std::shared_ptr<TQCredential> loadCredential(const CredentialSources& sources);

// The content of a file that holds secrets (`what` names it in messages: "credentials file",
// "RSA key file"), read through one descriptor so that the file checked is the file read. It
// must be a regular file of at most 64 KiB, owned by the user (or root), that no other user
// may read. Throws BadInput, naming the file, when it is not, or cannot be read (with the
// system's reason).
[[nodiscard]] std::string readPrivateFile(const std::string& path, const std::string& what);

// The file of a profile, as profilePath names it, in a folder ready to take it: the folder,
// and each of its parents that is missing, is made 0700. Throws BadInput when the folder
// cannot be made, or when it is a symbolic link, no folder, another user's (root's is taken, as
// for credentials files) or open to other users in any way: whoever else may enter it could
// swap or remove what is saved there.
[[nodiscard]] std::string preparedProfilePath(const std::string& name);

// Throws BadInput, naming the value but never showing it, when a value `credential` holds
// cannot be written to a credentials file and read back the same: a value holding a line
// break, beginning or ending with a space or tab, or between quotes. Absent values pass.
void checkSavable(const TQCredential& credential);

// Throws BadInput unless a credentials file can be written at `path` now: nothing is there
// (or `replace`), and its folder (made 0700 when missing, as writeCredentialsFile does) takes
// a new file. A command checks this before it asks a provider for credentials.
void checkWritable(const std::string& path, bool replace);

// Writes consumer key, consumer secret, token and token secret to `path` in the format above:
// created 0600 as a temporary file in the same folder (made 0700 when missing), then put in
// place whole, so that it is never seen half-written. An existing file is replaced only with
// `replace`; without it, of two writers of one path exactly one wins and the other finds the
// file there. Throws BadInput when the file exists, a value cannot be saved (checkSavable), or
// the folder cannot be written.
void writeCredentialsFile(const std::string& path, const TQCredential& credential, bool replace);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_CREDENTIALS_H
