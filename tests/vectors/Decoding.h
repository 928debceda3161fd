// Percent-decoding for tests that read values back out of headers.
#ifndef TQOAUTH_TESTS_VECTORS_DECODING_H
#define TQOAUTH_TESTS_VECTORS_DECODING_H

#include <string>
#include <string_view>

namespace tqoauth::vectors {

inline std::string percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded +=
                static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

}  // namespace tqoauth::vectors

#endif  // TQOAUTH_TESTS_VECTORS_DECODING_H
