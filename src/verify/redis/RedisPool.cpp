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
// Threads that send at once through one connection cost Redis one read and one write for all
// their commands, where a connection each costs it both for every command: the way a pool of
// several connections keeps a busy Redis from being the bottleneck. With few threads, a
// connection each answers soonest. So the first connections go one to a thread, and once
// there are this many, a thread that finds none free shares the one fewest threads use,
// until each is shared by this many too (bench/redis_throughput.sh).
constexpr std::size_t kConnectionsBeforeSharing = 4;
constexpr int kThreadsBeforeAnotherConnection = 4;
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
    std::condition_variable opened;  // a connect ended, or a connection went
    std::vector<std::shared_ptr<RedisConnection>> connections;
    std::size_t opening = 0;
    std::optional<RedisAddress> primary;
    // Backoff: no connect before retryAt, and one thread at a time tries while failing.
    unsigned failures = 0;
    Clock::time_point retryAt{};
    bool probing = false;
    std::string lastFailure;
    std::minstd_rand random;
    // Keys to delete of connections that went, through any other.
    ForgottenKeys forgotten;

    // Takes the connections out, each with the keys to delete through it. The lock is held.
    template <typename Which>
    std::vector<std::shared_ptr<RedisConnection>> remove(Which which) {
        std::vector<std::shared_ptr<RedisConnection>> removed;
        std::vector<std::shared_ptr<RedisConnection>> kept;
        for (std::shared_ptr<RedisConnection>& connection : connections) {
            if (which(*connection)) {
                forgotten.addAll(connection->forgotten);
                removed.push_back(std::move(connection));
            } else {
                kept.push_back(std::move(connection));
            }
        }
        connections.swap(kept);
        return removed;
    }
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
            // when no thread of the parent used the pool at the fork; else they are left alone,
            // as the parent's State is, for good.
            if (state->mutex.try_lock()) {
                const bool unused = std::all_of(
                    state->connections.begin(), state->connections.end(),
                    [](const std::shared_ptr<RedisConnection>& c) { return c->users == 0; });
                if (unused) state->connections.clear();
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
        std::vector<std::shared_ptr<RedisConnection>>& connections = state->connections;
        (void)state->remove([](const RedisConnection& c) { return c.broken(); });
        const std::shared_ptr<RedisConnection>* least = nullptr;
        for (const std::shared_ptr<RedisConnection>& connection : connections) {
            if (least == nullptr || connection->users < (*least)->users) least = &connection;
        }
        const Clock::time_point now = Clock::now();
        const std::size_t total = connections.size() + state->opening;
        const bool room = total < state->size;
        const bool waitToConnect = now < state->retryAt || state->probing;
        // Connections being opened count as taken, so that threads starting at once do not
        // open one each.
        const bool another = total < kConnectionsBeforeSharing
                                 ? least == nullptr || (*least)->users > 0
                                 : least != nullptr &&
                                       (*least)->users >= kThreadsBeforeAnotherConnection &&
                                       state->opening == 0;
        if (least != nullptr && (!another || !room || waitToConnect)) {
            return Lease(state, *least, false);
        }
        if (another && room && !waitToConnect) {
            ++state->opening;
            const bool probe = state->failures > 0;
            state->probing = probe;
            std::optional<RedisAddress> address = state->primary;
            lock.unlock();

            std::unique_ptr<RedisConnection> connection;
            std::string cause;
            if (!address && !_options.sentinels.empty()) {
                address = askSentinelsForPrimary(_options, deadline, cause);
            } else if (!address) {
                address = RedisAddress{_options.host, _options.port};
            }
            if (address) connection = RedisConnection::open(_options, *address, deadline, cause);

            lock.lock();
            --state->opening;
            if (probe) state->probing = false;
            state->opened.notify_all();
            if (connection) {
                state->failures = 0;
                state->retryAt = {};
                if (!_options.sentinels.empty()) state->primary = address;
                connections.emplace_back(std::move(connection));
                return Lease(state, connections.back(), true);
            }
            if (!_options.sentinels.empty()) state->primary.reset();
            const auto cap = std::max(
                kFirstBackoff,
                std::chrono::duration_cast<std::chrono::milliseconds>(_options.commandTimeout / 2));
            const unsigned doublings = std::min(state->failures, 16U);
            const auto delay =
                std::min<std::chrono::milliseconds>(cap, kFirstBackoff * (1LL << doublings));
            // Jitter: somewhere in the second half of the delay, so that the processes of a
            // fleet do not come back in step.
            std::uniform_int_distribution<long long> jitter(delay.count() / 2, delay.count());
            state->retryAt = Clock::now() + std::chrono::milliseconds(jitter(state->random));
            ++state->failures;
            state->lastFailure = cause;
            failure = std::move(cause);
            return std::nullopt;
        }
        if (least == nullptr && room && waitToConnect) {  // nothing open, and connects wait
            failure = state->lastFailure;
            return std::nullopt;
        }
        // The connections there will be are being opened: wait for one.
        if (state->opened.wait_until(lock, deadline) == std::cv_status::timeout &&
            Clock::now() >= deadline) {
            failure = state->lastFailure.empty() ? "timed out waiting for a connection"
                                                 : state->lastFailure;
            return std::nullopt;
        }
    }
}

