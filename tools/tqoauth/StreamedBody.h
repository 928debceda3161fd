// A --data-binary file sent straight from disk, hashed and sent through one descriptor.
#ifndef TQOAUTH_TOOLS_STREAMEDBODY_H
#define TQOAUTH_TOOLS_STREAMEDBODY_H

#include <tqoauth/Types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace tqoauth::cli {

struct StreamedBody {
    std::string path;                 // for messages
    std::shared_ptr<std::FILE> file;  // at its start, for the upload to read from
    std::uint64_t size = 0;           // the bytes to send: the file's size when it was opened
};

// The regular file at `path`, opened for an upload. Absent for anything else (a folder, a FIFO,
// a device, a file that cannot be opened), which the caller reads whole instead; a FIFO is
// never opened here, so that its writer is not cut off.
[[nodiscard]] std::optional<StreamedBody> openStreamedBody(const std::string& path);

// The oauth_body_hash of the body's `size` bytes for `signatureMethod`, as bodyHashOfStream
// gives it, read through the body's own descriptor, which is then back at the start: a file
// renamed over the path meanwhile changes neither what is hashed nor what is sent. Absent for
// a method that takes no body hash. Throws BadInput, naming the file, when it cannot be read
// or holds fewer bytes than when it was opened.
[[nodiscard]] Text streamedBodyHash(const StreamedBody& body, std::int32_t signatureMethod);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_STREAMEDBODY_H
