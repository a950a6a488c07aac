#pragma once

// A settings store that refuses writes of chosen keys, as a full disk or a broken file would.

#include <string>
#include <vector>

namespace testsupport {

/// Makes the database refuse every write of the named keys (through triggers, from a second
/// connection as another program would) until destroyed.
class StoreFault {
public:
    StoreFault(std::string path, const std::vector<std::string>& keys);
    ~StoreFault();
    StoreFault(const StoreFault&) = delete;
    StoreFault& operator=(const StoreFault&) = delete;
    bool installed() const { return installed_; }

private:
    bool execute(const std::string& sql);
    std::string path_;
    int count_ = 0;
    bool installed_ = false;
};

}  // namespace testsupport
