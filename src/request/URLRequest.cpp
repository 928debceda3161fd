/*
 * Keeps header fields in insertion order and finds them by name, through a linear search while
 * they are few and an index once they are many. The index is either empty or holds the current
 * position of every field, so each change to the list must update or clear it.
 */
#include <tqoauth/URLRequest.h>

#include "primitives/Ascii.h"

namespace tqoauth {
namespace {

// Up to this many fields a linear search is faster than any index; beyond it every lookup
// goes through the index, so a request with thousands of fields is not quadratic to build.
constexpr std::size_t kLinearSearchFields = 8;

}  // namespace

// Returns the number of fields when the name is not found, which callers compare against before
// using the position.
std::size_t URLRequest::fieldPosition(std::string_view name) const {
    if (!_fieldIndex.empty()) {
        const auto entry = _fieldIndex.find(name);
        return entry == _fieldIndex.end() ? _headerFields.size() : entry->second;
    }
    for (std::size_t i = 0; i < _headerFields.size(); ++i) {
        if (detail::equalsIgnoringAsciiCase(_headerFields[i].first, name)) return i;
    }
    return _headerFields.size();
}

void URLRequest::removeField(std::size_t position) {
    if (!_fieldIndex.empty()) {
        // Runs before the field itself is erased, because the name is read from it. Removing
        // position 2 of 10 then moves entries 3 to 9 down to 2 to 8.
        _fieldIndex.erase(_fieldIndex.find(_headerFields[position].first));
        for (auto& entry : _fieldIndex) {
            if (entry.second > position) --entry.second;
        }
    }
    _headerFields.erase(_headerFields.begin() + static_cast<std::ptrdiff_t>(position));
    if (_headerFields.size() <= kLinearSearchFields) _fieldIndex.clear();
}

Text URLRequest::headerField(std::string_view name) const {
    const std::size_t position = fieldPosition(name);
    if (position == _headerFields.size()) return std::nullopt;
    return _headerFields[position].second;
}

void URLRequest::setHeaderField(std::string_view name, Text value) {
    const std::size_t position = fieldPosition(name);
    if (!value) {
        if (position != _headerFields.size()) removeField(position);
        return;
    }
    if (position != _headerFields.size()) {
        // A replaced field keeps its place in the order but takes the new spelling of the name.
        _headerFields[position].first.assign(name);
        _headerFields[position].second = std::move(*value);
        return;
    }
    _headerFields.emplace_back(std::string(name), std::move(*value));
    if (!_fieldIndex.empty()) {
        _fieldIndex.emplace(std::string(name), position);
    } else if (_headerFields.size() > kLinearSearchFields) {
        // Adding the ninth field indexes all nine at once; later additions insert just their own
        // entry.
        for (std::size_t i = 0; i < _headerFields.size(); ++i) {
            _fieldIndex.emplace(_headerFields[i].first, i);
        }
    }
}

}  // namespace tqoauth
