// URL parsing and its accessors: every piece is a piece of the text, and removing user
// information that is not there changes nothing.
#include <tqoauth/URLRequest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void requireSubstring(const tqoauth::Text& piece, const std::string& text) {
    if (piece && text.find(*piece) == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<tqoauth::URL> url = tqoauth::URL::parse(text);
    if (!url) return 0;
    if (url->absoluteText() != text) std::abort();
    requireSubstring(url->query(), text);
    requireSubstring(url->fragment(), text);
    requireSubstring(url->user(), text);
    requireSubstring(url->password(), text);
    if (url->password() && !url->user()) std::abort();

    const std::optional<tqoauth::URL> stripped = url->withoutUserInfo();
    if (!stripped || stripped->user() || stripped->password()) std::abort();
    if (!url->user() && stripped->absoluteText() != text) std::abort();
    if (stripped->query() != url->query() || stripped->fragment() != url->fragment()) std::abort();
    return 0;
}
