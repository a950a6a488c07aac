#pragma once

#include <string>

/// Exit status of a start refused because another game plays in its data folder.
inline constexpr int kDataFolderInUse = 4;

/// Makes the folder this process's data folder for the rest of its life: takes the folder's lock,
/// then opens the settings store there from a plain file. Returns 0, or the exit status after one
/// line on standard error: 4 when another game holds the folder, 1 when the folder, its lock file
/// or its store cannot be used (a game that would only keep its settings in memory does not start).
int holdDataFolder(const std::string& folder);

/// Points the shared settings store at a private copy of the folder's store, for reading only:
/// nothing in the folder is created, moved or changed, and no lock is needed. A folder without a
/// store reads as an empty store, and standard error says so. Returns 0, or 1 after one line on
/// standard error saying why the store cannot be read.
int openDataFolderForReading(const std::string& folder);
