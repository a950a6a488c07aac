#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace engine {

/// What was made from a text (a parsed file), kept by the whole text, so that any change to the
/// text, however small, is made anew. Bounded by count and by the texts' total size: past either,
/// everything kept is dropped. Values are shared, so one in use outlives a drop.
template <typename Value>
class TextKeyedCache {
public:
    /// At most `maxKept` texts of `maxBytes` in all.
    TextKeyedCache(std::size_t maxKept, std::size_t maxBytes) : maxKept_(maxKept), maxBytes_(maxBytes) {}

    /// The value kept for exactly this text, or null.
    std::shared_ptr<const Value> find(const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = values_.find(text);
        return it == values_.end() ? nullptr : it->second;
    }

    /// Keeps `value` for the text (unless the text alone is over the size bound) and returns it.
    std::shared_ptr<const Value> keep(const std::string& text, Value value) {
        auto kept = std::make_shared<const Value>(std::move(value));
        if (text.size() > maxBytes_) return kept;
        std::lock_guard<std::mutex> lock(mutex_);
        if (values_.size() >= maxKept_ || keptBytes_ + text.size() > maxBytes_) {
            values_.clear();
            keptBytes_ = 0;
        }
        if (values_.insert_or_assign(text, kept).second) keptBytes_ += text.size();
        return kept;
    }

private:
    const std::size_t maxKept_;
    const std::size_t maxBytes_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const Value>> values_;
    std::size_t keptBytes_ = 0;
};

}  // namespace engine
