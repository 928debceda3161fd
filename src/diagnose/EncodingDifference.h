// Telling apart two encodings of one text, as a signer and its provider may write a parameter.
#ifndef TQOAUTH_SRC_DIAGNOSE_ENCODINGDIFFERENCE_H
#define TQOAUTH_SRC_DIAGNOSE_ENCODINGDIFFERENCE_H

#include <string>
#include <string_view>

namespace tqoauth::detail {

// `text` with its layers of percent-encoding decoded, up to four, while it holds a "%" and
// decodes, then every "+" read as a space: texts that differ only in how they were encoded
// (twice, in lower-case hex, with a character left raw, with "+" for a space or the reverse)
// give the same decoding.
[[nodiscard]] std::string looselyDecoded(std::string_view text);

// How `ours` and `theirs`, two different texts whose loose decodings are equal, were encoded
// differently, as a clause such as "theirs encodes it twice, ours once" or "a \"+\" read as a
// space in ours and as a plus sign in theirs".
[[nodiscard]] std::string encodingDifference(std::string_view ours, std::string_view theirs);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_DIAGNOSE_ENCODINGDIFFERENCE_H
