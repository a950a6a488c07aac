#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace scores {

/// A fixed set of database connections handed out one per request; a request waits for a free one.
template <typename Connection>
class ConnectionPool {
public:
    /// Takes the connections (all opened and ready).
    explicit ConnectionPool(std::vector<std::unique_ptr<Connection>> connections)
        : free_(std::move(connections)) {}

    /// A connection held until the lease goes; give it back as it was found (no open transaction).
    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
            : pool_(pool), connection_(std::move(connection)) {}
        ~Lease() { pool_.giveBack(std::move(connection_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection& operator*() const { return *connection_; }
        Connection* operator->() const { return connection_.get(); }

    private:
        ConnectionPool& pool_;
        std::unique_ptr<Connection> connection_;
    };

    Lease acquire() {
        std::unique_lock<std::mutex> lock(mutex_);
        available_.wait(lock, [this] { return !free_.empty(); });
        std::unique_ptr<Connection> connection = std::move(free_.back());
        free_.pop_back();
        return Lease(*this, std::move(connection));
    }

private:
    void giveBack(std::unique_ptr<Connection> connection) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(std::move(connection));
        }
        available_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Connection>> free_;
};

}  // namespace scores
