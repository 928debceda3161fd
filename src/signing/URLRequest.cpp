/*
 * Reads and edits a request's header fields, kept as a list in insertion order and searched by
 * name without regard to ASCII case. Both methods act on the first match.
 */
#include <tqoauth/URLRequest.h>

#include <algorithm>

#include "primitives/Ascii.h"

namespace tqoauth {
namespace {

template <typename Fields>
auto findField(Fields& fields, std::string_view name) {
    return std::find_if(fields.begin(), fields.end(), [name](const auto& field) {
        return detail::equalsIgnoringAsciiCase(field.first, name);
    });
}

}  // namespace

Text URLRequest::headerField(std::string_view name) const {
    const auto field = findField(_headerFields, name);
    if (field == _headerFields.end()) return std::nullopt;
    return field->second;
}

void URLRequest::setHeaderField(std::string_view name, Text value) {
    const auto field = findField(_headerFields, name);
    if (!value) {
        if (field != _headerFields.end()) _headerFields.erase(field);
    } else if (field != _headerFields.end()) {
        // The stored name takes the new spelling, while the field keeps its place in the list.
        field->first.assign(name);
        field->second = std::move(*value);
    } else {
        _headerFields.emplace_back(std::string(name), std::move(*value));
    }
}

}  // namespace tqoauth
