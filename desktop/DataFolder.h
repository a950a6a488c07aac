#pragma once

#include <string>

/// Exit status of a start refused because another game plays in its data folder.
inline constexpr int kDataFolderInUse = 4;

/// Exit status of a start refused because nothing it played would be kept.
inline constexpr int kStoreNotDurable = 5;

/// Makes the folder this process's data folder for the rest of its life: takes the folder's lock,
/// then opens the settings store there from a plain file. When the folder, its lock file or its store
/// cannot be used, the store lives in memory from what the file still holds; a game that must keep
/// what it plays (`mustBeDurable`) is then refused. Returns 0, or the exit status after one line on
/// standard error: 4 when another game holds the folder, 5 when a durable store was needed.
int holdDataFolder(const std::string& folder, bool mustBeDurable);

/// Points the shared settings store at a private copy of the folder's store, for reading only:
/// nothing in the folder is created, moved or changed, and no lock is needed. A folder without a
/// store reads as an empty store, and standard error says so. Returns 0, or 1 after one line on
/// standard error saying why the store cannot be read.
int openDataFolderForReading(const std::string& folder);
