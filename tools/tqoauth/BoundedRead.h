// Files and streams the command is given, read whole but within a bound.
#ifndef TQOAUTH_TOOLS_BOUNDEDREAD_H
#define TQOAUTH_TOOLS_BOUNDEDREAD_H

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>

namespace tqoauth::cli {

// Says why a file's status makes it unfit ("belongs to another user"), or nothing when it is fit.
using FileRefusal = std::function<std::string(const struct stat& status)>;

// The content of the regular file at `path`, read through one descriptor so that the file
// checked is the file read. `what` names it in messages ("RSA key file"), and `refusal`, when
// given, checks it further. Throws BadInput naming the file, with control bytes escaped, when
// it cannot be opened, is no regular file (a folder, a device, a FIFO, which is never waited
// for), is refused, holds more than `limit` bytes, or cannot be read (with the system's
// reason).
[[nodiscard]] std::string readBoundedFile(const std::string& path, const std::string& what,
                                          std::size_t limit, const FileRefusal& refusal = {});

// The bytes `descriptor` gives up to its end (standard input, say), when they are at most
// `limit`. Throws BadInput, naming `what`, when there are more or a read fails.
[[nodiscard]] std::string readBoundedStream(int descriptor, std::size_t limit,
                                            const std::string& what);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_BOUNDEDREAD_H
