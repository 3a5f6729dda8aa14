#include "common/local_time.h"

#include <ctime>

namespace qo {

std::chrono::local_time<std::chrono::milliseconds>
UtcToLocalTime(std::chrono::sys_time<std::chrono::milliseconds> utc) {
    using namespace std::chrono;
    if (utc.time_since_epoch() <= milliseconds::zero()) {
        return {};
    }
    // localtime_r does not re-read TZ by itself; tzset makes a changed zone count.
    tzset();
    const std::time_t seconds = system_clock::to_time_t(floor<std::chrono::seconds>(utc));
    std::tm local{};
    if (!localtime_r(&seconds, &local)) {
        return local_time<milliseconds>(utc.time_since_epoch());
    }
    return local_time<milliseconds>(utc.time_since_epoch() + std::chrono::seconds(local.tm_gmtoff));
}

} // namespace qo
