/*
 * Opens a regular file as an upload body and computes its body hash without loading it whole:
 * FilePrefixBuffer feeds the file to the library's stream hash in chunks. The size taken at
 * opening bounds the hash, so bytes appended later stay out of it. Hashing moves the position of
 * the shared FILE and then rewinds it, so it must not overlap with another read of the same
 * StreamedBody.
 */
#include "StreamedBody.h"

#include <tqoauth/TQBodyHash.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <istream>
#include <new>
#include <streambuf>

#include "Errors.h"
#include "Printable.h"

namespace tqoauth::cli {
namespace {

// The first `size` bytes of a FILE, as a stream buffer; it remembers whether a read failed,
// which the stream it serves would take for the end.
class FilePrefixBuffer : public std::streambuf {
public:
    // Borrows the FILE, which must outlive the buffer, and reads from its current position.
    FilePrefixBuffer(std::FILE* file, std::uint64_t size) : _file(file), _left(size) {}
    [[nodiscard]] bool failed() const { return _failed; }
    [[nodiscard]] std::uint64_t left() const { return _left; }

protected:
    // A short read does not end the stream; only a count of zero or a used-up size does. A size of
    // 100000 is served as 65536 and then 34464 bytes, after which no further read is made.
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (_left == 0) return traits_type::eof();
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(_left, kChunk));
        const std::size_t count = std::fread(_chunk, 1, wanted, _file);
        if (count == 0) {
            _failed = std::ferror(_file) != 0;
            return traits_type::eof();
        }
        _left -= count;
        setg(_chunk, _chunk, _chunk + count);
        return traits_type::to_int_type(*gptr());
    }

private:
    static constexpr std::size_t kChunk = 65536;
    std::FILE* _file;
    std::uint64_t _left;
    bool _failed = false;
    char _chunk[kChunk] = {};
};

}  // namespace

std::optional<StreamedBody> openStreamedBody(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // O_NONBLOCK: a FIFO put at the path since is not waited for; the check below lets it go.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return std::nullopt;
    // The path may have been replaced between the two calls, so the type and the size that count
    // are the descriptor's.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr) {
        ::close(descriptor);
        throw std::bad_alloc();
    }
    return StreamedBody{path, std::shared_ptr<std::FILE>(file, std::fclose),
                        static_cast<std::uint64_t>(status.st_size)};
}

Text streamedBodyHash(const StreamedBody& body, std::int32_t signatureMethod) {
    FilePrefixBuffer buffer(body.file.get(), body.size);
    std::istream stream(&buffer);
    Text hash = bodyHashOfStream(signatureMethod, stream);
    if (buffer.failed() || std::fseek(body.file.get(), 0, SEEK_SET) != 0) {
        throw BadInput("cannot read " + printable(body.path));
    }
    // Checked only with a hash, since without one the file may rightly have been left unread.
    if (hash && buffer.left() != 0) {
        throw BadInput(printable(body.path) + " grew shorter while it was read");
    }
    return hash;
}

}  // namespace tqoauth::cli
