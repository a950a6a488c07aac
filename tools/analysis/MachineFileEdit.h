#pragma once

// Changing a few whole numbers of a machine file while every other byte stays as the designer
// wrote it: key order, comments, indentation. XML property lists are edited in their text; a
// binary one is written anew in the binary form (it has no layout to keep).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Result.h"
#include "engine/base/Variant.h"

namespace analysis {

/// A value to write: the dictionary keys leading to it and the whole number.
struct FileEdit {
    std::vector<std::string> path;
    int64_t value = 0;
};

/// How the edited file was made.
enum class EditMethod { InPlace, BinaryRewritten };

struct EditedFile {
    std::string bytes;
    EditMethod method = EditMethod::InPlace;
};

/// The file's bytes with the edits made. A value present in the text has its element replaced by
/// <integer>value</integer>; an absent one is added as the last entry of its dictionary, indented like
/// its neighbours. The result is parsed back and must read as the original with exactly these values
/// changed, else the failure says why (nothing is written by this function).
engine::Result<EditedFile> editMachineFile(const std::string& bytes, const std::vector<FileEdit>& edits);

}  // namespace analysis
