#include "verify/redis/RedisPool.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>

#include "primitives/ProcessGeneration.h"
#include "verify/redis/SentinelDiscovery.h"

namespace tqoauth::detail {
namespace {

// The first delay after a failed connect; each further failure doubles it, up to half the
// command timeout, so that a server back up is found again within one command timeout.
constexpr std::chrono::milliseconds kFirstBackoff{10};
// Keys waiting to be deleted after timeouts: enough for a burst, bounded if Redis stays away.
constexpr std::size_t kMaxForgotten = 10000;

}  // namespace

// What one process's pool holds. A child forked from the process gets a State of its own on
// first use: the parent's connections would mix the replies of both, and its mutex may have
// been held by a thread the child does not have.
struct RedisPool::State {
    State(std::size_t size, unsigned forks)
        : size(std::max<std::size_t>(1, size)),
          forks(forks),
          random(std::random_device{}() ^ static_cast<unsigned>(::getpid())) {}

    const std::size_t size;
    const unsigned forks;  // forksSinceLoad() of the process it belongs to
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<std::unique_ptr<RedisConnection>> idle;
    std::size_t open = 0;  // idle, lent and being opened
    std::optional<RedisAddress> primary;
    // Backoff: no connect before retryAt, and one thread at a time tries while failing.
    unsigned failures = 0;
    Clock::time_point retryAt{};
    bool probing = false;
    std::string lastFailure;
    std::minstd_rand random;
    std::vector<std::pair<std::string, std::string>> forgotten;
    std::atomic<std::size_t> forgottenCount{0};  // read without the lock on every nonce
};

RedisPool::RedisPool(TQRedisOptions options)
    : _options(std::move(options)), _state(new State(_options.connections, forksSinceLoad())) {}

RedisPool::~RedisPool() { delete _state.load(); }

RedisPool::State* RedisPool::current() {
    State* state = _state.load(std::memory_order_acquire);
    const unsigned forks = forksSinceLoad();
    while (state->forks != forks) {
        auto* fresh = new State(_options.connections, forks);
        if (_state.compare_exchange_strong(state, fresh, std::memory_order_acq_rel)) {
            // The parent's connections are closed here, which leaves them open in the parent,
            // when no thread of the parent held the lock at the fork; else they are left alone,
            // as the parent's State is, for good.
            if (state->mutex.try_lock()) {
                state->idle.clear();
                state->mutex.unlock();
            }
            return fresh;
        }
        delete fresh;  // another thread of the child made one first: `state` is now that one
    }
    return state;
}

std::optional<RedisPool::Lease> RedisPool::acquire(Clock::time_point deadline,
                                                   std::string& failure) {
    State* state = current();
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        if (!state->idle.empty()) {
            std::unique_ptr<RedisConnection> connection = std::move(state->idle.back());
            state->idle.pop_back();
            return Lease(state, std::move(connection), false);
        }
        const Clock::time_point now = Clock::now();
        if (state->open < state->size) {
            if (now < state->retryAt || state->probing) {
                if (state->open == 0) {
                    failure = state->lastFailure;
                    return std::nullopt;
                }
            } else {
                ++state->open;
                const bool probe = state->failures > 0;
                state->probing = probe;
                std::optional<RedisAddress> address = state->primary;
                lock.unlock();

                std::unique_ptr<RedisConnection> connection;
                std::string cause;
                if (!address && !_options.sentinels.empty()) {
                    address = askSentinelsForPrimary(_options, cause);
                } else if (!address) {
                    address = RedisAddress{_options.host, _options.port};
                }
                if (address)
                    connection = RedisConnection::open(_options, *address, deadline, cause);

                lock.lock();
                if (probe) state->probing = false;
                if (connection) {
                    state->failures = 0;
                    state->retryAt = {};
                    if (!_options.sentinels.empty()) state->primary = address;
                    return Lease(state, std::move(connection), true);
                }
                --state->open;
                if (!_options.sentinels.empty()) state->primary.reset();
                const auto cap =
                    std::max(kFirstBackoff, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                _options.commandTimeout / 2));
                const unsigned doublings = std::min(state->failures, 16U);
                const auto delay =
                    std::min<std::chrono::milliseconds>(cap, kFirstBackoff * (1LL << doublings));
                // Jitter: somewhere in the second half of the delay, so that the processes of
                // a fleet do not come back in step.
                std::uniform_int_distribution<long long> jitter(delay.count() / 2, delay.count());
                state->retryAt = Clock::now() + std::chrono::milliseconds(jitter(state->random));
                ++state->failures;
                state->lastFailure = cause;
                failure = std::move(cause);
                state->returned.notify_all();
                return std::nullopt;
            }
        }
        // Every connection is lent, or connects wait: wait for one to come back, or for the
        // time the next connect may be tried.
        const bool mayConnectLater =
            state->open < state->size && !state->probing && now < state->retryAt;
        const Clock::time_point until =
            mayConnectLater ? std::min(deadline, state->retryAt) : deadline;
        if (state->returned.wait_until(lock, until) == std::cv_status::timeout &&
            Clock::now() >= deadline && state->idle.empty()) {
            if (state->open >= state->size) {
                failure =
                    "timed out waiting for one of " + std::to_string(state->size) + " connections";
            } else {
                failure = state->lastFailure.empty() ? "timed out" : state->lastFailure;
            }
            return std::nullopt;
        }
    }
}

