// Where the app's documents go: one rule for every file it writes for the
// planner (the specification and whatever is written beside it).
// The folder "output" under base_dir when this user can create and write it;
// otherwise "Kartavel" in the user's documents folder, so that an installed
// copy, whose base_dir only the administrator may write, still works.
#pragma once

#include <filesystem>
#include <functional>

namespace kartavel::spec {

// Gives the user's documents folder; a seam so tests need not touch the
// real one. May throw; an empty or relative answer counts as none.
using FolderSource = std::function<std::filesystem::path()>;

// GLib's documents folder of the user, or the home folder when the user has
// none set.
std::filesystem::path user_documents_folder();

// The name of the fallback folder inside the documents folder.
inline constexpr const char* DOCUMENTS_SUBFOLDER = "Kartavel";

// The output folder as described above, created with any missing parent
// when absent; its absolute path. Writability is tried with a real file,
// created and removed at once. Throws SpecError (Ukrainian message naming
// the folder that refused) when neither folder can take a document.
std::filesystem::path create_output_folder(const std::filesystem::path& base_dir,
                                           const FolderSource& documents = user_documents_folder);

// The folder create_output_folder would choose, judged by permissions
// alone: nothing is created. Never throws (a documents folder that cannot
// be found gives the base_dir choice).
std::filesystem::path planned_output_folder(const std::filesystem::path& base_dir,
                                            const FolderSource& documents = user_documents_folder) noexcept;

}  // namespace kartavel::spec
