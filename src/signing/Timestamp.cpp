#include "signing/Timestamp.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace tqoauth::detail {

std::int64_t wholeSeconds(Date date) {
    if (std::isnan(date)) return 0;
    // 2^63 is exactly representable as a double; every double below it converts safely.
    constexpr Date kTwoToThe63 = 9223372036854775808.0;
    if (date >= kTwoToThe63) return std::numeric_limits<std::int64_t>::max();
    if (date <= -kTwoToThe63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(date);
}

// clock_gettime with this file's time_t, which 32-bit builds make 64 bits wide
// (_TIME_BITS=64): the C++ runtime's system_clock may still count in 32 bits there.
Date currentDate() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<Date>(now.tv_sec) + static_cast<Date>(now.tv_nsec) / 1e9;
}

std::string timestampText(std::optional<Date> date) {
    // Whole seconds are all a timestamp takes: time() reads them without the clock's finer
    // parts, several times faster than clock_gettime where the system maps it.
    return std::to_string(date ? wholeSeconds(*date)
                               : static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace tqoauth::detail
