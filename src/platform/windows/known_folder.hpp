#pragma once
// The user's known folders (Documents, %LOCALAPPDATA%, Program Files...).
#include <windows.h>
#include <shtypes.h>

#include <filesystem>
#include <optional>

namespace kovari::platform::windows {

/** The folder's path, or nothing when Windows has none for this user. */
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id);

}  // namespace kovari::platform::windows