RedisPool::Lease::Lease(State* state, std::shared_ptr<RedisConnection> connection, bool fresh)
    : _state(state), _connection(std::move(connection)), _fresh(fresh) {
    ++_connection->users;
}

RedisPool::Lease::Lease(Lease&& other) noexcept
    : _state(other._state), _connection(std::move(other._connection)), _fresh(other._fresh) {
    other._state = nullptr;
}

RedisPool::Lease::~Lease() {
    if (_connection) --_connection->users;
}

void RedisPool::Lease::discard(bool serverGone) {
    if (_state == nullptr || !_connection) return;
    if (_state->forks != forksSinceLoad()) return;  // the parent's, its lock maybe held
    std::vector<std::shared_ptr<RedisConnection>> closing;
    {
        const std::lock_guard<std::mutex> lock(_state->mutex);
        const RedisConnection* mine = _connection.get();
        closing =
            _state->remove([&](const RedisConnection& c) { return serverGone || &c == mine; });
    }
    _state->opened.notify_all();
    // Closed here, outside the lock, unless other threads still hold them.
}

void RedisPool::primaryMoved() {
    State* state = current();
    std::vector<std::shared_ptr<RedisConnection>> closing;
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->primary.reset();
        closing = state->remove([](const RedisConnection&) { return true; });
    }
    state->opened.notify_all();
}

void RedisPool::failed(Lease& lease, const RedisOutcome& outcome) {
    const bool sentinel = !_options.sentinels.empty();
    if (outcome.broken) lease.discard(!outcome.timedOut);
    if (outcome.readOnly) lease.discard(false);  // a replica's: of no use for writes
    if (sentinel && (outcome.readOnly || (outcome.broken && !outcome.timedOut))) primaryMoved();
}

void RedisPool::Lease::forgetLater(std::string key, std::string value) {
    if (_state == nullptr || !_connection || _state->forks != forksSinceLoad()) return;
    const std::lock_guard<std::mutex> lock(_state->mutex);
    const bool open = std::find(_state->connections.begin(), _state->connections.end(),
                                _connection) != _state->connections.end();
    (open ? _connection->forgotten : _state->forgotten).add(std::move(key), std::move(value));
}

ForgottenKeys::Entries RedisPool::Lease::takeForgotten() {
    if (_state == nullptr || !_connection) return {};
    if (_connection->forgotten.empty() && _state->forgotten.empty()) return {};
    const std::lock_guard<std::mutex> lock(_state->mutex);
    ForgottenKeys::Entries keys = _connection->forgotten.take();
    for (auto& entry : _state->forgotten.take()) keys.push_back(std::move(entry));
    return keys;
}

}  // namespace tqoauth::detail
