#include "BoundedRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Errors.h"
#include "Printable.h"

namespace tqoauth::cli {
namespace {

std::string systemError() { return std::strerror(errno); }

// "64 KiB", "16 MiB": limits are whole units in messages.
std::string sizeText(std::size_t bytes) {
    constexpr std::size_t kKiB = 1024;
    if (bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
    if (bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : _descriptor(descriptor) {}
    ~Descriptor() {
        if (_descriptor >= 0) ::close(_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return _descriptor; }

private:
    int _descriptor;
};

}  // namespace

std::string readBoundedStream(int descriptor, std::size_t limit, const std::string& what) {
    std::string content;
    char buffer[65536];
    // One byte past the limit is enough to tell that there are more.
    while (content.size() <= limit) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw BadInput("cannot read the " + what + ": " + systemError());
        if (count == 0) return content;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    throw BadInput("the " + what + " is larger than " + sizeText(limit));
}

std::string readBoundedFile(const std::string& path, const std::string& what, std::size_t limit,
                            const FileRefusal& refusal) {
    const std::string named = what + " " + printable(path);
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting; it is
    // refused below as no regular file.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) throw BadInput("cannot open " + named + ": " + systemError());
    struct stat status {};
    std::string problem;
    if (::fstat(file.get(), &status) != 0) {
        problem = "cannot be examined: " + systemError();
    } else if (!S_ISREG(status.st_mode)) {
        problem = "is not a regular file";
    } else if (refusal) {
        problem = refusal(status);
    }
    if (problem.empty() && static_cast<std::size_t>(status.st_size) > limit) {
        problem = "is larger than " + sizeText(limit);
    }
    if (!problem.empty()) throw BadInput(named + " " + problem);
    // Back to blocking reads for the regular file.
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return readBoundedStream(file.get(), limit, what);
}

}  // namespace tqoauth::cli
