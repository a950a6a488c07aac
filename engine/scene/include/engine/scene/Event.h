#pragma once

namespace engine {

/// Something the event dispatcher hands to its listeners.
class Event {
public:
    virtual ~Event() = default;

    /// Keeps the event from every listener after the current one.
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

private:
    bool stopped_ = false;
};

}  // namespace engine