RedisPool::Lease::Lease(Lease&& other) noexcept
    : _state(other._state), _connection(std::move(other._connection)), _fresh(other._fresh) {
    other._state = nullptr;
}

RedisPool::Lease::~Lease() {
    if (_state == nullptr || !_connection) return;
    if (_state->forks != forksSinceLoad()) return;  // lent across a fork: the parent's
    {
        const std::lock_guard<std::mutex> lock(_state->mutex);
        _state->idle.push_back(std::move(_connection));
    }
    _state->returned.notify_one();
}

void RedisPool::Lease::discard(bool serverGone) {
    if (_state == nullptr || !_connection) return;
    std::unique_ptr<RedisConnection> closing = std::move(_connection);
    if (_state->forks != forksSinceLoad()) return;
    std::vector<std::unique_ptr<RedisConnection>> idle;
    {
        const std::lock_guard<std::mutex> lock(_state->mutex);
        --_state->open;
        if (serverGone) {
            idle.swap(_state->idle);
            _state->open -= idle.size();
        }
    }
    _state->returned.notify_all();
    // Closed here, outside the lock.
}

void RedisPool::primaryMoved() {
    State* state = current();
    std::vector<std::unique_ptr<RedisConnection>> idle;
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->primary.reset();
        idle.swap(state->idle);
        state->open -= idle.size();
    }
    state->returned.notify_all();
}

void RedisPool::failed(Lease& lease, const RedisOutcome& outcome) {
    const bool sentinel = !_options.sentinels.empty();
    if (outcome.broken) lease.discard(!outcome.timedOut);
    if (outcome.readOnly) lease.discard(false);  // a replica's: of no use for writes
    if (sentinel && (outcome.readOnly || (outcome.broken && !outcome.timedOut))) primaryMoved();
}

void RedisPool::forgetLater(std::string key, std::string value) {
    State* state = current();
    const std::lock_guard<std::mutex> lock(state->mutex);
    if (state->forgotten.size() < kMaxForgotten) {
        state->forgotten.emplace_back(std::move(key), std::move(value));
        state->forgottenCount.store(state->forgotten.size(), std::memory_order_relaxed);
    }
}

std::vector<std::pair<std::string, std::string>> RedisPool::takeForgotten() {
    State* state = current();
    std::vector<std::pair<std::string, std::string>> keys;
    if (state->forgottenCount.load(std::memory_order_relaxed) == 0) return keys;
    const std::lock_guard<std::mutex> lock(state->mutex);
    keys.swap(state->forgotten);
    state->forgottenCount.store(0, std::memory_order_relaxed);
    return keys;
}

}  // namespace tqoauth::detail
